// The song API's one seam to a resampling library: the engine renders at 44100 Hz, and
// every other output rate is made here.  A build without the library (the WebAssembly
// one) has no resampler, and the song API then refuses the rates that need one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace npdrx {

class StereoResampler {
 public:
  // Null when this build has no resampler, or it cannot be made.
  static std::unique_ptr<StereoResampler> Make(int32_t inputRate, int32_t outputRate);
  // Whether Make can succeed here, and the sentence for when it cannot.
  static bool Available();
  static const char* Missing();
  ~StereoResampler();
  StereoResampler(const StereoResampler&) = delete;
  StereoResampler& operator=(const StereoResampler&) = delete;

  // Takes up to `frames` interleaved stereo frames of `in` and writes up to `capacity`
  // frames to `out`; `*used` and `*made` say how many.  Output is time-aligned with the
  // input: output frame k is at time k / outputRate of the input's timeline.
  bool Process(const float* in, size_t frames, size_t* used, float* out, size_t capacity, size_t* made);
  // As just made: no history, output frame 0 at the next input frame.
  void Clear();

 private:
  explicit StereoResampler(void* state) : state_(state) {}
  void* state_;
};

}  // namespace npdrx
