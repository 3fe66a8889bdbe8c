#include "soundlib/engine/tables.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace npdrx {
namespace {

// The tables are built in double, with their own short series for 2^x and sin x: the
// octaves of A (440, 880, ...) come out exact, and no other entry lies within a millionth of
// a rounding edge, so every platform gets the same entries.  (Long double, pow and sin would
// give them too, at the cost of a software quad float and three maths kernels in the browser
// module.)

constexpr double kLn2 = 0.693147180559945309417;
constexpr double kLog2Of10 = 3.32192809488736234787;

// 2^x from the series of e^y on the fraction of x (y < 0.7), to about 1e-15; exact for whole x.
double Exp2(double x) {
  const double whole = std::floor(x);
  const double y = (x - whole) * kLn2;
  double term = 1, sum = 1;
  for (int n = 1; n <= 20; ++n) {
    term *= y / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(whole));
}

// sin x for 0 <= x <= 2 pi by its series, to about 1e-12: the sine table's entries lie at
// least 0.0003 of their size from a rounding edge.
double Sin(double x) {
  double term = x, sum = x;
  for (int n = 1; n <= 16; ++n) {
    term *= -x * x / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

// Frequency of note n plus a fraction of a semitone.
double NotePitch(double note) { return 440.0 * Exp2((note - 69.0) / 12.0); }

// Periods of notes 12..107. Note 33 reads 761 where the period rule gives 1017;
// songs in pitch mode 1 depend on it, so it stays.
constexpr uint16_t kPeriodsFromNote12[96] = {
    3421, 3228, 3047, 2876, 2715, 2562, 2419, 2283, 2155, 2034, 1920, 1812,
    1711, 1614, 1524, 1438, 1358, 1281, 1210, 1142, 1078, 761,  960,  906,
    855,  807,  762,  719,  679,  641,  605,  571,  539,  509,  480,  453,
    428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  227,
    214,  202,  190,  180,  170,  160,  151,  143,  135,  127,  120,  113,
    107,  101,  95,   90,   85,   80,   76,   71,   67,   64,   60,   57,
    53,   50,   48,   45,   42,   40,   38,   36,   34,   32,   30,   28,
    27,   25,   24,   22,   21,   20,   19,   18,   17,   16,   15,   14,
};

constexpr int8_t kNoiseStart[8] = {126, -80, -28, -101, -33, 116, -74, -82};

NoiseTable MakeNoise() {
  // Every value -128..127 exactly 16 times, shuffled by a fixed xorshift, then
  // the known opening values swapped to the front: white, full range, reproducible.
  NoiseTable t{};
  for (int i = 0; i < kNoiseLength; ++i) t[i] = static_cast<int8_t>(i % 256 - 128);
  uint32_t x = 0x2545F491u;
  for (int i = kNoiseLength - 1; i > 0; --i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    int j = static_cast<int>(x % static_cast<uint32_t>(i + 1));
    std::swap(t[i], t[j]);
  }
  for (int k = 0; k < 8; ++k) {
    for (int j = k; j < kNoiseLength; ++j) {
      if (t[j] == kNoiseStart[k]) {
        std::swap(t[k], t[j]);
        break;
      }
    }
  }
  return t;
}

}  // namespace

const HzByNoteTable& HzByNote() {
  static const HzByNoteTable table = [] {
    HzByNoteTable t{};
    for (int n = 0; n < kNoteCount; ++n) t[n] = static_cast<uint16_t>(std::floor(NotePitch(n)));
    return t;
  }();
  return table;
}

const HzByPeriodTable& HzByPeriod() {
  // Filled on first use, not stored: the compiler would otherwise fold this loop into 8 KiB
  // of constant data in the browser module.
  static HzByPeriodTable table;
  static const bool filled = [] {
    table[0] = 65535;
    for (int p = 1; p < kPeriodCount; ++p) table[p] = static_cast<uint16_t>(55930 / p);
    return true;
  }();
  static_cast<void>(filled);
  return table;
}

const PeriodByNoteTable& PeriodByNote() {
  static const PeriodByNoteTable table = [] {
    PeriodByNoteTable t{};
    for (int n = 12; n <= 107; ++n) t[n] = kPeriodsFromNote12[n - 12];
    return t;
  }();
  return table;
}

const HzByFineNoteTable& HzByFineNote() {
  static const HzByFineNoteTable table = [] {
    HzByFineNoteTable t{};
    for (int i = 0; i < kFineNoteCount; ++i)
      t[i] = static_cast<uint16_t>(std::floor(NotePitch(i / 64.0)));
    return t;
  }();
  return table;
}

const VolumeCurveTable& VolumeCurve() {
  static const VolumeCurveTable table = [] {
    VolumeCurveTable t{};
    for (int i = 0; i < 256; ++i)
      t[i] = static_cast<uint8_t>(std::lround(255.0 * Exp2(-0.375 * (255 - i) / 20.0 * kLog2Of10)));
    return t;
  }();
  return table;
}

const RegisterByNoteTable& RegisterByNote() {
  static const RegisterByNoteTable table = [] {
    RegisterByNoteTable t{};
    for (int n = 36; n < kNoteCount; ++n)
      t[n] = static_cast<uint16_t>(std::lround(2048.0 - 131072.0 / NotePitch(n)));
    return t;
  }();
  return table;
}

const SineTable& Sine() {
  static const SineTable table = [] {
    SineTable t{};
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < kSineLength; ++k)
      t[k] = static_cast<int8_t>(std::trunc(64.0 * Sin(2.0 * pi * k / kSineLength)));
    // sin(pi) is a hair off zero in floating point; the quarter points are exact.
    t[0] = 0;
    t[64] = 64;
    t[128] = 0;
    t[192] = -64;
    return t;
  }();
  return table;
}

const NoiseTable& Noise() {
  static const NoiseTable table = MakeNoise();
  return table;
}

const DutyTable& Duty() {
  static const DutyTable table = {{
      {0, 1, 0, 0, 0, 0, 0, 0},
      {1, 1, 0, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 0, 0, 0, 0},
      {0, 0, 1, 1, 1, 1, 1, 1},
  }};
  return table;
}

}  // namespace npdrx
