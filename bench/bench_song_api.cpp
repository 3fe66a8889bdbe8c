// links: npdrx_interface
// The song API: pulling 60 s of the demo song through npdrx_song_render in game-sized
// calls (512 frames), a seek one minute in, and the length-and-loop analysis of the demo
// song and of a hostile song that makes it run to its bound. "realtime" is seconds of audio
// per second of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "include/npdrx_song.h"
#include "tests/engine/demo_song.h"

namespace {

npdrx_song* Open(const std::vector<uint8_t>& bytes) {
  return npdrx_song_open(bytes.data(), bytes.size(), 44100, 0, nullptr);
}

void BM_PullDemoSong60s(benchmark::State& state) {
  const std::vector<uint8_t> song = npdrx::test::DemoSong();
  std::vector<int16_t> out(512 * 2);
  for (auto _ : state) {
    npdrx_song* s = Open(song);
    for (int64_t done = 0; done < 60 * 44100;) done += npdrx_song_render(s, out.data(), 512);
    benchmark::DoNotOptimize(out.data());
    npdrx_song_close(&s);
  }
  state.counters["realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PullDemoSong60s)->Unit(benchmark::kMillisecond);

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
