#include "game/shell/display.h"

namespace zenti {

void TChangeDisplay::ReadCurrentMode() {
  // No registry here: the depth comes from the display's current mode, and the host
  // answers 0 when it cannot tell, which keeps "no depth, no switch".
  SavedBits = host_.CurrentBitsPerPixel();
  if (SavedBits < 0) SavedBits = 0;
  int width = 0, height = 0;
  host_.ScreenSize(width, height);
  SavedWidth = width;
  SavedHeight = height;
  ModeRead = true;
}

bool TChangeDisplay::ChangeMode(int32_t width, int32_t height, int32_t bits) {
  if (!ModeRead) ReadCurrentMode();
  if (bits == 0) bits = SavedBits;
  if (bits == 0) return false;

  host::DisplayMode chosen;
  bool found = false;
  host::DisplayMode mode;
  for (int index = 0; host_.EnumDisplayMode(index, mode); ++index) {
    if (mode.width != width || mode.height != height || mode.bitsPerPixel != bits) continue;
    if (host_.TestDisplayMode(mode)) {  // every match is examined: the last one wins
      chosen = mode;
      found = true;
    }
  }
  if (!found) return false;
  host_.SetDisplayMode(chosen);
  ModeChanged = true;
  return true;
}

bool TChangeDisplay::RestoreMode() {
  if (!ModeRead || SavedBits == 0) return false;
  if (!ModeChanged) return false;
  const bool result = ChangeMode(SavedWidth, SavedHeight, SavedBits);
  if (result) ModeChanged = false;
  return result;
}

}  // namespace zenti
