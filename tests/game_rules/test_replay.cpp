// A whole game replayed headless: a scripted pilot (centre under the boss, fire always,
// side-step bullets that come close) plays from Start with a fixed seed until the game
// ends.  The score is checked two ways: against the bonuses the test adds up itself at
// every clear, and against the recorded result of this replay, so that any change to
// the rules shows.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/presentation/atlas_layout.h"
#include "tests/game_rules/rules_fixture.h"

namespace zenti::testing {
namespace {

class ReplayTest : public RulesTest {
 protected:
  void SetUp() override {
    // Every boss's mask a solid block, so the replay does not depend on the artwork.
    gfx::Bitmap atlas = WhiteAtlas();
    for (int e = 0; e < kBossEntries; ++e) PaintMask(atlas, BossPictureRow[e], 10, 10, 88, BossPictureHeight[e] - 20);
    Build(std::move(atlas));
    form->SeedRandom(12345);
  }

  // Where bullet i will be `t` frames from now (its rates are in 1/64 pixel per frame).
  static int32_t Ahead(int32_t pos, int32_t rate, int32_t sign, int32_t t) { return pos + sign * rate * t / 64; }

  host::KeySet Steer() const {
    const GameVariables& g = form->v;
    host::KeySet keys{host::Key::Z};
    if (g.FighterY < 208) keys.Set(host::Key::Down, true);
    // Of the three moves (stay, left, right), keep the one whose nearest predicted bullet
    // over the next 12 frames stays farthest; ties prefer heading under the boss.
    const int32_t target = g.BossX + 46;
    const int32_t moves[3] = {g.FighterX < target - 1 ? 2 : (g.FighterX > target + 1 ? -2 : 0), -2, 2};
    int32_t best = 0, bestGap = -1;
    for (int m = 0; m < 3; ++m) {
      int32_t gap = 1 << 20;
      for (int i = 0; i < form->BulletSlotsInUse(); ++i) {
        if (g.BulletY[i] == GameVariables::kFree) continue;
        for (int32_t t = 1; t <= 12; ++t) {
          const int32_t fx = std::clamp(g.FighterX + moves[m] * t, 0, 240);
          const int32_t dx = std::abs(Ahead(g.BulletX[i], g.BulletRateX[i], g.BulletSignX[i], t) - fx);
          const int32_t dy = std::abs(Ahead(g.BulletY[i], g.BulletRateY[i], g.BulletSignY[i], t) - g.FighterY);
          gap = std::min(gap, std::max(dx, dy) + t / 2);
        }
      }
      if (gap > bestGap + (m == 0 ? 0 : 2)) {
        bestGap = gap;
        best = m;
      }
    }
    if (moves[best] > 0) keys.Set(host::Key::Right, true);
    if (moves[best] < 0) keys.Set(host::Key::Left, true);
    return keys;
  }
};

TEST_F(ReplayTest, ScriptedGameFromStartEndsWithTheRecordedScore) {
  DefaultOptions();
  v().OptFighters = 1;
  v().TitleCursor = 0;
  v().StartRequested = 1;
  v().ContinueMode = 0;
  Pilot([this] { return Steer(); });

  std::vector<std::string> stages;
  int32_t chain = 0, expectedScore = 0, lives = 0;
  bool inStage = false;
  music.onPlay = [&] {
    if (music.calls.back() != "Play zentimullo.drx") return;
    inStage = true;
    lives = v().Lives;
    stages.push_back(std::to_string(v().Round) + "-" + std::to_string(v().BossKind));
  };
  OnDispatch([&] {
    if (v().Lives < lives) chain = 0;  // a loss breaks the chain
    lives = v().Lives;
  });
  music.onStop = [&] {
    if (!inStage) return;
    inStage = false;
    if (v().BossHP > 0) return;  // the game ended without a clear
    chain += v().BossKind * 500;
    expectedScore += chain + std::max(v().TimeLeft, 0) * 2 * v().Round;
  };

  ASSERT_TRUE(form->PlayGame());
  std::string played;
  for (const auto& s : stages) played += s + " ";
  SCOPED_TRACE(played);
  EXPECT_EQ(v().Lives, 0);
  EXPECT_GE(stages.size(), 3u);
  EXPECT_EQ(v().Score, expectedScore);
  EXPECT_EQ(v().HiScore, v().Score);
  EXPECT_EQ(v().Misses, 2);
  // Recorded from this replay.
  EXPECT_EQ(played, "1-1 1-2 1-3 1-4 ");
  EXPECT_EQ(v().Score, 5826);
}

}  // namespace
}  // namespace zenti::testing
