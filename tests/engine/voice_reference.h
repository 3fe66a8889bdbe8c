// A plain frame-by-frame renderer of every voice type that follows the rules as
// written, for checking the synthesizer's shortcuts against, and the random choices
// of voice settings the checks draw from.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "soundlib/engine/voice.h"

namespace npdrx::test {

// Keeps the low 16 bits, so values wrap instead of clamping: 32768 becomes -32768 and 65536
// becomes 0. Because sums wrap as well, the order in which voices are added does not change the
// result.
inline int16_t W16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); }
inline void Add(int16_t& dst, int64_t v) { dst = W16(dst + v); }

// Gives null for an index outside the buffers. ReferenceTable then drops the whole voice if this
// was its target, but only the modulation if it was its source.
inline int16_t* Buffer(const ScratchPointers& scratch, int32_t index) {
  return index >= 0 && index < kScratchBufferCount ? scratch[index] : nullptr;
}

// Square and pulse: two levels, +-16 x volume; `low` says where the level starts,
// `advance` moves the position one step on and says whether the level flips.
template <typename Advance>
inline void ReferenceTwoLevels(Voice& v, int32_t rate, int16_t* out, int32_t frames, int32_t step, bool low,
                        Advance advance) {
  // Side B goes into the first value of a frame and side A into the second; ReferenceRegister has
  // them the other way round.
  int16_t first = W16(v.volumeB * 16), second = W16(v.volumeA * 16);
  if (low) first = W16(-first), second = W16(-second);
  for (int32_t f = 0; f < frames; ++f) {
    Add(out[2 * f], first);
    Add(out[2 * f + 1], second);
    v.phase += step;
    // A phase equal to the rate does not step yet, and a large step can pass several positions in
    // one frame.
    while (v.phase > rate) {
      v.phase -= rate;
      if (advance()) first = W16(-first), second = W16(-second);
    }
  }
}

inline void ReferenceSquare(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  ReferenceTwoLevels(v, rate, out, frames, v.frequency * 2, v.position == 0, [&v] {
    v.position = v.position == 0 ? 1 : 0;
    return true;
  });
}

inline void ReferencePulse(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  ReferenceTwoLevels(v, rate, out, frames, v.frequency * 8, v.position < v.waveParam, [&v] {
    v.position = (v.position + 1) % 8;
    // For waveParam 1 to 7 the level rises at that position and falls at the wrap to 0. With 0 or
    // anything above 7 only the wrap flips it.
    return v.position == 0 || v.position == v.waveParam;
  });
}

inline void ReferenceNoise(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  // The product needs 64 bits, as 65535 x 44100 is above the int32_t range. Frequency 440 at rate
  // 44100 gives 880, exactly one table entry per frame.
  const int32_t step = static_cast<int32_t>(int64_t{v.frequency} * rate / 22050);
  const int32_t first = v.volumeB >> 2, second = v.volumeA >> 2;
  for (int32_t f = 0; f < frames; ++f) {
    Add(out[2 * f], (*v.noiseTable)[v.position] * first);
    Add(out[2 * f + 1], (*v.noiseTable)[v.position] * second);
    v.phase += step;
    while (v.phase > 0) {
      v.position = (v.position + 1) % kNoiseLength;
      v.phase -= 880;
    }
  }
}

// Sine (256 steps, advancing while the phase is above the rate) and user wave
// (32 steps, advancing while it is above 0).
inline void ReferenceTable(Voice& v, int32_t rate, int16_t* out, int32_t frames, const ScratchPointers& scratch) {
  const bool sine = v.type == kSine;
  const int8_t* table = sine ? Sine().data() : v.waveSlots->Find(v.waveParam);
  // Leaves before the phase moves, as does the missing target below.
  if (!table) return;
  const int32_t steps = sine ? 256 : 32;
  const int32_t step = v.frequency * (sine ? 256 : 32);
  // Brings negative settings into 0 to 31 as well: -1 gives 31 for the sine and, times 8, 24 for
  // the user wave.
  const int32_t shift = sine ? ((v.modShift % 32) + 32) % 32 : (((v.modShift * 8) % 32) + 32) % 32;
  const int32_t first = sine ? v.volumeB >> 1 : v.volumeB >> 2, second = sine ? v.volumeA >> 1 : v.volumeA >> 2;
  int16_t* target = v.outMode != 0 ? Buffer(scratch, v.outBuffer) : out;
  if (!target) return;
  const bool write = v.outMode == 1;
  const int16_t* mod = v.modShift != 0 ? Buffer(scratch, v.modSource) : nullptr;
  const int32_t limit = sine ? rate : 0;
  for (int32_t f = 0; f < frames; ++f) {
    for (int side = 0; side < 2; ++side) {
      int32_t index = v.position;
      // The second remainder brings negative sums back into the table: for the sine, a modulator
      // of -100 with shift 4 gives -7, and with position 3 that is -4, read at 252. The modulator
      // is read before the target is written, so both may be the same buffer.
      if (mod) index = (((mod[2 * f + side] >> shift) + v.position) % steps + steps) % steps;
      const int32_t value = table[index] * (side == 0 ? first : second);
      if (write)
        target[2 * f + side] = W16(value);
      else
        Add(target[2 * f + side], value);
    }
    v.phase += step;
    while (v.phase > limit) {
      v.phase -= rate;
      v.position = (v.position + 1) % steps;
    }
  }
}

inline void ReferenceRegister(Voice& v, int32_t rate, int16_t* out, int32_t frames) {
  const bool pulse = v.type == kRegisterPulse;
  const int8_t* wave = pulse ? nullptr : v.waveSlots->Find(v.waveParam);
  if (!pulse && !wave) return;
  // The cut to 16 bits turns frequency 2049 into a period of 65535. Frequency 2048 gives 0, which
  // is raised to 1 because the phase loop below would never end on 0.
  int32_t period = static_cast<uint16_t>(2048 - v.frequency);
  if (period == 0) period = 1;
  const int32_t increment = (pulse ? 24 : 96) * (rate == 44100 ? 1 : 2);
  const int64_t first = int64_t{v.volumeA} * 512, second = int64_t{v.volumeB} * 512;
  if (pulse ? first == 0 && second == 0 : v.volumeA == 0 && v.volumeB == 0) return;
  for (int32_t f = 0; f < frames; ++f) {
    if (pulse) {
      if (Duty()[v.waveParam & 3][v.position]) {
        Add(out[2 * f], first);
        Add(out[2 * f + 1], second);
      }
    } else {
      const uint32_t sample = static_cast<uint32_t>(static_cast<int32_t>(wave[v.position]));
      // Shifting unsigned bits keeps negative samples well defined. The mask wraps the shift at
      // 32, so volume 1 shifts by 8 and volume 25 by 0.
      if (v.volumeA != 0) Add(out[2 * f], static_cast<int32_t>(sample << ((v.volumeA + 7) & 31)));
      if (v.volumeB != 0) Add(out[2 * f + 1], static_cast<int32_t>(sample << ((v.volumeB + 7) & 31)));
    }
    v.phase += increment;
    while (v.phase >= period) {
      v.phase -= period;
      v.position += 1;
    }
    // One frame can pass many steps, 24 for a pulse with period 1 at 44100, so the position is
    // brought back after the loop.
    v.position %= pulse ? 8 : 32;
  }
}

inline void ReferenceRender(Voice& v, int32_t rate, int16_t* out, int32_t count, const ScratchPointers& scratch) {
  // An odd count leaves its last value alone: 301 values are 150 frames.
  const int32_t frames = count / 2;
  switch (v.type) {
    case kSquare: ReferenceSquare(v, rate, out, frames); break;
    case kPulse: ReferencePulse(v, rate, out, frames); break;
    case kNoise: ReferenceNoise(v, rate, out, frames); break;
    case kSine:
    case kUserWave: ReferenceTable(v, rate, out, frames, scratch); break;
    case kRegisterPulse:
    case kRegisterWave: ReferenceRegister(v, rate, out, frames); break;
    default: break;
  }
}

struct Pick {
  // The fixed seed repeats the same draws on each run with the same standard library, so a failing
  // trial can be run again.
  std::mt19937 rng{20261218};
  int32_t In(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
  template <typename T>
  T Of(std::initializer_list<T> values) {
    return values.begin()[In(0, static_cast<int32_t>(values.size()) - 1)];
  }
  uint16_t Frequency(uint32_t type) {
    if (type == kRegisterPulse || type == kRegisterWave)
      return Of<uint16_t>({0, 1, 1750, 2000, 2040, 2047, 2048, 2049, 4000, 65535, static_cast<uint16_t>(In(0, 2047))});
    return Of<uint16_t>({0, 1, 13, 440, 441, 1378, 11025, 22050, 22051, 48694, 65535, static_cast<uint16_t>(In(0, 4000)),
                         static_cast<uint16_t>(In(0, 65535))});
  }
  int32_t Volume() { return Of<int32_t>({0, 1, 15, 100, 128, 255, In(0, 255)}); }
  // A restarted voice of `type` with its wave, duty and routing fields drawn (waves 0, 1
  // and 5 exist in the checks' slots).
  Voice NewVoice(uint32_t type, const WaveSlots* waves) {
    Voice v;
    SetVoiceType(v, type);
    v.waveSlots = waves;
    // Drawn after SetVoiceType, which gives some types a waveParam of its own. Values up to 9 go
    // past the four duty rows and the eight pulse steps.
    if (type == kPulse || type == kRegisterPulse) v.waveParam = In(0, 9);
    if (type == kUserWave || type == kRegisterWave) v.waveParam = Of<int32_t>({0, 1, 5});
    if (type == kSine || type == kUserWave) {
      v.outMode = Of<int32_t>({0, 0, 1, 2});
      v.outBuffer = In(-1, 4);
      v.modShift = Of<int32_t>({0, 0, 1, 4, 8, -1, -6});
      v.modSource = In(-1, 4);
    }
    return v;
  }
};

}  // namespace npdrx::test
