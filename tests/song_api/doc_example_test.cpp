// The example program of docs/song-api.md, built as the page says: the library installed
// into a fresh prefix (not the build tree), the program compiled with the C compiler
// through that prefix's pkg-config and its rpath line, run on songs, and its output
// compared with the library's own render: what a game maker gets from the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& p) {
  const Bytes b = ReadFile(p.string());
  return std::string(b.begin(), b.end());
}

// The first ```c block of the page.
std::string ExampleProgram() {
  const std::string text = ReadText(fs::path(NPDRX_SOURCE_DIR) / "docs/song-api.md");
  const size_t start = text.find("```c\n");
  const size_t end = text.find("```\n", start + 5);
  if (start == std::string::npos || end == std::string::npos) return "";
  return text.substr(start + 5, end - start - 5);
}

std::vector<float> Floats(const fs::path& raw) {
  const Bytes bytes = ReadFile(raw.string());
  std::vector<float> out(bytes.size() / sizeof(float));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

// What the program should write: the same calls on the library linked into this test.
std::vector<float> LibraryRender(const Bytes& song) {
  npdrx_song* s = npdrx_song_open(song.data(), song.size(), 48000, 0, nullptr);
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(npdrx_song_set_repeat_count(s, 1, 5 * 48000), 1);
  std::vector<float> out, block(2 * 4096);
  int64_t n;
  while ((n = npdrx_song_render_float(s, block.data(), 4096)) > 0)
    out.insert(out.end(), block.begin(), block.begin() + 2 * n);
  npdrx_song_close(&s);
  return out;
}

class DocExample : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("npdrx_song_example_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path prefix = dir_ / "prefix";
    // Installed as the page says, into a prefix of its own.
    ASSERT_EQ(Shell(std::string("\"") + CMAKE_COMMAND + "\" --install \"" + BUILD_DIR + "\" --component npdrx --prefix \"" +
                    prefix.string() + "\" > \"" + (dir_ / "install.log").string() + "\" 2>&1"),
              0)
        << ReadText(dir_ / "install.log");
    const std::string source = ExampleProgram();
    ASSERT_FALSE(source.empty());
    std::ofstream((dir_ / "play_song.c").string()) << source;
    // A sanitized library needs its runtime in the program too.
    const std::string sanitize = std::string(NPDRX_SANITIZE).empty() ? "" : " -fsanitize=" NPDRX_SANITIZE;
    const std::string pc = "PKG_CONFIG_PATH=\"" + (prefix / "lib/pkgconfig").string() + "\" pkg-config";
    ASSERT_EQ(Shell("cd \"" + dir_.string() + "\" && " + C_COMPILER + sanitize +
                    " -std=c99 -Wall -Wextra -Werror play_song.c -o play_song $(" + pc + " --cflags --libs npdrx)" +
                    " -Wl,-rpath,\"$(" + pc + " --variable=libdir npdrx)\" 2> cc.log"),
              0)
        << ReadText(dir_ / "cc.log");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Runs the program with nothing in the environment pointing at a library; its output.
  std::vector<float> Run(const fs::path& song, int expectStatus = 0) {
    const fs::path raw = dir_ / "out.raw";
    EXPECT_EQ(Shell("env -u LD_LIBRARY_PATH \"" + (dir_ / "play_song").string() + "\" \"" + song.string() + "\" > \"" +
                    raw.string() + "\" 2> \"" + (dir_ / "err.log").string() + "\""),
              expectStatus)
        << ReadText(dir_ / "err.log");
    return Floats(raw);
  }
  static fs::path dir_;
};

fs::path DocExample::dir_;

TEST_F(DocExample, PlaysTheIntroTwoLoopsAndAFadeAt48000HzInFloatAndEnds) {
  const fs::path song = fs::path(NPDRX_SOURCE_DIR) / "game/assets/zentimullo.drx";
  const std::vector<float> got = Run(song);
  const std::vector<float> expected = LibraryRender(GameSong());
  // The engine's intro and two loops (frames at 44100 Hz) as 48000 Hz frames, and the fade.
  npdrx_song* s = npdrx_song_open(GameSong().data(), GameSong().size(), 44100, 0, nullptr);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(s, &info), 1);
  npdrx_song_close(&s);
  ASSERT_EQ(info.ending, NPDRX_SONG_LOOPS);
  const int64_t frames = (info.intro_frames + 2 * info.loop_frames) * 48000 / 44100 + 5 * 48000;
  EXPECT_EQ(got.size(), static_cast<size_t>(2 * frames));
  EXPECT_TRUE(got == expected);
  const std::string err = ReadText(dir_ / "err.log");
  EXPECT_NE(err.find("channels, loops"), std::string::npos) << err;
  EXPECT_NE(err.find("libnpdrx " NPDRX_VERSION_STRING), std::string::npos) << err;
}

TEST_F(DocExample, ASongThatEndsPlaysToItsEndAndTail) {
  const std::string text = "#TITLE <short>\n#CHANNEL 1\n#A\nt120 v15 s20 o4 c4 e4 g2\n";
  std::ofstream((dir_ / "short.drx").string()) << text;
  const std::vector<float> got = Run(dir_ / "short.drx");
  EXPECT_GT(got.size(), size_t{2 * 48000 * 2});  // two seconds of notes at 120 quarter notes a minute
  EXPECT_TRUE(got == LibraryRender(Bytes(text.begin(), text.end())));
}

TEST_F(DocExample, ABrokenSongGetsTheCompilersPlaceAndWords) {
  std::ofstream((dir_ / "broken.drx").string()) << "#TITLE <broken>\n#CHANNEL 1\n#A\nv15 o9 c4\n";
  EXPECT_TRUE(Run(dir_ / "broken.drx", 1).empty());
  const std::string err = ReadText(dir_ / "err.log");
  EXPECT_NE(err.find("broken.drx:4:6: error: octave"), std::string::npos) << err;
}

// What the installed header tells a reader is there.
TEST_F(DocExample, TheInstalledHeaderNamesTheInstalledGuide) {
  const std::string header = ReadText(dir_ / "prefix/include/npdrx_song.h");
  EXPECT_NE(header.find("share/doc/npdrx/song-api.md"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "prefix/share/doc/npdrx/song-api.md"));
}

}  // namespace
}  // namespace npdrx::test
