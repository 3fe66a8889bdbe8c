// Hunts the race between a second user leaving and the output thread: CloseStream must not
// return while the output thread is inside that user's fill, or will still enter it with
// the old context.  Each round joins a user whose context lives on the heap, lets the
// device play a little, closes the stream and frees the context at once; a fill running
// late touches freed memory (AddressSanitizer) or races the free (ThreadSanitizer), and a
// context that is seen before its fill (or the reverse) trips the poison check.
// Memory and time stay bounded however the threads are scheduled: the device keeps nothing
// of what it played, the first user records nothing, and the rounds stop at a deadline
// when a loaded machine (two cores, two cases side by side, ThreadSanitizer) makes them slow.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/output/output_fixture.h"

namespace npdrx::testing {
namespace {

struct Context {
  static constexpr uint32_t kAlive = 0xA11CE;
  uint32_t magic = kAlive;
  int64_t samplesAdded = 0;
};

std::atomic<int32_t> poisonedCalls{0};

constexpr int kRounds = 2000;
constexpr auto kRoundsDeadline = std::chrono::seconds(10);
// Even a machine slowed by the heaviest sanitizer and a full test run gets this far.
constexpr int kLeastRounds = 50;

void ContextFill(const StreamFormat*, void* context, uint8_t* buffer, int32_t length) {
  auto* c = static_cast<Context*>(context);
  if (!c || c->magic != Context::kAlive) {
    poisonedCalls.fetch_add(1);
    return;
  }
  for (int32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(buffer[i] + 1);
  c->samplesAdded += length;
}

class HandoverStress : public OutputTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(HandoverStress, SecondUserLeavesWhileTheOutputThreadPlays) {
  SelectOutput(GetParam(), 3, nullptr);
  TraceFill first;
  first.record = false;
  OutputStream firstStream;
  OpenStream(&firstStream, &TraceFill::Fill, &first, nullptr);
  ASSERT_EQ(TheSharedOutput().outputRunning, 1);

  std::atomic<bool> done{false};
  std::thread player([&] {
    while (!done.load()) {
      device.Consume(256);
      device.ClearRecorded();
      std::this_thread::yield();  // the closing thread gets its turn on a small machine
    }
  });
  std::mt19937 random(12345);
  const auto deadline = std::chrono::steady_clock::now() + kRoundsDeadline;
  int round = 0;
  for (; round < kRounds && std::chrono::steady_clock::now() < deadline; ++round) {
    auto* context = new Context;
    OutputStream stream;
    OpenStream(&stream, &ContextFill, context, nullptr);
    for (int spin = static_cast<int>(random() % 64); spin > 0; --spin) std::this_thread::yield();
    CloseStream(&stream);
    context->magic = 0;
    delete context;
  }
  done.store(true);
  player.join();
  CloseStream(&firstStream);
  EXPECT_EQ(poisonedCalls.load(), 0);
  EXPECT_GT(first.calls.load(), 0);
  EXPECT_GE(round, kLeastRounds);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, HandoverStress, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Streaming" : "Queued"; });

}  // namespace
}  // namespace npdrx::testing
