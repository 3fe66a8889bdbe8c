// links: npdrx_interface
// Output figures on the virtual device, in device time:
//  - FirstSound: from DRGL_PlayMusicBuffer returning to the first non-silent sample the
//    device plays (latency_ms), per path; the benchmark time is the call itself.
//  - OutputThreadCpu: CPU time of the output thread per second of sound played while the
//    stage song plays (cpu_fraction = share of one core at real-time speed).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/output/device_paths.h"

namespace {

std::vector<uint8_t> StageSong() {
  const auto file = std::filesystem::path(__FILE__).parent_path().parent_path() / "game/assets/zentimullo.drx";
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  npdrx::SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  std::vector<uint8_t> image(compiler.CompileStatus() == 0 ? compiler.OutputSize() : 0);
  if (!image.empty()) compiler.CopyOutput(image.data());
  return image;
}

const std::vector<uint8_t>& Song() {
  static const std::vector<uint8_t> song = StageSong();
  return song;
}

bool Audible(const std::vector<uint8_t>& pcm, size_t from) {
  for (size_t i = from; i < pcm.size(); ++i)
    if (pcm[i]) return true;
  return false;
}

// state.range(0): 0 queued-buffer path (no DRGL_Init), 1 streaming path (after DRGL_Init).
void FirstSound(benchmark::State& state) {
  const bool streaming = state.range(0) == 1;
  audio::VirtualBackend device;
  audio::SelectBackend(&device);
  double latencyFrames = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    npdrx::SelectOutput(0, 1, nullptr);
    if (streaming) {
      DRGL_Init(nullptr);
      device.Consume(1000 + static_cast<int32_t>(runs % 5000));  // somewhere inside the ring
    }
    device.ClearRecorded();
    const auto start = std::chrono::steady_clock::now();
    DRGL_PlayMusicBuffer(Song().data(), static_cast<int32_t>(Song().size()));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    int32_t frames = 0;
    while (!Audible(device.Recorded(), 0) && frames < 44100 * 4) frames += device.Consume(64);
    latencyFrames += frames;
    ++runs;
    DRGL_Trash();
  }
  audio::SelectBackend(nullptr);
  state.counters["latency_ms"] = latencyFrames / runs / 44.1;
}
BENCHMARK(FirstSound)->Arg(0)->Arg(1)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

double ThreadSeconds(pthread_t thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return t.tv_sec + t.tv_nsec / 1e9;
}

void OutputThreadCpu(benchmark::State& state) {
  const bool streaming = state.range(0) == 1;
  audio::VirtualBackend device;
  audio::SelectBackend(&device);
  npdrx::SelectOutput(0, 1, nullptr);
  if (streaming) DRGL_Init(nullptr);
  DRGL_PlayMusicBuffer(Song().data(), static_cast<int32_t>(Song().size()));
  npdrx::OutputStream* holder = npdrx::TheSharedOutput().firstStream;
  const pthread_t thread = holder->device->thread.native_handle();
  constexpr int32_t kSeconds = 10;
  double cpu = 0;
  for (auto _ : state) {
    const double before = ThreadSeconds(thread);
    for (int32_t s = 0; s < kSeconds * 10; ++s) device.Consume(4410);
    cpu += ThreadSeconds(thread) - before;
    device.ClearRecorded();
  }
  DRGL_StopMusic();
  DRGL_Trash();
  audio::SelectBackend(nullptr);
  state.counters["cpu_fraction"] = cpu / (kSeconds * state.iterations());
}
BENCHMARK(OutputThreadCpu)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
