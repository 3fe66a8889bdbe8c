// Enemy bullets: volleys (fans, wrapping, OniMode, dropping, the launch sound), aiming in
// 32 directions, and the motion with 6-bit fractions.
#include <set>
#include <vector>

#include "tests/game_rules/rules_fixture.h"

namespace zenti::testing {
namespace {

class BulletTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    BeginStage(1, 1);
    wavesBefore = WaveCount();
  }
  std::vector<int> Directions(int speed) {
    std::vector<int> dirs;
    for (int i = 0; i < form->BulletSlotsInUse(); ++i)
      if (v().BulletY[i] != 256) dirs.push_back(DirectionOf(v(), i, speed));
    return dirs;
  }
};

TEST_F(BulletTest, VolleyFansAroundTheCentreAndWraps) {
  struct Case {
    int32_t oni, dir, spread;
    std::vector<int> dirs;
  };
  const Case cases[] = {
      {0, 16, 0, {16}},
      {1, 16, 0, {15, 16, 17}},  // OniMode widens every volley by one on each side
      {0, 0, 2, {30, 31, 0, 1, 2}},
      {1, 0, 2, {29, 30, 31, 0, 1, 2, 3}},
      {0, 40, 1, {7, 8, 9}},  // directions above 31 wrap
  };
  for (const auto& c : cases) {
    ClearBullets();
    v().OniMode = c.oni;
    form->Volley(100, 60, c.dir, c.spread, 1);
    EXPECT_EQ(Directions(1 + 1), c.dirs) << c.dir << " spread " << c.spread << " oni " << c.oni;
    for (int i = 0; i < static_cast<int>(c.dirs.size()); ++i) {
      EXPECT_EQ(v().BulletX[i], 100);
      EXPECT_EQ(v().BulletY[i], 60);
      EXPECT_GE(v().BulletLook[i], 0);
      EXPECT_LE(v().BulletLook[i], 4);
    }
  }
}

TEST_F(BulletTest, FullTableDropsBulletsAndSoundsOncePerFrame) {
  // 30 of the 32 slots busy, slot 5 and 20 free: a volley of 5 fills those two in order.
  for (int i = 0; i < 32; ++i) v().BulletY[i] = 100;
  v().BulletY[5] = v().BulletY[20] = 256;
  v().BulletY[40] = 256;  // beyond the slots in use: never taken
  v().BulletsThisFrame = 0;
  form->Volley(10, 20, 16, 2, 0);
  EXPECT_EQ(v().BulletY[5], 20);
  EXPECT_EQ(v().BulletY[20], 20);
  EXPECT_EQ(DirectionOf(v(), 5, 1), 14);
  EXPECT_EQ(DirectionOf(v(), 20, 1), 15);
  EXPECT_EQ(v().BulletsThisFrame, 2);
  EXPECT_EQ(Count("mullo.wav"), 1);
  // A second volley in the same frame: no slot, no bullet, no sound.
  form->Volley(10, 20, 16, 0, 0);
  EXPECT_EQ(v().BulletsThisFrame, 2);
  EXPECT_EQ(WaveCount() - wavesBefore, 1);
  // A full table from the first volley of a frame: silent.
  v().BulletsThisFrame = 0;
  form->Volley(10, 20, 16, 3, 0);
  EXPECT_EQ(WaveCount() - wavesBefore, 1);
}

TEST_F(BulletTest, LaunchSoundOncePerStageFrame) {
  ClearBullets();
  v().BulletsThisFrame = 0;
  form->Volley(10, 20, 16, 1, 0);
  form->Volley(30, 20, 8, 0, 0);
  EXPECT_EQ(Count("mullo.wav"), 1);
  EXPECT_EQ(v().BulletsThisFrame, 4);
  v().BulletsThisFrame = 0;  // as the next stage frame begins
  form->Volley(10, 20, 16, 0, 0);
  EXPECT_EQ(Count("mullo.wav"), 2);
}

TEST_F(BulletTest, AimQuantisesToThirtyTwoDirections) {
  struct Case {
    int32_t h, v, dir;
  };
  // (h, v) is the fighter's offset from the launch point; each pair around a ratio sits
  // on both sides of its border.
  const Case cases[] = {
      {0, 0, 12},  // on the launch point: counted as right of it and below
      {0, 50, 16},     {0, -50, 0},      {50, 0, 8},       {-50, 0, 24},
      {10, 101, 16},   {10, 100, 15},    // b > 10a
      {7, 25, 15},     {7, 24, 14},      // 2b > 7a
      {6, 12, 14},     {6, 11, 13},      // 6b > 11a
      {5, 7, 13},      {5, 6, 12},       // 5b > 6a
      {101, 10, 8},    {100, 10, 9},     // a > 10b
      {25, 7, 9},      {24, 7, 10},      // 2a > 7b
      {12, 6, 10},     {11, 6, 11},      // 6a > 11b
      {7, 5, 11},      {6, 5, 12},       // 5a > 6b
      {-10, 100, 17},  {10, -100, 1},    {-10, -100, 31},  {-100, -29, 26},
  };
  for (const auto& c : cases) {
    v().FighterX = 100 + c.h;
    v().FighterY = 100 + c.v;
    v().LaunchX = 100;
    v().LaunchY = 100;
    form->HOUKOU();
    EXPECT_EQ(v().LaunchDir, c.dir) << c.h << "," << c.v;
  }
}

TEST_F(BulletTest, MotionIsExactOnTheAxesAndEvenElsewhere) {
  struct Case {
    int32_t dir, speed, frames, dx, dy;  // speed is LaunchSpeed; Round 1 adds 1
  };
  const Case cases[] = {
      {16, 2, 10, 0, 30},   // 3 pixels down every frame
      {0, 0, 10, 0, -10},   // 1 up
      {8, 1, 10, 20, 0},    // 2 right, y never changes
      {24, 0, 7, -7, 0},
      {2, 0, 64, 25, -59},  // 25/64 right and 59/64 up per frame on average
  };
  for (const auto& c : cases) {
    ClearBullets();
    form->Volley(100, 120, c.dir, 0, c.speed);
    for (int f = 0; f < c.frames; ++f) {
      const int32_t y = v().BulletY[0];
      form->MoveBullets();
      if (c.dir == 8) {
        EXPECT_EQ(v().BulletY[0], y);
      }
      if (c.dir == 16) {
        EXPECT_EQ(v().BulletY[0], y + 3);
      }
    }
    EXPECT_EQ(v().BulletX[0] - 100, c.dx) << "dir " << c.dir;
    EXPECT_EQ(v().BulletY[0] - 120, c.dy) << "dir " << c.dir;
    EXPECT_GE(v().BulletFracX[0], 0);
    EXPECT_LE(v().BulletFracX[0], 63);
  }
}

TEST_F(BulletTest, BulletsLeaveWhenNoPartCanShow) {
  struct Case {
    int32_t x, y;
    bool stays;
  };
  const Case cases[] = {{-15, 100, true}, {-16, 100, false}, {255, 100, true}, {256, 100, false},
                        {100, -15, true}, {100, -16, false}, {100, 255, true}};
  for (const auto& c : cases) {
    ClearBullets();
    v().BulletX[3] = c.x;
    v().BulletY[3] = c.y;
    v().BulletRateX[3] = v().BulletRateY[3] = 0;
    v().BulletFracX[3] = v().BulletFracY[3] = 0;
    form->MoveBullets();
    EXPECT_EQ(v().BulletY[3] != 256, c.stays) << c.x << "," << c.y;
  }
}

TEST_F(BulletTest, OniModeUsesNinetySixSlots) {
  v().OniMode = 1;
  ClearBullets();
  for (int i = 0; i < 40; ++i) form->Volley(100, 100, 16, 0, 0);  // 3 bullets each
  EXPECT_EQ(BusyBullets(), 96);
  v().OniMode = 0;
  ClearBullets();
  for (int i = 0; i < 40; ++i) form->Volley(100, 100, 16, 0, 0);
  EXPECT_EQ(BusyBullets(), 32);
}

}  // namespace
}  // namespace zenti::testing
