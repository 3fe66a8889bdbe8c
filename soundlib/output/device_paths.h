// The device resources held by the first user's stream, and the two paths that use them.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/audio/backend.h"
#include "soundlib/output/shared_output.h"

namespace npdrx {

struct OutputStreamDevice {
  std::thread thread;  // the output thread
  // Streaming-buffer path.
  std::unique_ptr<audio::StreamingDevice> device;
  std::unique_ptr<audio::SoundBuffer> primary;
  std::unique_ptr<audio::SoundBuffer> streaming;
  audio::PositionNotify* notify = nullptr;  // belongs to `streaming`
  audio::Event quarterDone[4];               // auto-reset
  audio::Event stop{true};                   // manual-reset
  // Queued-buffer path.
  audio::MessageQueue messages;
  std::unique_ptr<audio::WaveOut> waveOut;
  audio::WaveHeader headers[kQueueBuffers];
  uint8_t* samples[kQueueBuffers] = {};
};

// Zeroes the buffer and lets the users add their samples, first user first.  True when
// every user was quiet before and after its fill: the buffer then holds silence.
bool FillForDevice(SharedOutput& shared, uint8_t* buffer, int32_t length);

// Each open either succeeds or leaves nothing behind in `device`.
bool OpenStreamingPath(SharedOutput& shared, OutputStreamDevice& device);
void CloseStreamingPath(SharedOutput& shared, OutputStreamDevice& device);
bool OpenQueuedPath(SharedOutput& shared, OutputStreamDevice& device);
void CloseQueuedPath(SharedOutput& shared, OutputStreamDevice& device);

}  // namespace npdrx
