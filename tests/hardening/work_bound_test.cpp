// No song stalls playback, stopping or analysis: the sequencer's work is bounded per tick
// for the whole song and per second of sound, so every fill call is short, every stop and
// replacement of a song comes promptly on both device paths and in the plug-in, and the
// analysis behind the song API's length and loop finishes within its bound.  The songs
// are the hostile ones of hostile_songs.h.  Times asserted here are watchdogs for a
// loaded machine under a sanitizer; bench_hostile measures the real figures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/sanitized_build.h"
#include "include/npdrx.h"
#include "include/npdrx_song.h"
#include "soundlib/engine/offline_render.h"
#include "soundlib/interface/plugin.h"
#include "fuzz/hostile_songs.h"
#include "tests/interface/music_fixture.h"

namespace npdrx::hardening {
namespace {

using Clock = std::chrono::steady_clock;
// What stopping may take at most is 100 ms; the watchdog allows for a loaded 2-core
// machine, and for a sanitizer's cost on top (the unbounded work took a minute and more
// without one).
constexpr auto kPrompt = std::chrono::seconds(npdrx::test::kSanitizedBuild ? 20 : 3);

template <typename F>
Clock::duration Timed(F&& f) {
  const Clock::time_point start = Clock::now();
  f();
  return Clock::now() - start;
}

std::string Ms(Clock::duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

class HostileSong : public ::testing::TestWithParam<NamedSong> {};

// The song API: the analysis, a render of 1 s, a seek back.
TEST_P(HostileSong, IsAnalysedAndRenderedWithinItsBound) {
  const Bytes song = GetParam().make();
  npdrx_song* s = npdrx_song_open(song.data(), song.size(), 44100, 0, nullptr);
  ASSERT_NE(s, nullptr);
  npdrx_song_info info{};
  const Clock::duration analysis = Timed([&] { EXPECT_EQ(npdrx_song_get_info(s, &info), 1); });
  EXPECT_LT(analysis, kPrompt) << Ms(analysis);
  std::vector<int16_t> out(2 * 44100);
  const Clock::duration second = Timed([&] { EXPECT_EQ(npdrx_song_render(s, out.data(), 44100), 44100); });
  EXPECT_LT(second, kPrompt) << Ms(second);
  npdrx_song_close(&s);
}

// One device buffer of either path, the longest of the first second's fill calls: what
// a stop or a replacement waits for at most.
TEST_P(HostileSong, EveryFillCallIsShort) {
  const Bytes song = GetParam().make();
  for (const int32_t bufferBytes : {8192, 6144}) {
    OfflineOptions options;
    options.bufferBytes = bufferBytes;
    OfflineRenderer renderer(song.data(), song.size(), options);
    std::vector<int16_t> buffer(static_cast<size_t>(bufferBytes / 2));
    Clock::duration longest{};
    for (int32_t done = 0; done < 44100; done += bufferBytes / 4)
      longest = std::max(longest, Timed([&] { renderer.RenderInto(buffer.data(), bufferBytes / 4); }));
    EXPECT_LT(longest, kPrompt) << bufferBytes << ": " << Ms(longest);
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, HostileSong, ::testing::ValuesIn(kHostileSongs),
                         [](const auto& info) { return std::string(info.param.name); });

// Both device paths, with the output thread kept busy by a consumer: after a hostile song
// starts, playing another, stopping and trashing each return promptly.
class BusyDevice : public testing::MusicTest {
 protected:
  void Consume() {
    consumer_ = std::thread([this] {
      while (!done_) device.Consume(512);
    });
  }
  void TearDown() override {
    done_ = true;
    if (consumer_.joinable()) consumer_.join();
    MusicTest::TearDown();
  }
  std::atomic<bool> done_{false};
  std::thread consumer_;
};

class HostileMusic : public BusyDevice, public ::testing::WithParamInterface<bool> {};

TEST_P(HostileMusic, StopAndReplaceComePromptly) {
  int window = 0;
  if (GetParam()) {
    ASSERT_NE(DRGL_Init(&window), nullptr);  // the streaming path; else the queued one
  }
  Consume();
  const Bytes small = testing::TwoChannelSong();
  for (const Bytes& hostile : {CrowdedNopSong(), SmallCrowdedNopSong(), FastNopSong(1)}) {
    auto play = [](const Bytes& b) { return DRGL_PlayMusicBuffer(b.data(), static_cast<int32_t>(b.size())); };
    ASSERT_EQ(play(hostile), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // its fills are under way
    const Clock::duration replace = Timed([&] { EXPECT_EQ(play(small), 1); });
    EXPECT_LT(replace, kPrompt) << Ms(replace);
    ASSERT_EQ(play(hostile), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Clock::duration stop = Timed([] { DRGL_StopMusic(); });
    EXPECT_LT(stop, kPrompt) << Ms(stop);
  }
  const Bytes hostile = CrowdedNopSong();
  ASSERT_EQ(DRGL_PlayMusicBuffer(hostile.data(), static_cast<int32_t>(hostile.size())), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Clock::duration trash = Timed([] { DRGL_Trash(); });
  EXPECT_LT(trash, kPrompt) << Ms(trash);
}

// The plug-in (on the streaming path): a page that embedded the hostile song is closed (NPP_Destroy) promptly.
TEST_F(BusyDevice, ThePluginIsDestroyedPromptly) {
  NPPluginFuncs table{};
  table.size = sizeof table;
  NPNetscapeFuncs browser{};
  browser.size = sizeof browser;
  browser.version = 11;
  ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
  ASSERT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
  Consume();
  const Bytes hostile = CrowdedNopSong();
  NPP_t instance{};
  char mime[] = "audio/x-drb";
  ASSERT_EQ(table.newp(mime, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
  NPStream stream{};
  uint16_t type = 0;
  ASSERT_EQ(table.newstream(&instance, mime, &stream, 0, &type), NPERR_NO_ERROR);
  Bytes copy = hostile;
  ASSERT_EQ(table.write(&instance, &stream, 0, static_cast<int32_t>(copy.size()), copy.data()),
            static_cast<int32_t>(copy.size()));
  ASSERT_EQ(table.destroystream(&instance, &stream, NPRES_DONE), NPERR_NO_ERROR);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Clock::duration destroy = Timed([&] { table.destroy(&instance, nullptr); });
  EXPECT_LT(destroy, kPrompt) << Ms(destroy);
  NP_Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileMusic, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "streaming" : "queued"); });

}  // namespace
}  // namespace npdrx::hardening
