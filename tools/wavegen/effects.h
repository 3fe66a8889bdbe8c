// The game's three sound effects, synthesised: deterministic (seeded noise), 16-bit mono PCM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wavegen {

inline constexpr int kSampleRate = 22050;

struct Effect {
  std::string file_name;
  std::vector<int16_t> samples;
};

std::vector<int16_t> LaunchBlip();      // "mullo.wav": an enemy volley leaving the boss
std::vector<int16_t> FighterBlast();    // "mybom.wav": the fighter's explosion, about a second
std::vector<int16_t> BossBoom();        // "bossbom.wav": one punch of the boss's explosion, restarted every 4 frames
std::vector<Effect> AllEffects();

// The bytes of a canonical 44-byte-header PCM WAV file.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, int sample_rate = kSampleRate);

}  // namespace wavegen
