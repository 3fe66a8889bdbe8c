// wavegen: writes the game's sound effects (mullo.wav, mybom.wav, bossbom.wav) into a folder.
// Usage: wavegen <folder>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/wavegen/effects.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const wavegen::Effect& e : wavegen::AllEffects()) {
    const std::string path = std::string(argv[1]) + "/" + e.file_name;
    const std::vector<uint8_t> bytes = wavegen::WavBytes(e.samples);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
      std::fprintf(stderr, "wavegen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
