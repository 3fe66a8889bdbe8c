// Any bytes into the MIDI reader and, for what it reads, the import: no crash, no hang; a
// refusal names an offset inside the input; what import writes compiles.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/midi/smf.h"
#include "soundlib/midi/song_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  npdrx::midi::File file;
  npdrx::midi::ReadError fault;
  if (!npdrx::midi::ReadFile(data, size, &file, &fault)) {
    if (fault.offset > size || fault.message.empty()) fuzzing::PropertyFailed();
    return 0;
  }
  npdrx::midi::ImportOptions options;
  options.grid = size % 3 == 0 ? 0 : size % 3 == 1 ? 16 : 12;
  npdrx::midi::ImportResult result;
  std::string error;
  if (!npdrx::midi::ImportSong(file, options, &result, &error)) {
    if (error.empty()) fuzzing::PropertyFailed();
    return 0;
  }
  npdrx::SourceCompiler compiler(result.text.data(), static_cast<int32_t>(result.text.size()));
  if (compiler.CompileStatus() != 0) fuzzing::PropertyFailed();
  return 0;
}
