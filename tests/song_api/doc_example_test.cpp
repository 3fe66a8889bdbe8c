// The example program of docs/song-api.md, built as the page says: the library installed
// into fresh prefixes (not the build tree; one with spaces in its path), the program
// compiled by the page's own command line through each prefix's pkg-config, run on songs,
// and its output compared with the library's own render: what a game maker gets from the
// page.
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

// Gives the command's own exit code, or -1 when it was killed by a signal or could not be started,
// so a crash never looks like an expected 0 or 1.
int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& p) {
  const Bytes b = ReadFile(p.string());
  return std::string(b.begin(), b.end());
}

std::string Page() { return ReadText(fs::path(NPDRX_SOURCE_DIR) / "docs/song-api.md"); }

// The first ```c block of the page.
std::string ExampleProgram() {
  const std::string text = Page();
  const size_t start = text.find("```c\n");
  const size_t end = text.find("```\n", start + 5);
  if (start == std::string::npos || end == std::string::npos) return "";
  return text.substr(start + 5, end - start - 5);
}

// The line of the page's first ```sh block that compiles the program.
std::string BuildLine() {
  const std::string text = Page();
  const size_t block = text.find("```sh\n");
  const size_t at = text.find("play_song.c", block);
  if (block == std::string::npos || at == std::string::npos || at > text.find("```\n", block + 6)) return "";
  const size_t start = text.rfind('\n', at) + 1;
  return text.substr(start, text.find('\n', at) - start);
}

// Where the library is installed: a plain folder, and one whose path a shell would split.
const char* const kPrefixes[] = {"prefix", "my prefix"};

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
    const std::string source = ExampleProgram(), line = BuildLine();
    ASSERT_FALSE(source.empty());
    // The page's compiler is `cc`; this build's, warnings as errors (and a sanitized
    // library's runtime, which the program needs too).
    const size_t cc = line.find("cc play_song.c");
    ASSERT_NE(cc, std::string::npos) << line;
    const std::string sanitize = std::string(NPDRX_SANITIZE).empty() ? "" : " -fsanitize=" NPDRX_SANITIZE;
    const std::string command =
        line.substr(0, cc) + C_COMPILER + sanitize + " -std=c99 -Wall -Wextra -Werror" + line.substr(cc + 2);
    for (const char* name : kPrefixes) {
      const fs::path prefix = dir_ / name, build = Program(name).parent_path();
      // Installed as the page says, into a prefix of its own.
      ASSERT_EQ(Shell(std::string("\"") + CMAKE_COMMAND + "\" --install \"" + BUILD_DIR + "\" --component npdrx --prefix \"" +
                      prefix.string() + "\" > \"" + (dir_ / "install.log").string() + "\" 2>&1"),
                0)
          << ReadText(dir_ / "install.log");
      fs::create_directories(build);
      std::ofstream((build / "play_song.c").string()) << source;
      ASSERT_EQ(Shell("cd \"" + build.string() + "\" && PKG_CONFIG_PATH=\"" + (prefix / "lib/pkgconfig").string() +
                      "\" && export PKG_CONFIG_PATH && " + command + " 2> cc.log"),
                0)
          << name << ": " << command << "\n" << ReadText(build / "cc.log");
    }
  }
  static fs::path Program(const char* prefix) { return dir_ / (std::string(prefix) + " build") / "play_song"; }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // Runs the program built against the prefix with nothing in the environment pointing at
  // a library; its output.
  std::vector<float> Run(const fs::path& song, int expectStatus = 0, const char* prefix = kPrefixes[0]) {
    const fs::path raw = dir_ / "out.raw";
    EXPECT_EQ(Shell("env -u LD_LIBRARY_PATH \"" + Program(prefix).string() + "\" \"" + song.string() + "\" > \"" +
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
  // Built against any of the prefixes, the same program.
  for (size_t i = 1; i < std::size(kPrefixes); ++i) EXPECT_TRUE(Run(song, 0, kPrefixes[i]) == expected) << kPrefixes[i];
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
