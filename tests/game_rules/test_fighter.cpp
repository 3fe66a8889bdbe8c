// The fighter's movement and clamping, the two shot slots with their cooldown, and the
// shot-versus-boss test against the boss's mask.
#include <vector>

#include "tests/game_rules/rules_fixture.h"

namespace zenti::testing {
namespace {

struct Keys {
  bool up, down, left, right, fire;
};

class FighterTest : public RulesTest {
 protected:
  void Hold(Keys k) {
    host::KeySet keys;
    keys.Set(host::Key::Up, k.up);
    keys.Set(host::Key::Down, k.down);
    keys.Set(host::Key::Left, k.left);
    keys.Set(host::Key::Right, k.right);
    keys.Set(host::Key::Z, k.fire);
    host.SetKeys(keys);
  }
  // The fighter and shot steps of one stage frame, after fresh input.
  void Step() {
    form->Stick();
    form->MoveFighter();
    form->ShotsVersusBoss();
    form->FireShot();
    form->MoveShots();
  }
};

TEST_F(FighterTest, MovesTwoPixelsPerAxisAndStaysInside) {
  struct Case {
    int32_t x, y;
    Keys keys;
    int frames;
    int32_t endX, endY;
  };
  const Case cases[] = {
      {120, 192, {false, false, false, true, false}, 1, 122, 192},
      {120, 192, {true, false, true, false, false}, 3, 114, 186},   // diagonal: 2 on both axes
      {120, 192, {false, false, true, true, false}, 5, 120, 192},   // opposite keys cancel
      {120, 192, {true, true, false, false, false}, 5, 120, 192},
      {1, 100, {false, false, true, false, false}, 4, 0, 100},      // left border
      {239, 100, {false, false, false, true, false}, 4, 240, 100},  // right border
      {50, 17, {true, false, false, false, false}, 4, 50, 16},      // top of the play area
      {50, 223, {false, true, false, false, false}, 4, 50, 224},    // bottom
  };
  for (const auto& c : cases) {
    v().FighterX = c.x;
    v().FighterY = c.y;
    Hold(c.keys);
    for (int i = 0; i < c.frames; ++i) Step();
    EXPECT_EQ(v().FighterX, c.endX) << c.x << "," << c.y;
    EXPECT_EQ(v().FighterY, c.endY) << c.x << "," << c.y;
  }
}

// Fire pattern (held or not per frame) -> frames in which a shot left the fighter.
TEST_F(FighterTest, CooldownAndTwoSlots) {
  struct Case {
    const char* name;
    std::vector<bool> fire;
    std::vector<int> fired;
  };
  const Case cases[] = {
      {"held: frames 0 and 4", {1, 1, 1, 1, 1, 1, 1, 1}, {0, 4}},
      {"a release resets the cooldown", {1, 0, 1, 1, 1}, {0, 2}},
      // Both shots are in flight until the first leaves the top edge (y 192 -> below 0
      // after 20 moves); the third goes out in the first frame a slot is free.
      {"third shot waits for a slot", std::vector<bool>(25, true), {0, 4, 20, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BeginStage(1, 1);
    v().ShotCooldown = 0;  // a stage start keeps it; each case starts from rest
    std::vector<int> fired;
    for (size_t f = 0; f < c.fire.size(); ++f) {
      Hold({false, false, false, false, static_cast<bool>(c.fire[f])});
      const int32_t before[2] = {v().ShotY[0], v().ShotY[1]};
      Step();
      for (int s = 0; s < 2; ++s) {
        // A fresh shot is 10 above the fighter after its first move.
        if (v().ShotY[s] == v().FighterY - 10 && before[s] == 256) fired.push_back(static_cast<int>(f));
      }
    }
    EXPECT_EQ(fired, c.fired);
  }
}

TEST_F(FighterTest, ShotsFlyTenPerFrameAndLeaveAtTheTop) {
  const struct {
    int32_t y, after;
  } cases[] = {{5, 256}, {0, 256}, {10, 0}, {100, 90}, {256, 256}};
  for (const auto& c : cases) {
    v().ShotY[0] = c.y;
    form->MoveShots();
    EXPECT_EQ(v().ShotY[0], c.after) << c.y;
  }
}

class MaskHitTest : public FighterTest {
 protected:
  // Round 1, kind 2 (a long-eared boss at atlas row 128): body rows 40..127, ears in
  // columns 10..29 and 80..99 from row 1, white between them.
  void SetUp() override {
    gfx::Bitmap atlas = WhiteAtlas();
    PaintMask(atlas, 128, 0, 40, 108, 88);
    PaintMask(atlas, 128, 10, 1, 20, 39);
    PaintMask(atlas, 128, 80, 1, 20, 39);
    atlas.row(128 + 20)[128 + 50] = 0x000001;  // nearly black is not body
    Build(std::move(atlas));
    BeginStage(1, 2);
    v().BossX = 60;
    v().BossY = 30;
  }
  // Shot at boss-relative (dx, dy) of its test point, then one test.
  bool HitAt(int32_t dx, int32_t dy) {
    v().ShotX[0] = v().BossX + dx - 8;
    v().ShotY[0] = v().BossY + dy;
    v().ShotX[1] = 0;
    v().ShotY[1] = 256;
    const int32_t hp = v().BossHP;
    form->ShotsVersusBoss();
    const bool hit = v().BossHP == hp - 1;
    EXPECT_EQ(hit, v().ShotY[0] == 256);  // a hit spends the shot
    return hit;
  }
};

TEST_F(MaskHitTest, OnlyPureBlackMaskPixelsHit) {
  const struct {
    int32_t dx, dy;
    bool hit;
  } cases[] = {
      {20, 20, true},    // in an ear
      {50, 30, false},   // the white gap between the ears
      {50, 20, false},   // a nearly black pixel is not body
      {0, 60, true},     // the body's left column (the shot's dx is -8)
      {107, 60, true},   // its right column (the shot's dx is 99)
      {50, 127, true},   // the last row inside the range
  };
  for (const auto& c : cases) EXPECT_EQ(HitAt(c.dx, c.dy), c.hit) << c.dx << "," << c.dy;
}

TEST_F(MaskHitTest, RangeEndsAreNotTested) {
  // Paint the whole mask cell black so only the range test decides.
  gfx::Bitmap atlas = WhiteAtlas();
  PaintMask(atlas, 128, -1, 0, 129, 128);
  atlas.row(128 + 128)[128 + 50] = gfx::kBlack;  // the row below the picture
  Build(std::move(atlas));
  BeginStage(1, 2);
  v().BossX = 60;
  v().BossY = 30;
  EXPECT_TRUE(HitAt(0, 1));     // shot dx -8
  EXPECT_FALSE(HitAt(-1, 64));  // shot dx -9
  EXPECT_TRUE(HitAt(115, 64));  // shot dx 107
  EXPECT_FALSE(HitAt(116, 64)); // shot dx 108
  EXPECT_FALSE(HitAt(50, 128)); // dy = height
  EXPECT_FALSE(HitAt(50, 0));   // level with the top row
}

TEST_F(MaskHitTest, BothShotsMayHitInOneFrameAndBelowZeroStillClears) {
  v().BossHP = 1;
  v().ShotX[0] = v().BossX + 12;
  v().ShotY[0] = v().BossY + 20;
  v().ShotX[1] = v().BossX + 72;
  v().ShotY[1] = v().BossY + 60;
  form->ShotsVersusBoss();
  EXPECT_EQ(v().BossHP, -1);
  EXPECT_EQ(v().ShotY[0], 256);
  EXPECT_EQ(v().ShotY[1], 256);
}

// A shot rising through a notch in the body's lower edge passes untouched, and hits where
// the notch ends.
TEST_F(MaskHitTest, ShotThroughANotchHitsWhereItEnds) {
  gfx::Bitmap atlas = WhiteAtlas();
  PaintMask(atlas, 128, 0, 40, 108, 88);
  for (int y = 95; y < 128; ++y)
    for (int x = 45; x <= 55; ++x) atlas.row(128 + y)[128 + x] = gfx::kWhite;
  Build(std::move(atlas));
  BeginStage(1, 2);
  v().BossX = 60;
  v().BossY = 30;
  v().ShotX[0] = v().BossX + 42;  // test point at column 50
  v().ShotY[0] = v().BossY + 125;
  v().ShotY[1] = 256;
  std::vector<int32_t> hp;
  for (int f = 0; f < 6; ++f) {
    form->ShotsVersusBoss();
    form->MoveShots();
    hp.push_back(v().BossHP);
  }
  // Rows 125, 115, 105, 95 lie in the notch; row 85 is body.
  EXPECT_EQ(hp, (std::vector<int32_t>{300, 300, 300, 300, 299, 299}));
}

TEST_F(MaskHitTest, DescendingBossCanBeHit) {
  BeginStage(1, 2);  // BossY -128
  v().ShotX[0] = v().BossX + 42;
  v().ShotY[0] = v().BossY + 100;
  form->ShotsVersusBoss();
  EXPECT_EQ(v().BossHP, 299);
}

// With the program's own atlas a shot rising under the middle of every boss hits it.
TEST_F(FighterTest, ShotsHitEveryBossOfTheRealAtlas) {
  form.reset();
  form = std::make_unique<Tform1>(host, music);
  for (int32_t entry = 0; entry < 14; ++entry) {
    const int32_t round = entry < 7 ? 1 : 2, kind = entry < 7 ? entry : entry - 6;
    BeginStage(round, kind);
    v().BossX = 60;
    v().BossY = 20;
    v().ShotX[0] = v().BossX + 46;
    v().ShotY[0] = 230;
    v().ShotY[1] = 256;
    for (int f = 0; f < 30 && v().BossHP == 300 + (kind == 7 ? 120 : 0); ++f) {
      form->ShotsVersusBoss();
      form->MoveShots();
    }
    EXPECT_LT(v().BossHP, kind == 7 ? 420 : 300) << "round " << round << " kind " << kind;
  }
}

}  // namespace
}  // namespace zenti::testing
