// The real program in a real X server: the window's size and caption, a screenshot, a
// second copy ending at once, and a close ending the program cleanly.  Needs Xvfb and
// xwininfo; skipped (with a message) where they are missing.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/x_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) out += buf.data();
    pclose(p);
  }
  return out;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& dir) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  const int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// The exit status, or -1 if the process is still running after `seconds`.
int WaitExit(pid_t pid, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < end);
  return -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitExit(pid, 3) == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xwininfo")) GTEST_SKIP() << "Xvfb or xwininfo is not installed";
    display_ = UnusedXDisplay(200, 300);
    ASSERT_FALSE(display_.empty());
    xvfb_ = Spawn({"Xvfb", display_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, {});
    const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!fs::exists(socket) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start on " << display_;
    dir_ = fs::temp_directory_path() / ("zentimullo-xvfb-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
    // The test runner asks for SDL's dummy video; the program must use this X server.
    env_ = {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ZENTIMULLO_SCALE=1",
            "XDG_RUNTIME_DIR=" + dir_.string(),  // the single-instance lock lives here
            // In a sanitizer build the X and D-Bus client libraries leave allocations at exit
            // that are not ours; the headless tests check our own code for leaks.
            "ASAN_OPTIONS=detect_leaks=0"};
  }
  void TearDown() override {
    Stop(game_);
    Stop(xvfb_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // The xwininfo line of the game's window, once it is mapped ("" after `seconds`).
  std::string WindowLine(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      const std::string tree = Output("xwininfo -display " + display_ + " -root -tree 2>/dev/null");
      const size_t at = tree.find("\"ZentiMullo for Win\"");
      if (at != std::string::npos) {
        const size_t lineEnd = tree.find('\n', at);
        return tree.substr(at, lineEnd - at);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < end);
    return "";
  }

  std::string display_;
  fs::path dir_;
  std::vector<std::string> env_;
  pid_t xvfb_ = -1, game_ = -1;
};

TEST_F(RealWindowTest, WindowScreenshotSecondCopyAndClose) {
  game_ = Spawn({ZENTIMULLO_EXE}, env_, fs::path(ZENTIMULLO_EXE).parent_path());
  const std::string line = WindowLine(15);
  ASSERT_FALSE(line.empty()) << "no window appeared";
  EXPECT_NE(line.find("256x256"), std::string::npos) << line;

  // A second copy ends at once, with exit code 0, and shows no window of its own.
  const pid_t second = Spawn({ZENTIMULLO_EXE}, env_, fs::path(ZENTIMULLO_EXE).parent_path());
  EXPECT_EQ(WaitExit(second, 5), 0);
  const std::string tree = Output("xwininfo -display " + display_ + " -root -tree 2>/dev/null");
  EXPECT_EQ(tree.find("ZentiMullo for Win"), tree.rfind("ZentiMullo for Win"));

  if (OnPath("import")) {
    const fs::path shot = dir_ / "shot.png";
    Output("import -display " + display_ + " -window root " + shot.string() + " 2>/dev/null");
    EXPECT_TRUE(fs::exists(shot) && fs::file_size(shot) > 0);
  } else {
    std::printf("ImageMagick's import is not installed: no screenshot taken\n");
  }

  // Closing (the window manager's close, or a terminate signal) ends the program cleanly.
  kill(game_, SIGTERM);
  EXPECT_EQ(WaitExit(game_, 10), 0);
  game_ = -1;
}

}  // namespace
