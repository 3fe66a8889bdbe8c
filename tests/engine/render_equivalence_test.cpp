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

#include "tests/engine/render_hash.h"

namespace npdrx {
namespace {

using test::kRenderHashSongCount;
using test::RenderHash;
#include "tests/engine/render_equivalence_hashes.inc"

TEST(RenderEquivalence, GeneratedSongsSoundAsBefore) {
  if (std::getenv("NPDRX_PRINT_RENDER_HASHES")) {
    std::printf("constexpr uint64_t kRenderHashes[] = {\n");
    for (uint64_t seed = 0; seed < kRenderHashSongCount; ++seed)
      std::printf("    0x%016llxull,\n", static_cast<unsigned long long>(RenderHash(seed)));
    std::printf("};\n");
    GTEST_SKIP() << "printed the table";
  }
  ASSERT_EQ(std::size(kRenderHashes), kRenderHashSongCount);
  for (uint64_t seed = 0; seed < kRenderHashSongCount; ++seed) EXPECT_EQ(RenderHash(seed), kRenderHashes[seed]) << "seed " << seed;
}

}  // namespace
}  // namespace npdrx
