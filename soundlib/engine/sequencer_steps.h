// How the sequencer reads the channels' byte codes for one tick, in a header so that each
// user compiles its own copy: playback's (sequencer.cpp) and the song timeline's
// (analysis_sequencer.cpp), which a fuzzing build compiles without coverage.
#pragma once

#include <algorithm>

#include "soundlib/engine/byte_codes.h"
#include "soundlib/engine/tick_context.h"

namespace npdrx {
namespace {  // each including file gets its own copy, compiled with its own options

using namespace drb;

// The stream's bounds checks tell a fuzzer nothing about the byte codes: a fuzzing build
// (clang) leaves them out of its coverage, where tracing them took a tenth of its time.
#if defined(__clang__)
#define NPDRX_UNTRACED_BOUNDS __attribute__((no_sanitize("coverage")))
// The same for a loop, kept out of line: inlined, it would be traced as its caller is.
#define NPDRX_UNTRACED_LOOP __attribute__((no_sanitize("coverage"), noinline))
#else
#define NPDRX_UNTRACED_BOUNDS
#define NPDRX_UNTRACED_LOOP
#endif

// Reads operands of the channel's stream. Bytes beyond the image are never read:
// a code whose operands run past the end of the stream acts as End.
class StreamReader {
 public:
  explicit StreamReader(ChannelState& ch) : ch_(ch) {}
  NPDRX_UNTRACED_BOUNDS bool Has(int32_t bytes) const { return ch_.position <= ch_.streamLength - bytes; }
  NPDRX_UNTRACED_BOUNDS uint8_t U8() { return ch_.streamStart[ch_.position++]; }
  // Goes over up to `most` codes that do nothing (Nop and its aliases), as reading them one
  // by one would: how many. A fuzzer learns them from the first, read by Step.
  NPDRX_UNTRACED_LOOP int32_t SkipNops(int32_t most) {
    const int32_t left = ch_.streamLength - ch_.position, room = left < most ? left : most;
    const uint8_t* code = ch_.streamStart + ch_.position;
    int32_t n = 0;
    while (n < room && (code[n] == kNop || (code[n] >= 0xB0 && code[n] <= 0xB4))) ++n;
    ch_.position += n;
    return n;
  }
  int8_t S8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() {
    const uint16_t hi = U8();
    return static_cast<uint16_t>(hi << 8 | U8());
  }
  // One byte 0..254, or 0xFF and a big-endian 16-bit length. False if truncated.
  bool Length(int32_t& out) {
    if (!Has(1)) return false;
    if (ch_.streamStart[ch_.position] != kLongLength) {
      out = U8();
      return true;
    }
    if (!Has(3)) return false;
    U8();
    out = U16();
    return true;
  }

 private:
  ChannelState& ch_;
};

// Bytes of operands after each setting code; -1 for Note, Rest and End.
int OperandBytes(uint8_t code) {
  switch (code) {
    case kVolume: case kRelease: case kDetune: case kSweep: case kVolumeA: case kVolumeB:
    case kSides: case kVolumeUp: case kVolumeDown: case kLfoDepth: case kLfoSpeed:
    case kLfoStep: case kLfoGrowth: case kRepeatBreak: case kRepeatEnd: case kPitchMode:
    case kVolumeMode: case kModulation: case kOutput: case kWaveParam: case kVoiceType:
      return 1;
    case kTempo: case kLfoDelay: case kEnvelope: case kRepeatBegin:
      return 2;
    case kNop: case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case kLoopPoint:
      return 0;
    default:
      return -1;
  }
}

// Indices into the pitch tables are held at the table's ends, as the sweep does.
int32_t Held(int32_t index, int32_t size) { return std::clamp(index, 0, size - 1); }

int32_t Curve(const TickContext& ctx, int32_t volume) { return (*ctx.volumeCurve)[std::clamp(volume, 0, 255)]; }

enum class Flow { kContinue, kDoneForTick };

void StartNote(const TickContext& ctx, ChannelState& ch, Voice& v, uint8_t note) {
  switch (ch.pitchMode) {
    case 0: v.frequency = static_cast<uint16_t>((*ctx.hzByNote)[note] + ch.detune); break;
    case 1:
      ch.pitchIndex = Held((*ctx.periodByNote)[note] - ch.detune, kPeriodCount);
      v.frequency = (*ctx.hzByPeriod)[ch.pitchIndex];
      break;
    case 2:
      ch.pitchIndex = Held(note * 64 + ch.detune, kFineNoteCount);
      v.frequency = (*ctx.hzByFineNote)[ch.pitchIndex];
      break;
    case 3: v.frequency = static_cast<uint16_t>((*ctx.registerByNote)[note] - ch.detune); break;
    default: break;
  }
  if (ch.volumeMode == 0) {
    v.volumeB = ch.volumeB;
    v.volumeA = ch.volumeA;
  } else if (ch.volumeMode == 1) {
    v.volumeB = Curve(ctx, ch.volumeB);
    v.volumeA = Curve(ctx, ch.volumeA);
  }
  if (!(ch.sides & 1)) v.volumeA = 0;
  if (!(ch.sides & 2)) v.volumeB = 0;
  ch.keyOn = 1;
  RestartVoice(v);
  ch.lfoDelayCount = 0;
  ch.noteVolumeB = ch.volumeB;
  ch.noteVolumeA = ch.volumeA;
  if (ch.envOn) {
    ch.envPosition = 0;
    ch.envTickCount = 0;
  }
}

// End without a loop point: the channel is silenced and never read again.
Flow EndChannel(ChannelState& ch, Voice& v) {
  ch.wait = 0;
  v.volumeA = 0;
  v.volumeB = 0;
  ch.keyOn = 0;
  return Flow::kDoneForTick;
}

Flow End(ChannelState& ch, Voice& v) {
  if (ch.loopPoint != 0) {
    ch.position = ch.loopPoint;
    return Flow::kContinue;
  }
  return EndChannel(ch, v);
}

// A repeat slot outside 0..15 does not exist: its codes are skipped, so the body
// plays once, straight through.
bool RepeatSlot(int32_t k) { return k >= 0 && k < kRepeatSlots; }

void Setting(const TickContext& ctx, ChannelState& ch, Voice& v, uint8_t code, StreamReader& in) {
  switch (code) {
    case kVolume: ch.volumeA = ch.volumeB = in.U8(); break;
    case kRelease: ch.releaseRate = in.U8(); break;
    case kDetune: ch.detune = in.S8(); break;
    case kSweep:
      ch.sweepSpeed = in.S8();
      ch.lfoOn = 0;
      break;
    case kVolumeA: ch.volumeA = in.U8(); break;
    case kVolumeB: ch.volumeB = in.U8(); break;
    case kSides: ch.sides = in.U8(); break;
    case kVolumeUp: {
      const int32_t d = in.U8();
      if (ch.sides & 1) ch.volumeA = std::min(ch.volumeA + d, 255);
      if (ch.sides & 2) ch.volumeB = std::min(ch.volumeB + d, 255);
      break;
    }
    case kVolumeDown: {
      const int32_t d = in.U8();
      if (ch.sides & 1) ch.volumeA = std::max(ch.volumeA - d, 0);
      if (ch.sides & 2) ch.volumeB = std::max(ch.volumeB - d, 0);
      break;
    }
    case kTempo: {
      const int32_t period = in.U16();
      if (ctx.mixer)
        ctx.mixer->Clock().SetPeriod(TickSlot::kSequencer,
                                     period > 0 && period < ctx.minTickPeriod ? ctx.minTickPeriod : period);
      break;
    }
    case kLfoDelay:
      ch.lfoDelay = in.U16();
      ch.lfoOn = ch.lfoDelay != 0;
      ch.sweepSpeed = 0;
      break;
    case kLfoDepth: ch.lfoDepth = in.U8(); break;
    case kLfoSpeed: ch.lfoSpeed = in.U8(); break;
    case kLfoStep: ch.lfoStep = in.S8(); break;
    case kLfoGrowth: ch.lfoGrowth = in.U8(); break;
    case kEnvelope:
      ch.envTable = in.U8();
      ch.envSpeed = in.U8();
      ch.envOn = ch.envSpeed != 0;
      break;
    case kLoopPoint: ch.loopPoint = ch.position; break;
    case kRepeatBegin: {
      const int32_t k = in.U8(), count = in.U8();
      if (!RepeatSlot(k)) break;
      ch.repeatCount[k] = count;
      ch.repeatStart[k] = ch.position;
      ch.repeatsBegun |= 1u << k;
      break;
    }
    case kRepeatBreak: {
      const int32_t k = in.U8();
      if (RepeatSlot(k) && ch.repeatCount[k] == 1) ch.position = ch.repeatExit[k];
      break;
    }
    case kRepeatEnd: {
      const int32_t k = in.U8();
      if (!RepeatSlot(k)) break;
      ch.repeatExit[k] = ch.position;
      // A count of 0 runs down through the whole 32-bit range: wrap, don't overflow.
      ch.repeatCount[k] = static_cast<int32_t>(static_cast<uint32_t>(ch.repeatCount[k]) - 1u);
      if (ch.repeatCount[k] != 0) ch.position = ch.repeatStart[k];
      break;
    }
    case kPitchMode: ch.pitchMode = in.U8(); break;
    case kVolumeMode: ch.volumeMode = in.U8(); break;
    case kModulation: {
      const int32_t b = in.U8();
      v.modShift = b >> 4;
      v.modSource = b & 15;
      if (v.modShift != 0) v.modShift = 9 - v.modShift;
      break;
    }
    case kOutput: {
      const int32_t b = in.U8();
      v.outMode = b >> 4;
      v.outBuffer = b & 15;
      break;
    }
    case kWaveParam: {
      const int32_t b = in.U8();
      v.waveParam = b;
      if (v.type == kSine) {
        if (b >> 4) {
          v.modSource = (b >> 4) % 5 - 1;
          v.modShift = 4;
        } else {
          v.modShift = 0;
        }
        if (b & 15) {
          v.outBuffer = (b & 15) % 5 - 1;
          v.outMode = 1;
        } else {
          v.outMode = 0;
        }
      }
      break;
    }
    case kVoiceType: {
      const int32_t b = in.U8();
      SetVoiceType(v, static_cast<uint32_t>(b & 15));
      ch.pitchMode = b >> 7;
      break;
    }
    default: break;  // Nop
  }
}

// Reads and acts on one code.
Flow Step(const TickContext& ctx, ChannelState& ch, Voice& v) {
  StreamReader in(ch);
  if (!in.Has(1)) return End(ch, v);  // the stream ran out without an End code
  const uint8_t code = in.U8();
  if (code <= kNoteLast || code == kRest) {
    int32_t length = 0;
    if (!in.Length(length)) return End(ch, v);
    if (code == kRest) {
      if (ch.releaseRate == 0) v.volumeA = v.volumeB = 0;
      ch.keyOn = 0;
    } else {
      StartNote(ctx, ch, v, code);
    }
    ch.wait = length;
    return length > 0 ? Flow::kDoneForTick : Flow::kContinue;
  }
  const int operands = OperandBytes(code);
  if (operands < 0 || !in.Has(operands)) return End(ch, v);
  Setting(ctx, ch, v, code, in);
  return Flow::kContinue;
}

// Counts down the channel's note and, when it runs out, reads codes up to the next timed
// Note or Rest.
void RunChannel(TickContext& ctx, ChannelState& ch, Voice& v) {
  if (ch.wait == 0) return;
  if (--ch.wait > 0) return;
  const int32_t most = ctx.codesPerChannelTick;
  for (int32_t codes = 1; codes <= most; ++codes) {
    if (Step(ctx, ch, v) == Flow::kDoneForTick) {
      ctx.codesRead += codes;
      return;
    }
    codes += StreamReader(ch).SkipNops(most - codes);
  }
  // A loop that holds no timed note would read for ever inside the output thread.
  ctx.codesRead += most;
  EndChannel(ch, v);
}

// One tick of every channel; context: a TickContext.
void ReadTick(void* context) {
  TickContext& ctx = *static_cast<TickContext*>(context);
  ForEachChannel(ctx, [&ctx](ChannelState& ch, Voice& v) { RunChannel(ctx, ch, v); });
}

}  // namespace
}  // namespace npdrx
