// links: npdrx_midi
// MIDI interchange: export and import of the game's stage song, import of a long
// humanised three-part file, and the refusal of a file of a million notes at one tick
// (the figure behind "a damaged file is refused within 2 s and 200 MB"). Peak resident
// memory of the whole run is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "soundlib/compiler/source_compiler.h"
#include "soundlib/midi/smf.h"
#include "soundlib/midi/song_export.h"
#include "soundlib/midi/song_import.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Finds the song through the path this source was compiled under, so the result does not depend on
// the working directory, but the source tree must still be there at run time.
Bytes StageSong() {
  std::string path = __FILE__;  // .../bench/bench_midi.cpp
  path = path.substr(0, path.rfind("/bench/")) + "/game/assets/zentimullo.drx";
  std::ifstream in(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  npdrx::SourceCompiler c(text.data(), static_cast<int32_t>(text.size()));
  Bytes image(static_cast<size_t>(c.OutputSize()));
  if (!image.empty()) c.CopyOutput(image.data());
  return image;
}

// Appends a MIDI variable-length number: seven bits a byte, highest group first, the top bit set
// on all but the last. 300 splits into the groups 0x2C and 2 and is stored as 0x82 0x2C.
void AddNumber(Bytes& b, uint32_t v) {
  uint8_t g[5];
  int n = 0;
  // The test comes after the body so that 0 still yields one byte. Five groups of seven bits cover
  // all 32 bits of v.
  do {
    g[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) b.push_back(static_cast<uint8_t>(g[--n] | 0x80));
  b.push_back(g[0]);
}

// Wraps finished track bodies in a format 1 file. The count goes into a single byte, so at most
// 255 bodies fit.
Bytes Smf(const std::vector<Bytes>& bodies, int division) {
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(bodies.size()),
             static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)};
  for (Bytes body : bodies) {
    // Each body is a copy, so the end-of-track event goes in without touching the caller's data,
    // and before the size is taken because the chunk length must include it.
    body.insert(body.end(), {0, 0xFF, 0x2F, 0});
    f.insert(f.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(body.size() >> 24), static_cast<uint8_t>(body.size() >> 16),
                       static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())});
    f.insert(f.end(), body.begin(), body.end());
  }
  return f;
}

// Ten minutes at 120 a minute, 480 a quarter: sixteenths, chords, a bass, all a little off.
Bytes LongPerformance() {
  // The fixed seed gives the same file on every run, which keeps timings comparable.
  std::mt19937 random(5);
  std::vector<Bytes> bodies;
  for (int part = 0; part < 3; ++part) {
    Bytes b;
    uint32_t at = 0;
    const int step = part == 0 ? 120 : part == 1 ? 480 : 960, notes = part == 1 ? 3 : 1;
    for (uint32_t t = 0; t < 1200 * 480; t += step) {
      // With a step of 120, on falls at t to t + 8 and off at t + 92 to t + 100, before the next
      // step begins. The unsigned differences below therefore never wrap.
      const uint32_t on = t + random() % 9, off = t + step - 20 - random() % 9;
      uint8_t pitches[3];
      for (int k = 0; k < notes; ++k) {
        // Chord notes start 4 apart and vary by 0 to 3, so no two share a pitch. The pitch is kept
        // because the note-off must name the same one.
        pitches[k] = static_cast<uint8_t>(48 + part * 12 + k * 4 + random() % 4);
        // Only the first note of a chord carries the wait; the others follow at delta 0.
        AddNumber(b, k ? 0 : on - at);
        b.insert(b.end(), {static_cast<uint8_t>(0x90 | part), pitches[k], 90});
      }
      for (int k = 0; k < notes; ++k) {
        AddNumber(b, k ? 0 : off - on);
        b.insert(b.end(), {static_cast<uint8_t>(0x80 | part), pitches[k], 0});
      }
      at = off;
    }
    bodies.push_back(b);
  }
  return Smf(bodies, 480);
}

// A refusal by either the reader or the importer counts as a failure, and an outcome other than
// mustSucceed marks the benchmark as an error.
void Import(benchmark::State& state, const Bytes& bytes, bool mustSucceed) {
  for (auto _ : state) {
    npdrx::midi::File file;
    npdrx::midi::ReadError fault;
    npdrx::midi::ImportResult result;
    std::string error;
    const bool ok = npdrx::midi::ReadFile(bytes.data(), bytes.size(), &file, &fault) &&
                    npdrx::midi::ImportSong(file, {}, &result, &error);
    if (ok != mustSucceed) state.SkipWithError(mustSucceed ? "the import failed" : "the file was not refused");
    benchmark::DoNotOptimize(result.text.data());
  }
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  // Linux gives ru_maxrss in KiB, as a high-water mark for the process, so benchmarks run earlier
  // count too.
  state.counters["peak_MB"] = static_cast<double>(use.ru_maxrss) / 1024;
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BM_ExportStageSong(benchmark::State& state) {
  const Bytes image = StageSong();
  for (auto _ : state) {
    npdrx::midi::File f;
    npdrx::midi::ExportReport r;
    std::string error;
    if (!npdrx::midi::ExportSong(image, 1, &f, &r, &error)) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(npdrx::midi::WriteFile(f).data());
  }
}

void BM_ImportStageSong(benchmark::State& state) {
  npdrx::midi::File f;
  npdrx::midi::ExportReport r;
  std::string error;
  npdrx::midi::ExportSong(StageSong(), 1, &f, &r, &error);
  Import(state, npdrx::midi::WriteFile(f), true);
}

void BM_ImportLongPerformance(benchmark::State& state) { Import(state, LongPerformance(), true); }

void BM_RefuseAMillionNotesAtOneTick(benchmark::State& state) {
  Bytes body;
  // Four bytes a note, all at delta 0 and without note-offs: about 3.8 MB in file_MB.
  for (int i = 0; i < 1000000; ++i) body.insert(body.end(), {0, 0x90, static_cast<uint8_t>(60 + i % 12), 100});
  Import(state, Smf({body}, 96), false);
}

BENCHMARK(BM_ExportStageSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportStageSong)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportLongPerformance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseAMillionNotesAtOneTick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
