/*
 * Plays a song into memory by standing in for the output device, and wraps the samples as a WAV
 * file. The player opens its stream through OpenCaptured, which stores the fill callback in the
 * renderer's Capture; rendering then calls that callback whenever a device buffer is due.
 * bufferUsed_ ties the calls together: equal to the buffer's size it means that nothing is left
 * over and the next samples need a new fill. SkipBuffers advances the same clock without rendering
 * voices.
 */
#include "soundlib/engine/offline_render.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace npdrx {
namespace {

void OpenCaptured(void* user, OutputStream* stream, FillCallback fill, void* context, const StreamFormat*) {
  auto& c = *static_cast<OfflineRenderer::Capture*>(user);
  c.fill = fill;
  c.context = context;
  c.stream = stream;
}

void CloseCaptured(void* user, OutputStream* stream) {
  auto& c = *static_cast<OfflineRenderer::Capture*>(user);
  // Closing a stream that is no longer the captured one must not disconnect its successor.
  if (c.stream != stream) return;
  c.fill = nullptr;
  c.context = nullptr;
  c.stream = nullptr;
}

}  // namespace

OfflineRenderer::OfflineRenderer(const uint8_t* image, size_t length, const OfflineOptions& options)
    : options_(options) {
  // At least one frame, since with an empty buffer the render loops would never advance; the mask
  // then rounds down, 8190 to 8188.
  if (options_.bufferBytes < 4) options_.bufferBytes = 4;
  options_.bufferBytes &= ~3;  // whole frames
  capture_.format = {2, 2, options_.sampleRate};
  buffer_.assign(static_cast<size_t>(options_.bufferBytes), 0);
  // Marked as used up, so that the first call fills the buffer rather than handing out these
  // zeros.
  bufferUsed_ = buffer_.size();
  player_ = std::make_unique<SongPlayer>(image, length, StreamOpener{OpenCaptured, CloseCaptured, &capture_},
                                         &envelopes_);
  player_->Start();
}

// The player goes first, while the capture and the envelope slots it was given pointers to still
// exist.
OfflineRenderer::~OfflineRenderer() { player_.reset(); }

void OfflineRenderer::FillNextBuffer() {
  // The fill adds to what the buffer holds, so old samples would be mixed in; with no stream open
  // the zeros are the silence handed out.
  std::fill(buffer_.begin(), buffer_.end(), uint8_t{0});
  if (capture_.fill)
    capture_.fill(&capture_.format, capture_.context, buffer_.data(), static_cast<int32_t>(buffer_.size()));
  bufferUsed_ = 0;
}

void OfflineRenderer::Render(int64_t frames, std::vector<int16_t>& out) {
  // Grown one device buffer at a time, so that the zeros the vector is grown with are
  // still in the cache when the fill adds to them.
  const int64_t step = static_cast<int64_t>(buffer_.size() / 4);
  for (int64_t left = frames; left > 0;) {
    const int64_t piece = std::min(left, step);
    const size_t first = out.size();
    out.resize(first + static_cast<size_t>(piece) * 2);
    // The resize has just zeroed these samples, which is what permits passing true.
    RenderOnto(out.data() + first, piece, true);
    left -= piece;
  }
}

void OfflineRenderer::RenderInto(int16_t* out, int64_t frames) { RenderOnto(out, frames, false); }

// Leftovers of the last buffer go out first, then whole buffers are filled in place, and a shorter
// tail is copied from a fresh buffer_. With 8192-byte buffers and nothing left over, 2500 frames
// are 10000 bytes: 8192 in place, 1808 copied, and 6384 kept for the next call.
void OfflineRenderer::RenderOnto(int16_t* out, int64_t frames, bool zeroed) {
  if (frames <= 0) return;
  int64_t bytesLeft = frames * 4;
  uint8_t* to = reinterpret_cast<uint8_t*>(out);
  while (bytesLeft > 0) {
    // Whole device buffers are filled in place, zeroed first as a device's buffer is.
    if (bufferUsed_ == buffer_.size() && bytesLeft >= static_cast<int64_t>(buffer_.size())) {
      if (!zeroed) std::memset(to, 0, buffer_.size());
      if (capture_.fill) capture_.fill(&capture_.format, capture_.context, to, static_cast<int32_t>(buffer_.size()));
      to += buffer_.size();
      bytesLeft -= static_cast<int64_t>(buffer_.size());
      continue;
    }
    if (bufferUsed_ == buffer_.size()) FillNextBuffer();
    const size_t take = static_cast<size_t>(std::min<int64_t>(bytesLeft, buffer_.size() - bufferUsed_));
    std::memcpy(to, buffer_.data() + bufferUsed_, take);
    to += take;
    bufferUsed_ += take;
    bytesLeft -= static_cast<int64_t>(take);
  }
}

bool OfflineRenderer::SkipBuffers(int64_t buffers, int64_t work) {
  bufferUsed_ = buffer_.size();
  SynthMixer* mixer = player_->Mixer();
  if (!mixer) return true;  // nothing plays
  const TickContext& ctx = player_->Context();
  const int64_t channels = std::max<int64_t>(1, ctx.channelCount);
  const int32_t values = static_cast<int32_t>(buffer_.size() / 2);
  TickClock& clock = mixer->Clock();
  for (int64_t i = 0; i < buffers; ++i) {
    const int64_t codes = ctx.codesRead;
    const int64_t period = clock.Period(TickSlot::kSequencer);
    clock.Advance(values, [](void*, int32_t) {}, nullptr);
    // The ticks are estimated from the period before the advance, so a tempo change inside the
    // buffer is not counted. An 8192-byte buffer has 4096 values; a sequencer period of 100 adds
    // 4096 / 400 = 10 ticks. A period of 0 or less adds none, which also avoids dividing by zero.
    const int64_t ticks = 2 + values / (4 * kStartTickPeriod) + (period > 0 ? values / (4 * period) : 0);
    // Checked after the advance: on false, the buffer that overran the limit has already been
    // stepped.
    if ((work -= ticks * channels + (ctx.codesRead - codes)) < 0) return false;
  }
  return true;
}

void OfflineRenderer::Restart() {
  player_->Start();
  // Otherwise the rest of a buffer from the old position would sound before the song's start.
  bufferUsed_ = buffer_.size();
}

std::vector<uint8_t> WavHeader(uint32_t dataBytes, int32_t sampleRate) {
  const uint32_t rate = static_cast<uint32_t>(sampleRate);
  std::vector<uint8_t> out(44);
  size_t at = 0;
  auto tag = [&](const char* t) {
    std::memcpy(&out[at], t, 4);
    at += 4;
  };
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at++] = static_cast<uint8_t>(v >> (8 * i));
  };
  tag("RIFF");
  // The size field leaves out the tag and itself, 8 of the 44 header bytes: 400 data bytes give
  // 436.
  put(36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(2, 2);  // channels
  put(rate, 4);
  put(rate * 4, 4);
  put(4, 2);   // block alignment
  put(16, 2);  // bits per sample
  tag("data");
  put(dataBytes, 4);
  return out;
}

void AppendLittleEndian(const std::vector<int16_t>& samples, std::vector<uint8_t>& out) {
  if constexpr (std::endian::native == std::endian::little) {
    // The samples already lie in memory as the file wants them: one block copy.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    out.insert(out.end(), bytes, bytes + samples.size() * 2);
    return;
  }
  size_t at = out.size();
  out.resize(at + samples.size() * 2);
  for (int16_t s : samples) {
    // Through unsigned, so that the shift brings in no sign bits: -2 is 0xFFFE and is written as
    // FE FF.
    const uint16_t u = static_cast<uint16_t>(s);
    out[at++] = static_cast<uint8_t>(u);
    out[at++] = static_cast<uint8_t>(u >> 8);
  }
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int32_t sampleRate) {
  std::vector<uint8_t> out = WavHeader(static_cast<uint32_t>(samples.size() * 2), sampleRate);
  AppendLittleEndian(samples, out);
  return out;
}

}  // namespace npdrx
