// The renderers take shortcuts for speed (whole runs of equal values, one division
// per call). Here each voice type is also rendered by a plain frame-by-frame loop
// that follows the rules as written, and the two must agree value for value and
// leave the same phase and position, over random voices, rates and call lengths,
// with frequency and volume changes between calls as the ticks make them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "soundlib/engine/voice.h"
#include "tests/engine/voice_reference.h"

namespace npdrx {
namespace {

using namespace test;

class VoiceAgainstReference : public ::testing::TestWithParam<uint32_t> {};

TEST_P(VoiceAgainstReference, SameValuesPhaseAndPosition) {
  const uint32_t type = GetParam();
  Pick pick;
  WaveSlots waves;
  for (int slot : {0, 1, 5})
    for (int i = 0; i < kWaveLength; ++i) waves.samples[slot][i] = static_cast<int8_t>(pick.In(-128, 127));
  waves.present[0] = waves.present[1] = waves.present[5] = true;
  constexpr int32_t kMaxCount = 2048;
  for (int trial = 0; trial < 200; ++trial) {
    Voice fast = pick.NewVoice(type, &waves);
    const int32_t rate = pick.Of<int32_t>({44100, 44100, 22050, 11025});
    Voice slow = fast;
    for (int call = 0; call < 6; ++call) {
      // Between calls the ticks may retune and change volumes without a restart.
      fast.frequency = slow.frequency = pick.Frequency(type);
      fast.volumeA = slow.volumeA = pick.Volume();
      fast.volumeB = slow.volumeB = pick.Volume();
      const int32_t count = 2 * pick.In(0, kMaxCount / 2);
      std::vector<int16_t> modulator(kMaxCount);
      for (int16_t& m : modulator) m = static_cast<int16_t>(pick.In(-32768, 32767));
      std::vector<int16_t> out(kMaxCount), scratchFast[4], scratchSlow[4];
      for (int16_t& o : out) o = static_cast<int16_t>(pick.In(-32768, 32767));
      ScratchPointers pf{}, ps{};
      for (int b = 0; b < 4; ++b) {
        scratchFast[b] = scratchSlow[b] = b == 1 ? std::vector<int16_t>(out) : modulator;
        pf[b] = scratchFast[b].data();
        ps[b] = scratchSlow[b].data();
      }
      std::vector<int16_t> outFast = out, outSlow = out;
      RenderVoice(fast, rate, outFast.data(), count, pf);
      ReferenceRender(slow, rate, outSlow.data(), count, ps);
      const auto where = ::testing::Message() << "trial " << trial << " call " << call << " rate " << rate
                                              << " frequency " << slow.frequency << " volumes " << slow.volumeA
                                              << "/" << slow.volumeB << " waveParam " << slow.waveParam;
      ASSERT_EQ(outFast, outSlow) << where;
      for (int b = 0; b < 4; ++b) ASSERT_EQ(scratchFast[b], scratchSlow[b]) << where << " buffer " << b;
      ASSERT_EQ(fast.phase, slow.phase) << where;
      ASSERT_EQ(fast.position, slow.position) << where;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryType, VoiceAgainstReference,
                         ::testing::Values(kSquare, kPulse, kNoise, kSine, kUserWave, kRegisterPulse, kRegisterWave),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return "Type" + std::to_string(info.param); });

}  // namespace
}  // namespace npdrx
