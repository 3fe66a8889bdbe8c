// The real millisecond clock the game paces its frames by, and a sleep that ends on one
// of its readings.
#pragma once

#include <cstdint>

namespace host {

// Time since the system started, in milliseconds, 32 bits, wrapping.
uint32_t MonotonicMilliseconds();

// Sleeps until MonotonicMilliseconds() reads `ms` (compared as a wrapping signed
// difference); returns at once when it already reads `ms` or later.  The end is the
// clock's own millisecond boundary, so a wait for the next frame ends on time rather
// than up to a millisecond late as a sleep of whole milliseconds from an arbitrary
// instant would.
void SleepUntilMonotonicMillisecond(uint32_t ms);

}  // namespace host
