// Steps every channel's byte codes by one tick: counts down the current note and,
// when it runs out, reads codes up to the next timed Note or Rest.
#pragma once

#include "soundlib/engine/tick_context.h"

namespace npdrx {

// Codes one channel may read within a single tick before it is taken for a loop
// without a timed note and ended; far above anything a real song reads at once.
inline constexpr int kMaxCodesPerTick = 65536;

// context: a TickContext.
void SequencerTick(void* context);

}  // namespace npdrx
