/*
 * Decodes bitmap and wave files from raw bytes held in memory. ReadFile loads the bytes, and the
 * parsers check sizes before picking little-endian fields out with Le. A failure is told through
 * `error`, which stays untouched on success, so callers pass an empty string and test it
 * afterwards.
 */
#include "tests/assets/asset_files.h"

#include <fstream>
#include <iterator>

namespace assets_test {
namespace {

// Starts from the highest byte: 34 12 (hex) with n = 2 gives 0x12, then 0x1234. The caller checks
// the range.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

}  // namespace

std::string AssetPath(const std::string& name) { return std::string(NPDRX_ASSETS_DIR) + "/" + name; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector, which both parsers refuse.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

IndexedBmp ParseBmp(const std::vector<uint8_t>& b, std::string* error) {
  IndexedBmp bmp;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
    *error = "not a BMP file";
    return bmp;
  }
  const uint32_t offset = Le(b, 10, 4), header = Le(b, 14, 4);
  bmp.width = static_cast<int32_t>(Le(b, 18, 4));
  const auto raw_height = static_cast<int32_t>(Le(b, 22, 4));
  bmp.height = raw_height < 0 ? -raw_height : raw_height;
  bmp.bits = static_cast<int>(Le(b, 28, 2));
  bmp.compression = static_cast<int>(Le(b, 30, 4));
  const uint32_t used = Le(b, 46, 4);
  // A stored count of zero stands for the full 256 colours.
  bmp.palette_size = bmp.bits == 8 ? (used == 0 ? 256 : static_cast<int>(used)) : 0;
  if (header < 40 || bmp.bits != 8 || bmp.compression != 0 || bmp.width <= 0) {
    *error = "not an uncompressed 8-bit BMP";
    return bmp;
  }
  const size_t palette_at = 14 + header;
  // Rows are padded to four bytes: a width of 5 takes 8, while 528 stays 528.
  const size_t stride = (static_cast<size_t>(bmp.width) + 3) & ~size_t{3};
  if (palette_at + 4 * static_cast<size_t>(bmp.palette_size) > offset || offset + stride * bmp.height > b.size()) {
    *error = "BMP is truncated";
    return bmp;
  }
  bmp.pixels.resize(static_cast<size_t>(bmp.width) * bmp.height);
  for (int y = 0; y < bmp.height; ++y) {
    // A positive height means rows stored bottom-up: with 1812 rows, y = 0 reads file row 1811.
    const int file_row = raw_height > 0 ? bmp.height - 1 - y : y;
    for (int x = 0; x < bmp.width; ++x) {
      const uint8_t index = b[offset + file_row * stride + x];
      if (index >= bmp.palette_size) {
        *error = "pixel index beyond the palette";
        return bmp;
      }
      const size_t p = palette_at + 4 * static_cast<size_t>(index);
      // Palette entries are stored blue, green, red.
      bmp.pixels[static_cast<size_t>(y) * bmp.width + x] = {b[p + 2], b[p + 1], b[p]};
    }
  }
  return bmp;
}

Wave ParseWave(const std::vector<uint8_t>& b, std::string* error) {
  Wave w;
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
    *error = "not a RIFF WAVE file";
    return w;
  }
  // The RIFF size leaves out its own eight-byte header.
  if (Le(b, 4, 4) + 8 != b.size()) {
    *error = "RIFF size does not match the file";
    return w;
  }
  bool have_format = false, have_data = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const uint32_t size = Le(b, at + 4, 4);
    if (at + 8 + size > b.size()) {
      *error = "chunk " + id + " runs past the end";
      return w;
    }
    if (id == "fmt " && size >= 16) {
      w.format = static_cast<int>(Le(b, at + 8, 2));
      w.channels = static_cast<int>(Le(b, at + 10, 2));
      w.sample_rate = static_cast<int>(Le(b, at + 12, 4));
      w.bits = static_cast<int>(Le(b, at + 22, 2));
      have_format = true;
    } else if (id == "data" && have_format && w.bits == 16) {
      // Samples are two bytes each; an odd last byte is dropped.
      for (uint32_t i = 0; i + 1 < size; i += 2) w.samples.push_back(static_cast<int16_t>(Le(b, at + 8 + i, 2)));
      have_data = true;
    }
    // Chunks start on even offsets, so a size of 5 advances 14 bytes.
    at += 8 + size + (size & 1);
  }
  if (!have_format || !have_data) *error = "missing fmt or data chunk";
  return w;
}

}  // namespace assets_test
