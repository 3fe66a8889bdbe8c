// The sequencer's tick again, for the song timeline and its channel stepper, which step
// songs millions of times unrendered. A fuzzing build compiles a copy of its own without
// coverage: neither the tracing of its comparisons nor its hit counts, which would reward
// an input only for stepping longer, steer the fuzzer. Playback's copy, in sequencer.cpp,
// is what the fuzzer learns the byte codes from. Every other build shares playback's copy,
// so the code is there once (the browser's module counts its bytes).
#include "soundlib/engine/sequencer.h"

#if defined(NPDRX_ANALYSIS_OWN_SEQUENCER)
#include "soundlib/engine/sequencer_steps.h"
#endif

namespace npdrx {

#if defined(NPDRX_ANALYSIS_OWN_SEQUENCER)
void AnalysisSequencerTick(void* context) { ReadTick(context); }
#else
void AnalysisSequencerTick(void* context) { SequencerTick(context); }
#endif

}  // namespace npdrx
