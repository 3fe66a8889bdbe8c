// links: npdrx_interface
// Output figures on the virtual device, in device time:
//  - FirstSound: from the call (DRGL_PlayMusicBuffer, or DRGL_PlaySound for an effect)
//    returning to the first non-silent sample the device plays (latency_ms), per path and
//    case; wake_ms is the wall time a resting device takes to play again (0 when it was
//    not resting). The benchmark time is the call itself.
//  - OutputThreadCpu: CPU time of the output thread per second of sound played while the
//    stage song plays (cpu_fraction = share of one core at real-time speed).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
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

enum Case { kQueuedMusic, kMusic, kEffect, kMusicAfterRest, kEffectAfterRest };
constexpr int64_t kRuns = 48;
constexpr int64_t kRingFrames = npdrx::kRingBytes / 4;

// An effect of silence: a busy slot keeps the device awake without being heard.
const std::vector<int8_t>& Hush() {
  static const std::vector<int8_t> hush(44100 * 30, 0);
  return hush;
}

const std::vector<int8_t>& Beep() {
  static const std::vector<int8_t> beep = [] {
    std::vector<int8_t> b(44100);
    for (size_t i = 0; i < b.size(); ++i) b[i] = (i / 50) % 2 ? 60 : -60;
    return b;
  }();
  return beep;
}

// state.range(0): a Case. The queued-buffer path has no DRGL_Init; the others play through
// the streaming path, either awake (an effect of silence playing, the ring somewhere in its
// pass) or resting (nothing played since DRGL_Init, the ring stopped).
void FirstSound(benchmark::State& state) {
  const Case which = static_cast<Case>(state.range(0));
  const bool music = which == kQueuedMusic || which == kMusic || which == kMusicAfterRest;
  const bool resting = which == kMusicAfterRest || which == kEffectAfterRest;
  audio::VirtualBackend device;
  audio::SelectBackend(&device);
  double latencyFrames = 0, wakeSeconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    npdrx::SelectOutput(0, 1, nullptr);
    if (which != kQueuedMusic) {
      DRGL_Init(nullptr);
      if (resting) {  // played until the ring stops (a device that never rests: two seconds)
        for (int32_t played = 0, n = 1; n > 0 && played < 44100 * 2; played += n) n = device.Consume(256);
      } else {
        DRGL_PlaySound(7, Hush().data(), static_cast<int32_t>(Hush().size()), 1, 1, 44100);
        // At evenly spread places in the ring, one per run.
        device.Consume(1000 + static_cast<int32_t>(runs * kRingFrames / kRuns % kRingFrames));
      }
    }
    device.ClearRecorded();
    const auto start = std::chrono::steady_clock::now();
    if (music)
      DRGL_PlayMusicBuffer(Song().data(), static_cast<int32_t>(Song().size()));
    else
      DRGL_PlaySound(0, Beep().data(), static_cast<int32_t>(Beep().size()), 1, 1, 44100);
    const auto called = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(called - start).count());
    if (resting) {
      while (!device.GetStatus().streamingPlaying) std::this_thread::yield();
      wakeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - called).count();
    }
    int32_t frames = 0;
    while (!Audible(device.Recorded(), 0) && frames < 44100 * 4) frames += device.Consume(64);
    latencyFrames += frames;
    ++runs;
    DRGL_Trash();
  }
  audio::SelectBackend(nullptr);
  state.counters["latency_ms"] = latencyFrames / runs / 44.1;
  state.counters["wake_ms"] = wakeSeconds * 1000 / runs;
}
BENCHMARK(FirstSound)
    ->ArgName("case")  // 0 queued music, 1 music, 2 effect, 3 music after rest, 4 effect after rest
    ->DenseRange(kQueuedMusic, kEffectAfterRest)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMicrosecond);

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
