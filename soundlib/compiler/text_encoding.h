// What a text that does not compile may really be: DRX is read byte by byte, so a UTF-16
// file ends at its first zero byte and a UTF-8 byte-order mark is read as header text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace npdrx::compiler {

enum class TextEncoding {
  kBytes,               // ASCII, UTF-8 or any other byte encoding: what the compiler reads
  kUtf8ByteOrderMark,   // starts with EF BB BF
  kUtf16LittleEndian,   // FF FE, or every second byte zero after text bytes
  kUtf16BigEndian,      // FE FF, or every second byte zero before text bytes
};

TextEncoding GuessEncoding(const uint8_t* text, size_t size);

}  // namespace npdrx::compiler
