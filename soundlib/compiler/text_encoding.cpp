#include "soundlib/compiler/text_encoding.h"

#include <algorithm>

namespace npdrx::compiler {

TextEncoding GuessEncoding(const uint8_t* text, size_t size) {
  if (text == nullptr) return TextEncoding::kBytes;
  if (size >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) return TextEncoding::kUtf8ByteOrderMark;
  if (size >= 2 && text[0] == 0xFF && text[1] == 0xFE) return TextEncoding::kUtf16LittleEndian;
  if (size >= 2 && text[0] == 0xFE && text[1] == 0xFF) return TextEncoding::kUtf16BigEndian;
  // Without a mark: songs are mostly ASCII, so UTF-16 shows as a zero in one byte of
  // nearly every pair and almost never in the other.
  size_t pairs = std::min<size_t>(size / 2, 256);
  if (pairs < 2) return TextEncoding::kBytes;
  size_t zero_first = 0, zero_second = 0;
  for (size_t k = 0; k < pairs; ++k) {
    zero_first += text[2 * k] == 0;
    zero_second += text[2 * k + 1] == 0;
  }
  if (zero_second * 4 >= pairs * 3 && zero_first * 8 <= pairs) return TextEncoding::kUtf16LittleEndian;
  if (zero_first * 4 >= pairs * 3 && zero_second * 8 <= pairs) return TextEncoding::kUtf16BigEndian;
  return TextEncoding::kBytes;
}

}  // namespace npdrx::compiler
