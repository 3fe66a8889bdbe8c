#include "tools/drx/device_player.h"

#include <algorithm>
#include <cstring>

#include "soundlib/output/shared_output.h"

namespace drx {
namespace {

// Frames rendered per step inside one fill: more than any device buffer of the library's.
constexpr int64_t kScratchFrames = 8192;

}  // namespace

bool DevicePlayer::Start(SongHandle song) {
  Stop();
  song_ = std::move(song);
  scratch_.assign(kScratchFrames * 2, 0);
  // As DRGL_Init selects it: the streaming-buffer device, exclusive, no window.
  npdrx::SelectOutput(1, 3, nullptr);
  npdrx::OpenStream(&stream_, &Fill, this, nullptr);
  open_ = stream_.device != nullptr;
  return open_;
}

SongHandle DevicePlayer::Swap(SongHandle song, int64_t* position) {
  std::lock_guard<std::mutex> hold(lock_);
  if (position != nullptr && song_) {
    // On a device that plays, the old song has gone on a little since the new one was
    // sought to where it was: a short step forward. A device driven by a test plays
    // nothing on its own, and the caller's estimate stands.
    const int64_t target = Live() ? npdrx_song_tell(song_.get()) : *position;
    if (npdrx_song_tell(song.get()) != target) npdrx_song_seek(song.get(), target);
    *position = npdrx_song_tell(song.get());
  }
  song_.swap(song);
  return song;
}

int64_t DevicePlayer::Reached() {
  std::lock_guard<std::mutex> hold(lock_);
  return song_ ? npdrx_song_tell(song_.get()) : 0;
}

void DevicePlayer::Stop() {
  if (open_) npdrx::CloseStream(&stream_);
  open_ = false;
}

void DevicePlayer::Fill(const npdrx::StreamFormat* format, void* context, uint8_t* buffer, int32_t length) {
  auto* self = static_cast<DevicePlayer*>(context);
  self->fills_.fetch_add(1, std::memory_order_relaxed);
  // The song renders 16-bit stereo; a device in another format plays silence.
  if (format->bytesPerSample != 2 || format->channels != 2) return;
  std::lock_guard<std::mutex> hold(self->lock_);
  int64_t frames = length / 4;
  for (uint8_t* at = buffer; frames > 0;) {
    const int64_t step = std::min(frames, kScratchFrames);
    const int64_t got = npdrx_song_render(self->song_.get(), self->scratch_.data(), step);
    // Added with wrap-around, as every user of the stream adds into the zeroed buffer.
    for (int64_t i = 0; i < got * 2; ++i) {
      int16_t sample;
      std::memcpy(&sample, at + i * 2, 2);
      sample = static_cast<int16_t>(static_cast<uint16_t>(sample) + static_cast<uint16_t>(self->scratch_[i]));
      std::memcpy(at + i * 2, &sample, 2);
    }
    at += step * 4;
    frames -= step;
  }
}

}  // namespace drx
