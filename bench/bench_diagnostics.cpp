// links: npdrx_compiler
// The report drx check prints for a hostile song: 4 MiB on one line with a few hundred
// warnings (at most 100 are shown). Each report shows a window of the line around its
// place; the characters before it are counted once along the line, not once per report.
#include <benchmark/benchmark.h>

#include <string>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"

namespace {

std::string OneLineSong() {
  std::string song = "#TITLE <x>\n#CHANNEL 1\n#A v9";
  const std::string stretch(20000, ' ');
  for (int k = 0; k < 200; ++k) song += stretch + "c e--";
  song += std::string((4u << 20) - song.size() - 16, ' ') + "c\n";
  return song;
}

void BM_ReportOfAOneLineSongWithManyWarnings(benchmark::State& state) {
  const std::string song = OneLineSong();
  npdrx::SourceCompiler compiler(song.data(), static_cast<int32_t>(song.size()));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string report = npdrx::FormatCompileReport("song.drx", song.data(), song.size(), compiler);
    bytes += report.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["warnings"] = static_cast<double>(compiler.Warnings().size() + compiler.WarningsDropped());
  state.counters["report_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReportOfAOneLineSongWithManyWarnings)->Unit(benchmark::kMillisecond);

void BM_CompileOfTheSameSong(benchmark::State& state) {
  const std::string song = OneLineSong();
  for (auto _ : state) {
    npdrx::SourceCompiler compiler(song.data(), static_cast<int32_t>(song.size()));
    benchmark::DoNotOptimize(compiler.CompileStatus());
  }
}
BENCHMARK(BM_CompileOfTheSameSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
