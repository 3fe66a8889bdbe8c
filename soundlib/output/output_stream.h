// The output contract of the music library: one running sound device per process,
// shared by at most two users (the effect mixer first, the music synthesizer second).
// Each user supplies a fill function that adds its samples into the buffer the output
// thread hands it; the buffer is zeroed before the fills for it run.
#pragma once

#include <atomic>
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
  std::atomic<bool> quiet{false};  // see SetStreamQuiet
};

// Buffer geometry of the two device paths.
inline constexpr int32_t kRingBytes = 24576;      // streaming-buffer path: four quarters
inline constexpr int32_t kQuarterBytes = 6144;
// A quarter is filled when the play position is this far short of it, so that what a
// user starts is heard 23 to 58 ms later (40 on average), not 104 to 139.  As far ahead
// as the device takes at a time (the SDL device 4096 bytes), so the fill has a whole
// period of the device before it is played.
inline constexpr int32_t kRefillLeadBytes = 4096;
// What the ring plays after it opens (or wakes from rest) before the first fill's
// samples: the silence its first quarter holds while the next is filled.
inline constexpr int32_t kOpeningSilenceBytes = kQuarterBytes;
inline constexpr int32_t kQueueBuffers = 8;       // queued-buffer path
inline constexpr int32_t kQueueBufferBytes = 8192;

// format may be null: then 2 bytes, 2 channels, 44100 Hz.  Reports nothing.
void OpenStream(OutputStream* stream, FillCallback fill, void* context, const StreamFormat* format);
void CloseStream(OutputStream* stream);

// A user with nothing to play says so (quiet), and says so again before it has
// something (not quiet); a stream opens not quiet. While every user of the streaming
// device is quiet and what they wrote has been played, the device rests: it stops and
// the output thread sleeps. The next user that speaks, or a second user that opens,
// wakes it, and it plays on from the next fill at once. A stream keeps what it was told
// before OpenStream (a user that needs a moment after opening opens quiet). Callable from
// the output thread inside a fill, and from the callers' threads.
void SetStreamQuiet(OutputStream* stream, bool quiet);

}  // namespace npdrx
