#include "soundlib/compiler/preparation.h"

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

class Preparation {
 public:
  explicit Preparation(uint8_t* copy) : p_(copy) {}

  PreparationResult Run() {
    while (p_[i_] != 0) {
      if (IsLineEnd(p_[i_])) {
        LineEnd();
      } else if (depth_ == 0) {
        if (p_[i_] == '}') return {kCloseBraceOutsideComment, line_, column_};
        if (IsEndMarker(p_ + i_)) break;
        OutsideComment();
      } else {
        InsideComment();
      }
    }
    // The end byte and the one after it (inside the copy: the copy ends in two zeros).
    p_[i_] = kLf;
    p_[i_ + 1] = kLf;
    if (depth_ != 0) return {kCommentNotClosed, line_, column_};
    return {0, 0, 0};
  }

 private:
  void Advance(size_t n) {
    i_ += n;
    column_ += static_cast<int32_t>(n);
  }

  // LF becomes CR; CR LF becomes CR and a zero byte; a lone CR stays. Each is one line end.
  void LineEnd() {
    if (p_[i_] == kCr && p_[i_ + 1] == kLf) {
      p_[i_ + 1] = 0;
      i_ += 2;
    } else {
      p_[i_] = kCr;
      ++i_;
    }
    ++line_;
    column_ = 1;
  }

  void OutsideComment() {
    uint8_t b = p_[i_];
    if (TakesNextByte(b, p_[i_ + 1])) {
      Advance(2);
      return;
    }
    if (b == '\t') {
      p_[i_] = ' ';
    } else if (b == '{') {
      p_[i_] = 0;
      depth_ = 1;
    }
    Advance(1);
  }

  void InsideComment() {
    uint8_t b = p_[i_];
    if (TakesNextByte(b, p_[i_ + 1])) {
      p_[i_] = 0;
      p_[i_ + 1] = 0;
      Advance(2);
      return;
    }
    if (b == '{') ++depth_;
    if (b == '}') --depth_;
    p_[i_] = 0;
    Advance(1);
  }

  uint8_t* p_;
  size_t i_ = 0;
  int32_t depth_ = 0;
  int32_t line_ = 1;
  int32_t column_ = 1;
};

}  // namespace

PreparationResult PrepareText(uint8_t* copy) { return Preparation(copy).Run(); }

}  // namespace npdrx::compiler
