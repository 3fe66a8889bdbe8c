// Where the mix wraps around.  The engine adds the channels with 16-bit wrap-around (a
// sum past 32767 comes out negative: a full-scale click), so the mix itself cannot show
// it.  The meter plays every channel heard on its own, as drx render --split does (the
// channels add up, sample by sample, to the mix), adds them up without limit and notes
// where the true sum leaves the 16-bit range; it also keeps each channel's peak level.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/drx/song_handle.h"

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
  // One song per channel in `heard` (bit i: channel i), opened from the song's image at
  // the mix's rate and buffer size, faded as the mix is.  False when the library
  // refuses the song (then the meter measures nothing).
  bool Open(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard, int64_t fadeStart = -1,
            int64_t fadeFrames = 0);
  // Plays the next `frames` of every channel and measures their sum, up to `Bound`.
  void Advance(int64_t frames);
  // What Open and then Advance(frames) measure, playing one channel's song after another
  // when the first `frames` are few enough to hold their sums, so that only one song is held
  // at a time: a song of thousands of channels takes megabytes for each. Then measures no
  // more. False when the library refuses the song.
  bool MeasureStart(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t heard, int64_t frames);
  // Measures no more than the first `frames` (each channel costs a render of its own).
  void Bound(int64_t frames) { bound_ = frames; }
  const MixReport& Report() const { return report_; }

 private:
  struct Channel {
    int32_t index;
    SongHandle song;
  };
  // Adds `values` samples of a channel's song to sums_ and sounding_ from `at` on, and to its peak.
  void AddChannel(int32_t index, const int16_t* samples, size_t values, size_t at);
  // Measures the sums of the first `frames` frames in sums_ and sounding_.
  void MeasureSums(int64_t frames);

  std::vector<Channel> channels_;
  std::vector<int16_t> samples_;
  std::vector<int32_t> sums_;
  std::vector<uint64_t> sounding_;
  MixReport report_;
  int64_t bound_ = INT64_MAX;
};

// "the mix wraps around at 16 bits in 926 frames, first at 0:00.265 (channels A, B, C
// sound there): lower their volumes"; "" when it never wraps.
std::string MixWrapSentence(const MixReport& report, int32_t rate);

// "0:00.265": minutes, seconds and milliseconds.
std::string MillisecondClock(int64_t frames, int32_t rate);

}  // namespace drx
