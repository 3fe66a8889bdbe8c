// Numbers from the glyph rows: digits growing to the left, 0 for non-positive values.
#include <string>

#include "tests/game/game_fixture.h"

namespace zenti::testing {
namespace {

class NumbersTest : public GameTest {
 protected:
  // True when cell (col, row) shows glyph digit d of the glyph set `glyphRow`.
  bool CellIs(int col, int row, int d, int glyphRow = kGlyphsWhite) {
    return WindowShowsAtlas(8 * col, 16 * row, kGlyphDigitX + 8 * d, glyphRow, 8, 16);
  }
  bool CellBlank(int col, int row) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (gfx::GetPixel(window(), 8 * col + x, 16 * row + y) != gfx::kBlack) return false;
    return true;
  }
};

TEST_F(NumbersTest, DigitsEndAtTheColumnAndGrowLeft) {
  struct Case {
    int32_t value;
    std::string shown;
  };
  const Case cases[] = {{0, "0"}, {-7, "0"}, {7, "7"}, {10, "10"}, {100000, "100000"}, {2147483647, "2147483647"}};
  for (const Case& c : cases) {
    window() = gfx::Bitmap(256, 256);
    form->PutNumAt(20, 3, c.value);
    const int n = static_cast<int>(c.shown.size());
    for (int i = 0; i < n; ++i) EXPECT_TRUE(CellIs(20 - n + 1 + i, 3, c.shown[static_cast<size_t>(i)] - '0')) << c.value;
    EXPECT_TRUE(CellBlank(20 - n, 3)) << c.value;  // nothing drawn left of the number
    EXPECT_TRUE(CellBlank(21, 3)) << c.value;
  }
}

TEST_F(NumbersTest, GlyphRowPicksTheColour) {
  for (int32_t row : {kGlyphsYellow, kGlyphsCyan, kGlyphsWhite}) {
    v().GlyphRow = row;
    form->PutNumAt(5, 5, 38);
    EXPECT_TRUE(CellIs(4, 5, 3, row));
    EXPECT_TRUE(CellIs(5, 5, 8, row));
  }
}

TEST_F(NumbersTest, ScoreKeepsTheHiScoreAndDrawsBoth) {
  v().HiScore = 5000;
  v().Score = 300;
  form->SCORE();
  EXPECT_EQ(v().HiScore, 5000);
  EXPECT_TRUE(CellIs(5, 0, 5));
  EXPECT_TRUE(CellIs(8, 0, 0));
  EXPECT_TRUE(CellIs(16, 0, 3));
  EXPECT_TRUE(CellIs(18, 0, 0));
  v().Score = 5010;
  form->SCORE();
  EXPECT_EQ(v().HiScore, 5010);
  EXPECT_TRUE(CellIs(7, 0, 1));
}

}  // namespace
}  // namespace zenti::testing
