// The music exports over a virtual device, with small songs and their offline renders.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/engine/offline_render.h"
#include "soundlib/interface/library_state.h"
#include "soundlib/output/shared_output.h"
#include "tests/engine/drb_builder.h"

namespace npdrx::testing {

using Bytes = std::vector<uint8_t>;

// Two channels of notes and a rest, looping: loud enough to be told from silence.
inline Bytes TwoChannelSong(uint8_t firstNote = 60) {
  using namespace drb;
  test::DrbBuilder b;
  b.streams = {
      {kVolume, 15, kLoopPoint, firstNote, 24, uint8_t(firstNote + 4), 24, kRest, 12, uint8_t(firstNote + 7), 36, kEnd},
      {kVolume, 12, kLoopPoint, uint8_t(firstNote - 12), 48, uint8_t(firstNote - 5), 48, kEnd},
  };
  return b.Build();
}

// What the song sounds like through a device whose buffers hold `bufferBytes`.
inline std::vector<uint8_t> OfflinePcm(const Bytes& song, int64_t frames, int32_t bufferBytes) {
  OfflineOptions options;
  options.bufferBytes = bufferBytes;
  OfflineRenderer renderer(song.data(), song.size(), options);
  std::vector<int16_t> samples;
  renderer.Render(frames, samples);
  std::vector<uint8_t> pcm(samples.size() * 2);
  std::memcpy(pcm.data(), samples.data(), pcm.size());
  return pcm;
}

inline bool Silent(const std::vector<uint8_t>& pcm, size_t begin = 0, size_t end = SIZE_MAX) {
  for (size_t i = begin; i < pcm.size() && i < end; ++i)
    if (pcm[i]) return false;
  return true;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::SelectBackend(&device);
    SelectOutput(0, 1, nullptr);
  }
  void TearDown() override {
    DRGL_Trash();
    audio::SelectBackend(nullptr);
    SelectOutput(0, 1, nullptr);
  }
  SongPlayer* Current() { return Library().currentPlayer.get(); }

  audio::VirtualBackend device;
};

}  // namespace npdrx::testing
