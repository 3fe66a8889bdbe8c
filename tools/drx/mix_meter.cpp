#include "tools/drx/mix_meter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tools/drx/options.h"

namespace drx {
namespace {
constexpr int64_t kChunkFrames = 4096;
constexpr int32_t kMaxChannels = 64;  // the solo mask's width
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
    npdrx_song_error error{};
    SongHandle one(npdrx_song_open(image.data(), image.size(), rate, bufferBytes, &error));
    if (!one) return channels_.clear(), false;
    npdrx_song_set_solo_mask(one.get(), uint64_t{1} << c);
    if (fadeStart >= 0) npdrx_song_set_fade(one.get(), fadeStart, fadeFrames);
    channels_.push_back({c, std::move(one)});
  }
  return true;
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
      int32_t& peak = report_.channelPeak[static_cast<size_t>(ch.index)];
      const uint64_t bit = uint64_t{1} << ch.index;
      for (size_t i = 0; i < values; ++i) {
        const int32_t v = samples_[i];
        sums_[i] += v;
        peak = std::max(peak, std::abs(v));
        if (v != 0) sounding_[i / 2] |= bit;
      }
    }
    for (int64_t f = 0; f < chunk; ++f) {
      const int32_t a = sums_[static_cast<size_t>(2 * f)], b = sums_[static_cast<size_t>(2 * f + 1)];
      report_.mixPeak = std::max<int64_t>(report_.mixPeak, std::max(std::abs(a), std::abs(b)));
      const bool wraps = a > 32767 || a < -32768 || b > 32767 || b < -32768;
      if (!wraps) continue;
      if (report_.firstWrap < 0) {
        report_.firstWrap = report_.frames + f;
        report_.soundingAtFirst = sounding_[static_cast<size_t>(f)];
      }
      ++report_.wrappedFrames;
    }
    report_.frames += chunk;
    frames -= chunk;
  }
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
