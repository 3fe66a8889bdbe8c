// Composition of the stage picture: sprites over the starfield through the back buffer's
// margins, free slots, the bullet slots in use, the status lines and the gauge.
#include "tests/game/game_fixture.h"

namespace zenti::testing {
namespace {

class FrameTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    v().Round = 1;
    v().BossKind = 1;
    v().BossX = 74;
    v().BossY = 256;  // out of sight unless a test brings it in
    v().FighterX = 120;
    v().FighterY = 256;
    v().BlastY = 256;
    for (auto& y : v().ShotY) y = 256;
    for (auto& y : v().BulletY) y = 256;
    for (auto& y : v().ParticleY) y = 256;
  }

  // Counts window pixels of the play field that differ from the starfield.
  int PixelsOverStars() {
    int n = 0;
    for (int y = 16; y < 240; ++y)
      for (int x = 0; x < 256; ++x) n += gfx::GetPixel(window(), x, y) != Star(x, y);
    return n;
  }
  gfx::Pixel At(int x, int y) { return gfx::GetPixel(window(), x, y); }
};

TEST_F(FrameTest, FreeSlotsDrawNothing) {
  v().ScrollY = 37;
  form->Byouga();
  EXPECT_EQ(PixelsOverStars(), 0);
  EXPECT_EQ(At(0, 0), gfx::kBlack);  // the status rows are not touched
  EXPECT_EQ(At(0, 240), gfx::kBlack);
}

TEST_F(FrameTest, BulletAtTheRightEdgeShowsItsLeftColumns) {
  v().BulletX[0] = 250;
  v().BulletY[0] = 100;
  v().BulletLook[0] = 3;
  form->Byouga();
  // Sprite column 0 is transparent, 1..5 land in window columns 251..255.
  EXPECT_EQ(At(250, 108), Star(250, 108));
  for (int x = 251; x < 256; ++x) EXPECT_EQ(At(x, 108), SpriteColour(3)) << x;
  EXPECT_EQ(At(251, 100), Star(251, 100));  // the sprite's transparent top row
  EXPECT_EQ(At(251, 101), SpriteColour(3));
  EXPECT_EQ(PixelsOverStars(), 5 * 14);  // nothing wraps to the left edge
}

TEST_F(FrameTest, BulletAtTheLeftEdgeShowsItsRightColumns) {
  v().BulletX[0] = -10;
  v().BulletY[0] = 100;
  v().BulletLook[0] = 1;
  form->Byouga();
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(x, 108), SpriteColour(1)) << x;
  EXPECT_EQ(At(5, 108), Star(5, 108));  // sprite column 15, transparent
  EXPECT_EQ(PixelsOverStars(), 5 * 14);
}

TEST_F(FrameTest, OniModeDecidesTheSlotsDrawn) {
  v().BulletX[40] = 100;
  v().BulletY[40] = 100;
  for (int32_t oni : {0, 1}) {
    v().OniMode = oni;
    const uint64_t before = host.Dispatches();
    form->Byouga();
    EXPECT_EQ(At(108, 108) == SpriteColour(0), oni == 1) << oni;
    // Background, boss, 2 shots, the slots in use and the fighter, two per sprite, the window copy.
    EXPECT_EQ(host.Dispatches() - before, oni ? 201u : 73u) << oni;
  }
}

TEST_F(FrameTest, EnteringBossShowsOnlyItsLowestRows) {
  v().BossY = -60;  // picture rows 30..99 lie at window rows -30..39
  form->Byouga();
  EXPECT_EQ(At(74 + 20, 16), kBossColour);
  EXPECT_EQ(At(74 + 87, 39), kBossColour);
  EXPECT_EQ(At(74 + 20, 40), Star(94, 40));
  EXPECT_EQ(At(74 + 19, 20), Star(93, 20));
  EXPECT_EQ(PixelsOverStars(), 68 * 24);
  EXPECT_EQ(At(94, 15), gfx::kBlack);
}

TEST_F(FrameTest, BossOutsideThePictureTableIsNotDrawn) {
  v().BossY = 50;
  v().Round = 0;  // before any game: no table entry
  form->Byouga();
  EXPECT_EQ(PixelsOverStars(), 0);
}

TEST_F(FrameTest, ShotsAndFighterUseTheirRows) {
  v().ShotX[1] = 30;
  v().ShotY[1] = 50;
  v().FighterY = 192;
  form->Byouga();
  EXPECT_EQ(At(38, 58), SpriteColour(kStripShot));
  EXPECT_EQ(At(128, 200), SpriteColour(kStripFighter));
  EXPECT_EQ(PixelsOverStars(), 2 * 14 * 14);
}

TEST_F(FrameTest, LossFrameDrawsTheBlastInsteadOfTheFighter) {
  v().FighterY = 192;
  v().BlastFrame = 12;
  v().BlastY = 192;
  const uint64_t before = host.Dispatches();
  form->Byouga2();
  EXPECT_EQ(At(128, 200), SpriteColour(12));
  EXPECT_EQ(host.Dispatches(), before);
  v().BlastY = 256;
  form->Byouga2();
  EXPECT_EQ(PixelsOverStars(), 0);
}

TEST_F(FrameTest, ExplosionFrameShowsParticlesInTheirLastSixFrames) {
  v().BulletX[0] = 10;
  v().BulletY[0] = 20;  // bullets are not drawn in explosion frames
  const int32_t lives[] = {0, 5, 6, -1};
  for (int i = 0; i < 4; ++i) {
    v().ParticleX[i] = 40 * i;
    v().ParticleY[i] = 100;
    v().ParticleLife[i] = lives[i];
  }
  form->Byouga3();
  EXPECT_EQ(At(8, 108), SpriteColour(10));
  EXPECT_EQ(At(48, 108), SpriteColour(15));
  EXPECT_EQ(PixelsOverStars(), 2 * 14 * 14);
}

TEST_F(FrameTest, StageStatusLines) {
  v().Score = 1234;
  v().HiScore = 50;
  v().Round = 2;
  v().BossKind = 5;
  v().Lives = 3;
  v().PracticeStage = 0;
  form->DrawStageStatus();
  EXPECT_EQ(v().HiScore, 1234);
  // The labels stay: "HI:", "SC:", "AREA:" and the "-".
  EXPECT_TRUE(WindowShowsAtlas(0, 0, 256, 512, 40, 16));
  EXPECT_TRUE(WindowShowsAtlas(80, 0, 256 + 80, 512, 40, 16));
  EXPECT_TRUE(WindowShowsAtlas(160, 0, 256 + 160, 512, 40, 16));
  EXPECT_TRUE(WindowShowsAtlas(208, 0, 256 + 208, 512, 8, 16));
  EXPECT_TRUE(WindowShowsAtlas(0, 240, 256, 528, 256, 16));
  EXPECT_TRUE(WindowShowsAtlas(8 * 25, 0, 256 + 16, 1780, 8, 16));  // round 2
  EXPECT_TRUE(WindowShowsAtlas(8 * 27, 0, 256 + 40, 1780, 8, 16));  // kind 5
  EXPECT_TRUE(WindowShowsAtlas(8 * 31, 0, 256 + 16, 1780, 8, 16));  // reserve 2
  EXPECT_TRUE(WindowShowsAtlas(8 * 18, 0, 256 + 32, 1780, 8, 16));  // score ends in 4

  v().PracticeStage = 9;
  form->DrawStageStatus();
  EXPECT_TRUE(WindowShowsAtlas(160, 0, kGlyphPracX, 1780, 32, 16));
}

TEST_F(FrameTest, GaugeEmptiesFromTheRightOneBarPer128Frames) {
  form->DrawStageStatus();
  for (int32_t t = 3839; t >= -1; --t) {
    v().TimeLeft = t;
    form->EraseGaugeBar();
    if (t == 29 * 128) {  // the first erase: bar 29, columns 191 and 192
      EXPECT_EQ(At(191, 240), gfx::kBlack);
      EXPECT_EQ(At(192, 255), gfx::kBlack);
      EXPECT_TRUE(WindowShowsAtlas(0, 240, 256, 528, 191, 16));
    }
  }
  // Every bar is gone; the rest of the line is the picture's.
  for (int k = 0; k < 30; ++k)
    for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(At(104 + 3 * k + dx, 247), gfx::kBlack) << k;
  EXPECT_TRUE(WindowShowsAtlas(0, 240, 256, 528, 104, 16));
  for (int k = 0; k < 30; ++k) EXPECT_TRUE(WindowShowsAtlas(106 + 3 * k, 240, 256 + 106 + 3 * k, 528, 1, 16));
  EXPECT_TRUE(WindowShowsAtlas(194, 240, 256 + 194, 528, 62, 16));
}

}  // namespace
}  // namespace zenti::testing
