// The main window: creation, the start-up picture, closing, the one random generator.
#include <utility>

#include "game/presentation/atlas_layout.h"
#include "game/shell/atlas_image.h"
#include "game/shell/zenti_m.h"

namespace zenti {

using gfx::BitBlt;
using gfx::Rop;

Tform1::Tform1(host::Host& host, MusicPort& music) : Tform1(host, music, LoadEmbeddedAtlas()) {}

Tform1::Tform1(host::Host& host, MusicPort& music, gfx::Bitmap atlas)
    : ImageBoss(std::move(atlas)), ChangeDisplay1(host), host_(host), music_(music) {
  host_.SetCloseHandler([this] { FormClose(); });
  FormcCreate();
  // The window's icon: the fighter, cut with its mask from the small sprites.
  gfx::Bitmap icon(16, 16), mask(16, 16);
  BitBlt(icon, 0, 0, 16, 16, SpriteStrip, 0, 16 * kStripFighter, Rop::SrcCopy);
  BitBlt(mask, 0, 0, 16, 16, SpriteStrip, 16, 16 * kStripFighter, Rop::SrcCopy);
  host_.SetWindowIcon(icon, mask);
}

Tform1::~Tform1() { host_.SetCloseHandler(nullptr); }

void Tform1::FormcCreate() {
  StickInit();
  SeedRandom(host_.Milliseconds());
  BuildSurfaces();
}

void Tform1::BuildSurfaces() {
  SpriteAtlas = gfx::Bitmap(512, kAtlasHeight);
  BitBlt(SpriteAtlas, 0, 0, 512, kAtlasHeight, ImageBoss, 0, 0, Rop::SrcCopy);
  SpriteStrip = gfx::Bitmap(32, 256);
  BitBlt(SpriteStrip, 0, 0, 16, 256, ImageBoss, 512, 0, Rop::SrcCopy);
  BitBlt(SpriteStrip, 16, 0, 16, 256, ImageBoss, 512, 256, Rop::SrcCopy);
  StarField = gfx::Bitmap(512, 512);
  BitBlt(StarField, 0, 0, 256, 256, ImageBoss, kStarfield.x, kStarfield.y, Rop::SrcCopy);
  BitBlt(StarField, 0, 256, 256, 256, ImageBoss, kStarfield.x, kStarfield.y, Rop::SrcCopy);
  BackBuffer = gfx::Bitmap(288, 384);
}

void Tform1::Timer1Timer() {
  gfx::Bitmap& window = host_.WindowSurface();
  BitBlt(window, 0, 0, 256, 256, SpriteAtlas, kStarfield.x, kStarfield.y, Rop::SrcCopy);
  BitBlt(window, 48, 113, kCreditLine.w, kCreditLine.h, SpriteAtlas, kCreditLine.x,
         kCreditLine.y, Rop::SrcCopy);
  WaitFrames(151, true);
  if (v.GameState != 255) GameMain();
  FormClose();  // closing the window; harmless when the player already closed it
}

void Tform1::FormClose() {
  music_.StopMusic();
  music_.Trash();
  host_.PlayWave("");
  v.GameState = 255;
  ChangeDisplay1.RestoreMode();
}

void Tform1::SeedRandom(uint32_t seed) { randomState_ = seed; }

int32_t Tform1::Random(int32_t n) {
  if (n <= 0) return 0;
  // splitmix64: small, fast and well mixed even from a seed of a few clock bits.
  uint64_t z = (randomState_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 32 bits scaled onto 0..n-1: uniform to within n / 2^32.
  return static_cast<int32_t>(((z >> 32) * static_cast<uint64_t>(n)) >> 32);
}

}  // namespace zenti
