#include "tools/drx/played_warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

#include "tools/drx/mix_meter.h"
#include "tools/drx/options.h"
#include "tools/drx/song_handle.h"

namespace drx {
namespace {

constexpr int32_t kRate = 44100;
constexpr int64_t kTicksPerBeat = 48;  // a quarter note

std::string Beats(int64_t ticks) {
  char text[32];
  if (ticks % kTicksPerBeat == 0)
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(ticks / kTicksPerBeat));
  else
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ticks) / kTicksPerBeat);
  return text;
}

// Channels that loop with different lengths come back in step only after their least
// common multiple: one rest too many in one channel makes a loop of minutes out of seconds.
void WarnAboutLoopLengths(npdrx_song* song, const SongTimes& t, std::vector<npdrx::CompileWarning>* out) {
  std::string lengths;
  int64_t common = 0, first = -1;
  bool differ = false;
  for (int32_t c = 0; c < t.info.channel_count; ++c) {
    npdrx_song_channel_info ci{};
    if (!npdrx_song_get_channel_info(song, c, &ci) || ci.ending != NPDRX_SONG_LOOPS || ci.loop_ticks <= 0) continue;
    if (first < 0) first = ci.loop_ticks;
    differ = differ || ci.loop_ticks != first;
    lengths += (lengths.empty() ? "" : ", ") + ChannelName(c) + " every " + Beats(ci.loop_ticks);
    // Past a billion ticks the exact figure says no more than "very long".
    common = common == 0 ? ci.loop_ticks : std::min<int64_t>(std::lcm(common, ci.loop_ticks), int64_t{1} << 40);
  }
  if (!differ) return;
  std::string together = "they come back in step only every " + Beats(common) + " beats";
  if (t.loops && !(t.info.flags & NPDRX_SONG_FLAG_LOOPS_UNALIGNED))
    together += " (" + Clock(t.loopFrames, t.info.sample_rate) + ")";
  out->push_back({npdrx::WarningKind::kLoopLength, 0, 0,
                  "the channels' loops differ in length (" + lengths + " beats): " + together +
                      "; make every channel's loop the same length"});
}

}  // namespace

std::vector<npdrx::CompileWarning> PlayedWarnings(const SongInput& input) {
  std::vector<npdrx::CompileWarning> out;
  npdrx_song_error error{};
  SongHandle song(npdrx_song_open(input.image.data(), input.image.size(), kRate, NPDRX_SONG_BUFFER_QUEUED, &error));
  if (!song) return out;
  const SongTimes t = TimesOf(song.get());
  WarnAboutLoopLengths(song.get(), t, &out);
  int64_t frames = t.ends ? t.end : t.loops ? t.introFrames + t.loopFrames : t.info.length_frames;
  frames = std::min<int64_t>(frames, std::llround(kPlayedSeconds * kRate));
  const int32_t channels = std::min(t.info.channel_count, 64);
  MixMeter meter;
  if (channels <= 0 || !meter.Open(input, kRate, NPDRX_SONG_BUFFER_QUEUED, channels == 64 ? ~uint64_t{0} : (uint64_t{1} << channels) - 1))
    return out;
  meter.Advance(frames);
  const std::string wraps = MixWrapSentence(meter.Report(), kRate);
  if (!wraps.empty()) out.push_back({npdrx::WarningKind::kMixWrap, 0, 0, wraps});
  return out;
}

}  // namespace drx
