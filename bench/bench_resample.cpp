// links: npdrx_interface
// The song API's output rates: 60 s of the eight-voice demo song pulled in game-sized calls
// (512 frames) as float at 48000 and 96000 Hz (the engine's render plus the resampler), and
// at 44100 Hz (no resampler) for comparison, on one core.  "realtime" is seconds of audio
// per second of CPU; the goal for 48000 Hz float is 1000 or more.
#include <benchmark/benchmark.h>

#include <vector>

#include "include/npdrx_song.h"
#include "tests/engine/demo_song.h"

namespace {

template <typename Sample, int64_t (*Render)(npdrx_song*, Sample*, int64_t)>
void BM_PullDemoSong60s(benchmark::State& state) {
  const std::vector<uint8_t> song = npdrx::test::DemoSong();
  const auto rate = static_cast<int32_t>(state.range(0));
  std::vector<Sample> out(512 * 2);
  for (auto _ : state) {
    npdrx_song* s = npdrx_song_open(song.data(), song.size(), rate, 0, nullptr);
    for (int64_t done = 0; done < int64_t{60} * rate;) done += Render(s, out.data(), 512);
    benchmark::DoNotOptimize(out.data());
    npdrx_song_close(&s);
  }
  state.counters["realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PullDemoSong60s<float, npdrx_song_render_float>)
    ->Name("BM_PullDemoSong60sFloat")->Arg(48000)->Arg(96000)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PullDemoSong60s<int16_t, npdrx_song_render>)
    ->Name("BM_PullDemoSong60sInt16")->Arg(48000)->Unit(benchmark::kMillisecond);

// A seek a minute into the song at 48000 Hz: the engine's skip plus the resampler's restart.
void BM_SeekOneMinute48000(benchmark::State& state) {
  const std::vector<uint8_t> song = npdrx::test::DemoSong();
  npdrx_song* s = npdrx_song_open(song.data(), song.size(), 48000, 0, nullptr);
  for (auto _ : state) {
    npdrx_song_seek(s, 0);
    npdrx_song_seek(s, 60 * 48000);
  }
  npdrx_song_close(&s);
}
BENCHMARK(BM_SeekOneMinute48000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
