// The example program of docs/song-api.md, built with the C compiler through pkg-config
// against the built libnpdrx.so, run on songs, and its output compared with the library's
// own render: what a game maker gets from the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "soundlib/compiler/source_compiler.h"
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

// The first ```c block of the page.
std::string ExampleProgram() {
  const Bytes page = ReadFile(std::string(NPDRX_SOURCE_DIR) + "/docs/song-api.md");
  const std::string text(page.begin(), page.end());
  const size_t start = text.find("```c\n");
  // Searches from behind the opening fence, so the closing fence of an earlier block is not taken
  // for this one's. Without an opening fence, start + 5 wraps round to 4, which is still a valid
  // position; the check below then returns the empty string.
  const size_t end = text.find("```\n", start + 5);
  if (start == std::string::npos || end == std::string::npos) return "";
  return text.substr(start + 5, end - start - 5);
}

std::vector<int16_t> Samples(const fs::path& raw) {
  const Bytes bytes = ReadFile(raw.string());
  std::vector<int16_t> out(bytes.size() / 2);
  // Low byte first: the bytes 0x34 0x12 become 0x1234. A last odd byte is dropped by the division
  // above.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
  return out;
}

Bytes Compiled(const Bytes& text) {
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  Bytes image(static_cast<size_t>(compiler.OutputSize()));
  EXPECT_TRUE(compiler.CopyOutput(image.data()));
  return image;
}

class DocExample : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory;
    // leftovers under the same id are removed first.
    dir = fs::temp_directory_path() / ("npdrx_song_example_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string source = ExampleProgram();
    // A fatal failure here skips the test body, but TearDown still removes the directory.
    ASSERT_FALSE(source.empty());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // compiler reads it.
    std::ofstream((dir / "play_song.c").string()) << source;
    program = dir / "play_song";
    // A sanitized library needs its runtime in the program too.
    const std::string sanitize = std::string(NPDRX_SANITIZE).empty() ? "" : " -fsanitize=" NPDRX_SANITIZE;
    // The shell expands the pkg-config call inside the command. With -Werror, a mere warning in
    // the page's program fails the test, and the log then shows the compiler's words.
    ASSERT_EQ(Shell(std::string(C_COMPILER) + sanitize + " -std=c99 -Wall -Wextra -Werror -o \"" + program.string() + "\" \"" +
                    (dir / "play_song.c").string() + "\" $(PKG_CONFIG_PATH=\"" + PC_DIR +
                    "\" pkg-config --cflags --libs npdrx) 2> \"" + (dir / "cc.log").string() + "\""),
              0)
        << ReadText(dir / "cc.log");
  }
  void TearDown() override { fs::remove_all(dir); }
  static std::string ReadText(const fs::path& p) {
    const Bytes b = ReadFile(p.string());
    return std::string(b.begin(), b.end());
  }
  // Runs the program; its standard output as samples.
  std::vector<int16_t> Run(const fs::path& song, const std::string& seconds, int expectStatus = 0) {
    const fs::path raw = dir / "out.raw";
    // seconds stays unquoted on purpose of the call: an empty string passes no argument at all,
    // where quotes would pass an empty one. Messages go to err.log, apart from the samples.
    EXPECT_EQ(Shell("\"" + program.string() + "\" \"" + song.string() + "\" " + seconds + " > \"" + raw.string() +
                    "\" 2> \"" + (dir / "err.log").string() + "\""),
              expectStatus);
    return Samples(raw);
  }
  fs::path dir, program;
};

TEST_F(DocExample, RendersTheGameSongAsTheLibraryDoes) {
  const fs::path song = fs::path(NPDRX_SOURCE_DIR) / "game/assets/zentimullo.drx";
  const std::vector<int16_t> got = Run(song, "3");
  // Three seconds of stereo at 44100 Hz are 264600 samples.
  EXPECT_EQ(got.size(), size_t{3 * 44100 * 2});
  EXPECT_TRUE(got == Reference(Compiled(GameSong()), 3 * 44100));
  EXPECT_NE(ReadText(dir / "err.log").find("channels, loops"), std::string::npos) << ReadText(dir / "err.log");
}

TEST_F(DocExample, ASongThatEndsPlaysToItsEndAndTail) {
  const std::string text = "#TITLE <short>\n#CHANNEL 1\n#A\nt120 v15 s20 o4 c4 e4 g2\n";
  std::ofstream((dir / "short.drx").string()) << text;
  const std::vector<int16_t> got = Run(dir / "short.drx", "");
  // The song is opened here only to learn how many frames the program should have written without
  // a seconds argument.
  npdrx_song* s = OpenOrDie(Bytes(text.begin(), text.end()));
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(s, &info), 1);
  npdrx_song_close(&s);
  ASSERT_EQ(info.ending, NPDRX_SONG_ENDS);
  const int64_t frames = info.length_frames + info.tail_frames;
  EXPECT_GT(frames, 44100);  // two seconds of notes at 120 quarter notes a minute
  EXPECT_TRUE(got == Reference(Compiled(Bytes(text.begin(), text.end())), frames));
}

TEST_F(DocExample, ABrokenSongGetsTheCompilersPlaceAndWords) {
  // The octave command stands on the fourth line of this text, which is the 4 looked for in the
  // message below.
  std::ofstream((dir / "broken.drx").string()) << "#TITLE <broken>\n#CHANNEL 1\n#A\nv15 o9 c4\n";
  EXPECT_TRUE(Run(dir / "broken.drx", "", 1).empty());
  const std::string err = ReadText(dir / "err.log");
  EXPECT_NE(err.find("broken.drx:4:"), std::string::npos) << err;
  EXPECT_NE(err.find("octave"), std::string::npos) << err;
}

}  // namespace
}  // namespace npdrx::test
