// The output side of the song API: rates other than the engine's come through the
// resampler and agree with an offline resample of the engine's render by the same library;
// float is the 16-bit samples over 32768 where nothing is resampled; a repeat count ends
// the song where its info says.
#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

npdrx_song* OpenAt(const Bytes& bytes, int32_t rate, uint32_t flags = 0) {
  npdrx_song_error error;
  npdrx_song* song = npdrx_song_open_ex(bytes.data(), bytes.size(), rate, 0, flags, &error);
  EXPECT_NE(song, nullptr) << rate << ": " << error.message;
  return song;
}

std::vector<float> RenderFloat(npdrx_song* song, int64_t frames, int64_t call = 1000) {
  std::vector<float> out(static_cast<size_t>(frames) * 2);
  int64_t done = 0;
  while (done < frames) {
    const int64_t n = npdrx_song_render_float(song, out.data() + 2 * done, std::min(call, frames - done));
    if (n <= 0) break;
    done += n;
  }
  out.resize(static_cast<size_t>(done) * 2);
  return out;
}

// The engine's render at 44100 Hz, resampled in one go by libsoxr at the song API's quality.
std::vector<float> OfflineResample(const Bytes& image, int32_t rate, int64_t engineFrames) {
  const std::vector<int16_t> engine = Reference(image, engineFrames);
  std::vector<float> in(engine.size());
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(engine[i]) / 32768.0f;
  const size_t outFrames = static_cast<size_t>(engineFrames * rate / 44100);
  std::vector<float> out(outFrames * 2);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  size_t made = 0;
  EXPECT_EQ(soxr_oneshot(44100, rate, 2, in.data(), in.size() / 2, nullptr, out.data(), outFrames, &made, &io,
                         &quality, &runtime),
            nullptr);
  out.resize(made * 2);
  return out;
}

float MaxDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to) {
  float worst = 0;
  for (size_t i = from; i < to; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

struct RateCase {
  int32_t rate;
  uint32_t flags;
};

class ResampledRate : public ::testing::TestWithParam<RateCase> {};

// Streamed in calls of odd sizes, the output is the offline resample (both are the same
// library's filter over the same samples; only float rounding may differ).
TEST_P(ResampledRate, AgreesWithAnOfflineResampleOfTheEngineRender) {
  const auto [rate, flags] = GetParam();
  const Bytes image = DemoSong();
  const int64_t frames = int64_t{rate} * 3;
  const std::vector<float> offline = OfflineResample(image, rate, 4 * 44100);  // a second past: no flush in view
  ASSERT_GE(offline.size(), static_cast<size_t>(frames) * 2);
  npdrx_song* song = OpenAt(image, rate, flags);
  const std::vector<float> streamed = RenderFloat(song, frames, 777);
  ASSERT_EQ(streamed.size(), static_cast<size_t>(frames) * 2);
  EXPECT_LE(MaxDifference(streamed, offline, 0, streamed.size()), 1e-6f) << rate;
  // 16-bit output is the same samples rounded.
  npdrx_song* song16 = OpenAt(image, rate, flags);
  const std::vector<int16_t> samples = RenderAll(song16, frames);
  int worst = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    worst = std::max(worst, std::abs(samples[i] - static_cast<int>(std::lround(offline[i] * 32768.0f))));
  EXPECT_LE(worst, 1) << rate;
  npdrx_song_info2 info{};
  info.size = sizeof info;
  ASSERT_EQ(npdrx_song_get_info2(song, &info), 1);
  EXPECT_EQ(info.sample_rate, rate);
  EXPECT_EQ(info.resampled, 1);
  npdrx_song_close(&song);
  npdrx_song_close(&song16);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampledRate,
                         ::testing::Values(RateCase{48000, 0}, RateCase{96000, 0}, RateCase{8000, 0},
                                           RateCase{192000, 0}, RateCase{22050, NPDRX_SONG_OPEN_RESAMPLE},
                                           RateCase{44101, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) + (info.param.flags ? "_resampled" : "");
                         });

// Lengths are counted at the rate asked for: the same song is as many seconds long.
TEST(ResampledRates, EveryRateOpensAndCountsItsOwnFrames) {
  const Bytes image = DemoSong();
  npdrx_song* base = OpenAt(image, 44100);
  npdrx_song_info reference;
  ASSERT_EQ(npdrx_song_get_info(base, &reference), 1);
  npdrx_song_close(&base);
  std::vector<int32_t> rates = {8000, 8001, 11025, 16000, 22050, 32000, 44099, 44100, 48000, 88200, 96000, 191999, 192000};
  for (int32_t r = 8000; r <= 192000; r += 997) rates.push_back(r);
  float frame[2 * 64];
  for (int32_t rate : rates) {
    npdrx_song* song = OpenAt(image, rate);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(npdrx_song_render_float(song, frame, 64), 64) << rate;
    npdrx_song_info info;
    ASSERT_EQ(npdrx_song_get_info(song, &info), 1);
    EXPECT_EQ(info.sample_rate, rate);
    if (rate != 22050) {
      // Where the loop starts and ends, in this rate's frames; the numbers still add up.
      EXPECT_EQ(info.intro_frames, reference.intro_frames * rate / 44100) << rate;
      EXPECT_EQ(info.length_frames, reference.length_frames * rate / 44100) << rate;
      EXPECT_EQ(info.length_frames, info.intro_frames + info.loop_frames) << rate;
    } else {
      EXPECT_EQ(info.loop_frames, reference.loop_frames);  // the half-rate render: the same frames
    }
    npdrx_song_close(&song);
  }
}

// Float where nothing is resampled: the 16-bit samples over 32768, fade included.
TEST(FloatOutput, IsTheSixteenBitSamplesOver32768) {
  for (const int32_t rate : {44100, 22050}) {
    for (const int32_t buffer : {0, 6144}) {
      const Bytes image = DemoSong();
      npdrx_song* a = OpenOrDie(image, rate, buffer);
      npdrx_song* b = OpenOrDie(image, rate, buffer);
      ASSERT_EQ(npdrx_song_set_fade(a, 30000, 20000), 1);
      ASSERT_EQ(npdrx_song_set_fade(b, 30000, 20000), 1);
      const std::vector<int16_t> ints = RenderAll(a, 60000);
      const std::vector<float> floats = RenderFloat(b, 60000, 1234);
      ASSERT_EQ(ints.size(), floats.size());
      for (size_t i = 0; i < ints.size(); ++i) ASSERT_EQ(floats[i], static_cast<float>(ints[i]) / 32768.0f) << i;
      // Before the fade, the device path's samples.
      const std::vector<int16_t> reference = Reference(image, 30000, rate, buffer ? buffer : 8192);
      EXPECT_TRUE(std::equal(reference.begin(), reference.end(), ints.begin()));
      npdrx_song_close(&a);
      npdrx_song_close(&b);
    }
  }
}

// A seek at a resampled rate lands where an unbroken render is, within float rounding.
TEST(ResampledSeek, LandsOnTheUnbrokenRender) {
  const Bytes image = DemoSong();
  npdrx_song* straight = OpenAt(image, 48000);
  const std::vector<float> whole = RenderFloat(straight, 6 * 48000, 4096);
  npdrx_song* song = OpenAt(image, 48000);
  for (const int64_t at : {int64_t{100000}, int64_t{5}, int64_t{250001}, int64_t{0}, int64_t{160 * 1000 + 7}}) {
    ASSERT_EQ(npdrx_song_seek(song, at), 1);
    EXPECT_EQ(npdrx_song_tell(song), at);
    const std::vector<float> got = RenderFloat(song, 4000, 999);
    const std::vector<float> expected(whole.begin() + 2 * at, whole.begin() + 2 * (at + 4000));
    EXPECT_LE(MaxDifference(got, expected, 0, got.size()), 1e-5f) << at;
  }
  npdrx_song_close(&straight);
  npdrx_song_close(&song);
}

struct RepeatCase {
  int32_t rate;
  int32_t count;
  int64_t fadeFrames;
};

class RepeatCount : public ::testing::TestWithParam<RepeatCase> {};

// The song stops where its info says: intro, count + 1 passes, the fade after them.
TEST_P(RepeatCount, EndsWhereTheInfoSays) {
  const auto [rate, count, fade] = GetParam();
  npdrx_song* song = OpenAt(DemoSong(), rate);
  ASSERT_EQ(npdrx_song_set_repeat_count(song, count, fade), 1);
  EXPECT_EQ(npdrx_song_repeat_count(song), count);
  npdrx_song_info2 info{};
  info.size = sizeof info;
  ASSERT_EQ(npdrx_song_get_info2(song, &info), 1);
  ASSERT_EQ(info.ending, NPDRX_SONG_LOOPS);
  npdrx_song* base = OpenAt(DemoSong(), 44100);
  npdrx_song_info engine;
  ASSERT_EQ(npdrx_song_get_info(base, &engine), 1);
  npdrx_song_close(&base);
  const int64_t passes = engine.intro_frames + (count + 1) * engine.loop_frames;
  const int64_t expected = (rate == 44100 ? passes : passes * rate / 44100) + fade;
  EXPECT_EQ(info.total_frames, expected);
  EXPECT_DOUBLE_EQ(info.total_seconds, static_cast<double>(expected) / rate);
  EXPECT_EQ(info.fade_frames, fade);

  std::vector<float> out(2 * 10000);
  int64_t done = 0, n = 0;
  int32_t lastPass = 0;
  while ((n = npdrx_song_render_float(song, out.data(), 10000)) > 0) {
    EXPECT_EQ(npdrx_song_ended(song), npdrx_song_tell(song) >= expected ? 1 : 0);
    EXPECT_GE(npdrx_song_loop_pass(song), lastPass);
    lastPass = npdrx_song_loop_pass(song);
    done += n;
  }
  EXPECT_EQ(done, expected);
  EXPECT_EQ(npdrx_song_tell(song), expected);
  EXPECT_EQ(npdrx_song_ended(song), 1);
  // The last frame is in the last counted pass, or with a fade in the pass after it.
  ASSERT_EQ(npdrx_song_seek(song, expected - 1), 1);
  EXPECT_EQ(npdrx_song_loop_pass(song), fade > 0 ? count + 1 : count);
  EXPECT_EQ(lastPass, count + 1);  // at the end, the next frame would be the next pass's
  ASSERT_EQ(npdrx_song_seek(song, expected), 1);
  int16_t more[4];
  EXPECT_EQ(npdrx_song_render(song, more, 2), 0);
  if (fade > 0) {
    // The last frames of the fade are nearly silent.
    npdrx_song_seek(song, expected - 10);
    float last[20];
    ASSERT_EQ(npdrx_song_render_float(song, last, 10), 10);
    for (float v : last) EXPECT_LT(std::fabs(v), 0.01f);
  }
  npdrx_song_close(&song);
}

INSTANTIATE_TEST_SUITE_P(Counts, RepeatCount,
                         ::testing::Values(RepeatCase{44100, 0, 0}, RepeatCase{44100, 2, 0},
                                           RepeatCase{44100, 1, 5 * 44100}, RepeatCase{48000, 1, 5 * 48000},
                                           RepeatCase{96000, 0, 1000}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) + "_count" + std::to_string(info.param.count) +
                                  "_fade" + std::to_string(info.param.fadeFrames);
                         });

// A song that ends plays to its end and tail whatever the count; -1 never stops a looping one.
TEST(RepeatCountEdges, EndingSongsAndForEver) {
  const std::string text = "#TITLE <short>\n#CHANNEL 1\n#A\nt120 v15 s20 o4 c4 e4 g2\n";
  const Bytes bytes(text.begin(), text.end());
  npdrx_song* song = OpenOrDie(bytes);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(song, &info), 1);
  ASSERT_EQ(info.ending, NPDRX_SONG_ENDS);
  ASSERT_EQ(npdrx_song_set_repeat_count(song, 3, 44100), 1);
  const std::vector<int16_t> got = RenderAll(song, 100 * 44100);
  const int64_t frames = info.length_frames + info.tail_frames;
  EXPECT_EQ(static_cast<int64_t>(got.size() / 2), frames);
  npdrx_song* unfaded = OpenOrDie(bytes);
  EXPECT_TRUE(got == RenderAll(unfaded, frames));  // not faded: it ends by itself
  npdrx_song_close(&unfaded);
  npdrx_song_close(&song);

  npdrx_song* loops = OpenOrDie(DemoSong());
  ASSERT_EQ(npdrx_song_set_repeat_count(loops, -1, 1000), 1);
  npdrx_song_info2 info2{};
  info2.size = sizeof info2;
  ASSERT_EQ(npdrx_song_get_info2(loops, &info2), 1);
  EXPECT_EQ(info2.total_frames, -1);
  EXPECT_EQ(info2.total_seconds, -1.0);
  EXPECT_EQ(RenderAll(loops, 2000000).size(), size_t{4000000});
  EXPECT_EQ(npdrx_song_ended(loops), 0);
  EXPECT_EQ(npdrx_song_set_repeat_count(loops, -2, 0), 0);
  EXPECT_EQ(npdrx_song_repeat_count(loops), -1);
  npdrx_song_close(&loops);
}

// Resampled, a song that ends says so once the filter's ring has died away too: from then
// on only silence.
TEST(ResampledRates, EndedMeansSilenceAtEveryRate) {
  const std::string text = "#TITLE <short>\n#CHANNEL 1\n#A\nt200 v15 o4 c8 e8 g8\n";
  for (const int32_t rate : {8000, 11025, 48000, 192000}) {
    npdrx_song* song = OpenAt(Bytes(text.begin(), text.end()), rate);
    std::vector<float> out(2 * 256);
    int64_t rendered = 0;
    while (!npdrx_song_ended(song) && rendered < 60 * rate) rendered += npdrx_song_render_float(song, out.data(), 256);
    ASSERT_EQ(npdrx_song_ended(song), 1) << rate;
    const std::vector<float> after = RenderFloat(song, rate);
    EXPECT_LT(MaxDifference(after, std::vector<float>(after.size()), 0, after.size()), 1e-6f) << rate;
    npdrx_song_close(&song);
  }
}

TEST(Position, SecondsAndLoopPass) {
  npdrx_song* song = OpenAt(DemoSong(), 48000);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(song, &info), 1);
  ASSERT_GT(info.loop_frames, 0);
  struct At {
    int64_t frame;
    int32_t pass;
  };
  const int64_t intro = info.intro_frames, loop = info.loop_frames;
  // Frames a few away from a pass's start: the loop's length in frames at 48000 Hz is rounded.
  for (const At at : {At{0, 0}, At{intro + loop - 9, 0}, At{intro + loop + 9, 1}, At{intro + 3 * loop + 9, 3},
                      At{intro + loop / 2, 0}}) {
    ASSERT_EQ(npdrx_song_seek(song, at.frame), 1);
    EXPECT_EQ(npdrx_song_loop_pass(song), at.pass) << at.frame;
    EXPECT_DOUBLE_EQ(npdrx_song_tell_seconds(song), static_cast<double>(at.frame) / 48000);
  }
  ASSERT_EQ(npdrx_song_seek_seconds(song, 2.5), 1);
  EXPECT_EQ(npdrx_song_tell(song), 120000);
  EXPECT_EQ(npdrx_song_loop_pass(nullptr), -1);
  EXPECT_EQ(npdrx_song_tell_seconds(nullptr), -1.0);
  npdrx_song_close(&song);
}

}  // namespace
}  // namespace npdrx::test
