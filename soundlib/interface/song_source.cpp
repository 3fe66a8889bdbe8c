/*
 * Turns song text into a binary image or a filled error record. CompileSongText checks the size,
 * compiles, checks the result's size and only then writes its outputs, so a false return leaves
 * the caller's image, chip mode and warnings untouched. Failures go through SetSongError, which
 * wipes the record, so further details must be stored after it.
 */
#include "soundlib/interface/song_source.h"

#include <algorithm>
#include <cstring>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/compile_warnings.h"
#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/song_limits.h"

namespace npdrx {

void SetSongError(npdrx_song_error* error, int32_t code, const std::string& message) {
  if (!error) return;
  *error = npdrx_song_error{};
  error->code = code;
  // One byte stays free for the terminating zero, which the reset above has already written.
  size_t n = std::min(message.size(), sizeof error->message - 1);
  // Never half a character: back up over UTF-8 continuation bytes.
  if (n < message.size())
    while (n > 0 && (static_cast<uint8_t>(message[n]) & 0xC0) == 0x80) --n;
  std::memcpy(error->message, message.data(), n);
}

bool CompileSongText(const void* data, size_t size, std::vector<uint8_t>& image, int32_t& chipMode,
                     std::vector<SongWarning>& warnings, npdrx_song_error* error) {
  // Comes before the compiler is built because the size is narrowed to int32_t there.
  if (size > kMaxSongSourceBytes) {
    SetSongError(error, NPDRX_SONG_ERROR_TOO_BIG, "not a binary song, and too long for song text (more than 4 MiB)");
    return false;
  }
  SourceCompiler compiler(data, static_cast<int32_t>(size));
  const int32_t status = compiler.CompileStatus();
  // Places and words as drx prints them: columns in characters, the song's own bytes in
  // a message escaped as for a terminal.
  auto column = [&](int32_t line, int32_t byteColumn) { return CharacterColumn(data, size, line, byteColumn); };
  if (status != kCompiled) {
    SetSongError(error, NPDRX_SONG_ERROR_COMPILE, EscapeForTerminal(compiler.ErrorMessage()));
    if (error) {
      error->compile_status = status;
      error->line = compiler.DiagnosticLine();
      // Reads the line just stored, since a byte column converts to characters only within its own
      // line.
      error->column = column(error->line, compiler.DiagnosticColumn());
    }
    return false;
  }
  const size_t bytes = static_cast<size_t>(compiler.OutputSize());
  if (bytes > kMaxSongImageBytes) {
    SetSongError(error, NPDRX_SONG_ERROR_TOO_BIG, "the compiled song is larger than 16 MiB");
    return false;
  }
  image.resize(bytes);
  compiler.CopyOutput(image.data());
  chipMode = compiler.ChipMode();
  // A vector reused from an earlier song must not keep that song's warnings.
  warnings.clear();
  for (const CompileWarning& w : compiler.Warnings())
    warnings.push_back({WarningName(w.kind), EscapeForTerminal(w.message), w.line, column(w.line, w.column)});
  return true;
}

}  // namespace npdrx
