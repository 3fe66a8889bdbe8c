/*
 * Cuts each request for sample values into render segments that end exactly where a tick falls
 * due, so a tick's changes apply from the next segment on. The countdowns left in the slots carry
 * over between Advance calls.
 */
#include "soundlib/engine/tick_clock.h"

namespace npdrx {

int TickClock::Register(TickSlot slot, int32_t period, TickOperation operation, void* context) {
  Slot& s = slots_[Index(slot)];
  if (s.operation.load(std::memory_order_acquire) != nullptr) return 0;
  s.context = context;
  s.period = period;
  s.countdown = period;
  // Stored last with release order: a thread that sees the operation also sees the context, period
  // and countdown written above.
  s.operation.store(operation, std::memory_order_release);
  return 1;
}

void TickClock::SetPeriod(TickSlot slot, int32_t period) {
  Slot& s = slots_[Index(slot)];
  s.period = period;
  s.countdown = period;
}

void TickClock::Advance(int32_t count, RenderSegment render, void* target) {
  Slot& mod = slots_[Index(TickSlot::kModulation)];
  Slot& seq = slots_[Index(TickSlot::kSequencer)];
  while (count > 0) {
    // Checked anew each pass, since a tick may have stopped a slot.
    const bool modOn = Running(mod), seqOn = Running(seq);
    if (!modOn && !seqOn) {
      render(target, count);
      return;
    }
    if (modOn != seqOn) {
      Slot& only = modOn ? mod : seq;
      // Strictly greater, so a tick due exactly at the end of the request still fires in this
      // call.
      if (only.countdown > count) {
        render(target, count);
        only.countdown -= count;
        return;
      }
      render(target, only.countdown);
      count -= only.countdown;
      Fire(only);
      continue;
    }
    // Copies from before the ticks: the modulation tick may reset the sequencer's countdown
    // without changing whether the sequencer fires now. With 100 and 250 left and a count of 300,
    // 100 values are rendered, modulation fires and the sequencer keeps 150.
    const int32_t a = mod.countdown, b = seq.countdown;
    const int32_t next = a < b ? a : b;
    if (next > count) {
      render(target, count);
      mod.countdown -= count;
      seq.countdown -= count;
      return;
    }
    render(target, next);
    count -= next;
    mod.countdown -= next;
    seq.countdown -= next;
    if (a == next) Fire(mod);
    if (b == next) Fire(seq);
  }
}

}  // namespace npdrx
