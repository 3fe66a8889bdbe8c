// Preparation (comments, escapes, line ends, the end marker), sections, text repeats,
// numbers, and where failures are reported.
#include <gtest/gtest.h>

#include "soundlib/compiler/compile_status.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx::test {
namespace {

const std::string kHead = "#TITLE <x>\n#CHANNEL 1\n";

// Compiles `text` and returns channel A's stream without End, or fails the test.
Bytes ChannelA(const std::string& text) {
  Compiled c = CompileText(text);
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // has to return Bytes. The next line therefore guards StreamBody itself.
  EXPECT_EQ(c.status, 0) << text;
  return c.status == 0 ? StreamBody(c) : Bytes{};
}

// In these streams c is 30 30 and d is 32 30. The first case shows that comments nest: if the
// first '}' closed the comment, the c after it would sound and the next '}' would be an error.
// #END stops the reading before the stray braces behind it, but has no effect inside a comment.
TEST(Preparation, CommentsEndMarkerAndEscapes) {
  struct Case {
    std::string text;
    Bytes expected;
  } cases[] = {
      {kHead + "#A c { a { b } c } d", {0x30, 0x30, 0x32, 0x30}},
      {kHead + "#A c {x\n y\n} d", {0x30, 0x30, 0x32, 0x30}},
      {kHead + "#A c #END d } {", {0x30, 0x30}},
      {kHead + "#A c#ENDd", {0x30, 0x30}},
      {kHead + "#A c {#END} d", {0x30, 0x30, 0x32, 0x30}},
      {kHead + "#A\tc\td", {0x30, 0x30, 0x32, 0x30}},
      {kHead + "#A{c} d", {0x32, 0x30}},
      {kHead + "#A", {}},
      {kHead + "#a c\n#A d", {0x30, 0x30, 0x32, 0x30}},
      {"#CHANNEL 1\n#A c\n#TITLE <x>\n#A d\n", {0x30, 0x30, 0x32, 0x30}},
      {kHead + "#A c {\\} still comment} d", {0x30, 0x30, 0x32, 0x30}},
      {kHead + "#A c {\x82} still comment} d", {0x30, 0x30, 0x32, 0x30}},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(ChannelA(c.text)), Hex(c.expected)) << c.text;
}

TEST(Preparation, EveryLineEndStyleGivesTheSameImage) {
  Compiled lf = CompileText("#TITLE <x>\n#CHANNEL 1\n#A t120 o4 l8 c\n");
  ASSERT_EQ(lf.status, 0);
  // The last variant mixes two line ends and leaves out the final one.
  for (const char* text : {"#TITLE <x>\r\n#CHANNEL 1\r\n#A t120 o4 l8 c\r\n",
                           "#TITLE <x>\r#CHANNEL 1\r#A t120 o4 l8 c\r",
                           "#TITLE <x>\n#CHANNEL 1\r\n#A t120 o4 l8 c"}) {
    Compiled other = CompileText(text);
    ASSERT_EQ(other.status, 0) << text;
    EXPECT_EQ(other.image, lf.image) << text;
  }
}

TEST(Preparation, TitlesAreTakenAsWritten) {
  struct Case {
    std::string header;
    std::string title;
  } cases[] = {
      {"#TITLE <a\\>b>\n", "a>b"},
      {"#TITLE <a\\\\b>\n", "a\\b"},
      {"#TITLE <x>\n#TITLE <x>\n", "xx"},
      {"#TITLE <a\\#END>\n", "a#END"},
      {"#TITLE <a#end>\n", "a#end"},
      {"#TITLE <\x82>\x83@>\n", "\x82>\x83@"},  // a two-byte character's second byte is not '>'
      {"#TITLE <a b\tc>\n", "a b c"},          // tabs become spaces everywhere
      {"#TITLE <ab{c}\n", "ab"},               // a comment ends the title where it began
      {"#TITLE\n<ab>\n", "ab"},
  };
  for (const Case& c : cases) {
    Compiled out = CompileText(c.header + "#CHANNEL 1\n#A\n");
    // Has to stop the test: a failed compile leaves the image empty, and the reads below would run
    // past its end.
    ASSERT_EQ(out.status, 0) << c.header;
    // The title's length is a 16-bit number, high byte first, at bytes 16 and 17, and the text
    // follows at 18. For "a>b" the length is 3 and the text is bytes 18 to 20.
    std::string title(out.image.begin() + 18, out.image.begin() + 18 + (out.image[16] << 8 | out.image[17]));
    EXPECT_EQ(title, c.title) << c.header;
  }
}

// A repeat without a count plays twice, and '|' cuts the last pass short: "[3 c d | e ]" gives c d
// e, c d e, c d. Outside a repeat the '|' has no effect.
TEST(TextRepeat, ReplaysText) {
  struct Case {
    const char* body;
    const char* notes;  // the same music written out
  } cases[] = {
      {"[3 c d | e ]", "c d e c d e c d"},
      {"[c]", "c c"},
      {"[4c]", "c c c c"},
      {"[2 c\n d] e", "c d c d e"},
      {"[3 c d", "c d"},              // left open at the end: read once
      {"[c|d]", "c d c"},
      {"[2 c | ] d", "c c d"},
      {"| c", "c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(ChannelA(OneChannelSong(c.body))), Hex(ChannelA(OneChannelSong(c.notes)))) << c.body;
  Compiled table = CompileText(OneChannelSong("", "#TABLE 3,<[8 15,]0>\n"));
  ASSERT_EQ(table.status, 0);
  // Repeats work in header lists too: "[8 15,]0" becomes eight 15s and a 0. That is nine values,
  // the 9 after table number 3, and with the four bytes in front it makes the 13 bytes compared at
  // the image's end.
  Bytes expected = {0x00, 0x01, 3, 9, 15, 15, 15, 15, 15, 15, 15, 15, 0};
  EXPECT_EQ(Hex(Bytes(table.image.end() - 13, table.image.end())), Hex(expected));
}

// A reader that ended the number at the first blank would take t1 and then meet a stray 2.
TEST(Numbers, BlanksAndCommentsMayStandBetweenDigits) {
  EXPECT_EQ(Hex(ChannelA(OneChannelSong("t1 2 0"))), Hex(ChannelA(OneChannelSong("t120"))));
  EXPECT_EQ(Hex(ChannelA(OneChannelSong("t1{x}20"))), Hex(ChannelA(OneChannelSong("t120"))));
  EXPECT_EQ(Hex(ChannelA(OneChannelSong("t1\n20"))), Hex(ChannelA(OneChannelSong("t120"))));
}

struct PlaceCase {
  std::string text;
  int32_t status;
  // Where the reader stood when it gave up, which can lie past the culprit. 0, 0 goes with
  // failures of the song as a whole, such as a missing title.
  int32_t line, column;                        // as the compiler records them
  int32_t diagnostic_line, diagnostic_column;  // the character a person is shown
};

// In "#A v16 c" the reader has moved on to the c, column 8, before the value is refused, while the
// person is shown the 6 in column 6. Without the c it has left the channel text and records 1, 0,
// yet the shown place stays 3, 6.
TEST(Failures, StatusAndPosition) {
  const PlaceCase cases[] = {
      {"", kNoChannelsOrTitle, 0, 0, 0, 0},
      {"}", kCloseBraceOutsideComment, 1, 1, 1, 1},
      {kHead + "#A c }", kCloseBraceOutsideComment, 3, 6, 3, 6},
      {"ab\n{ x", kCommentNotClosed, 2, 4, 2, 4},
      {kHead + "#1 c\n", kBadChannelLetter, 3, 0, 3, 2},
      {kHead + "#AB\n", kHeaderSyntax, 3, 2, 3, 1},
      {"#Channel 2\n", kHeaderSyntax, 1, 3, 1, 3},
      {"#TITLE <x>\n#CHANEL 1\n", kHeaderSyntax, 2, 6, 2, 6},
      {"#TITLE <x>\n#CHANNEL 1 c\n", kHeaderSyntax, 2, 12, 2, 12},
      {kHead + "#A v16 c\n", kVolumeValue, 3, 8, 3, 6},
      {kHead + "#A v16\n", kVolumeValue, 1, 0, 3, 6},           // the reader is back in the header
      {kHead + "#A /: c\n", kLoopNotClosed, 1, 0, 3, 7},
      {"#TITLE <x>\r\n#CHANNEL 1\r\n#A c5 d\r\n", kLengthNotWhole, 3, 8, 3, 5},
      {"#TITLE <x>\n#CHANNEL 2\n#A\n", kChannelLetterMismatch, 0, 0, 0, 0},
      {kHead + "#A [1 c]", kNotACommand, 3, 5, 3, 5},
      // Notes before the failure leave the reader where a read and a push-back would.
      {kHead + "#A c4 d+8 v16 c", kVolumeValue, 3, 15, 3, 13},
      {kHead + "#A c1 2 e v16 r", kVolumeValue, 3, 15, 3, 13},
      {kHead + "#A e {x} c4{y}v16", kVolumeValue, 1, 0, 3, 17},
      {kHead + "#A c+ 4 )", kVolumeStepRange, 3, 9, 3, 9},
      {kHead + "#A c- :", kNotACommand, 1, 0, 3, 7},
  };
  for (const PlaceCase& c : cases) {
    Compiled out = CompileText(c.text);
    EXPECT_EQ(out.status, c.status) << c.text;
    EXPECT_EQ(out.line, c.line) << c.text;
    EXPECT_EQ(out.column, c.column) << c.text;
    EXPECT_EQ(out.diagnostic_line, c.diagnostic_line) << c.text;
    EXPECT_EQ(out.diagnostic_column, c.diagnostic_column) << c.text;
    EXPECT_TRUE(out.image.empty()) << c.text;
  }
}

// Repeats do not nest, and a count must follow the '[' directly and be at least 1. An escaped #END
// does not end the text; if it did, the channel would be empty and would compile.
TEST(Failures, SectionsAndSongChecks) {
  const StatusCase cases[] = {
      {"", "[2 [2 c] ]", kNotACommand},
      {"", "[ 3 c]", kNotACommand},
      {"", "]", kNotACommand},
      {"", "[0 c]", kNotACommand},
      {"", "\\#END", kNotACommand},
      {"#TITLE <ab{c}d>\n", "", kHeaderSyntax},  // after the comment "d>" is header text
      {"#PRAGMA FAMICOM\n", "", kChannelLetterMismatch},
  };
  for (const StatusCase& c : cases) ExpectStatus(c);
  // These rows write out the whole song because they vary the channel count and letters. The last
  // letter used has to match the count: C fits "#CHANNEL 3" even with A and B left out, but not
  // "#CHANNEL 2".
  struct Case {
    std::string text;
    int32_t status;
  } songs[] = {
      {"#TITLE <x>\n#CHANNEL 1\n#A c\n#TITLE <y>\nd\n", kHeaderSyntax},  // "d" is header text
      {"#TITLE <x>\n#CHANNEL 30\n#Z\n", kChannelLetterMismatch},
      {"#TITLE <x>\n#CHANNEL 2\n#C\n", kChannelLetterMismatch},
      {"#TITLE <x>\n#CHANNEL 3\n#C c\n", 0},                               // A and B empty
      {"#TITLE <x>\n#CHANNEL 4\n#PRAGMA FAMICOM\n#D\n", kChannelLetterMismatch},
      {"#TITLE <x>\n#A\n", kNoChannelsOrTitle},
      {"#TITLE <>\n#CHANNEL 1\n#A\n", kNoChannelsOrTitle},
      {"#CHANNEL 1\n#A\n", kNoChannelsOrTitle},
  };
  for (const Case& c : songs) EXPECT_EQ(CompileText(c.text).status, c.status) << c.text;
}

}  // namespace
}  // namespace npdrx::test
