/*
 * Turns the BMP bytes embedded in the program into a gfx::Bitmap with red in bits 16 to 23, green
 * in 8 to 15 and blue in 0 to 7. LoadEmbeddedAtlas passes the array to DecodeBmp and falls back to
 * a plain picture on refusal. DecodeBmp checks the header, the palette and the pixel area against
 * the size before reading each, so its copying loops need no bounds tests.
 */
#include "game/shell/atlas_image.h"

#include <array>

namespace zenti {

extern const unsigned char kEmbeddedAtlas[];
extern const std::size_t kEmbeddedAtlasSize;

namespace {

uint32_t ReadU16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t ReadU32(const uint8_t* p) {
  // The top byte is widened first because 128 or more shifted by 24 would not fit a signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr int32_t kMaxSide = 16384;  // far beyond any picture of the game; bounds memory

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, gfx::Bitmap& out) {
  if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize) return false;
  if (data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelOffset = ReadU32(data + 10);
  const uint8_t* info = data + kFileHeaderSize;
  const uint32_t infoSize = ReadU32(info);
  const int32_t width = static_cast<int32_t>(ReadU32(info + 4));
  const int32_t rawHeight = static_cast<int32_t>(ReadU32(info + 8));
  const uint32_t planes = ReadU16(info + 12);
  const uint32_t bpp = ReadU16(info + 14);
  const uint32_t compression = ReadU32(info + 16);
  uint32_t colours = ReadU32(info + 32);

  // Longer info headers are accepted, and the palette is then found after their full length. The
  // subtraction cannot wrap, as size is at least 54 here.
  if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderSize) return false;
  if (planes != 1 || compression != 0) return false;
  if (bpp != 8 && bpp != 24 && bpp != 32) return false;
  // Bounding the height below also makes the negation that follows safe from overflow.
  if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide ||
      rawHeight > kMaxSide)
    return false;
  const bool bottomUp = rawHeight > 0;
  const int32_t height = bottomUp ? rawHeight : -rawHeight;

  std::array<gfx::Pixel, 256> palette{};  // indices past the palette read black
  if (bpp == 8) {
    // In a BMP, a count of 0 stands for the full 256 entries.
    if (colours == 0) colours = 256;
    if (colours > 256) return false;
    const size_t paletteStart = kFileHeaderSize + infoSize;
    if (paletteStart + 4ull * colours > size) return false;
    for (uint32_t i = 0; i < colours; ++i) {
      const uint8_t* e = data + paletteStart + 4 * i;  // blue, green, red, reserved
      palette[i] = (static_cast<gfx::Pixel>(e[2]) << 16) | (e[1] << 8) | e[0];
    }
  }

  const size_t bytesPerPixel = bpp / 8;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, stored as 16.
  const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
  // The offset is tested first, so that size - pixelOffset cannot wrap round.
  if (pixelOffset > size || stride * static_cast<size_t>(height) > size - pixelOffset)
    return false;

  gfx::Bitmap picture(width, height);
  for (int32_t y = 0; y < height; ++y) {
    // A positive height means the last row is stored first: with height 3, y 0 reads stored row 2.
    const uint8_t* src = data + pixelOffset + stride * (bottomUp ? height - 1 - y : y);
    gfx::Pixel* dst = picture.row(y);
    for (int32_t x = 0; x < width; ++x) {
      if (bpp == 8) {
        dst[x] = palette[src[x]];
      } else {
        const uint8_t* p = src + bytesPerPixel * x;
        dst[x] = (static_cast<gfx::Pixel>(p[2]) << 16) | (p[1] << 8) | p[0];
      }
    }
  }
  out = std::move(picture);
  return true;
}

gfx::Bitmap LoadEmbeddedAtlas() {
  gfx::Bitmap atlas;
  if (!DecodeBmp(kEmbeddedAtlas, kEmbeddedAtlasSize, atlas))
    atlas = gfx::Bitmap(kAtlasWidth, kAtlasHeight, gfx::kWhite);
  return atlas;
}

}  // namespace zenti
