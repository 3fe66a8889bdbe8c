// Hunts races between the caller's thread replacing songs and the output thread playing
// them: a song discarded (synthesizer and channels freed) while the output thread is still
// inside its fill, or a new song's fill seen without its context or before its ticks were
// installed.  Random small songs are played, replaced and stopped 10,000 times while a
// second thread drives the device without pause; AddressSanitizer reports a late fill as a
// use after free, ThreadSanitizer as a race.  The device keeps nothing of what it played
// and the rounds stop at a deadline, so memory and time stay bounded on a loaded machine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "tests/interface/music_fixture.h"

namespace npdrx::testing {
namespace {

Bytes RandomSong(std::mt19937& random) {
  using namespace drb;
  test::DrbBuilder b;
  const int channels = static_cast<int>(random() % 4);
  for (int c = 0; c < channels; ++c) {
    Bytes s{kVolume, static_cast<uint8_t>(random() % 16), kVoiceType, static_cast<uint8_t>(random() % 4)};
    if (random() % 2) s.push_back(kLoopPoint);
    for (int n = static_cast<int>(random() % 6) + 1; n > 0; --n) {
      s.push_back(random() % 5 ? static_cast<uint8_t>(30 + random() % 60) : uint8_t(kRest));
      s.push_back(static_cast<uint8_t>(1 + random() % 8));
    }
    s.push_back(kEnd);
    b.streams.push_back(s);
  }
  return b.Build();
}

void Cycle(audio::VirtualBackend& device, int rounds, bool init) {
  if (init) {
    ASSERT_NE(DRGL_Init(nullptr), nullptr);
  }
  std::atomic<bool> done{false};
  std::thread player([&] {
    while (!done.load()) {
      device.Consume(512);
      device.ClearRecorded();
      std::this_thread::yield();  // the replacing thread gets its turn on a small machine
    }
  });
  std::mt19937 random(2024);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int round = 0; round < rounds && std::chrono::steady_clock::now() < deadline; ++round) {
    const Bytes song = RandomSong(random);
    switch (random() % 4) {
      case 0: DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())); break;
      case 1:
        DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size()));
        DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size()));
        break;
      case 2: DRGL_StopMusic(); break;
      default: DRGL_PlayMusicBuffer(nullptr, 0); break;
    }
    for (int spin = static_cast<int>(random() % 32); spin > 0; --spin) std::this_thread::yield();
  }
  DRGL_StopMusic();
  done.store(true);
  player.join();
  DRGL_Trash();
  EXPECT_EQ(TheSharedOutput().outputRunning, 0);
  EXPECT_EQ(TheSharedOutput().streamUsers, 0);
}

TEST_F(MusicTest, StressPlayReplaceStopBesideTheEffectMixer) { Cycle(device, 10000, true); }

// Without the effect mixer every song opens and closes the device itself.
TEST_F(MusicTest, StressPlayReplaceStopOwningTheDevice) { Cycle(device, 1000, false); }

}  // namespace
}  // namespace npdrx::testing
