// Shapes each channel between notes: release fade and pitch sweep after key-off,
// the vibrato LFO, and the volume envelope. Runs at a fixed period of 368.
#pragma once

#include "soundlib/engine/tick_context.h"

namespace npdrx {

// context: a TickContext.
void ModulationTick(void* context);

}  // namespace npdrx
