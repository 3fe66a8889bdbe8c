#include "soundlib/compiler/preparation.h"

#include <array>

#include "soundlib/compiler/compile_status.h"

namespace npdrx::compiler {
namespace {

constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';

bool IsLineEnd(uint8_t b) { return b == kCr || b == kLf; }

// A '\' or the lead byte of a two-byte character takes the next byte with it, except that
// a line end and the end of the text are never swallowed: line numbers stay those of the
// editor, and a dangling escape or lead byte at the very end stays a lone byte while the
// terminator still lands inside the working copy.
// "#END" at p; stops at the first differing byte, so never reads past a zero.
bool IsEndMarker(const uint8_t* p) {
  static constexpr char kMarker[] = "#END";
  for (int k = 0; k < 4; ++k)
    if (p[k] != static_cast<uint8_t>(kMarker[k])) return false;
  return true;
}

bool TakesNextByte(uint8_t b, uint8_t next) {
  return (b == '\\' || b >= 0x80) && next != 0 && !IsLineEnd(next);
}

// Bytes the pass leaves alone outside comments: everything but line ends, the end of the
// text, escapes, lead bytes, tabs, braces and the '#' of "#END".
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[b] = true;
  plain['\\'] = plain['{'] = plain['}'] = plain['#'] = false;
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

class Preparation {
 public:
  explicit Preparation(uint8_t* copy) : p_(copy) {}

  PreparationResult Run() {
    // Locals, not members: stores through the byte pointer would force them back to memory.
    uint8_t* p = p_;
    size_t i = 0;
    int32_t depth = 0, line = 1;
    size_t line_start = 0;  // column = i - line_start + 1
    auto column = [&] { return static_cast<int32_t>(i - line_start + 1); };
    for (;;) {
      if (depth == 0) {
        while (kPlain[p[i]]) ++i;
      }
      uint8_t b = p[i];
      if (b == 0) break;
      if (IsLineEnd(b)) {
        if (b == kCr && p[i + 1] == kLf) {
          p[i + 1] = 0;
          i += 2;
        } else {
          p[i] = kCr;
          ++i;
        }
        ++line;
        line_start = i;
        continue;
      }
      if (TakesNextByte(b, p[i + 1])) {
        if (depth != 0) p[i] = p[i + 1] = 0;
        i += 2;
        continue;
      }
      if (depth == 0) {
        if (b == '}') return {kCloseBraceOutsideComment, line, column()};
        if (b == '#' && IsEndMarker(p + i)) break;
        if (b == '\t') p[i] = ' ';
        if (b == '{') {
          p[i] = 0;
          depth = 1;
        }
      } else {
        if (b == '{') ++depth;
        if (b == '}') --depth;
        p[i] = 0;
      }
      ++i;
    }
    // The end byte and the one after it (inside the copy: the copy ends in two zeros).
    p[i] = kLf;
    p[i + 1] = kLf;
    if (depth != 0) return {kCommentNotClosed, line, column()};
    return {0, 0, 0};
  }

 private:
  uint8_t* p_;
};

}  // namespace

PreparationResult PrepareText(uint8_t* copy) { return Preparation(copy).Run(); }

}  // namespace npdrx::compiler
