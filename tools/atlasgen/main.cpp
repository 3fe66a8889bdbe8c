// atlasgen: draws the game's sprite atlas and writes it as an 8-bit BMP.
// Usage: atlasgen <output.bmp> [unifont.hex unifont_jp.hex]
#include <cstdio>
#include <exception>

#include "tools/atlasgen/atlas.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s <output.bmp> [unifont.hex unifont_jp.hex]\n", argv[0]);
    return 2;
  }
  try {
    const auto font = atlasgen::Unifont::Load(argc == 4 ? argv[2] : "/usr/share/unifont/unifont.hex",
                                              argc == 4 ? argv[3] : "/usr/share/unifont/unifont_jp.hex");
    atlasgen::WriteBmp(argv[1], atlasgen::DrawAtlas(font));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "atlasgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
