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
#include <cstring>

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
  EXPECT_NE(seen.find("\rloops  0:00.0 / 0:01.5  intro\033[K"), std::string::npos) << seen;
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
  ASSERT_TRUE(play.WaitFor("playing \"fixed\"", false, kBound)) << play.Out();
  const std::string out = play.Out();
  // It goes on from where the old version was, past the intro, not from 0:00.0.
  const size_t reloaded = out.find("reloaded ");
  ASSERT_NE(reloaded, std::string::npos) << out;
  EXPECT_EQ(out.find("playing on from 0:00.0", reloaded), std::string::npos) << out;
  EXPECT_NE(out.find("playing on from 0:0", reloaded), std::string::npos) << out;
  play.Signal(SIGTERM);
  EXPECT_EQ(play.Wait(kBound), 143) << play.Err();
}

}  // namespace
}  // namespace drx::testing
