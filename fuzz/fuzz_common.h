// What every fuzz target checks after a song has been accepted: it plays for two
// seconds through the offline driver without fault.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "soundlib/engine/offline_render.h"

namespace fuzzing {

inline constexpr int64_t kPlayFrames = 2 * 44100;
// Every voice costs its frames whether it sounds or not, and a 64 KiB image can declare
// 8000 channels: past this many, the song plays proportionally shorter (never less than
// kLeastFrames, a few sequencer ticks), so one input stays within seconds even in the
// instrumented build.  Compiled songs have at most 26 channels and always play two seconds.
inline constexpr int64_t kFullLengthChannels = 32;
inline constexpr int64_t kLeastFrames = 4096;

// The compiler's documented statuses (1 is "nothing compiled", never the result of a text).
inline bool IsCompilerStatus(int32_t status) {
  return (status >= -7 && status <= 0) || (status >= -262 && status <= -256) ||
         (status >= -532 && status <= -512) || (status >= -772 && status <= -768);
}

// Stops the run with a crash the fuzzer records, for a property that does not hold.
[[noreturn]] inline void PropertyFailed() { __builtin_trap(); }

inline int64_t FramesFor(int64_t channels) {
  if (channels <= kFullLengthChannels) return kPlayFrames;
  return std::max(kLeastFrames, kPlayFrames * kFullLengthChannels / channels);
}

inline void PlayTwoSeconds(const uint8_t* image, size_t length, bool mustLoad) {
  npdrx::OfflineRenderer renderer(image, length);
  // An accepted image loads (ready) and the renderer starts it at once (playing).
  if (mustLoad && renderer.Status() != 3) PropertyFailed();
  const int64_t frames = FramesFor(renderer.Status() > 0 ? renderer.Player().Context().channelCount : 0);
  std::vector<int16_t> samples;
  renderer.Render(frames, samples);
  if (samples.size() != static_cast<size_t>(frames) * 2) PropertyFailed();
}

}  // namespace fuzzing
