// The committed sound effects: standard PCM WAV files of the intended lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/assets/asset_files.h"
#include "tools/wavegen/effects.h"

namespace assets_test {
namespace {

// Both bounds are inclusive: the length test uses GE and LE, so a file of exactly 0.076 s still
// passes as bossbom.wav.
struct Expected {
  const char* name;
  double min_seconds, max_seconds;
};

// bossbom.wav is restarted every 4 frames (at least 76 ms): it must be over by then.
constexpr Expected kEffects[] = {
    {"mullo.wav", 0.03, 0.15},
    {"mybom.wav", 0.8, 1.3},
    {"bossbom.wav", 0.03, 0.076},
};

// Parses the named file afresh for each test. A test must find error_ empty before it relies on
// anything in wave_.
class WaveFile : public ::testing::TestWithParam<Expected> {
 protected:
  void SetUp() override { wave_ = ParseWave(ReadFile(AssetPath(GetParam().name)), &error_); }
  Wave wave_;
  std::string error_;
};

TEST_P(WaveFile, IsMono16BitPcmOfTheIntendedLength) {
  ASSERT_EQ(error_, "");
  EXPECT_EQ(wave_.format, 1);
  EXPECT_EQ(wave_.channels, 1);
  EXPECT_EQ(wave_.bits, 16);
  EXPECT_EQ(wave_.sample_rate, 22050);
  EXPECT_GE(wave_.seconds(), GetParam().min_seconds);
  EXPECT_LE(wave_.seconds(), GetParam().max_seconds);
}

TEST_P(WaveFile, IsLoudWithoutClippingAndEndsInSilence) {
  ASSERT_EQ(error_, "");
  ASSERT_FALSE(wave_.samples.empty());
  int peak = 0;
  // Widened to int first, since -32768 has no positive counterpart in 16 bits: it counts as 32768
  // here and fails the clipping check, as 32767 does.
  for (int16_t s : wave_.samples) peak = std::max(peak, std::abs(int(s)));
  EXPECT_GT(peak, 32767 / 4) << "audible";
  EXPECT_LT(peak, 32767) << "not clipped";
  // 328 is about one percent of full scale (32767 / 100 = 327.67).
  EXPECT_LT(std::abs(int(wave_.samples.back())), 328) << "no click at the end";
}

// googletest accepts only letters, digits and underscores in a parameter name, so the extension is
// cut off: "mullo.wav" becomes "mullo".
INSTANTIATE_TEST_SUITE_P(Effects, WaveFile, ::testing::ValuesIn(kEffects), [](const auto& info) {
  const std::string name = info.param.name;
  return name.substr(0, name.find('.'));
});

TEST(WaveFiles, GeneratorReproducesTheCommittedFiles) {
  for (const wavegen::Effect& e : wavegen::AllEffects()) {
    SCOPED_TRACE(e.file_name);
    // Compared inside EXPECT_TRUE, so a mismatch prints the hint instead of the bytes of both
    // files.
    EXPECT_TRUE(wavegen::WavBytes(e.samples) == ReadFile(AssetPath(e.file_name))) << "run wavegen and commit";
  }
}

TEST(WaveReader, RejectsDamagedFiles) {
  const std::vector<uint8_t> good = ReadFile(AssetPath("mullo.wav"));
  ASSERT_GT(good.size(), 44u);
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Cutting the tail leaves the RIFF signature in place, so the parser has to notice the missing
  // data itself.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
  std::vector<uint8_t> not_riff = good;
  not_riff[0] = 'X';
  for (const Damage& d : {Damage{"truncated", truncated}, Damage{"not RIFF", not_riff}}) {
    std::string error;
    ParseWave(d.bytes, &error);
    EXPECT_NE(error, "") << d.what;
  }
}

}  // namespace
}  // namespace assets_test
