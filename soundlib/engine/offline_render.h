// Renders a DRB song without a sound device: the synthesizer's stream is captured
// and its fill is called here on zeroed buffers, exactly as an output thread would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "soundlib/engine/envelope_slots.h"
#include "soundlib/engine/song_player.h"

namespace npdrx {

struct OfflineOptions {
  int32_t sampleRate = 44100;   // 44100 or 22050, as a device might fall back to
  int32_t bufferBytes = 8192;   // 8192 (queued-buffer path) or 6144 (streaming path)
};

class OfflineRenderer {
 public:
  OfflineRenderer(const uint8_t* image, size_t length, const OfflineOptions& options = {});
  ~OfflineRenderer();
  OfflineRenderer(const OfflineRenderer&) = delete;
  OfflineRenderer& operator=(const OfflineRenderer&) = delete;

  // The player's status after load; below 0 the song was rejected and renders nothing.
  int32_t Status() const { return player_->Status(); }
  const SongPlayer& Player() const { return *player_; }
  SongPlayer& Player() { return *player_; }

  // Appends `frames` stereo frames (interleaved 16-bit: first, second) to `out`,
  // filling one device buffer at a time and keeping the rest of the last one for
  // the next call. Silence when nothing is open.
  void Render(int64_t frames, std::vector<int16_t>& out);
  // The same into the caller's memory: 2 x frames values at `out`, nothing allocated.
  void RenderInto(int16_t* out, int64_t frames);
  // Back to the song's start, as if just made: the player restarts, the buffer is empty.
  void Restart();
  // Moves on by `buffers` whole device buffers with only the ticks running: the sequencer
  // and the modulation step exactly as when rendering, the voices are not rendered (their
  // oscillators keep their phase).  Stops part way with false once the work done (channel
  // visits by either tick, codes read) passes `work`.  Any buffer part already rendered
  // is dropped first.
  bool SkipBuffers(int64_t buffers, int64_t work);
  int64_t BufferFrames() const { return static_cast<int64_t>(buffer_.size() / 4); }
  const OfflineOptions& Options() const { return options_; }

  // Captured stream, filled by the opener.
  struct Capture {
    FillCallback fill = nullptr;
    void* context = nullptr;
    StreamFormat format{};
    OutputStream* stream = nullptr;
  };

 private:
  void FillNextBuffer();
  // RenderInto, told whether `out` is all zeros already (then whole buffers need no clearing).
  void RenderOnto(int16_t* out, int64_t frames, bool zeroed);

  OfflineOptions options_;
  Capture capture_;
  EnvelopeSlots envelopes_;
  std::unique_ptr<SongPlayer> player_;
  std::vector<uint8_t> buffer_;
  size_t bufferUsed_ = 0;  // bytes of buffer_ already handed out
};

// The 44-byte header of a PCM WAV file of 16-bit stereo samples holding `dataBytes`.
std::vector<uint8_t> WavHeader(uint32_t dataBytes, int32_t sampleRate);
// Samples as little-endian bytes, appended to `out`.
void AppendLittleEndian(const std::vector<int16_t>& samples, std::vector<uint8_t>& out);
// A whole WAV file: header and samples.
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int32_t sampleRate);

}  // namespace npdrx
