/*
 * Reads CLOCK_MONOTONIC in 64-bit milliseconds, gives callers the low 32 bits, and sleeps to an
 * absolute instant on that same clock.
 */
#include "platform/host/monotonic_clock.h"

#include <cerrno>
#include <ctime>

namespace host {

namespace {

uint64_t MonotonicMilliseconds64() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

uint32_t MonotonicMilliseconds() { return static_cast<uint32_t>(MonotonicMilliseconds64()); }

void SleepUntilMonotonicMillisecond(uint32_t ms) {
  const uint64_t now = MonotonicMilliseconds64();
  // Across the wrap, `ms` 5 with the clock at 4294967290 leaves 11.
  const int32_t left = static_cast<int32_t>(ms - static_cast<uint32_t>(now));
  if (left <= 0) return;
  const uint64_t target = now + static_cast<uint32_t>(left);
  timespec at{};
  at.tv_sec = static_cast<time_t>(target / 1000u);
  at.tv_nsec = static_cast<long>(target % 1000u) * 1000000L;
  // The deadline is absolute, so retrying after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace host
