/*
 * Turns two letter maps into ARGB pixels: SongIcons passes each map with its own note colour to
 * Draw, which looks up every letter through Colour.
 */
#include "tools/icongen/song_icons.h"

#include <cstddef>

namespace icongen {
namespace {

// One letter per pixel: . clear, k outline, w paper, g the folded corner, n the note,
// b bits, l lines of text.
constexpr const char* kCompiled[16] = {
    "..kkkkkkkkk.....",
    "..kwwwwwwwkk....",
    "..kwwwwwwwkgk...",
    "..kwwwwwwwkggk..",
    "..kwwwwwwwkkkkk.",
    "..kwwwwwnnwwwwk.",
    "..kwwwwwnwnnwwk.",
    "..kwwwwwnwwwnwk.",
    "..kwwwwwnwwwwwk.",
    "..kwwwnnnwwwwwk.",
    "..kwwnnnnwwwwwk.",
    "..kwwwnnwwwwwwk.",
    "..kwwwwwwwwwwwk.",
    "..kwbwbbwbwbbwk.",
    "..kwwwwwwwwwwwk.",
    "..kkkkkkkkkkkkk.",
};

constexpr const char* kSource[16] = {
    "..kkkkkkkkk.....",
    "..kwwwwwwwkk....",
    "..kwllllwwkgk...",
    "..kwwwwwwwkggk..",
    "..kwlllwwwkkkkk.",
    "..kwwwwwwwwnnwk.",
    "..kwllllwwwnwnk.",
    "..kwwwwwwwwnwwk.",
    "..kwllwwwwwnwwk.",
    "..kwwwwwwnnnwwk.",
    "..kwlllwnnnnwwk.",
    "..kwwwwwwnnwwwk.",
    "..kwllllllwwwwk.",
    "..kwwwwwwwwwwwk.",
    "..kwlllllwwwwwk.",
    "..kkkkkkkkkkkkk.",
};

// Only the note's colour varies between the icons; the rest of the palette is shared. Letters
// outside the palette, '.' among them, come out fully transparent.
uint32_t Colour(char c, uint32_t note) {
  switch (c) {
    case 'k': return 0xFF202028;
    case 'w': return 0xFFF4F4EC;
    case 'g': return 0xFFB8B8B0;
    case 'n': return note;
    case 'b': return 0xFF404850;
    case 'l': return 0xFF9098A8;
    default: return 0x00000000;
  }
}

// The parameter type admits only arrays of exactly 16 rows, but not their length: each string must
// hold at least 16 letters, or the inner loop reads past its end. Pixel (x, y) lands at y * 16 +
// x.
std::vector<uint32_t> Draw(const char* const (&rows)[16], uint32_t note) {
  std::vector<uint32_t> argb;
  argb.reserve(256);
  for (const char* row : rows)
    for (size_t x = 0; x < 16; ++x) argb.push_back(Colour(row[x], note));
  return argb;
}

}  // namespace

std::vector<SongIcon> SongIcons() {
  // The note is red in the compiled song's icon and blue in the source's.
  return {{"audio-x-drb", Draw(kCompiled, 0xFFD83048)}, {"audio-x-drx", Draw(kSource, 0xFF2878D8)}};
}

}  // namespace icongen
