/*
 * Integer arithmetic that picks the window's scale, centres the picture on the output and builds
 * icon pixels, with no state kept.
 */
#include "platform/host/window_layout.h"

#include <algorithm>
#include <cstdlib>

namespace host {

int WindowScale(const char* requested, int desktopHeight) {
  const int fits = std::max(1, desktopHeight / kGameSize);
  if (requested && *requested) {
    char* end = nullptr;
    const long n = std::strtol(requested, &end, 10);
    // The whole text must be a number: "3x" and "17" fall through to the default, and "8" on a
    // 1080 high desktop is cut to 4.
    if (*end == '\0' && n >= 1 && n <= kMaxWindowScale) return std::min(static_cast<int>(n), fits);
  }
  return std::max(1, desktopHeight / 2 / kGameSize);
}

PictureRect PlacePicture(int outW, int outH, int screenW, int screenH) {
  int k = 1;
  if (screenW > 0 && screenH > 0) k = std::max(1, std::min(outW / screenW, outH / screenH));
  const int size = kGameSize * k;
  // An output smaller than the picture gives negative corners: a width of 200 puts x at -28.
  return {(outW - size) / 2, (outH - size) / 2, size};
}

std::vector<uint32_t> IconArgb(const gfx::Bitmap& picture, const gfx::Bitmap& mask) {
  const int w = picture.width(), h = picture.height();
  if (w == 0 || h == 0 || w > kGameSize || h > kGameSize || mask.width() != w || mask.height() != h)
    return {};
  std::vector<uint32_t> argb(picture.pixels().size());
  for (size_t i = 0; i < argb.size(); ++i)
    argb[i] = mask.pixels()[i] == gfx::kBlack ? (0xFF000000u | (picture.pixels()[i] & 0xFFFFFFu)) : 0;
  return argb;
}

}  // namespace host
