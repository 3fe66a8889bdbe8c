// When the window surface goes to the screen.  The game dispatches messages hundreds of
// times per frame (between the block transfers of a stage frame and throughout Wait), so
// presenting must cost nothing when nothing changed and must not repeat within a frame.
#pragma once

#include <cstdint>

#include "platform/gfx/bitmap.h"

namespace host {

class PresentGate {
 public:
  // Frames are paced at 19 ms; 5 ms between presents keeps the picture one present per
  // frame while a change made late in a frame still shows within a few milliseconds.
  static constexpr uint32_t kMinGapMs = 5;

  // True when `surface` should be shown at `now` (a millisecond clock reading): it differs
  // from what was last shown and the last present is at least kMinGapMs old.  It is then
  // remembered as shown.  Decides at most once per millisecond, and compares pixels only
  // when something was written into the surface since it last matched.
  bool ShouldPresent(uint32_t now, const gfx::Bitmap& surface);
  // The next check presents whatever the surface holds (the screen lost its picture).
  void Invalidate() { shownValid_ = false; }

 private:
  gfx::Bitmap shown_;
  bool shownValid_ = false;
  bool presentedOnce_ = false;
  uint32_t lastPresent_ = 0;
  bool checkedOnce_ = false;
  uint32_t lastCheck_ = 0;
  uint64_t checkedWrites_ = 0;  // the surface's write count when it last matched shown_
};

}  // namespace host
