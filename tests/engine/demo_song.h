// An eight-channel song that uses every voice type: square melody with vibrato
// and release, pulse bass, noise hats in a repeat, a sine carrier modulated by a
// sine through scratch buffer 0 with an envelope, a user wave, a register pulse
// and a register wave. Used by the golden render and the render benchmark.
#pragma once

#include "tests/engine/drb_builder.h"

namespace npdrx::test {

inline Bytes DemoSong() {
  using namespace drb;
  DrbBuilder b;
  b.title = "Demo song";
  auto notes = [](std::initializer_list<uint8_t> pitches, uint8_t length) {
    Bytes out;
    // Two push_backs: GCC 12 at -O3 reads the two-byte insert as an overflow.
    for (uint8_t p : pitches) {
      out.push_back(p);
      out.push_back(length);
    }
    return out;
  };
  auto join = [](Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    head.push_back(kEnd);
    return head;
  };
  b.streams = {
      join({kVolume, 120, kRelease, 8, kLfoDelay, 0, 12, kLfoDepth, 3, kLfoSpeed, 2, kLfoStep, 1, kLoopPoint},
           notes({72, 76, 79, 84, 79, 76}, 24)),
      join({kVoiceType, 0x01, kVolume, 90, kLoopPoint}, notes({48, 43, 45, 41}, 48)),
      join({kVoiceType, 0x02, kVolume, 60, kRelease, 20, kLoopPoint, kRepeatBegin, 0, 8, 100, 6, kRest, 6,
            kRepeatEnd, 0},
           {}),
      join({kVoiceType, 0x03, kOutput, 0x10, kVolume, 200, kLoopPoint, 57, 96}, {}),
      join({kVoiceType, 0x03, kModulation, 0x50, kVolume, 120, kEnvelope, 1, 2, kLoopPoint}, notes({69, 64}, 48)),
      join({kVoiceType, 0x04, kWaveParam, 1, kVolume, 100, kSides, 1, kLoopPoint, 60, 12, kRest, 12, 67, 24}, {}),
      join({kVoiceType, 13, kPitchMode, 3, kWaveParam, 2, kVolume, 8, kSides, 2, kLoopPoint}, notes({84, 88, 91}, 12)),
      join({kVoiceType, 14, kPitchMode, 3, kWaveParam, 2, kVolume, 1, kLoopPoint, 36, 96}, {}),
  };
  std::vector<int8_t> triangle(32), small(32);
  for (int i = 0; i < 32; ++i) {
    triangle[i] = static_cast<int8_t>(i < 16 ? i * 8 - 128 : 127 - (i - 16) * 8);
    small[i] = static_cast<int8_t>(i / 2 - 8);
  }
  b.waves = {{1, triangle}, {2, small}};
  b.envelopes = {{1, {0, -10, -20, -30, -40}}};
  return b.Build();
}

}  // namespace npdrx::test
