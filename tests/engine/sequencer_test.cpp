/*
 * Feeds short byte streams to the sequencer and checks what one tick, or several, leaves behind.
 * Each test gives a TickRig one stream per channel, calls Sequence() once per tick, then reads the
 * channel's state through Ch() and the sounding voice through V(). A tick reads codes until a note
 * or rest with a length above zero stops it, so where such a code stands in a stream decides which
 * call sees its effect. Frequencies are whole Hz: notes 60, 62, 64 and 69 give 261, 293, 329 and
 * 440 in the default pitch mode.
 */
#include "soundlib/engine/sequencer.h"

#include <gtest/gtest.h>

#include "soundlib/engine/byte_codes.h"
#include "tests/engine/tick_rig.h"

namespace npdrx {
namespace {

using test::TickRig;
using namespace drb;
using Bytes = std::vector<uint8_t>;

// A byte below 0x80 is a note number, and its length follows it.
constexpr uint8_t A4 = 69;

// Right after the tick that reads a note, wait still holds the full length; counting down starts
// with the next tick.
TEST(Sequencer, EveryChannelReadsItsFirstCodeOnTheFirstTick) {
  TickRig rig({{kVolume, 100, A4, 5, kEnd}, {kVolume, 50, 60, 7, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.V(0).frequency, 440);
  EXPECT_EQ(rig.V(0).volumeA, 100);
  EXPECT_EQ(rig.Ch(0).wait, 5);
  EXPECT_EQ(rig.V(1).frequency, 261);
  EXPECT_EQ(rig.Ch(1).wait, 7);
  EXPECT_EQ(rig.Ch(0).keyOn, 1);
}

// The first call reads A4 and sets wait to 3, the second and third count it down, and the fourth
// reaches zero and reads note 60 in the same tick.
TEST(Sequencer, NoteLengthCountsTicks) {
  TickRig rig({{kVolume, 100, A4, 3, 60, 2, kEnd}});
  rig.Sequence();
  rig.Sequence();
  rig.Sequence();
  EXPECT_EQ(rig.V().frequency, 440);
  rig.Sequence();  // the third tick after the note runs its length out
  EXPECT_EQ(rig.V().frequency, 261);
}

// The operand has its high byte first: 0x01, 0x2C is 256 + 44 = 300. Position 4 shows that the
// note, the length code and both operands are consumed while kEnd is still unread.
TEST(Sequencer, LongLengthIsSixteenBits) {
  TickRig rig({{A4, kLongLength, 0x01, 0x2C, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.Ch().wait, 300);
  EXPECT_EQ(rig.Ch().position, 4);
}

// A length of 0 leaves nothing to wait for, so reading goes on and only the last note of the tick
// is heard.
TEST(Sequencer, ZeroLengthNoteIsOverwrittenInTheSameTick) {
  TickRig rig({{kVolume, 90, A4, 0, 60, 4, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.V().frequency, 261);
  EXPECT_EQ(rig.Ch().wait, 4);
}

// The note's length of 1 holds reading back, so after the first tick even the channel still has
// 100. The second tick reads the volume 20 and note 60 together.
TEST(Sequencer, VolumeBetweenNotesWaitsForTheNextNote) {
  TickRig rig({{kVolume, 100, A4, 1, kVolume, 20, 60, 1, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.V().volumeA, 100);
  EXPECT_EQ(rig.Ch().volumeA, 100);
  rig.Sequence();
  EXPECT_EQ(rig.V().volumeA, 20);
}

// Sides value 1 lets A sound and silences B in the voice, although B was set to 100 before it.
TEST(Sequencer, SidesChooseWhichVoiceVolumesSound) {
  TickRig rig({{kVolumeA, 100, kVolumeB, 100, kSides, 1, A4, 9, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.V().volumeA, 100);
  EXPECT_EQ(rig.V().volumeB, 0);
}

TEST(Sequencer, VolumeUpAndDownAreHeldAndRespectSides) {
  struct Case {
    Bytes codes;
    int32_t a, b;
  };
  // 100 + 200 is held at 255 and 100 - 200 at 0. Sides 2 lets the step change B alone, sides 1 A
  // alone, giving 100 - 30 = 70.
  for (const Case& c : {Case{{kVolume, 100, kVolumeUp, 200}, 255, 255}, Case{{kVolume, 100, kVolumeDown, 200}, 0, 0},
                        Case{{kVolume, 100, kSides, 2, kVolumeUp, 200}, 100, 255},
                        Case{{kVolume, 100, kSides, 1, kVolumeDown, 30}, 70, 100}}) {
    Bytes stream = c.codes;
    // The timed rest stops the tick before kEnd, so the checks see what the volume codes left in
    // the channel.
    stream.insert(stream.end(), {kRest, 1, kEnd});
    TickRig rig({stream});
    rig.Sequence();
    EXPECT_EQ(rig.Ch().volumeA, c.a);
    EXPECT_EQ(rig.Ch().volumeB, c.b);
  }
}

// Pitch of a note by mode: 0 Hz + detune, 1 period - detune, 2 fine + detune, 3 register - detune.
TEST(Sequencer, NotePitchByPitchMode) {
  struct Case {
    uint8_t mode, note;
    int8_t detune;
    uint16_t frequency;
    int32_t pitchIndex;
  };
  // Mode 0 with note 0 gives 8 - 9 = -1, which wraps to 65535 in 16 bits. In mode 1 A4 has period
  // 127, so detune 2 gives index 125. Mode 2 has 64 steps per semitone, so 32 is half a semitone
  // up. Mode 3 takes 1 from A4's register value 1750. The unknown mode 7 gives the plain 440 of
  // mode 0. Only modes 1 and 2 set pitchIndex here.
  for (const Case c : {Case{0, A4, 3, 443, 0}, Case{0, 0, -9, 65535, 0}, Case{1, 33, 0, 73, 761},
                       Case{1, A4, 2, 55930 / 125, 125}, Case{2, A4, 32, 452, 69 * 64 + 32},
                       Case{3, A4, 1, 1749, 0}, Case{7, A4, 0, 440, 0}}) {
    TickRig rig({{kPitchMode, c.mode, kDetune, static_cast<uint8_t>(c.detune), c.note, 1, kEnd}});
    rig.Sequence();
    EXPECT_EQ(rig.V().frequency, c.frequency) << int(c.mode) << " " << int(c.note);
    EXPECT_EQ(rig.Ch().pitchIndex, c.pitchIndex) << int(c.mode);
  }
}

// Indices past a pitch table's ends are held at the end.
TEST(Sequencer, PitchIndicesOutsideTheTablesAreHeld) {
  struct Case {
    uint8_t mode, note;
    int8_t detune;
    int32_t pitchIndex;
  };
  // In mode 2, note 127 with detune 127 gives 127 * 64 + 127 = 8255, held at 8191, and note 0 with
  // detune -5 is held at 0. In mode 1 detune is subtracted, so -128 raises the index to 3549,
  // which is still inside the table.
  for (const Case c : {Case{1, 0, 1, 0}, Case{1, 12, -128, 3421 + 128}, Case{2, 127, 127, 8191}, Case{2, 0, -5, 0}}) {
    TickRig rig({{kPitchMode, c.mode, kDetune, static_cast<uint8_t>(c.detune), c.note, 1, kEnd}});
    rig.Sequence();
    EXPECT_EQ(rig.Ch().pitchIndex, c.pitchIndex);
  }
}

// Only the voice gets the curve's value; noteVolumeA keeps the 200 as written in the stream.
TEST(Sequencer, VolumeModeOneGoesThroughTheCurve) {
  TickRig rig({{kVolumeMode, 1, kVolume, 200, A4, 1, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.V().volumeA, VolumeCurve()[200]);
  EXPECT_EQ(rig.Ch().noteVolumeA, 200);
}

TEST(Sequencer, NoteRestartsTheWaveform) {
  TickRig rig({{A4, 1, kEnd}});
  // Set by hand to values other than zero, so that the zeros below can only come from the note.
  rig.V().phase = 99;
  rig.V().position = 1;
  rig.Sequence();
  EXPECT_EQ(rig.V().phase, 0);
  EXPECT_EQ(rig.V().position, 0);
}

// The second tick reads the rest. The key goes up in both cases, but with a release rate the voice
// still has its 100 at that moment.
TEST(Sequencer, RestCutsAtOnceOnlyWithoutRelease) {
  for (uint8_t release : {0, 10}) {
    TickRig rig({{kRelease, release, kVolume, 100, A4, 1, kRest, 5, kEnd}});
    rig.Sequence();
    rig.Sequence();
    EXPECT_EQ(rig.Ch().keyOn, 0);
    EXPECT_EQ(rig.V().volumeA, release ? 100 : 0) << int(release);
  }
}

// Unlike a rest, the end cuts the voice at once even with a release rate set. The note behind kEnd
// is there to show up if reading went on.
TEST(Sequencer, EndSilencesAndStopsTheChannel) {
  TickRig rig({{kRelease, 10, kVolume, 100, A4, 1, kEnd, A4, 1}});
  rig.Sequence();
  rig.Sequence();
  EXPECT_EQ(rig.Ch().wait, 0);
  EXPECT_EQ(rig.V().volumeA, 0);
  EXPECT_EQ(rig.Ch().keyOn, 0);
  const int32_t position = rig.Ch().position;
  rig.Sequence();
  EXPECT_EQ(rig.Ch().position, position);  // never read again
}

TEST(Sequencer, EveryUnassignedCodeIsEnd) {
  for (int code = 0x80; code <= 0xFF; ++code) {
    const bool assigned = (code >= 0x80 && code <= 0x89) || code == 0x90 || (code >= 0xA0 && code <= 0xA4) ||
                          code == 0xA8 || (code >= 0xB0 && code <= 0xB4) || code == 0xB8 ||
                          (code >= 0xE0 && code <= 0xE3) || code == 0xF0 || code == 0xF1 || code == 0xF8 ||
                          code == 0xF9 || code == 0xFD || code == 0xFE;
    if (assigned) continue;
    // If the code were skipped like a Nop, the note behind it would set wait to 1.
    TickRig rig({{A4, 1, static_cast<uint8_t>(code), A4, 1}});
    rig.Sequence();
    rig.Sequence();
    EXPECT_EQ(rig.Ch().wait, 0) << std::hex << code;
  }
}

// A4 stands before the loop point and plays once. The jump takes no time: the fourth tick reads
// kEnd, goes back and plays 60.
TEST(Sequencer, EndJumpsToTheLoopPoint) {
  TickRig rig({{A4, 1, kLoopPoint, 60, 1, 62, 1, kEnd}});
  const uint16_t expected[] = {440, 261, 293, 261, 293, 261};
  for (uint16_t hz : expected) {
    rig.Sequence();
    EXPECT_EQ(rig.V().frequency, hz);
  }
}

// Bodies between RepeatBegin and RepeatEnd play `count` times; a break leaves
// on the last pass.
TEST(Sequencer, RepeatWithBreakPlaysTheTailOneTimeFewer) {
  // [ 60 | 62 ]3 then 64: 60 62 60 62 60 64
  TickRig rig({{kRepeatBegin, 0, 3, 60, 1, kRepeatBreak, 0, 62, 1, kRepeatEnd, 0, 64, 1, kEnd}});
  const uint16_t expected[] = {261, 293, 261, 293, 261, 329};
  // The sixth tick meets the break on the last pass and goes straight on to 64 behind the repeat's
  // end.
  for (uint16_t hz : expected) {
    rig.Sequence();
    EXPECT_EQ(rig.V().frequency, hz);
  }
}

// The first operand names the slot that holds the count. The inner repeat sets slot 1 afresh on
// each outer pass, so 62 sounds twice both times, and slot 0 keeps the outer count meanwhile.
TEST(Sequencer, NestedRepeatsUseTheirOwnSlots) {
  // [ 60 [ 62 ]2 ]2 : 60 62 62 60 62 62 then 64
  TickRig rig({{kRepeatBegin, 0, 2, 60, 1, kRepeatBegin, 1, 2, 62, 1, kRepeatEnd, 1, kRepeatEnd, 0, 64, 1, kEnd}});
  const uint16_t expected[] = {261, 293, 293, 261, 293, 293, 329};
  for (uint16_t hz : expected) {
    rig.Sequence();
    EXPECT_EQ(rig.V().frequency, hz);
  }
}

// The codes do nothing for such slots but still consume their operands; otherwise 16 and 3 would
// be read as a note and its length.
TEST(Sequencer, RepeatSlotsAbove15PlayTheBodyOnce) {
  TickRig rig({{kRepeatBegin, 16, 3, 60, 1, kRepeatBreak, 200, 62, 1, kRepeatEnd, 16, 64, 1, kEnd}});
  const uint16_t expected[] = {261, 293, 329};
  for (uint16_t hz : expected) {
    rig.Sequence();
    EXPECT_EQ(rig.V().frequency, hz);
  }
}

// The count is lowered before it is compared with zero, so 0 becomes -1 and moves away from it.
// The first tick only plays the note; the other 999 each pass the repeat's end once, which leaves
// -999.
TEST(Sequencer, RepeatCountZeroRunsPracticallyForEver) {
  TickRig rig({{kRepeatBegin, 0, 0, 60, 1, kRepeatEnd, 0, 64, 1, kEnd}});
  for (int i = 0; i < 1000; ++i) rig.Sequence();
  EXPECT_EQ(rig.V().frequency, 261);
  EXPECT_EQ(rig.Ch().repeatCount[0], -999);
}

// Whatever the loop, a tick returns: a loop without a timed note ends its channel.
TEST(Sequencer, LoopWithoutATimedNoteDoesNotHang) {
  // The third stream has no kEnd: running out of bytes right behind the loop point loops just the
  // same.
  for (const Bytes& stream : {Bytes{kLoopPoint, kVolume, 9, kEnd}, Bytes{kLoopPoint, A4, 0, kEnd},
                              Bytes{kVolume, 5, kLoopPoint}, Bytes{kRepeatBegin, 0, 0, kNop, kRepeatEnd, 0, kEnd}}) {
    TickRig rig({stream, {60, 2, kEnd}});
    rig.Sequence();
    EXPECT_EQ(rig.Ch(0).wait, 0);
    EXPECT_EQ(rig.V(0).volumeA, 0);
    EXPECT_EQ(rig.V(1).frequency, 261);  // the other channels still play
  }
}

// Nops (and their aliases) count code by code against a tick's codes, wherever a run of
// them ends: at a note, at the channel's last code for the tick, at the stream's end.
TEST(Sequencer, RunsOfNopsCountEveryCode) {
  constexpr int32_t kMost = 16;
  const auto nops = [](int n, Bytes after) {
    Bytes s(static_cast<size_t>(n), kNop);
    s.insert(s.end(), after.begin(), after.end());
    return s;
  };
  // Here codes is the number of codes counted in the tick, position the next byte to read, and
  // ended whether the channel was stopped with wait at 0.
  struct Case {
    const char* name;
    Bytes stream;
    int64_t codes;
    int32_t position;
    bool ended;
  };
  // Operands move the position but are not counted: 14 Nops and a note are 15 codes, yet the
  // position is 16 because of the length byte. With 16 Nops the limit is used up before the note,
  // so the channel ends. Running out of bytes counts as a code too: 5 Nops make 6.
  const Case cases[] = {
      {"a note after 14", nops(14, {A4, 5}), 15, 16, false},
      {"a note as the last code", nops(kMost - 1, {A4, 5}), kMost, kMost + 1, false},
      {"one Nop too many", nops(kMost, {A4, 5}), kMost, kMost, true},
      {"more Nops than the tick's codes", nops(kMost + 5, {A4, 5}), kMost, kMost, true},
      {"aliases", {kNop, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, kNop, A4, 5}, 8, 9, false},
      {"the stream's end", nops(5, {}), 6, 5, true},
      // The loop point, then three times 3 Nops and the end that loops, then 3 Nops: 16.
      {"round the loop", Bytes{kLoopPoint, kNop, kNop, kNop}, kMost, 4, true},
  };
  for (const Case& c : cases) {
    TickRig rig({c.stream});
    rig.ctx.codesPerChannelTick = kMost;
    rig.Sequence();
    EXPECT_EQ(rig.ctx.codesRead, c.codes) << c.name;
    EXPECT_EQ(rig.Ch().position, c.position) << c.name;
    EXPECT_EQ(rig.Ch().wait == 0, c.ended) << c.name;
  }
}

// A stream that runs out, even inside a code's operands, acts as End and reads
// nothing past its last byte (AddressSanitizer checks the "nothing").
TEST(Sequencer, StreamWithoutEndStopsAtItsLastByte) {
  // The first stream plays its note and ends on the second tick; the others are cut short or empty
  // and end on the first, and must stay ended.
  for (const Bytes& stream : {Bytes{A4, 1}, Bytes{A4}, Bytes{A4, kLongLength, 1}, Bytes{kTempo, 1},
                              Bytes{kEnvelope, 1}, Bytes{}}) {
    TickRig rig({stream});
    rig.Sequence();
    rig.Sequence();
    EXPECT_EQ(rig.Ch().wait, 0) << stream.size();
  }
  TickRig looped({{kLoopPoint, A4, 1, 60}});  // truncated note: back to the loop point
  for (uint16_t hz : {440, 440, 440}) {
    looped.Sequence();
    EXPECT_EQ(looped.V().frequency, hz);
  }
}

TEST(Sequencer, SettingCodesStoreTheirOperands) {
  // Operands are signed where a direction matters: 0xFE is a step of -2. The LFO delay is two
  // bytes, high first: 0x0102 is 258.
  TickRig rig({{kRelease, 7, kSweep, 0xFB, kLfoDepth, 4, kLfoSpeed, 2, kLfoStep, 0xFE, kLfoGrowth, 3, kLfoDelay, 0x01,
                0x02, kEnvelope, 9, 2, kVolumeMode, 1, kNop, 0xB0, 0xB4, kRest, 1, kEnd}});
  rig.Sequence();
  const ChannelState& ch = rig.Ch();
  EXPECT_EQ(ch.releaseRate, 7);
  EXPECT_EQ(ch.sweepSpeed, 0);  // LfoDelay switches the sweep off
  EXPECT_EQ(ch.lfoDepth, 4);
  EXPECT_EQ(ch.lfoSpeed, 2);
  EXPECT_EQ(ch.lfoStep, -2);
  EXPECT_EQ(ch.lfoGrowth, 3);
  EXPECT_EQ(ch.lfoDelay, 258);
  EXPECT_EQ(ch.lfoOn, 1);
  EXPECT_EQ(ch.envTable, 9);
  EXPECT_EQ(ch.envSpeed, 2);
  EXPECT_EQ(ch.envOn, 1);
  EXPECT_EQ(ch.volumeMode, 1);
  EXPECT_EQ(ch.wait, 1);
  // The reverse order of the codes above: sweep and LFO exclude each other and the later one wins.
  // An envelope speed of 0 leaves the envelope off.
  TickRig sweep({{kLfoDelay, 0, 5, kSweep, 0xFB, kEnvelope, 9, 0, kRest, 1, kEnd}});
  sweep.Sequence();
  EXPECT_EQ(sweep.Ch().sweepSpeed, -5);
  EXPECT_EQ(sweep.Ch().lfoOn, 0);
  EXPECT_EQ(sweep.Ch().envOn, 0);
}

TEST(Sequencer, RoutingCodes) {
  struct Case {
    Bytes codes;
    int32_t modShift, modSource, outMode, outBuffer;
  };
  // kModulation has the source in its low half and the shift in its high half, where 4 gives 5 and
  // 0 gives 0. For a sine voice kWaveParam replaces the routing: 0x55 names no usable buffer,
  // hence -1 twice, and 0x00 clears the shift set just before but leaves source 1.
  for (const Case& c : {
           Case{{kModulation, 0x43}, 5, 3, 0, 0},
           Case{{kModulation, 0x02}, 0, 2, 0, 0},
           Case{{kOutput, 0x21}, 0, 0, 2, 1},
           Case{{kVoiceType, 3, kWaveParam, 0x23}, 4, 1, 1, 2},
           Case{{kVoiceType, 3, kWaveParam, 0x55}, 4, -1, 1, -1},
           Case{{kVoiceType, 3, kModulation, 0x41, kWaveParam, 0x00}, 0, 1, 0, 0},
           Case{{kVoiceType, 4, kWaveParam, 0x23}, 0, 0, 0, 0},  // only sine voices take routing from it
       }) {
    Bytes stream = c.codes;
    stream.push_back(kEnd);
    TickRig rig({stream});
    rig.Sequence();
    EXPECT_EQ(rig.V().modShift, c.modShift);
    EXPECT_EQ(rig.V().modSource, c.modSource);
    EXPECT_EQ(rig.V().outMode, c.outMode);
    EXPECT_EQ(rig.V().outBuffer, c.outBuffer);
  }
}

// In 0x81 the top bit selects pitch mode 1 and the rest is type 1. Mode 1 must already hold for
// the A4 that follows, which therefore takes its frequency from period 127.
TEST(Sequencer, VoiceTypeSetsTypeAndPitchModeTogether) {
  TickRig rig({{kVoiceType, 0x81, A4, 1, kVoiceType, 0x07, 60, 1, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.V().type, 1u);
  EXPECT_EQ(rig.Ch().pitchMode, 1);
  EXPECT_EQ(rig.V().frequency, HzByPeriod()[127]);
  rig.Sequence();
  EXPECT_EQ(rig.V().type, 1u);  // unknown type 7 ignored, pitch mode still set
  EXPECT_EQ(rig.Ch().pitchMode, 0);
}

// High byte first, 0x00B8 is 184. The period goes to the mixer's clock, not into the channel.
TEST(Sequencer, TempoSetsTheSequencerPeriod) {
  TickRig rig({{kTempo, 0x00, 0xB8, A4, 1, kEnd}});
  rig.Sequence();
  EXPECT_EQ(rig.ctx.mixer->Clock().Period(TickSlot::kSequencer), 184);
}

}  // namespace
}  // namespace npdrx
