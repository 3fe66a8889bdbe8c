// Length and loop analysis: songs that end, loop, loop per channel with other lengths,
// and hostile songs that must not hang it.
#include <gtest/gtest.h>

#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

using namespace drb;

// At the default tempo a sequencer tick is 736 frames and the first comes after 184.
constexpr int64_t kTick = 736;
constexpr int64_t kFirstTick = 184;

npdrx_song_info InfoOf(const Bytes& image) {
  npdrx_song* song = OpenOrDie(image);
  npdrx_song_info info{};
  EXPECT_EQ(npdrx_song_get_info(song, &info), 1);
  npdrx_song_close(&song);
  return info;
}

TEST(SongTimeline, DemoSongLoopsOverTheCommonPeriodOfItsChannels) {
  const npdrx_song_info info = InfoOf(DemoSong());
  EXPECT_EQ(info.ending, NPDRX_SONG_LOOPS);
  EXPECT_EQ(info.flags, 0);
  EXPECT_EQ(info.intro_frames, kFirstTick);
  EXPECT_EQ(info.loop_frames, 576 * kTick);  // lcm of 144, 192, 96, 48 and 36 ticks
  EXPECT_EQ(info.length_frames, info.intro_frames + info.loop_frames);
}

}  // namespace
}  // namespace npdrx::test
