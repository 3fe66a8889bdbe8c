// drx render's lengths and channel choices, checked on the WAV files it writes: a song
// that ends is rendered to its end and tail, a looping one for its intro and two passes
// (or --loops N) and an optional fade that ends in silence, --seconds exactly; the stems of
// --split add up to the mix sample by sample, and --solo/--mute agree with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "include/npdrx_song.h"
#include "tests/drx/drx_process.h"

namespace drx::testing {
namespace {

// Ends after four quarter notes.
constexpr const char* kEnding = "#TITLE <ends>\n#CHANNEL 1\n#A t120 v15 o4 l4 c d e f\n";
// One quarter of intro, then a loop of two quarters in A; B loops on its own.
constexpr const char* kLooping =
    "#TITLE <loops>\n#CHANNEL 2\n#A t120 v15 o4 l4 c $ d e\n#B t120 v12 o3 l4 $ g\n";
// Three voices, each playing alone for a while and together for a while.
constexpr const char* kThreeVoices =
    "#TITLE <three>\n#CHANNEL 3\n"
    "#A t150 v15 o4 l8 c d e f g a b > c\n"
    "#B t150 v13 o3 l4 r e g e\n"
    "#C t150 v11 o2 l2 r c\n";

struct Wav {
  int32_t rate = 0;
  std::vector<int16_t> samples;  // interleaved stereo
  int64_t Frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

Wav ReadWav(const fs::path& path) {
  const std::string bytes = ReadText(path);
  Wav wav;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return wav;
  std::memcpy(&wav.rate, bytes.data() + 24, 4);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, bytes.data() + 40, 4);
  EXPECT_EQ(dataBytes, bytes.size() - 44) << path;
  wav.samples.resize((bytes.size() - 44) / 2);
  std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
  return wav;
}

double Rms(const Wav& wav, int64_t fromFrame, int64_t toFrame) {
  double sum = 0;
  for (int64_t i = fromFrame * 2; i < toFrame * 2; ++i) sum += double(wav.samples[i]) * wav.samples[i];
  return std::sqrt(sum / std::max<int64_t>(1, (toFrame - fromFrame) * 2));
}

npdrx_song_info InfoOf(const std::string& text, int32_t rate = 44100) {
  npdrx_song_info info{};
  npdrx_song* song = npdrx_song_open(text.data(), text.size(), rate, 0, nullptr);
  EXPECT_NE(song, nullptr);
  npdrx_song_get_info(song, &info);
  npdrx_song_close(&song);
  return info;
}

class DrxRender : public ::testing::Test {
 protected:
  fs::path Song(const std::string& name, const std::string& text) {
    WriteText(dir_ / name, text);
    return dir_ / name;
  }
  // Renders with `options`; the WAV it wrote.
  Wav Render(const fs::path& song, std::vector<std::string> options, const std::string& out = "out.wav") {
    std::vector<std::string> args{"render", song.string(), (dir_ / out).string()};
    args.insert(args.end(), options.begin(), options.end());
    std::string said;
    EXPECT_EQ(RunDrx(dir_.path(), args, nullptr, &said), 0) << said;
    return ReadWav(dir_ / out);
  }
  ScratchDir dir_;
};

TEST_F(DrxRender, ASongThatEndsRendersToItsEndAndReleaseTail) {
  const npdrx_song_info info = InfoOf(kEnding);
  ASSERT_EQ(info.ending, NPDRX_SONG_ENDS);
  // Four quarters at 120 per minute: two seconds, give or take the tick grid.
  EXPECT_NEAR(info.length_frames, 2 * 44100, 44100 / 10);
  const Wav wav = Render(Song("ends.drx", kEnding), {});
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.Frames(), info.length_frames + info.tail_frames);
  EXPECT_GT(Rms(wav, 0, info.length_frames), 1000);
}

TEST_F(DrxRender, ALoopingSongRendersItsIntroAndTwoPassesOrAsManyAsAsked) {
  const npdrx_song_info info = InfoOf(kLooping);
  ASSERT_EQ(info.ending, NPDRX_SONG_LOOPS);
  EXPECT_GT(info.intro_frames, 0);
  EXPECT_GT(info.loop_frames, 0);
  const fs::path song = Song("loops.drx", kLooping);
  EXPECT_EQ(Render(song, {}).Frames(), info.intro_frames + 2 * info.loop_frames);
  EXPECT_EQ(Render(song, {"--loops", "3"}).Frames(), info.intro_frames + 3 * info.loop_frames);
  const npdrx_song_info slow = InfoOf(kLooping, 22050);
  EXPECT_EQ(Render(song, {"--rate", "22050"}).Frames(), slow.intro_frames + 2 * slow.loop_frames);
}

TEST_F(DrxRender, AFadeFallsToSilenceAfterTheLastPass) {
  const npdrx_song_info info = InfoOf(kLooping);
  const int64_t looped = info.intro_frames + 2 * info.loop_frames, fade = 44100;
  const Wav wav = Render(Song("loops.drx", kLooping), {"--fade", "1"});
  ASSERT_EQ(wav.Frames(), looped + fade);
  // Falling: the first quarter of the fade is louder than the third, the third than the last.
  const double first = Rms(wav, looped, looped + fade / 4);
  const double third = Rms(wav, looped + fade / 2, looped + 3 * fade / 4);
  const double last = Rms(wav, looped + 15 * fade / 16, looped + fade);
  EXPECT_GT(first, 500);
  EXPECT_LT(third, first);
  EXPECT_LT(last, first / 10);
  // And ending in silence: the gain is linear, under 1% in the last hundredth, 0 at the end.
  for (int64_t i = (wav.Frames() - fade / 100) * 2; i < wav.Frames() * 2; ++i)
    ASSERT_LE(std::abs(wav.samples[i]), 32768 / 100) << i;
  EXPECT_EQ(wav.samples[wav.samples.size() - 1], 0);
  EXPECT_EQ(wav.samples[wav.samples.size() - 2], 0);
}

TEST_F(DrxRender, SecondsIsExact) {
  EXPECT_EQ(Render(Song("loops.drx", kLooping), {"--seconds", "0.5"}).Frames(), 22050);
  EXPECT_EQ(Render(Song("ends.drx", kEnding), {"--seconds", "3.25"}).Frames(), 3 * 44100 + 11025);
}

// Mixing is 16-bit addition with wrap-around, and a muted voice still runs: each channel's
// stem is what it adds to the mix, so the stems add up to it exactly.
TEST_F(DrxRender, StemsAddUpToTheMixAndSoloAndMuteAgreeWithThem) {
  const fs::path song = Song("three.drx", kThreeVoices);
  const Wav mix = Render(song, {});
  std::string out;
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song.string(), (dir_ / "stem.wav").string(), "--split"}, &out), 0);
  const Wav a = ReadWav(dir_ / "stem-A.wav"), b = ReadWav(dir_ / "stem-B.wav"), c = ReadWav(dir_ / "stem-C.wav");
  EXPECT_NE(out.find("stem-C.wav"), std::string::npos) << out;
  ASSERT_EQ(a.Frames(), mix.Frames());
  ASSERT_EQ(b.Frames(), mix.Frames());
  ASSERT_EQ(c.Frames(), mix.Frames());
  for (const Wav* stem : {&a, &b, &c}) EXPECT_GT(Rms(*stem, 0, stem->Frames()), 100);
  size_t differing = 0;
  for (size_t i = 0; i < mix.samples.size(); ++i)
    differing += static_cast<int16_t>(uint16_t(a.samples[i]) + uint16_t(b.samples[i]) + uint16_t(c.samples[i])) !=
                 mix.samples[i];
  EXPECT_EQ(differing, 0u);

  EXPECT_EQ(Render(song, {"--solo", "B"}, "solo.wav").samples, b.samples);
  const Wav withoutB = Render(song, {"--mute", "b"}, "mute.wav");
  const Wav soloAc = Render(song, {"--solo", "A,C"}, "soloac.wav");
  EXPECT_EQ(withoutB.samples, soloAc.samples);
  for (size_t i = 0; i < mix.samples.size(); ++i)
    ASSERT_EQ(withoutB.samples[i], static_cast<int16_t>(uint16_t(a.samples[i]) + uint16_t(c.samples[i]))) << i;

  // --split with --solo writes only the stems of the channels heard.
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song.string(), (dir_ / "part.wav").string(), "--split", "--solo", "C"}), 0);
  EXPECT_TRUE(fs::exists(dir_ / "part-C.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "part-A.wav"));
}

// A render that cannot finish leaves no WAV whose header promises more than it holds, and
// never writes over the song it renders.
TEST_F(DrxRender, AnUnfinishedRenderLeavesNoFileAndTheSongIsNeverItsOwnOutput) {
  const fs::path song = Song("loops.drx", kLooping);
  std::string err;
  EXPECT_EQ(RunDrx(dir_.path(), {"render", song.string(), song.string()}, nullptr, &err), 1);
  EXPECT_NE(err.find("is the song itself"), std::string::npos) << err;
  EXPECT_EQ(ReadText(song), kLooping);

  // A full disk: the failure is reported, and a device written to is left alone.
  if (fs::is_character_file("/dev/full")) {
    EXPECT_EQ(RunDrx(dir_.path(), {"render", song.string(), "/dev/full"}, nullptr, &err), 1);
    EXPECT_NE(err.find("/dev/full: cannot write: No space left on device"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }

  // Six hours take a while: SIGTERM stops it, with 143, and the part written is removed.
  // The part grows in a hidden file beside the output (".long.wav.XXXXXX").
  const fs::path out = dir_ / "long.wav";
  DrxProcess render(dir_.path(), {"render", song.string(), out.string(), "--seconds", "21600"});
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto writing = [&] { return PartWritten(dir_.path(), "long.wav") > 44; };
  while (!writing() && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  render.Signal(SIGTERM);
  EXPECT_EQ(render.Wait(std::chrono::seconds(30)), 143) << render.Err();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(writing());
  EXPECT_NE(render.Err().find("stopped; the unfinished file is removed"), std::string::npos) << render.Err();
}

}  // namespace
}  // namespace drx::testing

namespace drx::testing {
namespace {

// The reference's old GAMEBOY example: A, B and a v3 wave in C add up past 32767.
constexpr const char* kWrapping =
    "#TITLE <Gameboy>\n#CHANNEL 3\n#PRAGMA GAMEBOY\n#WAV 0,<(0,31),16,(31,-32),16>\n"
    "#A t120 v12 l8 o5 c d e f\n#B v8 l4 o4 c e\n#C v3 l2 o4 c\n";

class DrxRenderWords : public DrxRender {};

TEST_F(DrxRenderWords, SecondsTakeAFadeThatEndsAtTheGivenLength) {
  const Wav wav = Render(Song("loops.drx", kLooping), {"--seconds", "2", "--fade", "1"});
  ASSERT_EQ(wav.Frames(), 2 * 44100);
  EXPECT_GT(Rms(wav, 0, 44100 / 2), 1000);  // before the fade: as loud as ever
  EXPECT_LT(Rms(wav, 2 * 44100 - 4410, 2 * 44100), Rms(wav, 44100, 44100 + 4410) / 5);
  EXPECT_EQ(wav.samples.back(), 0);
}

TEST_F(DrxRenderWords, SayWhenLoopsOrAFadeDoNotApply) {
  const fs::path ends = Song("ends.drx", kEnding);
  const npdrx_song_info info = InfoOf(kEnding);
  struct {
    std::vector<std::string> options;
    std::string note;  // "" for none
  } cases[] = {
      {{"--loops", "3", "--fade", "2"}, "the song ends (at 0:02.0), so --loops and --fade do not apply"},
      {{"--fade", "2"}, "so --fade does not apply"},
      {{"--loops", "3"}, "so --loops does not apply"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"render", ends.string(), (dir_ / "out.wav").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string err;
    ASSERT_EQ(RunDrx(dir_.path(), args, nullptr, &err), 0) << err;
    if (c.note.empty())
      EXPECT_EQ(err, "");
    else
      EXPECT_NE(err.find(c.note), std::string::npos) << err;
    EXPECT_EQ(ReadWav(dir_ / "out.wav").Frames(), info.length_frames + info.tail_frames);
  }
  std::string err;
  ASSERT_EQ(RunDrx(dir_.path(), {"render", ends.string(), "--seconds", "1", "--loops", "2"}, nullptr, &err), 0);
  EXPECT_NE(err.find("--loops does not apply with --seconds"), std::string::npos) << err;
}

TEST_F(DrxRenderWords, TheMixWrappingIsReportedAndChangesNoSample) {
  const fs::path song = Song("wraps.drx", kWrapping);
  std::string err;
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song.string(), (dir_ / "w.wav").string()}, nullptr, &err), 0);
  EXPECT_NE(err.find("warning: the mix wraps around at 16 bits in 926 frames, first at 0:00.265 (channels A, C "
                     "sound there): lower their volumes [-Wmix-wrap]"),
            std::string::npos)
      << err;
  // The stems of the channels heard are what is measured: without C nothing wraps.
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song.string(), (dir_ / "m.wav").string(), "--mute", "C"}, nullptr, &err), 0);
  EXPECT_EQ(err.find("wraps"), std::string::npos) << err;
  // The file is the mix as the engine adds it, wrapped samples and all.
  const Wav wav = ReadWav(dir_ / "w.wav");
  std::vector<int16_t> direct(wav.samples.size());
  npdrx_song* s = npdrx_song_open(kWrapping, std::strlen(kWrapping), 44100, 8192, nullptr);
  ASSERT_NE(s, nullptr);
  npdrx_song_render(s, direct.data(), wav.Frames());
  npdrx_song_close(&s);
  EXPECT_EQ(wav.samples, direct);
  // Without the measure: the same file, no warning.
  for (const char* off : {"-Wno-mix-wrap", "-w"}) {
    ASSERT_EQ(RunDrx(dir_.path(), {"render", song.string(), (dir_ / "q.wav").string(), off}, nullptr, &err), 0);
    EXPECT_EQ(err.find("wraps"), std::string::npos) << off << ": " << err;
    EXPECT_EQ(ReadWav(dir_ / "q.wav").samples, wav.samples) << off;
  }
}

// The measure follows the render's choices: the channels heard, each faded as the mix is
// (the fade's rounding is per channel), the rate and the buffer size.
TEST_F(DrxRenderWords, TheMixIsMeasuredAsTheRenderChoosesToPlayIt) {
  const fs::path song = Song("wraps.drx", kWrapping);
  struct Case {
    std::vector<std::string> options;
    const char* wraps;  // "" when it does not
  };
  const Case cases[] = {
      {{"--solo", "A,C"}, "662 frames, first at 0:00.265"},
      {{"--mute", "B"}, "662 frames, first at 0:00.265"},
      {{"--seconds", "1", "--fade", "0.8"}, "32 frames, first at 0:00.265"},
      {{"--seconds", "0.5", "--fade", "0.3"}, ""},
      {{"--rate", "22050"}, "886 frames, first at 0:00.520"},
      {{"--buffer", "6144", "--split"}, "926 frames, first at 0:00.265"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"render", song.string(), (dir_ / "c.wav").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string err;
    ASSERT_EQ(RunDrx(dir_.path(), args, nullptr, &err), 0) << c.options[0] << ": " << err;
    if (*c.wraps == 0)
      EXPECT_EQ(err.find("wraps"), std::string::npos) << c.options[0] << ": " << err;
    else
      EXPECT_NE(err.find(std::string("the mix wraps around at 16 bits in ") + c.wraps), std::string::npos)
          << c.options[0] << ": " << err;
  }
}

}  // namespace
}  // namespace drx::testing
