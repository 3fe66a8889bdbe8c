// The DRGL_ sound exports over the library-wide mixer: without one they act on idle
// slots; with one (after DRGL_Init) they are heard on the streaming device, checked
// sample for sample on the virtual device.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/interface/effect_mixer.h"
#include "soundlib/output/shared_output.h"
#include "tests/effects/mix_helpers.h"

namespace npdrx {
namespace {

using effects_test::Frame;
using effects_test::Frames;
using effects_test::Ramp;

constexpr int32_t kRingFrames = kRingBytes / 4;
constexpr int32_t kQuarterFrames = kQuarterBytes / 4;
constexpr int32_t kOpeningFrames = kOpeningSilenceBytes / 4;

Frames ToFrames(const std::vector<uint8_t>& pcm, size_t first_byte) {
  Frames out((pcm.size() - first_byte) / 4);
  std::memcpy(out.data(), pcm.data() + first_byte, out.size() * 4);
  return out;
}

TEST(EffectExportsWithoutMixer, EverySlotIsIdleAndNothingIsUsed) {
  DRGL_Trash();
  ASSERT_EQ(CurrentEffectMixer(), nullptr);
  static const int8_t data[16] = {1};
  EXPECT_EQ(DRGL_PlaySound(3, data, 16, 1, 1, 44100), -1);
  EXPECT_EQ(DRGL_PlaySoundAuto(data, 16, 1, 1, 44100), -1);
  EXPECT_EQ(DRGL_PlaySoundLocal(data, 16, 1, 1, 44100), 0);
  struct Stop {
    int32_t slot;
    int32_t result;
  };
  for (const Stop& s : {Stop{9, 1}, Stop{8, 0}, Stop{-2, -1}, Stop{INT_MAX, 7}}) {
    EXPECT_EQ(DRGL_StopSound(s.slot), s.result) << s.slot;
  }
  for (int32_t slot = -1; slot <= 9; ++slot) EXPECT_EQ(DRGL_Check(slot), 0) << slot;
  EXPECT_EQ(DRGL_StopSoundAll(), 0);
  EXPECT_EQ(DRGL_StopSoundLocal(), 0);
}

class EffectExportsOnDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::SelectBackend(&device);
    handle = DRGL_Init(nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle, CurrentEffectMixer());
    ASSERT_TRUE(device.GetStatus().streamingPlaying);
  }
  void TearDown() override {
    DRGL_Trash();
    audio::SelectBackend(nullptr);
    SelectOutput(0, 1, nullptr);
  }
  // Plays up to `frames` frames after the ring's opening silence (its first quarter, as
  // it was created) and returns them: fewer when the ring rests, its sounds all played.
  Frames PlayAfterOpeningSilence(int32_t frames) {
    EXPECT_GE(device.Consume(kOpeningFrames + frames), kOpeningFrames);
    return ToFrames(device.Recorded(), kOpeningSilenceBytes);
  }

  audio::VirtualBackend device;
  void* handle = nullptr;
};

TEST_F(EffectExportsOnDevice, MonoAt22050IsHeardForTwoThousandFramesThenTheSlotIsIdle) {
  const std::vector<int8_t> data = Ramp(1000);
  ASSERT_EQ(DRGL_PlaySound(9, data.data(), 1000, 1, 1, 22050), 1);
  EXPECT_EQ(DRGL_Check(1), 1);
  const Frames played = PlayAfterOpeningSilence(3 * kQuarterFrames);
  ASSERT_GE(played.size(), 2000u);
  for (int32_t f = 0; f < static_cast<int32_t>(played.size()); ++f) {
    const int16_t v = static_cast<int16_t>(f < 2000 ? data[f / 2] * 128 : 0);
    ASSERT_EQ(played[f], (Frame{v, v})) << "frame " << f;
  }
  EXPECT_EQ(DRGL_Check(1), 0);
}

// With no slot playing the device rests, but only after the last sound has been heard
// to its end; the next sound wakes it and is heard from the first frame it plays.
TEST_F(EffectExportsOnDevice, IdleDeviceRestsAfterTheLastSoundAndWakesWithTheNext) {
  const std::vector<int8_t> data = Ramp(3000);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "after open" : "after rest");
    device.ClearRecorded();
    ASSERT_EQ(DRGL_PlaySound(0, data.data(), 3000, 1, 1, 44100), 0);
    for (int i = 0; i < 20000 && !device.GetStatus().streamingPlaying; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Played until the ring stops (within a few passes).
    for (int i = 0; i < 40 && device.Consume(kQuarterFrames) > 0; ++i) {
    }
    EXPECT_FALSE(device.GetStatus().streamingPlaying);
    EXPECT_EQ(DRGL_Check(0), 0);
    const Frames played = ToFrames(device.Recorded(), 0);
    // After an open the ring's opening silence comes first; after a rest, the sound.
    const size_t lead = round == 0 ? kOpeningFrames : 0;
    ASSERT_GE(played.size(), lead + 3000);
    for (size_t f = 0; f < played.size(); ++f) {
      const int16_t v = static_cast<int16_t>(f >= lead && f < lead + 3000 ? data[f - lead] * 128 : 0);
      ASSERT_EQ(played[f], (Frame{v, v})) << "frame " << f;
    }
  }
}

// The caller's buffer is gone before the first mix: only the local copy can be heard.
TEST_F(EffectExportsOnDevice, LocalSoundPlaysAfterTheCallerFreedItsData) {
  const std::vector<int8_t> original = Ramp(800, 4);
  {
    auto caller = std::make_unique<int8_t[]>(800);
    std::memcpy(caller.get(), original.data(), 800);
    DRGL_PlaySoundLocal(caller.get(), 800, 1, 2, 44100);
  }
  EXPECT_EQ(DRGL_Check(8), 1);
  DRGL_StopSoundAll();
  const Frames played = PlayAfterOpeningSilence(kQuarterFrames);
  ASSERT_GE(played.size(), 400u);
  for (int32_t f = 0; f < static_cast<int32_t>(played.size()); ++f) {
    const Frame expected = f < 400 ? Frame{static_cast<int16_t>(original[2 * f] * 128),
                                           static_cast<int16_t>(original[2 * f + 1] * 128)}
                                   : Frame{};
    ASSERT_EQ(played[f], expected) << "frame " << f;
  }
  EXPECT_EQ(DRGL_Check(8), 0);
}

// A local sound still playing when the library closes is freed with the mixer, after the
// output thread stopped (AddressSanitizer: no leak, no use after free).
TEST_F(EffectExportsOnDevice, TrashStopsTheDeviceAndReleasesALocalSoundStillPlaying) {
  const std::vector<int8_t> data = Ramp(100000);
  DRGL_PlaySoundLocal(data.data(), 100000, 1, 1, 11025);
  DRGL_PlaySound(0, data.data(), 100000, 1, 1, 11025);
  device.Consume(kRingFrames + kQuarterFrames);
  DRGL_Trash();
  EXPECT_FALSE(device.GetStatus().streamingOpen);
  EXPECT_EQ(DRGL_Check(8), 0);
  EXPECT_EQ(DRGL_Check(0), 0);
}

TEST_F(EffectExportsOnDevice, InitReplacesTheMixerWithAllSlotsIdle) {
  static const int8_t data[4000] = {5};
  DRGL_PlaySound(2, data, 4000, 1, 1, 44100);
  DRGL_PlaySoundLocal(data, 4000, 1, 1, 44100);
  void* again = DRGL_Init(nullptr);
  ASSERT_NE(again, nullptr);
  for (int32_t slot = 0; slot < 9; ++slot) EXPECT_EQ(DRGL_Check(slot), 0) << slot;
  EXPECT_TRUE(device.GetStatus().streamingPlaying);
}

}  // namespace
}  // namespace npdrx
