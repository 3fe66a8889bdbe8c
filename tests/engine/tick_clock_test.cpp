/*
 * Checks when a clock runs its modulation and sequencer ticks while it renders a stream of values
 * in pieces. Advance hands each stretch of values to Render, which adds it to a running total, and
 * the tick callbacks note that total, so a label such as s50 means the sequencer ran after exactly
 * 50 values. The labels stay in the order the callbacks ran, which also shows who goes first on a
 * tie. A tick first comes after one period and then every four periods.
 */
#include "soundlib/engine/tick_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace npdrx {
namespace {

// Records at which sample value each tick ran, and how the values were split.
struct Recorder {
  TickClock clock;
  int32_t rendered = 0;
  std::vector<int32_t> segments;
  std::vector<std::string> ticks;
  // The total of rendered values starts at 0 and grows, so -1 matches no tick and leaves the
  // period alone.
  int32_t tempoAt = -1, tempo = 0;  // a sequencer tick at this value sets this period

  static void Render(void* self, int32_t count) {
    auto& r = *static_cast<Recorder*>(self);
    r.rendered += count;
    r.segments.push_back(count);
  }
  static void Mod(void* self) {
    auto& r = *static_cast<Recorder*>(self);
    r.ticks.push_back("m" + std::to_string(r.rendered));
  }
  static void Seq(void* self) {
    auto& r = *static_cast<Recorder*>(self);
    r.ticks.push_back("s" + std::to_string(r.rendered));
    // Changes the period from inside the tick, while Advance is still running. The label is
    // already stored, so the tick that changes the tempo is listed too.
    if (r.rendered == r.tempoAt) r.clock.SetPeriod(TickSlot::kSequencer, r.tempo);
  }
  void Run(int32_t count) { clock.Advance(count, &Render, this); }
};

using Ticks = std::vector<std::string>;

TEST(TickClock, FirstTickAfterOnePeriodThenEveryFourModulationFirstOnATie) {
  Recorder r;
  ASSERT_EQ(r.clock.Register(TickSlot::kModulation, 10, &Recorder::Mod, &r), 1);
  ASSERT_EQ(r.clock.Register(TickSlot::kSequencer, 10, &Recorder::Seq, &r), 1);
  r.Run(95);
  EXPECT_EQ(r.ticks, (Ticks{"m10", "s10", "m50", "s50", "m90", "s90"}));
  EXPECT_EQ(r.rendered, 95);
}

TEST(TickClock, RegisteringATakenSlotIsRefused) {
  Recorder r;
  ASSERT_EQ(r.clock.Register(TickSlot::kSequencer, 10, &Recorder::Seq, &r), 1);
  // Had this registration replaced the first, m3 would show up within the 11 values.
  EXPECT_EQ(r.clock.Register(TickSlot::kSequencer, 3, &Recorder::Mod, &r), 0);
  r.Run(11);
  EXPECT_EQ(r.ticks, (Ticks{"s10"}));
}

TEST(TickClock, CountdownsCarryAcrossCalls) {
  Recorder whole, pieces;
  for (Recorder* r : {&whole, &pieces}) {
    r->clock.Register(TickSlot::kModulation, 6, &Recorder::Mod, r);
    r->clock.Register(TickSlot::kSequencer, 4, &Recorder::Seq, r);
  }
  whole.Run(120);
  // Calls of 3 values do not line up with period 4, so the sequencer's first tick falls inside the
  // second call, after its first value.
  for (int i = 0; i < 40; ++i) pieces.Run(3);
  EXPECT_EQ(whole.ticks, pieces.ticks);
  EXPECT_EQ(whole.ticks.front(), "s4");
  EXPECT_EQ(pieces.rendered, 120);
}

TEST(TickClock, PeriodZeroNeverTicks) {
  Recorder r;
  r.clock.Register(TickSlot::kModulation, 0, &Recorder::Mod, &r);
  r.clock.Register(TickSlot::kSequencer, 5, &Recorder::Seq, &r);
  r.Run(30);
  // Period 5 gives 5 and 5 + 20; the next tick, at 45, lies past the 30 values.
  EXPECT_EQ(r.ticks, (Ticks{"s5", "s25"}));
  Recorder none;
  none.Run(30);
  EXPECT_EQ(none.segments, (std::vector<int32_t>{30}));
}

TEST(TickClock, TempoInsideATickTakesEffectForTheNextInterval) {
  Recorder r;
  r.clock.Register(TickSlot::kModulation, 10, &Recorder::Mod, &r);
  r.clock.Register(TickSlot::kSequencer, 10, &Recorder::Seq, &r);
  r.tempoAt = 50;
  r.tempo = 5;  // from the tick at 50 on, a sequencer tick every 20 values
  r.Run(131);
  EXPECT_EQ(r.ticks, (Ticks{"m10", "s10", "m50", "s50", "s70", "m90", "s90", "s110", "m130", "s130"}));
}

TEST(TickClock, TempoZeroStopsTheSequencerOnly) {
  Recorder r;
  r.clock.Register(TickSlot::kModulation, 10, &Recorder::Mod, &r);
  r.clock.Register(TickSlot::kSequencer, 10, &Recorder::Seq, &r);
  r.tempoAt = 10;
  r.tempo = 0;
  r.Run(100);
  EXPECT_EQ(r.ticks, (Ticks{"m10", "s10", "m50", "m90"}));
}

}  // namespace
}  // namespace npdrx
