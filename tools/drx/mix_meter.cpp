#include "tools/drx/mix_meter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/drx/options.h"

namespace drx {
namespace {
constexpr int64_t kChunkFrames = 4096;
constexpr int32_t kMaxChannels = 64;  // the solo mask's width
// MeasureStart holds the sums of at most this many frames (16 bytes each) to play the
// channels one after another.
constexpr int64_t kOneByOneFrames = int64_t{1} << 20;

SongHandle OpenSolo(const std::vector<uint8_t>& image, int32_t rate, int32_t bufferBytes, int32_t channel,
                    int64_t fadeStart, int64_t fadeFrames) {
  npdrx_song_error error{};
  SongHandle one(npdrx_song_open(image.data(), image.size(), rate, bufferBytes, &error));
  if (!one) return one;
  npdrx_song_set_solo_mask(one.get(), uint64_t{1} << channel);
  if (fadeStart >= 0) npdrx_song_set_fade(one.get(), fadeStart, fadeFrames);
  return one;
}
}  // namespace

bool MixMeter::Open(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard, int64_t fadeStart,
                    int64_t fadeFrames) {
  channels_.clear();
  report_ = MixReport{};
  const std::vector<uint8_t>& image = song.image;
  // From the header: the song's length analysis is not needed to play it.
  const int32_t count = ImageChannelCount(song);
  if (count < 0) return false;
  report_.channelPeak.assign(static_cast<size_t>(count), 0);
  for (int32_t c = 0; c < std::min(count, kMaxChannels); ++c) {
    if (!(heard >> c & 1)) continue;
    SongHandle one = OpenSolo(image, rate, bufferBytes, c, fadeStart, fadeFrames);
    if (!one) return channels_.clear(), false;
    channels_.push_back({c, std::move(one)});
  }
  return true;
}

void MixMeter::AddChannel(int32_t index, const int16_t* samples, size_t values, size_t at) {
  int32_t& peak = report_.channelPeak[static_cast<size_t>(index)];
  const uint64_t bit = uint64_t{1} << index;
  for (size_t i = 0; i < values; ++i) {
    const int32_t v = samples[i];
    sums_[at + i] += v;
    peak = std::max(peak, std::abs(v));
    if (v != 0) sounding_[(at + i) / 2] |= bit;
  }
}

void MixMeter::MeasureSums(int64_t frames) {
  for (int64_t f = 0; f < frames; ++f) {
    const size_t i = static_cast<size_t>(2 * f);
    const int32_t a = sums_[i], b = sums_[i + 1];
    report_.mixPeak = std::max<int64_t>(report_.mixPeak, std::max(std::abs(a), std::abs(b)));
    const bool wraps = a > 32767 || a < -32768 || b > 32767 || b < -32768;
    if (!wraps) continue;
    if (report_.firstWrap < 0) {
      report_.firstWrap = report_.frames + f;
      report_.soundingAtFirst = sounding_[i / 2];
    }
    ++report_.wrappedFrames;
  }
  report_.frames += frames;
}

void MixMeter::Advance(int64_t frames) {
  frames = std::min(frames, bound_ - report_.frames);
  while (frames > 0 && !channels_.empty()) {
    const int64_t chunk = std::min(frames, kChunkFrames);
    const size_t values = static_cast<size_t>(chunk * 2);
    samples_.resize(values);
    sums_.assign(values, 0);
    sounding_.assign(static_cast<size_t>(chunk), 0);
    for (Channel& ch : channels_) {
      npdrx_song_render(ch.song.get(), samples_.data(), chunk);
      AddChannel(ch.index, samples_.data(), values, 0);
    }
    MeasureSums(chunk);
    frames -= chunk;
  }
}

bool MixMeter::MeasureStart(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard,
                            int64_t frames) {
  frames = std::max<int64_t>(0, std::min(frames, bound_));
  if (frames > kOneByOneFrames) {
    if (!Open(song, rate, bufferBytes, heard)) return false;
    Advance(frames);
    channels_.clear();
    return true;
  }
  channels_.clear();
  report_ = MixReport{};
  const int32_t count = ImageChannelCount(song);
  if (count < 0) return false;
  report_.channelPeak.assign(static_cast<size_t>(count), 0);
  const size_t values = static_cast<size_t>(frames * 2);
  sums_.assign(values, 0);
  sounding_.assign(static_cast<size_t>(frames), 0);
  bool any = false;
  for (int32_t c = 0; c < std::min(count, kMaxChannels); ++c) {
    if (!(heard >> c & 1)) continue;
    SongHandle one = OpenSolo(song.image, rate, bufferBytes, c, -1, 0);
    if (!one) return false;
    any = true;
    for (int64_t done = 0; done < frames;) {
      const int64_t chunk = std::min(frames - done, kChunkFrames);
      samples_.resize(static_cast<size_t>(chunk * 2));
      npdrx_song_render(one.get(), samples_.data(), chunk);
      AddChannel(c, samples_.data(), samples_.size(), static_cast<size_t>(done * 2));
      done += chunk;
    }
  }
  if (any) MeasureSums(frames);
  return true;
}

std::string MillisecondClock(int64_t frames, int32_t rate) {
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
