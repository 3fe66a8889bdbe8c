// drx play as a session: Ctrl-C and SIGTERM end it at once with 130 and 143 on every
// audio path (the virtual device and SDL's), a song that ends ends the command, the display
// is one redrawn line on a terminal and plain lines elsewhere, --solo plays what drx render
// --solo writes, and --watch takes up a saved file: a broken version shows its diagnostic
// and the old one plays on, a fixed version is played from the same position.
// Waits are bounded generously (sanitizer builds on two busy cores), never timed tightly.
#include <gtest/gtest.h>
#include <pty.h>
#include <poll.h>

#include <csignal>
#include <cmath>
#include <cstring>

#include "tests/sanitized_build.h"
#include "fuzz/hostile_songs.h"
#include "tests/drx/drx_process.h"

namespace drx::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr auto kBound = seconds(30);
constexpr const char* kLooping =
    "#TITLE <loops>\n#CHANNEL 2\n#A t120 v15 o4 l4 c $ d e\n#B t120 v12 o3 l4 $ g\n";
constexpr const char* kShortEnding = "#TITLE <short>\n#CHANNEL 1\n#A t240 v15 o4 l4 c e\n";

class DrxPlaySession : public ::testing::Test {
 protected:
  std::string Song(const std::string& name, const std::string& text) {
    WriteText(dir_ / name, text);
    return (dir_ / name).string();
  }
  ScratchDir dir_;
};

TEST_F(DrxPlaySession, StopSignalsEndPlayAtOnceWithTheirStatusOnEveryAudioPath) {
  const std::string song = Song("loops.drx", kLooping);
  struct Case {
    const char* device;
    std::vector<std::string> environment;
    int signal, status;
  };
  const Case cases[] = {
      {"virtual device", {"NPDRX_AUDIO=virtual"}, SIGTERM, 143},
      {"virtual device", {"NPDRX_AUDIO=virtual"}, SIGINT, 130},
      {"SDL (dummy driver)", {"SDL_AUDIODRIVER=dummy"}, SIGTERM, 143},
      {"SDL (dummy driver)", {"SDL_AUDIODRIVER=dummy"}, SIGINT, 130},
  };
  for (const Case& c : cases) {
    DrxProcess play(dir_.path(), {"play", song}, c.environment);
    ASSERT_TRUE(play.WaitFor("playing \"loops\"", false, kBound)) << c.device << play.Err();
    play.Signal(c.signal);
    EXPECT_EQ(play.Wait(kBound), c.status) << c.device << " " << strsignal(c.signal) << "\n" << play.Err();
    EXPECT_NE(play.Out().find("stopped by"), std::string::npos) << play.Out();
  }
}

// A song that asks for all the work the format allows (fuzz/hostile_songs.h) stops at once
// too, played from the start or taken up by --watch when it is saved over the song.
constexpr bool kSanitized = npdrx::test::kSanitizedBuild;

TEST_F(DrxPlaySession, AHostileSongStopsAtOnceAlsoWhenItIsSavedOverAWatchedOne) {
  // The 589 KB song from the start; the 62.8 KB one, which costs a sanitizer build less to
  // load and analyse, over the watched file (and from the start too under a sanitizer, where
  // loading the 65,535 channels of the big one takes longer than any bound worth having).
  // Starting is only bounded against a hang; what is measured is the stop.
  constexpr auto kStartBound = seconds(120);
  const npdrx::hardening::Bytes big =
      kSanitized ? npdrx::hardening::SmallCrowdedNopSong() : npdrx::hardening::CrowdedNopSong();
  const npdrx::hardening::Bytes small = npdrx::hardening::SmallCrowdedNopSong();
  const std::string crowded = Song("crowded.drb", std::string(big.begin(), big.end()));
  const std::string bytes(small.begin(), small.end());
  const std::string watched = Song("watched.drx", kLooping);
  for (const bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "saved over a watched song" : "played from the start");
    std::vector<std::string> args{"play", watch ? watched : crowded, "--device", "virtual"};
    if (watch) args.push_back("--watch");
    DrxProcess play(dir_.path(), args);
    ASSERT_TRUE(play.WaitFor("playing \"", false, kStartBound)) << play.Err();
    if (watch) {
      WriteText(watched, bytes);
      ASSERT_TRUE(play.WaitFor("reloaded", false, kStartBound)) << play.Out() << play.Err();
    }
    std::this_thread::sleep_for(milliseconds(200));  // its fills are under way
    play.Signal(SIGINT);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(play.Wait(kBound), 130) << play.Err();
    // What stopping may take is 100 ms; this only catches a stop that waits on the song.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, seconds(5));
  }
}

TEST_F(DrxPlaySession, ASongThatEndsEndsTheCommandAndPlainOutputHasNoControlCodes) {
  DrxProcess play(dir_.path(), {"play", Song("short.drx", kShortEnding), "--device", "virtual"});
  EXPECT_EQ(play.Wait(kBound), 0) << play.Err();
  const std::string out = play.Out();
  EXPECT_NE(out.find("playing \"short\" (ends after 0:00.5)"), std::string::npos) << out;
  EXPECT_NE(out.find("ended at 0:00.5"), std::string::npos) << out;
  EXPECT_EQ(out.find_first_of("\r\033"), std::string::npos) << out;

  DrxProcess loops(dir_.path(), {"play", Song("loops.drx", kLooping), "--loops", "1", "--device", "virtual"});
  EXPECT_EQ(loops.Wait(kBound), 0) << loops.Err();
  EXPECT_NE(loops.Out().find("loop pass 1 at"), std::string::npos) << loops.Out();
  EXPECT_EQ(loops.Out().find("loop pass 2"), std::string::npos) << loops.Out();
}

// On a terminal: one line redrawn in place with title, position, total and pass; Ctrl-C
// leaves the terminal on a fresh line.
TEST_F(DrxPlaySession, OnATerminalOneLineIsRedrawnAndCtrlCLeavesAFreshLine) {
  const std::string song = Song("loops.drx", kLooping);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("NPDRX_AUDIO", "virtual", 1);
    execl(DRX_PATH, DRX_PATH, "play", song.c_str(), nullptr);
    _exit(127);
  }
  std::string seen;
  auto readFor = [&](milliseconds bound, const std::string& until) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (seen.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{terminal, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(terminal, buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<size_t>(got));
    }
  };
  readFor(kBound, "loop pass 1");
  kill(pid, SIGINT);
  readFor(seconds(5), "\n");
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + kBound;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    readFor(milliseconds(20), "\x01");  // drain
  }
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // A loop played until Ctrl-C has no total: its position runs on through the passes.
  EXPECT_NE(seen.find("\rloops  0:00.0  intro\033[K"), std::string::npos) << seen;
  EXPECT_NE(seen.find("loop pass 1\033[K"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("playing \""), std::string::npos) << "no plain lines on a terminal: " << seen;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), '\n') << seen;
}

// What the device plays with --solo is what drx render --solo writes for that device.
TEST_F(DrxPlaySession, SoloPlaysWhatRenderWritesForTheChannel) {
  const std::string song = Song("three.drx",
                                "#TITLE <three>\n#CHANNEL 3\n#A t150 v15 o4 l8 c d e f g a b > c\n"
                                "#B t150 v13 o3 l4 r e g e\n#C t150 v11 o2 l2 r c\n");
  const std::string raw = (dir_ / "played.raw").string();
  DrxProcess play(dir_.path(), {"play", song, "--solo", "B", "--seconds", "1"},
                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
  ASSERT_EQ(play.Wait(kBound), 0) << play.Err();
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song, (dir_ / "b.wav").string(), "--solo", "B", "--buffer", "6144"}), 0);
  // The device starts with silence of its own, the song with a rest: compare from the
  // first sound, the first tenth of a second of it.
  auto fromFirstSound = [](const std::string& pcm) {
    size_t at = 0;
    while (at + 4 <= pcm.size() && pcm.compare(at, 4, std::string(4, '\0')) == 0) at += 4;
    return pcm.substr(at);
  };
  const std::string played = fromFirstSound(ReadText(raw));
  const std::string rendered = fromFirstSound(ReadText(dir_ / "b.wav").substr(44));
  const size_t compared = 4410 * 4;
  ASSERT_GE(played.size(), compared);
  ASSERT_GE(rendered.size(), compared);
  EXPECT_TRUE(played.compare(0, compared, rendered, 0, compared) == 0);
}

TEST_F(DrxPlaySession, WatchShowsABrokenVersionsErrorAndPlaysTheFixedOneFromTheSamePlace) {
  const std::string song = Song("tune.drx", kLooping);
  DrxProcess play(dir_.path(), {"play", song, "--watch"}, {"NPDRX_AUDIO=virtual"});
  ASSERT_TRUE(play.WaitFor("loop pass 1", false, kBound)) << play.Out() << play.Err();

  WriteText(song, "#TITLE <loops>\n#CHANNEL 2\n#A t120 v15 o4 l4 c $ d e t600\n#B t120 v12 o3 l4 $ g\n");
  ASSERT_TRUE(play.WaitFor("still playing the last version that compiled", false, kBound)) << play.Out();
  EXPECT_NE(play.Err().find("tune.drx:3:30: error: tempo must be between 1 and 512 [-520]"), std::string::npos)
      << play.Err();

  WriteText(song, "#TITLE <fixed>\n#CHANNEL 2\n#A t120 v15 o4 l4 c $ d e f\n#B t120 v12 o3 l4 $ g\n");
  ASSERT_TRUE(play.WaitFor("(\"fixed\"), playing on from", false, kBound)) << play.Out();
  const std::string out = play.Out();
  // One line per reload: the note names the new title, no second "playing" line follows.
  EXPECT_EQ(out.find("playing \"fixed\""), std::string::npos) << out;
  // It goes on from where the old version was, past the intro, not from 0:00.0.
  const size_t reloaded = out.find("reloaded ");
  ASSERT_NE(reloaded, std::string::npos) << out;
  EXPECT_EQ(out.find("playing on from 0:00.0", reloaded), std::string::npos) << out;
  EXPECT_NE(out.find("playing on from 0:0", reloaded), std::string::npos) << out;
  play.Signal(SIGTERM);
  EXPECT_EQ(play.Wait(kBound), 143) << play.Err();
}

// The lines drawn on a terminal of `columns` columns until `until` shows, then Ctrl-C:
// each "\r...\033[K" redraw, in order.
std::vector<std::string> TerminalLines(const std::vector<std::string>& args, unsigned short columns,
                                       const std::string& until) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 24;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    setenv("NPDRX_AUDIO", "virtual", 1);
    std::vector<char*> argv{const_cast<char*>(DRX_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(DRX_PATH, argv.data());
    _exit(127);
  }
  std::string seen;
  const auto end = std::chrono::steady_clock::now() + kBound;
  while (seen.find(until) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  std::vector<std::string> lines;
  for (size_t at = seen.find('\r'); at != std::string::npos; at = seen.find('\r', at + 1)) {
    const size_t erase = seen.find("\033[K", at);
    if (erase == std::string::npos) break;
    if (erase > at + 1) lines.push_back(seen.substr(at + 1, erase - at - 1));
  }
  return lines;
}

TEST_F(DrxPlaySession, TheTerminalLineRunsOnThroughThePassesAndFitsTheWidth) {
  const std::string title(70, 't');
  const std::string song =
      Song("long.drx", "#TITLE <" + title + ">\n#CHANNEL 2\n#A t120 v15 o4 l4 c $ d e\n#B t120 v12 o3 l4 $ g\n");
  const std::vector<std::string> lines = TerminalLines({"play", song}, 40, "loop pass 3");
  ASSERT_FALSE(lines.empty());
  bool passTwoLate = false;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 39u) << line;  // one cell short of the edge: no line wraps
    EXPECT_EQ(line.rfind("ttt", 0), 0u) << line;
    // The intro is 0.5 s and a pass 1 s: pass 2 runs from 0:01.5 to 0:02.5.
    passTwoLate = passTwoLate || line.find("0:02.2  loop pass 2") != std::string::npos;
  }
  EXPECT_TRUE(passTwoLate) << lines.back();
  EXPECT_NE(lines.back().find("..."), std::string::npos) << lines.back();
}

// What the device plays: the SDL disk driver writes it to a file, in real time.
class DrxPlayed : public DrxPlaySession {
 protected:
  // Plays with `options` into the disk driver; the PCM it played, from its first sound.
  std::string Played(const std::vector<std::string>& options, std::string* out = nullptr) {
    const std::string raw = (dir_ / "played.raw").string();
    DrxProcess play(dir_.path(), options, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
    EXPECT_EQ(play.Wait(kBound), 0) << play.Err();
    if (out) *out = play.Out() + play.Err();
    return FromFirstSound(ReadText(raw));
  }
  static std::string FromFirstSound(const std::string& pcm) {
    size_t at = 0;
    while (at + 4 <= pcm.size() && pcm.compare(at, 4, std::string(4, '\0')) == 0) at += 4;
    return pcm.substr(at);
  }
  static double Rms(const std::string& pcm, size_t from, size_t to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i + 2 <= to && i + 2 <= pcm.size(); i += 2, ++n) {
      int16_t v;
      std::memcpy(&v, pcm.data() + i, 2);
      sum += double(v) * v;
    }
    return n ? std::sqrt(sum / n) : 0;
  }
};

// A device fed late replays a quarter of its ring, which no render has: on a machine busy
// enough for that, a comparison of what was played is tried again, a few times. A fault
// of drx's own (a reload a sliver early) shows in every attempt.
constexpr int kAttempts = 3;

TEST_F(DrxPlayed, StartAndFadeAreWhatRenderWrites) {
  const std::string song = Song("loops.drx", kLooping);
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song, (dir_ / "r.wav").string(), "--buffer", "6144"}), 0);
  // --start: the device plays the song from that place on, as a render shows it there.
  const std::string rendered = ReadText(dir_ / "r.wav").substr(44 + 33075 * 4);
  const size_t compared = 4410 * 4;
  bool same = false;
  for (int attempt = 0; attempt < kAttempts && !same; ++attempt) {
    const std::string played = Played({"play", song, "--start", "0:00.75", "--seconds", "1"});
    ASSERT_GE(played.size(), compared);
    same = played.compare(0, compared, rendered, 0, compared) == 0;
  }
  EXPECT_TRUE(same);
  // --fade after --loops: loud before the fade, nearly silent at its end, then it stops.
  std::string said;
  const std::string faded = Played({"play", song, "--loops", "1", "--fade", "1"}, &said);
  const size_t second = 44100 * 4;
  ASSERT_GE(faded.size(), 2 * second) << said;
  EXPECT_GT(Rms(faded, 0, second / 4), 1000);
  EXPECT_LT(Rms(faded, 2 * second + second / 3, 2 * second + second / 2), Rms(faded, 0, second / 4) / 4);
}

TEST_F(DrxPlayed, AReloadGoesOnFromTheVeryFrameTheOldVersionReached) {
  const std::string song = Song("tune.drx", kLooping);
  ASSERT_EQ(RunDrx(dir_.path(), {"render", song, (dir_ / "r.wav").string(), "--buffer", "6144", "--seconds", "4"}), 0);
  const std::string rendered = FromFirstSound(ReadText(dir_ / "r.wav").substr(44));
  const std::string raw = (dir_ / "played.raw").string();
  const size_t compared = 2 * 44100 * 4;
  size_t first_difference = 0;
  for (int attempt = 0; attempt < kAttempts && first_difference < compared; ++attempt) {
    WriteText(song, kLooping);
    DrxProcess play(dir_.path(), {"play", song, "--watch", "--seconds", "3"},
                    {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw});
    ASSERT_TRUE(play.WaitFor("loop pass 1", false, kBound)) << play.Out() << play.Err();
    // The same text saved again: the new version must join the old one seamlessly.
    WriteText(song, std::string(kLooping) + "{ saved again }\n");
    ASSERT_TRUE(play.WaitFor("playing on from", false, kBound)) << play.Out();
    EXPECT_EQ(play.Wait(kBound), 0) << play.Err();
    const std::string played = FromFirstSound(ReadText(raw));
    ASSERT_GE(played.size(), compared);
    first_difference = 0;
    while (first_difference < compared && played[first_difference] == rendered[first_difference]) ++first_difference;
  }
  EXPECT_EQ(first_difference, compared) << "frame " << first_difference / 4 << " differs";
}

TEST_F(DrxPlaySession, WordsForWhatCannotBeDone) {
  const std::string ends = Song("short.drx", kShortEnding);
  std::string err;
  EXPECT_EQ(RunDrx(dir_.path(), {"play", ends, "--start", "9:00", "--device", "virtual"}, nullptr, &err), 2);
  EXPECT_NE(err.find("--start 9:00 is past the song's end"), std::string::npos) << err;
  EXPECT_EQ(RunDrx(dir_.path(), {"play", ends, "--start", "1:75"}, nullptr, &err), 2);
  EXPECT_NE(err.find("--start wants a time"), std::string::npos) << err;
  EXPECT_EQ(RunDrx(dir_.path(), {"play", ends, "--fade", "1", "--device", "virtual"}, nullptr, &err), 0);
  EXPECT_NE(err.find("note: the song ends (at 0:00.5), so --fade does not apply"), std::string::npos) << err;
  // No device: the hint names the virtual one.
  DrxProcess none(dir_.path(), {"play", ends}, {"NPDRX_AUDIO=sdl", "SDL_AUDIODRIVER=no-such-driver"});
  EXPECT_EQ(none.Wait(kBound), 1);
  EXPECT_NE(none.Err().find("no sound device can be opened; --device virtual plays without one"), std::string::npos)
      << none.Err();
}

}  // namespace
}  // namespace drx::testing
