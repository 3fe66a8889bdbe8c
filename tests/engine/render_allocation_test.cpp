// Playing allocates nothing after start: the fill may allocate its scratch buffers
// when the buffer size changes, and nothing else, ever. Every operator new of this
// program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "soundlib/engine/offline_render.h"
#include "tests/engine/demo_song.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free themselves; GCC cannot see that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace npdrx {
namespace {

TEST(RenderAllocation, FillsAfterTheFirstAllocateNothing) {
  const std::vector<uint8_t> song = test::DemoSong();
  OfflineRenderer renderer(song.data(), song.size());
  std::vector<int16_t> out;
  out.reserve(size_t{11} * 44100 * 2);
  const long atStart = allocations.load();
  renderer.Render(2048, out);  // the first fill sizes the scratch buffers
  const long before = allocations.load();
  EXPECT_GT(before - atStart, 0);  // the counter sees them
  renderer.Render(10 * 44100, out);  // some 215 fills, every tick and voice type
  EXPECT_EQ(allocations.load() - before, 0);
  EXPECT_EQ(out.size(), size_t{10 * 44100 + 2048} * 2);
}

}  // namespace
}  // namespace npdrx
