// PCM format shared by every device shape of the sound-device layer.
#pragma once

#include <cstdint>

namespace audio {

// Interleaved PCM: 8-bit samples are unsigned, 16-bit samples signed little-endian.
struct PcmFormat {
  int32_t bytesPerSample = 2;
  int32_t channels = 2;
  int32_t sampleRate = 44100;

  int32_t BlockAlign() const { return bytesPerSample * channels; }
  int32_t BytesPerSecond() const { return sampleRate * BlockAlign(); }
  bool operator==(const PcmFormat&) const = default;
};

}  // namespace audio
