// The song files' icons: a sheet of paper with a note on it, drawn as 16 by 16 pixel art
// in the game's manner, for the audio/x-drb and audio/x-drx types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icongen {

struct SongIcon {
  std::string name;            // the icon's name in the theme: audio-x-drb, audio-x-drx
  std::vector<uint32_t> argb;  // 16 x 16 pixels, 0xAARRGGBB, row by row
};

// Both icons: the compiled song's (a note over a row of bits), the source text's (a note
// beside lines of text).
std::vector<SongIcon> SongIcons();

}  // namespace icongen
