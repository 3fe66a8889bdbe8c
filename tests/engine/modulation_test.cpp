/*
 * Plays short hand-written streams and checks what the modulation tick writes to a voice's volume
 * and frequency for release, sweep, LFO and envelope. The sequencer tick reads notes and settings
 * into the channel state, and the modulation tick turns that state into volumes and frequencies,
 * so a result depends on the order in which a test runs the two. The last test goes without the
 * rig and compares one ModulateVolumes call over many ticks with the same number of single-tick
 * calls.
 */
#include "soundlib/engine/modulation.h"

#include <gtest/gtest.h>

#include "soundlib/engine/byte_codes.h"
#include "tests/engine/tick_rig.h"

namespace npdrx {
namespace {

using test::TickRig;
using namespace drb;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t A4 = 69;

// Runs the two ticks as the clock does at equal periods: modulation first.
void Both(TickRig& rig, int times = 1) {
  // The first modulation runs before a note has been read. Both(rig, 2) on a one-tick note is
  // therefore: nothing to modulate, key on, one modulation, key off.
  for (int i = 0; i < times; ++i) {
    rig.Modulate();
    rig.Sequence();
  }
}

// No sequencer tick runs in between, so the stream stays where the caller left it and the series
// comes from modulation alone.
std::vector<int32_t> VolumeAAfterEachModulation(TickRig& rig, int ticks) {
  std::vector<int32_t> out;
  for (int i = 0; i < ticks; ++i) {
    rig.Modulate();
    out.push_back(rig.V().volumeA);
  }
  return out;
}

TEST(Modulation, ReleaseFadesByItsRateAfterTheRest) {
  TickRig rig({{kRelease, 10, kVolume, 100, A4, 1, kRest, 0xFF, 0xFF, 0xFF, kEnd}});
  Both(rig, 2);  // note, then rest
  EXPECT_EQ(VolumeAAfterEachModulation(rig, 11),
            (std::vector<int32_t>{90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0}));
}

// The fade itself stays linear (90, 80, 70); only the value written to the voice is looked up in
// the curve.
TEST(Modulation, ReleaseGoesThroughTheCurveInVolumeModeOne) {
  TickRig rig({{kVolumeMode, 1, kRelease, 10, kVolume, 100, A4, 1, kRest, 50, kEnd}});
  Both(rig, 2);
  const std::vector<int32_t> fade = VolumeAAfterEachModulation(rig, 3);
  EXPECT_EQ(fade, (std::vector<int32_t>{VolumeCurve()[90], VolumeCurve()[80], VolumeCurve()[70]}));
}

TEST(Modulation, ReleaseZeroCutsAndDoesNothingAfter) {
  TickRig rig({{kVolume, 100, A4, 1, kRest, 50, kEnd}});
  Both(rig, 2);
  EXPECT_EQ(VolumeAAfterEachModulation(rig, 3), (std::vector<int32_t>{0, 0, 0}));
  // With rate 0 the stored note volume is not counted down; only the voice's volume is cut.
  EXPECT_EQ(rig.Ch().noteVolumeA, 100);
}

TEST(Modulation, ReleaseOfSides2FadesOnlySideB) {
  TickRig rig({{kSides, 2, kRelease, 10, kVolume, 100, A4, 1, kRest, 50, kEnd}});
  Both(rig, 2);
  rig.Modulate();
  EXPECT_EQ(rig.V().volumeA, 0);
  EXPECT_EQ(rig.V().volumeB, 90);
}

// The release counts down the channel's note volume, not the voice's. That is why the voice can go
// from 0 back up to 100 - 50 = 50 before it falls silent.
TEST(Modulation, EndedChannelStillFadesItsLastNote) {
  TickRig rig({{kRelease, 50, kVolume, 100, A4, 1, kEnd}});
  Both(rig, 2);
  EXPECT_EQ(rig.Ch().wait, 0);
  EXPECT_EQ(rig.V().volumeA, 0);  // End cuts, then the release writes the fade again
  EXPECT_EQ(VolumeAAfterEachModulation(rig, 3), (std::vector<int32_t>{50, 0, 0}));
}

TEST(Modulation, SweepBendsOnlyAfterKeyOff) {
  TickRig rig({{kSweep, 5, kVolume, 100, A4, 2, kRest, 50, kEnd}});
  rig.Sequence();
  rig.Modulate();
  rig.Modulate();
  EXPECT_EQ(rig.V().frequency, 440);  // key on: no sweep
  rig.Sequence();
  rig.Sequence();  // rest
  rig.Modulate();
  EXPECT_EQ(rig.V().frequency, 445);
  rig.Modulate();
  EXPECT_EQ(rig.V().frequency, 450);
}

// Two modulations follow the rest, so the pitch moves by twice the speed unless a limit stops it.
// A positive speed lowers the period in mode 1: note 107 has period 14, and 14 - 100 is held at 0,
// which reads as 65535 Hz. Note 12 at speed -128 goes from period 3421 to 3677, or 15 Hz.
TEST(Modulation, SweepIsHeldWithinEachModesRange) {
  struct Case {
    uint8_t mode, note;
    int8_t speed;
    int32_t pitchIndexAfter;
    uint16_t frequencyAfter;
  };
  for (const Case c : {Case{0, 0, -100, 0, 1}, Case{0, 127, 127, 0, 12543 + 2 * 127},
                       Case{1, 107, 100, 0, 65535}, Case{1, 12, -128, 3421 + 256, 55930 / (3421 + 256)},
                       Case{2, 127, 127, 8191, HzByFineNote()[8191]}, Case{2, 0, -128, 0, 8}}) {
    TickRig rig({{kPitchMode, c.mode, kSweep, static_cast<uint8_t>(c.speed), c.note, 1, kRest, 50, kEnd}});
    rig.Sequence();
    rig.Sequence();
    rig.Modulate();
    rig.Modulate();
    EXPECT_EQ(rig.V().frequency, c.frequencyAfter) << int(c.mode) << " " << int(c.speed);
    // Mode 0 bends the frequency directly, so the index given in its rows is not compared.
    if (c.mode) {
      EXPECT_EQ(rig.Ch().pitchIndex, c.pitchIndexAfter) << int(c.mode);
    }
  }
}

std::vector<int> FrequencyOffsets(TickRig& rig, int ticks, int base) {
  std::vector<int> out;
  for (int i = 0; i < ticks; ++i) {
    rig.Modulate();
    out.push_back(rig.V().frequency - base);
  }
  return out;
}

// Speed 2 means one step every second tick. The delay of 1 is over on the first tick, which also
// counts as the first of the two, so the offset first moves on the second.
TEST(Modulation, LfoTriangleStartsOnTheSecondTick) {
  TickRig rig({{kLfoDelay, 0, 1, kLfoDepth, 4, kLfoSpeed, 2, kLfoStep, 2, kLfoGrowth, 0, kVolume, 100, A4, 0xFF, 0xFF,
                0xFF, kEnd}});
  rig.Sequence();
  EXPECT_EQ(FrequencyOffsets(rig, 16, 440),
            (std::vector<int>{0, 2, 2, 4, 4, 2, 2, 0, 0, -2, -2, -4, -4, -2, -2, 0}));
}

// The depth is compared after a step and the offset is not trimmed to it. At depth 3 with step 2,
// -2 is still inside, so the next step reaches -4 before the turn.
TEST(Modulation, LfoGrowthWidensTheDepthAfterEachUpperTurn) {
  TickRig rig({{kLfoDelay, 0, 1, kLfoDepth, 2, kLfoSpeed, 1, kLfoStep, 2, kLfoGrowth, 1, A4, 0xFF, 0xFF, 0xFF, kEnd}});
  rig.Sequence();
  // Offsets 2 (turn, depth 3), 0, -2, -4 (turn), -2, 0, 2, 4 (turn, depth 4) ...
  EXPECT_EQ(FrequencyOffsets(rig, 9, 440), (std::vector<int>{2, 0, -2, -4, -2, 0, 2, 4, 2}));
  EXPECT_EQ(rig.Ch().lfoDepthNow, 4);
}

TEST(Modulation, LfoKeepsItsOffsetIntoTheNextNote) {
  TickRig rig({{kLfoDelay, 0, 3, kLfoDepth, 9, kLfoSpeed, 1, kLfoStep, 3, A4, 6, 60, 9, kEnd}});
  // Delay 3: the LFO starts on the third modulation tick after the note and
  // steps at once: 3, 6, 9 (upper turn), then 6 in the tick that precedes note 60.
  Both(rig, 7);
  // Note 60 has just been read and sounds at its plain pitch; the kept offset of 6 is not applied
  // by the sequencer tick.
  EXPECT_EQ(rig.V().frequency, 261);
  EXPECT_EQ(rig.Ch().lfoOffset, 6);
  rig.Modulate();  // the new note's delay counts; the offset stays
  EXPECT_EQ(rig.Ch().lfoDelayCount, 1);
  EXPECT_EQ(rig.Ch().lfoOffset, 6);
}

// The step byte 0xE0 is -32 as a signed value. The offset is added to the period, so 14 - 32 = -18
// is read as index 0, while lfoOffset itself keeps -32.
TEST(Modulation, LfoInPeriodModeIsHeldInsideTheTable) {
  // Period 14 (note 107) with depth 40 swings below period 0.
  TickRig rig({{kPitchMode, 1, kLfoDelay, 0, 1, kLfoDepth, 40, kLfoSpeed, 1, kLfoStep, 0xE0, 107, 0xFF, 0xFF, 0xFF,
                kEnd}});
  rig.Sequence();
  rig.Modulate();
  EXPECT_EQ(rig.Ch().lfoOffset, -32);
  EXPECT_EQ(rig.V().frequency, HzByPeriod()[0]);
}

Bytes EnvelopeSong(uint8_t table, uint8_t volume, uint8_t sides = 3) {
  return {kSides, sides, kEnvelope, table, 1, kVolume, volume, A4, 0xFF, 0xFF, 0xFF, kEnd};
}

// Each value is added to the note's volume, not to the previous result: the second tick gives 100
// + 2 = 102, not 103.
TEST(Modulation, EnvelopeFollowsItsValuesAndHoldsTheLast) {
  TickRig rig({EnvelopeSong(3, 100)});
  const int8_t values[] = {1, 2, 3};
  rig.envelopes.Set(3, 3, values);
  rig.Sequence();
  EXPECT_EQ(VolumeAAfterEachModulation(rig, 6), (std::vector<int32_t>{101, 102, 103, 103, 103, 103}));
}

// Sums are held to 0..255 (10 - 50 gives 0, 250 + 20 gives 255), and a side that is switched off
// stays at 0 instead of taking the envelope value.
TEST(Modulation, EnvelopeVolumesAreLimitedAndRespectSides) {
  struct Case {
    uint8_t volume, sides;
    int8_t value;
    int32_t a, b;
  };
  for (const Case c : {Case{10, 3, -50, 0, 0}, Case{250, 3, 20, 255, 255}, Case{100, 1, 5, 105, 0},
                       Case{100, 2, 5, 0, 105}}) {
    TickRig rig({EnvelopeSong(0, c.volume, c.sides)});
    rig.envelopes.Set(0, 1, &c.value);
    rig.Sequence();
    rig.Modulate();
    EXPECT_EQ(rig.V().volumeA, c.a);
    EXPECT_EQ(rig.V().volumeB, c.b);
  }
}

// Covers both a slot that was never set and one set with a count of 0, where no values may be read
// and the position must not move.
TEST(Modulation, EnvelopeWithoutATableLeavesTheVolumes) {
  TickRig empty({EnvelopeSong(7, 100)});
  TickRig zero({EnvelopeSong(7, 100)});
  zero.envelopes.Set(7, 0, nullptr);
  for (TickRig* rig : {&empty, &zero}) {
    rig->Sequence();
    EXPECT_EQ(VolumeAAfterEachModulation(*rig, 3), (std::vector<int32_t>{100, 100, 100}));
    EXPECT_EQ(rig->Ch().envPosition, 0);
  }
}

TEST(Modulation, EnvelopeSwitchedToAShorterTableHoldsItsLastValue) {
  TickRig rig({{kEnvelope, 1, 1, kVolume, 100, A4, 5, kEnvelope, 2, 1, kRest, 0xFF, 0xFF, 0xFF, kEnd}});
  const int8_t longer[] = {1, 2, 3, 4, 5}, shorter[] = {-10, -20};
  rig.envelopes.Set(1, 5, longer);
  rig.envelopes.Set(2, 2, shorter);
  Both(rig, 5);  // positions 1..4 of the first table (the first modulation runs before the note)
  EXPECT_EQ(rig.Ch().envPosition, 4);
  Both(rig, 1);  // switches to table 2 at position 5 > 2
  rig.Modulate();
  // The position is pulled back to the last index, 1, giving 100 - 20 = 80. The rest had no
  // release rate, so the note volume is still 100 and the envelope goes on working from it.
  EXPECT_EQ(rig.V().volumeA, 80);
  EXPECT_EQ(rig.Ch().envPosition, 1);
}

// At speed 3 the first value arrives on the third tick and the next on the sixth.
TEST(Modulation, EnvelopeSpeedCountsTicksPerStep) {
  TickRig rig({{kEnvelope, 0, 3, kVolume, 100, A4, 0xFF, 0xFF, 0xFF, kEnd}});
  const int8_t values[] = {5, 10};
  rig.envelopes.Set(0, 2, values);
  rig.Sequence();
  rig.V().volumeA = 100;
  EXPECT_EQ(VolumeAAfterEachModulation(rig, 7), (std::vector<int32_t>{100, 100, 105, 105, 105, 110, 110}));
}


// The volumes over many ticks at once are those of each tick in turn: fades on and off,
// every volume mode, envelopes that step, hold, never come round, or have no table.
TEST(Modulation, VolumesOverManyTicksAreThoseOfTicksOneByOne) {
  // Where the voice volumes differ from the note volumes, a row also shows whether a tick writes
  // the volume or leaves it alone.
  struct Case {
    const char* name;
    int32_t keyOn, release, volumeMode, sides, noteA, noteB, voiceA, voiceB;
    int32_t envTable, envSpeed, envPosition, envTickCount;
  };
  const Case cases[] = {
      {"held note, envelope steps then holds", 1, 9, 0, 3, 100, 60, 100, 60, 1, 3, 0, 0},
      {"fade while the envelope steps", 0, 7, 0, 3, 100, 40, 100, 40, 1, 2, 0, 1},
      {"fade ends under a held negative value", 0, 10, 0, 3, 100, 100, 0, 0, 2, 4, 1, 2},
      {"fade through the curve, one side", 0, 3, 1, 1, 200, 90, 0, 0, 1, 5, 0, 0},
      {"mode 2: the envelope only limits", 0, 5, 2, 2, 80, 80, 300, -5, 1, 2, 0, 0},
      {"count past the speed never steps", 0, 6, 0, 3, 90, 90, 90, 90, 1, 4, 0, 9},
      {"empty slot", 0, 4, 0, 3, 50, 70, 50, 70, 9, 3, 0, 0},
      {"table of count 0", 1, 0, 0, 3, 50, 70, 50, 70, 3, 1, 0, 0},
      {"position past a shorter table", 1, 0, 0, 3, 120, 20, 0, 0, 2, 1, 7, 0},
      {"speed 1, no fade", 1, 0, 0, 3, 30, 30, 30, 30, 1, 1, 0, 0},
      {"no envelope, fading", 0, 1, 0, 3, 255, 17, 255, 17, 1, 0, 0, 0},
  };
  EnvelopeSlots envelopes;
  const int8_t steps[] = {5, 10, -3, 8, 1}, negative[] = {10, -30}, none[] = {0};
  envelopes.Set(1, 5, steps);
  envelopes.Set(2, 2, negative);
  // Count 0 makes the table empty whatever the array holds. Slot 9 is left unset on purpose for
  // the "empty slot" row.
  envelopes.Set(3, 0, none);
  TickContext ctx;
  ctx.PointAtTables();
  ctx.envelopes = &envelopes;
  for (const Case& c : cases) {
    ChannelState start;
    start.keyOn = c.keyOn;
    start.releaseRate = c.release;
    start.volumeMode = c.volumeMode;
    start.sides = c.sides;
    start.noteVolumeA = c.noteA;
    start.noteVolumeB = c.noteB;
    // A speed of 0 in a row turns the envelope off, even though the row names a table that has
    // values.
    start.envOn = c.envSpeed != 0;
    start.envTable = c.envTable;
    start.envSpeed = c.envSpeed;
    start.envPosition = c.envPosition;
    start.envTickCount = c.envTickCount;
    Voice voice;
    voice.volumeA = c.voiceA;
    voice.volumeB = c.voiceB;
    // Zero ticks must change nothing. The small counts fall on and beside step boundaries (11, 12,
    // 13 around a multiple of speeds 1 to 4), and the large ones lie far past the longest fade,
    // 255 ticks at rate 1.
    for (const int64_t ticks : {0, 1, 2, 3, 4, 5, 6, 11, 12, 13, 40, 41, 1000, 100003}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << ticks << " ticks");
      // ModulateVolumes changes both the channel and the voice, so the two runs need their own
      // copies of the same start.
      ChannelState stepped = start, run = start;
      Voice steppedVoice = voice, runVoice = voice;
      for (int64_t i = 0; i < ticks; ++i) ModulateVolumes(ctx, stepped, steppedVoice);
      ModulateVolumes(ctx, run, runVoice, ticks);
      EXPECT_EQ(run.noteVolumeA, stepped.noteVolumeA);
      EXPECT_EQ(run.noteVolumeB, stepped.noteVolumeB);
      EXPECT_EQ(run.envPosition, stepped.envPosition);
      EXPECT_EQ(run.envTickCount, stepped.envTickCount);
      EXPECT_EQ(runVoice.volumeA, steppedVoice.volumeA);
      EXPECT_EQ(runVoice.volumeB, steppedVoice.volumeB);
    }
  }
}

}  // namespace
}  // namespace npdrx
