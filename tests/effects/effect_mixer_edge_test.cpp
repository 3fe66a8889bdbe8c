// Calls that make no sense are decided safely: refused, or a sound that ends unheard;
// nothing is read outside the caller's data, nothing written outside the buffer, and
// no step or frame size divides by zero.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "soundlib/interface/effect_mixer.h"
#include "tests/effects/mix_helpers.h"

namespace npdrx {
namespace {

using effects_test::Frames;
using effects_test::MixFrames;
using effects_test::Ramp;

struct Format {
  int32_t width;
  int32_t channels;
  int32_t rate;
};

const Format kInvalidFormats[] = {
    {0, 1, 44100}, {-1, 1, 44100}, {1, 0, 44100}, {1, -2, 44100}, {1, 1, 0}, {1, 1, -22050}, {INT_MIN, INT_MIN, INT_MIN},
};

// The sound already in slot 2 and in the local slot must be what still plays.
void ExpectOriginalStillPlays(EffectMixer& mixer, const std::vector<int8_t>& original) {
  const Frames out = MixFrames(mixer, 8);
  for (int32_t f = 0; f < 8; ++f) ASSERT_EQ(out[f].left, 2 * original[f] * 128) << "frame " << f;
}

TEST(EffectMixerEdges, InvalidWidthChannelsOrRateIsRefusedAndChangesNothing) {
  const std::vector<int8_t> original = Ramp(64);
  static const int8_t other[64] = {100};
  for (const Format& bad : kInvalidFormats) {
    SCOPED_TRACE(testing::Message() << bad.width << "/" << bad.channels << "/" << bad.rate);
    EffectMixer mixer;
    ASSERT_EQ(mixer.PlaySound(2, original.data(), 64, 1, 1, 44100), 2);
    mixer.PlaySoundLocal(original.data(), 64, 1, 1, 44100);

    EXPECT_EQ(mixer.PlaySound(2, other, 64, bad.width, bad.channels, bad.rate), EffectMixer::kNoSlot);
    EXPECT_EQ(mixer.PlaySoundAuto(other, 64, bad.width, bad.channels, bad.rate), EffectMixer::kNoSlot);
    mixer.PlaySoundLocal(other, 64, bad.width, bad.channels, bad.rate);
    for (int32_t s = 0; s < EffectMixer::kSlots; ++s) {
      EXPECT_EQ(mixer.Check(s), s == 2 || s == EffectMixer::kLocalSlot ? 1 : 0) << "slot " << s;
    }
    ExpectOriginalStillPlays(mixer, original);
  }
}

// A negative slot is a caller's mistake: wrapping it (-3 to 5) would cut off another sound.
TEST(EffectMixerEdges, NegativeSlotNumbersAreRefused) {
  static const int8_t data[64] = {1};
  for (int32_t slot : {-1, -3, -8, INT_MIN}) {
    EffectMixer mixer;
    for (int32_t s = 0; s < 8; ++s) mixer.PlaySound(s, data, 64, 1, 1, 44100);
    EXPECT_EQ(mixer.StopSound(slot), EffectMixer::kNoSlot) << slot;
    EXPECT_EQ(mixer.PlaySound(slot, data, 64, 1, 1, 44100), EffectMixer::kNoSlot) << slot;
    for (int32_t s = 0; s < 8; ++s) EXPECT_EQ(mixer.Check(s), 1) << "slot " << s << " after " << slot;
  }
}

TEST(EffectMixerEdges, CheckOutsideTheNineSlotsReportsIdle) {
  static const int8_t data[64] = {1};
  EffectMixer mixer;
  for (int32_t s = 0; s < 8; ++s) mixer.PlaySound(s, data, 64, 1, 1, 44100);
  mixer.PlaySoundLocal(data, 64, 1, 1, 44100);
  for (int32_t slot : {-1, 9, 10, INT_MIN, INT_MAX}) EXPECT_EQ(mixer.Check(slot), 0) << slot;
}

// Each of these sounds is busy until the next mix, which ends it without any output.
TEST(EffectMixerEdges, SoundsWithNoWholeFrameEndAtTheNextMixUnheard) {
  struct Case {
    const char* what;
    int32_t length;
    Format format;
  };
  const Case cases[] = {
      {"rate above 44100", 64, {1, 1, 44101}},
      {"rate 96000", 64, {1, 2, 96000}},
      {"empty", 0, {1, 1, 44100}},
      {"negative length", -5, {1, 1, 44100}},
      {"less than one stereo frame", 1, {1, 2, 44100}},
      {"less than one wide frame", 5, {3, 2, 22050}},
      {"frame size beyond 32 bits", 64, {INT_MAX, INT_MAX, 11025}},
  };
  static const int8_t data[64] = {50, 50, 50, 50};
  for (const Case& c : cases) {
    EffectMixer mixer;
    mixer.PlaySound(6, data, c.length, c.format.width, c.format.channels, c.format.rate);
    EXPECT_EQ(mixer.Check(6), 1) << c.what;
    EXPECT_EQ(MixFrames(mixer, 16), Frames(16)) << c.what;
    EXPECT_EQ(mixer.Check(6), 0) << c.what;
  }
}

TEST(EffectMixerEdges, NullDataIsAnEmptySoundThatCutsOffTheSlot) {
  static const int8_t data[64] = {1};
  EffectMixer mixer;
  mixer.PlaySound(3, data, 64, 1, 1, 44100);
  EXPECT_EQ(mixer.PlaySound(3, nullptr, 64, 1, 1, 44100), 3);
  EXPECT_EQ(mixer.Check(3), 0);
  mixer.PlaySoundLocal(data, 64, 1, 1, 44100);
  mixer.PlaySoundLocal(nullptr, 64, 1, 1, 44100);
  EXPECT_EQ(mixer.Check(EffectMixer::kLocalSlot), 0);
  EXPECT_EQ(MixFrames(mixer, 4), Frames(4));
}

// Wide samples are little-endian signed integers whose top 16 bits play at half scale,
// the loudness of 8-bit data.  The data sits in a heap block of exactly its length so
// AddressSanitizer reports any read past it.
TEST(EffectMixerEdges, WideSamplesPlayTheirTopSixteenBitsWithinTheData) {
  struct Case {
    int32_t width;
    int32_t channels;
  };
  const Case cases[] = {{2, 1}, {2, 2}, {3, 2}, {4, 1}};
  const std::vector<int8_t> pattern = Ramp(96, 5);
  for (const Case& c : cases) {
    const int32_t stride = c.width * c.channels;
    const int32_t length = 96 / stride * stride + stride - 1;  // leftover bytes end the data
    auto exact = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) exact[i] = static_cast<uint8_t>(pattern[i % 96]);
    EffectMixer mixer;
    mixer.PlaySound(0, exact.get(), length, c.width, c.channels, 22050);
    const int32_t frames = length / stride;
    const Frames out = MixFrames(mixer, 2 * frames + 4);
    auto value = [&](int32_t frame, int32_t channel) {
      const uint8_t* s = &exact[frame * stride + channel * c.width];
      const int16_t top = static_cast<int16_t>(s[c.width - 1] << 8 | s[c.width - 2]);
      return static_cast<int16_t>(top >> 1);
    };
    for (int32_t f = 0; f < 2 * frames + 4; ++f) {
      const int16_t left = f < 2 * frames ? value(f / 2, 0) : 0;
      const int16_t right = f < 2 * frames ? value(f / 2, c.channels == 2 ? 1 : 0) : 0;
      ASSERT_EQ(out[f].left, left) << "width " << c.width << " frame " << f;
      ASSERT_EQ(out[f].right, right) << "width " << c.width << " frame " << f;
    }
    EXPECT_EQ(mixer.Check(0), 0);
  }
}

// remaining x step exceeds 32 bits here; the sound must keep playing its first frame
// (rate 1 repeats it 44100 times) and read nothing beyond it.
TEST(EffectMixerEdges, LongSoundAtLowRateDoesNotOverflowTheFrameCount) {
  auto one = std::make_unique<int8_t[]>(1);
  one[0] = -7;
  EffectMixer mixer;
  mixer.PlaySound(1, one.get(), INT_MAX, 1, 1, 1);
  const Frames out = MixFrames(mixer, 2048);
  EXPECT_EQ(out, Frames(2048, {-7 * 128, -7 * 128}));
  EXPECT_EQ(mixer.Check(1), 1);
  mixer.StopSound(1);
}

TEST(EffectMixerEdges, FillTouchesOnlyWholeFramesOfTheBuffer) {
  static const int8_t data[64] = {1, 1, 1, 1, 1, 1, 1, 1};
  EffectMixer mixer;
  mixer.PlaySound(0, data, 64, 1, 1, 44100);
  std::vector<uint8_t> bytes(12, 0xAB);
  EffectMixer::Fill(nullptr, &mixer, bytes.data(), 10);  // two frames and two stray bytes
  EXPECT_EQ(bytes[8], 0xAB);
  EXPECT_EQ(bytes[9], 0xAB);
  EXPECT_NE(bytes[0], 0xAB);

  EffectMixer::Fill(nullptr, &mixer, nullptr, 4096);
  EffectMixer::Fill(nullptr, &mixer, bytes.data(), -4);
  EffectMixer::Fill(nullptr, nullptr, bytes.data(), 4);
  EXPECT_EQ(mixer.Check(0), 1);
  // None of those advanced the slot: frame 2 of the data comes next.
  EXPECT_EQ(MixFrames(mixer, 1)[0].left, data[2] * 128);
}

}  // namespace
}  // namespace npdrx
