// links: npdrx_engine
// Render speed of the eight-voice demo song (square, pulse, noise, sine through a
// scratch buffer, user wave, register pulse and wave): 60 s of 44100 Hz stereo
// through 8192-byte fill calls. "realtime" is seconds of audio per second of CPU.
// And the most channels an image of 1 MB (65535) or 64 KiB (8185) can hold, all
// playing one shared stream, idle or sounding: "cpu_per_audio_s" is what one second
// of their audio costs the output thread.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <vector>

#include "soundlib/engine/byte_codes.h"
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

// The same with a tap watching every voice, as drx's mix meter does (each voice into values
// of its own): what the meter's render costs before it measures anything.
void BM_RenderDemoSong60sWatched(benchmark::State& state) {
  const std::vector<uint8_t> song = npdrx::test::DemoSong();
  const int64_t frames = 60 * 44100;
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(frames) * 2);
  int64_t seen = 0;
  const npdrx::VoiceTap tap{~uint64_t{0}, [](void* user, const int16_t* const* values, int32_t count) {
                              *static_cast<int64_t*>(user) += values[0][count - 1];
                            },
                            &seen};
  for (auto _ : state) {
    npdrx::OfflineRenderer renderer(song.data(), song.size(), {44100, 8192});
    renderer.Player().Mixer()->SetTap(&tap);
    out.clear();
    renderer.Render(frames, out);
    benchmark::DoNotOptimize(out.data());
  }
  benchmark::DoNotOptimize(seen);
  state.counters["realtime"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDemoSong60sWatched)->Unit(benchmark::kMillisecond);

// Streams every channel of a crowded image plays (a long note, volume 0 unless set).
const std::initializer_list<uint8_t> kCrowdStreams[] = {
    {0xFF},                                                    // 0: ended at once
    {0x45, 0xFF, 0xFF, 0xFF},                                  // 1: a square at volume 0
    {0xFE, 3, 0xA0, 0, 1, 0xA1, 20, 0xA2, 1, 0xA3, 1, 0x82, 1, 0xB8, 0, 1,
     0x45, 0xFF, 0xFF, 0xFF},                                  // 2: a silent sine with vibrato, release, envelope
    {0x81, 0xFF, 0x45, 0xFF, 0xFF, 0xFF},                      // 3: a square at volume 255
    {0xFE, 3, 0xF8, 0x40, 0x81, 0xFF, 0x45, 0xFF, 0xFF, 0xFF},  // 4: a modulated sine at volume 255
    {0xFE, 13, 0xF0, 3, 0x81, 15, 0x7F, 0xFF, 0xFF, 0xFF},     // 5: a register pulse stepping every frame
};

// A DRB image whose `channels` table entries all point at the same stream.
std::vector<uint8_t> CrowdedImage(int32_t channels, std::initializer_list<uint8_t> stream) {
  std::vector<uint8_t> image(npdrx::drb::kMagic, npdrx::drb::kMagic + npdrx::drb::kMagicBytes);
  auto put = [&image](uint32_t v, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) image.push_back(static_cast<uint8_t>(v >> shift));
  };
  image.insert(image.end(), {0, 85, 0, 1, 't', 0});  // version 0.85, a title of one letter
  put(static_cast<uint32_t>(channels), 2);
  const uint32_t streamAt = static_cast<uint32_t>(image.size()) + 8 * static_cast<uint32_t>(channels) + 4;
  for (int32_t c = 0; c < channels; ++c) put(streamAt, 4), put(static_cast<uint32_t>(stream.size()), 4);
  put(streamAt + static_cast<uint32_t>(stream.size()), 4);  // extras: no waves, no tables
  image.insert(image.end(), stream);
  image.insert(image.end(), {0, 0, 0, 0});
  return image;
}

void BM_RenderCrowd1s(benchmark::State& state) {
  const std::vector<uint8_t> image =
      CrowdedImage(static_cast<int32_t>(state.range(1)), kCrowdStreams[state.range(0)]);
  std::vector<int16_t> out;
  out.reserve(44100 * 2);
  for (auto _ : state) {
    state.PauseTiming();  // loading is the caller's cost, not the output thread's
    npdrx::OfflineRenderer renderer(image.data(), image.size());
    out.clear();
    state.ResumeTiming();
    renderer.Render(44100, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["image_bytes"] = static_cast<double>(image.size());
  state.counters["cpu_per_audio_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderCrowd1s)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {8185, 65535}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
