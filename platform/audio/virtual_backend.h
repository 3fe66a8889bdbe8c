// A sound device driven by the test instead of a clock: Consume(n) plays n frames now
// from whichever device is open and records every byte played, so a test can assert the
// exact PCM a client produced.  It can announce any set of formats and refuse any step.
//
// To stay deterministic, the virtual device waits for its client: after signalling a
// position notification it does not play on until the client has locked and unlocked the
// buffer once since (it has answered) or stopped it, and with an empty queue of written
// buffers it waits for the next write.  Each wait gives up after answerTimeoutMs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/backend.h"

namespace audio {

class VirtualBackend : public Backend {
 public:
  // Which device step fails on purpose.
  enum class Fail {
    kNone, kCreateDevice, kCooperativeLevel, kPrimaryBuffer, kStreamingBuffer, kNotify, kPositions, kWaveOpen
  };
  struct Config {
    std::vector<uint32_t> waveDevices{kWaveAllFormats};  // WaveFormatFlags, one entry per device
    Fail fail = Fail::kNone;
    void* foregroundWindow = nullptr;
    int32_t answerTimeoutMs = 5000;
  };

  struct Status {
    int32_t streamingDevicesCreated = 0;
    bool streamingDeviceOpen = false;
    void* cooperativeWindow = nullptr;
    int32_t cooperativeLevel = 0;
    bool primaryOpen = false;
    bool primaryPlaying = false;
    PcmFormat primaryFormat{0, 0, 0};
    bool streamingOpen = false;
    bool streamingPlaying = false;
    bool streamingLooping = false;
    uint32_t streamingBytes = 0;
    uint32_t streamingCaps = 0;
    PcmFormat streamingFormat{0, 0, 0};
    std::vector<uint32_t> notifyOffsets;
    uint32_t playPosition = 0;
    int32_t waveOpens = 0;
    bool waveOpen = false;
    int32_t waveDevice = -1;
    PcmFormat waveFormat{0, 0, 0};
    bool wavePaused = false;
    int32_t waveQueued = 0;
    int32_t waveWrites = 0;
    int32_t waveRestarts = 0;
  };

  VirtualBackend() : VirtualBackend(Config{}) {}
  explicit VirtualBackend(Config config);
  ~VirtualBackend() override;

  // Applies to devices opened from now on.
  void Configure(Config config);

  // Plays up to `frames` frames and returns how many were played (0 when nothing plays).
  int32_t Consume(int32_t frames);
  std::vector<uint8_t> Recorded() const;
  void ClearRecorded();
  Status GetStatus() const;

  std::unique_ptr<StreamingDevice> CreateStreamingDevice() override;
  int32_t WaveOutDeviceCount() override;
  bool WaveOutCaps(int32_t device, WaveCaps* caps) override;
  std::unique_ptr<WaveOut> OpenWaveOut(int32_t device, const PcmFormat& format, MessageQueue* notify) override;
  void* ForegroundWindow() override;

  struct Impl;  // shared with the device objects, which may outlive nothing but use it

 private:
  Impl* impl_;
};

}  // namespace audio
