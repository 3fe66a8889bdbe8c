// The browser module's allocator, natively over an arena that grows like the module's memory.
#include "web/wasm/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace npdrx::web {
namespace {

// Memory that grows in pages at its end, up to a capacity, as a module's memory does.
constexpr size_t kPage = 4096;
constexpr size_t kCapacity = 64 << 20;
alignas(64) unsigned char arena[kCapacity];
size_t arenaEnd = 0;

size_t GrowArena(size_t atLeast) {
  const size_t bytes = (atLeast + kPage - 1) / kPage * kPage;
  if (bytes > kCapacity - arenaEnd) return 0;
  arenaEnd += bytes;
  return bytes;
}

// A heap starting at an odd address with a few bytes of room, so that it has to align and grow.
Heap FreshHeap() {
  arenaEnd = 3 + 40;
  return Heap(reinterpret_cast<uintptr_t>(arena + 3), reinterpret_cast<uintptr_t>(arena + arenaEnd), GrowArena);
}

unsigned char Pattern(size_t id, size_t i) { return static_cast<unsigned char>(id * 131 + i * 7 + 1); }

struct Live {
  size_t bytes;
  size_t id;
};

void Fill(void* p, const Live& b) {
  auto* bytes = static_cast<unsigned char*>(p);
  for (size_t i = 0; i < b.bytes; ++i) bytes[i] = Pattern(b.id, i);
}

// Every live block aligned, inside the arena, apart from the others, and holding what was written.
void ExpectIntact(const std::map<void*, Live>& live) {
  uintptr_t previousEnd = 0;
  for (const auto& [p, b] : live) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    ASSERT_EQ(at % Heap::kAlign, 0u);
    ASSERT_GE(at, previousEnd) << "blocks overlap";
    ASSERT_LE(at + b.bytes, reinterpret_cast<uintptr_t>(arena + arenaEnd));
    previousEnd = at + b.bytes;
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < b.bytes; ++i) ASSERT_EQ(bytes[i], Pattern(b.id, i)) << "block " << b.id << " byte " << i;
  }
}

size_t RandomSize(std::mt19937& rng) {
  // Mostly small, as the compiler's strings and vectors; now and then a song's buffers.
  switch (rng() % 8) {
    case 0: return rng() % 200000;
    case 1: case 2: return rng() % 4000;
    default: return rng() % 100;
  }
}

TEST(WebHeap, RandomAllocationsFreesAndResizesKeepEveryBlockIntact) {
  Heap heap = FreshHeap();
  std::mt19937 rng(20270102);
  std::map<void*, Live> live;
  size_t nextId = 0;
  for (int step = 0; step < 20000; ++step) {
    const unsigned op = rng() % 10;
    if (op < 5 || live.empty()) {
      const Live b{RandomSize(rng), nextId++};
      void* p = heap.Allocate(b.bytes);
      ASSERT_NE(p, nullptr);
      Fill(p, b);
      live[p] = b;
    } else {
      auto it = std::next(live.begin(), static_cast<long>(rng() % live.size()));
      if (op < 8) {
        heap.Free(it->first);
        live.erase(it);
      } else {
        // The first bytes survive a resize, larger or smaller, in place or moved.
        const Live old = it->second;
        const Live b{RandomSize(rng), nextId++};
        void* p = heap.Resize(it->first, b.bytes);
        ASSERT_NE(p, nullptr);
        const auto* bytes = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < std::min(old.bytes, b.bytes); ++i) ASSERT_EQ(bytes[i], Pattern(old.id, i));
        live.erase(it);
        Fill(p, b);
        live[p] = b;
      }
    }
    if (step % 1000 == 0) ExpectIntact(live);
  }
  ExpectIntact(live);
  for (const auto& [p, b] : live) heap.Free(p);
}

// What a page does with songs opened and closed without end: once the first round has grown
// the memory, later rounds fit in what was freed.
TEST(WebHeap, RepeatedRoundsReuseFreedMemory) {
  Heap heap = FreshHeap();
  std::mt19937 rng(7);
  std::vector<size_t> sizes;
  for (int i = 0; i < 300; ++i) sizes.push_back(RandomSize(rng));
  size_t grownAfterFirst = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<void*> blocks;
    for (size_t s : sizes) {
      blocks.push_back(heap.Allocate(s));
      ASSERT_NE(blocks.back(), nullptr);
    }
    // Freed in another order each round, so that free neighbours have to merge.
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (void* p : blocks) heap.Free(p);
    if (round == 0) grownAfterFirst = arenaEnd;
  }
  EXPECT_EQ(arenaEnd, grownAfterFirst);
  // Everything merged back: one block as large as all of them together fits without growing.
  size_t total = 0;
  for (size_t s : sizes) total += s;
  EXPECT_NE(heap.Allocate(total), nullptr);
  EXPECT_EQ(arenaEnd, grownAfterFirst);
}

TEST(WebHeap, FailsWithNullWhenMemoryCannotGrowAndRecoversAfterFrees) {
  Heap heap = FreshHeap();
  EXPECT_EQ(heap.Allocate(SIZE_MAX), nullptr);
  EXPECT_EQ(heap.Allocate(kCapacity), nullptr);
  std::vector<void*> blocks;
  while (void* p = heap.Allocate(1 << 20)) blocks.push_back(p);
  ASSERT_GT(blocks.size(), 50u);
  const Live last{1 << 20, 9};
  Fill(blocks.back(), last);
  EXPECT_EQ(heap.Resize(blocks.back(), 8 << 20), nullptr);
  ExpectIntact({{blocks.back(), last}});  // a failed resize leaves the block as it was
  for (void* p : blocks) heap.Free(p);
  EXPECT_NE(heap.Allocate(32 << 20), nullptr);
}

TEST(WebHeap, ResizeStaysInPlaceWhenTheNextChunkIsFree) {
  Heap heap = FreshHeap();
  void* a = heap.Allocate(1000);
  void* b = heap.Allocate(1000);
  void* c = heap.Allocate(1000);
  heap.Free(b);
  EXPECT_EQ(heap.Resize(a, 1800), a);  // takes b's place
  EXPECT_EQ(heap.Resize(a, 100), a);   // gives it back
  void* again = heap.Allocate(1500);
  EXPECT_GT(again, a);
  EXPECT_LT(again, c);
  heap.Free(nullptr);  // as free(NULL)
}

}  // namespace
}  // namespace npdrx::web
