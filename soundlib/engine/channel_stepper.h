// One channel of a song stepped alone, from one read of byte codes to the next, by the
// sequencer itself and without rendering: what the song timeline and the MIDI export
// read the song's timing from, and the song timeline its volumes at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "soundlib/engine/stream_opener.h"
#include "soundlib/engine/tick_context.h"

namespace npdrx {

// A stream that goes nowhere: for songs that are stepped, never rendered.
StreamOpener SilentStreamOpener();

// The part of a channel's state that decides when it reads and what: position, loop point,
// repeat slots and wait, which lie together in ChannelState.
inline constexpr size_t kTimingBegin = offsetof(ChannelState, position);
inline constexpr size_t kTimingEnd = offsetof(ChannelState, wait) + sizeof(int32_t);
// TimingState::words[kRepeatCountWord + k] is repeat slot k's count.
inline constexpr size_t kRepeatCountWord = (offsetof(ChannelState, repeatCount) - kTimingBegin) / sizeof(int32_t);
struct TimingState {
  static_assert((kTimingEnd - kTimingBegin) % sizeof(int32_t) == 0);
  int32_t words[(kTimingEnd - kTimingBegin) / sizeof(int32_t)];
  // Compared at every step of the analysis: word by word, which a fuzzing build does not
  // intercept and trace as it does memcmp.
  bool operator==(const TimingState& o) const {
    for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
      if (words[i] != o.words[i]) return false;
    return true;
  }
};

class ChannelStepper {
 public:
  static constexpr int32_t kNoTempoWrite = -1;

  // `song`: the channel as the loaded song holds it (its stream). Each read costs `work`
  // one step and the codes it reads; `bounds` holds the song's sequencer bounds (its codes
  // per channel and tick, its shortest tick) and envelope tables.
  ChannelStepper(const ChannelState& song, const TickContext& bounds, int64_t& work);
  // As constructed, for the stream of `song`: one stepper serves channel after channel.
  void Restart(const ChannelState& song);
  ChannelStepper(const ChannelStepper&) = delete;
  ChannelStepper& operator=(const ChannelStepper&) = delete;

  bool Ended() const { return Channel().wait == 0; }
  int64_t Tick() const { return tick_; }  // of the last read; -1 before the first
  int64_t NextReadTick() const { return tick_ + Channel().wait; }
  // Jumps to the tick of the next read and reads. Returns the tempo it wrote, or kNoTempoWrite.
  int32_t Next();
  // Whether it reads the same codes from here as `o` does, as far as the codes it reads next
  // can tell: the loop slots' start and exit positions are only read when they were written.
  bool SamePlace(const ChannelStepper& o) const;
  TimingState Timing() const;
  // The repeat slots a RepeatBegin wrote since the last call (bit k: slot k).
  uint32_t TakeBegunSlots();
  // Goes on as if it had read on through passes of a repeat loop that it has seen read the
  // same codes each time: slot `slot`'s count lower by `countDrop`, `ticks` later, `work`
  // spent. The caller vouches that reading would have come to exactly that.
  void SkipPasses(int32_t slot, uint32_t countDrop, int64_t ticks, int64_t work);

  // Runs `ticks` modulation ticks on the channel's volumes (its fade and envelope, with the
  // envelope tables of `bounds`), as the song's would between reads.
  void ModulateVolumes(int64_t ticks);

  // The state after the last read, and the voice it set up.
  const ChannelState& Channel() const { return ctx_.channels[0]; }
  const Voice& VoiceState() const { return voice_; }

 private:
  int64_t& work_;
  Voice voice_;
  TickContext ctx_;
  int64_t tick_ = -1;
};

}  // namespace npdrx
