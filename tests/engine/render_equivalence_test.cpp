// Generated songs (every voice type, modulation, routing, envelopes, tempo changes)
// rendered at 44100 and 22050 Hz through fills of 8192 and 6144 bytes must give,
// sample for sample, what the synthesizer gave before its mixing was rewritten for
// speed: the table holds the hashes of those renders. A difference names the song's
// seed; render it with both versions to see the first differing sample.
// NPDRX_PRINT_RENDER_HASHES=1 prints the table instead of checking it; do that only
// for a deliberate change of the sound, after listening to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "soundlib/engine/offline_render.h"
#include "tests/engine/random_song.h"

namespace npdrx {
namespace {

constexpr uint64_t kSongCount = 300;
constexpr int64_t kFramesPerRender = 44100 * 3 / 2;
#include "tests/engine/render_equivalence_hashes.inc"

void Hash(uint64_t& h, const std::vector<int16_t>& samples) {
  for (int16_t s : samples)
    for (int shift : {0, 8}) {
      h ^= static_cast<uint8_t>(static_cast<uint16_t>(s) >> shift);
      h *= 1099511628211ull;
    }
}

uint64_t RenderHash(uint64_t seed) {
  const test::Bytes song = test::RandomSong(seed).Build();
  uint64_t h = 1469598103934665603ull;
  for (int32_t rate : {44100, 22050})
    for (int32_t buffer : {8192, 6144}) {
      OfflineRenderer r(song.data(), song.size(), {rate, buffer});
      std::vector<int16_t> out;
      r.Render(kFramesPerRender, out);
      Hash(h, out);
    }
  return h;
}

TEST(RenderEquivalence, GeneratedSongsSoundAsBefore) {
  if (std::getenv("NPDRX_PRINT_RENDER_HASHES")) {
    std::printf("constexpr uint64_t kRenderHashes[] = {\n");
    for (uint64_t seed = 0; seed < kSongCount; ++seed)
      std::printf("    0x%016llxull,\n", static_cast<unsigned long long>(RenderHash(seed)));
    std::printf("};\n");
    GTEST_SKIP() << "printed the table";
  }
  ASSERT_EQ(std::size(kRenderHashes), kSongCount);
  for (uint64_t seed = 0; seed < kSongCount; ++seed) EXPECT_EQ(RenderHash(seed), kRenderHashes[seed]) << "seed " << seed;
}

}  // namespace
}  // namespace npdrx
