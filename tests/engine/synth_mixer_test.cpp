/*
 * Drives the mixer without an audio device. Creating a mixer opens a stream through the given
 * opener, which hands over a fill function and its context; the tests keep both and call the
 * function with formats and buffer sizes of their choice. They then check the samples it added,
 * the size of its scratch buffers and that destroying it closes the stream.
 */
#include "soundlib/engine/synth_mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace npdrx {
namespace {

// Stands in for the output device: keeps the fill and context the mixer opened with.
struct CapturedStream {
  // Null until a mixer has opened the stream. Fill() calls it unchecked, so a mixer must be
  // created first and still be alive.
  FillCallback fill = nullptr;
  void* context = nullptr;
  int opens = 0, closes = 0;

  // The lambdas capture nothing and get this object back as self. It must therefore stay at its
  // address and outlive the mixer, whose destructor still calls the closer; the tests declare it
  // first for that reason.
  StreamOpener Opener() {
    return {[](void* self, OutputStream*, FillCallback f, void* c, const StreamFormat* format) {
              auto& s = *static_cast<CapturedStream*>(self);
              EXPECT_EQ(format, nullptr);  // the mixer asks for no format
              s.fill = f;
              s.context = c;
              s.opens++;
            },
            [](void* self, OutputStream*) { static_cast<CapturedStream*>(self)->closes++; }, this};
  }
  // One extra sample at the end holds a guard value and is removed before returning. The prefill
  // plays the part of sound already in the buffer.
  std::vector<int16_t> Fill(StreamFormat format, int32_t bytes, int16_t prefill = 0) {
    std::vector<int16_t> buffer(bytes / 2 + 1, prefill);
    buffer.back() = 0x5A5A;  // guard after the buffer
    fill(&format, context, reinterpret_cast<uint8_t*>(buffer.data()), bytes);
    EXPECT_EQ(buffer.back(), 0x5A5A) << "wrote past the buffer";
    buffer.pop_back();
    return buffer;
  }
};

constexpr StreamFormat kStereo16{2, 2, 44100};

// Sets only the volumes, since a new voice is already a square.
void MakeLoudSquares(SynthMixer& m) {
  for (int i = 0; i < m.VoiceCount(); ++i) {
    m.VoiceAt(i)->volumeA = 255;
    m.VoiceAt(i)->volumeB = 255;
  }
}

TEST(SynthMixer, OpensOnCreateAndClosesOnDestroy) {
  // The inner block destroys the mixer before the count of closes is checked.
  CapturedStream s;
  {
    SynthMixer m(3, s.Opener());
    EXPECT_EQ(s.opens, 1);
    EXPECT_EQ(m.VoiceCount(), 3);
    EXPECT_EQ(m.VoiceAt(2)->frequency, 440);
    EXPECT_EQ(m.VoiceAt(2)->waveSlots, &m.Waves());
  }
  EXPECT_EQ(s.closes, 1);
}

// Each voice adds -4080. Eight give -32640, which still fits in 16 bits; nine give -36720, which
// wraps to 28816 where clipping would give -32768.
TEST(SynthMixer, MixesByWrappingAdditionWithoutClipping) {
  struct Case {
    int voices;
    int16_t first;
  };
  // A just-restarted square starts on its low half-cycle: -255 x 16 per voice.
  for (const Case c : {Case{8, -32640}, Case{9, static_cast<int16_t>(-9 * 255 * 16 + 65536)}}) {
    CapturedStream s;
    SynthMixer m(c.voices, s.Opener());
    MakeLoudSquares(m);
    const std::vector<int16_t> out = s.Fill(kStereo16, 64);
    EXPECT_EQ(out[0], c.first) << c.voices;
    EXPECT_EQ(out[1], c.first) << c.voices;
  }
}

// The fill must add and not overwrite: 1000 - 4080 = -3080.
TEST(SynthMixer, AddsOnTopOfTheOtherUsersSamples) {
  CapturedStream s;
  SynthMixer m(1, s.Opener());
  MakeLoudSquares(m);
  const std::vector<int16_t> out = s.Fill(kStereo16, 16, 1000);
  EXPECT_EQ(out[0], 1000 - 255 * 16);
}

TEST(SynthMixer, MonoOr8BitStreamsStaySilent) {
  for (const StreamFormat f : {StreamFormat{2, 1, 44100}, StreamFormat{1, 2, 44100}, StreamFormat{1, 1, 22050}}) {
    CapturedStream s;
    SynthMixer m(2, s.Opener());
    MakeLoudSquares(m);
    for (int16_t v : s.Fill(f, 8192)) ASSERT_EQ(v, 0) << f.bytesPerSample << "/" << f.channels;
    // 16-bit formats size the scratch buffers even when they are not rendered.
    EXPECT_EQ(m.Scratch().sizeBytes, f.bytesPerSample == 2 ? f.channels * 8192 : 0);
  }
}

// The size is the channel count times the bytes of the fill, 16384 for the first one. It follows a
// smaller fill down as well.
TEST(SynthMixer, ScratchBuffersFollowTheBufferSize) {
  CapturedStream s;
  SynthMixer m(1, s.Opener());
  s.Fill(kStereo16, 8192);
  EXPECT_EQ(m.Scratch().sizeBytes, 2 * 8192);
  const int16_t* before = m.Scratch().buffers[0].get();
  s.Fill(kStereo16, 8192);
  EXPECT_EQ(m.Scratch().buffers[0].get(), before);  // same size: no new allocation
  s.Fill(kStereo16, 6144);
  EXPECT_EQ(m.Scratch().sizeBytes, 2 * 6144);
}

// Six bytes are one stereo frame of 4 bytes and half of another; the sample at index 2 is that
// half and must keep its 0.
TEST(SynthMixer, APartialFrameAtTheEndIsNotWritten) {
  CapturedStream s;
  SynthMixer m(1, s.Opener());
  MakeLoudSquares(m);
  SetVoiceType(*m.VoiceAt(0), kRegisterPulse);
  // Row 3 of the duty table is 0 at steps 0 and 1 and 1 from step 2 on, so position 2 makes the
  // first frame differ from 0.
  m.VoiceAt(0)->waveParam = 3;
  m.VoiceAt(0)->position = 2;  // a sounding step
  const std::vector<int16_t> out = s.Fill(kStereo16, 6);
  EXPECT_NE(out[0], 0);
  EXPECT_EQ(out[2], 0);
}

TEST(SynthMixer, SetWaveReplacesTheSlot) {
  CapturedStream s;
  SynthMixer m(1, s.Opener());
  int8_t a[32], b[32];
  for (int i = 0; i < 32; ++i) a[i] = 1, b[i] = static_cast<int8_t>(-i);
  m.SetWave(200, a);
  m.SetWave(200, b);
  ASSERT_NE(m.Waves().Find(200), nullptr);
  EXPECT_EQ(m.Waves().Find(200)[31], -31);
  EXPECT_EQ(m.Waves().Find(199), nullptr);
}

// Does nothing when called; it is registered only because a running clock slot splits a fill into
// segments.
void NoTick(void*) {}

// Buffers 0 and 1 move on with each segment, 2 and 3 are reused from their start;
// either way a modulator and its carrier meet on the same frames.
TEST(SynthMixer, ModulationThroughAnyScratchBufferAcrossSegments) {
  std::vector<int16_t> results[4];
  for (int buffer = 0; buffer < 4; ++buffer) {
    CapturedStream s;
    SynthMixer m(2, s.Opener());
    Voice& mod = *m.VoiceAt(0);
    Voice& car = *m.VoiceAt(1);
    SetVoiceType(mod, kSine);
    SetVoiceType(car, kSine);
    mod.volumeA = mod.volumeB = 255;
    mod.frequency = 300;
    mod.outMode = 1;
    mod.outBuffer = buffer;
    car.volumeA = car.volumeB = 200;
    car.frequency = 500;
    car.modShift = 3;
    car.modSource = buffer;
    m.Clock().Register(TickSlot::kModulation, 37, &NoTick, nullptr);  // cut fills into segments
    results[buffer] = s.Fill(kStereo16, 8192);
  }
  // Four silent renders would also be equal, so the first must contain sound before the comparison
  // means anything.
  bool modulated = false;
  for (int16_t v : results[0]) modulated |= v != 0;
  EXPECT_TRUE(modulated);
  for (int buffer = 1; buffer < 4; ++buffer) EXPECT_EQ(results[buffer], results[0]) << buffer;
}

// The stream is opened even without voices, but a fill then leaves the scratch buffers
// unallocated, although the format is 16-bit stereo.
TEST(SynthMixer, NoVoicesFillsNothing) {
  CapturedStream s;
  SynthMixer m(0, s.Opener());
  EXPECT_EQ(s.opens, 1);
  for (int16_t v : s.Fill(kStereo16, 256)) ASSERT_EQ(v, 0);
  EXPECT_EQ(m.Scratch().sizeBytes, 0);
}

}  // namespace
}  // namespace npdrx
