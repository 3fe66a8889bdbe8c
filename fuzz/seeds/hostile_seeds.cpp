// Writes the hostile songs (fuzz/hostile_songs.h) as seeds for the fuzz targets that take a
// song's bytes, so the fuzzer starts from the inputs that once stalled playback: an input
// like them that takes longer than the per-input timeout is a finding.
// usage: fuzz_hostile_seeds DIR  (writes DIR/drb_play/, DIR/song_api/, DIR/drx_compile/)
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/hostile_songs.h"

namespace {

// The fuzzers read inputs of up to this many bytes.
constexpr size_t kMaxInput = 65536;

bool Write(const std::filesystem::path& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  bool ok = true;
  for (const char* target : {"drb_play", "song_api"}) {
    fs::create_directories(dir / target);
    for (const npdrx::hardening::NamedSong& song : npdrx::hardening::kHostileSongs) {
      const npdrx::hardening::Bytes bytes = song.make();
      if (bytes.size() > kMaxInput) continue;
      ok = Write(dir / target / (std::string(song.name) + ".drb"), bytes.data(), bytes.size()) && ok;
    }
  }
  fs::create_directories(dir / "drx_compile");
  const std::string tiny = npdrx::hardening::kTinyLongSource;
  ok = Write(dir / "drx_compile" / "tiny_long.drx", tiny.data(), tiny.size()) && ok;
  return ok ? 0 : 1;
}
