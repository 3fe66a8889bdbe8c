// drx info's length and loop lines agree with the song API's analysis: a song that ends,
// one whose channels loop with different lengths (the song's loop is their common period),
// and one whose end the analysis cannot reach within its bound.
#include <gtest/gtest.h>

#include "include/npdrx_song.h"
#include "tests/drx/drx_process.h"

namespace drx::testing {
namespace {

struct Analysis {
  npdrx_song_info song{};
  std::vector<npdrx_song_channel_info> channels;
};

Analysis Analyse(const std::string& text) {
  Analysis a;
  npdrx_song* song = npdrx_song_open(text.data(), text.size(), 44100, 0, nullptr);
  EXPECT_NE(song, nullptr);
  npdrx_song_get_info(song, &a.song);
  a.channels.resize(static_cast<size_t>(a.song.channel_count));
  for (int32_t c = 0; c < a.song.channel_count; ++c) npdrx_song_get_channel_info(song, c, &a.channels[c]);
  npdrx_song_close(&song);
  return a;
}

std::string Both(int64_t frames) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f s (%lld frames)", frames / 44100.0, static_cast<long long>(frames));
  return text;
}

class DrxInfo : public ::testing::Test {
 protected:
  std::string Info(const std::string& text) {
    WriteText(dir_ / "song.drx", text);
    std::string out, err;
    EXPECT_EQ(RunDrx(dir_.path(), {"info", (dir_ / "song.drx").string()}, &out, &err), 0) << err;
    return out;
  }
  ScratchDir dir_;
};

TEST_F(DrxInfo, ASongThatEndsShowsItsLengthTailAndEachChannelsEnd) {
  const std::string text = "#TITLE <ends>\n#CHANNEL 2\n#A t120 v12 s2 o4 l4 c d e f\n#B t120 o3 l4 c\n";
  const Analysis a = Analyse(text);
  ASSERT_EQ(a.song.ending, NPDRX_SONG_ENDS);
  ASSERT_GT(a.song.tail_frames, 0);
  const std::string out = Info(text);
  EXPECT_NE(out.find("length: " + Both(a.song.length_frames) + ", ends; then " + Both(a.song.tail_frames) +
                     " of release tail\n"),
            std::string::npos)
      << out;
  for (int c = 0; c < 2; ++c)
    EXPECT_NE(out.find(std::string("  ") + char('A' + c) + ": ends at " + Both(a.channels[c].end_frame) + ", tick " +
                       std::to_string(a.channels[c].end_tick) + "\n"),
              std::string::npos)
        << out;
  EXPECT_LT(a.channels[1].end_frame, a.channels[0].end_frame);
}

TEST_F(DrxInfo, ChannelsThatLoopWithDifferentLengthsShowTheirOwnLoopsAndTheCommonOne) {
  const std::string text =
      "#TITLE <loops>\n#CHANNEL 3\n#A t120 o4 l4 c $ d e f\n#B t120 o3 l4 $ g c\n#C t120 o2 l2 c $ c\n";
  const Analysis a = Analyse(text);
  ASSERT_EQ(a.song.ending, NPDRX_SONG_LOOPS);
  const std::string out = Info(text);
  EXPECT_NE(out.find("length: intro " + Both(a.song.intro_frames) + " + loop " + Both(a.song.loop_frames) +
                     ", loops for ever\n"),
            std::string::npos)
      << out;
  // Three quarters, two quarters and a half: the song is back in step after six quarters.
  EXPECT_EQ(a.channels[0].loop_ticks, 3 * a.channels[1].loop_ticks / 2);
  EXPECT_EQ(a.song.loop_frames, 2 * a.channels[0].loop_frames);
  for (int c = 0; c < 3; ++c) {
    const npdrx_song_channel_info& ci = a.channels[c];
    EXPECT_NE(out.find(std::string("  ") + char('A' + c) + ": loops from " + Both(ci.loop_start_frame) + ", tick " +
                       std::to_string(ci.loop_start_tick) + ", every " + Both(ci.loop_frames) + ", " +
                       std::to_string(ci.loop_ticks) + " ticks\n"),
              std::string::npos)
        << out;
  }
}

// 255 x 255 x 255 x 255 short notes: an end the analysis does not reach.  info says so,
// and render makes a minute of it and says why.
TEST_F(DrxInfo, ASongBeyondTheAnalysisBoundIsSaidToBeSoAndRendersAMinute) {
  const std::string text = "#TITLE <long>\n#CHANNEL 1\n#A t512 /:255 /:255 /:255 /:255 c64 :/ :/ :/ :/\n";
  ASSERT_EQ(Analyse(text).song.ending, NPDRX_SONG_UNDETERMINED);
  const std::string out = Info(text);
  EXPECT_NE(out.find("length: neither an end nor a loop found within the first"), std::string::npos) << out;
  EXPECT_NE(out.find("  A: neither ends nor loops within the analysis"), std::string::npos) << out;
  std::string err;
  ASSERT_EQ(RunDrx(dir_.path(), {"render", (dir_ / "song.drx").string()}, nullptr, &err), 0) << err;
  EXPECT_NE(err.find("found neither an end nor a loop"), std::string::npos) << err;
  EXPECT_EQ(fs::file_size(dir_ / "song.wav"), 44u + 60 * 44100 * 4);
}

}  // namespace
}  // namespace drx::testing

namespace drx::testing {
namespace {

class DrxInfoWords : public DrxInfo {};

// Titles read as play shows them: UTF-8 as it is, Shift_JIS converted, other bytes escaped.
TEST_F(DrxInfoWords, TitlesAreDecoded) {
  const struct {
    std::string title, shown;
  } cases[] = {
      {"\xe5\x9f\x8e ", "title: \"\xe5\x9f\x8e \" (4 bytes)"},  // the space keeps the '>' its own
      {"\x83\x68\x83\x8c", "title: \"\xe3\x83\x89\xe3\x83\xac\" (4 bytes)"},
      {"a\x1b[2Jb", "title: \"a\\x1b[2Jb\" (6 bytes)"},
  };
  for (const auto& c : cases) {
    const std::string out = Info("#TITLE <" + c.title + ">\n#CHANNEL 1\n#A v9 c\n");
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
  }
}

// The peak of each channel and of their sum; a sum past 32767 is where the mix wraps.
TEST_F(DrxInfoWords, PeaksPerChannelAndOfTheMix) {
  const std::string out = Info(
      "#TITLE <Gameboy>\n#CHANNEL 3\n#PRAGMA GAMEBOY\n#WAV 0,<(0,31),16,(31,-32),16>\n"
      "#A t120 v12 l8 o5 c d e f\n#B v8 l4 o4 c e\n#C v3 l2 o4 c\n");
  EXPECT_NE(out.find("  A: 6144\n  B: 4096\n  C: 32768\n  mix: 41984 (past 32767: the mix wraps around at 16 bits in "
                     "926 frames"),
            std::string::npos)
      << out;
  const std::string quiet = Info("#TITLE <q>\n#CHANNEL 2\n#A v2 o4 c\n#B v1 o4 e\n");
  EXPECT_NE(quiet.find("peak levels"), std::string::npos) << quiet;
  EXPECT_EQ(quiet.find("past 32767"), std::string::npos) << quiet;
}

}  // namespace
}  // namespace drx::testing
