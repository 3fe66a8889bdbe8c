// The fighter's hit test against the enemy bullets, and the loss sequence that follows
// a hit.
#include "game/shell/zenti_m.h"

namespace zenti {

namespace {
constexpr int32_t kHitReach = 2;  // top-left corners within 2 pixels on both axes
constexpr int kBlastSteps = 6;
constexpr int kFramesPerBlastStep = 3;
constexpr int kFramesAfterBlast = 60;
constexpr int32_t kProtectionAfterLoss = 180;
}  // namespace

void Tform1::ATARI() {
  const int32_t inUse = BulletSlotsInUse();
  int32_t hit = -1;
  for (int32_t i = 0; i < inUse && hit < 0; ++i) {
    const int32_t dy = v.BulletY[i] - v.FighterY;
    const int32_t dx = v.BulletX[i] - v.FighterX;
    if (dy >= -kHitReach && dy <= kHitReach && dx >= -kHitReach && dx <= kHitReach) hit = i;
  }
  if (hit < 0) return;

  host_.PlayWave("mybom.wav");
  // These pauses run to their end even when the window is closed meanwhile; the quit
  // is noticed at the end of the stage frame.
  for (int i = 0; i < kBlastSteps; ++i) {
    v.BlastFrame = 15 - i;
    v.BlastY = v.FighterY;
    Byouga2();
    WaitFrames(kFramesPerBlastStep, false);
  }
  v.BlastY = GameVariables::kFree;
  Byouga2();
  WaitFrames(kFramesAfterBlast, false);

  for (int32_t i = 0; i < inUse; ++i) v.BulletY[i] = GameVariables::kFree;
  for (int i = 0; i < GameVariables::kShotSlots; ++i) v.ShotY[i] = GameVariables::kFree;
  v.ChainBonus = 0;
  v.GraceTimer = kProtectionAfterLoss;
  v.Lives -= 1;
  if (v.PracticeStage == 0) v.Misses += 1;
  if (v.Lives > 0) PutNumAt(31, 0, v.Lives - 1);  // the stock on the top status line
}

}  // namespace zenti
