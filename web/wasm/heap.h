// The module's memory allocator, behind malloc, free, calloc and realloc (heap.cpp).  The C
// library's own is a tenth of the module; this one does what the player needs in a fraction
// of that: free blocks are merged with free neighbours at once and kept in lists by size, so
// that songs opened and closed again and again reuse the same memory instead of growing it.
// Memory only ever grows at its end, as a module's does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace npdrx::web {

class Heap {
 public:
  // Blocks are aligned for any type (as max_align_t on the module).
  static constexpr size_t kAlign = 16;
  // `grow(atLeast)` adds at least that many bytes right after the current end of the memory
  // and returns how many it added (0 when it cannot).
  using Grow = size_t (*)(size_t atLeast);

  // The memory from `start` to `end` is the heap's, and grows through `grow`.
  constexpr Heap(uintptr_t start, uintptr_t end, Grow grow) : start_(start), end_(end), grow_(grow) {}

  void* Allocate(size_t bytes);
  void Free(void* block);
  // As realloc: the block keeps its first bytes, in place when it can.
  void* Resize(void* block, size_t bytes);

 private:
  struct Chunk;
  static constexpr int kBins = 128;

  bool Start();
  bool Extend(size_t bytes);
  Chunk* Take(size_t size);
  void Insert(Chunk* c);
  void Unlink(Chunk* c);
  // Cuts `c` (in use) down to `size`, freeing the rest when it is big enough for a block.
  void Trim(Chunk* c, size_t size);
  void Release(Chunk* c);

  uintptr_t start_, end_;
  Grow grow_;
  Chunk* sentinel_ = nullptr;  // the last header, marked in use, of size 0
  Chunk* bins_[kBins] = {};
  uint64_t nonEmpty_[kBins / 64] = {};
};

}  // namespace npdrx::web
