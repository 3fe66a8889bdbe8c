// Display-mode switching over the host's mode list, and the F1 switch of the menus.
#include "tests/game/game_fixture.h"

namespace zenti::testing {
namespace {

using host::DisplayMode;
using host::Key;
using host::KeySet;

// Drives the form's TChangeDisplay against the fake host's list of modes, first directly and then
// through RezoChange and FormClose. The first ChangeMode records the current mode, tests the
// entries that match the wanted size and depth, and sets one that passes; RestoreMode sets the
// recorded mode again, or returns false when no change is in force. The host's counts of tests,
// mode changes, window moves and clock readings show what really happened. This desktop mode is
// the one to come back to.
constexpr DisplayMode kDesktop{1024, 768, 32};

class DisplayTest : public GameTest {
 protected:
  // The base SetUp comes first because it replaces the host, which would discard modes set
  // earlier. 640 by 480 is listed at two depths, so a match on size alone could pick the wrong
  // entry.
  void SetUp() override {
    GameTest::SetUp();
    host.SetCurrentMode(kDesktop);
    host.SetDisplayModes({{640, 480, 16}, {640, 480, 32}, {800, 600, 32}, kDesktop});
  }
  TChangeDisplay& display() { return form->ChangeDisplay1; }
};

TEST_F(DisplayTest, NothingIsReadUntilTheFirstChange) {
  EXPECT_FALSE(display().ModeRead);
  EXPECT_FALSE(display().ModeChanged);
  EXPECT_FALSE(display().RestoreMode());
  EXPECT_FALSE(display().ModeRead);
}

TEST_F(DisplayTest, ChangeAndRestore) {
  EXPECT_TRUE(display().ChangeMode(640, 480, 0));  // 0: the recorded depth, 32
  EXPECT_TRUE(display().ModeRead);
  EXPECT_EQ(display().SavedWidth, 1024);
  EXPECT_EQ(display().SavedHeight, 768);
  EXPECT_EQ(display().SavedBits, 32);
  EXPECT_TRUE(display().ModeChanged);
  EXPECT_TRUE(display().RestoreMode());
  EXPECT_FALSE(display().ModeChanged);
  EXPECT_FALSE(display().RestoreMode());  // nothing in force any more
  // The list is in order of setting: the 16-bit entry was passed over, and the second RestoreMode
  // added nothing.
  EXPECT_EQ(host.ModesSet(), (std::vector<DisplayMode>{{640, 480, 32}, kDesktop}));
}

TEST_F(DisplayTest, DepthZeroMakesNoSwitch) {
  // With a recorded depth of 0, asking for depth 0 leaves no depth to match, so not even a test is
  // made.
  host.SetCurrentMode({1024, 768, 0});
  EXPECT_FALSE(display().ChangeMode(640, 480, 0));
  EXPECT_FALSE(display().ModeChanged);
  EXPECT_FALSE(display().RestoreMode());
  EXPECT_EQ(host.ModeTests(), 0u);
  EXPECT_TRUE(host.ModesSet().empty());
}

TEST_F(DisplayTest, NoMatchingModeChangesNothing) {
  // 640 by 480 remains only at 16 bits while the recorded depth is 32, so the size matches but the
  // depth does not.
  host.SetDisplayModes({{640, 480, 16}, {800, 600, 32}, kDesktop});
  EXPECT_FALSE(display().ChangeMode(640, 480, 0));
  EXPECT_FALSE(display().ModeChanged);
  EXPECT_FALSE(display().RestoreMode());
  EXPECT_TRUE(host.ModesSet().empty());
}

TEST_F(DisplayTest, RefusedTestChangesNothing) {
  host.SetModeTest([](const DisplayMode& m) { return m.width != 640; });
  EXPECT_FALSE(display().ChangeMode(640, 480, 0));
  EXPECT_EQ(host.ModeTests(), 1u);  // only matching modes are tested
  EXPECT_TRUE(host.ModesSet().empty());
}

TEST_F(DisplayTest, EveryMatchIsExaminedAndTheLastPassingOneWins) {
  // Three matches; the last one fails the test, so the second is the last that passes.
  host.SetDisplayModes({{640, 480, 32}, {800, 600, 32}, {640, 480, 32}, {640, 480, 32}});
  int tests = 0;
  // Only the third call returns false. A count of 3 shows the search goes on after a match has
  // passed, and the single mode set shows that passing a test does not itself switch.
  host.SetModeTest([&tests](const DisplayMode&) { return ++tests != 3; });
  EXPECT_TRUE(display().ChangeMode(640, 480, 32));
  EXPECT_EQ(tests, 3);
  EXPECT_EQ(host.ModesSet().size(), 1u);
}

TEST_F(DisplayTest, F1SwitchesMovesTheWindowAndRepaintsFromTheBackBuffer) {
  // Puts a recognisable atlas picture in the back buffer, so the window check below can tell that
  // the repaint came from there.
  gfx::BitBlt(form->BackBuffer, 0, 0, 256, 256, form->ImageBoss, 256, 768, gfx::Rop::SrcCopy);
  host.SetKeys(KeySet{Key::F1});
  const uint64_t reads = host.ClockReads();
  form->RezoChange();
  EXPECT_EQ(v().ModeSwitched, 1);
  // The fake clock moves one frame per reading, so the difference in readings is the number of
  // frames waited.
  EXPECT_EQ(host.ClockReads() - reads, 30u);  // 30 frames
  EXPECT_EQ(host.Moves(), (std::vector<host::FakeHost::Point>{{188, 98}}));
  EXPECT_EQ(host.ModesSet(), (std::vector<DisplayMode>{{640, 480, 32}}));
  EXPECT_TRUE(WindowShowsAtlas(0, 0, 256, 768, 256, 256));

  form->RezoChange();  // still held: the second press switches back, the window stays
  EXPECT_EQ(v().ModeSwitched, 0);
  EXPECT_EQ(host.Moves().size(), 1u);
  EXPECT_EQ(host.ModesSet().back(), kDesktop);
}

TEST_F(DisplayTest, F1HeldForSixtyFramesTogglesTwice) {
  host.SetKeys(KeySet{Key::F1});
  std::vector<int32_t> seen;
  const uint64_t start = host.ClockReads();
  // Each call with F1 held takes 30 frames, so the loop runs at 0 and 30 and stops at 60. It ends
  // only because RezoChange itself reads the clock.
  while (host.ClockReads() - start < 60) {
    form->RezoChange();
    seen.push_back(v().ModeSwitched);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 0}));
  host.SetKeys(KeySet{});
  form->RezoChange();
  EXPECT_EQ(v().ModeSwitched, 0);
  EXPECT_EQ(host.ClockReads() - start, 60u);  // without F1 no frame passes
}

TEST_F(DisplayTest, F1WithoutADepthStillMovesTheWindow) {
  host.SetCurrentMode({1024, 768, 0});
  host.SetKeys(KeySet{Key::F1});
  form->RezoChange();
  // ModeSwitched follows the key and not the result: it becomes 1 although no mode was set.
  EXPECT_EQ(v().ModeSwitched, 1);
  EXPECT_EQ(host.Moves().size(), 1u);
  EXPECT_TRUE(host.ModesSet().empty());
}

TEST_F(DisplayTest, ClosingRestoresTheRecordedMode) {
  host.SetKeys(KeySet{Key::F1});
  form->RezoChange();
  form->FormClose();
  EXPECT_EQ(host.CurrentMode(), kDesktop);
  EXPECT_FALSE(display().ModeChanged);
  form->FormClose();
  // The two entries are the switch made by F1 and the return to kDesktop by the first close.
  EXPECT_EQ(host.ModesSet().size(), 2u);  // the second close restores nothing more
}

}  // namespace
}  // namespace zenti::testing
