// Which DRX voice stands for which General MIDI sound, both ways: the programs export
// writes for each voice type, the voice import chooses for each program family, and the
// pitch import gives each family of the percussion channel.
#pragma once

#include <cstdint>
#include <string>

namespace npdrx::midi {

inline constexpr int kPercussionChannel = 9;  // MIDI channel 10, counted from 0

// Program (0-127) export writes for a voice type (the low nibble of `%`).
int ProgramForVoice(uint32_t voiceType);

// The `%` voice import uses for a program (0-127) of an ordinary channel.
int VoiceForProgram(int program);
// The name of the program's family ("piano", "bass", ...), for the report.
const char* ProgramFamily(int program);

// The pitch (DRX note number) and family name import gives a percussion-channel note:
// one pitch per family of drum sounds, played on the noise voice.
struct DrumPitch {
  int note;
  const char* family;
};
DrumPitch PitchForDrum(int midiNote);

}  // namespace npdrx::midi
