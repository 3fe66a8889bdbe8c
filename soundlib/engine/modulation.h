// Shapes each channel between notes: release fade and pitch sweep after key-off,
// the vibrato LFO, and the volume envelope. Runs at a fixed period of 368.
#pragma once

#include "soundlib/engine/tick_context.h"

namespace npdrx {

// context: a TickContext.
void ModulationTick(void* context);

// What a modulation tick does to one channel's volumes: its release fade and its envelope.
// The sweep and the vibrato move the pitch only, which no volume ever depends on.
void ModulateVolumes(const TickContext& ctx, ChannelState& ch, Voice& v);
// The same `ticks` times over, exactly, in far fewer steps: a stretch on which only counts
// move is gone over at once.
void ModulateVolumes(const TickContext& ctx, ChannelState& ch, Voice& v, int64_t ticks);

}  // namespace npdrx
