// How many terminal cells a character takes, and UTF-8 decoding that never trusts its input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace npdrx {

struct Utf8Char {
  char32_t code;  // the code point; the lone byte's value when not valid
  int bytes;      // 1 to 4; 1 for a byte that starts no valid sequence
  bool valid;     // false: a stray continuation byte, a cut-short, overlong or surrogate sequence
};

// The character that starts at `p`, reading at most `available` (at least 1) bytes.
Utf8Char DecodeUtf8(const uint8_t* p, size_t available);

// Cells a terminal gives the code point: 2 for East Asian wide and fullwidth characters,
// 0 for combining marks and zero-width joiners, else 1.
int DisplayWidth(char32_t code);

}  // namespace npdrx
