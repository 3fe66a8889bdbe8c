// First pass over the working copy: comments, escapes, tabs, line ends, the end marker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace npdrx::compiler {

struct PreparationResult {
  int32_t status;  // 0, kCloseBraceOutsideComment or kCommentNotClosed
  int32_t line;    // where the failure was found (1-based), 0 on success
  int32_t column;
  size_t text_end;  // where the LF LF terminator starts
  int32_t comment_line = 0;    // for kCommentNotClosed: where the comment left open began
  int32_t comment_column = 0;
};

// A byte that a lead byte of 0x80 or above took with it although it would have meant
// something on its own: a brace, a title's '>', a '\\', a '#'.
struct PairedByte {
  size_t offset;  // in the text
  int32_t line;
  int32_t column;  // 1-based, of the paired byte
};

// Rewrites `copy` in place. `copy` holds `length` bytes of source text followed by two zero
// bytes; afterwards every line ends in CR and the text ends in LF LF. When `paired` is not
// null, the first `max_paired` such bytes are added to it.
PreparationResult PrepareText(uint8_t* copy, size_t length, std::vector<PairedByte>* paired = nullptr,
                              size_t max_paired = 0);

// The 1-based byte column in the text as given of the byte at `column` (1-based) of the
// prepared line that starts at `line_start` in `copy`: a line after a CR LF starts at the
// zero the LF became, one byte before the editor's line.
int32_t EditorColumn(const uint8_t* copy, const uint8_t* text, size_t size, const uint8_t* line_start,
                     int32_t column);

}  // namespace npdrx::compiler
