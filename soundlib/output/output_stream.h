// The output contract of the music library: one running sound device per process,
// shared by at most two users (the effect mixer first, the music synthesizer second).
// Each user supplies a fill function that adds its samples into the buffer the output
// thread hands it; the buffer is zeroed before the fills for it run.
#pragma once

#include <cstdint>

namespace npdrx {

struct StreamFormat {
  int32_t bytesPerSample;  // 1 or 2
  int32_t channels;        // 1 or 2
  int32_t sampleRate;      // frames per second
};

// (format in force, user's context, buffer, buffer length in bytes)
using FillCallback = void (*)(const StreamFormat* format, void* context, uint8_t* buffer, int32_t length);

struct OutputStreamDevice;  // device resources, held only by the first user's stream

// What each user allocates and passes to OpenStream / CloseStream.
struct OutputStream {
  OutputStreamDevice* device = nullptr;
};

// Buffer geometry of the two device paths.
inline constexpr int32_t kRingBytes = 24576;      // streaming-buffer path: four quarters
inline constexpr int32_t kQuarterBytes = 6144;
inline constexpr int32_t kQueueBuffers = 8;       // queued-buffer path
inline constexpr int32_t kQueueBufferBytes = 8192;

// format may be null: then 2 bytes, 2 channels, 44100 Hz.  Reports nothing.
void OpenStream(OutputStream* stream, FillCallback fill, void* context, const StreamFormat* format);
void CloseStream(OutputStream* stream);

}  // namespace npdrx
