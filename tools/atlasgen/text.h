// Text as shape regions: GNU Unifont (8x16 Latin, 16x16 Japanese) and a small 5x7 face
// of our own for the tagline and the large scaled titles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tools/atlasgen/paint.h"

namespace atlasgen {

class Unifont {
 public:
  // Reads the two .hex files of the Unifont package; Japanese-style glyphs win for CJK.
  // Throws std::runtime_error naming the file when one cannot be read.
  static Unifont Load(const std::string& latin_hex, const std::string& japanese_hex);

  // Sets the text's pixels in the region with the top-left corner at (x, y); returns the width.
  // `bold` doubles every stroke one pixel to the right, which reads better on the small screen.
  int Draw(Region& region, std::string_view utf8, int x, int y, bool bold) const;
  int Width(std::string_view utf8) const;

 private:
  struct Glyph {
    int width = 8;
    uint16_t rows[16] = {};
  };
  const Glyph& Find(char32_t c) const;
  std::map<char32_t, Glyph> glyphs_;
};

// The 5x7 face: each dot becomes an sx by sy block, characters are 6 dots apart; `thick` widens
// every block to the right and downwards for heavier strokes.
int DrawSmall(Region& region, std::string_view text, int x, int y, int sx = 1, int sy = 1, int thick = 0);
int SmallWidth(std::string_view text, int sx = 1);

// Paints the region with a vertical ramp gradient from `top` to `bottom` shade between rows y0 and y1.
void PaintGradient(Layer& layer, const Region& region, Ramp ramp, int top, int bottom, int y0, int y1);

}  // namespace atlasgen
