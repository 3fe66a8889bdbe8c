// Plays a song-API song on the sound device through the library's output stream, the
// way the library plays music after DRGL_Init (the streaming-buffer device).  The song can
// be replaced while it plays (drx play --watch): the output thread renders from whichever
// song is current, under a lock held only while one buffer is rendered or the song swapped.
#pragma once

#include <atomic>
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
  // the caller, outside the output thread's way).  With `position` the new song first goes
  // on to the frame the old one reached (sought ahead of time to Reached(), that is a
  // short step), so the swap neither repeats nor skips a frame; `*position` is then that
  // frame.  On a device that is not Live() `*position` (an estimate) is taken instead.
  SongHandle Swap(SongHandle song, int64_t* position = nullptr);
  // The frame the playing song has been rendered to.
  int64_t Reached();
  // True once the device has asked for more than its first buffers: it plays on its own
  // (a virtual device driven by a test does not).
  bool Live() const { return fills_.load(std::memory_order_relaxed) > kFirstFills; }
  // Closes the device; returns once the output thread has left the fill for good.
  void Stop();

 private:
  static void Fill(const npdrx::StreamFormat* format, void* context, uint8_t* buffer, int32_t length);

  static constexpr int64_t kFirstFills = 8;
  std::atomic<int64_t> fills_{0};
  std::mutex lock_;
  SongHandle song_;
  std::vector<int16_t> scratch_;
  npdrx::OutputStream stream_;
  bool open_ = false;
};

}  // namespace drx
