/*
 * Checks the transfer between bitmaps, the single-pixel read and the bitmap constructor against
 * values worked out by hand or against a slower second implementation. The clipping cases run
 * gfx::BitBlt and ReferenceBlt on equal copies of a numbered bitmap and demand identical pixels,
 * so a wrong offset, a wrong clip or a stray write shows. The overlap cases compare a transfer
 * within one bitmap with the same transfer read from an untouched copy. Every destination is built
 * anew for each operation, because a transfer changes it.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/gfx/bitmap.h"

namespace {

using gfx::Bitmap;
using gfx::Pixel;
using gfx::Rop;

// Every pixel different, so a misplaced copy shows.
Bitmap Numbered(int w, int h, Pixel base) {
  Bitmap b(w, h);
  // For widths up to 256 the low byte is the column and the next byte the row: base 0x010000 at x
  // 3, y 2 gives 0x010203.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.row(y)[x] = base + static_cast<Pixel>(y * 256 + x);
  return b;
}

Pixel Apply(Rop rop, Pixel s, Pixel d) {
  switch (rop) {
    case Rop::SrcCopy: return s;
    // Source bits survive only where the destination bit is 0: 0xF0CC0A & ~0x3355FF = 0xF0CC0A &
    // 0xCCAA00 = 0xC08800.
    case Rop::SrcErase: return s & ~d;
    case Rop::SrcInvert: return s ^ d;
  }
  return 0;
}

// The transfer pixel by pixel over the destination, each position checked against the
// rectangle and both bitmaps.
void ReferenceBlt(Bitmap& dst, int dx, int dy, int w, int h, const Bitmap& src, int sx, int sy,
                  Rop rop) {
  // Reading from a copy keeps earlier writes out of later reads, even if a caller passes one
  // bitmap as both source and destination.
  const Bitmap snapshot = src;
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); ++x) {
      // The differences need 64 bits: with dx at INT_MIN, 0 - dx is 2147483648, one more than an
      // int holds.
      const int64_t i = int64_t{x} - dx, j = int64_t{y} - dy;
      // A zero or negative w or h lets no position through, since i and j are at least 0 by then.
      if (i < 0 || j < 0 || i >= w || j >= h) continue;
      const int64_t u = sx + i, v = sy + j;
      if (u < 0 || v < 0 || u >= snapshot.width() || v >= snapshot.height()) continue;
      Pixel& d = dst.row(y)[x];
      d = Apply(rop, snapshot.row(static_cast<int>(v))[u], d);
    }
}

// Both bitmaps must have the same size. A pixel overwritten with its old value does not count.
int ChangedPixels(const Bitmap& a, const Bitmap& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels().size(); ++i) n += a.pixels()[i] != b.pixels()[i];
  return n;
}

TEST(BitBlt, RasterOperationsFollowTheirTruthTables) {
  // Bit by bit: each row is (source, destination) -> result for the three operations.
  struct Row {
    Pixel src, dst, copy, erase, invert;
  } rows[] = {
      {0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
      {0x000000, 0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF},
      {0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
      {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000},
      {0xF0CC0A, 0x3355FF, 0xF0CC0A, 0xC08800, 0xC399F5},
  };
  for (const Row& r : rows) {
    const Bitmap src(1, 1, r.src);
    for (auto [rop, want] : {std::pair{Rop::SrcCopy, r.copy}, std::pair{Rop::SrcErase, r.erase},
                             std::pair{Rop::SrcInvert, r.invert}}) {
      Bitmap dst(1, 1, r.dst);
      gfx::BitBlt(dst, 0, 0, 1, 1, src, 0, 0, rop);
      EXPECT_EQ(gfx::GetPixel(dst, 0, 0), want)
          << std::hex << "src " << r.src << " dst " << r.dst << " rop " << static_cast<int>(rop);
    }
  }
}

TEST(BitBlt, MaskedDrawShowsSpriteInsideAndBackgroundOutside) {
  // A 3x1 sprite: solid red in the middle only; the mask is black there, white elsewhere.
  Bitmap sprite(3, 1, gfx::kWhite), mask(3, 1, gfx::kWhite);
  sprite.row(0)[1] = 0xFF0000;
  mask.row(0)[1] = gfx::kBlack;
  Bitmap back(5, 1);
  const Pixel background[] = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0x0A0B0C};
  for (int x = 0; x < 5; ++x) back.row(0)[x] = background[x];

  // The order matters. Where the mask is white, the erase leaves the inverted background and the
  // white sprite inverts it back: 0x405060 becomes 0xBFAFEF ^ 0x000070, that is 0xBFAF9F, then
  // 0x405060 again. Where the mask is black, the erase leaves 0, so the second step puts down the
  // sprite's own colour.
  gfx::BitBlt(back, 1, 0, 3, 1, mask, 0, 0, Rop::SrcErase);
  gfx::BitBlt(back, 1, 0, 3, 1, sprite, 0, 0, Rop::SrcInvert);

  const Pixel want[] = {0x102030, 0x405060, 0xFF0000, 0xA0B0C0, 0x0A0B0C};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(gfx::GetPixel(back, x, 0), want[x]) << "x " << x;
}

struct ClipCase {
  const char* what;
  int dx, dy, w, h, sx, sy;
  // Counted by hand from the overlap of all three areas. For "off the source's top left" the
  // source starts at -1, -2, so the first column and the first two rows of the 4 by 3 area drop
  // out, leaving 3 by 1 = 3.
  int written;  // destination pixels the transfer may touch
};

// Destination 8 by 6, source 5 by 4.
const ClipCase kClipCases[] = {
    {"inside both", 1, 1, 3, 2, 1, 1, 6},
    {"off the destination's top left", -2, -1, 4, 3, 0, 0, 4},
    {"off the source's top left", 2, 2, 4, 3, -1, -2, 3},
    {"off the destination's bottom right", 6, 4, 5, 4, 0, 0, 4},
    {"off the source's bottom right", 0, 0, 5, 5, 3, 2, 4},
    {"larger than both, shifted", -1, 0, 10, 10, -1, -1, 20},
    {"right of the destination", 8, 0, 3, 3, 0, 0, 0},
    {"above the destination", 0, -3, 3, 3, 0, 0, 0},
    {"right of the source", 0, 0, 3, 3, 5, 0, 0},
    {"left of the source", 0, 0, 3, 3, -3, 0, 0},
    {"zero width", 0, 0, 0, 3, 0, 0, 0},
    {"negative height", 0, 0, 3, -2, 0, 0, 0},
    {"huge size from the origin", 0, 0, INT_MAX, INT_MAX, 0, 0, 20},
    {"huge width from the left", -5, 0, INT_MAX, 1, -5, 0, 5},
    {"all at INT_MAX", INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0},
    {"destination at INT_MIN", INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0},
    {"source at INT_MIN", 0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0},
};

TEST(BitBlt, ClipsAgainstBothBitmaps) {
  const Bitmap src = Numbered(5, 4, 0x010000);
  for (const ClipCase& c : kClipCases) {
    for (Rop rop : {Rop::SrcCopy, Rop::SrcErase, Rop::SrcInvert}) {
      // Source pixels have 0x01 in the top byte and these have 0x80, so a copied pixel can never
      // equal the one it replaces.
      const Bitmap before = Numbered(8, 6, 0x800000);
      Bitmap got = before, want = before;
      gfx::BitBlt(got, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, rop);
      ReferenceBlt(want, c.dx, c.dy, c.w, c.h, src, c.sx, c.sy, rop);
      EXPECT_EQ(got.pixels(), want.pixels()) << c.what << ", rop " << static_cast<int>(rop);
      // Changed and written pixels are therefore the same number here, which tests the clipping
      // without relying on ReferenceBlt.
      if (rop == Rop::SrcCopy) {
        EXPECT_EQ(ChangedPixels(before, got), c.written) << c.what;
      }
    }
  }
}

TEST(BitBlt, OverlappingTransferWithinOneBitmapReadsTheOriginal) {
  struct Case {
    // The shifts go right, left, down, up and along the diagonals, because each direction
    // endangers a different copying order. Moving right by 2 from left to right would write x 2
    // from x 0 and later read that new x 2 for x 4.
    int dx, dy, sx, sy;
  } cases[] = {{2, 0, 0, 0}, {0, 0, 2, 0}, {0, 1, 0, 0}, {0, 0, 0, 1},
               {1, 1, 0, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 1, 0}};
  for (const Case& c : cases)
    for (Rop rop : {Rop::SrcCopy, Rop::SrcInvert}) {
      Bitmap got = Numbered(300, 4, 0x100000);  // rows wider than the internal chunk
      Bitmap want = got;
      const Bitmap original = got;
      // With offsets of at most 2 and 1, 298 by 3 still fits into 300 by 4, so clipping plays no
      // part.
      gfx::BitBlt(got, c.dx, c.dy, 298, 3, got, c.sx, c.sy, rop);
      gfx::BitBlt(want, c.dx, c.dy, 298, 3, original, c.sx, c.sy, rop);
      EXPECT_EQ(got.pixels(), want.pixels())
          << "to " << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy;
    }
}

TEST(GetPixel, InsideReadsThePixelOutsideIsInvalid) {
  const Bitmap b = Numbered(4, 3, 0x000100);
  EXPECT_EQ(gfx::GetPixel(b, 0, 0), 0x000100u);
  EXPECT_EQ(gfx::GetPixel(b, 3, 2), 0x000100u + 2 * 256 + 3);
  // One step past each edge, then the extremes of int, where careless arithmetic would overflow.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, 0}, {0, INT_MAX}})
    EXPECT_EQ(gfx::GetPixel(b, x, y), gfx::kInvalidPixel) << x << "," << y;
  EXPECT_EQ(gfx::GetPixel(Bitmap(), 0, 0), gfx::kInvalidPixel);
}

TEST(Bitmap, IsFilledAndANegativeSizeIsEmpty) {
  const Bitmap b(3, 2, 0x123456);
  EXPECT_EQ(b.pixels(), std::vector<Pixel>(6, 0x123456));
  // One negative side is enough: the valid height of 5 is dropped as well.
  const Bitmap empty(-3, 5);
  EXPECT_EQ(empty.width(), 0);
  EXPECT_EQ(empty.height(), 0);
  EXPECT_TRUE(empty.pixels().empty());
}

}  // namespace
