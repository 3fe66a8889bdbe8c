// Plays a song-API song on the sound device through the library's output stream, the
// way the library plays music after DRGL_Init (the streaming-buffer device).  The song can
// be replaced while it plays (drx play --watch): the output thread renders from whichever
// song is current, under a lock held only while one buffer is rendered or the song swapped.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "soundlib/output/output_stream.h"
#include "tools/drx/song_handle.h"

namespace drx {

class DevicePlayer {
 public:
  DevicePlayer() = default;
  ~DevicePlayer() { Stop(); }
  DevicePlayer(const DevicePlayer&) = delete;
  DevicePlayer& operator=(const DevicePlayer&) = delete;

  // Opens the device with `song` playing; false when no sound device can be opened.
  bool Start(SongHandle song);
  // Plays `song` from the next buffer on; returns the song it replaces (to be closed by
  // the caller, outside the output thread's way).  With `position` (where the old song is
  // thought to be) the new song first goes on to the frame the old one really reached
  // (sought ahead of time to a little before it, that is a short step), so the swap
  // neither repeats nor skips a frame; `*position` is then that frame.
  SongHandle Swap(SongHandle song, int64_t* position = nullptr);
  // Closes the device; returns once the output thread has left the fill for good.
  void Stop();

 private:
  static void Fill(const npdrx::StreamFormat* format, void* context, uint8_t* buffer, int32_t length);

  std::mutex lock_;
  SongHandle song_;
  std::vector<int16_t> scratch_;
  npdrx::OutputStream stream_;
  bool open_ = false;
};

}  // namespace drx
