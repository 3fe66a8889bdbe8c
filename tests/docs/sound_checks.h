// Checks of what a rendered song sounds like, as the language reference claims it in
// words: "pitch 440 at 0.2", "decays 0 1", "louder left at 1.8", ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace npdrx::test {

// Interleaved 16-bit stereo at 44100 Hz: left (the first value of a frame), right.
struct Rendered {
  std::vector<int16_t> samples;
  double Seconds() const { return static_cast<double>(samples.size() / 2) / 44100.0; }
};

// How many seconds of the song the claims look at (their latest time, plus room to see
// the sound end).
double SecondsNeeded(const std::vector<std::string>& claims);

// Renders `seconds` of a DRB image through the engine's offline renderer.
Rendered RenderImage(const std::vector<uint8_t>& image, double seconds);

// Frames in the first `seconds` where the channels' true sum (each voice rendered on its
// own, added without limit) leaves the 16-bit range, so that the mix wraps around.
int64_t WrappedFrames(const std::vector<uint8_t>& image, double seconds);

// "" when the sound does what the claim says, else what it did instead. A claim is one of:
//   pitch F at T          the pitch near T seconds is F Hz (within 1 %)
//   below F at T          the sound near T is lower than F Hz
//   vibrato F D at T      from T on the pitch swings between F - D and F + D Hz
//   louder left|right at T   near T that side is at least twice as loud as the other
//   decays T0 T1 / grows T0 T1   the last tenth of T0..T1 is below a quarter of the first
//                         (grows: the first below a quarter of the last)
//   sounds T0 T1 / silent T0 T1  it is audible / every sample is 0 from T0 to T1
//   ends T                the last sound stops at T seconds
std::string CheckClaim(const std::string& claim, const Rendered& sound);

}  // namespace npdrx::test
