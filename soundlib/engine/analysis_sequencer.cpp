// The sequencer's tick again, for the song timeline and its channel stepper, which step
// songs millions of times unrendered. It is a copy of its own so that a fuzzing build can
// compile it without coverage: neither the tracing of its comparisons nor its hit counts,
// which would reward an input only for stepping longer, steer the fuzzer. Playback's copy,
// in sequencer.cpp, is what the fuzzer learns the byte codes from.
#include "soundlib/engine/sequencer.h"

#include "soundlib/engine/sequencer_steps.h"

namespace npdrx {

void AnalysisSequencerTick(void* context) { ReadTick(context); }

}  // namespace npdrx
