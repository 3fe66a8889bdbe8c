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

}  // namespace
}  // namespace npdrx::test
