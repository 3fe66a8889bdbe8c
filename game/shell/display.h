// Unit Display: switches the whole display to another mode and back.  Owned by the main
// window as ChangeDisplay1; works over the host's display-mode list.
#pragma once

#include <cstdint>

#include "platform/host/host.h"

namespace zenti {

class TChangeDisplay {
 public:
  explicit TChangeDisplay(host::Host& host) : host_(host) {}
  // Destroying the component leaves the display as it is.
  ~TChangeDisplay() = default;

  // Records the current width, height and colour depth.
  void ReadCurrentMode();
  // Switches to the last listed mode that matches and passes the host's test.  Bits 0
  // stands for the recorded depth; a recorded depth of 0 means no switch is made.
  bool ChangeMode(int32_t width, int32_t height, int32_t bits);
  // Returns to the recorded mode when a switch made here is in force.
  bool RestoreMode();

  int32_t SavedWidth = 0;
  int32_t SavedHeight = 0;
  int32_t SavedBits = 0;  // 0 when the host cannot tell the depth
  bool ModeRead = false;
  bool ModeChanged = false;

 private:
  host::Host& host_;
};

}  // namespace zenti
