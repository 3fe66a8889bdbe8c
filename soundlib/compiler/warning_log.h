// Where the passes put the warnings they find, with the reader's positions turned into the
// places a song writer's editor shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "soundlib/compiler/compile_warnings.h"
#include "soundlib/compiler/source_reader.h"

namespace npdrx::compiler {

class WarningLog {
 public:
  // `copy` is the working copy the reader's positions point into, `text` the text as given.
  WarningLog(const uint8_t* copy, const uint8_t* text, size_t size) : copy_(copy), text_(text), size_(size) {}

  // A text repeat reads its body again: the same warning at the same place is kept once.
  void Add(WarningKind kind, const ReaderPosition& where, std::string message);
  // The same at a place in the text as given (1-based line and byte column).
  void Add(WarningKind kind, int32_t line, int32_t column, std::string message);

  // In the order of their places in the text.
  std::vector<CompileWarning> Sorted() const;
  // How many more warnings were found than are kept: a hostile text could hold millions.
  size_t Dropped() const { return dropped_; }
  static constexpr size_t kMaxWarnings = 100;

 private:
  const uint8_t* copy_;
  const uint8_t* text_;
  size_t size_;
  std::vector<CompileWarning> warnings_;
  static constexpr size_t kMaxKeys = 1 << 16;
  std::unordered_set<uint64_t> seen_;
  size_t dropped_ = 0;
};

}  // namespace npdrx::compiler
