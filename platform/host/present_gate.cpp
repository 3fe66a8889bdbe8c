#include "platform/host/present_gate.h"

namespace host {

bool PresentGate::ShouldPresent(uint32_t now, const gfx::Bitmap& surface) {
  if (presentedOnce_ && static_cast<int32_t>(now - lastPresent_) < static_cast<int32_t>(kMinGapMs))
    return false;
  if (shownValid_ && checkedOnce_ && now == lastCheck_) return false;
  checkedOnce_ = true;
  lastCheck_ = now;
  // Not written since it last equalled what is shown: the same picture, without comparing.
  if (shownValid_ && surface.writes() == checkedWrites_) return false;
  checkedWrites_ = surface.writes();
  if (shownValid_ && shown_.width() == surface.width() && shown_.height() == surface.height() &&
      shown_.pixels() == surface.pixels())
    return false;
  shown_ = surface;  // same size after the first time: the copy reuses its storage
  shownValid_ = true;
  presentedOnce_ = true;
  lastPresent_ = now;
  return true;
}

}  // namespace host
