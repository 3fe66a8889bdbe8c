// One handle per thread: songs rendered, analysed and sought on several threads at once
// give what each gives alone (the library's shared tables are only read; each song has its
// own envelope slots). Run under ThreadSanitizer with the threaded tests.
#include <gtest/gtest.h>

#include <thread>

#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

TEST(SongThreads, HandlesOnSeveralThreadsAtOnce) {
  const Bytes songs[] = {DemoSong(), GameSong(), DemoSong(), GameSong()};
  constexpr int64_t kFrames = 50000;
  std::vector<int16_t> got[4];
  npdrx_song_info info[4];
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      npdrx_song* s = npdrx_song_open(songs[t].data(), songs[t].size(), 44100, 0, nullptr);
      npdrx_song_get_info(s, &info[t]);
      npdrx_song_seek(s, 1234);
      npdrx_song_seek(s, 0);
      got[t] = RenderAll(s, kFrames);
      npdrx_song_close(&s);
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    npdrx_song* alone = OpenOrDie(songs[t]);
    npdrx_song_info expected;
    ASSERT_EQ(npdrx_song_get_info(alone, &expected), 1);
    EXPECT_EQ(info[t].loop_frames, expected.loop_frames);
    EXPECT_TRUE(got[t] == RenderAll(alone, kFrames)) << "thread " << t;
    npdrx_song_close(&alone);
  }
}

// Resampled songs opened on several threads at once: the first of them loads the resampler
// library while the others ask for it too, and each renders what it renders alone.
TEST(SongThreads, ResampledHandlesOnSeveralThreadsAtOnce) {
  const int32_t rates[] = {48000, 96000, 8000, 48000};
  constexpr int64_t kFrames = 30000;
  std::vector<float> got[4];
  std::vector<std::thread> threads;
  const Bytes song = DemoSong();
  auto render = [&](int32_t rate) {
    npdrx_song* s = npdrx_song_open(song.data(), song.size(), rate, 0, nullptr);
    std::vector<float> out(2 * kFrames);
    const int64_t n = s ? npdrx_song_render_float(s, out.data(), kFrames) : 0;
    out.resize(static_cast<size_t>(2 * n));
    npdrx_song_close(&s);
    return out;
  };
  for (int t = 0; t < 4; ++t) threads.emplace_back([&, t] { got[t] = render(rates[t]); });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(got[t].size(), size_t{2 * kFrames}) << rates[t];
    EXPECT_TRUE(got[t] == render(rates[t])) << "thread " << t;
  }
}

}  // namespace
}  // namespace npdrx::test
