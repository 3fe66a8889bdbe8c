// What a song handle holds, shared by the song API's files: opening and information
// (song_api.cpp) and the output side, rendering, position, fades and the repeat count
// (song_api_render.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "include/npdrx_song.h"
#include "soundlib/engine/offline_render.h"
#include "soundlib/engine/song_timeline.h"
#include "soundlib/interface/song_api_resampler.h"
#include "soundlib/interface/song_source.h"

namespace npdrx {

// The samples between the engine and a resampled output: the engine's last block as float,
// and what the resampler made of it and has not been handed out yet.  Sized at open, so
// rendering allocates nothing.
struct ResampledOutput {
  std::unique_ptr<StereoResampler> resampler;
  std::vector<int16_t> engineBlock;
  std::vector<float> input;
  size_t inputUsed = 0, inputCount = 0;  // frames
  std::vector<float> output;
  size_t outputUsed = 0, outputCount = 0;  // frames
};

}  // namespace npdrx

struct npdrx_song {
  std::unique_ptr<npdrx::OfflineRenderer> renderer;
  int32_t sampleRate = 0;  // as opened: every frame count the caller sees is at this rate
  int32_t engineRate = 0;  // 44100, or 22050 for the device path's half-rate render
  uint32_t openFlags = 0;
  int32_t chipMode = NPDRX_SONG_CHIP_UNKNOWN;
  bool fromSource = false;
  int32_t version = 0;
  std::vector<uint8_t> muted;  // per channel; applied again whenever the song restarts
  std::vector<npdrx::SongWarning> warnings;
  int64_t position = 0;        // output frames
  int64_t enginePosition = 0;  // engine frames; the same as position unless resampled
  // Past the end plus tail of a song that ends: everything after is silence, so a seek
  // there skips the engine and rendering writes zeros.
  bool pastSilence = false;
  int64_t fadeStart = 0;  // output frames
  int64_t fadeLength = 0;  // 0: no fade
  int32_t repeatCount = -1;
  int64_t repeatFade = 0;  // output frames
  bool analysed = false;
  npdrx::SongTimeline timeline;  // engine frames
  std::unique_ptr<npdrx::ResampledOutput> resampled;  // null: the engine's samples as they are
};

namespace npdrx {

inline constexpr int64_t kMaxFrame = NPDRX_SONG_MAX_FRAME;

// The length and loop analysis, made on first use.
const SongTimeline& Timeline(npdrx_song& song);
// Engine frames as output frames and back, rounded down, saturating at kMaxFrame.
int64_t ToOutputFrames(const npdrx_song& song, int64_t engineFrames);
int64_t ToEngineFrames(const npdrx_song& song, int64_t outputFrames);
// Where the song ends for its repeat count (output frames), or -1 when it never does.
int64_t TotalFrames(npdrx_song& song);
// Runs `body`, turning any exception into `failed`: nothing crosses an export as one.
template <typename Body, typename Result>
Result Guarded(Body body, Result failed) {
  try {
    return body();
  } catch (...) {
    return failed;
  }
}

// Prepares the output side of a freshly loaded song (mutes, resampler buffers).
bool StartOutput(npdrx_song& song);

}  // namespace npdrx
