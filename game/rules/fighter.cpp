// The fighter and its two shots: movement with clamping, the shot-versus-boss test
// against the boss's mask, firing with a cooldown, and the shots' flight.
#include "game/presentation/atlas_layout.h"
#include "game/shell/zenti_m.h"

namespace zenti {

namespace {
constexpr int32_t kShotSpeed = 10;
constexpr int32_t kShotCooldownFrames = 3;
}  // namespace

void Tform1::MoveFighter() {
  v.FighterX += 2 * v.StickRight - 2 * v.StickLeft;
  v.FighterY += 2 * v.StickDown - 2 * v.StickUp;
  if (v.FighterX < 0) v.FighterX = 0;
  if (v.FighterX > 240) v.FighterX = 240;
  if (v.FighterY < 16) v.FighterY = 16;
  if (v.FighterY > 224) v.FighterY = 224;
}

void Tform1::ShotsVersusBoss() {
  const int32_t entry = BossPictureEntry(v.Round, v.BossKind);
  if (entry < 0) return;  // no picture, nothing to hit
  const int32_t pictureRow = BossPictureRow[entry];
  const int32_t pictureHeight = BossPictureHeight[entry];
  for (int i = 0; i < GameVariables::kShotSlots; ++i) {
    const int32_t dx = v.ShotX[i] - v.BossX;
    const int32_t dy = v.ShotY[i] - v.BossY;
    if (dx < -8 || dx > 107 || dy < 1 || dy > pictureHeight - 1) continue;
    // The middle of the shot's top edge, read in the boss's mask: only pure black is body.
    const gfx::Pixel mask = gfx::GetPixel(SpriteAtlas, kBossMaskX + 8 + dx, pictureRow + dy);
    if (mask == gfx::kBlack) {
      v.ShotY[i] = GameVariables::kFree;
      v.BossHP -= 1;
    }
  }
}

void Tform1::FireShot() {
  if (v.StickFire != 1) {
    v.ShotCooldown = 0;
    return;
  }
  if (v.ShotCooldown > 0) {
    v.ShotCooldown -= 1;
    return;
  }
  for (int i = 0; i < GameVariables::kShotSlots; ++i) {
    if (v.ShotY[i] != GameVariables::kFree) continue;
    v.ShotX[i] = v.FighterX;
    v.ShotY[i] = v.FighterY;
    v.ShotCooldown = kShotCooldownFrames;
    return;
  }
}

void Tform1::MoveShots() {
  for (int i = 0; i < GameVariables::kShotSlots; ++i) {
    if (v.ShotY[i] >= GameVariables::kFree) continue;
    v.ShotY[i] -= kShotSpeed;
    if (v.ShotY[i] < 0) v.ShotY[i] = GameVariables::kFree;
  }
}

}  // namespace zenti
