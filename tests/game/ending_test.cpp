// The ending: panel and bonus by losses, the message by round, the scroll's length.
#include "tests/game/game_fixture.h"

namespace zenti::testing {
namespace {

using host::Key;
using host::KeySet;

// 501 frames of panel, 1025 of scroll, 121 more, then at least one poll of the button.
constexpr uint64_t kEndingFrames = 501 + 1025 + 121 + 1;

class EndingTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    v().Score = 70000;
    v().HiScore = 90000;
    v().Round = 2;
    v().ScrollY = 0;
    v().SavedRound = 2;
    v().SavedBossKind = 5;
  }

  // Runs the ending with fire held from `fireFrom` on, keeping a copy of the window as it
  // is at frame 10 (the panel) and returning the frames it took.
  uint64_t RunEnding(uint64_t fireFrom) {
    const uint64_t start = host.ClockReads();
    Pilot([this, start, fireFrom](uint64_t frame) {
      if (host.ClockReads() - start == 10) panel = window();
      return frame >= fireFrom ? KeySet{Key::Z} : KeySet{};
    });
    form->ENDING();
    return host.ClockReads() - start;
  }
  bool PanelCell(int col, int row, int d, int glyphRow) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (gfx::GetPixel(panel, 8 * col + x, 16 * row + y) !=
            gfx::GetPixel(form->ImageBoss, kGlyphDigitX + 8 * d + x, glyphRow + y))
          return false;
    return true;
  }
  // The panel's row r (0..149) as drawn at window row 48 + r, outside the number cells.
  bool PanelRowShown(int r) {
    for (int x = 0; x < 100; ++x)
      if (gfx::GetPixel(panel, x, 48 + r) != gfx::GetPixel(form->ImageBoss, 256 + x, 1536 + r)) return false;
    return true;
  }

  gfx::Bitmap panel;
};

TEST_F(EndingTest, BonusAndPanelByLosses) {
  struct Case {
    int32_t misses, bonus;
    bool equation;
  };
  for (const Case& c : {Case{0, 100000, false}, Case{1, 40000, true}, Case{3, 20000, true},
                        Case{4, 10000, true}, Case{5, 0, false}, Case{6, 0, false}}) {
    SetUp();
    v().Misses = c.misses;
    RunEnding(0);
    EXPECT_EQ(v().Score, 70000 + c.bonus) << c.misses;
    EXPECT_EQ(v().HiScore, std::max(90000, 70000 + c.bonus)) << c.misses;
    EXPECT_TRUE(PanelRowShown(0) && PanelRowShown(125)) << c.misses;
    EXPECT_EQ(PanelRowShown(126) && PanelRowShown(149), c.equation) << c.misses;
    if (!c.equation) {  // the starfield shows below the cut panel
      EXPECT_EQ(gfx::GetPixel(panel, 3, 48 + 130), ScreenPixel(256 + 3, 48 + 130 - 16)) << c.misses;
    }
    const int lastDigit = c.misses % 10;
    EXPECT_TRUE(PanelCell(15, 8, lastDigit, kGlyphsCyan)) << c.misses;
    if (c.equation) {
      EXPECT_TRUE(PanelCell(14, 11, c.misses, kGlyphsWhite)) << c.misses;
    }
    // The bonus in yellow, its last digit at column 26.
    const std::string digits = std::to_string(c.bonus);
    for (size_t i = 0; i < digits.size(); ++i)
      EXPECT_TRUE(PanelCell(26 - static_cast<int>(digits.size() - 1 - i), 11, digits[i] - '0', kGlyphsYellow))
          << c.misses;
    EXPECT_EQ(v().GlyphRow, kGlyphsWhite);
    EXPECT_EQ(v().Misses, 0);
    EXPECT_EQ(v().SavedRound, 1);
    EXPECT_EQ(v().SavedBossKind, 1);
  }
}

TEST_F(EndingTest, MessageByRoundAndTheStarfieldRestored) {
  for (int32_t round : {1, 2}) {
    SetUp();
    v().Round = round;
    RunEnding(0);
    const int messageRow = round == 1 ? 1280 : 1024;
    EXPECT_TRUE(WindowShowsAtlas(0, 0, 256, messageRow, 256, 256)) << round;
    for (int y : {256, 300, 511})
      EXPECT_EQ(gfx::GetPixel(form->StarField, 17, y), gfx::GetPixel(form->ImageBoss, 256 + 17, y - 256)) << round;
    EXPECT_EQ(music.calls, (std::vector<std::string>{"PlayMusic zmend.drx", "StopMusic"})) << round;
  }
}

TEST_F(EndingTest, HeldFireDoesNotShortenTheScroll) {
  EXPECT_EQ(RunEnding(0), kEndingFrames);
}

TEST_F(EndingTest, FireAfterTheScrollEndsIt) {
  EXPECT_EQ(RunEnding(kEndingFrames + 40), kEndingFrames + 41);
}

TEST_F(EndingTest, ClosingEndsEveryWaitAndStillStopsTheMusic) {
  host.RequestCloseAt(host.Now() + 100 * kFrameMs);
  const uint64_t frames = RunEnding(1u << 30);  // no fire: only the close ends it
  EXPECT_LT(frames, 110u);
  EXPECT_EQ(music.calls.back(), "StopMusic");
  EXPECT_EQ(v().SavedRound, 1);
}

}  // namespace
}  // namespace zenti::testing
