#include "web/wasm/heap.h"

#include <bit>
#include <cstring>

namespace npdrx::web {

// Every block follows its chunk's header: the size of the chunk before (0 for the first) and
// its own size, a multiple of kAlign whose lowest bit is set while the chunk is in use.  The
// size before is always kept, so that a freed chunk finds its neighbours on both sides.
struct Heap::Chunk {
  size_t before;
  size_t sizeAndUse;
  // A free chunk's links in its bin, where the block's bytes would be.
  Chunk* next;
  Chunk* prev;

  static constexpr size_t kHeader = 2 * sizeof(size_t);
  static constexpr size_t kInUse = 1;
  // The header and the two links.
  static constexpr size_t kMin = (kHeader + 2 * sizeof(void*) + kAlign - 1) & ~(kAlign - 1);

  static Chunk* At(uintptr_t address) { return reinterpret_cast<Chunk*>(address); }
  static Chunk* Of(void* block) { return At(reinterpret_cast<uintptr_t>(block) - kHeader); }
  // The chunk that holds `bytes`, or 0 when no memory could.
  static size_t For(size_t bytes) {
    if (bytes > SIZE_MAX / 2) return 0;
    const size_t size = (bytes + kHeader + kAlign - 1) & ~(kAlign - 1);
    return size < kMin ? kMin : size;
  }

  uintptr_t Address() const { return reinterpret_cast<uintptr_t>(this); }
  size_t Size() const { return sizeAndUse & ~(kAlign - 1); }
  bool InUse() const { return sizeAndUse & kInUse; }
  void* Block() { return reinterpret_cast<void*>(Address() + kHeader); }
  Chunk* Next() const { return At(Address() + Size()); }
  Chunk* Prev() const { return At(Address() - before); }
  void Set(size_t size, bool inUse) {
    sizeAndUse = size | (inUse ? kInUse : 0);
    Next()->before = size;
  }
};

namespace {

// Four bins per power of two: a bin's chunks are all larger than those of the bins below it.
int BinOf(size_t size) {
  const int log2 = std::bit_width(size) - 1;
  const int bin = (log2 - 4) * 4 + static_cast<int>((size >> (log2 - 2)) & 3);
  return bin < 127 ? bin : 127;
}

}  // namespace

bool Heap::Start() {
  const uintptr_t first = ((start_ + Chunk::kHeader + kAlign - 1) & ~(kAlign - 1)) - Chunk::kHeader;
  while (first + Chunk::kHeader > end_) {
    const size_t added = grow_(Chunk::kHeader + kAlign);
    if (!added) return false;
    end_ += added;
  }
  sentinel_ = Chunk::At(first);
  sentinel_->before = 0;
  sentinel_->sizeAndUse = Chunk::kInUse;
  return true;
}

// Makes a free chunk of at least `size` at the end, with the free chunk already there.
bool Heap::Extend(size_t size) {
  Chunk* c = sentinel_;
  const size_t tail = c->before && !c->Prev()->InUse() ? c->before : 0;
  auto room = [&] { return (end_ - c->Address() - Chunk::kHeader) & ~(kAlign - 1); };
  while (tail + room() < size) {
    const size_t added = grow_(size - tail - room() + Chunk::kHeader + kAlign);
    if (!added) return false;
    end_ += added;
  }
  const size_t grown = room();
  sentinel_ = Chunk::At(c->Address() + grown);
  sentinel_->sizeAndUse = Chunk::kInUse;
  c->Set(grown, true);
  Release(c);
  return true;
}

void Heap::Insert(Chunk* c) {
  const int bin = BinOf(c->Size());
  c->prev = nullptr;
  c->next = bins_[bin];
  if (c->next) c->next->prev = c;
  bins_[bin] = c;
  nonEmpty_[bin / 64] |= uint64_t{1} << (bin % 64);
}

void Heap::Unlink(Chunk* c) {
  const int bin = BinOf(c->Size());
  if (c->prev)
    c->prev->next = c->next;
  else
    bins_[bin] = c->next;
  if (c->next) c->next->prev = c->prev;
  if (!bins_[bin]) nonEmpty_[bin / 64] &= ~(uint64_t{1} << (bin % 64));
}

Heap::Chunk* Heap::Take(size_t size) {
  const int bin = BinOf(size);
  for (Chunk* c = bins_[bin]; c; c = c->next) {
    if (c->Size() >= size) {
      Unlink(c);
      return c;
    }
  }
  // Any chunk of a later bin is large enough.
  for (int word = (bin + 1) / 64; word < kBins / 64; ++word) {
    uint64_t bits = nonEmpty_[word];
    if (word == (bin + 1) / 64) bits &= ~uint64_t{0} << ((bin + 1) % 64);
    if (bits) {
      Chunk* c = bins_[word * 64 + std::countr_zero(bits)];
      Unlink(c);
      return c;
    }
  }
  return nullptr;
}

void Heap::Trim(Chunk* c, size_t size) {
  const size_t whole = c->Size();
  if (whole - size < Chunk::kMin) return;
  c->Set(size, true);
  Chunk* rest = c->Next();
  rest->Set(whole - size, true);
  Release(rest);
}

void Heap::Release(Chunk* c) {
  size_t size = c->Size();
  Chunk* next = c->Next();
  if (!next->InUse()) {
    Unlink(next);
    size += next->Size();
  }
  if (c->before && !c->Prev()->InUse()) {
    c = c->Prev();
    Unlink(c);
    size += c->Size();
  }
  c->Set(size, false);
  Insert(c);
}

void* Heap::Allocate(size_t bytes) {
  const size_t size = Chunk::For(bytes);
  if (!size || (!sentinel_ && !Start())) return nullptr;
  Chunk* c = Take(size);
  if (!c) {
    if (!Extend(size)) return nullptr;
    c = Take(size);
  }
  c->Set(c->Size(), true);
  Trim(c, size);
  return c->Block();
}

void Heap::Free(void* block) {
  if (block) Release(Chunk::Of(block));
}

void* Heap::Resize(void* block, size_t bytes) {
  if (!block) return Allocate(bytes);
  const size_t size = Chunk::For(bytes);
  if (!size) return nullptr;
  Chunk* c = Chunk::Of(block);
  Chunk* next = c->Next();
  if (c->Size() < size && !next->InUse() && c->Size() + next->Size() >= size) {
    Unlink(next);
    c->Set(c->Size() + next->Size(), true);
  }
  if (c->Size() >= size) {
    Trim(c, size);
    return block;
  }
  void* moved = Allocate(bytes);
  if (!moved) return nullptr;
  std::memcpy(moved, block, c->Size() - Chunk::kHeader);
  Release(c);
  return moved;
}

}  // namespace npdrx::web

#if defined(__wasm__)
// The C library's allocator functions, so that its own (and its size) stays out of the module.
extern "C" unsigned char __heap_base;  // where the linker ends the data and the stack

namespace {

constexpr size_t kPage = 65536;

// Memory grows only at its end, and only here.
size_t GrowMemory(size_t atLeast) {
  const size_t pages = (atLeast + kPage - 1) / kPage;
  return __builtin_wasm_memory_grow(0, pages) == SIZE_MAX ? 0 : pages * kPage;
}

npdrx::web::Heap& TheHeap() {
  static npdrx::web::Heap heap(reinterpret_cast<uintptr_t>(&__heap_base),
                               __builtin_wasm_memory_size(0) * kPage, GrowMemory);
  return heap;
}

}  // namespace

extern "C" void* malloc(size_t bytes) { return TheHeap().Allocate(bytes); }
extern "C" void free(void* block) { TheHeap().Free(block); }
extern "C" void* realloc(void* block, size_t bytes) { return TheHeap().Resize(block, bytes); }
extern "C" void* calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) return nullptr;
  void* block = TheHeap().Allocate(count * size);
  if (block) std::memset(block, 0, count * size);
  return block;
}
#endif
