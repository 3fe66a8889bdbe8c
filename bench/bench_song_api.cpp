// links: npdrx_interface
// The song API: pulling 60 s of the demo song through npdrx_song_render in game-sized
// calls (512 frames), 120 s of the stage song from its text as drx render does it (the
// browser's renderOffline is measured against this), a seek one minute in, and the
// length-and-loop analysis of the demo song and of a hostile song that makes it run to its
// bound. "realtime" is seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "include/npdrx_song.h"
#include "tests/engine/demo_song.h"

namespace {

npdrx_song* Open(const std::vector<uint8_t>& bytes) {
  return npdrx_song_open(bytes.data(), bytes.size(), 44100, 0, nullptr);
}

// Opens `song` and pulls `seconds` of it in calls of `block` frames, once per iteration.
void Pull(benchmark::State& state, const std::vector<uint8_t>& song, int64_t seconds, int64_t block) {
  std::vector<int16_t> out(static_cast<size_t>(block) * 2);
  for (auto _ : state) {
    npdrx_song* s = Open(song);
    if (!s) {
      state.SkipWithError("the song does not open");
      break;
    }
    for (int64_t done = 0; done < seconds * 44100;) done += npdrx_song_render(s, out.data(), block);
    benchmark::DoNotOptimize(out.data());
    npdrx_song_close(&s);
  }
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(seconds * state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_PullDemoSong60s(benchmark::State& state) { Pull(state, npdrx::test::DemoSong(), 60, 512); }
BENCHMARK(BM_PullDemoSong60s)->Unit(benchmark::kMillisecond);

// Opened from its DRX text (compiled on the way) and rendered a second at a time.
void BM_RenderStageSong120s(benchmark::State& state) {
  const auto file = std::filesystem::path(__FILE__).parent_path().parent_path() / "game/assets/zentimullo.drx";
  std::ifstream in(file, std::ios::binary);
  Pull(state, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, 120, 44100);
}
BENCHMARK(BM_RenderStageSong120s)->Unit(benchmark::kMillisecond);

void BM_SeekOneMinute(benchmark::State& state) {
  const std::vector<uint8_t> song = npdrx::test::DemoSong();
  npdrx_song* s = Open(song);
  for (auto _ : state) {
    npdrx_song_seek(s, 0);
    npdrx_song_seek(s, 60 * 44100);
  }
  npdrx_song_close(&s);
}
BENCHMARK(BM_SeekOneMinute)->Unit(benchmark::kMillisecond);

void BM_AnalyseDemoSong(benchmark::State& state) {
  const std::vector<uint8_t> song = npdrx::test::DemoSong();
  npdrx_song_info info;
  for (auto _ : state) {
    npdrx_song* s = Open(song);
    npdrx_song_get_info(s, &info);
    npdrx_song_close(&s);
  }
}
BENCHMARK(BM_AnalyseDemoSong)->Unit(benchmark::kMicrosecond);

// Every channel repeats a one-tick note four billion times: the analysis stops at its bound.
void BM_AnalyseHostileSong(benchmark::State& state) {
  using namespace npdrx::drb;
  npdrx::test::DrbBuilder b;
  b.streams.assign(static_cast<size_t>(state.range(0)), {kVolume, 100, kRepeatBegin, 0, 0, 60, 1, kRepeatEnd, 0, kEnd});
  const std::vector<uint8_t> song = b.Build();
  npdrx_song_info info;
  for (auto _ : state) {
    npdrx_song* s = Open(song);
    npdrx_song_get_info(s, &info);
    npdrx_song_close(&s);
  }
}
BENCHMARK(BM_AnalyseHostileSong)->Arg(1)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
