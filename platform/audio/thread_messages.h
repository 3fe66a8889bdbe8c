// A thread's message queue: how a queued-buffer device hands finished buffers back to
// the thread that opened it, and how that thread is asked to quit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace audio {

struct WaveHeader;

struct ThreadMessage {
  enum Kind : int32_t { kBufferDone, kQuit };
  Kind kind = kQuit;
  WaveHeader* header = nullptr;  // the finished buffer, for kBufferDone
};

// Fixed capacity, so posting from a device callback never allocates.  The queue exists
// before its thread starts: nothing posted to it is lost while the thread gets going.
class MessageQueue {
 public:
  static constexpr int32_t kCapacity = 64;

  // False when the queue is full (the message is dropped).
  bool Post(const ThreadMessage& message);
  // Blocks until a message arrives.  False for the quit message, which ends the loop.
  bool Get(ThreadMessage* message);
  // As Get, but gives up after timeoutMs: false then too, with the message untouched.
  bool Get(ThreadMessage* message, int32_t timeoutMs);
  // Messages waiting, for tests.
  int32_t Pending() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  ThreadMessage ring_[kCapacity];
  int32_t head_ = 0;
  int32_t count_ = 0;
};

}  // namespace audio
