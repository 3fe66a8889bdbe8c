// Whole songs compiled and compared with images assembled by hand.
#include <gtest/gtest.h>

#include "soundlib/compiler/compile_status.h"
#include "tests/compiler/compile_helpers.h"

namespace npdrx::test {
namespace {

// Pins the byte layout of compiled songs against hand-built images. A 16-byte prefix is followed
// by the title length, the title padded to even size, the channel count, an offset and length per
// channel, the extras offset, the streams, then waves and tables. Numbers are big-endian and
// offsets count from the image's start, so resizing one piece means recalculating the offsets of
// those after it.
Bytes Magic() {
  return {'M', 'e', 'l', 'o', 'd', 'r', 'a', 'x', 'o', 't', 'r', 'o', 'n', 0, 0x00, 0x55};
}

// Adds no padding of its own: pad bytes must be listed among the parts.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SongImage, SmallestSongIsFortyFourBytes) {
  Compiled c = CompileText("#TITLE <x>\n#CHANNEL 1\n#A t120 o4 l8 c\n");
  ASSERT_EQ(c.status, 0);
  // The stream starts at 16 + 4 + 2 + 8 + 4 = 34. Its six bytes are three for t120, two for c and
  // the End code; o4 and l8 write nothing themselves, but l8 makes the length 0x18.
  Bytes expected = Concat({Magic(),
                           {0x00, 0x01, 'x', 0x00},            // title and its pad byte
                           {0x00, 0x01},                       // channel count
                           {0, 0, 0, 0x22, 0, 0, 0, 0x06},     // stream at 34, 6 bytes
                           {0, 0, 0, 0x28},                    // extras at 40
                           {0x90, 0x00, 0xE5, 0x30, 0x18, 0xFF},
                           {0x00, 0x00, 0x00, 0x00}});         // no waves, no tables
  EXPECT_EQ(c.image.size(), 44u);
  EXPECT_EQ(Hex(c.image), Hex(expected));
}

TEST(SongImage, EvenTitleThreeChannelsWithWaveAndTables) {
  // Channel B is never written: it compiles as an empty channel.
  Compiled c = CompileText(
      "#TITLE <ab>\n#CHANNEL 3\n#TABLE 7,<1,-1>\n#WAV 2,<[32 -5,]>\n#TABLE 7,<>\n"
      "#A c\n#C r8\n");
  ASSERT_EQ(c.status, 0);
  // A wave record is its number, its value count, then one signed byte per value, so -5 is stored
  // as 0xFB.
  Bytes wave = {2, 32};
  wave.insert(wave.end(), 32, 0xFB);
  // Waves come before tables whatever their order in the source. Both tables numbered 7 are kept
  // in source order, the empty one as just number and count.
  Bytes expected = Concat({Magic(),
                           {0x00, 0x02, 'a', 'b'},
                           {0x00, 0x03},
                           {0, 0, 0, 0x32, 0, 0, 0, 0x03},   // A at 50: 30 30 FF
                           {0, 0, 0, 0x35, 0, 0, 0, 0x01},   // B at 53: FF
                           {0, 0, 0, 0x36, 0, 0, 0, 0x03},   // C at 54: 80 18 FF
                           {0, 0, 0, 0x39},                  // extras at 57
                           {0x30, 0x30, 0xFF}, {0xFF}, {0x80, 0x18, 0xFF},
                           {0x00, 0x01}, wave,
                           {0x00, 0x02}, {7, 2, 0x01, 0xFF}, {7, 0}});
  EXPECT_EQ(Hex(c.image), Hex(expected));
}

TEST(SongImage, GameboySongWithItsSetUpBytes) {
  // D's "(" steps by 1: under GAMEBOY the "v" step is 1 even before any "v".
  Compiled c = CompileText("#TITLE <gb>\n#CHANNEL 4\n#PRAGMA GAMEBOY\n#A t120 v15 c\n#D (\n");
  ASSERT_EQ(c.status, 0);
  // B and C have no block, yet get four set-up bytes before End. A's 12 bytes are those four,
  // three for t120, two for v15, two for c and End.
  Bytes expected = Concat({Magic(),
                           {0x00, 0x02, 'g', 'b'},
                           {0x00, 0x04},
                           {0, 0, 0, 58, 0, 0, 0, 12},
                           {0, 0, 0, 70, 0, 0, 0, 5},
                           {0, 0, 0, 75, 0, 0, 0, 5},
                           {0, 0, 0, 80, 0, 0, 0, 7},
                           {0, 0, 0, 87},
                           {0xFE, 0x0D, 0xF0, 0x03, 0x90, 0x00, 0xE3, 0x81, 0x0F, 0x30, 0x30, 0xFF},
                           {0xFE, 0x0D, 0xF0, 0x03, 0xFF},
                           {0xFE, 0x0E, 0xF0, 0x03, 0xFF},
                           {0xFE, 0x0F, 0x85, 0x01, 0x86, 0x01, 0xFF},
                           {0x00, 0x00, 0x00, 0x00}});
  EXPECT_EQ(Hex(c.image), Hex(expected));
}

TEST(SongImage, FamicomWaveStandsWhereThePragmaStands) {
  Compiled c = CompileText(
      "#TITLE <x>\n#CHANNEL 3\n#WAV 0,<[32 1,]>\n#PRAGMA FAMICOM\n#WAV 0,<[32 2,]>\n#C\n");
  ASSERT_EQ(c.status, 0);
  // Three wave records: the one before the pragma, the triangle, the one after.
  size_t waves_at = Big32(c.image, 18 + 2 + 2 + 3 * 8);
  // These are asserts because the reads below index into three records.
  ASSERT_EQ(c.image[waves_at], 0);
  ASSERT_EQ(c.image[waves_at + 1], 3);
  // Each record takes 2 + 32 = 34 bytes, so the records start at w, w + 34 and w + 68.
  const uint8_t* w = &c.image[waves_at + 2];
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[2], 1);
  // The steps are 16 apart, but the peak is 127 because 128 does not fit a signed byte; the trough
  // does reach -128.
  const int8_t triangle[32] = {0,   16,  32,  48,  64,  80,  96,  112,  127,  112, 96,
                               80,  64,  48,  32,  16,  0,   -16, -32,  -48,  -64, -80,
                               -96, -112, -128, -112, -96, -80, -64, -48, -32, -16};
  for (int k = 0; k < 32; ++k) EXPECT_EQ(static_cast<int8_t>(w[34 + 2 + k]), triangle[k]) << k;
  EXPECT_EQ(w[68 + 2], 2);
  // After the three records only the two-byte table count remains.
  EXPECT_EQ(c.image.size(), waves_at + 2 + 3 * 34 + 2);
}

TEST(SongImage, StatusAndOutputFollowTheResult) {
  SourceCompiler ok("#TITLE <x>\n#CHANNEL 1\n#A\n", 26);
  EXPECT_EQ(ok.CompileStatus(), 0);
  // CopyOutput takes no buffer size, so the caller must allocate OutputSize bytes first.
  Bytes image(static_cast<size_t>(ok.OutputSize()));
  EXPECT_TRUE(ok.CopyOutput(image.data()));
  EXPECT_EQ(Hex(Stream(image, 0)), "FF ");

  SourceCompiler failed("#CHANNEL 1\n#A\n", 14);
  EXPECT_EQ(failed.CompileStatus(), kNoChannelsOrTitle);
  EXPECT_EQ(failed.OutputSize(), 0);
  // A marker value shows that a refused copy leaves the caller's buffer alone.
  uint8_t untouched = 0x5A;
  EXPECT_FALSE(failed.CopyOutput(&untouched));
  EXPECT_EQ(untouched, 0x5A);

  // Null text has its own status, even with a positive length, and yields no output.
  SourceCompiler none(nullptr, 10);
  EXPECT_EQ(none.CompileStatus(), kNotCompiled);
  EXPECT_EQ(none.OutputSize(), 0);
}

}  // namespace
}  // namespace npdrx::test
