// Off-screen pictures and block transfers: the only way the game draws.
// Pure code (no SDL): 32-bit pixels 0x00RRGGBB, row-major, origin top-left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

using Pixel = uint32_t;
inline constexpr Pixel kBlack = 0x000000;
inline constexpr Pixel kWhite = 0xFFFFFF;
inline constexpr Pixel kInvalidPixel = 0xFFFFFFFF;  // GetPixel outside the bitmap

enum class Rop {
  SrcCopy,    // dest = src
  SrcErase,   // dest = src AND NOT dest
  SrcInvert,  // dest = src XOR dest
};

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, Pixel fill = kBlack);

  int width() const { return width_; }
  int height() const { return height_; }
  Pixel* row(int y) {
    ++writes_;
    return pixels_.data() + offset(y);
  }
  const Pixel* row(int y) const { return pixels_.data() + offset(y); }
  const std::vector<Pixel>& pixels() const { return pixels_; }
  std::vector<Pixel>& pixels() {
    ++writes_;
    return pixels_;
  }
  // How many times the pixels were handed out for writing (every BitBlt into the bitmap
  // counts).  While it stays the same the picture has not changed, so a window can skip
  // comparing it with what it last showed.
  uint64_t writes() const { return writes_; }

 private:
  std::size_t offset(int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  int width_ = 0;
  int height_ = 0;
  std::vector<Pixel> pixels_;
  uint64_t writes_ = 0;
};

// Copies the w by h rectangle at (sx, sy) of src onto (dx, dy) of dst with the raster
// operation.  Clipped against both bitmaps: nothing outside either is read or written.
void BitBlt(Bitmap& dst, int dx, int dy, int w, int h, const Bitmap& src, int sx, int sy, Rop rop);

// The pixel at (x, y), or kInvalidPixel outside the bitmap.
Pixel GetPixel(const Bitmap& bitmap, int x, int y);

}  // namespace gfx
