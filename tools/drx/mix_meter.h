// Where the mix wraps around.  The engine adds the channels with 16-bit wrap-around (a
// sum past 32767 comes out negative: a full-scale click), so the mix itself cannot show
// it.  The meter plays the song once, as drx render does, and watches each channel heard
// as the mixer adds it (what it adds is what drx render --split writes for it: the
// channels add up, sample by sample, to the mix); it adds them up without limit, notes
// where the true sum leaves the 16-bit range, and keeps each channel's peak level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "soundlib/engine/offline_render.h"
#include "soundlib/engine/synth_mixer.h"
#include "tools/drx/song_input.h"

namespace drx {

struct MixReport {
  int64_t frames = 0;          // how much was measured
  int64_t wrappedFrames = 0;   // frames where a side's true sum leaves -32768..32767
  int64_t firstWrap = -1;      // the first of them, -1 for none
  uint64_t soundingAtFirst = 0;  // bit i: channel i is not silent at that frame
  std::vector<int32_t> channelPeak;  // per channel (0 for one not heard): the largest |sample|
  int64_t mixPeak = 0;               // the largest |true sum|, which may pass 32767
};

class MixMeter {
 public:
  MixMeter();
  ~MixMeter();
  MixMeter(const MixMeter&) = delete;
  MixMeter& operator=(const MixMeter&) = delete;

  // Will measure the first `frames` of the channels in `heard` (bit i: channel i, of the
  // first 64) as the song API plays the song at `rate` (44100 or 22050: the rates it
  // renders without resampling) with the buffer size `bufferBytes`, faded as the mix is;
  // the other channels are muted.  False when the song is refused (then the meter
  // measures nothing).
  bool Open(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard, int64_t frames,
            int64_t fadeStart = -1, int64_t fadeFrames = 0);
  // Plays the next `frames` and measures those of them within the first `frames` Open was told.
  void Advance(int64_t frames);
  // Open, then Advance through all of them.
  bool Measure(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard, int64_t frames);
  const MixReport& Report() const { return report_; }

 private:
  // The tap's handler: one fill's values of every channel watched.
  static void Take(void* self, const int16_t* const* values, int32_t count);
  void MeasureFill(const int16_t* const* values, int32_t count);

  std::unique_ptr<npdrx::OfflineRenderer> renderer_;
  npdrx::VoiceTap tap_;
  std::vector<int32_t> channels_;  // the channels watched, by index
  int64_t limit_ = 0;              // frames to measure
  int64_t played_ = 0;             // frames Advance has played
  int64_t filled_ = 0;             // frames the fills have handed over
  int64_t fadeStart_ = -1, fadeFrames_ = 0;
  // A channel with sound in the fill being measured, and its values there (faded).
  struct Sounding {
    int32_t channel;
    const int16_t* values;
  };
  std::vector<int16_t> scratch_;   // where the meter's render goes
  std::vector<int32_t> gains_;     // per frame of a fill
  std::vector<int16_t> faded_;     // per channel and value of a fill that fades
  std::vector<Sounding> sounding_;
  std::vector<int32_t> sums_;      // per value of a fill
  MixReport report_;
};

// "the mix wraps around at 16 bits in 926 frames, first at 0:00.265 (channels A, B, C
// sound there): lower their volumes"; "" when it never wraps.
std::string MixWrapSentence(const MixReport& report, int32_t rate);

// "0:00.265": minutes, seconds and milliseconds.
std::string MillisecondClock(int64_t frames, int32_t rate);

}  // namespace drx
