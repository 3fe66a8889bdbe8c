// Every seek in every song is bounded in time: near ones render exactly, far ones skip with
// only the ticks running, and one farther still in a loop lands on the same place of the
// loop's first pass.  Times asserted here are watchdogs for a loaded machine under a
// sanitizer; bench_hostile measures the real figures.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "fuzz/hostile_songs.h"
#include "include/npdrx_song.h"

namespace npdrx::hardening {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPrompt = std::chrono::seconds(3);
constexpr int64_t kRate = 44100;

int64_t At(int64_t hours, int64_t minutes, int64_t seconds) { return ((hours * 60 + minutes) * 60 + seconds) * kRate; }

// One channel that never repeats within the analysis: neither an end nor a loop is found.
Bytes UndeterminedSong() {
  return SharedStreamSong(1, {drb::kVolume, 15, drb::kRepeatBegin, 0, 0, 60, 1, 62, 1, drb::kRepeatEnd, 0, drb::kEnd});
}

Bytes TenHourLoop() { return LongLoopSong(); }

struct SeekCase {
  const char* what;
  Bytes (*song)();
  int64_t frame;
  int32_t result;  // 1 gone there, 0 refused
};

std::vector<int16_t> Next(npdrx_song* s, int64_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  npdrx_song_render(s, out.data(), frames);
  return out;
}

TEST(SeekBound, EverySeekEndsPromptlyAndGoesWhereItSays) {
  const SeekCase cases[] = {
      {"ten-hour loop of 26 channels, 15:39", TenHourLoop, At(0, 15, 39), 1},
      {"ten-hour loop, 20 h: its first pass", TenHourLoop, At(20, 0, 0), 1},
      {"ten-hour loop, 9 h: beyond the bound in the first pass", TenHourLoop, At(9, 0, 0), 0},
      {"undetermined, 5 h", UndeterminedSong, At(5, 0, 0), 1},
      {"undetermined, 500 h: beyond the bound", UndeterminedSong, At(500, 0, 0), 0},
      {"589 KB crowded song, 1 h", CrowdedNopSong, At(1, 0, 0), 1},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes song = c.song();
    npdrx_song* s = npdrx_song_open(song.data(), song.size(), 44100, 0, nullptr);
    ASSERT_NE(s, nullptr);
    npdrx_song_info info{};
    ASSERT_EQ(npdrx_song_get_info(s, &info), 1);  // the analysis is not the seek's cost
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(npdrx_song_seek(s, c.frame), c.result);
    const Clock::duration took = Clock::now() - start;
    EXPECT_LT(took, kPrompt) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(npdrx_song_tell(s), c.result ? c.frame : 0);
    npdrx_song_close(&s);
  }
}

// A seek beyond the bound in a loop plays what a seek to the same place of the first pass
// plays, sample for sample.
TEST(SeekBound, AFarSeekInALoopLandsOnTheSamePlaceOfTheFirstPass) {
  const Bytes song = TenHourLoop();
  npdrx_song* far = npdrx_song_open(song.data(), song.size(), 44100, 0, nullptr);
  npdrx_song* near = npdrx_song_open(song.data(), song.size(), 44100, 0, nullptr);
  ASSERT_TRUE(far && near);
  npdrx_song_info info{};
  ASSERT_EQ(npdrx_song_get_info(far, &info), 1);
  ASSERT_EQ(info.ending, NPDRX_SONG_LOOPS);
  const int64_t frame = At(20, 0, 0);
  ASSERT_GT(frame, info.intro_frames + info.loop_frames);
  ASSERT_EQ(npdrx_song_seek(far, frame), 1);
  ASSERT_EQ(npdrx_song_seek(near, info.intro_frames + (frame - info.intro_frames) % info.loop_frames), 1);
  EXPECT_EQ(Next(far, 44100), Next(near, 44100));
  npdrx_song_close(&far);
  npdrx_song_close(&near);
}

}  // namespace
}  // namespace npdrx::hardening
