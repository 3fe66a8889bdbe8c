// Runs the modulation and sequencer ticks in step with the samples rendered.
// Periods and countdowns are counted in 16-bit sample values (two per stereo frame).
#pragma once

#include <atomic>
#include <cstdint>

namespace npdrx {

using TickOperation = void (*)(void* context);

enum class TickSlot { kModulation = 0, kSequencer = 1 };

class TickClock {
 public:
  // Renders `count` values at the current position; the clock moves the position on.
  using RenderSegment = void (*)(void* target, int32_t count);

  // Refused (0) when the slot already has an operation. The first tick falls due
  // one period of values later, the following ones every 4 x period.
  // May run on another thread than Advance: the slot becomes visible whole.
  int Register(TickSlot slot, int32_t period, TickOperation operation, void* context);

  // Period and countdown both become `period`; 0 stops the slot. Called from
  // inside a tick (output thread); the restart after that tick uses it.
  void SetPeriod(TickSlot slot, int32_t period);

  // Produces `count` values: render segments with the ticks that fall due between
  // them, modulation before sequencer when both fall due together.
  void Advance(int32_t count, RenderSegment render, void* target);

  int32_t Period(TickSlot slot) const { return slots_[Index(slot)].period; }

 private:
  struct Slot {
    int32_t period = 0;
    int32_t countdown = 0;
    void* context = nullptr;
    std::atomic<TickOperation> operation{nullptr};
  };
  static int Index(TickSlot s) { return static_cast<int>(s); }
  // A slot ticks only once its operation is visible and its period is above 0.
  static bool Running(const Slot& s) {
    return s.operation.load(std::memory_order_acquire) != nullptr && s.period > 0;
  }
  static void Fire(Slot& s) {
    s.operation.load(std::memory_order_relaxed)(s.context);
    s.countdown = 4 * s.period;
  }

  Slot slots_[2];
};

}  // namespace npdrx
