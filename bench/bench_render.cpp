// links: npdrx_engine
// Render speed of the eight-voice demo song (square, pulse, noise, sine through a
// scratch buffer, user wave, register pulse and wave): 60 s of 44100 Hz stereo
// through 8192-byte fill calls. "realtime" is seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "soundlib/engine/offline_render.h"
#include "tests/engine/demo_song.h"

namespace {

void BM_RenderDemoSong60s(benchmark::State& state) {
  const std::vector<uint8_t> song = npdrx::test::DemoSong();
  const int64_t frames = 60 * 44100;
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(frames) * 2);
  for (auto _ : state) {
    npdrx::OfflineRenderer renderer(song.data(), song.size(), {44100, static_cast<int32_t>(state.range(0))});
    out.clear();
    renderer.Render(frames, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDemoSong60s)->Arg(8192)->Arg(6144)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
