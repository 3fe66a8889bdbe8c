// DRX text to a binary song for the song API, with the compiler's own words when it fails.
// Kept apart from the engine's headers: the compiler's status names share the namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "include/npdrx_song.h"

namespace npdrx {

// Clears `*error` (when not null) and sets its code and message.
void SetSongError(npdrx_song_error* error, int32_t code, const char* message);

// Compiles `size` bytes of text into `image`; `chipMode` gets the pragma the text chose.
// False with `*error` filled (code, the compiler's status, line, column, message) when it fails.
bool CompileSongText(const void* data, size_t size, std::vector<uint8_t>& image, int32_t& chipMode,
                     npdrx_song_error* error);

}  // namespace npdrx
