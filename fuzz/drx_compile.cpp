// Any bytes into the DRX compiler: no crash, no hang, a documented status; an image it
// accepts loads as a ready song and plays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "soundlib/compiler/source_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  npdrx::SourceCompiler compiler(data, static_cast<int32_t>(size));
  const int32_t status = compiler.CompileStatus();
  if (!fuzzing::IsCompilerStatus(status)) fuzzing::PropertyFailed();
  if (status != 0) {
    if (compiler.OutputSize() != 0) fuzzing::PropertyFailed();
    return 0;
  }
  std::vector<uint8_t> image(static_cast<size_t>(compiler.OutputSize()));
  if (!compiler.CopyOutput(image.data())) fuzzing::PropertyFailed();
  fuzzing::PlayBriefly(image.data(), image.size(), /*mustLoad=*/true);
  return 0;
}
