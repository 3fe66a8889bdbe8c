#include "soundlib/engine/voice.h"

namespace npdrx {
namespace {

inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
inline void Add16(int16_t& dst, int32_t v) { dst = Wrap16(static_cast<int32_t>(dst) + v); }

// The phase loops of the voices have the form
//   acc += step; while (acc > limit) { acc -= dec; ++steps; }
// Once acc lies in (limit - dec, limit] it stays there, and the loop always runs
// step / dec times or once more: one add and one compare, with the quotient taken
// once per render call. Outside that range (just after a restart) the loop runs.
class PhaseStepper {
 public:
  PhaseStepper(int32_t step, int32_t dec, int32_t limit)
      : step_(step), whole_(step / dec), rest_(step % dec), dec_(dec), limit_(limit) {}
  bool InRange(int32_t acc) const { return acc > limit_ - dec_ && acc <= limit_; }
  int32_t Fast(int32_t& acc) const {
    acc += rest_;
    if (acc > limit_) {
      acc -= dec_;
      return whole_ + 1;
    }
    return whole_;
  }
  int32_t Slow(int32_t& acc) const {
    acc += step_;
    int32_t steps = 0;
    while (acc > limit_) {
      acc -= dec_;
      ++steps;
    }
    return steps;
  }

 private:
  int32_t step_, whole_, rest_, dec_, limit_;
};

// frame(f) renders frame f; move(steps) then moves the waveform on.
template <typename Frame, typename Move>
inline void StepFrames(int32_t frames, int32_t& phase, const PhaseStepper& s, Frame frame, Move move) {
  int32_t f = 0;
  for (; f < frames && !s.InRange(phase); ++f) {
    frame(f);
    move(s.Slow(phase));
  }
  for (; f < frames; ++f) {
    frame(f);
    move(s.Fast(phase));
  }
}

// Square, pulse and register pulse add the same values for whole runs of frames,
// from one step of the waveform to the next. Right after a step the run is
// dec / step frames or one more (one multiply tells which); otherwise, or when
// steps come faster than frames, the frames are counted one by one.
class RunCounter {
 public:
  RunCounter(int32_t step, int32_t dec, int32_t limit)
      : step_(step), dec_(dec), limit_(limit), whole_(step > 0 && step <= dec ? dec / step : 0) {}
  // Frames (1 to left) before acc passes the limit; acc advances by step for each.
  int32_t Next(int32_t& acc, int32_t left) const {
    const int32_t a = acc - (limit_ - dec_);
    if (whole_ > 0 && a > 0 && a <= step_) {
      const int32_t n = a + whole_ * step_ > dec_ ? whole_ : whole_ + 1;
      if (n <= left) {
        acc += n * step_;
        return n;
      }
    }
    int32_t n = 0;
    do {
      acc += step_;
      ++n;
    } while (acc <= limit_ && n < left);
    return n;
  }

 private:
  int32_t step_, dec_, limit_, whole_;
};

// A routing field that names no scratch buffer (outside 0..3, e.g. the -1 a
// WaveParam nibble of 0 mod 5 gives) or a buffer that is missing resolves to none.
int16_t* ScratchBuffer(const ScratchPointers& scratch, int32_t index) {
  if (index < 0 || index >= kScratchBufferCount) return nullptr;
  return scratch[index];
}

struct Store {
  int16_t* target;  // output or a scratch buffer; null: the voice goes nowhere
  bool write;       // outMode 1 overwrites its scratch buffer, everything else adds
};

// Sine and user-wave voices may be routed into a scratch buffer. A voice routed
// into a buffer that does not exist is not rendered: its samples have nowhere to go.
Store RoutedStore(const Voice& v, int16_t* out, const ScratchPointers& scratch) {
  if (v.outMode == 0) return {out, false};
  return {ScratchBuffer(scratch, v.outBuffer), v.outMode == 1};
}

// A modulation source outside the four buffers leaves the voice unmodulated.
const int16_t* ModulationSource(const Voice& v, const ScratchPointers& scratch) {
  if (v.modShift == 0) return nullptr;
  return ScratchBuffer(scratch, v.modSource);
}

// Adds one pair of values to `frames` frames; written so the compiler vectorizes it.
void AddRun(int16_t* __restrict out, int32_t frames, int16_t first, int16_t second) {
  for (int32_t f = 0; f < frames; ++f) {
    out[2 * f] = static_cast<int16_t>(static_cast<uint16_t>(out[2 * f]) + static_cast<uint16_t>(first));
    out[2 * f + 1] = static_cast<int16_t>(static_cast<uint16_t>(out[2 * f + 1]) + static_cast<uint16_t>(second));
  }
}

// Each renderer works on local copies of phase and position so that they stay in
// registers (the output stores could otherwise alias them), and writes them back.

// Square and pulse hold one of two levels, +-16 x volume, for whole runs of frames;
// `flips(pos)` moves the waveform one step on and says whether the level changes.
template <typename Flips>
void RenderTwoLevels(Voice& v, int32_t rate, int16_t* out, int32_t frames, int32_t step, int32_t pos, bool low,
                     Flips flips) {
  int16_t first = Wrap16(v.volumeB * 16), second = Wrap16(v.volumeA * 16);
  if (low) {
    first = Wrap16(-first);
    second = Wrap16(-second);
  }
  int32_t phase = v.phase;
  const RunCounter runs(step, rate, rate);
  for (int32_t f = 0; f < frames;) {
    const int32_t n = runs.Next(phase, frames - f);
    AddRun(out + 2 * f, n, first, second);
    f += n;
    while (phase > rate) {
      phase -= rate;
      if (flips(pos)) {
        first = Wrap16(-first);
        second = Wrap16(-second);
      }
    }
  }
  v.phase = phase;
  v.position = pos;
}

void RenderSquare(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  // Only "position is 0" matters: any other value toggles to 0 like 1 does.
  const int32_t pos = v.position == 0 ? 0 : 1;
  RenderTwoLevels(v, rate, out, frames, v.frequency * 2, pos, pos == 0, [](int32_t& p) {
    p ^= 1;
    return true;
  });
}

void RenderPulse(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  const int32_t duty = v.waveParam;
  RenderTwoLevels(v, rate, out, frames, v.frequency * 8, v.position, v.position < duty, [duty](int32_t& p) {
    p = (p + 1) & 7;
    return p == 0 || p == duty;
  });
}

void RenderNoise(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  if (!v.noiseTable) return;
  const int8_t* noise = v.noiseTable->data();
  // 64-bit product: frequencies above 48694 Hz would overflow 32 bits at 44100 Hz
  // and freeze the noise into a constant.
  const PhaseStepper stepper(static_cast<int32_t>(int64_t{v.frequency} * rate / 22050), 880, 0);
  const int32_t first = v.volumeB >> 2, second = v.volumeA >> 2;
  int32_t phase = v.phase, pos = v.position & (kNoiseLength - 1);
  StepFrames(
      frames, phase, stepper,
      [&](int32_t f) {
        const int32_t sample = noise[pos];
        Add16(out[2 * f], sample * first);
        Add16(out[2 * f + 1], sample * second);
      },
      [&](int32_t steps) { pos = (pos + steps) & (kNoiseLength - 1); });
  v.phase = phase;
  v.position = pos;
}

// Sine (256 steps, advancing while the phase is above the rate) and user wave
// (32 steps, advancing while it is above 0) share one loop; the store and the
// modulation are chosen once per call, not per sample.
template <int32_t kSteps, bool kWaveAdvance, bool kWrite, bool kModulated>
void RenderTable(Voice& v, int32_t rate, const int8_t* table, int16_t* target, const int16_t* mod, int32_t shift,
                 int32_t step, int32_t first, int32_t second, int32_t frames) {
  int32_t phase = v.phase, pos = v.position & (kSteps - 1);
  const PhaseStepper stepper(step, rate, kWaveAdvance ? 0 : rate);
  auto frame = [&](int32_t f) {
    int32_t i1 = pos, i2 = pos;
    if constexpr (kModulated) {
      i1 = ((mod[2 * f] >> shift) + pos) & (kSteps - 1);
      i2 = ((mod[2 * f + 1] >> shift) + pos) & (kSteps - 1);
    }
    if constexpr (kWrite) {
      target[2 * f] = Wrap16(table[i1] * first);
      target[2 * f + 1] = Wrap16(table[i2] * second);
    } else {
      Add16(target[2 * f], table[i1] * first);
      Add16(target[2 * f + 1], table[i2] * second);
    }
  };
  StepFrames(frames, phase, stepper, frame, [&](int32_t steps) { pos = (pos + steps) & (kSteps - 1); });
  v.phase = phase;
  v.position = pos;
}

template <int32_t kSteps, bool kWaveAdvance>
void RenderRouted(Voice& v, int32_t rate, const int8_t* table, int16_t* out, const ScratchPointers& scratch,
                  int32_t shift, int32_t step, int32_t first, int32_t second, int32_t frames) {
  const Store store = RoutedStore(v, out, scratch);
  if (!store.target) return;
  const int16_t* mod = ModulationSource(v, scratch);
  if (store.write) {
    if (mod)
      RenderTable<kSteps, kWaveAdvance, true, true>(v, rate, table, store.target, mod, shift, step, first, second, frames);
    else
      RenderTable<kSteps, kWaveAdvance, true, false>(v, rate, table, store.target, mod, shift, step, first, second, frames);
  } else {
    if (mod)
      RenderTable<kSteps, kWaveAdvance, false, true>(v, rate, table, store.target, mod, shift, step, first, second, frames);
    else
      RenderTable<kSteps, kWaveAdvance, false, false>(v, rate, table, store.target, mod, shift, step, first, second, frames);
  }
}

void RenderSine(Voice& v, int32_t rate, int16_t* out, int32_t frames, const ScratchPointers& scratch) {
  RenderRouted<kSineLength, false>(v, rate, Sine().data(), out, scratch, v.modShift & 31, v.frequency * 256,
                                   v.volumeB >> 1, v.volumeA >> 1, frames);
}

void RenderUserWave(Voice& v, int32_t rate, int16_t* out, int32_t frames, const ScratchPointers& scratch) {
  const int8_t* wave = v.waveSlots ? v.waveSlots->Find(v.waveParam) : nullptr;
  if (!wave) return;
  RenderRouted<kWaveLength, true>(v, rate, wave, out, scratch, (v.modShift * 8) & 31, v.frequency * 32,
                                  v.volumeB >> 2, v.volumeA >> 2, frames);
}

struct FramePair {
  int16_t first, second;
};

// Register voices step through kSteps positions, one step each time the phase
// reaches the period (2048 - register); a step's values last for whole runs.
// The increment doubles at other rates, so the pitch stays the same.
template <int32_t kSteps, typename Values>
void RenderRegisterSteps(Voice& v, int32_t rate, int16_t* out, int32_t frames, int32_t incrementAt44100,
                         Values values) {
  const uint16_t wrapped = static_cast<uint16_t>(2048 - v.frequency);
  const int32_t period = wrapped == 0 ? 1 : wrapped;
  const int32_t increment = rate == 44100 ? incrementAt44100 : 2 * incrementAt44100;
  int32_t phase = v.phase, pos = v.position & (kSteps - 1);
  const RunCounter runs(increment, period, period - 1);  // "while phase >= period"
  for (int32_t f = 0; f < frames;) {
    const FramePair pair = values(pos);
    const int32_t n = runs.Next(phase, frames - f);
    AddRun(out + 2 * f, n, pair.first, pair.second);
    f += n;
    while (phase >= period) {
      phase -= period;
      pos += 1;
    }
    pos &= kSteps - 1;
  }
  v.phase = phase;
  v.position = pos;
}

void RenderRegisterPulse(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  // A silent voice leaves its phase alone. Only volumes of 0 count as silent: a volume
  // of 128 wraps to nothing in 16 bits, yet its waveform keeps running.
  if (v.volumeA == 0 && v.volumeB == 0) return;
  const FramePair on{Wrap16(v.volumeA * 512), Wrap16(v.volumeB * 512)};  // side A first
  // The duty table has four rows; a larger duty step uses its low two bits.
  const auto& duty = Duty()[v.waveParam & 3];
  RenderRegisterSteps<8>(v, rate, out, frames, 24, [&](int32_t pos) { return duty[pos] ? on : FramePair{0, 0}; });
}

void RenderRegisterWave(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  const int8_t* wave = v.waveSlots ? v.waveSlots->Find(v.waveParam) : nullptr;
  if (!wave) return;
  if (v.volumeA == 0 && v.volumeB == 0) return;
  const bool sideA = v.volumeA != 0, sideB = v.volumeB != 0;
  const uint32_t shiftA = static_cast<uint32_t>(v.volumeA + 7) & 31;
  const uint32_t shiftB = static_cast<uint32_t>(v.volumeB + 7) & 31;
  RenderRegisterSteps<32>(v, rate, out, frames, 96, [&](int32_t pos) {
    const uint32_t sample = static_cast<uint32_t>(static_cast<int32_t>(wave[pos]));
    // A side at volume 0 adds nothing.
    return FramePair{sideA ? Wrap16(static_cast<int32_t>(sample << shiftA)) : int16_t{0},
                     sideB ? Wrap16(static_cast<int32_t>(sample << shiftB)) : int16_t{0}};
  });
}

}  // namespace

int SetVoiceType(Voice& voice, uint32_t type) {
  RestartVoice(voice);
  switch (type) {
    case kPulse:
      voice.type = type;
      voice.waveParam = 3;
      return 1;
    case kSine:
    case kUserWave:
    case kRegisterPulse:
    case kRegisterWave:
      voice.type = type;
      voice.waveParam = 0;
      return 1;
    case kSquare:
    case kNoise:
      voice.type = type;
      return 1;
    default:
      return 0;
  }
}

void RestartVoice(Voice& voice) {
  voice.phase = 0;
  voice.position = 0;
}

void RenderVoice(Voice& voice, int32_t rate, int16_t* out, int32_t count, const ScratchPointers& scratch) {
  if (rate <= 0) return;  // no phase loop ends at a rate of 0
  const int32_t frames = count / 2;
  switch (voice.type) {
    case kSquare: RenderSquare(voice, rate, out, frames); break;
    case kPulse: RenderPulse(voice, rate, out, frames); break;
    case kNoise: RenderNoise(voice, rate, out, frames); break;
    case kSine: RenderSine(voice, rate, out, frames, scratch); break;
    case kUserWave: RenderUserWave(voice, rate, out, frames, scratch); break;
    case kRegisterPulse: RenderRegisterPulse(voice, rate, out, frames); break;
    case kRegisterWave: RenderRegisterWave(voice, rate, out, frames); break;
    default: break;  // unknown types render nothing
  }
}

}  // namespace npdrx
