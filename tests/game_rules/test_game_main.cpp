// GameMain through the title screen: Exit leaves without a game, Start plays, and closing
// the window in a stage leaves GameMain without a game-over screen.
#include <algorithm>
#include <string>

#include "tests/game_rules/rules_fixture.h"

namespace zenti::testing {
namespace {

class GameMainTest : public RulesTest {
 protected:
  // Keys by frame: `up` held in frame upAt, fire in frames fireAt and fireAt + 1.
  void Script(int upAt, int fireAt) {
    const int start = Frames();
    Pilot([this, start, upAt, fireAt] {
      const int f = Frames() - start;
      host::KeySet keys;
      if (f == upAt) keys.Set(host::Key::Up, true);
      if (f == fireAt || f == fireAt + 1) keys.Set(host::Key::Z, true);
      return keys;
    });
  }
  int Plays() const { return static_cast<int>(std::count(music.calls.begin(), music.calls.end(), "Play zentimullo.drx")); }
};

TEST_F(GameMainTest, ExitOnTheFirstTitleScreenPlaysNoGame) {
  Script(3, 6);  // Up from Start wraps to Exit
  form->GameMain();
  EXPECT_EQ(music.calls.front(), "Init");
  EXPECT_EQ(Plays(), 0);
  EXPECT_EQ(v().TitleCursor, 3);
  EXPECT_EQ(v().OptFighters, 2);
  EXPECT_EQ(v().SavedRound, 1);
  EXPECT_EQ(v().SavedBossKind, 1);
}

TEST_F(GameMainTest, ClosingDuringTheFirstStageLeavesGameMain) {
  Script(-1, 4);  // fire on Start
  int stageFrames = -1;
  music.onPlay = [&] { stageFrames = 0; };
  OnDispatch([&] {
    if (stageFrames >= 0 && ++stageFrames == 300) host.RequestClose();
  });
  form->GameMain();
  EXPECT_EQ(Plays(), 1);
  EXPECT_EQ(v().GameState, GameVariables::kQuit);
  EXPECT_EQ(v().Round, 1);
  EXPECT_EQ(v().BossKind, 1);
  EXPECT_EQ(v().Lives, 3);
  EXPECT_EQ(v().TitleCursor, 0);  // no game end: the title would open on Continue
  EXPECT_EQ(host.CloseHandlerRuns(), 1u);
}

}  // namespace
}  // namespace zenti::testing
