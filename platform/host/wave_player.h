// Sound effects by file name on an SDL audio device of their own, apart from the music
// library's: one sound at a time, a new one cutting off the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

  bool deviceOpen() const { return device_ != 0; }
  // Bytes still waiting to be played (0 without a device).
  size_t QueuedBytes() const;
  // The device's sample frame in bytes (channels times sample size), 0 without a device.
  int FrameBytes() const { return frameBytes_; }

 private:
  bool audioInit_ = false;
  uint32_t device_ = 0;
  int frameBytes_ = 0;
  // The device's format, as SDL reports it.
  uint16_t format_ = 0;
  uint8_t channels_ = 0;
  int rate_ = 0;
};

}  // namespace host
