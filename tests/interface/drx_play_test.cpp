// drx play as a user runs it: a song for a given time on the disk driver or the virtual
// device, and one clear line with a failing exit when nothing can play.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/interface/music_fixture.h"

namespace npdrx::testing {
namespace {

namespace fs = std::filesystem;

class DrxPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_);
    const Bytes song = TwoChannelSong();
    std::ofstream(song_, std::ios::binary).write(reinterpret_cast<const char*>(song.data()), song.size());
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Runs drx play with `environment` and `arguments`; returns the exit status, stderr in `said`.
  int Play(const std::string& environment, const std::string& arguments, std::string* said) {
    const std::string err = (dir_ / "stderr").string();
    int status = std::system((environment + " \"" DRX_PATH "\" play " + arguments + " 2> \"" + err + "\"").c_str());
    std::ifstream in(err);
    said->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Song() const { return "\"" + song_.string() + "\""; }

  fs::path dir_ = fs::temp_directory_path() / ("npdrx_play_" + std::to_string(getpid()));
  fs::path song_ = dir_ / "song.drb";
};

TEST_F(DrxPlay, PlaysForTheGivenTimeOnTheDiskDriver) {
  const std::string raw = (dir_ / "out.raw").string();
  std::string said;
  ASSERT_EQ(Play("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=\"" + raw + "\"", Song() + " --seconds 0.5", &said), 0) << said;
  std::ifstream in(raw, std::ios::binary);
  const std::vector<uint8_t> played{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_GT(played.size(), size_t(kRingBytes));
  EXPECT_FALSE(Silent(played, kRingBytes * 2));
}

TEST_F(DrxPlay, VirtualDeviceNeedsNoSoundCard) {
  std::string said;
  EXPECT_EQ(Play("SDL_AUDIODRIVER=nosuchdriver", Song() + " --seconds 0.2 --device virtual", &said), 0) << said;
}

TEST_F(DrxPlay, NoDeviceOrNoFileIsOneLineAndAFailure) {
  struct Case {
    std::string environment, arguments;
  };
  const Case cases[] = {{"SDL_AUDIODRIVER=nosuchdriver", Song() + " --seconds 5"},
                        {"SDL_AUDIODRIVER=disk", "\"" + (dir_ / "missing.drx").string() + "\""},
                        {"SDL_AUDIODRIVER=disk", Song() + " --seconds soon"}};
  for (const Case& c : cases) {
    std::string said;
    EXPECT_NE(Play(c.environment, c.arguments, &said), 0) << c.arguments;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("drx play: ", 0), 0u) << said;
  }
}

}  // namespace
}  // namespace npdrx::testing
