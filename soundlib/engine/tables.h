// Constant pitch, volume and waveform tables shared by every song.
// Built once on first use; every accessor returns the same read-only array.
#pragma once

#include <array>
#include <cstdint>

namespace npdrx {

inline constexpr int kNoteCount = 128;
inline constexpr int kPeriodCount = 4096;     // HzByPeriod entries
inline constexpr int kFineNoteCount = 8192;   // HzByFineNote entries (64 per note)
inline constexpr int kSineLength = 256;
inline constexpr int kNoiseLength = 4096;
inline constexpr int kDutyRows = 4;
inline constexpr int kDutySteps = 8;

using HzByNoteTable = std::array<uint16_t, kNoteCount>;
using HzByPeriodTable = std::array<uint16_t, kPeriodCount>;
using PeriodByNoteTable = std::array<uint16_t, kNoteCount>;
using HzByFineNoteTable = std::array<uint16_t, kFineNoteCount>;
using VolumeCurveTable = std::array<uint8_t, 256>;
using RegisterByNoteTable = std::array<uint16_t, kNoteCount>;
using SineTable = std::array<int8_t, kSineLength>;
using NoiseTable = std::array<int8_t, kNoiseLength>;
using DutyTable = std::array<std::array<uint8_t, kDutySteps>, kDutyRows>;

// Equal-tempered pitch of note n rounded down (69 is A at 440 Hz).
const HzByNoteTable& HzByNote();
// Entry 0 = 65535, entry p = 55930 / p rounded down.
const HzByPeriodTable& HzByPeriod();
// Period of each note for pitch mode 1; 0 outside notes 12..107.
const PeriodByNoteTable& PeriodByNote();
// Pitch of note i / 64 raised by (i mod 64) sixty-fourths of a semitone, rounded down.
const HzByFineNoteTable& HzByFineNote();
// 0.375 dB steps: entry 255 = 255, entries 0..110 = 0.
const VolumeCurveTable& VolumeCurve();
// 11-bit frequency register per note (tone 131072 / (2048 - value) Hz); 0 below note 36.
const RegisterByNoteTable& RegisterByNote();
// 64 * sin(2 pi k / 256), truncated toward zero.
const SineTable& Sine();
// Fixed white noise covering -128..127.
const NoiseTable& Noise();
// Rows of eight steps, 1 = sounding.
const DutyTable& Duty();

}  // namespace npdrx
