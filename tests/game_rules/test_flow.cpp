// The flow around the stages: which stage follows which for Start, Continue and practice,
// what a game start resets, and how closing the window leaves a game.
#include <string>
#include <vector>

#include "tests/game_rules/rules_fixture.h"

namespace zenti::testing {
namespace {

struct Stage {
  int round, kind;
  bool operator==(const Stage&) const = default;
};

std::string Show(const std::vector<Stage>& stages) {
  std::string s;
  for (const auto& st : stages) s += std::to_string(st.round) + "-" + std::to_string(st.kind) + " ";
  return s;
}

class FlowTest : public RulesTest {
 protected:
  // Plays one game as the menu loop starts it.  Every stage is decided in its first
  // frame: won, or lost (the last fighter gone) when the stage is `loseAt`.  Holding fire
  // all along ends the ending's final wait at once.
  bool Play(Stage loseAt = {-1, -1}) {
    bool decide = false;
    music.onPlay = [&] {
      if (music.calls.back() != "Play zentimullo.drx") return;
      decide = true;
      stages.push_back({v().Round, v().BossKind});
    };
    OnDispatch([&] {
      if (!decide || v().BossHP <= 0) return;
      decide = false;
      // A flow that never ends is lost after 20 stages, so the test fails instead of hanging.
      if ((v().Round == loseAt.round && v().BossKind == loseAt.kind) || stages.size() > 20) {
        v().Lives = 0;
      } else {
        v().BossHP = 0;
      }
    });
    Pilot([] { return host::KeySet{host::Key::Z}; });
    const size_t before = music.calls.size();
    const bool goOn = form->PlayGame();
    for (size_t i = before; i < music.calls.size(); ++i) {
      if (music.calls[i] == "Play zmend.drx") endings += 1;
    }
    return goOn;
  }

  void Choose(int32_t cursor) {
    v().TitleCursor = cursor;
    v().StartRequested = 1;
    v().ContinueMode = cursor == 1 ? 1 : 0;
  }

  void SetUp() override {
    RulesTest::SetUp();
    DefaultOptions();
    music.onPlay = nullptr;
  }

  std::vector<Stage> stages;
  int endings = 0;
};

struct OrderCase {
  const char* name;
  int32_t cursor;  // 0 Start, 1 Continue
  int32_t optRound, savedRound, savedKind, practice, practiceRound, practiceKind;
  std::vector<Stage> stages;
  bool ending;
};

TEST_F(FlowTest, StageOrderForStartContinueAndPractice) {
  const std::vector<OrderCase> cases = {
      {"start round 1", 0, 0, 1, 1, 0, 0, 0,
       {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}},
       true},
      {"start round 2", 0, 1, 1, 1, 0, 0, 0, {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}, true},
      {"continue 1-3", 1, 0, 1, 3, 0, 0, 0, {{1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 0}}, true},
      {"continue 1-6 meets 1-0", 1, 0, 1, 6, 0, 0, 0, {{1, 6}, {1, 0}}, true},
      {"continue 1-0", 1, 0, 1, 0, 0, 0, 0, {{1, 0}}, true},
      {"continue 2-4", 1, 0, 2, 4, 0, 0, 0, {{2, 4}, {2, 5}, {2, 6}, {2, 7}}, true},
      {"continue at program start", 1, 1, 1, 1, 0, 0, 0, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 0}},
       true},
      {"practice 9", 0, 0, 2, 5, 9, 2, 3, {{2, 3}}, false},
      {"practice 6", 0, 1, 1, 1, 6, 1, 6, {{1, 6}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    v().OptRound = c.optRound;
    v().SavedRound = c.savedRound;
    v().SavedBossKind = c.savedKind;
    v().PracticeStage = c.practice;
    v().Round = c.practiceRound;
    v().BossKind = c.practiceKind;
    Choose(c.cursor);
    stages.clear();
    endings = 0;
    const bool goOn = Play();
    EXPECT_TRUE(goOn);
    EXPECT_EQ(Show(stages), Show(c.stages));
    EXPECT_EQ(endings, c.ending ? 1 : 0);
    EXPECT_EQ(v().TitleCursor, 1);
    if (c.practice != 0) {
      // A practice game leaves the continue point alone.
      EXPECT_EQ(v().SavedRound, c.savedRound);
      EXPECT_EQ(v().SavedBossKind, c.savedKind);
    }
  }
}

TEST_F(FlowTest, LosingAt24ThenContinueRestartsThereWithFullStock) {
  v().OptRound = 1;
  Choose(0);
  v().Misses = 5;  // a new game clears it
  ASSERT_TRUE(Play({2, 4}));
  EXPECT_EQ(v().SavedRound, 2);
  EXPECT_EQ(v().SavedBossKind, 4);
  EXPECT_EQ(v().Misses, 0);  // the loss was forced, not taken through a hit

  v().Misses = 2;
  v().Score = 777;
  Choose(1);
  stages.clear();
  ASSERT_TRUE(Play({2, 4}));
  EXPECT_EQ(Show(stages), Show({{2, 4}}));
  EXPECT_EQ(v().Score, 0);
  EXPECT_EQ(v().Lives, 0);
  EXPECT_EQ(v().Misses, 2);  // a Continue keeps the losses of the run
}

TEST_F(FlowTest, GameStartSetsStockScoreChainAndHalfRate) {
  struct Case {
    int32_t cursor, optFighters, heldLeftRight, previousHalfRate, halfRate;
  };
  const Case cases[] = {
      {0, 2, 0, 1, 0},  // Start without the keys: full-rate drawing
      {0, 4, 1, 0, 1},  // Start holding Left and Right: half rate
      {1, 0, 0, 1, 1},  // Continue keeps the previous choice
      {1, 3, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    v().OptFighters = c.optFighters;
    v().HalfRateDrawing = c.previousHalfRate;
    v().Score = 99;
    v().ChainBonus = 1500;
    Choose(c.cursor);
    Pilot([&] { return c.heldLeftRight ? host::KeySet{host::Key::Left, host::Key::Right} : host::KeySet{}; });
    form->GameStart();
    EXPECT_EQ(v().HalfRateDrawing, c.halfRate);
    EXPECT_EQ(v().Lives, c.optFighters + 1);
    EXPECT_EQ(v().Score, 0);
    EXPECT_EQ(v().ChainBonus, 0);
  }
}

TEST_F(FlowTest, StageStartResetsTheStage) {
  v().OniMode = 0;
  for (int i = 0; i < GameVariables::kBulletSlots; ++i) v().BulletY[i] = 50;
  v().ShotY[1] = 40;
  v().GameState = 1;
  BeginStage(2, 7);
  EXPECT_EQ(BusyBullets(), 0);  // all 96, not only the 32 in use
  EXPECT_EQ(v().ShotY[0], 256);
  EXPECT_EQ(v().ShotY[1], 256);
  EXPECT_EQ(v().ShotX[1], 256);
  EXPECT_EQ(v().GameState, 0);
  EXPECT_EQ(v().BossHP, 420);
  EXPECT_EQ(v().BossClock, -1);
  EXPECT_EQ(v().TimeLeft, 3840);
  EXPECT_EQ(v().GraceTimer, 120);
  EXPECT_EQ(v().FighterX, 120);
  EXPECT_EQ(v().FighterY, 192);
  EXPECT_EQ(v().BossX, 74);
  EXPECT_EQ(v().BossY, -128);
  EXPECT_EQ(music.calls.back(), "Play zentimullo.drx");
  BeginStage(1, 3);
  EXPECT_EQ(v().BossHP, 300);
}

TEST_F(FlowTest, StageFramesRunTheClocksAndGauge) {
  BeginStage(1, 1);
  form->StageFrame();
  EXPECT_EQ(v().ScrollY, 254);
  EXPECT_EQ(v().TimeLeft, 3839);
  EXPECT_EQ(v().FrameParity, 1);
  EXPECT_EQ(v().GraceTimer, 119);
  EXPECT_EQ(v().BossY, -127);
  // The gauge stops at -1 one frame after reaching 0.
  v().TimeLeft = 1;
  form->StageFrame();
  form->StageFrame();
  EXPECT_EQ(v().TimeLeft, -1);
  form->StageFrame();
  EXPECT_EQ(v().TimeLeft, -1);
  EXPECT_EQ(v().ScrollY, 248);
}

// The order inside a stage frame decides in which frame things meet: a bullet the boss
// launches moves once before the hit test of the same frame; the fighter moves before
// it too; a shot fired in a frame is first tested against the boss in the next one.
TEST_F(FlowTest, StageFrameOrderDecidesTheFrameOfEachMeeting) {
  // Kind 3 fires two aimed bullets on its first call; after moving right and down the
  // boss stands at (61, 17) and the left one leaves (85, 65) straight down at 3 pixels.
  BeginStage(2, 3);
  v().BossX = 60;
  v().BossY = 16;
  v().BossVarA = v().BossVarB = 1;
  v().GraceTimer = 0;
  v().FighterX = 85;
  v().FighterY = 68;
  form->StageFrame();
  EXPECT_EQ(v().Lives, 2) << "a fresh bullet moves before the hit test";

  // A still bullet 4 pixels right of the fighter, which steps 2 pixels right.
  BeginStage(1, 1);
  v().GraceTimer = 0;
  v().BulletX[0] = v().FighterX + 4;
  v().BulletY[0] = v().FighterY;
  v().BulletRateX[0] = v().BulletRateY[0] = 0;
  host.SetKeys(host::KeySet{host::Key::Right});
  form->StageFrame();
  EXPECT_EQ(v().Lives, 2) << "the fighter moves before the hit test";

  // The whole mask of 1-1 black: a shot fired at y 192 is at 182 after its first move,
  // inside the boss's rectangle, but is tested there only in the next frame.
  gfx::Bitmap atlas = WhiteAtlas();
  PaintMask(atlas, 0, 0, 0, 108, 128);
  Build(std::move(atlas));
  BeginStage(1, 1);
  v().BossX = 60;
  v().BossY = 100;
  host.SetKeys(host::KeySet{host::Key::Z});
  form->StageFrame();
  EXPECT_EQ(v().ShotY[0], 182);
  EXPECT_EQ(v().BossHP, 300);
  form->StageFrame();
  EXPECT_EQ(v().BossHP, 299);
  EXPECT_EQ(v().ShotY[0], 256);
}

// Half-rate drawing skips the picture of every second frame and nothing else: the time
// gauge still loses its rightmost bar after 128 frames.
TEST_F(FlowTest, HalfRateDrawsEverySecondFrameAndTheGaugeStillRuns) {
  gfx::Bitmap atlas = WhiteAtlas();
  for (int y = 368; y < 384; ++y) atlas.row(y)[512] = atlas.row(y)[513] = gfx::kBlack;  // the gauge eraser
  Build(std::move(atlas));
  uint64_t dispatches[2] = {};
  for (int32_t half = 0; half < 2; ++half) {
    BeginStage(1, 1);
    v().HalfRateDrawing = half;
    const uint64_t before = host.Dispatches();
    for (int f = 0; f < 127; ++f) form->StageFrame();
    dispatches[half] = host.Dispatches() - before - 127;  // less the one of each frame's wait
    EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 191, 240), gfx::kWhite);
    form->StageFrame();
    EXPECT_EQ(v().TimeLeft, 29 * 128);
    EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 191, 240), gfx::kBlack);
    EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 192, 255), gfx::kBlack);
    EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 193, 240), gfx::kWhite);
  }
  // Of 127 frames, the 64 whose parity turns 1 (the first, the third, ...) are not drawn.
  ASSERT_GT(dispatches[0], 0u);
  EXPECT_EQ(dispatches[0] % 127, 0u);
  EXPECT_EQ(dispatches[0] / 127 * 64, dispatches[0] - dispatches[1]);
}

// Closing the window during a stage leaves the game at the end of that frame: no game-over
// screen, no update of the continue point, and PlayGame reports the quit.
TEST_F(FlowTest, ClosingTheWindowInAStageLeavesWithoutGameOver) {
  Choose(0);
  v().SavedRound = 1;
  v().SavedBossKind = 5;
  host.RequestCloseAfterDispatches(40);
  const int framesBefore = Frames();
  EXPECT_FALSE(form->PlayGame());
  EXPECT_EQ(v().GameState, GameVariables::kQuit);
  EXPECT_EQ(v().SavedBossKind, 5);
  EXPECT_EQ(v().TitleCursor, 0);
  EXPECT_LT(Frames() - framesBefore, 60);  // no 151-frame game-over wait
}

// Closing the window during the ending of a won run: the ending finishes its remaining
// steps at once, then the game leaves without the game-over wait.
TEST_F(FlowTest, ClosingDuringTheEndingLeavesWithoutTheGameOverWait) {
  v().SavedRound = 1;
  v().SavedBossKind = 0;
  Choose(1);
  bool inStage = false;
  int framesAtLastStop = -1;
  music.onPlay = [&] {
    inStage = music.calls.back() == "Play zentimullo.drx";
    if (music.calls.back() == "Play zmend.drx") host.RequestClose();
  };
  music.onStop = [&] { framesAtLastStop = Frames(); };
  OnDispatch([&] {
    if (inStage) v().BossHP = 0;  // the boss of 1-0 falls in the first frame
    inStage = false;
  });
  EXPECT_FALSE(form->PlayGame());
  EXPECT_EQ(v().GameState, GameVariables::kQuit);
  EXPECT_EQ(music.calls.back(), "Stop");  // the ending stopped its music
  EXPECT_EQ(Frames(), framesAtLastStop);  // and no frame was waited after it
  EXPECT_EQ(v().SavedRound, 1);
  EXPECT_EQ(v().SavedBossKind, 1);  // the ending reset the continue point
}

TEST_F(FlowTest, GameOverScreenWaits151FramesAndOpensTitleOnContinue) {
  constexpr gfx::Pixel kStars = 0x000010, kGameOver = 0xAA00AA;
  gfx::Bitmap atlas = WhiteAtlas();
  for (int y = 0; y < 256; ++y)
    for (int x = 256; x < 512; ++x) atlas.row(y)[x] = kStars;
  for (int y = 1686; y < 1726; ++y)
    for (int x = 256; x < 512; ++x) atlas.row(y)[x] = kGameOver;
  Build(std::move(atlas));
  DefaultOptions();
  v().PracticeStage = 3;
  v().Round = 1;
  v().BossKind = 3;
  Choose(0);
  const int framesBefore = Frames();
  ASSERT_TRUE(Play({1, 3}));
  // One stage frame, then the game-over screen's 151 frames.
  EXPECT_EQ(Frames() - framesBefore, 1 + 151);
  EXPECT_EQ(v().TitleCursor, 1);
  EXPECT_EQ(music.calls.back(), "Stop");
  // The starfield over the play area and the "GAME OVER" picture at rows 108..147.
  EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 10, 107), kStars);
  EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 10, 108), kGameOver);
  EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 250, 147), kGameOver);
  EXPECT_EQ(gfx::GetPixel(host.WindowSurface(), 10, 148), kStars);
}

}  // namespace
}  // namespace zenti::testing
