/*
 * Turns strings into set pixels of a Region and colours such regions with a gradient; shape and
 * colour stay separate steps, so one text region can be painted in several ways. Two faces serve
 * this: glyphs read from .hex files, found by code point after UTF-8 decoding, and a built-in 5 by
 * 7 table, found by single char. Both advance a pen from left to right and return the width
 * covered. A character without a glyph throws in either face, when measuring the .hex face as well
 * as when drawing.
 */
#include "tools/atlasgen/text.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace atlasgen {
namespace {

// Relies on well-formed UTF-8: the lead byte alone decides the length. The bytes E3 81 82 give
// extra = 2 and cp = 3, then 0xC1, then 0x3042.
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    // The bound on s.size() keeps a sequence cut off at the end of the text from reading past it;
    // i then steps beyond the end and the loop stops.
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

// 5 columns by 7 rows per character, '#' set.
struct SmallGlyph {
  char c;
  const char* rows[7];
};

// Holds just the characters listed, with few lower-case letters among them. A new text for this
// face may need new entries, each with exactly 7 rows of 5 characters, since DrawSmall reads them
// by fixed index.
constexpr SmallGlyph kSmall[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".####"}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// Throws instead of returning a blank, so a text with an unlisted character, such as 'a', stops
// the drawing at that point.
const SmallGlyph& FindSmall(char c) {
  for (const auto& g : kSmall)
    if (g.c == c) return g;
  throw std::runtime_error(std::string("no small glyph for '") + c + "'");
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

Unifont Unifont::Load(const std::string& latin_hex, const std::string& japanese_hex) {
  Unifont font;
  // Each line is a hexadecimal code point, a colon and the bitmap in hexadecimal digits. The digit
  // count tells the width: 32 digits are 16 rows of 8 pixels, 64 are 16 rows of 16. Lines without
  // a colon or of another length are skipped.
  auto add = [&](const std::string& path, bool cjk_only) {
    for (const std::string& line : ReadLines(path)) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const auto cp = static_cast<char32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
      // Keeps the second file from replacing the Latin glyphs of the first; from 0x2E80 up its
      // glyphs are taken.
      if (cjk_only && cp < 0x2E80) continue;
      const std::string bits = line.substr(colon + 1);
      Glyph g;
      if (bits.size() == 32) {
        g.width = 8;
        // The 8 bits move to the upper half so that column 0 is bit 0x8000 in both widths, which
        // is what Draw tests. The digits 18 become 0x1800, which sets columns 3 and 4.
        for (int r = 0; r < 16; ++r) g.rows[r] = static_cast<uint16_t>(std::stoul(bits.substr(r * 2, 2), nullptr, 16) << 8);
      } else if (bits.size() == 64) {
        g.width = 16;
        for (int r = 0; r < 16; ++r) g.rows[r] = static_cast<uint16_t>(std::stoul(bits.substr(r * 4, 4), nullptr, 16));
      } else {
        continue;
      }
      font.glyphs_[cp] = g;
    }
  };
  // The order decides who wins: a later glyph overwrites an earlier one of the same code point, so
  // the Japanese file must come second.
  add(latin_hex, false);
  add(japanese_hex, true);
  return font;
}

const Unifont::Glyph& Unifont::Find(char32_t c) const {
  const auto it = glyphs_.find(c);
  if (it == glyphs_.end()) throw std::runtime_error("Unifont has no glyph U+" + std::to_string(static_cast<uint32_t>(c)));
  return it->second;
}

// The pen moves by each glyph's own width, so one 8-pixel and one 16-pixel character return 24.
// The extra column of bold is not counted: it can fall into the first column of the next character
// or, after the last one, just outside the returned width. When Find throws, the characters before
// the missing one are already in the region.
int Unifont::Draw(Region& region, std::string_view utf8, int x, int y, bool bold) const {
  int pen = x;
  for (char32_t c : DecodeUtf8(utf8)) {
    const Glyph& g = Find(c);
    for (int r = 0; r < 16; ++r)
      for (int col = 0; col < g.width; ++col)
        if (g.rows[r] & (0x8000 >> col)) {
          region.put(pen + col, y + r);
          if (bold) region.put(pen + col + 1, y + r);
        }
    pen += g.width;
  }
  return pen - x;
}

// Adds the same advances as Draw, so the result can place a text before it is drawn; bold makes no
// difference to it.
int Unifont::Width(std::string_view utf8) const {
  int w = 0;
  for (char32_t c : DecodeUtf8(utf8)) w += Find(c).width;
  return w;
}

// With `thick` above 0 the blocks overlap their neighbours and reach that much beyond the returned
// width and the 7 * sy height.
int DrawSmall(Region& region, std::string_view text, int x, int y, int sx, int sy, int thick) {
  int pen = x;
  for (char c : text) {
    const SmallGlyph& g = FindSmall(c);
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < 5; ++col)
        if (g.rows[r][col] == '#') region.rect(pen + col * sx, y + r * sy, sx + thick, sy + thick);
    pen += 6 * sx;
  }
  // Takes off the empty sixth column after the last character. Two characters at sx = 2 move the
  // pen by 24 and return 22, the same as SmallWidth.
  return pen - x - sx;
}

// Must stay in step with the pen in DrawSmall. It looks no glyph up, so an unlisted character does
// not throw here.
int SmallWidth(std::string_view text, int sx) { return static_cast<int>(text.size()) * 6 * sx - sx; }

void PaintGradient(Layer& layer, const Region& region, Ramp ramp, int top, int bottom, int y0, int y1) {
  for (int y = 0; y < region.h; ++y) {
    // Rows above y0 take the top shade and rows below y1 the bottom one. The test also avoids a
    // division by zero: when y1 is not beyond y0, the whole region gets `top`.
    const double t = y1 > y0 ? std::clamp(double(y - y0) / (y1 - y0), 0.0, 1.0) : 0.0;
    // Adding 0.5 rounds to the nearest shade. From 14 to 6 over rows 0 to 8, row 3 has t = 0.375
    // and gets 11.
    const int shade = static_cast<int>(top + (bottom - top) * t + 0.5);
    for (int x = 0; x < region.w; ++x)
      if (region.has(x, y)) layer.set(x, y, Shade(ramp, shade));
  }
}

}  // namespace atlasgen
