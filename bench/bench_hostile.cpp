// links: npdrx_interface
// What the hostile songs (fuzz/hostile_songs.h) cost now that the sequencer's work is
// bounded: CPU seconds per second of sound for the songs that read the most codes the
// bounds allow, the longest fill call of a device buffer (what stopping or replacing a song
// waits for at most), the analysis behind the song API's length and loop, opening the
// largest song, and far seeks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "fuzz/hostile_songs.h"
#include "include/npdrx_song.h"
#include "soundlib/engine/offline_render.h"

namespace {

using npdrx::hardening::Bytes;

// The most work the bounds let a song ask for: every channel reading its whole share of
// codes on every tick, at the shortest tick its channel count allows.
const Bytes& WorstSong(int64_t index) {
  static const Bytes songs[] = {
      npdrx::hardening::FastNopSong(1),                                           // 65,000 codes a tick
      npdrx::hardening::SharedStreamSong(4096, npdrx::hardening::NopLoop(13, true)),  // 4,096 x 16
      npdrx::hardening::SharedStreamSong(65535, npdrx::hardening::NopLoop(13, true)),  // 65,535 x 16
      npdrx::hardening::CrowdedNopSong(),
  };
  return songs[index];
}

// counters: cpu_per_audio_s, the seconds of CPU a second of sound costs.
void BM_WorstSongSecond(benchmark::State& state) {
  const Bytes& song = WorstSong(state.range(0));
  std::vector<int16_t> out;
  out.reserve(44100 * 2);
  for (auto _ : state) {
    state.PauseTiming();
    npdrx::OfflineRenderer renderer(song.data(), song.size());
    out.clear();
    state.ResumeTiming();
    renderer.Render(44100, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["cpu_per_audio_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorstSongSecond)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The longest of the first second's fill calls, per device buffer size: counters in ms.
void BM_LongestFill(benchmark::State& state) {
  const Bytes& song = WorstSong(state.range(0));
  const int32_t bufferBytes = static_cast<int32_t>(state.range(1));
  double longest = 0;
  for (auto _ : state) {
    npdrx::OfflineOptions options;
    options.bufferBytes = bufferBytes;
    npdrx::OfflineRenderer renderer(song.data(), song.size(), options);
    std::vector<int16_t> buffer(static_cast<size_t>(bufferBytes / 2));
    for (int32_t done = 0; done < 44100; done += bufferBytes / 4) {
      const auto start = std::chrono::steady_clock::now();
      renderer.RenderInto(buffer.data(), bufferBytes / 4);
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
  }
  state.counters["longest_fill_ms"] = longest;
}
BENCHMARK(BM_LongestFill)->ArgsProduct({{0, 1, 2, 3}, {8192, 6144}})->Unit(benchmark::kMillisecond);

// npdrx_song_get_info on a fresh handle: the whole analysis.
void BM_Analysis(benchmark::State& state) {
  const npdrx::hardening::NamedSong& named = npdrx::hardening::kHostileSongs[state.range(0)];
  const Bytes song = named.make();
  state.SetLabel(named.name);
  for (auto _ : state) {
    state.PauseTiming();
    npdrx_song* s = npdrx_song_open(song.data(), song.size(), 44100, 0, nullptr);
    state.ResumeTiming();
    npdrx_song_info info;
    benchmark::DoNotOptimize(npdrx_song_get_info(s, &info));
    state.PauseTiming();
    npdrx_song_close(&s);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Analysis)->DenseRange(0, std::size(npdrx::hardening::kHostileSongs) - 1)->Unit(benchmark::kMillisecond);

// npdrx_song_open and npdrx_song_close of the 589 KB song of 65,535 channels: loading it
// (what drx info pays for each channel whose peak it measures).
void BM_OpenCrowdedSong(benchmark::State& state) {
  const Bytes song = npdrx::hardening::CrowdedNopSong();
  for (auto _ : state) {
    npdrx_song* s = npdrx_song_open(song.data(), song.size(), 44100, 0, nullptr);
    benchmark::DoNotOptimize(s);
    npdrx_song_close(&s);
  }
}
BENCHMARK(BM_OpenCrowdedSong)->Unit(benchmark::kMillisecond);

// A seek from the start of the ten-hour loop of 26 channels to `hours` (after the analysis).
void BM_FarSeek(benchmark::State& state) {
  const Bytes song = npdrx::hardening::LongLoopSong();
  const int64_t frame = state.range(0) * 60 * 44100;
  for (auto _ : state) {
    state.PauseTiming();
    npdrx_song* s = npdrx_song_open(song.data(), song.size(), 44100, 0, nullptr);
    npdrx_song_info info;
    npdrx_song_get_info(s, &info);
    state.ResumeTiming();
    benchmark::DoNotOptimize(npdrx_song_seek(s, frame));
    state.PauseTiming();
    npdrx_song_close(&s);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FarSeek)->Arg(1)->Arg(15)->Arg(60)->Arg(540)->Arg(1200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
