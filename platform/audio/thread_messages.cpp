/*
 * A bounded ring under one mutex: Post adds at head_ + count_ and drops the message when full,
 * while both forms of Get sleep on arrived_ and take from head_.
 */
#include "platform/audio/thread_messages.h"

#include <chrono>

namespace audio {

bool MessageQueue::Post(const ThreadMessage& message) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (count_ == kCapacity) return false;
    // The slot index wraps: with head_ 62 and count_ 3 the message lands in slot 1.
    ring_[(head_ + count_) % kCapacity] = message;
    ++count_;
  }
  arrived_.notify_one();
  return true;
}

bool MessageQueue::Get(ThreadMessage* message) {
  std::unique_lock<std::mutex> hold(lock_);
  arrived_.wait(hold, [&] { return count_ > 0; });
  *message = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return message->kind != ThreadMessage::kQuit;
}

bool MessageQueue::Get(ThreadMessage* message, int32_t timeoutMs) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (!arrived_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return count_ > 0; })) return false;
  }
  return Get(message);
}

int32_t MessageQueue::Pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return count_;
}

}  // namespace audio
