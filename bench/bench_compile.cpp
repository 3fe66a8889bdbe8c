// links: npdrx_compiler
// Compile speed of a large song: about 1 MB of channel text over 8 channels, with loops,
// text repeats and comments. Reports bytes of source per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "soundlib/compiler/source_compiler.h"

namespace {

// Appends whole phrases until each channel reaches an eighth of target_bytes, so the song ends up
// slightly longer than asked: the header, the channel lines and the last phrase's excess come on
// top.
std::string LargeSong(size_t target_bytes) {
  static const char* const kPhrases[] = {
      "o4 l8 c d e f g4 g4 a a a a g2 ", "/:3 o5 c16 d16 e8. f16 / g4 :/ ",
      "{ a comment about the phrase } v12 q14 c4^8 r8 ", "[2 e- f+ g a b- | c ] < c > ",
      "mp 24,3,2,1 na 0,4 s3,-1 k-2 x1,0 @v120 ( ) ~2 _ ", "t150 p3 @2 %1 @i2,1 @o0 $ ",
  };
  std::string song = "#TITLE <Benchmark song>\n#CHANNEL 8\n#TABLE 0,<(15,0),16>\n";
  size_t per_channel = target_bytes / 8;
  for (int ch = 0; ch < 8; ++ch) {
    song += std::string("#") + char('A' + ch) + "\n";
    size_t start = song.size();
    for (size_t k = 0; song.size() - start < per_channel; ++k) {
      // The channel number shifts the starting phrase, so channels differ: channel C (ch 2) begins
      // with phrase 2, and its fifth phrase (k 4) wraps to phrase 0.
      song += kPhrases[(k + ch) % 6];
      if (k % 4 == 3) song += "\n";
    }
    song += "\n";
  }
  return song;
}

void BM_CompileLargeSong(benchmark::State& state) {
  // Built before the loop so that its cost stays out of the timing.
  const std::string song = LargeSong(1 << 20);
  int32_t image_size = 0;
  for (auto _ : state) {
    npdrx::SourceCompiler compiler(song.data(), static_cast<int32_t>(song.size()));
    // A rejected song would time only the error path, so the run ends before any counter is set.
    if (compiler.CompileStatus() != 0) {
      state.SkipWithError("the benchmark song does not compile");
      return;
    }
    image_size = compiler.OutputSize();
    benchmark::DoNotOptimize(image_size);
  }
  // Counts the song's real length, which exceeds the 1 << 20 bytes requested.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(song.size()));
  state.counters["source_bytes"] = static_cast<double>(song.size());
  state.counters["image_bytes"] = image_size;
}
BENCHMARK(BM_CompileLargeSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
