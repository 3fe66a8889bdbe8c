/*
 * Opens a song's compiled image and looks for trouble in how it plays, by two checks: the
 * channels' loop lengths are compared from the library's figures, and a bounded stretch of the mix
 * is measured by MixMeter. PlayedWarnings runs both at a fixed rate with all channels heard and
 * returns them as compiler warnings. WrapSentence runs only the second, at the caller's rate,
 * buffer size and choice of channels. Both open the song first, because the bound and the channel
 * mask come from its times and channel count.
 */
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

// Whole beats print without a fraction: 96 ticks give "2", while 72 give "1.5".
std::string Beats(int64_t ticks) {
  char text[32];
  if (ticks % kTicksPerBeat == 0)
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(ticks / kTicksPerBeat));
  else
    std::snprintf(text, sizeof text, "%g", static_cast<double>(ticks) / kTicksPerBeat);
  return text;
}

// Channels that loop with different lengths come back in step only after their least
// common multiple: one rest too many in one channel makes a loop of minutes out of seconds.
void WarnAboutLoopLengths(npdrx_song* song, const SongTimes& t, std::vector<npdrx::CompileWarning>* out) {
  std::string lengths;
  // Zero means no looping channel has been met yet. Loops of 192 and 144 ticks, 4 and 3 beats,
  // have 576 as their common multiple, so the warning says 12 beats.
  int64_t common = 0, first = -1;
  bool differ = false;
  for (int32_t c = 0; c < t.info.channel_count; ++c) {
    npdrx_song_channel_info ci{};
    // Channels that end, or have no loop length, can't drift against the others and are left out.
    if (!npdrx_song_get_channel_info(song, c, &ci) || ci.ending != NPDRX_SONG_LOOPS || ci.loop_ticks <= 0) continue;
    if (first < 0) first = ci.loop_ticks;
    differ = differ || ci.loop_ticks != first;
    lengths += (lengths.empty() ? "" : ", ") + ChannelName(c) + " " + Beats(ci.loop_ticks) + " beats";
    // Past a billion ticks the exact figure says no more than "very long".
    common = common == 0 ? ci.loop_ticks : std::min<int64_t>(std::lcm(common, ci.loop_ticks), int64_t{1} << 40);
  }
  if (!differ) return;
  std::string together = "together they come back in step only every " + Beats(common) + " beats";
  // The clock time is the song's own loop length, so it is given only when the song loops and is
  // not flagged as unaligned.
  if (t.loops && !(t.info.flags & NPDRX_SONG_FLAG_LOOPS_UNALIGNED))
    together += " (" + Clock(t.loopFrames, t.info.sample_rate) + ")";
  out->push_back({npdrx::WarningKind::kLoopLength, 0, 0,
                  "the channels' loops differ in length (" + lengths + "): " + together +
                      "; make every channel's loop the same length"});
}

// The song's own length, at most kPlayedSeconds: an end and its tail, or the intro and one pass.
int64_t MeasuredFrames(const SongTimes& t, int32_t rate) {
  const int64_t frames = t.ends ? t.end : t.loops ? t.introFrames + t.loopFrames : t.info.length_frames;
  // At 44100 frames a second the 600 second bound is 26460000 frames.
  return std::min<int64_t>(frames, std::llround(kPlayedSeconds * rate));
}

std::string MeasureWrap(const SongInput& input, const SongTimes& t, int32_t rate, int32_t bufferBytes,
                        uint64_t heard) {
  MixMeter meter;
  // A failed measurement gives an empty string, which PlayedWarnings takes as nothing to add.
  if (!meter.Measure(input, rate, bufferBytes, heard, MeasuredFrames(t, rate))) return "";
  return MixWrapSentence(meter.Report(), rate);
}

uint64_t AllChannels(int32_t count) {
  // Bit c stands for channel c, so 3 channels give 7. Shifting a 64-bit value by 64 is undefined,
  // hence the separate case.
  return count >= 64 ? ~uint64_t{0} : count <= 0 ? 0 : (uint64_t{1} << count) - 1;
}

}  // namespace

std::vector<npdrx::CompileWarning> PlayedWarnings(const SongInput& input) {
  std::vector<npdrx::CompileWarning> out;
  npdrx_song_error error{};
  SongHandle song(npdrx_song_open(input.image.data(), input.image.size(), kRate, NPDRX_SONG_BUFFER_QUEUED, &error));
  if (!song) return out;
  const SongTimes t = TimesOf(song.get());
  WarnAboutLoopLengths(song.get(), t, &out);
  const std::string wraps = MeasureWrap(input, t, kRate, NPDRX_SONG_BUFFER_QUEUED, AllChannels(t.info.channel_count));
  if (!wraps.empty()) out.push_back({npdrx::WarningKind::kMixWrap, 0, 0, wraps});
  return out;
}

std::string WrapSentence(const SongInput& input, int32_t rate, int32_t bufferBytes, uint64_t solo, uint64_t mute) {
  npdrx_song_error error{};
  SongHandle song(npdrx_song_open(input.image.data(), input.image.size(), rate, bufferBytes, &error));
  if (!song) return "";
  const SongTimes t = TimesOf(song.get());
  const uint64_t all = AllChannels(t.info.channel_count);
  // A solo mask of 0 means no solo was asked for, so all channels count. Mute is taken off last
  // and wins: solo 6 with mute 2 leaves 4.
  return MeasureWrap(input, t, rate, bufferBytes, (solo != 0 ? solo & all : all) & ~mute);
}

}  // namespace drx
