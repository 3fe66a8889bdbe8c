#include "soundlib/engine/offline_render.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/engine/demo_song.h"
#include "tests/engine/drb_builder.h"
#include "tests/engine/random_song.h"

namespace npdrx {
namespace {

using test::Bytes;
using namespace drb;

constexpr uint8_t A4 = 69;

std::vector<int16_t> Render(const Bytes& image, int64_t frames, OfflineOptions options = {}) {
  OfflineRenderer r(image.data(), image.size(), options);
  std::vector<int16_t> out;
  r.Render(frames, out);
  return out;
}

// The first sequencer tick falls one period (368 values, 184 frames) after the
// song starts; the note then sounds as a square at 440 Hz from its low half.
TEST(OfflineRender, SquareA4StartsAfterTheFirstTick) {
  const std::vector<int16_t> out = Render(test::SongOf({{kVolume, 100, A4, 60, kEnd}}), 400);
  for (int f = 0; f < 184; ++f) ASSERT_EQ(out[2 * f], 0) << f;
  for (int f = 184; f < 184 + 51; ++f) {
    ASSERT_EQ(out[2 * f], -1600) << f;
    ASSERT_EQ(out[2 * f + 1], -1600) << f;
  }
  for (int f = 235; f < 285; ++f) ASSERT_EQ(out[2 * f], 1600) << f;
  EXPECT_EQ(out[2 * 285], -1600);
}

// Frames at which the value of one side changes magnitude.
std::vector<int> Changes(const std::vector<int16_t>& out, int side) {
  std::vector<int> frames;
  int last = 0;
  for (size_t f = 0; f < out.size() / 2; ++f) {
    const int magnitude = std::abs(out[2 * f + side]);
    if (magnitude != last) frames.push_back(static_cast<int>(f));
    last = magnitude;
  }
  return frames;
}

// Channel 0 (side A, second value) changes volume with every note; channel 1
// (side B, first value) steps an envelope on the modulation ticks.
Bytes TempoSong(bool fast) {
  test::DrbBuilder b;
  Bytes notes = {kSides, 1};
  if (fast) notes.insert(notes.end(), {kTempo, 0, 184});
  for (uint8_t v : {10, 20, 30, 40, 50}) notes.insert(notes.end(), {kVolume, v, A4, 1});
  notes.push_back(kEnd);
  b.streams = {notes, {kSides, 2, kEnvelope, 1, 1, kVolume, 100, 0x7F, 0xFF, 0xFF, 0xFF, kEnd}};
  b.envelopes = {{1, {10, 20, 30, 40}}};
  return b.Build();
}

TEST(OfflineRender, Tempo184HalvesOnlyTheSequencerTick) {
  const std::vector<int16_t> slow = Render(TempoSong(false), 4000), fast = Render(TempoSong(true), 4000);
  // Notes: first at 184, then every 736 frames, or every 368 at Tempo 184.
  EXPECT_EQ(Changes(slow, 1), (std::vector<int>{184, 920, 1656, 2392, 3128, 3864}));
  EXPECT_EQ(Changes(fast, 1), (std::vector<int>{184, 552, 920, 1288, 1656, 2024}));
  // The envelope keeps its speed: a step every 736 frames in both.
  const std::vector<int> envelope = {184, 920, 1656, 2392, 3128};
  EXPECT_EQ(Changes(slow, 0), envelope);
  EXPECT_EQ(Changes(fast, 0), envelope);
}

TEST(OfflineRender, BufferSizeDoesNotChangeTheSound) {
  const Bytes song = test::DemoSong();
  const std::vector<int16_t> queued = Render(song, 44100, {44100, 8192});
  EXPECT_EQ(Render(song, 44100, {44100, 6144}), queued);
  OfflineRenderer pieces(song.data(), song.size());
  std::vector<int16_t> out;
  for (int i = 0; i < 441; ++i) pieces.Render(100, out);
  EXPECT_EQ(out, queued);
}

TEST(OfflineRender, RejectedSongRendersSilence) {
  Bytes image = test::SongOf({{kVolume, 100, A4, 60, kEnd}});
  image[14] = 1;  // version 1.85
  OfflineRenderer r(image.data(), image.size());
  EXPECT_EQ(r.Status(), kStatusTooNew);
  std::vector<int16_t> out;
  r.Render(1000, out);
  ASSERT_EQ(out.size(), 2000u);
  for (int16_t v : out) ASSERT_EQ(v, 0);
}

uint64_t Fnv1a(const std::vector<int16_t>& samples) {
  uint64_t h = 1469598103934665603ull;
  for (int16_t s : samples)
    for (int shift : {0, 8}) {
      h ^= static_cast<uint8_t>(static_cast<uint16_t>(s) >> shift);
      h *= 1099511628211ull;
    }
  return h;
}

// Ten seconds of the eight-voice demo song, sample for sample, against the render
// that was listened to and inspected (sox stat and spectrogram) when it was made.
// Any change to the synthesis shows here; print the new hash only after checking
// the new sound by ear.
TEST(OfflineRender, DemoSongMatchesTheKnownGoodRender) {
  const std::vector<int16_t> out = Render(test::DemoSong(), 10 * 44100);
  const uint64_t hash = Fnv1a(out);
  EXPECT_EQ(hash, 0x135acce7e2742738ull) << "new hash: 0x" << std::hex << hash;
}

// What a tap collects: each watched voice's values, one fill after another.
struct Watched {
  std::vector<std::vector<int16_t>> voices;
  static void Take(void* self, const int16_t* const* values, int32_t count) {
    for (auto& v : static_cast<Watched*>(self)->voices) v.insert(v.end(), *values, *values + count), ++values;
  }
};

// A song played with every voice but one muted, as the song API's solo plays it.
std::vector<int16_t> Solo(const Bytes& image, int32_t voice, int64_t frames, OfflineOptions options) {
  OfflineRenderer r(image.data(), image.size(), options);
  SynthMixer* m = r.Player().Mixer();
  for (int32_t i = 0; i < m->VoiceCount(); ++i) m->SetMuted(i, i != voice);
  std::vector<int16_t> out;
  r.Render(frames, out);
  return out;
}

// Generated songs (routing, modulation, every voice type) at both rates and buffer sizes:
// a watched voice's values are what it plays alone, and the mix stays as it was, also when
// the tap comes or goes part way (a voice's held level moves with it).
TEST(OfflineRender, ATapSeesEachVoiceAsItPlaysAloneAndLeavesTheMixAlone) {
  struct Case {
    uint64_t seed;
    OfflineOptions options;
  };
  for (const Case c : {Case{3, {44100, 8192}}, Case{11, {22050, 6144}}, Case{17, {44100, 6144}},
                       Case{29, {22050, 8192}}, Case{40, {44100, 8192}}}) {
    const Bytes image = test::RandomSong(c.seed).Build();
    constexpr int64_t kFrames = 20000, kPart = 7000;
    const std::vector<int16_t> mix = Render(image, kFrames, c.options);
    OfflineRenderer r(image.data(), image.size(), c.options);
    SynthMixer* m = r.Player().Mixer();
    const int32_t voices = m->VoiceCount();
    Watched watched;
    watched.voices.resize(static_cast<size_t>(voices));
    const VoiceTap tap{(uint64_t{1} << voices) - 1, &Watched::Take, &watched};
    m->SetTap(&tap);
    std::vector<int16_t> tapped;
    r.Render(kFrames, tapped);
    EXPECT_EQ(tapped, mix) << "seed " << c.seed;
    for (int32_t v = 0; v < voices; ++v) {
      std::vector<int16_t>& own = watched.voices[static_cast<size_t>(v)];
      ASSERT_GE(own.size(), static_cast<size_t>(2 * kFrames));
      own.resize(static_cast<size_t>(2 * kFrames));
      EXPECT_EQ(own, Solo(image, v, kFrames, c.options)) << "seed " << c.seed << " voice " << v;
    }
    // Voice 0 only, from part way on, and none again after that.
    OfflineRenderer later(image.data(), image.size(), c.options);
    std::vector<int16_t> out;
    later.Render(kPart, out);
    Watched first;
    first.voices.resize(1);
    const VoiceTap one{1, &Watched::Take, &first};
    later.Player().Mixer()->SetTap(&one);
    later.Render(kPart, out);
    later.Player().Mixer()->SetTap(nullptr);
    later.Render(kFrames - 2 * kPart, out);
    EXPECT_EQ(out, mix) << "seed " << c.seed;
  }
}

TEST(OfflineRender, WavHeaderDescribes16BitStereo) {
  const std::vector<uint8_t> wav = EncodeWav({1, -2, 3, -4}, 22050);
  ASSERT_EQ(wav.size(), 44u + 8u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[4], 44 - 8 + 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(wav[22], 2);                        // channels
  EXPECT_EQ(wav[24] | wav[25] << 8, 22050);     // rate
  EXPECT_EQ(wav[32], 4);                        // block alignment
  EXPECT_EQ(wav[34], 16);                       // bits
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(wav[40], 8);
  EXPECT_EQ(static_cast<int16_t>(wav[46] | wav[47] << 8), -2);
}

}  // namespace
}  // namespace npdrx
