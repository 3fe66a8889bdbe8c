// icongen: the program's icons, the fighter cut from the sprite atlas with its mask and
// enlarged by whole factors, so every size keeps the sprite's sharp pixels.
// Usage: icongen <atlas.bmp> <icons folder> <size>...   (sizes: multiples of 16)
// Writes <icons folder>/<size>x<size>/apps/zentimullo.png, the freedesktop icon layout.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <atlas.bmp> <icons folder> <size>...\n", argv[0]);
    return 2;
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
  const std::vector<uint32_t> icon = host::IconArgb(picture, mask);

  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < kSprite || size % kSprite != 0) {
      std::fprintf(stderr, "icongen: size %s is not a multiple of %d\n", argv[i], kSprite);
      return 2;
    }
    const std::string sized = std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[2]) / (sized + "x" + sized) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / "zentimullo.png").string();
    if (!icongen::WriteFile(path, icongen::PngBytes(size, size, Enlarge(icon, size / kSprite)))) {
      std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
