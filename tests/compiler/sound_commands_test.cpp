// Volume, sides, release and sweep, detune, LFO, envelope, modes, routing, wave and voice.
#include <gtest/gtest.h>

#include "soundlib/compiler/compile_status.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx::test {
namespace {

// Checks the bytes that sound commands write into a channel's stream and the statuses that wrong
// values give. Most cases are rows of header, body and expected result handed to ExpectStream or
// ExpectStatus; tests that need several channels build the song and read a stream by its index.
// Volume commands carry state: "(" and ")" start from the channel's current level and use a step
// set by the last volume command, so their bytes depend on what stands before them.
constexpr const char* kGameboy = "#PRAGMA GAMEBOY\n";
constexpr const char* kReverse = "#VOLUME REVERSE\n";

// A "v" level is stored times 16, so v12 is C0, while "@v" is stored as written; under GAMEBOY "v"
// is stored as written too, after four bytes equal to those of "%13" and "x,3". One value writes
// 81, and a comma switches to 85 and 86 for the two sides, leaving out an empty side. "~" and "_"
// start at 1 and each remembers its own last value, so "~5 _" still gives 89 01.
TEST(SoundCommands, Volume) {
  const StreamCase cases[] = {
      {"", "v12", {0x81, 0xC0}},
      {"", "v12,3", {0x85, 0xC0, 0x86, 0x30}},
      {"", "v,3", {0x86, 0x30}},
      {"", "v12,", {0x85, 0xC0}},
      {"", "v,", {}},
      {"", "v 1 2 , 3", {0x85, 0xC0, 0x86, 0x30}},
      {kGameboy, "v12", {0xFE, 0x0D, 0xF0, 0x03, 0x81, 0x0C}},
      {"", "@v200", {0x81, 0xC8}},
      {"", "@v200 (", {0x81, 0xC8, 0x81, 0xC9}},
      {"", "@v 10,20", {0x85, 0x0A, 0x86, 0x14}},
      {"", "v1 ((", {0x81, 0x10, 0x81, 0x20, 0x81, 0x30}},
      {"", "v1,2 ( )", {0x85, 0x10, 0x86, 0x20, 0x85, 0x20, 0x86, 0x30, 0x85, 0x10, 0x86, 0x20}},
      {"", "(", {0x85, 0x10, 0x86, 0x10}},  // two-side mode, both 0, the "v" step
      {kReverse, "v2 (", {0x81, 0x20, 0x81, 0x10}},
      {kReverse, "v2 )", {0x81, 0x20, 0x81, 0x30}},
      {kGameboy, "v15 (", {0xFE, 0x0D, 0xF0, 0x03, 0x81, 0x0F, 0x81, 0x10}},
      // Stepping down only has to stay at 0 or above, even from a level above the chip's top.
      {kGameboy, "@v200 )", {0xFE, 0x0D, 0xF0, 0x03, 0x81, 0xC8, 0x81, 0xC7}},
      {kGameboy, "@v200,20 )", {0xFE, 0x0D, 0xF0, 0x03, 0x85, 0xC8, 0x86, 0x14, 0x85, 0xC7, 0x86, 0x13}},
      {"", "~", {0x88, 0x01}},
      {"", "~5 ~", {0x88, 0x05, 0x88, 0x05}},
      {"", "~5 _", {0x88, 0x05, 0x89, 0x01}},
      {"", "_255 _", {0x89, 0xFF, 0x89, 0xFF}},
  };
  for (const StreamCase& c : cases) ExpectStream(c);
}

// Negative values are stored in two's complement, so -3 is FD. The first "mp" value takes two
// bytes, high byte first: 300 is 01 2C. Empty "mp" places write nothing, whereas an empty "na"
// place writes 0. "@i" and "@o" pack two values into one byte, the first in the high four bits:
// "@i8,3" is 8 * 16 + 3 = 83 hex.
TEST(SoundCommands, VoiceAndModulation) {
  const StreamCase cases[] = {
      {"", "p", {0x87, 0x00}},
      {"", "p3", {0x87, 0x03}},
      {"", "s10", {0x82, 0x0A}},
      {"", "s,-3", {0x84, 0xFD}},
      {"", "s10,-3", {0x82, 0x0A, 0x84, 0xFD}},
      {"", "k-1", {0x83, 0xFF}},
      {"", "k", {0x83, 0x00}},
      {"", "k127", {0x83, 0x7F}},
      {"", "mp 300,2,,-1", {0xA0, 0x01, 0x2C, 0xA1, 0x02, 0xA3, 0xFF}},
      {"", "mp", {}},
      {"", "m p ,,,,9", {0xA4, 0x09}},
      {"", "mp 65535,1,2,3,4", {0xA0, 0xFF, 0xFF, 0xA1, 0x01, 0xA2, 0x02, 0xA3, 0x03, 0xA4, 0x04}},
      {"", "mp 1, c", {0xA0, 0x00, 0x01, 0x30, 0x30}},  // an empty place ends the list
      {"", "na 3", {0xB8, 0x03, 0x00}},
      {"", "na,4", {0xB8, 0x00, 0x04}},
      {"", "n a 3,4", {0xB8, 0x03, 0x04}},
      {"", "x1", {0xF1, 0x01}},
      {"", "x,2", {0xF0, 0x02}},
      {"", "x0,3", {0xF1, 0x00, 0xF0, 0x03}},
      {"", "@i8,3", {0xF8, 0x83}},
      {"", "@i,2", {0xF8, 0x02}},
      {"", "@o2", {0xF9, 0x20}},
      {"", "@o1,3", {0xF9, 0x13}},
      {"", "@5", {0xFD, 0x05}},
      {"", "@", {0xFD, 0x00}},
      {"", "@ 255", {0xFD, 0xFF}},
      {"", "%4", {0xFE, 0x04}},
      {"", "%132", {0xFE, 0x84}},
      {"", "%", {0xFE, 0x00}},
  };
  for (const StreamCase& c : cases) ExpectStream(c);
}

// Many rows sit one past a limit. A bare "v", "s", "na", "x", "@i" or "@o" is refused, although a
// bare "p", "k", "@" or "%" means 0. A step fails if either side leaves the range: "v1,15 (" would
// take the second side from 240 to 256.
TEST(SoundCommands, Errors) {
  const StatusCase cases[] = {
      {"", "v", kVolumeValue},
      {"", "v16", kVolumeValue},
      {"", "v-1", kVolumeValue},
      {"", "v1,16", kVolumeValue},
      {"", "@v256", kVolumeValue},
      {"", "v15 (", kVolumeStepRange},
      {"", "v0 )", kVolumeStepRange},
      {"", ")", kVolumeStepRange},
      {"", "v1,15 (", kVolumeStepRange},
      {kGameboy, "v16", kVolumeValue},
      {kGameboy, "v15 ((", kVolumeStepRange},
      {"", "~256", kVolumeUpDownValue},
      {"", "_-1", kVolumeUpDownValue},
      {"", "p4", kSidesValue},
      {"", "s", kReleaseSweepValue},
      {"", "s256", kReleaseSweepValue},
      {"", "s1,128", kReleaseSweepValue},
      {"", "k128", kDetuneValue},
      {"", "k-129", kDetuneValue},
      {"", "mp 70000", kLfoValue},
      {"", "mp 1,256", kLfoValue},
      {"", "mp ,,,-129", kLfoValue},
      {"", "na", kEnvelopeValue},
      {"", "na 256", kEnvelopeValue},
      {"", "x", kModeValue},
      {"", "x2", kModeValue},
      {"", "x,4", kModeValue},
      {"", "@i9", kModulationValue},
      {"", "@i", kModulationValue},
      {"", "@i1,4", kModulationValue},
      {"", "@o3", kOutputValue},
      {"", "@o", kOutputValue},
      {"", "@256", kWaveParamValue},
      {"", "%256", kVoiceTypeValue},
  };
  for (const StatusCase& c : cases) ExpectStatus(c);
}

TEST(SoundCommands, GameboyChannelCHasFourVolumes) {
  EXPECT_EQ(CompileText(SongWithChannels(3, "v4", kGameboy)).status, kVolumeValue);
  EXPECT_EQ(CompileText(SongWithChannels(3, "v3", kGameboy)).status, 0);
  EXPECT_EQ(CompileText(SongWithChannels(1, "v4", kGameboy)).status, 0);
}

TEST(SoundCommands, FamicomLimits) {
  const char* pragma = "#PRAGMA FAMICOM\n";
  // Declares three channels because FAMICOM is refused with one or four. Channel B is left out,
  // which is allowed as long as C is there.
  auto famicom = [&](const std::string& a, const std::string& c) {
    return CompileText("#TITLE <x>\n#CHANNEL 3\n" + std::string(pragma) + "#A " + a + "\n#C " + c + "\n");
  };
  EXPECT_EQ(famicom("@2 @4 @6 @7", "").status, 0);
  EXPECT_EQ(famicom("@3", "").status, kWaveParamValue);
  EXPECT_EQ(famicom("@", "").status, kWaveParamValue);
  EXPECT_EQ(famicom("", "@2").status, kWaveParamValue);
  EXPECT_EQ(famicom("%4", "").status, kVoiceTypeValue);
  EXPECT_EQ(famicom("%", "").status, kVoiceTypeValue);
  Compiled ok = famicom("@6", "");
  ASSERT_EQ(ok.status, 0);
  EXPECT_EQ(Hex(StreamBody(ok, 0)), "FE 01 FD 06 ");
}

// The step is shared by the song, but the level belongs to the channel. After v3 in A, B still
// starts from 0 and goes to 10 hex on both sides; had it taken over A's level it would reach 40.
TEST(SoundCommands, VolumeStepFollowsTheSongsLastVolumeCommand) {
  // The step is 16 after a "v" in channel A, 1 after an "@v" in channel A.
  Compiled after_v = CompileText("#TITLE <x>\n#CHANNEL 2\n#A v3\n#B (\n");
  ASSERT_EQ(after_v.status, 0);
  EXPECT_EQ(Hex(StreamBody(after_v, 1)), "85 10 86 10 ");
  Compiled after_fine = CompileText("#TITLE <x>\n#CHANNEL 2\n#A @v3\n#B (\n");
  ASSERT_EQ(after_fine.status, 0);
  EXPECT_EQ(Hex(StreamBody(after_fine, 1)), "85 01 86 01 ");
  // Before any volume command the step is the chip's "v" step: 1 under GAMEBOY.
  Compiled gameboy = CompileText(OneChannelSong("(", kGameboy));
  ASSERT_EQ(gameboy.status, 0);
  EXPECT_EQ(Hex(StreamBody(gameboy)), "FE 0D F0 03 85 01 86 01 ");
}

}  // namespace
}  // namespace npdrx::test
