// The committed sprite atlas: format, layout and the colour conventions masked drawing needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/assets/asset_files.h"

#include "tests/ci_requirements.h"
#include "tools/atlasgen/atlas.h"

namespace assets_test {
namespace {

// Top row of each boss entry. Entries 1 to 12 are stacked from row 0 in steps of 128; entry 0
// follows at 1408 + 128 = 1536 and entry 13 at 1536 + 138 = 1674, which ends at the atlas height,
// 1812.
constexpr int kBossRows[14] = {1536, 0, 128, 256, 384, 512, 640, 768, 896, 1024, 1152, 1280, 1408, 1674};
constexpr int kBossHeights[14] = {138, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 138};
constexpr int kGlyphRows[3] = {1748, 1764, 1780};  // yellow, cyan, white

// The atlas is read and parsed once for the suite and shared by its tests, which must not change
// it. Tests that read pixels first assert that error_ is empty: after a failed parse the pixel
// vector may be empty, and At does no range check.
class Atlas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = ReadFile(AssetPath("atlas.bmp"));
    bmp_ = ParseBmp(bytes_, &error_);
  }
  static const IndexedBmp& bmp() { return bmp_; }
  static Rgb At(int x, int y) { return bmp_.at(x, y); }
  static int NonWhite(int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += !At(x, y).white();
    return n;
  }
  static std::vector<uint8_t> bytes_;
  static IndexedBmp bmp_;
  static std::string error_;
};
std::vector<uint8_t> Atlas::bytes_;
IndexedBmp Atlas::bmp_;
std::string Atlas::error_;

// The channels are promoted to int before the addition, so 250 + 60 is 310 and does not wrap. The
// margins leave room for different shades of a colour.
bool Reddish(Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; }
bool Yellowish(Rgb c) { return c.r > 150 && c.g > 150 && c.b + 60 < c.g; }
bool Greenish(Rgb c) { return c.g > c.r + 40 && c.g > c.b + 40; }

// The coordinates in the other tests are absolute, so they rest on this exact size.
TEST_F(Atlas, IsAnUncompressed8BitPalettisedBmpOf528By1812) {
  ASSERT_EQ(error_, "");
  EXPECT_EQ(bmp().width, 528);
  EXPECT_EQ(bmp().height, 1812);
  EXPECT_EQ(bmp().bits, 8);
  EXPECT_EQ(bmp().compression, 0);
  EXPECT_EQ(bmp().palette_size, 256);
}

// Masked drawing (erase with the mask, invert with the picture) is exact only if the mask is
// black exactly where the picture is not white, and white elsewhere.
TEST_F(Atlas, EveryMaskIsBlackExactlyWhereItsPictureIsNotWhite) {
  ASSERT_EQ(error_, "");
  struct Pair {
    std::string name;
    int x, y, w, h, mask_x, mask_y;
  };
  std::vector<Pair> pairs;
  // A boss mask lies 128 columns to the right of its picture, on the same rows.
  for (int e = 0; e < 14; ++e)
    pairs.push_back({"boss entry " + std::to_string(e), 0, kBossRows[e], 128, kBossHeights[e], 128, kBossRows[e]});
  // The sprite strip is different: its masks lie 256 rows below the pictures.
  pairs.push_back({"small sprites", 512, 0, 16, 256, 512, 256});
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    // Both loops stop at five faults, so a shifted mask does not flood the log with thousands of
    // failures.
    int faults = 0;
    for (int y = 0; y < p.h && faults < 5; ++y)
      for (int x = 0; x < p.w && faults < 5; ++x) {
        const Rgb pic = At(p.x + x, p.y + y), mask = At(p.mask_x + x, p.mask_y + y);
        // A mask pixel that is neither black nor white fails in both cases.
        const bool ok = pic.white() ? mask.white() : mask.black();
        if (!ok) {
          ++faults;
          ADD_FAILURE() << "at (" << x << ", " << y << ") picture " << int(pic.r) << "," << int(pic.g) << ","
                        << int(pic.b) << " mask " << int(mask.r) << "," << int(mask.g) << "," << int(mask.b);
        }
      }
  }
}

TEST_F(Atlas, BossesStayWithinTheir108Columns) {
  ASSERT_EQ(error_, "");
  // Each 128-column cell leaves 128 - 108 = 20 columns blank. The check runs over the full height,
  // so it covers all entries at once; the mask cell starts at 128, hence 128 + 108 = 236.
  EXPECT_EQ(NonWhite(108, 0, 20, 1812), 0) << "picture columns 108..127";
  EXPECT_EQ(NonWhite(236, 0, 20, 1812), 0) << "mask columns 236..255";
}

// The shot hit test reads single mask pixels: a boss must be solid black where its body is.
TEST_F(Atlas, BossMasksAreSolidOverTheBody) {
  ASSERT_EQ(error_, "");
  struct Body {
    int entry, x, y;  // a point on the body, relative to the picture
  };
  const Body bodies[] = {{0, 54, 90}, {1, 54, 64},  {2, 54, 84},  {3, 54, 64},  {4, 54, 84},
                         {5, 54, 80}, {6, 54, 84},  {7, 54, 64},  {8, 54, 84},  {9, 54, 64},
                         {10, 54, 84}, {11, 54, 80}, {12, 54, 84}, {13, 54, 90}};
  for (const Body& b : bodies) {
    SCOPED_TRACE("boss entry " + std::to_string(b.entry));
    const int row = kBossRows[b.entry], h = kBossHeights[b.entry];
    EXPECT_TRUE(At(128 + b.x, row + b.y).black());
    int solid = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 108; ++x) solid += At(128 + x, row + y).black();
    // At least 35 percent of the area must be black: for a height of 128 that is 108 * 128 * 35 /
    // 100 = 4838 pixels, to be exceeded.
    EXPECT_GT(solid, 108 * h * 35 / 100) << "a boss is a large target";
  }
}

TEST_F(Atlas, ShotsPassBetweenTheEarsOfLongEaredBosses) {
  ASSERT_EQ(error_, "");
  // These entries are probed 12 rows below their top, in the middle column, 54. Black on both
  // sides proves that the white pixel is a gap and not empty space above the head.
  for (int e : {2, 4, 6, 8, 10, 12}) {
    SCOPED_TRACE("boss entry " + std::to_string(e));
    const int y = kBossRows[e] + 12;
    EXPECT_TRUE(At(128 + 54, y).white()) << "gap between the ears";
    int left = 0, right = 0;
    for (int x = 0; x < 54; ++x) left += At(128 + x, y).black();
    for (int x = 55; x < 108; ++x) right += At(128 + x, y).black();
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
  }
}

TEST_F(Atlas, FourteenDistinctBossPictures) {
  ASSERT_EQ(error_, "");
  for (int a = 0; a < 14; ++a)
    for (int b = a + 1; b < 14; ++b) {
      int differ = 0;
      // Compares the first 128 rows, the height all entries share; entries 0 and 13 have ten more.
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 108; ++x) differ += !(At(x, kBossRows[a] + y) == At(x, kBossRows[b] + y));
      // More than a fifth of the pixels must differ, 13824 / 5 = 2764, so a few retouched pixels
      // do not make a new picture.
      EXPECT_GT(differ, 108 * 128 / 5) << "entries " << a << " and " << b;
    }
}

TEST_F(Atlas, StripRowsHoldTheirSprites) {
  ASSERT_EQ(error_, "");
  for (int r = 0; r < 16; ++r) EXPECT_GT(NonWhite(512, 16 * r, 16, 16), 4) << "strip row " << r;
  // Blast frames shrink from row 10 (largest) to row 15 (smallest).
  auto extent = [&](int r) {
    // The start values lie outside the row, so the first coloured pixel sets both. Columns 3 to 12
    // give 12 - 3 + 1 = 10; a blank frame gives -16 and so cannot pass as larger than its
    // successor unless that is smaller still.
    int lo = 16, hi = -1;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (!At(512 + x, 16 * r + y).white()) lo = std::min(lo, x), hi = std::max(hi, x);
    return hi - lo + 1;
  };
  for (int r = 10; r < 15; ++r) EXPECT_GT(extent(r), extent(r + 1)) << "blast rows " << r << ", " << r + 1;
}

TEST_F(Atlas, GaugeBarSpritesAndTheEraserBar) {
  ASSERT_EQ(error_, "");
  bool (*colour[3])(Rgb) = {Reddish, Yellowish, Greenish};
  for (int bar = 0; bar < 3; ++bar) {
    SCOPED_TRACE("strip row " + std::to_string(7 + bar));
    // Strip rows are 16 pixels high, so rows 7, 8 and 9 start at 112, 128 and 144.
    const int y0 = 112 + 16 * bar;
    for (int y = y0; y < y0 + 16; ++y) {
      for (int x = 0; x < 2; ++x) {
        EXPECT_TRUE(colour[bar](At(512 + x, y)));
        EXPECT_TRUE(At(512 + x, y + 256).black()) << "mask bar";
      }
      // The bar is two columns wide; the other 14 must be white in picture and mask alike.
      for (int x = 2; x < 16; ++x) EXPECT_TRUE(At(512 + x, y).white() && At(512 + x, y + 256).white());
    }
  }
}

TEST_F(Atlas, GlyphRowsDifferOnlyInColour) {
  ASSERT_EQ(error_, "");
  std::set<std::tuple<int, int, int>> row_colours[3];
  // Columns 256 to 423 run from the first digit to the end of "PRAC", 392 + 32 = 424.
  for (int g = 0; g < 3; ++g)
    for (int y = 0; y < 16; ++y)
      for (int x = 256; x < 424; ++x) {
        const Rgb c = At(x, kGlyphRows[g] + y);
        // The white row is the reference for the shapes; black is the background in all three.
        EXPECT_EQ(c.black(), At(x, kGlyphRows[2] + y).black()) << "glyph row " << g << " at x " << x;
        if (!c.black()) row_colours[g].insert({c.r, c.g, c.b});
      }
  for (int g = 0; g < 3; ++g) EXPECT_EQ(row_colours[g].size(), 1u) << "glyph row " << g << " is one colour";
  EXPECT_NE(row_colours[0], row_colours[1]);
  EXPECT_NE(row_colours[1], row_colours[2]);
  EXPECT_NE(row_colours[0], row_colours[2]);

  // Measures the white row alone, since the loop above ties the other two to its shapes.
  auto ink = [&](int x, int w) {
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int dx = 0; dx < w; ++dx) n += !At(x + dx, 1780 + y).black();
    return n;
  };
  struct Cell {
    std::string what;
    int x, w;
  };
  std::vector<Cell> cells = {{"-", 336, 8}, {"Off", 344, 24}, {"On", 376, 16}, {"PRAC", 392, 32}};
  // Digits are eight columns wide: digit 9 starts at 328 and ends where "-" begins, at 336.
  for (int d = 0; d < 10; ++d) cells.push_back({"digit " + std::to_string(d), 256 + 8 * d, 8});
  for (const Cell& c : cells) EXPECT_GT(ink(c.x, c.w), 3) << c.what;
  EXPECT_EQ(ink(368, 8), 0) << "\" On\" starts with a blank cell";
}

TEST_F(Atlas, TopStatusLinePlaceholdersAreTheWhiteGlyphs) {
  ASSERT_EQ(error_, "");
  struct Cell {
    int line_x, glyph_x;
  };
  // The first two cells hold the digit 0 (glyph column 256), the third the dash (column 336).
  // Whole pixels are compared, so the colour must match too.
  for (Cell c : {Cell{64, 256}, Cell{144, 256}, Cell{208, 336}})
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(At(256 + c.line_x + x, 512 + y), At(c.glyph_x + x, 1780 + y)) << "line x " << c.line_x + x;
}

// Erasing bar k copies black over columns 104+3k and 105+3k: so the bars must be exactly there.
TEST_F(Atlas, BottomStatusLineHasThirtyGaugeBars) {
  ASSERT_EQ(error_, "");
  bool (*colour[3])(Rgb) = {Reddish, Yellowish, Greenish};
  for (int k = 0; k < 30; ++k)
    for (int y = 0; y < 16; ++y) {
      // The line's picture starts at column 256. Bar 29 is at 256 + 104 + 87 = 447 and 448, with
      // its gap at 449, so the rest of the line is checked from 256 + 194 = 450.
      const int x = 256 + 104 + 3 * k;
      // k / 10 gives ten bars to each colour: 0 to 9 reddish, 10 to 19 yellowish, 20 to 29
      // greenish.
      EXPECT_TRUE(colour[k / 10](At(x, 528 + y))) << "bar " << k;
      EXPECT_TRUE(colour[k / 10](At(x + 1, 528 + y))) << "bar " << k;
      EXPECT_TRUE(At(x + 2, 528 + y).black()) << "gap after bar " << k;
    }
  for (int y = 0; y < 16; ++y)
    for (int x = 256 + 194; x < 512; ++x) EXPECT_TRUE(At(x, 528 + y).black());
}

TEST_F(Atlas, StarfieldIsBlackWithSingleColouredPixels) {
  ASSERT_EQ(error_, "");
  int stars = 0, coloured = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const Rgb c = At(256 + x, y);
      if (c.black()) continue;
      ++stars;
      // A star with three equal channels is grey or white and does not count as coloured.
      coloured += !(c.r == c.g && c.g == c.b);
      // Looks at all eight neighbours. Rows wrap, so a star in row 0 must not touch one in row 255
      // either; neighbours beyond the left or right edge are skipped.
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && x + dx >= 0 && x + dx < 256) {
            EXPECT_TRUE(At(256 + x + dx, (y + dy + 256) % 256).black())
                << "star at " << x << "," << y << " touches another";
          }
    }
  EXPECT_GT(stars, 100);
  EXPECT_GT(coloured, stars / 3);
}

// The dominant channels need an absolute minimum as well as a margin, so dark pixels are not
// counted as ink.
bool Cyanish(Rgb c) { return c.g > 150 && c.b > 150 && c.r + 60 < c.g; }
bool Magentaish(Rgb c) { return c.r > 150 && c.b > 120 && c.g + 60 < c.r; }
bool Whitish(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }

// The drawing code puts cursors, numbers and icons beside these words: each must stand in its
// rectangle (screen-zone coordinates relative to its picture) in its colour.
TEST_F(Atlas, WordsStandWhereTheScreensExpectThem) {
  ASSERT_EQ(error_, "");
  // The rectangle is relative to a picture at atlas column 256 and row picture_y: "title Start"
  // begins at 256 + 104 = 360, 256 + 144 = 400.
  struct Word {
    const char* what;
    int picture_y, x, y, w, h;
    bool (*colour)(Rgb);
  };
  const Word words[] = {
      {"title Start", 256, 104, 144, 48, 16, Yellowish},     {"title Continue", 256, 104, 160, 64, 16, Yellowish},
      {"title Option", 256, 104, 176, 48, 16, Yellowish},    {"title Exit", 256, 104, 192, 32, 16, Yellowish},
      {"title tagline", 256, 0, 0, 256, 48, Magentaish},     {"title logo", 256, 0, 40, 256, 72, Cyanish},
      {"top HI:", 512, 0, 0, 24, 16, Cyanish},               {"top SC:", 512, 80, 0, 24, 16, Cyanish},
      {"top AREA:", 512, 160, 0, 40, 16, Cyanish},           {"bottom TIME:", 528, 64, 0, 40, 16, Cyanish},
      {"clear CLEAR!", 544, 0, 0, 256, 128, Greenish},       {"clear Clear Bonus", 544, 0, 144, 150, 16, Cyanish},
      {"clear Time Bonus", 544, 0, 176, 150, 16, Cyanish},   {"option OPTION", 768, 0, 0, 256, 56, Yellowish},
      {"option FIGHTER", 768, 64, 64, 56, 16, Magentaish},   {"option ROUND", 768, 64, 96, 40, 16, Magentaish},
      {"option ONI MODE", 768, 64, 128, 64, 16, Magentaish}, {"option PRACTICE", 768, 64, 160, 64, 16, Magentaish},
      {"option EXIT", 768, 64, 192, 32, 16, Magentaish},     {"option Hiscore", 768, 0, 224, 160, 16, Yellowish},
      {"message A title", 1024, 0, 0, 256, 56, Magentaish},  {"message A lines", 1024, 0, 56, 256, 150, Cyanish},
      {"message A button", 1024, 128, 208, 128, 48, Whitish}, {"message B title", 1280, 0, 0, 256, 56, Magentaish},
      {"message B lines", 1280, 0, 56, 256, 150, Cyanish},   {"message B button", 1280, 128, 208, 128, 48, Whitish},
      {"all clear title", 1536, 0, 0, 256, 48, Yellowish},   {"You lost", 1536, 48, 80, 64, 16, Whitish},
      {"fighter(s)", 1536, 136, 80, 80, 16, Whitish},        {"Bonus", 1536, 48, 112, 40, 16, Whitish},
      {"50000 -", 1536, 56, 128, 56, 16, Whitish},           {"0000 =", 1536, 120, 128, 48, 16, Whitish},
      {"yellow 0000", 1536, 184, 128, 32, 16, Yellowish},    {"GAME OVER", 1686, 0, 0, 256, 40, Magentaish},
      {"credit line", 1796, 0, 0, 156, 16, Cyanish},
  };
  for (const Word& w : words) {
    // Counts pixels of the word's own colour, which keeps overlapping rectangles apart: the title
    // logo and the tagline share rows 40 to 47, but no pixel is both cyanish and magentaish.
    int ink = 0;
    for (int y = w.y; y < w.y + w.h; ++y)
      for (int x = w.x; x < w.x + w.w; ++x) ink += w.colour(At(256 + x, w.picture_y + y));
    EXPECT_GT(ink, 20) << w.what;
  }
}

// Pixels that belong to a stroke (a lit pixel with a lit neighbour), as opposed to lone stars.
int Strokes(const IndexedBmp& bmp, int x0, int y0, int w, int h) {
  // A lone lit pixel adds nothing, two side by side add two. Neighbours are read one pixel outside
  // the rectangle, so it must not touch the edge of the image.
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      if (!bmp.at(x, y).black() && (!bmp.at(x + 1, y).black() || !bmp.at(x - 1, y).black() ||
                                     !bmp.at(x, y + 1).black() || !bmp.at(x, y - 1).black()))
        ++n;
  return n;
}

// The ending draws the number of lost fighters into gaps of the panel's lines.
TEST_F(Atlas, AllClearPanelLeavesGapsForTheDigits) {
  ASSERT_EQ(error_, "");
  // "You lost" ends at 48 + 64 = 112 and "fighter(s)" starts at 136; the digit's cell is columns
  // 120 to 127. Strokes is used because stars may show in the gap.
  EXPECT_EQ(Strokes(bmp(), 256 + 120, 1536 + 80, 8, 16), 0) << "between \"You lost\" and \"fighter(s)\"";
  EXPECT_EQ(Strokes(bmp(), 256 + 112, 1536 + 128, 8, 16), 0) << "between \"-\" and \"0000\"";
  // Stays at -1 when no yellow is found, which the lower bound then catches. The word covers 184
  // to 215, its last eight-column digit 208 to 215.
  int rightmost_yellow = -1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x)
      if (Yellowish(At(256 + x, 1536 + 128 + y))) rightmost_yellow = std::max(rightmost_yellow, x);
  EXPECT_LE(rightmost_yellow, 215);
  EXPECT_GE(rightmost_yellow, 208) << "the yellow 0000 ends at x 215, under the bonus's last digit";
}

TEST_F(Atlas, UnusedBandIsWhite) {
  ASSERT_EQ(error_, "");
  // The band lies between the end of the "GAME OVER" picture, 1686 + 40 = 1726, and the first
  // glyph row at 1748.
  EXPECT_EQ(NonWhite(256, 1726, 256, 22), 0);
}

TEST_F(Atlas, GeneratorReproducesTheCommittedFile) {
  const std::string latin = "/usr/share/unifont/unifont.hex", japanese = "/usr/share/unifont/unifont_jp.hex";
  if (!std::filesystem::exists(latin) || !std::filesystem::exists(japanese))
    SKIP_OR_FAIL_IN_CI("GNU Unifont is not installed; cannot regenerate the atlas");
  // The comparison is of whole files, so a changed header or palette order fails even when the
  // colours look the same.
  const auto font = atlasgen::Unifont::Load(latin, japanese);
  EXPECT_TRUE(atlasgen::BmpBytes(atlasgen::DrawAtlas(font)) == bytes_)
      << "run atlasgen and commit game/assets/atlas.bmp";
}

}  // namespace
}  // namespace assets_test

namespace assets_test {
namespace {

TEST(BmpReader, RejectsDamagedFiles) {
  const std::vector<uint8_t> good = ReadFile(AssetPath("atlas.bmp"));
  // Guards the cut at 2000 bytes and the writes to the header below.
  ASSERT_GT(good.size(), 2000u);
  // The header survives the cut, so this case reaches the check of the pixel data's length.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 2000);
  std::vector<uint8_t> true_colour = good;
  // Low byte of the bit depth; byte 30, changed below, is the low byte of the compression field.
  true_colour[28] = 24;
  std::vector<uint8_t> compressed = good;
  compressed[30] = 1;
  struct Damage {
    const char* what;
    const std::vector<uint8_t>& bytes;
  };
  for (const Damage& d : {Damage{"truncated", truncated}, Damage{"24-bit", true_colour}, Damage{"RLE", compressed}}) {
    // Fresh for each case, so a message from one cannot make the next pass.
    std::string error;
    ParseBmp(d.bytes, &error);
    EXPECT_NE(error, "") << d.what;
  }
}

}  // namespace
}  // namespace assets_test
