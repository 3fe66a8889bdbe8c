// Readers for the committed game data, written from the file formats so that the tests do not
// trust the generators they check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets_test {

std::string AssetPath(const std::string& name);  // game/assets/<name> in the source tree
std::vector<uint8_t> ReadFile(const std::string& path);

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
  bool white() const { return r == 255 && g == 255 && b == 255; }
  bool black() const { return r == 0 && g == 0 && b == 0; }
};

// An 8-bit palettised BMP, expanded to colours, rows top-down.
struct IndexedBmp {
  int width = 0, height = 0, bits = 0, compression = -1, palette_size = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// Parses the file; on a malformed file sets `error` and returns what it had.
IndexedBmp ParseBmp(const std::vector<uint8_t>& bytes, std::string* error);

struct Wave {
  int format = 0, channels = 0, sample_rate = 0, bits = 0;
  std::vector<int16_t> samples;
  double seconds() const { return sample_rate ? double(samples.size()) / sample_rate : 0; }
};
Wave ParseWave(const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace assets_test
