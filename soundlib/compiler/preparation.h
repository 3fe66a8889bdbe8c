// First pass over the working copy: comments, escapes, tabs, line ends, the end marker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace npdrx::compiler {

struct PreparationResult {
  int32_t status;  // 0, kCloseBraceOutsideComment or kCommentNotClosed
  int32_t line;    // where the failure was found (1-based), 0 on success
  int32_t column;
};

// Rewrites `copy` in place. `copy` holds the source text followed by at least two zero
// bytes; afterwards every line ends in CR and the text ends in LF LF.
PreparationResult PrepareText(uint8_t* copy);

}  // namespace npdrx::compiler
