/*
 * Pins down single voices with numbers worked out by hand: levels, step timing, pitch, routing
 * through scratch buffers and the effect of changing the type. A test builds a voice with Square,
 * usually switches it with SetVoiceType, adjusts its fields and passes it to Render, which returns
 * only what that voice added. The voice keeps its phase and position between calls, so a test can
 * go on frame by frame or look at where the voice stopped. The fields have to be set after
 * SetVoiceType, since that call can overwrite waveParam.
 */
#include "soundlib/engine/voice.h"

#include <gtest/gtest.h>

#include <vector>

namespace npdrx {
namespace {

constexpr int32_t kRate = 44100;

struct Rendered {
  std::vector<int16_t> values;
  int16_t First(int frame) const { return values[2 * frame]; }
  int16_t Second(int frame) const { return values[2 * frame + 1]; }
};

// Starts from zeros, so the result is the voice's own contribution. The voice is taken by
// reference, and a second call continues where the first one ended.
Rendered Render(Voice& v, int frames, ScratchPointers scratch = {}, int32_t rate = kRate) {
  Rendered r;
  r.values.assign(2 * frames, 0);
  RenderVoice(v, rate, r.values.data(), 2 * frames, scratch);
  return r;
}

// Leaves the type alone: a fresh voice is already a square, which the first test relies on.
Voice Square(uint16_t hz, int volumeA, int volumeB) {
  Voice v;
  v.frequency = hz;
  v.volumeA = volumeA;
  v.volumeB = volumeB;
  return v;
}

// Each frame adds 882 to the phase, and the level flips once the phase is above 44100. After 50
// frames it is exactly 44100, so the flip waits for the 51st and leaves 882 over; from there each
// flip takes 50 frames.
TEST(Voice, SquareAt441HzGives51LowFramesThen50And50) {
  Voice v = Square(441, 100, 50);
  const Rendered r = Render(v, 251);
  auto expectRun = [&](int from, int to, int sign) {
    for (int f = from; f < to; ++f) {
      ASSERT_EQ(r.First(f), sign * 50 * 16) << f;  // side B first
      ASSERT_EQ(r.Second(f), sign * 100 * 16) << f;
    }
  };
  expectRun(0, 51, -1);
  expectRun(51, 101, +1);
  expectRun(101, 151, -1);
  expectRun(151, 201, +1);
  expectRun(201, 251, -1);
}

TEST(Voice, PulseWithDutyStep3IsLowFor3OfIts8Steps) {
  Voice v = Square(100, 10, 10);
  ASSERT_EQ(SetVoiceType(v, kPulse), 1);
  ASSERT_EQ(v.waveParam, 3);
  int low[8] = {}, high[8] = {};
  for (int f = 0; f < 2000; ++f) {
    // Read before rendering, because the frame sounds at the step the voice stands on and Render
    // then moves it. One step lasts about 55 frames here, so 2000 frames pass through all 8 steps.
    const int step = v.position;
    const Rendered r = Render(v, 1);
    (r.First(0) < 0 ? low : high)[step] += 1;
    ASSERT_EQ(r.First(0), r.Second(0));
  }
  for (int s = 0; s < 8; ++s) {
    EXPECT_EQ(low[s] > 0, s < 3) << s;
    EXPECT_EQ(high[s] > 0, s >= 3) << s;
  }
}

// Counts rising edges of the first value: one per duty cycle of row 2.
int CountCycles(Voice& v, int frames, int32_t rate) {
  const Rendered r = Render(v, frames, {}, rate);
  int edges = 0;
  // The register pulse is exactly 0 while off, so going from zero to nonzero marks an edge. A
  // voice that starts in its on part gets no count for that start.
  for (int f = 1; f < frames; ++f) edges += r.First(f - 1) == 0 && r.First(f) != 0;
  return edges;
}

TEST(Voice, RegisterPulsePitchIsTheSameAt44100And22050) {
  for (int32_t rate : {44100, 22050}) {
    // The period is 2048 - 1750 = 298. At 44100 the phase gains 24 per frame and at 22050 it gains
    // 48, so over 8 steps both come to 132300 / 298 cycles per second.
    Voice v = Square(1750, 3, 1);
    SetVoiceType(v, kRegisterPulse);
    v.waveParam = 2;
    // 132300 / 298 = 443.96 Hz: in one second 443 or 444 rising edges.
    EXPECT_NEAR(CountCycles(v, rate, rate), 444, 1) << rate;
  }
}

TEST(Voice, RegisterPulseIsOneSidedWithSideAFirst) {
  Voice v = Square(1750, 3, 1);
  SetVoiceType(v, kRegisterPulse);
  v.waveParam = 1;  // steps 0 and 1 sound
  const Rendered r = Render(v, 200);
  for (int f = 0; f < 200; ++f) {
    const bool on = r.First(f) != 0;
    EXPECT_EQ(r.First(f), on ? 3 * 512 : 0);
    EXPECT_EQ(r.Second(f), on ? 1 * 512 : 0);
  }
  // The loop would also accept a render of nothing but zeros; this line makes sure that the pulse
  // sounds.
  EXPECT_EQ(r.First(0), 3 * 512);
}

TEST(Voice, RegisterPeriodOfFrequency2048Is1) {
  Voice v = Square(2048, 1, 1);
  SetVoiceType(v, kRegisterPulse);
  Render(v, 3);
  EXPECT_EQ(v.phase, 0);     // 24 per frame, all taken off by a period of 1
  EXPECT_EQ(v.position, 0);  // 24 steps per frame: a whole number of cycles
}

// 128 x 512 is 0 in 16 bits: the voice adds nothing, but it is not silent, so its
// waveform runs on; only volumes of 0 leave the phase alone.
TEST(Voice, RegisterPulseStopsItsPhaseOnlyAtVolumeZero) {
  struct Case {
    int volumeA, volumeB;
    int32_t phaseAfter;
  };
  // Ten frames add 240 to the phase, which is below the period of 298, so no step is taken off
  // yet.
  for (const Case c : {Case{128, 0, 10 * 24 % 298}, Case{128, 128, 10 * 24 % 298}, Case{0, 0, 0}}) {
    Voice v = Square(1750, c.volumeA, c.volumeB);
    SetVoiceType(v, kRegisterPulse);
    for (int16_t x : Render(v, 10).values) ASSERT_EQ(x, 0);
    EXPECT_EQ(v.phase, c.phaseAfter) << c.volumeA << "/" << c.volumeB;
  }
}

TEST(Voice, RegisterPulseDutyAbove3UsesItsLowBits) {
  Voice a = Square(1750, 2, 2), b = Square(1750, 2, 2);
  SetVoiceType(a, kRegisterPulse);
  SetVoiceType(b, kRegisterPulse);
  a.waveParam = 7;
  b.waveParam = 3;
  EXPECT_EQ(Render(a, 500).values, Render(b, 500).values);
}

TEST(Voice, NoiseAt440HzStepsOneEntryPerFrame) {
  Voice v = Square(440, 40, 80);
  SetVoiceType(v, kNoise);
  const Rendered r = Render(v, 100);
  for (int f = 0; f < 100; ++f) {
    // Noise uses a quarter of the volume: side B's 80 gives 20 in the first value, side A's 40
    // gives 10 in the second.
    ASSERT_EQ(r.First(f), Noise()[f] * 20) << f;
    ASSERT_EQ(r.Second(f), Noise()[f] * 10) << f;
  }
}

TEST(Voice, NoiseAtTheTopFrequencyKeepsMoving) {
  Voice v = Square(65535, 40, 40);
  SetVoiceType(v, kNoise);
  Render(v, 10);
  EXPECT_GT(v.position, 1000);  // about 149 entries per frame
}

TEST(Voice, SineRoutedIntoScratchAddsNothingAndModulatesALaterVoice) {
  std::vector<int16_t> s0(200, 0);
  ScratchPointers scratch{s0.data(), nullptr, nullptr, nullptr};
  Voice modulator = Square(1000, 200, 100);
  SetVoiceType(modulator, kSine);
  modulator.outMode = 1;
  modulator.outBuffer = 0;
  // The modulator has to be rendered before the carrier, which reads the buffer as it finds it.
  const Rendered direct = Render(modulator, 100, scratch);
  for (int16_t value : direct.values) ASSERT_EQ(value, 0);
  bool moved = false;
  for (int16_t value : s0) moved |= value != 0;
  // With an all-zero buffer the carrier check below would pass without any modulation.
  ASSERT_TRUE(moved);

  Voice carrier = Square(0, 100, 60);  // frequency 0: the phase stays at position 0
  SetVoiceType(carrier, kSine);
  carrier.modShift = 4;
  carrier.modSource = 0;
  const Rendered r = Render(carrier, 100, scratch);
  for (int f = 0; f < 100; ++f) {
    // The mask wraps negative offsets into the 256 steps: -100 >> 4 is -7, read at 249. The sine
    // uses half the volume, so side B's 60 gives 30 and side A's 100 gives 50.
    EXPECT_EQ(r.First(f), Sine()[(s0[2 * f] >> 4) & 255] * 30) << f;
    EXPECT_EQ(r.Second(f), Sine()[(s0[2 * f + 1] >> 4) & 255] * 50) << f;
  }
}

TEST(Voice, RoutingOutsideTheFourBuffers) {
  std::vector<int16_t> s0(40, 7);
  // All four entries point to the same buffer, so a write through any of them would disturb the
  // sevens checked at the end.
  ScratchPointers scratch{s0.data(), s0.data(), s0.data(), s0.data()};
  struct Case {
    int32_t outMode, outBuffer, modShift, modSource;
    bool audible;  // else the voice has nowhere to go
  };
  // An audible case must sound exactly as the unrouted, unmodulated voice.
  for (const Case c : {Case{1, -1, 0, 0, false}, Case{2, 4, 0, 0, false}, Case{0, 0, 4, -1, true},
                       Case{0, 0, 4, 9, true}}) {
    Voice v = Square(1000, 100, 100);
    SetVoiceType(v, kSine);
    v.outMode = c.outMode;
    v.outBuffer = c.outBuffer;
    v.modShift = c.modShift;
    v.modSource = c.modSource;
    Voice plain = Square(1000, 100, 100);
    SetVoiceType(plain, kSine);
    const Rendered r = Render(v, 20, scratch);
    const Rendered ref = Render(plain, 20);
    EXPECT_EQ(r.values == ref.values, c.audible) << c.outMode << " " << c.outBuffer;
    bool silent = true;
    for (int16_t x : r.values) silent &= x == 0;
    EXPECT_EQ(!silent, c.audible);
    for (int16_t x : s0) ASSERT_EQ(x, 7);  // no buffer was touched
  }
}

TEST(Voice, UserWaveReadsItsSlotAndIsSilentWithoutOne) {
  WaveSlots slots;
  for (int i = 0; i < 32; ++i) slots.samples[5][i] = static_cast<int8_t>(i * 4 - 64);
  slots.present[5] = true;
  Voice v = Square(1378, 80, 40);  // 1378 * 32 = 44096: about one step per frame
  SetVoiceType(v, kUserWave);
  v.waveSlots = &slots;
  v.waveParam = 6;
  for (int16_t x : Render(v, 50).values) ASSERT_EQ(x, 0);
  v.waveParam = 5;
  RestartVoice(v);
  const Rendered r = Render(v, 3);
  // Sample 0 is -64, scaled by a quarter of each volume: 40 gives 10 for side B, 80 gives 20 for
  // side A. The first advance lifts the phase from 0 to 44096, above the user wave's limit of 0,
  // so frame 1 already reads sample 1, which is -60.
  EXPECT_EQ(r.First(0), -64 * 10);
  EXPECT_EQ(r.Second(0), -64 * 20);
  EXPECT_EQ(r.First(1), -60 * 10);  // the first frame's advance steps once
}

TEST(Voice, RegisterWaveScalesByPowersOfTwo) {
  WaveSlots slots;
  slots.samples[0].fill(3);
  slots.samples[0][0] = -1;
  slots.present[0] = true;
  Voice v = Square(1750, 1, 0);
  SetVoiceType(v, kRegisterWave);
  v.waveSlots = &slots;
  const Rendered r = Render(v, 2);
  EXPECT_EQ(r.First(0), -256);  // -1 x 2^8, side A first
  EXPECT_EQ(r.Second(0), 0);    // side B at volume 0 adds nothing
  v.volumeB = 9;                // 3 x 2^16 wraps to 0 in 16 bits
  RestartVoice(v);
  // Set after RestartVoice, which would put it back to 0; sample 1 holds the 3 that the next
  // checks expect.
  v.position = 1;
  const Rendered w = Render(v, 1);
  EXPECT_EQ(w.First(0), 3 * 256);
  EXPECT_EQ(w.Second(0), 0);
}

TEST(Voice, SetVoiceTypeAcceptsSevenTypesAndAlwaysRestarts) {
  struct Case {
    uint32_t type;
    int result;
    uint32_t typeAfter;
    int32_t waveParamAfter;
  };
  for (const Case c : {Case{0, 1, 0, 9}, Case{1, 1, 1, 3}, Case{2, 1, 2, 9}, Case{3, 1, 3, 0}, Case{4, 1, 4, 0},
                       Case{13, 1, 13, 0}, Case{14, 1, 14, 0}, Case{5, 0, 4, 9}, Case{15, 0, 4, 9}}) {
    Voice v;
    // Each case starts from type 4 with a used phase and position. A refused type keeps type and
    // waveParam but still restarts the voice, and setting type 4 again resets waveParam from 9 to
    // 0.
    v.type = 4;
    v.waveParam = 9;
    v.phase = 123;
    v.position = 5;
    EXPECT_EQ(SetVoiceType(v, c.type), c.result) << c.type;
    EXPECT_EQ(v.type, c.typeAfter) << c.type;
    EXPECT_EQ(v.waveParam, c.waveParamAfter) << c.type;
    EXPECT_EQ(v.phase, 0);
    EXPECT_EQ(v.position, 0);
  }
}

TEST(Voice, UnknownTypeRendersNothing) {
  Voice v = Square(440, 255, 255);
  // Written straight into the field, since SetVoiceType would refuse this type and keep the
  // square.
  v.type = 7;
  for (int16_t x : Render(v, 64).values) ASSERT_EQ(x, 0);
}

}  // namespace
}  // namespace npdrx
