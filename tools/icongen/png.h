// A minimal PNG writer: 8-bit RGBA, the image data in stored (uncompressed) deflate blocks,
// so it needs no compression library.  Icons are small; their size does not matter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icongen {

// The PNG file of a width by height picture given as 0xAARRGGBB pixels, row by row.
std::vector<uint8_t> PngBytes(int width, int height, const std::vector<uint32_t>& argb);

// Writes `bytes` to `path`; false when the file cannot be written.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace icongen
