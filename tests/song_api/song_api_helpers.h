// Shared by the song API tests: songs, and the reference render they are compared with.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/npdrx_song.h"
#include "soundlib/engine/offline_render.h"
#include "tests/engine/demo_song.h"

namespace npdrx::test {

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline Bytes GameSong() { return ReadFile(std::string(NPDRX_SOURCE_DIR) + "/game/assets/zentimullo.drx"); }

// What the device path plays: the offline renderer over the same image.
inline std::vector<int16_t> Reference(const Bytes& image, int64_t frames, int32_t rate = 44100,
                                      int32_t buffer = 8192) {
  OfflineRenderer r(image.data(), image.size(), {rate, buffer});
  std::vector<int16_t> out;
  r.Render(frames, out);
  return out;
}

// Opens or fails the test.
inline npdrx_song* OpenOrDie(const Bytes& bytes, int32_t rate = 44100, int32_t buffer = 0) {
  npdrx_song_error error;
  npdrx_song* song = npdrx_song_open(bytes.data(), bytes.size(), rate, buffer, &error);
  EXPECT_NE(song, nullptr) << error.message;
  return song;
}

inline std::vector<int16_t> RenderAll(npdrx_song* song, int64_t frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  int64_t done = 0;
  while (done < frames) {
    const int64_t n = npdrx_song_render(song, out.data() + 2 * done, frames - done);
    if (n <= 0) break;
    done += n;
  }
  out.resize(static_cast<size_t>(done) * 2);
  return out;
}

}  // namespace npdrx::test
