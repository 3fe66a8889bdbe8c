// The song API says what drx says: the same classification of song bytes with the same
// sentences, and for DRX text the same line, column and message as `drx check` prints
// (drx is run here as a user runs it), warnings included.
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

struct Said {
  int32_t line = 0, column = 0;
  std::string message;
};

class DrxWords : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("npdrx_song_words_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What `drx check` writes to stderr for `bytes`.
  std::string DrxCheck(const std::string& bytes) {
    const fs::path song = dir_ / "song.drx", err = dir_ / "err.txt";
    std::ofstream(song, std::ios::binary) << bytes;
    const std::string command = std::string("\"") + DRX_PATH + "\" check \"" + song.string() + "\" 2> \"" + err.string() + "\"";
    EXPECT_NE(std::system(command.c_str()), -1);
    const Bytes text = ReadFile(err.string());
    return std::string(text.begin(), text.end());
  }

  // Every "kind:" diagnostic of drx check's report, as place and message: lines of the form
  // "PATH/song.drx[:LINE[:COLUMN]]: KIND: MESSAGE [TAG]".
  std::vector<Said> Diagnostics(const std::string& bytes, const std::string& kind) {
    std::vector<Said> out;
    std::istringstream report(DrxCheck(bytes));
    std::string l;
    while (std::getline(report, l)) {
      const size_t name = l.find("song.drx");
      const size_t head = l.find(": " + kind + ": ");
      if (name == std::string::npos || head == std::string::npos || name > head) continue;
      Said said;
      std::istringstream place(l.substr(name + 8, head - name - 8));
      char colon;
      if (place >> colon >> said.line) place >> colon >> said.column;
      said.message = l.substr(head + kind.size() + 4);
      const size_t tag = said.message.rfind(" [");
      if (tag != std::string::npos && said.message.back() == ']') said.message.resize(tag);
      out.push_back(said);
    }
    return out;
  }

  fs::path dir_;
};

// Twenty broken songs: the API's error and drx check's first error agree in every part.
TEST_F(DrxWords, CompileErrorsHaveDrxChecksPlaceAndMessage) {
  const std::string h = "#TITLE <x>\n#CHANNEL 1\n#A\n";
  const std::vector<std::string> songs = {
      h + "v15 o9 c4\n",
      h + "v15 o4 c4 d5000\n",
      h + "t600 c\n",
      h + "{\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0} v15 o9 c\n",  // characters, not bytes, before the fault
      "#TITLE <x>\n#CHANNEL 0\n#A\nc\n",
      "#TITLE <x>\n#CHANNEL 2\n#A\nc\n",  // the channel count's own sentence
      "#TITLE <x>\n#CHANNEL 1\n#B\nc\n",
      "#TITLE <x>\n#CHANNEL 3\n#A\nc\n#B\nd\n#D\ne\n",
      h + "c d ] e\n",
      h + "\tv99 c\n",  // a tab is one column
      "#TITLE <x>\r\n#CHANNEL 1\r\n#A\r\nc d\r\nx\r\n",  // CR LF ends a line once
      "#TITLE <x>\r#CHANNEL 1\r#A\rc o0\r",
      "#TITLE x\n#CHANNEL 1\n#A\nc\n",
      "{ comment\n#TITLE <x>\n#CHANNEL 1\n#A\nc\n",
      h + "c } d\n",
      "#TITLE <x>\n#CHANNEL 1\n#PRAGMA WRONG\n#A\nc\n",
      h + "c4.. d l0 e\n",
      h + "v15 \xc3\xa9 c\n",
      h + "c\n#WAV 1 <1,2,3>\n",
      "",
      h + "c \x1b[31m x\n",  // a control byte: escaped in the message as drx escapes it
  };
  for (const std::string& text : songs) {
    const std::vector<Said> drx = Diagnostics(text, "error");
    ASSERT_EQ(drx.size(), 1u) << text << DrxCheck(text);
    npdrx_song_error error;
    EXPECT_EQ(npdrx_song_open(text.data(), text.size(), 44100, 0, &error), nullptr) << text;
    EXPECT_EQ(error.code, NPDRX_SONG_ERROR_COMPILE) << text;
    EXPECT_EQ(error.line, drx[0].line) << text;
    EXPECT_EQ(error.column, drx[0].column) << text;
    EXPECT_EQ(error.message, drx[0].message) << text;
  }
}

TEST_F(DrxWords, WarningsAfterOpenAreDrxChecksWarnings) {
  const std::string text =
      "#TITLE <x>\n#CHANNEL 2\n#A\n{\xe3\x83\x89\xe3\x83\xa9} [3 c d\n#B\n{\xc3\xa9} %4 @7 c e--\n";
  const std::vector<Said> drx = Diagnostics(text, "warning");
  ASSERT_GE(drx.size(), 3u) << DrxCheck(text);
  npdrx_song_error error;
  npdrx_song* song = npdrx_song_open(text.data(), text.size(), 44100, 0, &error);
  ASSERT_NE(song, nullptr) << error.message;
  ASSERT_EQ(npdrx_song_warning_count(song), static_cast<int32_t>(drx.size()));
  const std::string report = DrxCheck(text);
  for (int32_t i = 0; i < npdrx_song_warning_count(song); ++i) {
    npdrx_song_warning w{};
    w.size = sizeof w;
    ASSERT_EQ(npdrx_song_get_warning(song, i, &w), 1);
    EXPECT_EQ(w.size, sizeof w);
    EXPECT_EQ(w.line, drx[static_cast<size_t>(i)].line);
    EXPECT_EQ(w.column, drx[static_cast<size_t>(i)].column);
    EXPECT_EQ(w.message, drx[static_cast<size_t>(i)].message);
    EXPECT_NE(report.find(std::string("[-W") + w.name + "]"), std::string::npos) << w.name;
  }
  npdrx_song_warning w{};
  w.size = sizeof w;
  EXPECT_EQ(npdrx_song_get_warning(song, npdrx_song_warning_count(song), &w), 0);
  EXPECT_EQ(npdrx_song_get_warning(song, -1, &w), 0);
  npdrx_song_close(&song);
  EXPECT_EQ(npdrx_song_warning_count(song), 0);
}

Bytes CompiledDemo() { return DemoSong(); }

// A damaged binary, a too new one and text that does not compile: three codes, drx's words.
TEST_F(DrxWords, DamagedTooNewAndTextAreThreeCodes) {
  const Bytes image = CompiledDemo();
  struct Case {
    std::string bytes;
    int32_t code;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {std::string(image.begin(), image.begin() + 20), NPDRX_SONG_ERROR_DAMAGED,
       "this DRB image is cut short: its header needs more than the file's 20 bytes"},
      {std::string("MelodraxotronX and so on"), NPDRX_SONG_ERROR_DAMAGED,
       "this starts like a DRB image, but \"Melodraxotron\" is not followed by a zero byte"},
      {std::string("Melodraxotron\0\1\0", 16), NPDRX_SONG_ERROR_TOO_NEW,
       "DRB version newer than 0.85 (this file's is 1.00)"},
      {std::string("Melodraxotron\0\0\x63", 16), NPDRX_SONG_ERROR_TOO_NEW,
       "DRB version newer than 0.85 (this file's is 0.99)"},
      {"#TITLE <x>\n#CHANNEL 1\n#A\nv15 o9 c\n", NPDRX_SONG_ERROR_COMPILE, "octave 'o' must be between 1 and 8"},
  };
  for (const Case& c : cases) {
    npdrx_song_error error;
    EXPECT_EQ(npdrx_song_open(c.bytes.data(), c.bytes.size(), 48000, 0, &error), nullptr);
    EXPECT_EQ(error.code, c.code) << c.sentence;
    EXPECT_EQ(error.message, c.sentence);
    EXPECT_NE(DrxCheck(c.bytes).find(c.sentence), std::string::npos) << DrxCheck(c.bytes);
  }
}

}  // namespace
}  // namespace npdrx::test
