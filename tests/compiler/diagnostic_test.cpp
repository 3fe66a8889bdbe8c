// Error reports for song writers: position, message, status code, source line and caret.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/display_width.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx {
namespace {

std::string Report(const std::string& text) {
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  return FormatCompileError("song.drx", text.data(), text.size(), compiler);
}

TEST(Diagnostic, PointsAtTheOffendingCharacter) {
  struct Case {
    std::string text;
    std::string report;
  } cases[] = {
      {"#TITLE <x>\n#CHANNEL 1\n#A o4\n   t600 c\n",
       "song.drx:4:7: error: tempo must be between 1 and 512 [-520]\n"
       "     t600 c\n"
       "        ^\n"},
      // The reader has already moved on to the header here; the report still shows the loop.
      {"#TITLE <x>\r\n#CHANNEL 1\r\n#A /: c d\r\n",
       "song.drx:3:9: error: loop opened with '/:' is never closed with ':/' in this channel [-772]\n"
       "  #A /: c d\n"
       "          ^\n"
       "song.drx:3:4: note: the loop opened here\n"
       "  #A /: c d\n"
       "     ^\n"},
      {"#TITLE <x>\n#CHANNEL 1\n#A /:3 c /: d :/\n  e\n",
       "song.drx:4:3: error: loop opened with '/:' is never closed with ':/' in this channel [-772]\n"
       "    e\n"
       "    ^\n"
       "song.drx:3:4: note: the loop opened here\n"
       "  #A /:3 c /: d :/\n"
       "     ^\n"},
      {"#TITLE <x>\n#CHANNEL 1\n#A\tc }\n",
       "song.drx:3:6: error: '}' without a '{' comment to close [-2]\n"
       "  #A\tc }\n"
       "    \t  ^\n"},
      {"#CHANNEL 1\n#A c\n",
       "song.drx: error: the song has no '#TITLE <...>': every song needs a title [-6]\n"},
      {"#TITLE <x>\n#CHANNEL 1\n#A c\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Report(c.text), c.report) << c.text;
}

TEST(Diagnostic, EveryStatusHasItsOwnMessage) {
  const int32_t codes[] = {
      kOutOfMemory, kCloseBraceOutsideComment, kCommentNotClosed, kBadChannelLetter,
      kHeaderSyntax, kNoChannelsOrTitle, kChannelLetterMismatch, kTitleSyntax, kChannelCountValue,
      kPragmaWord, kListSyntax, kWaveLength, kOctaveWord, kVolumeWord, kOctaveValue, kGateValue,
      kLengthValue, kVolumeValue, kReleaseSweepValue, kDetuneValue, kWaveParamValue,
      kVoiceTypeValue, kTempoValue, kLoopCountValue, kLoopBreakOutside, kLoopEndOutside, kLfoValue,
      kEnvelopeValue, kSidesValue, kModulationValue, kOutputValue, kModeValue, kVolumeStepRange,
      kOctaveStepRange, kVolumeUpDownValue, kLengthNotWhole, kLengthTooLong, kNotACommand,
      kLoopTooDeep, kLoopNotClosed};
  std::set<std::string> seen;
  for (int32_t code : codes) {
    std::string message = CompileStatusMessage(code);
    EXPECT_NE(message, CompileStatusMessage(-999)) << code;
    EXPECT_TRUE(seen.insert(message).second) << "shared message for " << code;
  }
}

// Columns count characters and the caret stands under the character: two cells for a
// wide one, a tab under a tab, four cells for an escaped byte.
TEST(Diagnostic, CaretLinesUpAfterWideCharactersTabsAndEscapes) {
  struct Case {
    std::string text;
    std::string report;
  } cases[] = {
      {"#TITLE <x>\n#CHANNEL 1\n#A {ドレ} t600\n",
       "song.drx:3:12: error: tempo must be between 1 and 512 [-520]\n"
       "  #A {ドレ} t600\n"
       "               ^\n"},
      {"#TITLE <x>\n#CHANNEL 1\n#A {漢字}\tc\x1b[2J }\n",
       "song.drx:3:15: error: '}' without a '{' comment to close [-2]\n"
       "  #A {漢字}\tc\\x1b[2J }\n"
       "           \t         ^\n"},
      // A byte that is not UTF-8 (Shift-JIS here) is one column and shown escaped.
      {"#TITLE <x>\n#CHANNEL 1\n#A {\x82\xa0} t600\n",
       "song.drx:3:12: error: tempo must be between 1 and 512 [-520]\n"
       "  #A {\\x82\\xa0} t600\n"
       "                   ^\n"},
      // CR LF line ends; the error stands just past the line's last character.
      {"#TITLE <x>\r\n#CHANNEL 1\r\n#A c ドc64.\r\n",
       "song.drx:3:6: error: 'ド' is not a command: text that is no command goes in a comment '{...}' [-770]\n"
       "  #A c ドc64.\n"
       "       ^\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Report(c.text), c.report) << c.text;
  // The same count for callers that mark the place themselves (an editor, the playground).
  const std::string text = "#A\n{ドレ} t600\n";
  EXPECT_EQ(CharacterColumn(text.data(), text.size(), 2, 13), 9);
  EXPECT_EQ(CharacterColumn(text.data(), text.size(), 2, 1), 1);
  EXPECT_EQ(CharacterColumn(text.data(), text.size(), 9, 13), 13);  // no such line
}

// Nothing a terminal would act on reaches it: controls, C1 controls, invisible marks and
// bytes that are not UTF-8 are written as \xNN, in the line and in the file name.
TEST(Diagnostic, EscapesWhatATerminalWouldActOn) {
  const std::string hostile[] = {"\x1b]0;owned\x07", "\x1b[2J", "\xc2\x9b" "31m", "\xe2\x80\xae", "\r",
                                 "\x7f", "\xef\xbb\xbf", "\xff"};
  for (const std::string& bytes : hostile) {
    std::string text = "#TITLE <x>\n#CHANNEL 1\n#A c " + bytes + " c\n";
    std::string report = FormatDiagnostics("so\x1bng.drx", text.data(), text.size(),
                                           {{DiagnosticKind::kWarning, 3, 6, "look", "-Wx"}});
    for (unsigned char b : report) {
      EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7F)) << "byte " << int(b) << " in " << report;
    }
    EXPECT_NE(report.find("so\\x1bng.drx:3:"), std::string::npos) << report;
  }
  EXPECT_EQ(EscapeForTerminal("a\tb\x1b" "c\xe3\x83\x89"), "a\\x09b\\x1bc\xe3\x83\x89");
  // Messages may quote the song: escaped the same way.
  EXPECT_EQ(FormatDiagnostics("s", "", 0, {{DiagnosticKind::kNote, 0, 0, "a \xe2\x80\xae b", ""}}),
            "s: note: a \\xe2\\x80\\xae b\n");
}

// A comment left open says where it began; a '}' a UTF-8 character took is named first.
TEST(Diagnostic, ACommentLeftOpenPointsWhereItBegan) {
  std::string text = "#TITLE <x>\n#CHANNEL 1\n#A {ドレミ} c\n";
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(FormatCompileReport("song.drx", text.data(), text.size(), compiler),
            "song.drx:3:8: warning: the '}' after 'ミ' is read as part of that character: the compiler "
            "takes every byte of 0x80 or above together with the byte after it (two-byte characters); "
            "put a space before the '}' [-Wutf8-pairing]\n"
            "  #A {ドレミ} c\n"
            "            ^\n"
            "song.drx:4:1: error: comment opened with '{' is never closed with '}' [-3]\n"
            "  \n"
            "  ^\n"
            "song.drx:3:4: note: the comment opened here\n"
            "  #A {ドレミ} c\n"
            "     ^\n");
}

// Whatever the song holds, its report holds no byte a terminal acts on but the line ends
// and the tabs the caret lines repeat.
TEST(Diagnostic, NoReportCarriesAControlByte) {
  const std::string pieces[] = {"#TITLE <x>\n", "#CHANNEL 1\n", "#A ", "c", "e--", "[3 ", "]", "{", "}",
                                "ド", "漢", "\x1b[2J", "\t", "\r\n", "\r", "\xef\xbb\xbf", "%4 @7 ", "\xc2\x9b",
                                "\xe2\x80\xae", "t600", "\0", " "};
  std::mt19937 random(12);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 24)(random); n > 0; --n) {
      if (random() % 8 == 0)
        text += static_cast<char>(random() % 256);
      else
        text += pieces[random() % std::size(pieces)];
    }
    SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
    ReportOptions everything;
    std::string report = FormatCompileReport("song.drx", text.data(), text.size(), compiler, everything);
    for (unsigned char b : report)
      ASSERT_TRUE(b == '\n' || b == '\t' || (b >= 0x20 && b != 0x7F)) << "byte " << int(b) << " for " << text;
  }
}

// A one-line song of megabytes: each report shows a window of the line around the place.
TEST(Diagnostic, ShowsAWindowOfAVeryLongLine) {
  std::string text = "#TITLE <x>\n#CHANNEL 1\n#A" + std::string(100000, ' ') + "t600\n";
  std::string report = Report(text);
  EXPECT_LT(report.size(), 1200u) << report;
  EXPECT_EQ(report.rfind("song.drx:3:100006: error:", 0), 0u) << report;
  size_t shown = report.find("\n  ") + 3;
  size_t line_end = report.find('\n', shown);
  size_t caret = report.find('^');
  std::string shown_line = report.substr(shown, line_end - shown);
  ASSERT_NE(caret, std::string::npos);
  EXPECT_EQ(shown_line.rfind("...", 0), 0u) << shown_line;
  EXPECT_EQ(shown_line[caret - (line_end + 3)], '0') << report;
}

TEST(Diagnostic, WarningsReadLikeErrors) {
  std::string text = "#TITLE <x>\n#CHANNEL 1\n#A v9 [3 c d e f\n";
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  const std::string place = "song.drx:3:7: ";
  const std::string said =
      "text repeat '[3' is not closed with ']' before the end of channel A: its text is read once";
  const std::string shown = "  #A v9 [3 c d e f\n        ^\n";
  EXPECT_EQ(FormatCompileReport("song.drx", text.data(), text.size(), compiler),
            place + "warning: " + said + " [-Wunclosed-repeat]\n" + shown);
  ReportOptions as_errors;
  as_errors.warnings_as_errors = true;
  EXPECT_EQ(FormatCompileReport("song.drx", text.data(), text.size(), compiler, as_errors),
            place + "error: " + said + " [-Werror=unclosed-repeat]\n" + shown);
  ReportOptions silent;
  silent.warnings = false;
  EXPECT_EQ(FormatCompileReport("song.drx", text.data(), text.size(), compiler, silent), "");
  EXPECT_EQ(FormatCompileError("song.drx", text.data(), text.size(), compiler), "");
}

// A wrong channel count is about the channel limit, FAMICOM or the blocks, whichever it
// breaks, with a note where the count is set.
TEST(Diagnostic, ChannelCountMessagesSayWhichRule) {
  const std::string count_note = "song.drx:2:1: note: the channel count is set here\n";
  struct Case {
    std::string text;
    std::string report;
  } cases[] = {
      {"#TITLE <x>\n#CHANNEL 27\n#A c\n",
       "song.drx: error: '#CHANNEL' asks for 27 channels; a song has at most 26, '#A' to '#Z' [-7]\n" +
           count_note + "  #CHANNEL 27\n  ^\n"},
      {"#TITLE <x>\n#CHANNEL 255\n#Z c\n",
       "song.drx: error: '#CHANNEL' asks for 255 channels; a song has at most 26, '#A' to '#Z' [-7]\n" +
           count_note + "  #CHANNEL 255\n  ^\n"},
      {"#TITLE <x>\n#CHANNEL 12345678901234567890\n#PRAGMA FAMICOM\n#C c\n",
       "song.drx: error: '#CHANNEL' asks for a billion or more channels; a song has at most 26, "
       "'#A' to '#Z' [-7]\n" +
           count_note + "  #CHANNEL 12345678901234567890\n  ^\n"},
      {"#TITLE <x>\n#CHANNEL 4\n#PRAGMA FAMICOM\n#D c\n",
       "song.drx: error: a '#PRAGMA FAMICOM' song has exactly 3 channels, '#A' to '#C', and "
       "'#CHANNEL 4' asks for 4 [-7]\n" +
           count_note + "  #CHANNEL 4\n  ^\n"},
      {"#TITLE <x>\n#CHANNEL 3\n#A c\n#B c\n",
       "song.drx: error: '#CHANNEL 3' needs its last channel block to be '#C', but the last is '#B' "
       "(blocks below the last may be left out) [-7]\n" +
           count_note + "  #CHANNEL 3\n  ^\n"},
      {"#TITLE <x>\n#CHANNEL 2\n#A c\n  {x} #e c\n",
       "song.drx: error: channel block '#E' is above the channel count: '#CHANNEL 2' allows '#A' to "
       "'#B' [-7]\n"
       "song.drx:4:7: note: channel block '#E' opens here\n"
       "    {x} #e c\n"
       "        ^\n" +
           count_note + "  #CHANNEL 2\n  ^\n"},
      {"#TITLE <x>\n#CHANNEL 2\n",
       "song.drx: error: '#CHANNEL 2' needs a '#B' block, and the song has no channel block [-7]\n" +
           count_note + "  #CHANNEL 2\n  ^\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Report(c.text), c.report) << c.text;
}

// UTF-16 and a UTF-8 byte-order mark get a word about the encoding.
TEST(Diagnostic, SaysWhenTheEncodingIsTheCause) {
  auto utf16 = [](const std::string& ascii, bool big_endian, bool mark) {
    std::string out;
    if (mark) out += big_endian ? "\xfe\xff" : "\xff\xfe";
    for (char c : ascii) {
      if (big_endian) out += '\0';
      out += c;
      if (!big_endian) out += '\0';
    }
    return out;
  };
  const std::string song = "#TITLE <x>\n#CHANNEL 1\n#A v9 c\n";
  for (bool big_endian : {false, true}) {
    for (bool mark : {false, true}) {
      std::string report = Report(utf16(song, big_endian, mark));
      std::string expected = std::string("the text is UTF-16 (") + (big_endian ? "big" : "little") + "-endian)";
      EXPECT_NE(report.find(expected), std::string::npos) << big_endian << mark << report;
      EXPECT_NE(report.find("save the file as UTF-8"), std::string::npos) << report;
    }
  }
  // The mark's note comes first: it is the cause, and no advice about pairing stands before it.
  EXPECT_EQ(Report("\xef\xbb\xbf" + song),
            "song.drx:1:1: note: the text starts with a UTF-8 byte-order mark (bytes EF BB BF), "
            "which is read as text: save the file as UTF-8 without it\n"
            "  \\xef\\xbb\\xbf#TITLE <x>\n"
            "  ^\n"
            "song.drx:1:1: error: the text's first directive is lost: the byte-order mark's last byte takes "
            "the '#' after it as part of a two-byte character [-5]\n"
            "  \\xef\\xbb\\xbf#TITLE <x>\n"
            "  ^\n");
  // Plain text with a zero byte somewhere is not taken for UTF-16.
  EXPECT_EQ(Report(song + std::string(1, '\0') + "x"), "");
}

}  // namespace
}  // namespace npdrx

namespace npdrx {
namespace {

// On a narrow terminal the shown line is cut around the caret so that it never wraps: the
// caret still stands under the character, after wide characters and escapes too.
TEST(Diagnostic, TheShownLineFitsTheTerminalAroundTheCaret) {
  const std::string notes = "c d e f g a b > c d e f g a b > c d e f g a b c d e f g a b c ";
  const struct {
    std::string line;
    std::string found;  // what the caret stands under, with the character before it
  } cases[] = {
      {"#A v9 " + notes + "t600 d e f g a b c d e f g", "00"},
      {"#A v9 {ドレミファソラシドレミファソラシドレミファ } " + notes + "t600 d e f", "00"},
      {"#A v9 {\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b} " + notes + "t600", "00"},
      {"#A t600 " + notes + notes, "00"},  // near the start: cut on the right only
  };
  for (const auto& c : cases) {
    const std::string text = "#TITLE <x>\n#CHANNEL 1\n" + c.line + "\n";
    SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
    ReportOptions narrow;
    narrow.columns = 50;
    const std::string report = FormatCompileReport("s.drx", text.data(), text.size(), compiler, narrow);
    const size_t first = report.find('\n') + 1, second = report.find('\n', first) + 1;
    const std::string shown = report.substr(first, second - first - 1);
    const std::string caret = report.substr(second, report.find('\n', second) - second);
    // Cells of the shown line: a wide character takes two.
    int cells = 0, caret_cell = static_cast<int>(caret.size()) - 1;
    std::vector<int> cell_of_byte(shown.size(), 0);
    for (size_t i = 0; i < shown.size();) {
      Utf8Char ch = DecodeUtf8(reinterpret_cast<const uint8_t*>(shown.data()) + i, shown.size() - i);
      for (int k = 0; k < ch.bytes; ++k) cell_of_byte[i + static_cast<size_t>(k)] = cells;
      cells += DisplayWidth(ch.code);
      i += static_cast<size_t>(ch.bytes);
    }
    EXPECT_LT(cells, 50) << report;
    size_t under = 0;
    while (under < shown.size() && cell_of_byte[under] < caret_cell) ++under;
    ASSERT_LT(under, shown.size()) << report;
    EXPECT_EQ(shown.substr(under - 1, 2), c.found) << report;
    EXPECT_NE(shown.find("..."), std::string::npos) << report;
  }
  // Without a width the line is shown whole.
  const std::string text = "#TITLE <x>\n#CHANNEL 1\n#A v9 " + notes + "t600\n";
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_NE(FormatCompileReport("s.drx", text.data(), text.size(), compiler).find("#A v9 " + notes + "t600"),
            std::string::npos);
}

}  // namespace
}  // namespace npdrx
