// The hash of a generated song's renders at 44100 and 22050 Hz through fills of 8192 and
// 6144 bytes, all four in one: what render_equivalence_hashes.inc holds for each seed. The
// native test and the browser module's test compute it alike.
#pragma once

#include <cstdint>
#include <vector>

#include "soundlib/engine/offline_render.h"
#include "tests/engine/random_song.h"

namespace npdrx::test {

inline constexpr uint64_t kRenderHashSongCount = 300;
inline constexpr int64_t kRenderHashFrames = 44100 * 3 / 2;

inline void HashSamples(uint64_t& h, const std::vector<int16_t>& samples) {
  for (int16_t s : samples)
    for (int shift : {0, 8}) {
      h ^= static_cast<uint8_t>(static_cast<uint16_t>(s) >> shift);
      h *= 1099511628211ull;
    }
}

inline uint64_t RenderHash(uint64_t seed) {
  const Bytes song = RandomSong(seed).Build();
  uint64_t h = 1469598103934665603ull;
  for (int32_t rate : {44100, 22050})
    for (int32_t buffer : {8192, 6144}) {
      OfflineRenderer r(song.data(), song.size(), {rate, buffer});
      std::vector<int16_t> out;
      r.Render(kRenderHashFrames, out);
      HashSamples(h, out);
    }
  return h;
}

}  // namespace npdrx::test
