// How the 256 by 256 game picture is laid out on today's screens: pure arithmetic,
// kept apart from SDL so it can be checked directly.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/bitmap.h"

namespace host {

inline constexpr int kGameSize = 256;
inline constexpr int kMaxWindowScale = 16;

// The window's whole-number enlargement: `requested` (the text of ZENTIMULLO_SCALE, may
// be null) when it is a number 1..16, else the largest factor that keeps the window
// within half the desktop's height.  Never below 1, and never so large that the window
// would not fit on the desktop at all.
int WindowScale(const char* requested, int desktopHeight);

struct PictureRect {
  int x = 0, y = 0, size = 0;
  bool operator==(const PictureRect&) const = default;
};

// Where the picture goes on an output of outW by outH pixels standing for a screen of
// screenW by screenH: enlarged by the whole factor that makes that screen fit the output
// (at least 1), centred.  A window (screen = 256 by 256) fills its output; a real 640 by
// 480 mode shows the picture 1:1 in the middle; a 640 by 480 mode imitated on a large
// desktop enlarges it as much as that screen would be.
PictureRect PlacePicture(int outW, int outH, int screenW, int screenH);

// An icon picture as 32-bit 0xAARRGGBB pixels, row by row: opaque where the mask is
// black, fully transparent elsewhere.  Empty when the mask's size differs from the
// picture's or the picture is empty or larger than 256 by 256.
std::vector<uint32_t> IconArgb(const gfx::Bitmap& picture, const gfx::Bitmap& mask);

}  // namespace host
