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

// The library says nothing about a song it cannot play, so drx play asks the compiler
// first and shows its diagnostic rather than playing silence.
TEST_F(DrxPlay, SongThatDoesNotCompileShowsTheDiagnosticAndFails) {
  struct Case {
    std::string name, bytes, expected;
  };
  Bytes tooNew = TwoChannelSong();
  tooNew[15] = 86;
  const Case cases[] = {
      {"broken.drx", "#TITLE <x>\n#CHANNEL 1\n#A /: c\n", "broken.drx:3:7: error: "},
      {"junk.drb", std::string("garbage\0\1", 9), "junk.drb:1:1: error: "},
      {"new.drb", std::string(tooNew.begin(), tooNew.end()), "new.drb: DRB version newer than 0.85"},
  };
  for (const Case& c : cases) {
    const fs::path path = dir_ / c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::string said;
    EXPECT_EQ(Play("SDL_AUDIODRIVER=disk", "\"" + path.string() + "\" --seconds 5 --device virtual", &said), 1)
        << c.name;
    EXPECT_NE(said.find(c.expected), std::string::npos) << said;
  }
  // The diagnostic shows the line and a caret under the place, as drx check does.
  std::string said;
  Play("", "\"" + (dir_ / "broken.drx").string() + "\" --seconds 5 --device virtual", &said);
  EXPECT_NE(said.find("  #A /: c\n        ^"), std::string::npos) << said;
}

TEST_F(DrxPlay, SourceSongThatCompilesPlays) {
  const fs::path path = dir_ / "tune.drx";
  std::ofstream(path, std::ios::binary) << "#TITLE <t>\n#CHANNEL 1\n#A t150 v12 l8 c d e f g\n";
  std::string said;
  EXPECT_EQ(Play("", "\"" + path.string() + "\" --seconds 0.2 --device virtual", &said), 0) << said;
  EXPECT_EQ(said.find("error"), std::string::npos) << said;
}

}  // namespace
}  // namespace npdrx::testing
