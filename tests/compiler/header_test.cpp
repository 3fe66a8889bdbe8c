// Header directives: channel count, title, waves, tables, switches and pragmas, and the
// choices made where the language leaves the outcome open.
#include <gtest/gtest.h>

#include "soundlib/compiler/compile_status.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx::test {
namespace {

// The tables section at the end of the image (count, then records), for songs without waves.
Bytes TablesOf(const std::string& directives) {
  Compiled c = CompileText(OneChannelSong("", directives));
  EXPECT_EQ(c.status, 0) << directives;
  if (c.status != 0) return {};
  size_t extras = Big32(c.image, 18 + 2 + 2 + 8);
  EXPECT_EQ(c.image[extras + 1], 0) << "no waves expected";
  return Bytes(c.image.begin() + static_cast<long>(extras + 2), c.image.end());
}

TEST(HeaderPass, Directives) {
  const StatusCase cases[] = {
      {"# C H A N N E L 2\n", "", kChannelLetterMismatch},  // count 2, only #A
      {"#CHANNEL 0\n", "", kChannelCountValue},
      {"#CHANNEL -2\n", "", kChannelCountValue},
      {"#CHANNELS 2\n", "", kChannelCountValue},
      {"#CHANNEL\n", "", kChannelCountValue},
      {"#Channel 2\n", "", kHeaderSyntax},
      {"#TEMPO 2\n", "", kHeaderSyntax},
      {"#X\n", "", kChannelLetterMismatch},  // a channel line: X is above the count
      {"#XY\n", "", kHeaderSyntax},
      {"text\n", "", kHeaderSyntax},
      {"#TITLE x\n", "", kTitleSyntax},
      {"#OCTAVE\n#VOLUME\n#PRAGMA\n", "c", 0},
      {"#OCTAVE NORMAL\n", "", 0},
      {"#OCTAVE NORMALLY\n", "", kHeaderSyntax},   // the word matched; "LY" is stray text
      {"#OCTAVE NOPE\n", "", kOctaveWord},
      {"#OCTAVE RIGHT\n", "", kOctaveWord},
      {"#VOLUME REVERSED\n", "", kHeaderSyntax},
      {"#VOLUME RAISE\n", "", kVolumeWord},
      {"#PRAGMA GAMEBOX\n", "", kPragmaWord},
      {"#PRAGMA FAMILY\n", "", kPragmaWord},
      {"#PRAGMA SOMETHING\n", "", kHeaderSyntax},  // 'S' is read as the next header item
      {"#WAV 1,<(0,127),16,(127,-128),16>\n", "", 0},
      {"#WAV 1,<(0,127),16,(127,-128),15>\n", "", kWaveLength},
      {"#WAV 1,<>\n", "", kWaveLength},
      {"#TABLE 0,<>\n", "", 0},
      {"#TABLE 256,<1>\n", "", kListSyntax},
      {"#TABLE 0,<200>\n", "", kListSyntax},
      {"#TABLE 0,<-129>\n", "", kListSyntax},
      {"#TABLE 0,<1,,2>\n", "", kListSyntax},
      {"#TABLE 0 <1>\n", "", kListSyntax},
      {"#TABLE 0,1>\n", "", kListSyntax},
      {"#TABLE ,<1>\n", "", kListSyntax},
      {"#TABLE 0,<1\n", "", kListSyntax},
      {"#TABLE 0,<(1,2,3>\n", "", kListSyntax},
      {"#TABLE 0,<(1,2),>\n", "", kListSyntax},
      {"#TABLE 0,<(1,200),3>\n", "", kListSyntax},
      {"#TAXI\n", "", kHeaderSyntax},
      // The reader's repeat errors are unexpected characters to the construct being read.
      {"]\n", "", kHeaderSyntax},
      {"#CHANNEL 1 [1 ]\n", "", kHeaderSyntax},
      {"#TABLE 0,<1,]>\n", "", kListSyntax},
      {"#TABLE 0,<[2 1,[2 2,]]>\n", "", kListSyntax},
  };
  for (const StatusCase& c : cases) ExpectStatus(c);
}

TEST(HeaderPass, ListsAndRamps) {
  struct Case {
    const char* directives;
    Bytes tables;  // table count, then the records
  } cases[] = {
      {"#TABLE 0,<>\n", {0, 1, 0, 0}},
      {"#TABLE 0,<1,2,>\n", {0, 1, 0, 2, 1, 2}},
      {"#TABLE 5,<(0,10),4>\n", {0, 1, 5, 4, 0, 3, 6, 10}},
      {"#TABLE 5,<(10,0),4>\n", {0, 1, 5, 4, 10, 7, 4, 0}},
      {"#TABLE 5,<(0,-10),4>\n", {0, 1, 5, 4, 0, 0xFD, 0xFA, 0xF6}},  // truncation toward zero
      {"#TABLE 5,<(3,9),0, 7>\n", {0, 1, 5, 1, 7}},
      {"#TABLE 5,<-1,(3,9),2>\n", {0, 1, 5, 3, 0xFF, 3, 9}},
      {"#TABLE 1,<1>\n#TABLE 1,<2>\n", {0, 2, 1, 1, 1, 1, 1, 2}},  // duplicates kept in order
      {"#TABLE 1,\n<\n1\n,\n2\n>\n", {0, 1, 1, 2, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(TablesOf(c.directives)), Hex(c.tables)) << c.directives;
}

TEST(HeaderPass, SwitchesKeepTheLastValueAndApplyEverywhere) {
  // "#OCTAVE REVERSE" then "#OCTAVE NORMAL" is NORMAL; a directive after the channels
  // still applies to them.
  Compiled normal = CompileText("#TITLE <x>\n#CHANNEL 1\n#OCTAVE REVERSE\n#OCTAVE NORMAL\n#A < c\n");
  ASSERT_EQ(normal.status, 0);
  EXPECT_EQ(Hex(StreamBody(normal)), "3C 30 ");
  Compiled late = CompileText("#TITLE <x>\n#CHANNEL 1\n#A < c\n#OCTAVE REVERSE\n");
  ASSERT_EQ(late.status, 0);
  EXPECT_EQ(Hex(StreamBody(late)), "24 30 ");
  // A FAMICOM wave record stays when a later pragma selects GAMEBOY.
  Compiled both = CompileText("#TITLE <x>\n#CHANNEL 3\n#PRAGMA FAMICOM\n#PRAGMA GAMEBOY\n#C\n");
  ASSERT_EQ(both.status, 0);
  EXPECT_EQ(Hex(StreamBody(both, 3 - 1)), "FE 0E F0 03 ");
  size_t extras = Big32(both.image, 18 + 2 + 2 + 3 * 8);
  EXPECT_EQ(both.image[extras + 1], 1);
}

// Where the language leaves the outcome open; each choice is made in one place in the code.
TEST(ImplementerChoices, TitleMustCloseOnItsLine) {
  for (const char* text : {"#TITLE <abc\n#CHANNEL 1\n#A\n", "#TITLE <abc\r\n#CHANNEL 1\r\n#A\r\n",
                           "#TITLE <abc\r#CHANNEL 1\r#A\r", "#CHANNEL 1\n#A\n#TITLE <abc",
                           "#CHANNEL 1\n#A\n#TITLE <ab\\", "#CHANNEL 1\n#A\n#TITLE <ab#END>"}) {
    Compiled c = CompileText(text);
    EXPECT_EQ(c.status, kTitleSyntax) << text;
  }
}

TEST(ImplementerChoices, RampWithOneOrNegativeSteps) {
  EXPECT_EQ(Hex(TablesOf("#TABLE 2,<(7,9),1>\n")), Hex({0, 1, 2, 1, 7}));  // just the start value
  EXPECT_EQ(CompileText(OneChannelSong("", "#TABLE 2,<(7,9),-1>\n")).status, kListSyntax);
}

TEST(ImplementerChoices, CountsThatTheImageCannotHold) {
  // 255 values fit one record, 256 do not; a ramp cannot push a record past 255 either.
  std::string values;
  for (int i = 0; i < 255; ++i) values += "1,";
  EXPECT_EQ(CompileText(OneChannelSong("", "#TABLE 0,<" + values + ">\n")).status, 0);
  EXPECT_EQ(CompileText(OneChannelSong("", "#TABLE 0,<" + values + "1>\n")).status, kListSyntax);
  EXPECT_EQ(CompileText(OneChannelSong("", "#TABLE 0,<(0,1),256>\n")).status, kListSyntax);
  EXPECT_EQ(CompileText(OneChannelSong("", "#TABLE 0,<(0,1),100000000>\n")).status, kListSyntax);
  // 255 records fit, a 256th does not.
  std::string tables;
  for (int i = 0; i < 255; ++i) tables += "#TABLE 1,<>\n";
  Compiled full = CompileText(OneChannelSong("", tables));
  ASSERT_EQ(full.status, 0);
  EXPECT_EQ(full.image.size(), 24u + 2 + 8 + 1 + 2 + 2 + 255 * 2);
  EXPECT_EQ(CompileText(OneChannelSong("", tables + "#TABLE 1,<>\n")).status, kListSyntax);
  std::string waves;
  for (int i = 0; i < 255; ++i) waves += "#WAV 1,<[32 0,]>\n";
  EXPECT_EQ(CompileText(OneChannelSong("", waves)).status, 0);
  EXPECT_EQ(CompileText(OneChannelSong("", waves + "#WAV 1,<[32 0,]>\n")).status, kListSyntax);
}

TEST(ImplementerChoices, DanglingEscapeOrLeadByteAtTheEnd) {
  // The last byte pairs with nothing: it stays a lone byte and the text still ends there.
  for (std::string last : {"\\", "\x81"}) {
    EXPECT_EQ(CompileText("#TITLE <x>\n#CHANNEL 1\n#A c " + last).status, kNotACommand);
    EXPECT_EQ(CompileText("#TITLE <x>\n#CHANNEL 1\n#A c {" + last).status, kCommentNotClosed);
  }
}

TEST(ImplementerChoices, EscapeNeverSwallowsALineEnd) {
  // Line numbers stay those of the editor: the '}' is on line 5 either way.
  for (std::string escape : {"\\", "\x81"}) {
    Compiled c = CompileText("#TITLE <x>\n{" + escape + "\n}\n#CHANNEL 1\n#A c }" );
    EXPECT_EQ(c.status, kCloseBraceOutsideComment);
    EXPECT_EQ(c.line, 5);
  }
}

TEST(ImplementerChoices, TextRepeatsHaveABudget) {
  // Replaying more than 1 MB plus four times the text fails as out of memory, quickly,
  // wherever it happens.
  EXPECT_EQ(CompileText(OneChannelSong("[999999999 c]")).status, kOutOfMemory);
  EXPECT_EQ(CompileText(OneChannelSong("[999999999 ]")).status, kOutOfMemory);
  EXPECT_EQ(CompileText(OneChannelSong("", "#TABLE 0,<[999999999 ]>\n")).status, kOutOfMemory);
  // Below the budget a long repeat is fine: 60000 passes of "c " replay 120000 bytes.
  Compiled long_repeat = CompileText(OneChannelSong("[60000 c ]"));
  ASSERT_EQ(long_repeat.status, 0);
  EXPECT_EQ(StreamBody(long_repeat).size(), 2u * 60000);
}

TEST(ImplementerChoices, TitleMustFitItsSixteenBitLength) {
  const std::string fits = "#TITLE <" + std::string(65535, 'a') + ">\n#CHANNEL 1\n#A\n";
  Compiled ok = CompileText(fits);
  ASSERT_EQ(ok.status, 0);
  EXPECT_EQ(ok.image[16], 0xFF);
  EXPECT_EQ(ok.image[17], 0xFF);
  // Two directives that together pass the limit fail where the limit is passed.
  const std::string half = std::string(40000, 'a');
  EXPECT_EQ(CompileText("#TITLE <" + half + ">\n#TITLE <" + half + ">\n#CHANNEL 1\n#A\n").status,
            kTitleSyntax);
}

TEST(ImplementerChoices, NegativeLengthIsAnEmptyText) {
  SourceCompiler compiler("#TITLE <x>\n#CHANNEL 1\n#A\n", -5);
  EXPECT_EQ(compiler.CompileStatus(), kNoChannelsOrTitle);
}

TEST(ImplementerChoices, HugeNumbersFailTheirRangeInsteadOfWrapping) {
  EXPECT_EQ(CompileText(OneChannelSong("o4294967300")).status, kOctaveValue);
  EXPECT_EQ(CompileText(OneChannelSong("q-4294967300")).status, kGateValue);
  EXPECT_EQ(CompileText(OneChannelSong("", "#CHANNEL 99999999999999999999\n")).status,
            kChannelLetterMismatch);
}

}  // namespace
}  // namespace npdrx::test
