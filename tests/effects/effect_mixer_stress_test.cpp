// Race hunted: the DRGL_ sound calls change the slot table on the caller's thread while the
// output thread's mixer pass reads and advances it and frees a finished local copy.  If
// the two interleave, the pass can see a slot half-changed (a new data address with the old
// channel count or length), read a local copy that a concurrent PlaySoundLocal or
// StopSoundLocal already freed, or free a copy twice.  Every sound here is stereo with each
// right byte the negation of its left byte, so a consistent mix has right == -left in
// every frame; a torn slot breaks that.  ThreadSanitizer and AddressSanitizer report the
// rest.  The mixer runs on a thread of its own, the calls on the test's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "soundlib/interface/effect_mixer.h"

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

TEST(EffectMixerStress, CallsNeverInterleaveWithTheMixerPass) {
  constexpr int kOperations = 20000;
  std::vector<std::vector<int8_t>> sounds;
  for (int i = 0; i < 8; ++i) sounds.push_back(MirroredStereo(200 + 150 * i, static_cast<int8_t>(3 * i - 10)));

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

  std::mt19937 random(1234);
  const int32_t rates[] = {44100, 22050, 11025, 14700, 96000};
  for (int op = 0; op < kOperations; ++op) {
    const auto& sound = sounds[random() % sounds.size()];
    const int32_t length = static_cast<int32_t>(sound.size());
    const int32_t rate = rates[random() % 5];
    switch (random() % 7) {
      case 0: mixer.PlaySound(static_cast<int32_t>(random() % 16), sound.data(), length, 1, 2, rate); break;
      case 1: mixer.PlaySoundAuto(sound.data(), length, 1, 2, rate); break;
      case 2: mixer.StopSound(static_cast<int32_t>(random() % 8)); break;
      case 3: mixer.StopSoundAll(); break;
      case 4: {
        // The caller's copy dies at once; the mixer must play its own.
        auto caller = std::make_unique<int8_t[]>(sound.size());
        std::memcpy(caller.get(), sound.data(), sound.size());
        mixer.PlaySoundLocal(caller.get(), length, 1, 2, rate);
        break;
      }
      case 5: mixer.StopSoundLocal(); break;
      default: mixer.Check(static_cast<int32_t>(random() % 9)); break;
    }
    // Let the mixer run now and then, so finished sounds race with new ones.
    if (op % 64 == 0) std::this_thread::yield();
  }
  mixer.PlaySoundLocal(sounds[0].data(), static_cast<int32_t>(sounds[0].size()), 1, 2, 44100);
  done = true;
  output.join();

  EXPECT_GT(passes.load(), 0);
  EXPECT_EQ(torn.load(), 0) << "frames mixed from a half-changed slot";
  // The local copy left playing is freed by the destructor (a leak otherwise).
}

}  // namespace
}  // namespace npdrx
