// Notes, rests, lengths, octaves, gate, tempo, loops and the chip set-up bytes.
#include <gtest/gtest.h>

#include "soundlib/compiler/compile_status.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx::test {
namespace {

TEST(ChannelCompiler, NotesRestsAndLengths) {
  // A note is a pitch byte and a length in ticks. The pitch is 12 * octave + semitone: octave 4 c
  // is 48 (0x30), and o8 b+ is 96 + 11 + 1 = 0x6C. A whole note is 192 ticks, so c4. is 48 + 24 =
  // 0x48. Lengths from 255 up become FF and two bytes, high byte first. A gate q splits a note in
  // sixteenths, rounded down, and fills up with a rest (0x80): q15 on 12 ticks gives 11 and 1.
  // Rests are not split.
  const StreamCase cases[] = {
      {"", "c", {0x30, 0x30}},
      {"", "c4.", {0x30, 0x48}},
      {"", "c4^8", {0x30, 0x48}},
      {"", "c4..", {0x30, 0x54}},
      {"", "c+", {0x31, 0x30}},
      {"", "c#", {0x31, 0x30}},
      {"", "e-", {0x33, 0x30}},
      {"", "o1 c-", {0x0B, 0x30}},
      {"", "o8 b+", {0x6C, 0x30}},
      {"", "a b", {0x39, 0x30, 0x3B, 0x30}},
      {"", "c1^1", {0x30, 0xFF, 0x01, 0x80}},
      {"", "c1^4^16^64", {0x30, 0xFF, 0x00, 0xFF}},  // 255 ticks
      {"", "c1^4^16^96", {0x30, 0xFE}},              // 254 ticks
      {"", "r1^", {0x80, 0xF0}},                     // the last group takes the default length
      {"", "q8 c4", {0x30, 0x18, 0x80, 0x18}},
      {"", "q0 c", {0x30, 0x00, 0x80, 0x30}},
      {"", "q15 c16", {0x30, 0x0B, 0x80, 0x01}},
      {"", "q", {}},
      {"", "r2", {0x80, 0x60}},
      {"", "r+2", {0x80, 0x60}},
      {"", "q8 r", {0x80, 0x30}},
      {"", "c96.", {0x30, 0x03}},
      {"", "l8. c", {0x30, 0x18}},
      {"", "l16 c c8", {0x30, 0x0C, 0x30, 0x18}},
      {"", "o6 o c", {0x30, 0x30}},  // "o" alone is octave 4
      {"#OCTAVE REVERSE\n#OCTAVE\n", "< c", {0x24, 0x30}},  // no word: the switch stays
      {"", "o5 c < c > > c", {0x3C, 0x30, 0x48, 0x30, 0x30, 0x30}},
      {"#OCTAVE REVERSE\n", "c < c", {0x30, 0x30, 0x24, 0x30}},
      {"", "c 4 ^ 8 .", {0x30, 0x54}},
      {"", "$ c $", {0xE0, 0x30, 0x30, 0xE0}},
  };
  for (const StreamCase& c : cases) ExpectStream(c);
}

TEST(ChannelCompiler, Tempo) {
  const StreamCase cases[] = {
      {"", "t", {0x90, 0x00, 0xE5}},
      {"", "t120", {0x90, 0x00, 0xE5}},
      {"", "t1 2 0", {0x90, 0x00, 0xE5}},
      {"", "t1{x}20", {0x90, 0x00, 0xE5}},
      {"", "t1", {0x90, 0x6B, 0xAA}},     // 27562
      {"", "t512", {0x90, 0x00, 0x35}},   // 53
      {"#PRAGMA GAMEBOY\n", "t120", {0xFE, 0x0D, 0xF0, 0x03, 0x90, 0x00, 0xE3}},  // 227
      {"#PRAGMA GAMEBOY\n", "t150", {0xFE, 0x0D, 0xF0, 0x03, 0x90, 0x00, 0xB7}},  // 150 -> 34 steps -> 150 -> 183
  };
  for (const StreamCase& c : cases) ExpectStream(c);
}

TEST(ChannelCompiler, Loops) {
  // E1 opens a loop with its slot and count, E2 is the break and E3 the end, each with the slot.
  // The count is 2 when none is written, and an inner loop takes the next slot.
  const StreamCase cases[] = {
      {"", "/: c / d :/", {0xE1, 0x00, 0x02, 0x30, 0x30, 0xE2, 0x00, 0x32, 0x30, 0xE3, 0x00}},
      {"", "/ : 3 c :/", {0xE1, 0x00, 0x03, 0x30, 0x30, 0xE3, 0x00}},
      {"", "/:3 c : /", {0xE1, 0x00, 0x03, 0x30, 0x30, 0xE3, 0x00}},
      {"", "/:255 /: / c :/ :/",
       {0xE1, 0x00, 0xFF, 0xE1, 0x01, 0x02, 0xE2, 0x01, 0x30, 0x30, 0xE3, 0x01, 0xE3, 0x00}},
  };
  for (const StreamCase& c : cases) ExpectStream(c);

  std::string sixteen, seventeen;
  for (int i = 0; i < 16; ++i) sixteen += "/:";
  seventeen = sixteen + "/:";
  std::string closed16 = sixteen;
  for (int i = 0; i < 16; ++i) closed16 += ":/";
  Compiled deep = CompileText(OneChannelSong(closed16));
  ASSERT_EQ(deep.status, 0);
  Bytes body = StreamBody(deep);
  // Each opening takes three bytes and each end two, so 16 nested loops make 48 + 32 = 80 bytes.
  // Byte 46 is the slot of the last opening.
  ASSERT_EQ(body.size(), 16u * 3 + 16u * 2);
  EXPECT_EQ(body[15 * 3 + 1], 15);                 // the sixteenth begins in slot 15
  // None of these loops is closed, yet the depth error is the one reported: it comes before the
  // check for open loops.
  EXPECT_EQ(CompileText(OneChannelSong(seventeen)).status, kLoopTooDeep);
}

TEST(ChannelCompiler, Errors) {
  // A length must come to whole ticks: c64. would be 3 + 1.5 and c5 would be 38.4. The default
  // length is checked only when a note uses it, so l5 alone compiles with status 0 and "l5 c" does
  // not.
  const StatusCase cases[] = {
      {"", "c64.", kLengthNotWhole},
      {"", "c192.", kLengthNotWhole},
      {"", "c5", kLengthNotWhole},
      {"", "l5", 0},
      {"", "l5 c", kLengthNotWhole},
      {"", "c2048", kLengthValue},
      {"", "c0", kLengthValue},
      {"", "c+-4", kLengthValue},
      {"", "l1025", kLengthValue},
      {"", "o9", kOctaveValue},
      {"", "o0", kOctaveValue},
      {"", "o8 <", kOctaveStepRange},
      {"", "o1 >", kOctaveStepRange},
      {"#OCTAVE REVERSE\n", "o1 <", kOctaveStepRange},
      {"", "q17", kGateValue},
      {"", "t513", kTempoValue},
      {"", "t0", kTempoValue},
      {"", "t99999999999999", kTempoValue},
      {"", "/:1 :/", kLoopCountValue},
      {"", "/:256 :/", kLoopCountValue},
      {"", "/", kLoopBreakOutside},
      {"", ":/", kLoopEndOutside},
      {"", ":", kNotACommand},
      {"", "/: c : c", kNotACommand},
      {"", "/: c", kLoopNotClosed},
      {"", "C", kNotACommand},
      {"", "4", kNotACommand},
      {"", "h", kNotACommand},
      {"", "m", kNotACommand},
      {"", "mq", kNotACommand},
      {"", "n", kNotACommand},
      {"", "ne", kNotACommand},
  };
  for (const StatusCase& c : cases) ExpectStatus(c);
}

TEST(ChannelCompiler, LengthOperandLimit) {
  // 341 whole notes are 65472 ticks (still FF FF C0); one more whole note passes 65535.
  std::string ties = "c1";
  // Starts at 1 because the string already holds the first whole note.
  for (int i = 1; i < 341; ++i) ties += "^1";
  Compiled fits = CompileText(OneChannelSong(ties));
  ASSERT_EQ(fits.status, 0);
  // Hex writes a space after every byte, the last one included, so the expected text ends in one.
  EXPECT_EQ(Hex(StreamBody(fits)), "30 FF FF C0 ");
  EXPECT_EQ(CompileText(OneChannelSong(ties + "^1")).status, kLengthTooLong);
  // Gate splits the total: each half is checked on its own.
  EXPECT_EQ(CompileText(OneChannelSong("q8 " + ties + "^1")).status, 0);
}

TEST(ChannelCompiler, ChipSetUpBytes) {
  struct Case {
    const char* pragma;
    int channels;
    // Only the first `channels` entries are compared. The empty one for the fifth GAMEBOY channel
    // says that it gets no set-up bytes.
    Bytes per_channel[5];
  } cases[] = {
      {"FAMICOM", 3, {{0xFE, 0x01}, {0xFE, 0x01}, {0xFE, 0x04}}},
      {"GAMEBOY", 5,
       {{0xFE, 0x0D, 0xF0, 0x03}, {0xFE, 0x0D, 0xF0, 0x03}, {0xFE, 0x0E, 0xF0, 0x03}, {0xFE, 0x0F},
        {}}},
  };
  for (const Case& c : cases) {
    // The channels have no text of their own, so each stream body holds the set-up bytes alone.
    Compiled out = CompileText(SongWithChannels(c.channels, "", std::string("#PRAGMA ") + c.pragma + "\n"));
    ASSERT_EQ(out.status, 0) << c.pragma;
    for (int i = 0; i < c.channels; ++i)
      EXPECT_EQ(Hex(StreamBody(out, i)), Hex(c.per_channel[i])) << c.pragma << " channel " << i;
  }
}

TEST(ChannelCompiler, StateStartsAgainInEveryChannel) {
  // Channel A changes octave, length and gate and keeps a loop open across a line break. If that
  // carried over, the c in B would come out as 48 0C 80 0C instead of octave 4 with 48 ticks.
  Compiled out = CompileText("#TITLE <x>\n#CHANNEL 2\n#A o6 l8 q8 /: c\n:/\n#B c\n");
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(Hex(StreamBody(out, 1)), "30 30 ");
}

}  // namespace
}  // namespace npdrx::test
