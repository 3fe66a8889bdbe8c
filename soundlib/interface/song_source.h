// DRX text to a binary song for the song API, with the compiler's own words when it fails
// and its warnings when it does not, placed as `drx check` places them.
// Kept apart from the engine's headers: the compiler's status names share the namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "include/npdrx_song.h"

namespace npdrx {

// A compiler warning as the song API hands it out (column in characters).
struct SongWarning {
  std::string name;
  std::string message;
  int32_t line = 0;
  int32_t column = 0;
};

// Clears `*error` (when not null) and sets its code and message (cut to fit on a UTF-8
// character's boundary).
void SetSongError(npdrx_song_error* error, int32_t code, const std::string& message);

// Compiles `size` bytes of text into `image`; `chipMode` gets the pragma the text chose and
// `warnings` what the compiler warned about.  False with `*error` filled (code, the
// compiler's status, line, column, message) when it fails.
bool CompileSongText(const void* data, size_t size, std::vector<uint8_t>& image, int32_t& chipMode,
                     std::vector<SongWarning>& warnings, npdrx_song_error* error);

}  // namespace npdrx
