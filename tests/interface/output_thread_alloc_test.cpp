// Nothing is allocated on the output thread while a song plays: every operator new made on
// the watched thread is counted while the device plays the song on both paths.  Counting
// starts after the song's first fill, which sizes the synthesizer's scratch buffers (on the
// streaming path that first fill runs on the output thread).
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "soundlib/output/device_paths.h"
#include "tests/interface/music_fixture.h"

namespace {
std::atomic<bool> watching{false};
std::atomic<pthread_t> watched{};
std::atomic<int64_t> allocations{0};

// Out of line, so that a debugger can stop where the output thread allocates.
[[gnu::noinline]] void CountOutputThreadAllocation() { allocations++; }

void* Allocate(std::size_t size) {
  if (watching.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), watched.load()))
    CountOutputThreadAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace npdrx::testing {
namespace {

class OutputThreadAllocation : public MusicTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(OutputThreadAllocation, NoneWhileASongPlays) {
  if (GetParam() == 1) {
    ASSERT_NE(DRGL_Init(nullptr), nullptr);
  }
  const Bytes song = TwoChannelSong();
  ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
  watched.store(TheSharedOutput().firstStream->device->thread.native_handle());
  device.Consume(kRingBytes / 4 + kQuarterBytes);  // past the song's first fill on either path
  allocations.store(0);
  watching.store(true);
  const int32_t frames = 44100 * 5;
  int32_t played = 0;
  while (played < frames) played += device.Consume(4096);
  watching.store(false);
  EXPECT_FALSE(Silent(device.Recorded()));
  EXPECT_EQ(allocations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, OutputThreadAllocation, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Streaming" : "Queued"; });

}  // namespace
}  // namespace npdrx::testing
