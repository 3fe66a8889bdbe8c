// Byte codes of a DRB channel stream: written by the compiler, read by the sequencer.
// One definition for both sides.
#pragma once

#include <cstdint>

namespace npdrx::drb {

inline constexpr char kMagic[] = "Melodraxotron";  // 13 characters, then one zero byte
inline constexpr int kMagicBytes = 14;
inline constexpr uint8_t kVersionMajor = 0;        // the compiler writes version 0.85
inline constexpr uint8_t kVersionMinor = 85;
inline constexpr int kNewestVersion = 85;

// Codes 0x00..0x7F are notes (note number = code); a length operand is one byte
// 0..254, or 0xFF followed by a big-endian 16-bit length.
inline constexpr uint8_t kLongLength = 0xFF;

enum Code : uint8_t {
  kNoteLast = 0x7F,
  kRest = 0x80,
  kVolume = 0x81,
  kRelease = 0x82,
  kDetune = 0x83,
  kSweep = 0x84,
  kVolumeA = 0x85,
  kVolumeB = 0x86,
  kSides = 0x87,
  kVolumeUp = 0x88,
  kVolumeDown = 0x89,
  kTempo = 0x90,
  kLfoDelay = 0xA0,
  kLfoDepth = 0xA1,
  kLfoSpeed = 0xA2,
  kLfoStep = 0xA3,
  kLfoGrowth = 0xA4,
  kNop = 0xA8,          // also 0xB0..0xB4
  kEnvelope = 0xB8,
  kLoopPoint = 0xE0,
  kRepeatBegin = 0xE1,
  kRepeatBreak = 0xE2,
  kRepeatEnd = 0xE3,
  kPitchMode = 0xF0,
  kVolumeMode = 0xF1,
  kModulation = 0xF8,
  kOutput = 0xF9,
  kWaveParam = 0xFD,
  kVoiceType = 0xFE,
  kEnd = 0xFF,          // and every code not listed above
};

}  // namespace npdrx::drb
