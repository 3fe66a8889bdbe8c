/*
 * Decodes UTF-8 one character at a time and looks up how many terminal cells a code point takes.
 * The two steps are independent: the decoder hands back a code point, and the width lookup
 * searches two range tables for it, zero width first.
 */
#include "soundlib/compiler/display_width.h"

#include <algorithm>
#include <iterator>

#include "soundlib/compiler/display_width_table.h"

namespace npdrx {
namespace {

template <size_t N>
bool InRanges(const display_width::CodeRange (&ranges)[N], char32_t code) {
  const display_width::CodeRange* end = ranges + N;
  // Finds the first range that starts above the code, so the range before it is the one candidate.
  // This needs the ranges sorted by start and free of overlap.
  const display_width::CodeRange* r = std::upper_bound(
      ranges, end, code, [](char32_t c, const display_width::CodeRange& range) { return c < range.first; });
  return r != ranges && code <= r[-1].last;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Char DecodeUtf8(const uint8_t* p, size_t available) {
  const Utf8Char lone = {p[0], 1, false};
  uint8_t lead = p[0];
  if (lead < 0x80) return {lead, 1, true};
  int length;
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return lone;  // a continuation byte, or a lead that only overlong or too large forms use
  }
  if (available < static_cast<size_t>(length)) return lone;
  for (int k = 1; k < length; ++k) {
    if (!IsContinuation(p[k])) return lone;
    code = code << 6 | (p[k] & 0x3F);
  }
  // Indexed by length, the smallest code that needs that many bytes: E0 80 80 decodes to 0, below
  // 0x800, and is refused.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return lone;
  return {code, length, true};
}

int DisplayWidth(char32_t code) {
  if (code < 0x300) return 1;  // the common case, below every range
  if (InRanges(display_width::kZeroWidthRanges, code)) return 0;
  if (InRanges(display_width::kWideRanges, code)) return 2;
  return 1;
}

}  // namespace npdrx
