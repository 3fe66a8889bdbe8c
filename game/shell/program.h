// Program entry after the single-instance check: the window's life from creation to close.
#pragma once

#include "game/shell/zenti_m.h"

namespace zenti {

// Runs the message loop of a created window: its one-shot start timer fires 100 ms in
// (showing the start-up picture and running the game), unless the window is closed first.
void RunMessageLoop(Tform1& form);

}  // namespace zenti
