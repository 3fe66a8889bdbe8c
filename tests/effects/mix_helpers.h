// Helpers for calling the slot mixer's fill directly and reading back its frames.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "soundlib/interface/effect_mixer.h"

namespace npdrx::effects_test {

struct Frame {
  int16_t left = 0;
  int16_t right = 0;
  bool operator==(const Frame&) const = default;
};
inline void PrintTo(const Frame& f, std::ostream* os) { *os << "(" << f.left << ", " << f.right << ")"; }

using Frames = std::vector<Frame>;

// One fill of `count` frames over a buffer that holds `initial` (silence when empty).
inline Frames MixFrames(EffectMixer& mixer, int32_t count, Frames initial = {}) {
  initial.resize(static_cast<size_t>(count));
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
  std::memcpy(bytes.data(), initial.data(), bytes.size());
  EffectMixer::Fill(nullptr, &mixer, bytes.data(), static_cast<int32_t>(bytes.size()));
  std::memcpy(initial.data(), bytes.data(), bytes.size());
  return initial;
}

// Distinct, sign-mixed sample bytes, so a frame read from the wrong place shows.
inline std::vector<int8_t> Ramp(size_t count, int seed = 0) {
  std::vector<int8_t> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<int8_t>((i * 37 + static_cast<size_t>(seed) * 11 + 1) & 0xff);
  return v;
}

}  // namespace npdrx::effects_test
