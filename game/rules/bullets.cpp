// Enemy bullets: the volley operation, aiming at the fighter in 32 directions, and the
// motion with per-axis rates in 1/64 pixel.
#include <cstdlib>

#include "game/shell/zenti_m.h"

namespace zenti {

namespace {

constexpr int32_t kAimed = 256;

// Distance per frame at speed 1 along one axis, in 1/64 pixel.  The values are the
// game's own list, not computed (64 sin 11.25 would round to 12, not 13).
constexpr int32_t kMagnitude[16] = {0, 13, 25, 36, 45, 53, 59, 63, 64, 63, 59, 53, 45, 36, 25, 13};

constexpr int32_t DirMagX(int32_t d) { return kMagnitude[d % 16]; }
constexpr int32_t DirMagY(int32_t d) { return kMagnitude[(d + 8) % 16]; }
constexpr int32_t DirSignX(int32_t d) { return d == 0 || d == 16 ? 0 : (d < 16 ? 1 : -1); }
constexpr int32_t DirSignY(int32_t d) {
  if (d == 8 || d == 24) return 0;
  return (d >= 9 && d <= 23) ? 1 : -1;
}

// The quadrant step of an aim: 0 along the vertical axis up to 8 along the horizontal.
// The four ratios approximate the tangents of the borders between directions.
int32_t QuadrantStep(int64_t a, int64_t b) {
  if (b > 10 * a) return 0;
  if (2 * b > 7 * a) return 1;
  if (6 * b > 11 * a) return 2;
  if (5 * b > 6 * a) return 3;
  if (a > 10 * b) return 8;
  if (2 * a > 7 * b) return 7;
  if (6 * a > 11 * b) return 6;
  if (5 * a > 6 * b) return 5;
  return 4;
}

}  // namespace

void Tform1::HOUKOU() {
  const int64_t h = static_cast<int64_t>(v.FighterX) - v.LaunchX;
  const int64_t vert = static_cast<int64_t>(v.FighterY) - v.LaunchY;
  int32_t q = QuadrantStep(std::llabs(h), std::llabs(vert));
  if (vert >= 0) q = 16 - q;
  if (h < 0) q = (32 - q) & 31;
  v.LaunchDir = q;
}

void Tform1::TAMASET() {
  if (v.LaunchDir == kAimed) HOUKOU();
  if (v.OniMode == 1) v.LaunchSpread += 1;
  v.LaunchDir = (v.LaunchDir - v.LaunchSpread) & 31;
  const int32_t inUse = BulletSlotsInUse();
  const int32_t speed = v.LaunchSpeed + v.Round;
  for (int32_t k = 0; k <= 2 * v.LaunchSpread; ++k) {
    const int32_t d = (v.LaunchDir + k) & 31;
    int32_t slot = 0;
    while (slot < inUse && v.BulletY[slot] != GameVariables::kFree) ++slot;
    if (slot == inUse) continue;  // no free slot: this bullet is dropped
    v.BulletLook[slot] = Random(5);
    v.BulletX[slot] = v.LaunchX;
    v.BulletY[slot] = v.LaunchY;
    v.BulletRateX[slot] = DirMagX(d) * speed;
    v.BulletRateY[slot] = DirMagY(d) * speed;
    v.BulletFracX[slot] = 0;
    v.BulletFracY[slot] = 0;
    v.BulletSignX[slot] = DirSignX(d);
    v.BulletSignY[slot] = DirSignY(d);
    v.BulletsThisFrame += 1;
    if (v.BulletsThisFrame == 1) host_.PlayWave("mullo.wav");
  }
}

void Tform1::Volley(int32_t x, int32_t y, int32_t dir, int32_t spread, int32_t speed) {
  v.LaunchX = x;
  v.LaunchY = y;
  v.LaunchDir = dir;
  v.LaunchSpread = spread;
  v.LaunchSpeed = speed;
  TAMASET();
}

void Tform1::MoveBullets() {
  const int32_t inUse = BulletSlotsInUse();
  for (int32_t i = 0; i < inUse; ++i) {
    if (v.BulletY[i] < GameVariables::kFree) {
      v.BulletFracX[i] += v.BulletRateX[i];
      if (v.BulletFracX[i] > 63) {
        v.BulletX[i] += v.BulletSignX[i] * (v.BulletFracX[i] / 64);
        v.BulletFracX[i] &= 63;
      }
      v.BulletFracY[i] += v.BulletRateY[i];
      if (v.BulletFracY[i] > 63) {
        v.BulletY[i] += v.BulletSignY[i] * (v.BulletFracY[i] / 64);
        v.BulletFracY[i] &= 63;
      }
    }
    // A bullet stays while any of its 16 by 16 picture can overlap the window.
    if (v.BulletX[i] < -15 || v.BulletX[i] > 255 || v.BulletY[i] < -15 || v.BulletY[i] > 255) {
      v.BulletY[i] = GameVariables::kFree;
    }
  }
}

}  // namespace zenti
