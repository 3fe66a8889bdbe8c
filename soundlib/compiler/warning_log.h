// Where the passes put the warnings they find, with the reader's positions turned into the
// places a song writer's editor shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

  // In the order of their places in the text; those at the same place in the order found.
  std::vector<CompileWarning> Sorted() const { return warnings_; }
  // How many more warnings were found than are kept: a hostile text could hold millions.
  size_t Dropped() const { return dropped_; }
  static constexpr size_t kMaxWarnings = 100;

 private:
  const uint8_t* copy_;
  const uint8_t* text_;
  size_t size_;
  std::vector<CompileWarning> warnings_;
  static constexpr size_t kMaxKeys = 1 << 16;
  // The places already warned about: open addressing over a table kept at most half full.
  // (std::unordered_set costs the browser's module several kilobytes for the same.)
  class KeySet {
   public:
    size_t size() const { return size_; }
    bool Contains(uint64_t key) const;
    // False when the key was there already.
    bool Insert(uint64_t key);

   private:
    static constexpr uint64_t kEmpty = ~uint64_t{0};  // a slot's mark; that key itself is kept aside
    size_t SlotOf(uint64_t key) const;  // where the key is, or the free slot it would take
    std::vector<uint64_t> slots_;
    size_t size_ = 0;
    bool has_empty_key_ = false;
  };
  KeySet seen_;
  size_t dropped_ = 0;
};

}  // namespace npdrx::compiler
