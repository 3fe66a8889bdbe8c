// The real program in a real X server: the window's size and caption, a screenshot, a
// second copy ending at once, and a close ending the program cleanly.  Needs Xvfb and
// xwininfo; skipped (with a message) where they are missing, failed under CI=true.
#include <string>

#include <gtest/gtest.h>

#include "tests/ci_requirements.h"
#include "tests/game/game_window_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace gamewindow;

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("xwininfo")) SKIP_OR_FAIL_IN_CI("Xvfb or xwininfo is not installed");
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    dir_ = fs::temp_directory_path() / ("zentimullo-xvfb-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
    // The test runner asks for SDL's dummy video; the program must use this X server.
    env_ = xvfb_.GameEnvironment(dir_);
    env_.push_back("SDL_AUDIODRIVER=dummy");
  }
  void TearDown() override {
    Stop(game_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  Xvfb xvfb_;
  fs::path dir_;
  std::vector<std::string> env_;
  pid_t game_ = -1;
};

TEST_F(RealWindowTest, WindowScreenshotSecondCopyAndClose) {
  game_ = Spawn({ZENTIMULLO_EXE}, env_, fs::path(ZENTIMULLO_EXE).parent_path());
  const std::string line = xvfb_.WindowLine(60);
  ASSERT_FALSE(line.empty()) << "no window appeared";
  EXPECT_NE(line.find("256x256"), std::string::npos) << line;

  // A second copy ends at once, with exit code 0, and shows no window of its own.
  const pid_t second = Spawn({ZENTIMULLO_EXE}, env_, fs::path(ZENTIMULLO_EXE).parent_path());
  EXPECT_EQ(WaitExit(second, 30), 0);
  const std::string tree = Output("xwininfo -display " + xvfb_.display() + " -root -tree 2>/dev/null");
  EXPECT_EQ(tree.find(kCaption), tree.rfind(kCaption));

  if (OnPath("import")) {
    EXPECT_TRUE(xvfb_.Screenshot(dir_ / "shot.png"));
  } else if (RunningInCi()) {
    ADD_FAILURE() << "ImageMagick's import is not installed: no screenshot taken";
  } else {
    std::printf("ImageMagick's import is not installed: no screenshot taken\n");
  }

  // Closing (the window manager's close, or a terminate signal) ends the program cleanly.
  kill(game_, SIGTERM);
  EXPECT_EQ(WaitExit(game_, 30), 0);
  game_ = -1;
}

}  // namespace
