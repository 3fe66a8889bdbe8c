/*
 * Gives ReadTick, local to each including file, an externally linkable entry point.
 */
#include "soundlib/engine/sequencer.h"

#include "soundlib/engine/sequencer_steps.h"

namespace npdrx {

void SequencerTick(void* context) { ReadTick(context); }

}  // namespace npdrx
