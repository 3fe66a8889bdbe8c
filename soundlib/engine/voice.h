// One oscillator of the synthesizer and the renderers of its seven types.
// Rendering is integer-only: phases advance by subtraction, every store wraps at 16 bits.
#pragma once

#include <array>
#include <cstdint>

#include "soundlib/engine/tables.h"
#include "soundlib/engine/transition_buffer.h"

namespace npdrx {

inline constexpr int kWaveSlotCount = 256;
inline constexpr int kWaveLength = 32;
inline constexpr int kScratchBufferCount = 4;

// The song's user waves: 256 slots, each empty or 32 signed samples.
struct WaveSlots {
  std::array<bool, kWaveSlotCount> present{};
  std::array<std::array<int8_t, kWaveLength>, kWaveSlotCount> samples{};

  const int8_t* Find(int32_t number) const {
    if (number < 0 || number >= kWaveSlotCount || !present[number]) return nullptr;
    return samples[number].data();
  }
};

enum VoiceType : uint32_t {
  kSquare = 0,
  kPulse = 1,
  kNoise = 2,
  kSine = 3,
  kUserWave = 4,
  kRegisterPulse = 13,
  kRegisterWave = 14,
};

struct Voice {
  uint32_t type = kSquare;
  int32_t phase = 0;
  int32_t position = 0;
  const NoiseTable* noiseTable = &Noise();
  const WaveSlots* waveSlots = nullptr;
  int32_t volumeA = 0;
  int32_t volumeB = 0;
  int32_t waveParam = 0;   // duty step (types 1, 13) or wave number (types 4, 14)
  uint16_t frequency = 440;  // Hz, or an 11-bit frequency register for types 13, 14
  int32_t modShift = 0;    // 0: unmodulated
  int32_t modSource = 0;   // scratch buffer that modulates this voice
  int32_t outMode = 0;     // 0 add to output, 1 write scratch, 2+ add to scratch
  int32_t outBuffer = 0;
};

// Four scratch buffers as seen by one render call (already offset to the segment).
using ScratchPointers = std::array<int16_t*, kScratchBufferCount>;

// 1 if type is one of 0, 1, 2, 3, 4, 13, 14 (and the voice takes it), else 0.
// The waveform restarts in every case.
int SetVoiceType(Voice& voice, uint32_t type);
void RestartVoice(Voice& voice);

// Adds (or, for a scratch target with outMode 1, writes) `count` 16-bit values
// (count even: first, second of each frame) of the voice at `out`.
void RenderVoice(Voice& voice, int32_t rate, int16_t* out, int32_t count, const ScratchPointers& scratch);

// One segment of a fill as the mixer renders it: the same place in the output and in
// the transition buffer, and the lane its first value lies on.
struct MixSegment {
  int16_t* out;
  int16_t* changes;
  int32_t parity;
  int32_t count;  // values; when odd, no voice renders the last one
  ScratchPointers scratch;
  uint8_t* marks = nullptr;  // the transition buffer's block marks; null: nothing to mark
  int32_t offset = 0;         // values from the transition buffer's start to `changes`
};

// What RenderVoice adds for the segment, with the same phase and position after it,
// except that voices which hold values for runs of frames write only their level
// changes into the transition buffer (`levels` is what this voice holds there), and
// silent voices only advance. A muted voice adds nothing to the output and only
// advances, but still writes the scratch buffer it is routed to.
void MixVoice(Voice& voice, VoiceLevels& levels, int32_t rate, const MixSegment& segment, bool muted = false);

}  // namespace npdrx
