// The sprite atlas picture: decoding the BMP carried in the program into a Bitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/bitmap.h"

namespace zenti {

inline constexpr int kAtlasWidth = 528;
inline constexpr int kAtlasHeight = 1812;

// Decodes an uncompressed BMP of 8 bits per pixel (palette) or 24/32 bits.  Returns false,
// leaving `out` untouched, for anything malformed or truncated: no byte outside `data` is read.
bool DecodeBmp(const uint8_t* data, size_t size, gfx::Bitmap& out);

// The atlas carried in the program; a white 528 by 1812 picture when it is missing or
// cannot be decoded (the game then runs, showing nothing but what is drawn in white).
gfx::Bitmap LoadEmbeddedAtlas();

}  // namespace zenti
