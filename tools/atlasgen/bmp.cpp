/*
 * Turns an indexed picture into a complete BMP in memory, then writes that buffer to disk in one
 * call. The two little-endian helpers emit the headers field by field, the palette follows, and
 * the pixel rows come last. The order of the pushes is the file layout, so moving one shifts
 * everything after it.
 */
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tools/atlasgen/atlas.h"

namespace atlasgen {
namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

std::vector<uint8_t> BmpBytes(const Layer& image) {
  // BMP rows are padded to a multiple of four bytes: width 108 stays 108, 109 would take 112.
  const uint32_t stride = (static_cast<uint32_t>(image.w) + 3) & ~3u;
  // Comes to 1078, which holds only while Palette() yields 256 entries.
  const uint32_t pixel_offset = 14 + 40 + 256 * 4;
  const uint32_t image_size = stride * static_cast<uint32_t>(image.h);
  std::vector<uint8_t> b;
  b.reserve(pixel_offset + image_size);
  b.push_back('B');
  b.push_back('M');
  Put32(b, pixel_offset + image_size);
  Put32(b, 0);
  Put32(b, pixel_offset);
  Put32(b, 40);  // BITMAPINFOHEADER
  Put32(b, static_cast<uint32_t>(image.w));
  Put32(b, static_cast<uint32_t>(image.h));  // positive: rows stored bottom-up
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);  // uncompressed
  Put32(b, image_size);
  Put32(b, 2835);  // 72 dpi
  Put32(b, 2835);
  Put32(b, 256);
  Put32(b, 0);
  for (const Rgb& c : Palette()) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    b.push_back(0);
  }
  for (int y = image.h - 1; y >= 0; --y) {
    for (int x = 0; x < image.w; ++x) b.push_back(image.at(x, y));
    for (uint32_t x = image.w; x < stride; ++x) b.push_back(0);
  }
  return b;
}

void WriteBmp(const std::string& path, const Layer& image) {
  const std::vector<uint8_t> b = BmpBytes(image);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f || std::fwrite(b.data(), 1, b.size(), f.get()) != b.size()) throw std::runtime_error("cannot write " + path);
}

}  // namespace atlasgen
