/*
 * Measures a song by rendering it offline and throwing the rendered mix away. Open checks the
 * song, mutes the channels not wanted and hooks a tap into the mixer; Advance then drives the
 * renderer, which calls back through Take into MeasureFill with each channel's values. MeasureFill
 * fades them, sums them in 32 bits and updates the report. Open has to come before Advance, and it
 * clears what an earlier song left. The two functions at the end turn a report into text.
 */
#include "tools/drx/mix_meter.h"

#include <algorithm>
#include <cstdio>

#include "soundlib/interface/song_fade.h"
#include "soundlib/interface/song_form.h"
#include "tools/drx/options.h"

namespace drx {
namespace {
constexpr int32_t kMaxChannels = 64;  // the solo mask's width
constexpr int64_t kChunkFrames = 4096;
constexpr int32_t kDefaultBufferBytes = 8192;  // what the song API takes a buffer size of 0 for
}  // namespace

MixMeter::MixMeter() = default;
MixMeter::~MixMeter() = default;

bool MixMeter::Open(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard, int64_t frames,
                    int64_t fadeStart, int64_t fadeFrames) {
  renderer_.reset();
  channels_.clear();
  report_ = MixReport{};
  limit_ = std::max<int64_t>(frames, 0);
  // Two positions are kept: played_ counts what Advance asked for, filled_ what the tap delivered.
  // MeasureFill relies on filled_ alone to place a fill in the song.
  played_ = filled_ = 0;
  fadeStart_ = fadeStart;
  fadeFrames_ = fadeStart >= 0 ? fadeFrames : 0;
  const std::vector<uint8_t>& image = song.image;
  // From the header: the song's length analysis is not needed to play it.
  const int32_t count = ImageChannelCount(song);
  if (count < 0 || npdrx::ClassifySong(image.data(), image.size()).form != npdrx::SongForm::kImage) return false;
  if (rate != 44100 && rate != 22050) return false;
  // Sized for every channel of the song, even those past the 64 the mask can name; their peaks
  // stay 0.
  report_.channelPeak.assign(static_cast<size_t>(count), 0);
  tap_ = npdrx::VoiceTap{};
  for (int32_t c = 0; c < std::min(count, kMaxChannels); ++c)
    if (heard >> c & 1) {
      // Channels are listed in ascending order, the same order as the bits set in tap_.voices,
      // because MeasureFill pairs values[k] with channels_[k].
      channels_.push_back(c);
      tap_.voices |= uint64_t{1} << c;
    }
  // With no renderer, Advance returns at once and the report stays empty, yet this counts as
  // success.
  if (channels_.empty()) return true;  // nothing heard: nothing to play
  renderer_ = std::make_unique<npdrx::OfflineRenderer>(
      image.data(), image.size(), npdrx::OfflineOptions{rate, bufferBytes == 0 ? kDefaultBufferBytes : bufferBytes});
  // Both are dropped on refusal, so a later Advance does nothing.
  if (renderer_->Status() < 0) return renderer_.reset(), channels_.clear(), false;
  // A channel not heard is muted, as in the mix: it still feeds the voices it modulates.
  if (npdrx::SynthMixer* mixer = renderer_->Player().Mixer()) {
    // The index is tested before the shift, since shifting a 64-bit mask by 64 or more is
    // undefined.
    for (int32_t i = 0; i < mixer->VoiceCount(); ++i) mixer->SetMuted(i, !(i < kMaxChannels && tap_.voices >> i & 1));
    tap_.take = &MixMeter::Take;
    tap_.user = this;
    // The mixer is given the address of tap_, which in turn holds this object's address, so the
    // meter must stay where it is while the renderer lives.
    mixer->SetTap(&tap_);
  }
  return true;
}

void MixMeter::Take(void* self, const int16_t* const* values, int32_t count) {
  static_cast<MixMeter*>(self)->MeasureFill(values, count);
}

namespace {

// The largest |value| of `n` values: their extremes in 16 bits (loops a compiler turns
// into vector instructions), then the larger magnitude.
int32_t PeakOf(const int16_t* values, size_t n) {
  int16_t most = 0, least = 0;
  for (size_t i = 0; i < n; ++i) {
    most = std::max(most, values[i]);
    least = std::min(least, values[i]);
  }
  // Widened before negating: -32768 has the magnitude 32768, which 16 bits cannot hold.
  return std::max<int32_t>(most, -int32_t{least});
}

}  // namespace

// `count` is the values per channel, two to a frame. filled_ moves on before any early return, so
// silent or surplus fills still keep later positions right. With a limit of 10000 frames and fills
// of 2048, the fifth starts at 8192 and only 1808 of its frames are measured.
void MixMeter::MeasureFill(const int16_t* const* values, int32_t count) {
  const int64_t first = filled_;
  filled_ += count / 2;
  const int64_t frames = std::min<int64_t>(count / 2, limit_ - first);
  if (frames <= 0) return;
  const size_t n = static_cast<size_t>(frames), used = 2 * n;
  // Each channel is faded as the song API fades the mix, before it is added.
  const bool fading = fadeFrames_ > 0 && first + frames > fadeStart_;
  if (fading) {
    gains_.resize(n);
    for (size_t f = 0; f < n; ++f) gains_[f] = npdrx::FadeGain(fadeStart_, fadeFrames_, first + static_cast<int64_t>(f));
    // Sized for all channels before the loop, because sounding_ keeps pointers into this buffer
    // and a later resize could move it.
    faded_.resize(channels_.size() * used);
  }
  // The channels that sound in this fill; a silent one adds nothing to anything.
  sounding_.clear();
  for (size_t k = 0; k < channels_.size(); ++k) {
    const int16_t* v = values[k];
    if (fading) {
      int16_t* out = faded_.data() + k * used;
      for (size_t i = 0; i < used; ++i) {
        // Left and right of a frame share one gain, hence i / 2.
        const int32_t gain = gains_[i / 2];
        out[i] = gain == npdrx::kFullGain ? v[i] : npdrx::Faded(v[i], gain);
      }
      v = out;
    }
    // Taken after the fade, so a channel faded to nothing counts as silent.
    const int32_t peak = PeakOf(v, used);
    if (peak == 0) continue;
    int32_t& channelPeak = report_.channelPeak[static_cast<size_t>(channels_[k])];
    channelPeak = std::max(channelPeak, peak);
    sounding_.push_back({channels_[k], v});
  }
  if (sounding_.empty()) return;
  if (sounding_.size() == 1) {  // the sum is the one channel: it cannot wrap
    report_.mixPeak = std::max<int64_t>(report_.mixPeak, PeakOf(sounding_[0].values, used));
    return;
  }
  // 32 bits are enough: 64 channels at full scale reach 64 * 32768 = 2097152.
  sums_.assign(used, 0);
  for (const Sounding& c : sounding_)
    for (size_t i = 0; i < used; ++i) sums_[i] += c.values[i];
  int32_t most = 0, least = 0;
  for (size_t i = 0; i < used; ++i) {
    most = std::max(most, sums_[i]);
    least = std::min(least, sums_[i]);
  }
  report_.mixPeak = std::max<int64_t>(report_.mixPeak, std::max(most, -least));
  // The extremes settle the usual case, so frames are searched one by one only when some sum left
  // the range.
  if (most <= 32767 && least >= -32768) return;
  for (size_t f = 0; f < n; ++f) {
    const int32_t a = sums_[2 * f], b = sums_[2 * f + 1];
    // A frame counts once even if both sides wrap. Two channels at 20000 on the left sum to 40000,
    // which is enough.
    if (a <= 32767 && a >= -32768 && b <= 32767 && b >= -32768) continue;
    if (report_.firstWrap < 0) {
      report_.firstWrap = first + static_cast<int64_t>(f);
      for (const Sounding& c : sounding_)
        if (c.values[2 * f] != 0 || c.values[2 * f + 1] != 0) report_.soundingAtFirst |= uint64_t{1} << c.channel;
    }
    ++report_.wrappedFrames;
  }
}

void MixMeter::Advance(int64_t frames) {
  // Clipped to what Open was told, so asking for more than remains is harmless and report_.frames
  // never passes the limit.
  frames = std::min(frames, limit_ - played_);
  if (frames <= 0 || !renderer_) return;
  played_ += frames;
  report_.frames = played_;
  while (frames > 0) {
    const int64_t chunk = std::min(frames, kChunkFrames);
    scratch_.resize(static_cast<size_t>(chunk * 2));
    // The measuring happens inside this call, through the tap; scratch_ is only somewhere for the
    // mix to go.
    renderer_->RenderInto(scratch_.data(), chunk);
    frames -= chunk;
  }
}

bool MixMeter::Measure(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard, int64_t frames) {
  // No fade is passed, so the defaults leave the channels at full level.
  if (!Open(song, rate, bufferBytes, heard, frames)) return false;
  Advance(frames);
  return true;
}

std::string MillisecondClock(int64_t frames, int32_t rate) {
  // Half the rate is added to round to the nearest millisecond: 11686 frames at 44100 give
  // 11708050 / 44100 = 265, shown as "0:00.265".
  const int64_t ms = (std::max<int64_t>(frames, 0) * 1000 + rate / 2) / rate;
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(ms / 60000),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return text;
}

std::string MixWrapSentence(const MixReport& report, int32_t rate) {
  if (report.wrappedFrames == 0) return "";
  std::string channels;
  int count = 0;
  for (int32_t c = 0; c < kMaxChannels; ++c)
    if (report.soundingAtFirst >> c & 1) channels += (count++ ? ", " : "") + ChannelName(c);
  std::string sentence = "the mix wraps around at 16 bits in " + std::to_string(report.wrappedFrames) +
                         (report.wrappedFrames == 1 ? " frame" : " frames") + ", first at " +
                         MillisecondClock(report.firstWrap, rate);
  if (count > 0) sentence += " (" + std::string(count == 1 ? "channel " : "channels ") + channels +
                             (count == 1 ? " sounds there)" : " sound there)");
  return sentence + (count == 1 ? ": lower its volume" : ": lower their volumes");
}

}  // namespace drx
