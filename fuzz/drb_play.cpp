// Any bytes into the song player: load, start, brief playback, discard.
// The sanitizers catch reads outside the image; the per-tick read limit keeps a
// hostile stream from hanging the render.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::PlayBriefly(data, size, /*mustLoad=*/false);
  return 0;
}
