// The title and options menus driven by scripted keys, one frame at a time.
#include "tests/game/game_fixture.h"

namespace zenti::testing {
namespace {

using host::Key;
using host::KeySet;

const KeySet kDown{Key::Down}, kUp{Key::Up}, kLeft{Key::Left}, kRight{Key::Right}, kFire{Key::Z};

class MenuTest : public GameTest {
 protected:
  // The back buffer is larger than the window (288 by 384), so only the 256 by 256 pixels they
  // share are compared, and the first difference ends the search.
  bool BackBufferMirrorsWindow() {
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        if (gfx::GetPixel(form->BackBuffer, x, y) != gfx::GetPixel(window(), x, y)) return false;
    return true;
  }
  // Takes the sprite's top-left corner and samples one pixel 8 in and 8 down. A cursor at (84,
  // 144) is read at (92, 152), and the colour must be that of the current CursorLook.
  bool CursorAt(int x, int y) {
    return gfx::GetPixel(window(), x + 8, y + 8) == SpriteColour(v().CursorLook);
  }
  bool GlyphAt(int x, int y, int glyphX, int w) { return WindowShowsAtlas(x, y, glyphX, kGlyphsWhite, w, 16); }
  // Text cells are 8 wide and 16 high: DigitAt(23, 4, 1) looks at x 184, y 64 for the glyph 8
  // pixels right of the 0.
  bool DigitAt(int col, int row, int d) { return GlyphAt(8 * col, 16 * row, kGlyphDigitX + 8 * d, 8); }
};

struct TitleCase {
  const char* what;
  int32_t startCursor;
  // A hold is first frame, end frame, keys, with the end frame left out: {2, 6} followed by {7, 9}
  // leaves the key up on frame 6.
  std::vector<GameTest::Hold> holds;  // fire comes after these
  int32_t endCursor;
};

TEST_F(MenuTest, TitleCursorMovesOncePerPressAndWraps) {
  const TitleCase cases[] = {
      {"held Down moves once", 0, {{2, 30, kDown}}, 1},
      {"released one frame, moves again", 0, {{2, 6, kDown}, {7, 9, kDown}}, 2},
      {"Up on Start goes to Exit", 0, {{2, 4, kUp}}, 3},
      {"Down on Exit goes to Start", 3, {{2, 4, kDown}}, 0},
      {"Up with Down stays", 2, {{2, 5, KeySet{Key::Up, Key::Down}}}, 2},
      {"joystick-free keypad", 1, {{2, 4, KeySet{Key::Keypad2}}}, 2},
  };
  for (const TitleCase& c : cases) {
    // Each case needs its own setup, or it would start from the cursor and script the previous one
    // left behind.
    SetUp();
    v().TitleCursor = c.startCursor;
    std::vector<Hold> holds = c.holds;
    // Title() returns only on a choice or a close, so fire must come last. Frame 40 lies after the
    // longest hold, which ends at 30.
    holds.push_back({40, 1000, kFire});
    Script(holds);
    form->Title();
    EXPECT_EQ(v().TitleCursor, c.endCursor) << c.what;
    EXPECT_TRUE(CursorAt(84, 144 + 16 * c.endCursor)) << c.what;
    EXPECT_TRUE(BackBufferMirrorsWindow()) << c.what;
  }
}

TEST_F(MenuTest, TitleShowsThePictureWithTheFirstCursorRed) {
  Script({{3, 1000, kFire}});
  form->Title();
  EXPECT_EQ(v().CursorLook, 0);
  // The picture is compared in two parts, x 0 to 83 and x 100 to 255, because the cursor covers
  // the 16 columns between them.
  EXPECT_TRUE(WindowShowsAtlas(0, 0, 256, 256, 84, 256));
  EXPECT_TRUE(WindowShowsAtlas(100, 0, 356, 256, 156, 256));
  EXPECT_EQ(gfx::GetPixel(window(), 92, 152), SpriteColour(0));
}

TEST_F(MenuTest, TitleChoices) {
  struct Case {
    int32_t cursor, practice, started, continued;
  };
  // Continue starts a game only with practice off: cursor 1 starts with PracticeStage 0 but not
  // with 4.
  for (const Case& c : {Case{0, 0, 1, 0}, Case{1, 0, 1, 1}, Case{1, 4, 0, 0}, Case{2, 0, 0, 0}, Case{3, 0, 0, 0}}) {
    SetUp();
    v().TitleCursor = c.cursor;
    v().PracticeStage = c.practice;
    // A start writes 0 or 1 here, so 7 shows whether the field was left alone.
    v().ContinueMode = 7;
    Script({{2, 1000, kFire}});
    form->Title();
    EXPECT_EQ(v().StartRequested, c.started) << c.cursor << " " << c.practice;
    EXPECT_EQ(v().ContinueMode, c.started ? c.continued : 7) << c.cursor;  // else untouched
  }
}

TEST_F(MenuTest, FireStillHeldOnEntryDoesNotChoose) {
  Script({{0, 10, kFire}, {14, 16, kDown}, {20, 1000, kFire}});
  const uint64_t start = host.ClockReads();
  form->Title();
  EXPECT_EQ(v().TitleCursor, 1);  // the Down after the release counted, the held fire did not
  // One clock reading per frame: frames 0 to 20 make 21, so the title ended on the second fire's
  // first frame.
  EXPECT_EQ(host.ClockReads() - start, 21u);
}

TEST_F(MenuTest, ClosingEndsTheTitleAtItsNextFrame) {
  host.RequestCloseAt(host.Now() + 5 * kFrameMs);
  // With no keys scripted, only the close can end the title.
  Script({});
  form->Title();
  EXPECT_EQ(v().GameState, 255);
  EXPECT_LT(host.ClockReads(), 10u);
}

TEST_F(MenuTest, TitleMovesPickARandomCursorLook) {
  std::vector<int> looks(5, 0);
  Pilot([&](uint64_t frame) {
    ++looks[static_cast<size_t>(v().CursorLook)];
    if (frame > 200) return kFire;
    // Odd frames release the key, since a held Down moves once. That gives 100 separate moves,
    // enough for all five looks to turn up.
    return frame % 2 == 0 && frame >= 2 ? kDown : KeySet{};
  });
  form->Title();
  EXPECT_EQ(v().TitleCursor, 100 % 4);  // Down on frames 2, 4, .., 200
  for (int n : looks) EXPECT_GT(n, 0);  // every look comes up
  EXPECT_TRUE(CursorAt(84, 144 + 16 * v().TitleCursor));
}

TEST_F(MenuTest, OptionValuesChangeOncePerPressAndWrap) {
  // The option is stored one below the number shown, so Right takes 4 to 0 and the screen from 5
  // to 1.
  v().OptFighters = 4;  // five fighters
  v().PracticeStage = 0;
  // Right on FIGHTER; Down to ROUND, Left; Down to ONI MODE, Right; Down to PRACTICE,
  // Left (wraps to 12), then Up to FIGHTER... then to EXIT and fire.
  Script({{2, 8, kRight},                      // FIGHTER 5 -> 1, once though held
          {10, 11, kDown}, {12, 13, kLeft},    // ROUND 1 -> 2
          {14, 15, kDown}, {16, 17, kRight},   // ONI MODE Off -> On
          {18, 19, kDown}, {20, 21, kLeft},    // PRACTICE Off -> 2-6
          {22, 23, kDown}, {24, 100, kFire}});
  form->OPTION();
  EXPECT_EQ(v().OptFighters, 0);
  EXPECT_EQ(v().OptRound, 1);
  EXPECT_EQ(v().OniMode, 1);
  // Practice stages count six to a round, with 0 as Off: 6 is 1-6, 7 is 2-1 and 12 is 2-6.
  EXPECT_EQ(v().PracticeStage, 12);
  EXPECT_EQ(v().Round, 2);
  EXPECT_EQ(v().BossKind, 6);
  EXPECT_EQ(v().TitleCursor, 0);
  EXPECT_TRUE(DigitAt(23, 4, 1));
  EXPECT_TRUE(DigitAt(23, 6, 2));
  EXPECT_TRUE(GlyphAt(168, 128, kGlyphOnX, 24));
  EXPECT_TRUE(DigitAt(21, 10, 2));
  EXPECT_TRUE(GlyphAt(176, 160, kGlyphMinusX, 8));
  EXPECT_TRUE(DigitAt(23, 10, 6));
  // Option rows are 32 pixels apart from y 64, so EXIT, item 4, has its cursor at y 192.
  EXPECT_TRUE(CursorAt(44, 64 + 32 * 4));
  EXPECT_TRUE(BackBufferMirrorsWindow());
}

TEST_F(MenuTest, OptionTogglesAndPracticeSteps) {
  struct Case {
    const char* what;
    int32_t practice;
    std::vector<Hold> holds;  // ending on EXIT
    int32_t practiceAfter, oniAfter;
  };
  const Case cases[] = {
      {"ONI MODE On then Off", 0,
       {{2, 3, kDown}, {4, 5, kDown}, {6, 7, kRight}, {8, 9, kLeft}, {10, 11, kDown}, {12, 13, kDown}}, 0, 0},
      {"PRACTICE 1-6 Right gives 2-1", 6, {{2, 3, kUp}, {4, 5, kUp}, {6, 7, kRight}, {10, 11, kDown}}, 7, 0},
      {"PRACTICE 2-6 Right gives Off", 12, {{2, 3, kUp}, {4, 5, kUp}, {6, 7, kRight}, {10, 11, kDown}}, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    v().PracticeStage = c.practice;
    std::vector<Hold> holds = c.holds;
    holds.push_back({24, 100, kFire});
    Script(holds);
    form->OPTION();
    EXPECT_EQ(v().OptionCursor, 4) << c.what;
    EXPECT_EQ(v().PracticeStage, c.practiceAfter) << c.what;
    EXPECT_EQ(v().OniMode, c.oniAfter) << c.what;
    // The digits 2 and 1 are fixed because stage 7 is the only non-zero result among the cases.
    const bool shown = c.practiceAfter == 0 ? GlyphAt(168, 160, kGlyphOffX, 24)
                                            : DigitAt(21, 10, 2) && DigitAt(23, 10, 1);
    EXPECT_TRUE(shown) << c.what;
    EXPECT_TRUE(GlyphAt(168, 128, kGlyphOffX + 24 * c.oniAfter, 24)) << c.what;
  }
}

TEST_F(MenuTest, FireLeavesTheOptionsOnlyOnExit) {
  // Fire on FIGHTER does nothing; Up wraps FIGHTER to EXIT, where fire leaves.
  Script({{2, 6, kFire}, {8, 9, kUp}, {12, 100, kFire}});
  const uint64_t start = host.ClockReads();
  v().HiScore = 4321;
  form->OPTION();
  // Frames 0 to 12 make 13 readings. Had the fire on FIGHTER left the menu, the count would have
  // stopped at 3.
  EXPECT_EQ(host.ClockReads() - start, 13u);
  EXPECT_EQ(v().OptionCursor, 4);
  // The score ends at column 25 and grows left, so the 4 of 4321 stands at 25 - 3 = 22.
  EXPECT_TRUE(DigitAt(25, 14, 1) && DigitAt(22, 14, 4));
  EXPECT_TRUE(BackBufferMirrorsWindow());  // the hi-score included
}

TEST_F(MenuTest, DisplaySwitchOnTheTitleRepaintsTheSameScreen) {
  host.SetCurrentMode({1024, 768, 32});
  // Unlike the cursor keys, F1 acts again while held, so the length of this hold decides how many
  // times the mode toggles and which mode it ends in.
  Script({{2, 40, KeySet{Key::F1}}, {50, 100, kFire}});
  form->Title();
  EXPECT_EQ(v().ModeSwitched, 0);  // toggled on, then off again while held
  EXPECT_EQ(host.Moves().size(), 1u);
  EXPECT_TRUE(BackBufferMirrorsWindow());
  EXPECT_TRUE(CursorAt(84, 144));
}

}  // namespace
}  // namespace zenti::testing
