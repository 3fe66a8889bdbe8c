// First pass over the working copy: comments, escapes, tabs, line ends, the end marker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace npdrx::compiler {

struct PreparationResult {
  int32_t status;  // 0, kCloseBraceOutsideComment or kCommentNotClosed
  int32_t line;    // where the failure was found (1-based), 0 on success
  int32_t column;
  size_t text_end;  // where the LF LF terminator starts
};

// Rewrites `copy` in place. `copy` holds `length` bytes of source text followed by two zero
// bytes; afterwards every line ends in CR and the text ends in LF LF.
PreparationResult PrepareText(uint8_t* copy, size_t length);

}  // namespace npdrx::compiler
