// A fade's gain, in 1/65536, and what it makes of a 16-bit sample: the song API fades its
// output this way, and drx's mix meter fades each channel as the mix is faded.
#pragma once

#include <cstdint>

namespace npdrx {

inline constexpr int32_t kFullGain = 65536;

// The fraction of `length` left at `left` frames before the end, in 1/65536.
inline int32_t Ramp(int64_t left, int64_t length) {
  if (left <= 0) return 0;
  if (left >= length) return kFullGain;
  // Below 2^46 frames (the fades anyone sets) in exact integers; beyond, where the shift
  // would overflow, in floating point.
  if (left < (int64_t{1} << 46)) return static_cast<int32_t>((left << 16) / length);
  return static_cast<int32_t>(static_cast<double>(left) / static_cast<double>(length) * kFullGain);
}

// The gain at `frame` of a fade over `length` frames from `start` (none when `length` is 0).
inline int32_t FadeGain(int64_t start, int64_t length, int64_t frame) {
  if (length <= 0 || frame < start) return kFullGain;
  return Ramp(start + length - frame, length);
}

// A sample at a gain below kFullGain, rounded toward zero.
inline int16_t Faded(int16_t sample, int32_t gain) { return static_cast<int16_t>(sample * gain / kFullGain); }

}  // namespace npdrx
