// A song started on the real output stream, played by the virtual device on its
// output thread, must sound exactly like the offline render. This also puts the
// start's hand-over under ThreadSanitizer: waves and envelope tables installed,
// then the two ticks registered, while the output thread is already filling.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio/virtual_backend.h"
#include "soundlib/engine/offline_render.h"
#include "soundlib/engine/song_player.h"
#include "soundlib/output/shared_output.h"
#include "tests/engine/demo_song.h"

namespace npdrx {
namespace {

class DevicePlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::SelectBackend(&device);
    SelectOutput(0, 1, nullptr);  // the queued-buffer path, as before any game init
  }
  void TearDown() override { audio::SelectBackend(nullptr); }
  audio::VirtualBackend device;
};

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes, size_t fromByte) {
  std::vector<int16_t> out((bytes.size() - fromByte) / 2);
  std::memcpy(out.data(), bytes.data() + fromByte, out.size() * 2);
  return out;
}

TEST_F(DevicePlayback, QueuedPathPlaysTheOfflineRenderAfterItsPrimedBuffers) {
  const std::vector<uint8_t> song = test::DemoSong();
  constexpr int32_t kPrimedFrames = kQueueBuffers * kQueueBufferBytes / 4;
  constexpr int32_t kFrames = 3 * 44100;
  {
    EnvelopeSlots slots;
    SongPlayer player(song.data(), song.size(), DeviceStreamOpener(), &slots);
    ASSERT_EQ(player.Start(), 1);
    int32_t played = 0;
    while (played < kPrimedFrames + kFrames) {
      const int32_t n = device.Consume(kPrimedFrames + kFrames - played);
      ASSERT_GT(n, 0);
      played += n;
    }
    player.Discard();
  }
  const std::vector<uint8_t> recorded = device.Recorded();
  ASSERT_GE(recorded.size(), size_t{kPrimedFrames + kFrames} * 4);
  // The eight buffers are filled inside OpenStream, before the ticks exist: silence.
  for (size_t i = 0; i < size_t{kPrimedFrames} * 4; ++i) ASSERT_EQ(recorded[i], 0) << i;
  std::vector<int16_t> played = AsSamples(recorded, size_t{kPrimedFrames} * 4);
  played.resize(size_t{kFrames} * 2);

  OfflineRenderer offline(song.data(), song.size());
  std::vector<int16_t> expected;
  offline.Render(kFrames, expected);
  EXPECT_EQ(played, expected);
}

// The second song changes the tempo on every sequencer tick, so the output thread
// reads the player's mixer pointer all the time while restarts replace the mixer.
TEST_F(DevicePlayback, RestartingAndDiscardingWhileTheDevicePlays) {
  using namespace drb;
  const std::vector<uint8_t> tempoEveryTick = test::SongOf({{kVolume, 90, kLoopPoint, kTempo, 0, 92, 69, 1, kEnd}});
  for (const std::vector<uint8_t>& song : {test::DemoSong(), tempoEveryTick}) {
    EnvelopeSlots slots;
    SongPlayer player(song.data(), song.size(), DeviceStreamOpener(), &slots);
    for (int round = 0; round < 20; ++round) {
      ASSERT_EQ(player.Start(), 1);
      EXPECT_GT(device.Consume(3000), 0);
    }
    player.Discard();
    EXPECT_EQ(player.Status(), kStatusEmpty);
    EXPECT_FALSE(device.GetStatus().waveOpen);
  }
}

}  // namespace
}  // namespace npdrx
