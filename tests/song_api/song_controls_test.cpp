// Seek, mute, solo and fade: each checked against a plain render of the same song.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

using namespace drb;

std::vector<int16_t> Slice(const std::vector<int16_t>& v, int64_t from, int64_t frames) {
  return {v.begin() + 2 * from, v.begin() + 2 * (from + frames)};
}

TEST(SongSeek, LandsExactlyWhereAPlainRenderIs) {
  const Bytes song = DemoSong();
  const std::vector<int16_t> plain = Reference(song, 300000);
  npdrx_song* s = OpenOrDie(song);
  // Forward, forward within the same device buffer, backward, and back to the start.
  for (int64_t target : {123457, 123460, 250001, 5, 0, 299000}) {
    ASSERT_EQ(npdrx_song_seek(s, target), 1);
    EXPECT_EQ(npdrx_song_tell(s), target);
    EXPECT_TRUE(RenderAll(s, 1000) == Slice(plain, target, 1000)) << "at " << target;
  }
  EXPECT_EQ(npdrx_song_seek(s, -1), 0);
  EXPECT_EQ(npdrx_song_tell(s), 300000);
  npdrx_song_close(&s);
}

TEST(SongSeek, PastTheEndOfASongThatEndsIsSilenceAtOnce) {
  const Bytes song = SongOf({{kVolume, 100, kRelease, 20, 60, 24, kEnd}});
  npdrx_song* s = OpenOrDie(song);
  EXPECT_EQ(npdrx_song_ended(s), 0);
  // Far beyond anything rendering could reach in a test: the song is known to be silent.
  ASSERT_EQ(npdrx_song_seek(s, int64_t{1} << 50), 1);
  EXPECT_EQ(npdrx_song_tell(s), int64_t{1} << 50);
  EXPECT_EQ(npdrx_song_ended(s), 1);
  const std::vector<int16_t> after = RenderAll(s, 5000);
  EXPECT_EQ(std::count(after.begin(), after.end(), 0), 10000);
  // And back: the song plays again from where it is asked to.
  ASSERT_EQ(npdrx_song_seek(s, 1000), 1);
  EXPECT_EQ(npdrx_song_ended(s), 0);
  EXPECT_TRUE(RenderAll(s, 5000) == Slice(Reference(song, 6000), 1000, 5000));
  npdrx_song_close(&s);
}

TEST(SongSeek, FarAheadInALoopingSongGoesToTheSamePlaceOfTheLoop) {
  const Bytes song = SongOf({{kVolume, 100, kLoopPoint, 60, 24, 64, 24, kEnd}});
  npdrx_song* s = OpenOrDie(song);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(s, &info), 1);
  const int64_t passes = int64_t{1} << 40;
  const int64_t target = info.intro_frames + passes * info.loop_frames + 1000;
  ASSERT_EQ(npdrx_song_seek(s, target), 1);
  EXPECT_EQ(npdrx_song_tell(s), target);
  // Square voices restarted by every note: this song repeats exactly, so the place matches.
  const int64_t same = info.intro_frames + info.loop_frames + 1000;
  EXPECT_TRUE(RenderAll(s, 3000) == Slice(Reference(song, same + 3000), same, 3000));
  npdrx_song_close(&s);
}

TEST(SongSeek, FarAheadInASongOfUnknownLengthIsRefused) {
  const Bytes song = SongOf({{kVolume, 100, kRepeatBegin, 0, 0, 60, 1, kRepeatEnd, 0, kEnd}});
  npdrx_song* s = OpenOrDie(song);
  EXPECT_EQ(npdrx_song_seek(s, INT64_MAX), 0);
  EXPECT_EQ(npdrx_song_tell(s), 0);
  ASSERT_EQ(npdrx_song_seek(s, 44100), 1);
  EXPECT_EQ(npdrx_song_tell(s), 44100);
  npdrx_song_close(&s);
}

// The channels' samples add up (16-bit, wrapping): a song with some channels muted plus the
// same song with the others muted is the whole song.
TEST(SongMute, MutedAndSoloedHalvesAddUpToTheWhole) {
  const Bytes song = DemoSong();
  const int64_t frames = 60000;
  const std::vector<int16_t> whole = Reference(song, frames);
  npdrx_song* a = OpenOrDie(song);
  npdrx_song* b = OpenOrDie(song);
  // Channel 3 feeds channel 4 through a scratch buffer: muting it must not change 4.
  ASSERT_EQ(npdrx_song_set_mute_mask(a, 0x0F), 1);
  ASSERT_EQ(npdrx_song_set_solo_mask(b, 0x0F), 1);
  EXPECT_EQ(npdrx_song_mute_mask(a), 0x0Fu);
  EXPECT_EQ(npdrx_song_mute_mask(b), 0xF0u);
  const std::vector<int16_t> x = RenderAll(a, frames), y = RenderAll(b, frames);
  std::vector<int16_t> sum(x.size());
  for (size_t i = 0; i < x.size(); ++i) sum[i] = static_cast<int16_t>(static_cast<uint16_t>(x[i] + y[i]));
  EXPECT_TRUE(sum == whole);
  EXPECT_FALSE(x == whole);
  EXPECT_FALSE(y == whole);
  npdrx_song_close(&a);
  npdrx_song_close(&b);
}

TEST(SongMute, MutesLastAcrossSeeksAndReachEveryChannel) {
  // 70 channels, only the last one sounds.
  std::vector<Bytes> streams(70, Bytes{kEnd});
  streams[69] = {kVolume, 100, kLoopPoint, 60, 48, kEnd};
  const Bytes song = SongOf(streams);
  npdrx_song* s = OpenOrDie(song);
  EXPECT_EQ(npdrx_song_set_channel_mute(s, 70, 1), 0);
  EXPECT_EQ(npdrx_song_set_channel_mute(s, -1, 1), 0);
  ASSERT_EQ(npdrx_song_set_channel_mute(s, 69, 1), 1);
  EXPECT_EQ(npdrx_song_channel_muted(s, 69), 1);
  EXPECT_EQ(npdrx_song_mute_mask(s), 0u);  // beyond the mask's 64 channels
  ASSERT_EQ(npdrx_song_seek(s, 40000), 1);
  ASSERT_EQ(npdrx_song_seek(s, 100), 1);  // backward: the song restarts, still muted
  std::vector<int16_t> out = RenderAll(s, 20000);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 40000);
  // Heard again from the next device buffer, as a device would play it: 20480 = 10 x 2048.
  ASSERT_EQ(npdrx_song_set_channel_mute(s, 69, 0), 1);
  out = RenderAll(s, 20000);
  EXPECT_EQ(std::count(out.begin(), out.begin() + 2 * 380, 0), 2 * 380);
  EXPECT_TRUE(Slice(out, 380, 19620) == Slice(Reference(song, 40100), 20480, 19620));
  // A solo of channels 0..63 silences channel 69 too.
  ASSERT_EQ(npdrx_song_set_solo_mask(s, 1), 1);
  EXPECT_EQ(npdrx_song_channel_muted(s, 69), 1);
  ASSERT_EQ(npdrx_song_set_solo_mask(s, 0), 1);
  EXPECT_EQ(npdrx_song_channel_muted(s, 69), 0);
  npdrx_song_close(&s);
}

TEST(SongFade, FallsLinearlyToSilenceAndStaysThere) {
  const Bytes song = DemoSong();
  const std::vector<int16_t> plain = Reference(song, 40000);
  npdrx_song* s = OpenOrDie(song);
  ASSERT_EQ(npdrx_song_set_fade(s, 10000, 20000), 1);
  EXPECT_EQ(npdrx_song_set_fade(s, -1, 20000), 0);
  const std::vector<int16_t> out = RenderAll(s, 40000);
  EXPECT_TRUE(Slice(out, 0, 10000) == Slice(plain, 0, 10000));
  for (int64_t f : {10000, 15000, 20000, 29999}) {
    const int64_t gain = ((30000 - f) << 16) / 20000;
    EXPECT_EQ(out[2 * f], plain[2 * f] * gain / 65536) << f;
    EXPECT_EQ(out[2 * f + 1], plain[2 * f + 1] * gain / 65536) << f;
  }
  EXPECT_EQ(std::count(out.begin() + 60000, out.end(), 0), 20000);
  EXPECT_EQ(npdrx_song_ended(s), 1);
  // A length of 0 removes the fade.
  ASSERT_EQ(npdrx_song_set_fade(s, 0, 0), 1);
  EXPECT_EQ(npdrx_song_ended(s), 0);
  npdrx_song_close(&s);
}

}  // namespace
}  // namespace npdrx::test
