// All events share one lock and one condition: a device signals a handful of events a
// few dozen times a second, so a broadcast to every waiter costs nothing that matters
// and waiting on several events at once stays simple.
#include "platform/audio/event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace audio {
namespace {
// Never destroyed: an output thread may still wait on them while the process exits.  They
// live in static storage rather than on the heap, so a host that unloads the library
// (a browser dropping the plug-in) is not left holding a leaked allocation.
template <typename T>
T& Undestroyed() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* const object = new (storage) T;
  return *object;
}
std::mutex& EventLock() { return Undestroyed<std::mutex>(); }
std::condition_variable& EventSignalled() { return Undestroyed<std::condition_variable>(); }
}  // namespace

void Event::Set() {
  {
    std::lock_guard<std::mutex> hold(EventLock());
    signalled_ = true;
  }
  EventSignalled().notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> hold(EventLock());
  signalled_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> hold(EventLock());
  return signalled_;
}

int32_t WaitForAny(Event* const* events, int32_t count, int32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(EventLock());
  int32_t found = kWaitTimedOut;
  auto anySet = [&] {
    for (int32_t i = 0; i < count; ++i)
      if (events[i]->signalled_) {
        found = i;
        return true;
      }
    return false;
  };
  if (timeoutMs < 0) {
    EventSignalled().wait(hold, anySet);
  } else if (!EventSignalled().wait_for(hold, std::chrono::milliseconds(timeoutMs), anySet)) {
    return kWaitTimedOut;
  }
  if (!events[found]->manualReset_) events[found]->signalled_ = false;
  return found;
}

}  // namespace audio
