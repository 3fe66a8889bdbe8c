// How a game pad's controls become the joystick position the game polls: pure arithmetic,
// kept apart from SDL so it can be checked directly.
#pragma once

#include <cstdint>

namespace host {

inline constexpr uint32_t kAxisMax = 65535;

// An SDL axis value (-32768..32767) onto 0..65535, rest (0) at 32768.  A held D-pad
// direction pushes the axis to its end; both directions at once leave the stick's value.
constexpr uint32_t AxisToPosition(int32_t axis, bool dpadLow = false, bool dpadHigh = false) {
  if (dpadLow != dpadHigh) return dpadLow ? 0 : kAxisMax;
  if (axis < -32768) axis = -32768;
  if (axis > 32767) axis = 32767;
  return static_cast<uint32_t>(axis + 32768);
}

}  // namespace host
