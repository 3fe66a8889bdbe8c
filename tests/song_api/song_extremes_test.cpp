// Every 64-bit argument from INT64_MIN to INT64_MAX, on songs that loop, end and resample:
// clamped or refused as the header says, never an overflow (the sanitizer build runs these
// with UndefinedBehaviorSanitizer), never a negative position, `ended` consistent.
#include <gtest/gtest.h>

#include <climits>

#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

constexpr int64_t kMax = NPDRX_SONG_MAX_FRAME;
const int64_t kExtremes[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, 1000000, kMax - 1, kMax, kMax + 1,
                             INT64_MAX - 10, INT64_MAX};

struct SongCase {
  const char* name;
  Bytes bytes;
  int32_t rate;
};

std::vector<SongCase> Songs() {
  const std::string ends = "#TITLE <short>\n#CHANNEL 1\n#A\nt120 v15 s20 o4 c4 e4 g2\n";
  return {{"loops", DemoSong(), 44100},
          {"loops resampled", DemoSong(), 48000},
          {"ends", Bytes(ends.begin(), ends.end()), 44100},
          {"ends resampled", Bytes(ends.begin(), ends.end()), 8000}};
}

// What must hold after any call: a position from 0 to the maximum, and rendering that
// either goes on or says the song ended.
void ExpectSane(npdrx_song* song, const std::string& what) {
  const int64_t at = npdrx_song_tell(song);
  EXPECT_GE(at, 0) << what;
  EXPECT_LE(at, kMax) << what;
  int16_t out[2 * 64];
  const int64_t n = npdrx_song_render(song, out, 64);
  EXPECT_GE(n, 0) << what;
  EXPECT_EQ(npdrx_song_tell(song), at + n) << what;
  if (n < 64) {
    EXPECT_EQ(npdrx_song_ended(song), 1) << what;
  }
  EXPECT_GE(npdrx_song_tell_seconds(song), 0.0) << what;
  EXPECT_GE(npdrx_song_loop_pass(song), 0) << what;
}

TEST(SongExtremes, SeekFadeRenderAndRepeatTakeEverySixtyFourBitValue) {
  std::vector<int16_t> big(size_t{2} * NPDRX_SONG_MAX_RENDER_FRAMES);
  for (const SongCase& c : Songs()) {
    for (const int64_t a : kExtremes) {
      const std::string what = std::string(c.name) + " a=" + std::to_string(a);
      npdrx_song* song = OpenOrDie(c.bytes, c.rate);
      // seek: refused below 0 (position unchanged), clamped at the maximum above it.
      const int32_t sought = npdrx_song_seek(song, a);
      EXPECT_EQ(sought, a >= 0 ? 1 : 0) << what;
      if (sought) {
        EXPECT_EQ(npdrx_song_tell(song), std::min(a, kMax)) << what;
      }
      ExpectSane(song, what + " seek");
      for (const int64_t b : kExtremes) {
        const std::string both = what + " b=" + std::to_string(b);
        EXPECT_EQ(npdrx_song_set_fade(song, a, b), a >= 0 ? 1 : 0) << both;
        ExpectSane(song, both + " fade");
        EXPECT_EQ(npdrx_song_set_repeat_count(song, 1, b), 1) << both;
        npdrx_song_info2 info{};
        info.size = sizeof info;
        ASSERT_EQ(npdrx_song_get_info2(song, &info), 1);
        EXPECT_GE(info.fade_frames, 0) << both;
        EXPECT_LE(info.total_frames, kMax) << both;
        ExpectSane(song, both + " repeat");
        EXPECT_EQ(npdrx_song_set_repeat_count(song, -1, 0), 1);
      }
      // A count of any size renders at most the per-call maximum (or to the end).
      const int64_t before = npdrx_song_tell(song);
      const int64_t n = npdrx_song_render(song, big.data(), a);
      EXPECT_LE(n, std::max<int64_t>(0, std::min<int64_t>(a, NPDRX_SONG_MAX_RENDER_FRAMES))) << what;
      EXPECT_EQ(npdrx_song_tell(song), before + n) << what;
      npdrx_song_close(&song);
    }
  }
}

// Counts of every size: refused below -1, taken up to a million passes.
TEST(SongExtremes, RepeatCountsAndSecondsOfEverySize) {
  npdrx_song* song = OpenOrDie(DemoSong(), 48000);
  for (const int32_t count : {INT32_MIN, -2, -1, 0, 1, 1000000, 1000001, INT32_MAX}) {
    EXPECT_EQ(npdrx_song_set_repeat_count(song, count, INT64_MAX), count >= -1 ? 1 : 0) << count;
    npdrx_song_info2 info{};
    info.size = sizeof info;
    ASSERT_EQ(npdrx_song_get_info2(song, &info), 1);
    EXPECT_LE(info.repeat_count, 1000000);
    EXPECT_LE(info.total_frames, kMax);
    ExpectSane(song, "count " + std::to_string(count));
  }
  for (const double s : {-1.0, -0.0, 0.0, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN(), 1e-300}) {
    const int32_t sought = npdrx_song_seek_seconds(song, s);
    EXPECT_EQ(sought, s >= 0 ? 1 : 0) << s;
    ExpectSane(song, "seconds " + std::to_string(s));
  }
  npdrx_song_close(&song);
}

// Seeking near the end of all frames and rendering there: the song ends at the maximum.
TEST(SongExtremes, TheLastFramesThereAre) {
  for (const SongCase& c : Songs()) {
    npdrx_song* song = OpenOrDie(c.bytes, c.rate);
    ASSERT_EQ(npdrx_song_seek(song, INT64_MAX - 10), 1) << c.name;
    EXPECT_EQ(npdrx_song_tell(song), kMax) << c.name;
    EXPECT_EQ(npdrx_song_ended(song), 1) << c.name;
    int16_t out[2 * 16];
    EXPECT_EQ(npdrx_song_render(song, out, 16), 0) << c.name;
    ASSERT_EQ(npdrx_song_seek(song, kMax - 10), 1) << c.name;
    EXPECT_EQ(npdrx_song_render(song, out, 16), 10) << c.name;
    EXPECT_EQ(npdrx_song_tell(song), kMax) << c.name;
    npdrx_song_close(&song);
  }
}

}  // namespace
}  // namespace npdrx::test
