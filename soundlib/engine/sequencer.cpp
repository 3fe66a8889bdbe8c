#include "soundlib/engine/sequencer.h"

#include "soundlib/engine/sequencer_steps.h"

namespace npdrx {

void SequencerTick(void* context) {
  TickContext& ctx = *static_cast<TickContext*>(context);
  ForEachChannel(ctx, [&ctx](ChannelState& ch, Voice& v) { RunChannel(ctx, ch, v); });
}

}  // namespace npdrx
