// The slot table and the slot mixer, driven by calling the fill directly on a buffer
// (the mixer has no stream here, so no output thread competes for the slots).
#include "soundlib/interface/effect_mixer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/effects/mix_helpers.h"

namespace npdrx {
namespace {

using effects_test::Frames;
using effects_test::MixFrames;
using effects_test::Ramp;

constexpr int32_t kQuarterFrames = kQuarterBytes / 4;  // 1536
constexpr int32_t kQueueFrames = kQueueBufferBytes / 4;  // 2048

TEST(EffectMixerSlots, SlotNumbersWrapModuloEight) {
  struct Case {
    int32_t slot;
    int32_t used;
  };
  const Case cases[] = {{0, 0}, {7, 7}, {8, 0}, {9, 1}, {17, 1}, {INT_MAX, INT_MAX % 8}};
  static const int8_t data[64] = {1};
  for (const Case& c : cases) {
    EffectMixer mixer;
    EXPECT_EQ(mixer.PlaySound(c.slot, data, sizeof data, 1, 1, 44100), c.used) << "slot " << c.slot;
    for (int32_t s = 0; s < EffectMixer::kSlots; ++s) {
      EXPECT_EQ(mixer.Check(s), s == c.used ? 1 : 0) << "slot " << c.slot << " check " << s;
    }
    EXPECT_EQ(mixer.StopSound(c.slot), c.used);
    EXPECT_EQ(mixer.Check(c.used), 0);
  }
}

TEST(EffectMixerSlots, AutoTakesFirstIdleSlot) {
  static const int8_t data[100] = {};
  EffectMixer mixer;
  mixer.PlaySound(0, data, 100, 1, 1, 44100);
  mixer.PlaySound(2, data, 100, 1, 1, 44100);
  EXPECT_EQ(mixer.PlaySoundAuto(data, 100, 1, 1, 44100), 1);
  EXPECT_EQ(mixer.PlaySoundAuto(data, 100, 1, 1, 44100), 3);
  EXPECT_EQ(mixer.Check(EffectMixer::kLocalSlot), 0);  // auto never uses the local slot
}

TEST(EffectMixerSlots, AutoWithAllBusyReplacesLeastRemainingLowestOnTie) {
  struct Case {
    int32_t remaining[8];
    int32_t chosen;
  };
  const Case cases[] = {
      {{900, 800, 700, 50, 600, 500, 400, 300}, 3},
      {{900, 20, 700, 20, 600, 20, 400, 300}, 1},  // tie: lowest slot
      {{5, 5, 5, 5, 5, 5, 5, 5}, 0},
      {{900, 800, 700, 600, 500, 400, 300, 1}, 7},
  };
  static const int8_t data[1000] = {};
  static const int8_t replacement[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  for (const Case& c : cases) {
    EffectMixer mixer;
    for (int32_t s = 0; s < 8; ++s) mixer.PlaySound(s, data, c.remaining[s], 1, 1, 44100);
    ASSERT_EQ(mixer.PlaySoundAuto(replacement, 10, 1, 1, 44100), c.chosen);
    // The replaced slot now plays the new sound: its 10 frames are the only non-zero output.
    mixer.StopSoundAll();
    mixer.PlaySound(c.chosen, replacement, 10, 1, 1, 44100);
    const Frames out = MixFrames(mixer, 16);
    for (int32_t f = 0; f < 16; ++f) EXPECT_EQ(out[f].left, f < 10 ? 9 * 128 : 0) << "frame " << f;
  }
}

TEST(EffectMixerMix, MonoAt22050FillsTwoThousandFramesThenEnds) {
  const std::vector<int8_t> data = Ramp(1000);
  EffectMixer mixer;
  mixer.PlaySound(4, data.data(), 1000, 1, 1, 22050);
  Frames all;
  for (int pass = 0; pass < 2; ++pass) {
    const Frames out = MixFrames(mixer, kQuarterFrames);
    all.insert(all.end(), out.begin(), out.end());
    EXPECT_EQ(mixer.Check(4), pass == 0 ? 1 : 0) << "after pass " << pass;
  }
  for (int32_t f = 0; f < static_cast<int32_t>(all.size()); ++f) {
    const int32_t expected = f < 2000 ? data[f / 2] * 128 : 0;
    ASSERT_EQ(all[f].left, expected) << "frame " << f;
    ASSERT_EQ(all[f].right, expected) << "frame " << f;
  }
  EXPECT_EQ(MixFrames(mixer, kQuarterFrames), Frames(kQuarterFrames));
}

TEST(EffectMixerMix, StereoPlaysEvenBytesLeftOddBytesRight) {
  const std::vector<int8_t> data = Ramp(600);
  EffectMixer mixer;
  mixer.PlaySound(0, data.data(), 600, 1, 2, 44100);
  const Frames out = MixFrames(mixer, 400);
  for (int32_t f = 0; f < 400; ++f) {
    ASSERT_EQ(out[f].left, f < 300 ? data[2 * f] * 128 : 0) << "frame " << f;
    ASSERT_EQ(out[f].right, f < 300 ? data[2 * f + 1] * 128 : 0) << "frame " << f;
  }
  EXPECT_EQ(mixer.Check(0), 0);
}

TEST(EffectMixerMix, RateStepRepeatsEachSourceFrame) {
  struct Case {
    int32_t rate;
    int32_t step;
  };
  const Case cases[] = {{44100, 1}, {22050, 2}, {11025, 4}, {8000, 5}, {14700, 3}, {1, 44100}};
  const std::vector<int8_t> data = Ramp(3000);
  for (const Case& c : cases) {
    EffectMixer mixer;
    mixer.PlaySound(1, data.data(), 3000, 1, 1, c.rate);
    const Frames out = MixFrames(mixer, kQueueFrames);
    for (int32_t f = 0; f < kQueueFrames; ++f) {
      ASSERT_EQ(out[f].left, data[f / c.step] * 128) << "rate " << c.rate << " frame " << f;
    }
  }
}

// 2048 frames at step 3 play source frames 0..682, the last one only twice; the next
// buffer starts again at frame 682 so the position stays on a whole frame.
TEST(EffectMixerMix, StepNotDividingBufferResumesOnWholeFrame) {
  const std::vector<int8_t> data = Ramp(4000, 3);
  for (int32_t channels : {1, 2}) {
    EffectMixer mixer;
    mixer.PlaySound(2, data.data(), 4000, 1, channels, 14700);
    MixFrames(mixer, kQueueFrames);
    const Frames next = MixFrames(mixer, 6);
    const int32_t resume = kQueueFrames / 3;  // 682
    for (int32_t f = 0; f < 6; ++f) {
      EXPECT_EQ(next[f].left, data[(resume + f / 3) * channels] * 128) << "channels " << channels;
    }
  }
}

TEST(EffectMixerMix, LoudSoundsWrapAroundInsteadOfSaturating) {
  static const int8_t loud[8] = {127, 127, 127, 127, -128, -128, -128, -128};
  EffectMixer mixer;
  for (int32_t s = 0; s < 3; ++s) mixer.PlaySound(s, loud, 8, 1, 1, 44100);
  const Frames out = MixFrames(mixer, 8, Frames(8, {0, 20000}));  // the buffer's content wraps too
  for (int32_t f = 0; f < 8; ++f) {
    const int32_t add = 3 * loud[f] * 128;
    EXPECT_EQ(out[f].left, static_cast<int16_t>(static_cast<uint16_t>(add))) << f;
    EXPECT_EQ(out[f].right, static_cast<int16_t>(static_cast<uint16_t>(20000 + add))) << f;
  }
  EXPECT_LT(out[0].left, 0);  // 3 x 16256 wrapped below zero, not held at 32767
  EXPECT_GT(out[4].left, 0);  // 3 x -16384 wrapped above zero
}

TEST(EffectMixerMix, LeftoverBytesOfAnIncompleteFrameAreNotPlayed) {
  static const int8_t data[5] = {10, 20, 30, 40, 50};
  EffectMixer mixer;
  mixer.PlaySound(0, data, 5, 1, 2, 44100);
  const Frames out = MixFrames(mixer, 4);
  EXPECT_EQ(out, (Frames{{1280, 2560}, {3840, 5120}, {0, 0}, {0, 0}}));
  EXPECT_EQ(mixer.Check(0), 0);
}

TEST(EffectMixerLocal, StopAllSparesLocalAndStopLocalSparesNumbered) {
  static const int8_t numbered[4000] = {};
  EffectMixer mixer;
  mixer.PlaySound(3, numbered, 4000, 1, 1, 44100);
  mixer.PlaySound(6, numbered, 4000, 1, 1, 44100);
  mixer.PlaySoundLocal(numbered, 4000, 1, 1, 44100);
  mixer.StopSoundAll();
  EXPECT_EQ(mixer.Check(3), 0);
  EXPECT_EQ(mixer.Check(6), 0);
  EXPECT_EQ(mixer.Check(EffectMixer::kLocalSlot), 1);

  mixer.PlaySound(3, numbered, 4000, 1, 1, 44100);
  mixer.StopSoundLocal();
  EXPECT_EQ(mixer.Check(EffectMixer::kLocalSlot), 0);
  EXPECT_EQ(mixer.Check(3), 1);
}

// The caller frees (and first scribbles over) its data right after the call: the local slot
// plays what the data held at the call.  AddressSanitizer reports any read of the freed data.
TEST(EffectMixerLocal, PlaysACopyTheCallerMayFreeAtOnce) {
  const std::vector<int8_t> original = Ramp(700);
  EffectMixer mixer;
  {
    auto caller = std::make_unique<int8_t[]>(700);
    std::memcpy(caller.get(), original.data(), 700);
    mixer.PlaySoundLocal(caller.get(), 700, 1, 1, 22050);
    std::memset(caller.get(), 0x55, 700);
  }
  const Frames out = MixFrames(mixer, 1600);
  for (int32_t f = 0; f < 1600; ++f) {
    ASSERT_EQ(out[f].left, f < 1400 ? original[f / 2] * 128 : 0) << "frame " << f;
  }
  EXPECT_EQ(mixer.Check(EffectMixer::kLocalSlot), 0);
}

// Each replaced, stopped, finished or destroyed copy is freed exactly once: under
// AddressSanitizer a missed free is a leak and a second free an error.
TEST(EffectMixerLocal, ReplacingStoppingFinishingAndDestroyingFreeTheCopy) {
  const std::vector<int8_t> a = Ramp(300, 1);
  const std::vector<int8_t> b = Ramp(300, 2);
  EffectMixer mixer;
  mixer.PlaySoundLocal(a.data(), 300, 1, 1, 44100);
  mixer.PlaySoundLocal(b.data(), 300, 1, 1, 44100);  // replaces: a's copy freed
  const Frames out = MixFrames(mixer, 300);
  for (int32_t f = 0; f < 300; ++f) ASSERT_EQ(out[f].left, b[f] * 128) << f;  // b from the start
  EXPECT_EQ(mixer.Check(EffectMixer::kLocalSlot), 0);                        // finished: freed
  mixer.StopSoundLocal();                                                      // nothing left to free

  mixer.PlaySoundLocal(a.data(), 300, 1, 1, 44100);
  mixer.StopSoundLocal();
  EXPECT_EQ(MixFrames(mixer, 4), Frames(4));
  mixer.PlaySoundLocal(a.data(), 300, 1, 1, 44100);  // left for the destructor
}

TEST(EffectMixerLocal, NumberedSlotPlaysCallerMemoryInPlace) {
  std::vector<int8_t> data(100, 1);
  EffectMixer mixer;
  mixer.PlaySound(5, data.data(), 100, 1, 1, 44100);
  EXPECT_EQ(MixFrames(mixer, 1)[0].left, 128);
  data[1] = 2;  // the slot reads the caller's bytes as they are when mixed
  EXPECT_EQ(MixFrames(mixer, 1)[0].left, 256);
}

}  // namespace
}  // namespace npdrx
