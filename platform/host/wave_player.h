// Sound effects by file name on an SDL audio device of their own, apart from the music
// library's: one sound at a time, a new one cutting off the last.  The device is let go
// once it has been idle a while (SDL streams silence from an open device, which through a
// sound server costs a share of a core) and opened again for the next sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio {
class SdlDeviceCloser;
}  // namespace audio

namespace host {

class WavePlayer {
 public:
  // Opens the default output device.  Without one (or without an audio driver) the
  // player stays silent; nothing fails.
  WavePlayer();
  ~WavePlayer();
  WavePlayer(const WavePlayer&) = delete;
  WavePlayer& operator=(const WavePlayer&) = delete;

  // Cuts off what plays, then queues the wave file `fileName` converted to the device's
  // format.  An empty name only stops; a missing or unreadable file plays nothing.
  void Play(const std::string& fileName);
  // Called now and then (the host does at each event pump, `nowMs` its clock): closes the
  // device once nothing has been queued for kIdleCloseMs.
  void Rest(uint32_t nowMs);
  static constexpr uint32_t kIdleCloseMs = 1000;

  bool deviceOpen() const { return device_ != 0; }
  // Bytes still waiting to be played (0 without a device).
  size_t QueuedBytes() const;
  // The device's sample frame in bytes (channels times sample size), 0 without a device.
  int FrameBytes() const { return frameBytes_; }

 private:
  bool OpenDevice();

  bool audioInit_ = false;
  uint32_t device_ = 0;
  std::unique_ptr<audio::SdlDeviceCloser> closer_;  // devices let go while idle
  bool idle_ = false;         // the queue ran empty at idleSinceMs_
  uint32_t idleSinceMs_ = 0;
  int frameBytes_ = 0;
  // The device's format, as SDL reports it.
  uint16_t format_ = 0;
  uint8_t channels_ = 0;
  int rate_ = 0;
};

}  // namespace host
