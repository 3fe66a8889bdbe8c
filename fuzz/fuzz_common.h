// What every fuzz target checks after a song has been accepted: it plays for two
// seconds through the offline driver without fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "soundlib/engine/offline_render.h"

namespace fuzzing {

inline constexpr int64_t kPlayFrames = 2 * 44100;

// Stops the run with a crash the fuzzer records, for a property that does not hold.
[[noreturn]] inline void PropertyFailed() { __builtin_trap(); }

inline void PlayTwoSeconds(const uint8_t* image, size_t length, bool mustLoad) {
  npdrx::OfflineRenderer renderer(image, length);
  // An accepted image loads (ready) and the renderer starts it at once (playing).
  if (mustLoad && renderer.Status() != 3) PropertyFailed();
  std::vector<int16_t> samples;
  renderer.Render(kPlayFrames, samples);
  if (samples.size() != static_cast<size_t>(kPlayFrames) * 2) PropertyFailed();
}

}  // namespace fuzzing
