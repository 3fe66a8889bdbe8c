#include "game/shell/program.h"

namespace zenti {

namespace {
constexpr uint32_t kTimerIntervalMs = 100;
}

void RunMessageLoop(Tform1& form) {
  host::Host& host = form.Host();
  const uint32_t start = host.Milliseconds();
  // Until the timer's first tick the window only handles its messages (a close among them).
  while (form.v.GameState != GameVariables::kQuit) {
    host.DispatchMessages();
    if (host.Milliseconds() - start >= kTimerIntervalMs) {
      form.Timer1Timer();  // runs the whole game, then closes the window
      return;
    }
    host.WaitForMessages(start + kTimerIntervalMs);
  }
}

}  // namespace zenti
