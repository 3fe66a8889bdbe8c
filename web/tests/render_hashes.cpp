// The engine's generated songs (every voice type, modulation, routing, envelopes) rendered
// inside the browser's WebAssembly, through the module's vector code paths, must hash as the
// native renders do: the browser tests call first_differing_seed(), -1 when all agree.
#include <cstdint>

#include "tests/engine/render_hash.h"
#include "web/wasm/export.h"

namespace {
#include "tests/engine/render_equivalence_hashes.inc"
}  // namespace

WEB_EXPORT(first_differing_seed) int32_t first_differing_seed() {
  for (uint64_t seed = 0; seed < npdrx::test::kRenderHashSongCount; ++seed)
    if (npdrx::test::RenderHash(seed) != kRenderHashes[seed]) return static_cast<int32_t>(seed);
  return -1;
}
