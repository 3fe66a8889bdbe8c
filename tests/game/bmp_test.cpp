// The BMP reader for the atlas carried in the program: exact pixels, and nothing outside
// the given bytes read for any malformed picture.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell/atlas_image.h"

namespace zenti {

extern const unsigned char kEmbeddedAtlas[];
extern const std::size_t kEmbeddedAtlasSize;

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A 3 by 2 picture, 8 bits, 4 palette entries, bottom-up unless height is negative.
std::vector<uint8_t> SmallBmp(int32_t height = 2, uint32_t colours = 4) {
  const size_t paletteBytes = 4 * (colours ? colours : 256);
  const size_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b(offset + 2 * 4, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, 3);
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  Put32(b, 46, colours);
  const uint8_t palette[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0x30, 0x20, 0x10, 0}, {0, 0, 255, 0}};
  for (uint32_t i = 0; i < 4 && i < paletteBytes / 4; ++i) std::memcpy(&b[54 + 4 * i], palette[i], 4);
  // Stored rows (padded to 4 bytes): first the bottom row of a bottom-up picture.
  const uint8_t rows[2][4] = {{2, 3, 1, 0}, {0, 1, 2, 0}};
  std::memcpy(&b[offset], rows[0], 4);
  std::memcpy(&b[offset + 4], rows[1], 4);
  return b;
}

TEST(BmpReader, DecodesPaletteAndRowOrder) {
  for (int32_t height : {2, -2}) {
    const std::vector<uint8_t> b = SmallBmp(height);
    gfx::Bitmap out;
    ASSERT_TRUE(DecodeBmp(b.data(), b.size(), out)) << height;
    ASSERT_EQ(out.width(), 3);
    ASSERT_EQ(out.height(), 2);
    const int top = height > 0 ? 1 : 0;  // which stored row is the picture's top
    const std::vector<gfx::Pixel> stored[2] = {{0x102030, 0xFF0000, 0xFFFFFF}, {0x000000, 0xFFFFFF, 0x102030}};
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(gfx::GetPixel(out, x, 0), stored[top][static_cast<size_t>(x)]) << height;
      EXPECT_EQ(gfx::GetPixel(out, x, 1), stored[1 - top][static_cast<size_t>(x)]) << height;
    }
  }
}

TEST(BmpReader, IndexPastAShortPaletteIsBlack) {
  std::vector<uint8_t> b = SmallBmp(2, 2);  // entries 2 and 3 are not in the palette
  gfx::Bitmap out;
  ASSERT_TRUE(DecodeBmp(b.data(), b.size(), out));
  EXPECT_EQ(gfx::GetPixel(out, 0, 1), gfx::kBlack);
}

TEST(BmpReader, RejectsMalformedPictures) {
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
  };
  const Case cases[] = {
      {"magic", 0, 'X', 1},          {"offset past the end", 10, 0xFFFFFFF0u, 4},
      {"header size", 14, 12, 4},    {"header larger than file", 14, 0x7FFFFFFF, 4},
      {"width 0", 18, 0, 4},         {"negative width", 18, 0xFFFFFFFFu, 4},
      {"huge width", 18, 100000, 4}, {"height 0", 22, 0, 4},
      {"huge height", 22, 0x80000000u, 4},
      {"planes", 26, 2, 2},          {"bits", 28, 4, 2},
      {"compressed", 30, 1, 4},      {"palette too large", 46, 257, 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = SmallBmp();
    if (c.bytes == 1) b[c.at] = static_cast<uint8_t>(c.value);
    else if (c.bytes == 2) Put16(b, c.at, c.value);
    else Put32(b, c.at, c.value);
    gfx::Bitmap out(1, 1);
    EXPECT_FALSE(DecodeBmp(b.data(), b.size(), out)) << c.what;
    EXPECT_EQ(out.width(), 1) << c.what;  // left untouched
  }
}

TEST(BmpReader, RejectsEveryTruncation) {
  const std::vector<uint8_t> whole = SmallBmp();
  for (size_t n = 0; n < whole.size(); ++n) {
    // A copy of exactly n bytes, so a read past it is caught by the sanitizers.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    gfx::Bitmap out;
    EXPECT_FALSE(DecodeBmp(cut.data(), cut.size(), out)) << n;
  }
  gfx::Bitmap out;
  EXPECT_FALSE(DecodeBmp(nullptr, 0, out));
}

TEST(BmpReader, EmbeddedAtlasDecodes) {
  const gfx::Bitmap atlas = LoadEmbeddedAtlas();
  EXPECT_EQ(atlas.width(), kAtlasWidth);
  EXPECT_EQ(atlas.height(), kAtlasHeight);
  if (kEmbeddedAtlasSize == 0) GTEST_SKIP() << "no atlas picture was carried into this build";
  gfx::Bitmap decoded;
  ASSERT_TRUE(DecodeBmp(kEmbeddedAtlas, kEmbeddedAtlasSize, decoded));
  EXPECT_EQ(decoded.pixels(), atlas.pixels());
  EXPECT_EQ(gfx::GetPixel(decoded, 256, 512), gfx::kBlack);  // the status line's background
}

}  // namespace
}  // namespace zenti
