// The sound-device layer's one entry point.  Every device is made by the backend that is
// selected for the process: SDL2 (real sound) by default, or a virtual one for tests.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/streaming_device.h"
#include "platform/audio/wave_device.h"

namespace audio {

class Backend {
 public:
  virtual ~Backend() = default;
  // The default output device; null when none can be used.
  virtual std::unique_ptr<StreamingDevice> CreateStreamingDevice() = 0;
  virtual int32_t WaveOutDeviceCount() = 0;
  virtual bool WaveOutCaps(int32_t device, WaveCaps* caps) = 0;
  // Opens `device` in `format`; "buffer done" messages go to `notify`.  Null on failure.
  virtual std::unique_ptr<WaveOut> OpenWaveOut(int32_t device, const PcmFormat& format, MessageQueue* notify) = 0;
  // The window that has the focus, or null when there is none.
  virtual void* ForegroundWindow() { return nullptr; }
};

// Selects the backend for devices opened from now on; null restores the default.  The
// default is SDL2 unless the environment variable NPDRX_AUDIO is "virtual", which selects
// a process-wide virtual device that nobody drives (sound goes nowhere).
void SelectBackend(Backend* backend);
Backend& CurrentBackend();
Backend& SdlBackend();

// Stands for the desktop window where a window is needed and none has the focus.
void* DesktopWindow();

}  // namespace audio
