/*
 * Turns song text into a compiled image in memory, with failures reported through one optional
 * error record. CompileSongText checks the text size, compiles, then checks the output size, and
 * writes `image` and `chipMode` once all three pass.
 */
#include "soundlib/interface/song_source.h"

#include <cstring>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/song_limits.h"

namespace npdrx {

void SetSongError(npdrx_song_error* error, int32_t code, const char* message) {
  // A null record means the caller wants no details. Clearing it first also keeps a cut message
  // terminated, since the copy leaves the last byte alone.
  if (!error) return;
  *error = npdrx_song_error{};
  error->code = code;
  // A plain bounded copy: no formatting, so the web build carries no printf.
  std::strncpy(error->message, message, sizeof error->message - 1);
}

// The compiled image of DRX text, or a reason why there is none.
bool CompileSongText(const void* data, size_t size, std::vector<uint8_t>& image, int32_t& chipMode,
                 npdrx_song_error* error) {
  if (size > kMaxSongSourceBytes) {
    SetSongError(error, NPDRX_SONG_ERROR_TOO_BIG, "not a binary song, and too long for song text (more than 4 MiB)");
    return false;
  }
  SourceCompiler compiler(data, static_cast<int32_t>(size));
  const int32_t status = compiler.CompileStatus();
  if (status != kCompiled) {
    SetSongError(error, NPDRX_SONG_ERROR_COMPILE,
             CompileStatusMessage(status));
    // Stored after SetSongError, which would otherwise wipe these three fields.
    if (error) {
      error->compile_status = status;
      error->line = compiler.DiagnosticLine();
      error->column = compiler.DiagnosticColumn();
    }
    return false;
  }
  const size_t bytes = static_cast<size_t>(compiler.OutputSize());
  if (bytes > kMaxSongImageBytes) {
    SetSongError(error, NPDRX_SONG_ERROR_TOO_BIG, "the compiled song is larger than 16 MiB");
    return false;
  }
  // Sized first, because CopyOutput gets a bare pointer.
  image.resize(bytes);
  compiler.CopyOutput(image.data());
  chipMode = compiler.ChipMode();
  return true;
}

}  // namespace npdrx
