// Race hunted: the DRGL_ sound calls change the slot table on the caller's thread while the
// output thread's mixer pass reads and advances it and frees a finished local copy.  If
// the two interleave, the pass can see a slot half-changed (a new data address with the old
// channel count or length), read a local copy that a concurrent PlaySoundLocal or
// StopSoundLocal already freed, or free a copy twice.  Every sound here is stereo with each
// right byte the negation of its left byte, so a consistent mix has right == -left in
// every frame; a torn slot breaks that.  ThreadSanitizer and AddressSanitizer report the
// rest.  First the mixer runs on a thread of its own; then on the library's real output
// thread over the virtual device, driven by a second thread, with the DRGL_ exports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/interface/effect_mixer.h"
#include "soundlib/output/shared_output.h"

namespace npdrx {
namespace {

std::vector<int8_t> MirroredStereo(size_t frames, int8_t value) {
  std::vector<int8_t> v(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    v[2 * f] = static_cast<int8_t>(value + static_cast<int8_t>(f % 5));
    v[2 * f + 1] = static_cast<int8_t>(-v[2 * f]);
  }
  return v;
}

// Counts frames whose right sample is not the negated left one.
int64_t TornFrames(const uint8_t* buffer, int32_t length) {
  int64_t torn = 0;
  for (int32_t i = 0; i + 4 <= length; i += 4) {
    uint16_t left, right;
    std::memcpy(&left, buffer + i, 2);
    std::memcpy(&right, buffer + i + 2, 2);
    if (static_cast<uint16_t>(left + right) != 0) ++torn;
  }
  return torn;
}

// One randomly chosen slot call; the same list drives the mixer and the exports.
struct Call {
  int kind;
  int32_t slot;
  const std::vector<int8_t>* sound;
  int32_t rate;
};

template <typename Do>
void RandomCalls(const std::vector<std::vector<int8_t>>& sounds, unsigned seed, int count, Do apply) {
  std::mt19937 random(seed);
  const int32_t rates[] = {44100, 22050, 11025, 14700, 96000};
  for (int op = 0; op < count; ++op) {
    Call c{static_cast<int>(random() % 7), static_cast<int32_t>(random() % 16), &sounds[random() % sounds.size()],
           rates[random() % 5]};
    apply(c);
    // Let the mixer run now and then, so finished sounds race with new ones.
    if (op % 64 == 0) std::this_thread::yield();
  }
}

// Plays a copy the caller frees at once: the mixer must play its own.
template <typename PlayLocal>
void PlayLocalFromDyingCopy(const std::vector<int8_t>& sound, PlayLocal play) {
  auto caller = std::make_unique<int8_t[]>(sound.size());
  std::memcpy(caller.get(), sound.data(), sound.size());
  play(caller.get(), static_cast<int32_t>(sound.size()));
}

void Apply(EffectMixer& m, const Call& c) {
  const int32_t length = static_cast<int32_t>(c.sound->size());
  switch (c.kind) {
    case 0: m.PlaySound(c.slot, c.sound->data(), length, 1, 2, c.rate); break;
    case 1: m.PlaySoundAuto(c.sound->data(), length, 1, 2, c.rate); break;
    case 2: m.StopSound(c.slot % 8); break;
    case 3: m.StopSoundAll(); break;
    case 4: PlayLocalFromDyingCopy(*c.sound, [&](const void* d, int32_t n) { m.PlaySoundLocal(d, n, 1, 2, c.rate); }); break;
    case 5: m.StopSoundLocal(); break;
    default: m.Check(c.slot % 9); break;
  }
}

void ApplyExport(const Call& c) {
  const int32_t length = static_cast<int32_t>(c.sound->size());
  switch (c.kind) {
    case 0: DRGL_PlaySound(c.slot, c.sound->data(), length, 1, 2, c.rate); break;
    case 1: DRGL_PlaySoundAuto(c.sound->data(), length, 1, 2, c.rate); break;
    case 2: DRGL_StopSound(c.slot % 8); break;
    case 3: DRGL_StopSoundAll(); break;
    case 4: PlayLocalFromDyingCopy(*c.sound, [&](const void* d, int32_t n) { DRGL_PlaySoundLocal(d, n, 1, 2, c.rate); }); break;
    case 5: DRGL_StopSoundLocal(); break;
    default: DRGL_Check(c.slot % 9); break;
  }
}

std::vector<std::vector<int8_t>> Sounds() {
  std::vector<std::vector<int8_t>> sounds;
  for (int i = 0; i < 8; ++i) sounds.push_back(MirroredStereo(200 + 150 * i, static_cast<int8_t>(3 * i - 10)));
  return sounds;
}

TEST(EffectMixerStress, CallsNeverInterleaveWithTheMixerPass) {
  constexpr int kOperations = 20000;
  const auto sounds = Sounds();
  EffectMixer mixer;
  std::atomic<bool> done{false};
  std::atomic<int64_t> torn{0};
  std::atomic<int64_t> passes{0};
  std::thread output([&] {
    std::vector<uint8_t> buffer(kQuarterBytes);
    while (!done.load()) {
      std::memset(buffer.data(), 0, buffer.size());
      EffectMixer::Fill(nullptr, &mixer, buffer.data(), static_cast<int32_t>(buffer.size()));
      torn += TornFrames(buffer.data(), static_cast<int32_t>(buffer.size()));
      ++passes;
    }
  });

  // The calls are only worth making while the mixer runs: a busy machine may start the
  // thread after all of them.
  while (passes.load() == 0) std::this_thread::yield();
  RandomCalls(sounds, 1234, kOperations, [&](const Call& c) { Apply(mixer, c); });
  mixer.PlaySoundLocal(sounds[0].data(), static_cast<int32_t>(sounds[0].size()), 1, 2, 44100);
  done = true;
  output.join();

  EXPECT_GT(passes.load(), 0);
  EXPECT_EQ(torn.load(), 0) << "frames mixed from a half-changed slot";
  // The local copy left playing is freed by the destructor (a leak otherwise).
}

TEST(EffectMixerStress, ExportsNeverInterleaveWithTheOutputThread) {
  constexpr int kOperations = 5000;
  const auto sounds = Sounds();
  audio::VirtualBackend device;
  audio::SelectBackend(&device);
  ASSERT_NE(DRGL_Init(nullptr), nullptr);
  std::atomic<bool> done{false};
  std::atomic<int64_t> consumed{0};
  std::thread driver([&] {
    while (!done.load()) consumed += device.Consume(kQuarterBytes / 4);
  });
  // Calls go on until the output thread has mixed enough buffers to race with them: the
  // calls alone can be over long before (they are quick, the thread may be held back), so
  // the bound is time, not a number of rounds.
  constexpr int64_t kFramesToMix = int64_t{200} * kQuarterBytes / 4;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (unsigned round = 0; (round * 500 < kOperations || consumed.load() < kFramesToMix) &&
                           std::chrono::steady_clock::now() < deadline;
       ++round) {
    RandomCalls(sounds, 99 + round, 500, ApplyExport);
  }
  DRGL_PlaySoundLocal(sounds[1].data(), static_cast<int32_t>(sounds[1].size()), 1, 2, 22050);
  done = true;
  driver.join();
  DRGL_Trash();  // frees the local copy after the output thread stopped
  audio::SelectBackend(nullptr);
  SelectOutput(0, 1, nullptr);

  const std::vector<uint8_t> played = device.Recorded();
  EXPECT_GE(consumed.load(), kFramesToMix);
  EXPECT_EQ(played.size(), static_cast<size_t>(consumed.load()) * 4);
  EXPECT_EQ(TornFrames(played.data(), static_cast<int32_t>(played.size())), 0) << "frames mixed from a half-changed slot";
}

}  // namespace
}  // namespace npdrx
