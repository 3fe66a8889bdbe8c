// The library's face as a browser plug-in: three entry points hand the browser a table of
// plug-in functions that collect each delivered file in memory and, once it is complete,
// play it through DRGL_Init and DRGL_PlayMusicBuffer.  No window, no user interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "soundlib/engine/song_limits.h"
#include "soundlib/interface/plugin_api.h"

#include "include/npdrx.h"

// NP_GetEntryPoints: 3 for a null table, or one whose size cannot hold the plug-in
// functions; else fills it, 0.  NP_Initialize: 3 for a null table, 8 for a browser whose
// major interface version is not 0, else 0.  Declared in include/npdrx.h.

namespace npdrx {

// What an instance's pdata holds; its presence marks a live instance.
struct PluginInstance {
  int16_t value = 0;
};

// What a stream's pdata holds while its bytes arrive.
struct PluginStream {
  char* mimeType = nullptr;  // kept, not used
  uint8_t* buffer = nullptr;
  int32_t size = 0;
};

// A stream may not grow beyond the largest song file: a song is a few kilobytes, and a page
// must not make the plug-in allocate (and zero) gigabytes with one write at a large offset.
inline constexpr int32_t kMaxPluginStreamBytes = static_cast<int32_t>(kMaxSongFileBytes);

// How many stream records the plug-in holds (made by NPP_NewStream, not yet freed).
size_t LiveStreamCount();

}  // namespace npdrx
