#include "soundlib/compiler/preparation.h"

#include <array>
#include <cstring>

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

// Bytes a comment blanks without looking further: all but line ends, the end of the text,
// braces, escapes and lead bytes.
constexpr std::array<bool, 256> CommentPlainBytes() {
  std::array<bool, 256> plain{};
  for (int b = 1; b < 0x80; ++b) plain[b] = true;
  plain['\r'] = plain['\n'] = plain['\\'] = plain['{'] = plain['}'] = false;
  return plain;
}
constexpr std::array<bool, 256> kCommentPlain = CommentPlainBytes();

// True when one of the eight bytes in `w` is not plain: below 0x20, 0x80 or above, or one
// of '#', '\\', '{', '}'. Lets the pass skip ordinary text a word at a time.
bool HasSpecialByte(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  auto has_zero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  uint64_t below_space = (w - 0x20 * kOnes) & ~w & kHighs;
  return ((w & kHighs) | below_space | has_zero(w ^ ('#' * kOnes)) | has_zero(w ^ ('\\' * kOnes)) |
          has_zero(w ^ ('{' * kOnes)) | has_zero(w ^ ('}' * kOnes))) != 0;
}

// Bytes whose meaning a pairing takes away, outside comments and inside them.
constexpr std::array<bool, 256> MeaningfulBytes(bool in_comment) {
  std::array<bool, 256> meaningful{};
  meaningful['{'] = meaningful['}'] = meaningful['\\'] = true;
  if (!in_comment) meaningful['>'] = meaningful['#'] = true;
  return meaningful;
}
constexpr std::array<bool, 256> kMeaningful = MeaningfulBytes(false);
constexpr std::array<bool, 256> kMeaningfulInComment = MeaningfulBytes(true);

class Preparation {
 public:
  Preparation(uint8_t* copy, size_t length, std::vector<PairedByte>* paired, size_t max_paired)
      : p_(copy), length_(length), paired_(paired), max_paired_(max_paired) {}

  PreparationResult Run() {
    // Locals, not members: stores through the byte pointer would force them back to memory.
    uint8_t* p = p_;
    size_t i = 0;
    int32_t depth = 0, line = 1;
    int32_t comment_line = 0, comment_column = 0;
    size_t line_start = 0;  // column = i - line_start + 1
    auto column = [&] { return static_cast<int32_t>(i - line_start + 1); };
    for (;;) {
      if (depth == 0) {
        for (uint64_t w; i + 8 <= length_; i += 8) {
          std::memcpy(&w, p + i, 8);
          if (HasSpecialByte(w)) break;
        }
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
        if (b >= 0x80 && paired_ != nullptr && (depth == 0 ? kMeaningful : kMeaningfulInComment)[p[i + 1]] &&
            paired_->size() < max_paired_)
          paired_->push_back({i + 1, line, static_cast<int32_t>(i + 1 - line_start + 1)});
        if (depth != 0) p[i] = p[i + 1] = 0;
        i += 2;
        continue;
      }
      if (depth == 0) {
        if (b == '}') return {kCloseBraceOutsideComment, line, column(), i};
        if (b == '#' && IsEndMarker(p + i)) break;
        if (b == '\t') p[i] = ' ';
        if (b == '{') {
          p[i] = 0;
          depth = 1;
          comment_line = line;
          comment_column = column();
        }
      } else {
        if (b == '{') ++depth;
        if (b == '}') --depth;
        p[i] = 0;
        // The comment's ordinary bytes go in one stretch.
        if (depth != 0) {
          size_t run = i + 1;
          while (kCommentPlain[p[run]]) ++run;
          std::memset(p + i + 1, 0, run - i - 1);
          i = run;
          continue;
        }
      }
      ++i;
    }
    // The end byte and the one after it (inside the copy: the copy ends in two zeros).
    p[i] = kLf;
    p[i + 1] = kLf;
    if (depth != 0) return {kCommentNotClosed, line, column(), i, comment_line, comment_column};
    return {0, 0, 0, i};
  }

 private:
  uint8_t* p_;
  size_t length_;  // bytes of text before the two zero bytes
  std::vector<PairedByte>* paired_;
  size_t max_paired_;
};

}  // namespace

PreparationResult PrepareText(uint8_t* copy, size_t length, std::vector<PairedByte>* paired, size_t max_paired) {
  return Preparation(copy, length, paired, max_paired).Run();
}

int32_t EditorColumn(const uint8_t* copy, const uint8_t* text, size_t size, const uint8_t* line_start,
                     int32_t column) {
  size_t offset = static_cast<size_t>(line_start - copy);
  bool after_cr_lf = offset > 0 && offset < size && text[offset - 1] == '\r' && text[offset] == '\n';
  return after_cr_lf ? column - 1 : column;
}

}  // namespace npdrx::compiler
