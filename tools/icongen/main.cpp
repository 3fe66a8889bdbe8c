// icongen: the program's icons, the fighter cut from the sprite atlas with its mask and
// enlarged by whole factors, so every size keeps the sprite's sharp pixels; and the song
// files' icons, drawn the same way.
// Usage: icongen <atlas.bmp> <icons folder> <size>...   (sizes: multiples of 16)
//        icongen --songs <icons folder> <size>...
// Writes <icons folder>/<size>x<size>/apps/zentimullo.png, or .../mimetypes/audio-x-drb.png
// and audio-x-drx.png: the freedesktop icon layout.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "game/presentation/atlas_layout.h"
#include "game/shell/atlas_image.h"
#include "platform/host/window_layout.h"
#include "tools/icongen/png.h"
#include "tools/icongen/song_icons.h"

namespace {

constexpr int kSprite = 16;
constexpr int kSmallSpriteX = 512;     // the small sprites' column of the atlas
constexpr int kSmallMaskOffset = 256;  // their masks lie this far below them

std::vector<uint32_t> Enlarge(const std::vector<uint32_t>& argb, int factor) {
  const int size = kSprite * factor;
  std::vector<uint32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      out[static_cast<size_t>(y * size + x)] = argb[static_cast<size_t>((y / factor) * kSprite + x / factor)];
  return out;
}

// Writes the 16-pixel `icon` enlarged to each of the sizes named by `sizes` (the program's
// remaining arguments) as <folder>/<size>x<size>/<context>/<name>.png.  Returns the exit status.
int WriteSizes(const std::vector<uint32_t>& icon, const char* folder, const char* context, const std::string& name,
               char** sizes, int count) {
  for (int i = 0; i < count; ++i) {
    const int size = std::atoi(sizes[i]);
    if (size < kSprite || size % kSprite != 0) {
      std::fprintf(stderr, "icongen: size %s is not a multiple of %d\n", sizes[i], kSprite);
      return 2;
    }
    const std::string sized = std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(folder) / (sized + "x" + sized) / context;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / (name + ".png")).string();
    if (!icongen::WriteFile(path, icongen::PngBytes(size, size, Enlarge(icon, size / kSprite)))) {
      std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <atlas.bmp> <icons folder> <size>...\n       %s --songs <icons folder> <size>...\n",
                 argv[0], argv[0]);
    return 2;
  }
  if (std::string(argv[1]) == "--songs") {
    for (const icongen::SongIcon& icon : icongen::SongIcons())
      if (const int status = WriteSizes(icon.argb, argv[2], "mimetypes", icon.name, argv + 3, argc - 3)) return status;
    return 0;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  gfx::Bitmap atlas;
  if (!zenti::DecodeBmp(bytes.data(), bytes.size(), atlas)) {
    std::fprintf(stderr, "icongen: %s is not a readable BMP\n", argv[1]);
    return 1;
  }
  const int row = kSprite * zenti::kStripFighter;
  gfx::Bitmap picture(kSprite, kSprite), mask(kSprite, kSprite);
  gfx::BitBlt(picture, 0, 0, kSprite, kSprite, atlas, kSmallSpriteX, row, gfx::Rop::SrcCopy);
  gfx::BitBlt(mask, 0, 0, kSprite, kSprite, atlas, kSmallSpriteX, kSmallMaskOffset + row, gfx::Rop::SrcCopy);
  return WriteSizes(host::IconArgb(picture, mask), argv[2], "apps", "zentimullo", argv + 3, argc - 3);
}
