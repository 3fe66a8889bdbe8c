// Event objects that a sound device signals and an output thread waits on.
#pragma once

#include <cstdint>

namespace audio {

// An auto-reset event wakes one wait and clears itself; a manual-reset event stays
// signalled until Reset.  Events never fail to be created.
class Event {
 public:
  explicit Event(bool manualReset = false) : manualReset_(manualReset) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;

 private:
  friend int32_t WaitForAny(Event* const* events, int32_t count, int32_t timeoutMs);
  const bool manualReset_;
  bool signalled_ = false;  // guarded by the process-wide event lock
};

inline constexpr int32_t kWaitForever = -1;
inline constexpr int32_t kWaitTimedOut = -1;

// Waits until one of the events is signalled and returns its index (the lowest index
// when several are); consumes it when it is auto-reset.  kWaitTimedOut after timeoutMs.
int32_t WaitForAny(Event* const* events, int32_t count, int32_t timeoutMs = kWaitForever);

}  // namespace audio
