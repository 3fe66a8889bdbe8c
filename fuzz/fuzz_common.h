// What every fuzz target checks after a song has been accepted: it plays through the
// offline driver without fault.  While fuzzing it plays briefly (a quarter of a second, less
// once every channel has ended), so the fuzzer spends its time on new inputs rather than on
// the same voices' samples; the replay build (NPDRX_FUZZ_FULL_PLAY) plays each input two
// seconds, as long as a listener would notice a fault.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "soundlib/engine/offline_render.h"

namespace fuzzing {

#ifdef NPDRX_FUZZ_FULL_PLAY
inline constexpr int64_t kPlayFrames = 2 * 44100;
#else
inline constexpr int64_t kPlayFrames = 44100 / 4;
#endif
// Every voice costs its frames whether it sounds or not, and a 64 KiB image can declare
// 8000 channels: past this many, the song plays proportionally shorter (never less than
// kLeastFrames, a few sequencer ticks), so one input stays within seconds even in the
// instrumented build.  Compiled songs have at most 26 channels and always play in full.
inline constexpr int64_t kFullLengthChannels = 32;
inline constexpr int64_t kLeastFrames = 4096;
// Rendered in pieces of this many frames; between pieces the channels are looked at.
inline constexpr int64_t kPieceFrames = 2048;

// The compiler's documented statuses (1 is "nothing compiled", never the result of a text).
inline bool IsCompilerStatus(int32_t status) {
  return (status >= -7 && status <= 0) || (status >= -262 && status <= -256) ||
         (status >= -532 && status <= -512) || (status >= -772 && status <= -768);
}

// Takes the input's bytes from the front, field by field, as the call sequences read them.
struct Reader {
  const uint8_t* at;
  size_t left;
  bool Take(void* out, size_t n) {
    if (left < n) return false;
    std::memcpy(out, at, n);
    at += n;
    left -= n;
    return true;
  }
};

// Stops the run with a crash the fuzzer records, for a property that does not hold.
[[noreturn]] inline void PropertyFailed() { __builtin_trap(); }

inline int64_t FramesFor(int64_t channels) {
  if (channels <= kFullLengthChannels) return kPlayFrames;
  return std::max(std::min(kLeastFrames, kPlayFrames), kPlayFrames * kFullLengthChannels / channels);
}

// True once no channel will read another byte code (each has ended: its wait is 0).
inline bool EveryChannelEnded(const npdrx::OfflineRenderer& renderer) {
  const auto& context = renderer.Player().Context();
  for (int32_t i = 0; i < context.channelCount; ++i) {
    if (context.channels[static_cast<size_t>(i)].wait != 0) return false;
  }
  return true;
}

// Loads and plays; the two device buffer sizes (queued and streaming paths) take turns by
// the image's length, so both ways of cutting the render are exercised.
inline void PlayBriefly(const uint8_t* image, size_t length, bool mustLoad) {
  npdrx::OfflineOptions options;
  options.bufferBytes = length % 2 == 0 ? 8192 : 6144;
  npdrx::OfflineRenderer renderer(image, length, options);
  // An accepted image loads (ready) and the renderer starts it at once (playing).
  if (mustLoad && renderer.Status() != 3) PropertyFailed();
  const int64_t frames = FramesFor(renderer.Status() > 0 ? renderer.Player().Context().channelCount : 0);
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(frames) * 2);
  for (int64_t done = 0; done < frames;) {
    const int64_t piece = std::min(kPieceFrames, frames - done);
    renderer.Render(piece, samples);
    done += piece;
    if (samples.size() != static_cast<size_t>(done) * 2) PropertyFailed();
    if (renderer.Status() > 0 && EveryChannelEnded(renderer)) break;
  }
}

}  // namespace fuzzing
