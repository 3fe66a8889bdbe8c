#include "soundlib/midi/gm_voices.h"

namespace npdrx::midi {
namespace {

struct Family {
  const char* name;
  int voice;  // %0 square, %1 pulse, %2 noise, %3 sine
};

// The sixteen families of eight programs, in program order.
constexpr Family kFamilies[16] = {
    {"piano", 0},       {"chromatic percussion", 3}, {"organ", 0},      {"guitar", 1},
    {"bass", 3},        {"strings", 1},              {"ensemble", 1},   {"brass", 0},
    {"reed", 0},        {"pipe", 3},                 {"synth lead", 0}, {"synth pad", 1},
    {"synth effects", 1}, {"ethnic", 1},             {"percussive", 0}, {"sound effects", 2},
};

}  // namespace

int ProgramForVoice(uint32_t voiceType) {
  switch (voiceType & 15) {
    case 1: return 88;            // Pad 1 (new age): pads import as pulse
    case 2: return 122;           // Seashore: sound effects import as noise, pitches kept
    case 3: return 73;            // Flute: pipes import as sine
    case 4: case 14: return 19;   // Church Organ: the wave voices
    default: return 80;           // Lead 1 (square)
  }
}

int VoiceForProgram(int program) { return kFamilies[(program & 127) / 8].voice; }

const char* ProgramFamily(int program) { return kFamilies[(program & 127) / 8].name; }

DrumPitch PitchForDrum(int n) {
  // The noise voice grows brighter with the pitch up to o5 a (69), so the families lie
  // below that, from the kick's rumble to the cymbals' hiss.
  if (n == 35 || n == 36) return {36, "bass drum"};
  if (n == 37 || n == 38 || n == 39 || n == 40) return {55, "snare and clap"};
  if (n == 41 || n == 43 || n == 45 || n == 47 || n == 48 || n == 50) return {45, "toms"};
  if (n == 42 || n == 44 || n == 46) return {69, "hi-hats"};
  if (n == 49 || n == 51 || n == 52 || n == 53 || n == 55 || n == 57 || n == 59) return {66, "cymbals"};
  return {60, "other percussion"};
}

}  // namespace npdrx::midi
