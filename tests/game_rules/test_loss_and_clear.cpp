// The fighter's hit test and loss sequence, the boss's destruction with its bonuses, and
// closing the window while either runs.
#include <string>
#include <vector>

#include "tests/game_rules/rules_fixture.h"

namespace zenti::testing {
namespace {

class LossTest : public RulesTest {
 protected:
  void SetUp() override {
    gfx::Bitmap atlas = WhiteAtlas();
    PaintDigits(atlas);
    Build(std::move(atlas));
    BeginStage(1, 4);
    wavesBefore = WaveCount();
  }
  // A still bullet at (dx, dy) from the fighter, in slot `slot`.
  void BulletAt(int slot, int32_t dx, int32_t dy) {
    v().BulletX[slot] = v().FighterX + dx;
    v().BulletY[slot] = v().FighterY + dy;
    v().BulletRateX[slot] = v().BulletRateY[slot] = 0;
  }
  // The digit drawn in text cell (col, row) of the window, or -1.
  int DigitAt(int col, int row) {
    const gfx::Pixel p = gfx::GetPixel(host.WindowSurface(), 8 * col + 3, 16 * row + 8);
    for (int d = 0; d < 10; ++d)
      if (p == DigitColour(d)) return d;
    return -1;
  }
};

TEST_F(LossTest, HitWhenCornersWithinTwoPixels) {
  const struct {
    int32_t dx, dy;
    bool hit;
  } cases[] = {{0, 0, true},  {2, -2, true},  {-2, 2, true}, {3, 0, false},
               {0, 3, false}, {-3, 0, false}, {0, -3, false}, {2, 3, false}};
  for (const auto& c : cases) {
    BeginStage(1, 4);
    BulletAt(7, c.dx, c.dy);
    form->ATARI();
    EXPECT_EQ(v().Lives, c.hit ? 2 : 3) << c.dx << "," << c.dy;
  }
}

TEST_F(LossTest, LossSequenceTakes78FramesAndResetsWhatItShould) {
  v().BossY = 16;
  v().BossClock = 77;
  v().TimeLeft = 2000;
  v().ChainBonus = 1500;
  v().Misses = 1;
  v().ShotY[0] = 100;
  v().ShotY[1] = 50;
  BulletAt(3, 1, 1);
  BulletAt(9, 0, 0);  // a second bullet in reach costs no second life
  BulletAt(20, 60, 0);
  const int frames = Frames();
  form->ATARI();
  EXPECT_EQ(Frames() - frames, 78);
  EXPECT_EQ(Count("mybom.wav"), 1);
  EXPECT_EQ(BusyBullets(), 0);
  EXPECT_EQ(v().ShotY[0], 256);
  EXPECT_EQ(v().ShotY[1], 256);
  EXPECT_EQ(v().ChainBonus, 0);
  EXPECT_EQ(v().GraceTimer, 180);
  EXPECT_EQ(v().Lives, 2);
  EXPECT_EQ(v().Misses, 2);
  EXPECT_EQ(v().BlastY, 256);
  EXPECT_EQ(v().BlastFrame, 10);  // the largest blast was the last drawn
  // The fighter, the boss and the gauge stand still.
  EXPECT_EQ(v().FighterX, 120);
  EXPECT_EQ(v().FighterY, 192);
  EXPECT_EQ(v().BossClock, 77);
  EXPECT_EQ(v().TimeLeft, 2000);
  EXPECT_EQ(DigitAt(31, 0), 1);  // the stock redrawn: one fighter in reserve
}

TEST_F(LossTest, PracticeLossesDoNotCountAndTheLastLifeIsNotRedrawn) {
  v().PracticeStage = 4;
  v().Lives = 1;
  v().Misses = 3;
  BulletAt(0, 0, 0);
  form->ATARI();
  EXPECT_EQ(v().Lives, 0);
  EXPECT_EQ(v().Misses, 3);
  EXPECT_EQ(DigitAt(31, 0), 2);  // still the reserve drawn at the stage start
}

TEST_F(LossTest, ProtectionTimesDecideTheFirstTest) {
  struct Case {
    int32_t grace;
    int firstHitFrame;
  };
  // After a stage start (120) and after a loss (180) the hit test first runs one frame
  // after the protection ran out.
  for (const Case c : {Case{120, 121}, Case{180, 181}}) {
    BeginStage(1, 4);
    v().GraceTimer = c.grace;
    int frame = 0;
    while (v().Lives == 3 && frame < 400) {
      BulletAt(0, 0, 0);
      form->StageFrame();
      ++frame;
    }
    EXPECT_EQ(frame, c.firstHitFrame);
  }
}

class ClearTest : public LossTest {
 protected:
  static constexpr gfx::Pixel kPanel = 0x00AA00;
  void SetUp() override {
    gfx::Bitmap atlas = WhiteAtlas();
    PaintDigits(atlas);
    for (int y = 544; y < 768; ++y)
      for (int x = 256; x < 512; ++x) atlas.row(y)[x] = kPanel;
    Build(std::move(atlas));
    DefaultOptions();
    v().Lives = 3;
  }
  // One stage of (round, kind) won with `timeLeft` on the gauge; the score it added.
  int32_t Clear(int32_t round, int32_t kind, int32_t timeLeft) {
    BeginStage(round, kind);
    v().TimeLeft = timeLeft;
    v().BossHP = 0;
    const int32_t score = v().Score;
    form->StageClear();
    return v().Score - score;
  }
};

TEST_F(ClearTest, ExplosionPanelAndPause) {
  BeginStage(1, 2);
  v().BossX = 40;
  v().BossY = 30;
  v().BossHP = 0;
  v().TimeLeft = -1;
  const int frames = Frames();
  const size_t calls = music.calls.size();
  std::vector<int> booms;  // sounds started by each frame's wait
  OnDispatch([&] { booms.push_back(Count("bossbom.wav")); });
  form->StageClear();
  EXPECT_EQ(Frames() - frames, 116 + 301);
  EXPECT_EQ(Count("bossbom.wav"), 29);
  ASSERT_GE(booms.size(), 116u);
  EXPECT_EQ(std::vector<int>(booms.begin(), booms.begin() + 6), (std::vector<int>{1, 1, 1, 1, 2, 2}));
  EXPECT_EQ(booms[112], 29);  // the last one starts in frame 112
  EXPECT_EQ(booms[111], 28);
  ASSERT_EQ(music.calls.size(), calls + 1);
  EXPECT_EQ(music.calls.back(), "Stop");
  EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 0, 16), kPanel);
  EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 255, 239), kPanel);
  for (int j = 0; j < GameVariables::kParticles; ++j) {
    ASSERT_EQ(v().ParticleY[j], 256) << j;  // the last pair vanished in the final frame
    ASSERT_GE(v().ParticleX[j], 40 - 16);
    ASSERT_LT(v().ParticleX[j], 40 - 16 + 128);
  }
  EXPECT_EQ(v().ParticleLife[0], 0);
  EXPECT_EQ(v().ParticleLife[199], 0);
}

TEST_F(ClearTest, ClearBonusChainsUntilALoss) {
  EXPECT_EQ(Clear(1, 1, -1), 500);
  EXPECT_EQ(Clear(1, 2, -1), 1500);
  EXPECT_EQ(Clear(1, 3, -1), 3000);
  EXPECT_EQ(DigitAt(24, 10), 0);
  EXPECT_EQ(DigitAt(21, 10), 3);
  EXPECT_EQ(v().Score, 5000);
  EXPECT_EQ(DigitAt(18, 0), 0);  // the score on the status line
  EXPECT_EQ(DigitAt(15, 0), 5);

  // A loss during the next stage: that boss pays only its own bonus.
  BeginStage(1, 4);
  BulletAt(0, 0, 0);
  form->ATARI();
  v().BossHP = 0;
  v().TimeLeft = -1;
  form->StageClear();
  EXPECT_EQ(v().ChainBonus, 2000);
  EXPECT_EQ(v().Score, 7000);
  // Kind 0 adds nothing to the chain, which is still paid out.
  EXPECT_EQ(Clear(1, 0, -1), 2000);
}

TEST_F(ClearTest, TimeBonusIsTwoPointsPerFramePerRound) {
  const struct {
    int32_t round, timeLeft, bonus;
  } cases[] = {{2, 1000, 4000}, {1, 1000, 2000}, {1, 3839, 7678}, {1, 0, 0}, {2, -1, 0}};
  for (const auto& c : cases) {
    v().ChainBonus = -500;  // with kind 1 the chain adds up to 0: only time counts
    EXPECT_EQ(Clear(c.round, 1, c.timeLeft), c.bonus) << c.round << " " << c.timeLeft;
    EXPECT_EQ(DigitAt(24, 12), c.bonus % 10);
    EXPECT_EQ(v().TimeLeft, c.timeLeft < 0 ? 0 : c.timeLeft);
    if (c.bonus == 4000) {
      EXPECT_EQ(DigitAt(21, 12), 4);  // its last digit in column 24
    }
  }
}

TEST_F(ClearTest, BossDestroyedInsideAStageFrameEndsTheStage) {
  BeginStage(1, 1);
  v().BossHP = 0;  // as when both shots hit the last points in one frame
  const int frames = Frames();
  form->RunStage();
  EXPECT_EQ(Frames() - frames, 116 + 301 + 1);
  EXPECT_EQ(Count("bossbom.wav"), 29);
  EXPECT_TRUE(form->StageEnd());
  EXPECT_EQ(v().BossKind, 2);
}

// Closing the window: the loss and the explosion finish their fixed pauses, the pause
// after the bonuses ends at once, and the stage ends after the current frame.
TEST_F(ClearTest, ClosingDuringLossExplosionAndPause) {
  struct Case {
    const char* name;
    bool loss;
    std::function<bool()> closeWhen;
    int frames;  // frames of the stage until it ended
  };
  const Case cases[] = {
      {"during the loss", true, [this] { return Count("mybom.wav") == 1; }, 78 + 1},
      {"during the explosion", false, [this] { return Count("bossbom.wav") == 3; }, 116 + 1},
      {"during the pause", false, [this] { return music.calls.back() == "Stop"; }, 116 + 1 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    BeginStage(1, 3);
    v().GraceTimer = 0;
    if (c.loss) {
      BulletAt(0, 0, 0);
    } else {
      v().BossHP = 0;
    }
    bool closed = false;
    OnDispatch([&] {
      if (!closed && c.closeWhen()) {
        closed = true;
        host.RequestClose();
      }
    });
    const int frames = Frames();
    form->RunStage();
    OnDispatch(nullptr);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Frames() - frames, c.frames);
    EXPECT_EQ(v().GameState, GameVariables::kQuit);
    EXPECT_FALSE(form->StageEnd());
    const int before = Frames();
    EXPECT_FALSE(form->GameEnd());
    EXPECT_EQ(Frames(), before);  // no game-over screen
    if (c.loss) {
      EXPECT_EQ(v().Lives, 2);
    }
  }
}

}  // namespace
}  // namespace zenti::testing
