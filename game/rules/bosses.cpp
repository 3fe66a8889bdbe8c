// The eight boss routines: each advances its clock, moves the boss and fires the volleys
// of its timetable through TAMASET.
#include "game/shell/zenti_m.h"

namespace zenti {

namespace {
// Lies outside the directions 0..31, so TAMASET can tell it apart and ask HOUKOU for the aim. It
// must equal the constant of the same name in bullets.cpp.
constexpr int32_t kAimed = 256;
constexpr int32_t kTopOfField = 16;
// Directions run clockwise in 32 steps: 0 is up, 8 right, 16 down, 24 left.
constexpr int32_t kDown = 16;

// Both ends count: 36..156 gives 31 volleys.
bool MultipleOf4In(int32_t clock, int32_t first, int32_t last) {
  return clock >= first && clock <= last && clock % 4 == 0;
}
}  // namespace

// The step lives in one of the BossVar fields, which StageStart zeroes; 0 means that no direction
// has been picked yet. The tests for equality below rely on steps of exactly one pixel.
void Tform1::MoveBossX(int32_t& step) {
  if (step == 0) step = Random(2) * 2 - 1;
  v.BossX += step;
  // The move that would leave 0..148 is undone and the boss turns.
  if (v.BossX == -1 || v.BossX == 149) {
    step = -step;
    v.BossX += step;
  }
}

// Starts downward and keeps the boss within 17..112. It must not go above row 16, or BossStep
// would take it for a boss still arriving.
void Tform1::MoveBossY(int32_t& step) {
  if (step == 0) step = 1;
  v.BossY += step;
  if (v.BossY == 16 || v.BossY == 113) {
    step = -step;
    v.BossY += step;
  }
}

// While the boss descends from -128 to 16, for 144 frames, its clock stands still and it does not
// fire. BossClock starts at -1, so the first call of a routine sees clock 0.
void Tform1::BossStep() {
  if (v.BossY < kTopOfField) {
    v.BossY += 1;
    return;
  }
  switch (v.BossKind) {
    case 0: BOSS0(); break;
    case 1: BOSS1(); break;
    case 2: BOSS2(); break;
    case 3: BOSS3(); break;
    case 4: BOSS4(); break;
    case 5: BOSS5(); break;
    case 6: BOSS6(); break;
    case 7: BOSS7(); break;
    default: break;
  }
}

void Tform1::BOSS0() {
  v.BossClock = (v.BossClock + 1) & 255;
  const int32_t c = v.BossClock;
  if (c % 2 == 0) MoveBossX(v.BossVarB);
  if (c == 192 || c == 224) Volley(v.BossX + 46, v.BossY + 56, kAimed, 2, 1);
  if (c == 208 || c == 240) Volley(v.BossX + 46, v.BossY + 56, kDown, 3, 3);
  if (MultipleOf4In(c, 36, 156)) Volley(v.BossX + 24 + Random(60), v.BossY + 100, kDown, 0, 3);
}

// Four arms a quarter turn apart, rotating one step per volley and reversing when the clock wraps.
// Round 2 halves both the period and the gap, so a cycle has 24 volleys in either round. The clock
// is 0 on the first call, so the first cycle already turns backwards: 31, 7, 15, 23.
void Tform1::BOSS1() {
  if (v.BossVarD == 0) v.BossVarD = 1;
  v.BossClock = (v.BossClock + 1) % (384 / v.Round);
  const int32_t c = v.BossClock;
  if (c == 0) v.BossVarD = -v.BossVarD;
  if (c % 2 == 0) MoveBossX(v.BossVarB);
  if (c % (16 / v.Round) == 0) {
    v.BossVarA = (v.BossVarA + v.BossVarD) & 31;
    for (int32_t i = 0; i < 4; ++i) Volley(v.BossX + 45, v.BossY + 60, (v.BossVarA + 8 * i) & 31, 0, 2);
  }
}

void Tform1::BOSS2() {
  MoveBossX(v.BossVarA);
  MoveBossY(v.BossVarB);
  v.BossClock = (v.BossClock + 1) & 255;
  const int32_t c = v.BossClock;
  if (c == 210 || c == 218 || c == 226) {
    // One bullet from each point in round 1, three in round 2.
    Volley(v.BossX + 20, v.BossY + 8, kDown, v.Round - 1, 2);
    Volley(v.BossX + 60, v.BossY + 8, kDown, v.Round - 1, 2);
  }
  if (c == 0 || c == 60 || c == 120 || c == 180) {
    // A ring alternately from the left and the right point, its speed in phases 0, 0, 1, 1.
    const int32_t speed = v.BossVarD > 1 ? 1 : 0;
    for (int32_t i = 0; i < 8; ++i) {
      // The left ring takes directions 0, 4 .. 28 and the right one 2, 6 .. 30, so each points
      // into the gaps of the other.
      Volley(v.BossX + 84 * v.BossVarC, v.BossY + 70, 2 * v.BossVarC + 4 * i, 0, speed);
    }
    v.BossVarC = 1 - v.BossVarC;
    v.BossVarD = (v.BossVarD + 1) & 3;
  }
}

void Tform1::BOSS3() {
  MoveBossX(v.BossVarA);
  MoveBossY(v.BossVarB);
  v.BossClock = (v.BossClock + 1) & 31;
  // A wounded boss fires twice as often, four times in round 2.
  if (v.BossHP < 100) {
    // Masking an already running clock keeps the rhythm without a jump to zero: 21 becomes 5, and
    // in round 2 the next shot comes three frames later.
    v.BossClock &= 15;
    if (v.Round == 2) v.BossClock &= 7;
  }
  if (v.BossClock == 0) {
    Volley(v.BossX + 24, v.BossY + 48, kAimed, 0, 1);
    Volley(v.BossX + 72, v.BossY + 48, kAimed, 0, 1);
  }
}

// Fires every 16 frames from the middle, right and left points in turn. The middle one sits 20
// pixels higher and alone gets a spread, equal to the round; the side points fire single bullets
// at the same aim.
void Tform1::BOSS4() {
  MoveBossX(v.BossVarB);
  v.BossClock = (v.BossClock + 1) & 15;
  if (v.BossClock == 0) {
    v.BossVarA = (v.BossVarA + 1) % 3;
    const int32_t middle = v.BossVarA == 1 ? 1 : 0;
    Volley(v.BossX + 42 * v.BossVarA, v.BossY + 70 - 20 * middle, kAimed, v.Round * middle, Random(3));
  }
}

// Two spirals turn in opposite directions, one step per 8 frames, so a full turn takes exactly one
// clock cycle of 256. The aimed volleys fall on multiples of 8 and join the spirals in the same
// frame.
void Tform1::BOSS5() {
  MoveBossX(v.BossVarA);
  MoveBossY(v.BossVarB);
  v.BossClock = (v.BossClock + 1) & 255;
  const int32_t c = v.BossClock;
  if (c % 8 == 0) {
    v.BossVarC = (v.BossVarC + 1) & 31;
    Volley(v.BossX + 24, v.BossY + 48, v.BossVarC, 0, 1);
    v.BossVarD = (v.BossVarD - 1) & 31;
    Volley(v.BossX + 72, v.BossY + 48, v.BossVarD, 0, 2);
  }
  if (c == 208 || c == 224 || c == 240) {
    const int32_t spread = (c == 240 && v.Round == 2) ? 1 : 0;
    const int32_t speed = c == 240 ? 2 : 1;
    Volley(v.BossX + 24, v.BossY + 48, kAimed, spread, speed);
    Volley(v.BossX + 72, v.BossY + 48, kAimed, spread, speed);
  }
}

void Tform1::BOSS6() {
  v.BossClock = (v.BossClock + 1) % 384;
  const int32_t c = v.BossClock;
  if (c % 2 == 0) MoveBossX(v.BossVarB);
  // Together with the next line this alternates left and right every 16 frames from 0 to 96.
  if (c == 0 || c == 32 || c == 64 || c == 96) Volley(v.BossX + 32, v.BossY + 64, kAimed, v.Round, 1);
  if (c == 16 || c == 48 || c == 80) Volley(v.BossX + 56, v.BossY + 64, kAimed, v.Round, 1);
  if (c == 160) {
    Volley(v.BossX, v.BossY + 70, kAimed, v.Round + 1, 2);
    Volley(v.BossX + 84, v.BossY + 70, kAimed, v.Round + 1, 2);
  }
  if (MultipleOf4In(c, 224, 320)) {
    // Two mirrored streams pouring nearly straight down, each wobbling by one step.
    v.BossVarC = (v.BossVarC + 1) % 3;
    // BossVarC runs 1, 2, 0, giving the direction pairs 16/16, 17/15 and 15/17.
    Volley(v.BossX + 20, v.BossY + 8, 15 + v.BossVarC, 0, 2);
    Volley(v.BossX + 60, v.BossY + 8, 17 - v.BossVarC, 0, 2);
  }
}

// The period 620 is a multiple of 4, so the slow sideways drift keeps its pace across the wrap.
void Tform1::BOSS7() {
  v.BossClock = (v.BossClock + 1) % 620;
  const int32_t c = v.BossClock;
  if (c % 4 == 0) MoveBossX(v.BossVarB);
  if (c == 32 || c == 48 || c == 96 || c == 112) {
    // The fan opens towards the fighter's half: upward when it is above the line 50
    // pixels below the boss's top, downward otherwise.
    v.BossVarA = v.BossY + 50 > v.FighterY ? 24 : 8;
    const bool even = c == 32 || c == 112;
    const int32_t count = even ? 9 : 8;
    const int32_t first = even ? v.BossVarA : v.BossVarA + 1;
    // From 24 the nine bullets cover 24, 26 .. 30, 0 .. 8, with TAMASET wrapping values above 31;
    // the fan of eight starts one step later and fills the gaps.
    for (int32_t k = 0; k < count; ++k) Volley(v.BossX + 46, v.BossY + 56, first + 2 * k, 0, 3);
  }
  if (MultipleOf4In(c, 164, 196)) Volley(v.BossX + 46, v.BossY + 56, kAimed, 1, 3);
  if (c == 232 || c == 296) {
    Volley(v.BossX + 36, v.BossY + 112, kAimed, 1, 0);
    Volley(v.BossX + 76, v.BossY + 112, kAimed, 1, 0);
  }
  if (c == 248 || c == 312) {
    Volley(v.BossX + 26, v.BossY + 40, kAimed, 2, 3);
    Volley(v.BossX + 66, v.BossY + 40, kAimed, 2, 3);
  }
  if (MultipleOf4In(c, 348, 436)) {
    const int32_t x = Random(240);
    Volley(x, 0, 14 + Random(5), 0, 2);
  }
  if (c == 510) {
    // The bomb takes slot 0 directly: 2 pixels per frame in every round, no sound.
    v.BulletX[0] = 48 + Random(144);
    v.BulletY[0] = 0;
    v.BulletFracX[0] = v.BulletFracY[0] = 0;
    v.BulletRateX[0] = 0;
    // In 1/64 pixel this is 2 pixels per frame, so after 40 moves the bomb is at y = 80 when it
    // bursts at clock 550.
    v.BulletRateY[0] = 128;
    v.BulletSignX[0] = 0;
    v.BulletSignY[0] = 1;
  }
  if (c == 550) {
    // No volley is timed between 510 and 550, so slot 0 still holds the bomb, or kFree if a loss
    // cleared it; the ring then starts at kFree and its slots stay free. The position is copied
    // first because the ring may reuse slot 0.
    v.BossVarC = v.BulletX[0];
    v.BossVarD = v.BulletY[0];
    v.BulletY[0] = GameVariables::kFree;
    for (int32_t k = 0; k < 16; ++k) Volley(v.BossVarC, v.BossVarD, 2 * k, 0, 3);
  }
}

}  // namespace zenti
