/*
 * Checks the synthesizer's lookup tables in two ways: chosen entries against fixed numbers, and
 * whole tables against formulas worked out here. The noise table has no formula, so its first
 * values, its range and its lack of correlation are checked instead. A change to an entry alters
 * the sound of songs that reach it.
 */
#include "soundlib/engine/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace npdrx {
namespace {

struct Entry {
  int index;
  int value;
};

template <typename Table>
void ExpectEntries(const Table& table, std::initializer_list<Entry> entries) {
  // The cast lets tables of different element types share this helper and prints small types as
  // numbers, not characters.
  for (const Entry& e : entries) EXPECT_EQ(static_cast<int>(table[e.index]), e.value) << "entry " << e.index;
}

// Ends, middle and the octave points of every pitch and volume table.
TEST(Tables, EntriesAtEndsAndMiddle) {
  ExpectEntries(HzByNote(), {{0, 8}, {60, 261}, {69, 440}, {81, 880}, {127, 12543}});
  ExpectEntries(HzByPeriod(), {{0, 65535}, {1, 55930}, {761, 73}, {2048, 27}, {4095, 13}});
  ExpectEntries(PeriodByNote(), {{0, 0}, {11, 0}, {12, 3421}, {33, 761}, {34, 960}, {69, 127}, {107, 14}, {108, 0}, {127, 0}});
  ExpectEntries(HzByFineNote(), {{0, 8}, {4416, 440}, {4448, 452}, {4416 + 768, 880}, {8191, 13277}});
  ExpectEntries(VolumeCurve(), {{0, 0}, {110, 0}, {111, 1}, {128, 1}, {200, 24}, {254, 244}, {255, 255}});
  ExpectEntries(RegisterByNote(), {{0, 0}, {35, 0}, {36, 44}, {69, 1750}, {100, 1998}, {127, 2038}});
  ExpectEntries(Sine(), {{0, 0}, {1, 1}, {32, 45}, {64, 64}, {100, 40}, {128, 0}, {192, -64}, {224, -45}, {255, -1}});
}

// Every entry against its defining formula, computed here independently.
TEST(Tables, EveryEntryFollowsItsRule) {
  auto pitch = [](double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); };
  for (int n = 0; n < kNoteCount; ++n) {
    // The tiny addition keeps exact octaves whole: a computed 879.9999999999 would otherwise be
    // floored to 879.
    EXPECT_EQ(HzByNote()[n], static_cast<int>(std::floor(pitch(n) + 1e-9))) << n;
    // Note 69 gives 2048 - 297.9, rounded to 1750. Below note 36 the formula turns negative, about
    // -75 at note 35, so those entries are 0.
    const int reg = n < 36 ? 0 : static_cast<int>(std::lround(2048.0 - 131072.0 / pitch(n)));
    EXPECT_EQ(RegisterByNote()[n], reg) << n;
  }
  // Starts at 1 because period 0 cannot be divided by; its entry of 65535 is pinned in the test
  // above.
  for (int p = 1; p < kPeriodCount; ++p) EXPECT_EQ(HzByPeriod()[p], 55930 / p) << p;
  for (int i = 0; i < kFineNoteCount; ++i)
    EXPECT_EQ(HzByFineNote()[i], static_cast<int>(std::floor(pitch(i / 64.0) + 1e-9))) << i;
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(VolumeCurve()[i], std::lround(255.0 * std::pow(10.0, -0.375 * (255 - i) / 20.0))) << i;
  for (int k = 0; k < kSineLength; ++k)
    EXPECT_EQ(Sine()[k], static_cast<int>(std::trunc(64.0 * std::sin(2 * M_PI * k / 256)))) << k;
}

// Periods near 55930.4 / f(n) play the note, except the one for note 33.
TEST(Tables, PeriodsPlayTheirNotesButNote33) {
  for (int n = 12; n <= 107; ++n) {
    // For note 33, at 55 Hz, this gives about 1017, but the table's 761 is the value to keep. The
    // tolerance of 1.0 allows rounding either way.
    const double rule = 55930.4 / (440.0 * std::pow(2.0, (n - 69) / 12.0));
    if (n == 33)
      EXPECT_EQ(PeriodByNote()[n], 761);
    else
      EXPECT_NEAR(PeriodByNote()[n], rule, 1.0) << n;
  }
}

TEST(Tables, NoiseBeginsAsGivenAndCoversTheWholeRange) {
  const int8_t start[8] = {126, -80, -28, -101, -33, 116, -74, -82};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Noise()[i], start[i]) << i;
  // 256 distinct 8-bit values mean that every value from -128 to 127 occurs.
  std::set<int> seen(Noise().begin(), Noise().end());
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(*seen.begin(), -128);
  EXPECT_EQ(*seen.rbegin(), 127);
  // White: successive values are not correlated.
  double sum = 0, lag1 = 0;
  // The last value is paired with the first, so the table is judged as a loop. The ratio is 1 for
  // a constant signal and near 0 for noise.
  for (int i = 0; i < kNoiseLength; ++i) {
    sum += Noise()[i] * double(Noise()[i]);
    lag1 += Noise()[i] * double(Noise()[(i + 1) % kNoiseLength]);
  }
  EXPECT_LT(std::fabs(lag1 / sum), 0.1);
}

TEST(Tables, DutyRows) {
  // The rows sound for 1, 2, 4 and 6 of 8 steps. Where the ones begin matters too, since a note
  // starts at step 0: rows 0 and 3 begin with a silent step.
  const uint8_t rows[4][8] = {{0, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 1, 1, 1}};
  for (int r = 0; r < 4; ++r)
    for (int s = 0; s < 8; ++s) EXPECT_EQ(Duty()[r][s], rows[r][s]) << r << "," << s;
}

}  // namespace
}  // namespace npdrx
