/*
 * Steps one channel's byte codes in a private one-channel context, jumping from read to read
 * instead of counting down the ticks between. Restart puts it at a stream's start, Next makes each
 * read through the sequencer, and SkipPasses moves the state on without reading. Both draw on the
 * caller's work count, held by reference, but neither checks it: the caller has to stop at its
 * limit.
 */
#include "soundlib/engine/channel_stepper.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "soundlib/engine/modulation.h"
#include "soundlib/engine/sequencer.h"
#include "soundlib/engine/synth_mixer.h"

namespace npdrx {

StreamOpener SilentStreamOpener() {
  return {[](void*, OutputStream*, FillCallback, void*, const StreamFormat*) {}, [](void*, OutputStream*) {},
          nullptr};
}

ChannelStepper::ChannelStepper(const ChannelState& song, const TickContext& bounds, int64_t& work) : work_(work) {
  ctx_.PointAtTables();
  ctx_.channelCount = 1;
  ctx_.codesPerChannelTick = bounds.codesPerChannelTick;
  ctx_.minTickPeriod = bounds.minTickPeriod;
  ctx_.envelopes = bounds.envelopes;
  ctx_.channels.resize(1);
  ctx_.voices.assign(1, &voice_);
  ctx_.mixer = std::make_unique<SynthMixer>(0, SilentStreamOpener());  // receives the tempo changes
  Restart(song);
}

void ChannelStepper::Restart(const ChannelState& song) {
  ChannelState ch;
  ch.streamStart = song.streamStart;
  ch.streamLength = song.streamLength;
  ch.wait = 1;  // as a reset leaves it: the first code is read on the first tick
  ch.sides = 3;
  ctx_.channels[0] = ch;
  voice_ = Voice();
  tick_ = -1;
}

// The whole wait is added at once and then set to 1, so that the tick below reads: from tick -1
// with wait 1, the first read is at tick 0. Ended() has to be checked before, as an ended
// channel's wait of 0 would be overwritten.
int32_t ChannelStepper::Next() {
  ChannelState& ch = ctx_.channels[0];
  tick_ += ch.wait;
  ch.wait = 1;
  TickClock& clock = ctx_.mixer->Clock();
  // The slot is preset to -1, so any other value found after the tick is a tempo this read wrote.
  clock.SetPeriod(TickSlot::kSequencer, kNoTempoWrite);
  const int64_t before = ctx_.codesRead;
  AnalysisSequencerTick(&ctx_);
  work_ -= 1 + (ctx_.codesRead - before);
  return clock.Period(TickSlot::kSequencer);
}

bool ChannelStepper::SamePlace(const ChannelStepper& o) const {
  const ChannelState &a = Channel(), &b = o.Channel();
  return a.position == b.position && a.wait == b.wait && a.loopPoint == b.loopPoint &&
         std::equal(std::begin(a.repeatCount), std::end(a.repeatCount), std::begin(b.repeatCount));
}

TimingState ChannelStepper::Timing() const {
  TimingState t;
  std::memcpy(t.words, reinterpret_cast<const uint8_t*>(&Channel()) + kTimingBegin, sizeof t.words);
  return t;
}

uint32_t ChannelStepper::TakeBegunSlots() {
  ChannelState& ch = ctx_.channels[0];
  const uint32_t begun = ch.repeatsBegun;
  ch.repeatsBegun = 0;
  return begun;
}

void ChannelStepper::ModulateVolumes(int64_t ticks) { npdrx::ModulateVolumes(ctx_, ctx_.channels[0], voice_, ticks); }

void ChannelStepper::SkipPasses(int32_t slot, uint32_t countDrop, int64_t ticks, int64_t work) {
  ChannelState& ch = ctx_.channels[0];
  // Unsigned, so that a large drop wraps instead of overflowing a signed count.
  ch.repeatCount[slot] = static_cast<int32_t>(static_cast<uint32_t>(ch.repeatCount[slot]) - countDrop);
  tick_ += ticks;
  work_ -= work;
}

}  // namespace npdrx
