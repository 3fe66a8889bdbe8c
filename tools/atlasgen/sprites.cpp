// The strip of 16 by 16 sprites: bullet blobs, shot, fighter, gauge bars, blast frames.
#include <cmath>

#include "tools/atlasgen/atlas.h"

namespace atlasgen {
namespace {

// The shapes below are given in coordinates of a single cell, 0 to 16 each way; adding row * kCell
// to y moves them down to their place, so row 5 starts at y 80.
constexpr int kCell = 16;

void BulletBlob(Layer& strip, int row, Ramp ramp) {
  const int oy = row * kCell;
  Region body(kCell, kCell);
  body.ellipse(8, 8.6, 6.9, 6.2);
  body.ellipse(4.5, 13.5, 2.2, 1.8).ellipse(11.5, 13.5, 2.2, 1.8);  // two stubby feet
  ShadeStyle style;
  style.depth = 5;
  style.ambient = 0.35;
  PaintShaded(strip, body, ramp, style, 0, oy);
  // Angry face: brows slanting to the middle, pupils turned inwards, a fanged grin.
  const uint8_t eye = Shade(kGrey, 15), dark = kOutline, fang = Shade(kBone, 14);
  // The face is set pixel by pixel after the shading, which would otherwise paint over it. It
  // mirrors about the middle of the cell: x and 15 - x carry the same colour, as the pupils at 6
  // and 9 do, so an edit on one side needs its twin on the other.
  const struct {
    int x, y;
    uint8_t c;
  } face[] = {{3, 5, dark},   {4, 5, dark},   {5, 6, dark},   {6, 6, dark},   {12, 5, dark},  {11, 5, dark},
              {10, 6, dark},  {9, 6, dark},   {4, 7, eye},    {5, 7, eye},    {4, 8, eye},    {5, 8, eye},
              {6, 7, kBlack}, {6, 8, kBlack}, {10, 7, eye},   {11, 7, eye},   {10, 8, eye},   {11, 8, eye},
              {9, 7, kBlack}, {9, 8, kBlack}, {5, 11, dark},  {6, 11, fang},  {7, 11, dark},  {8, 11, dark},
              {9, 11, fang},  {10, 11, dark}, {6, 12, dark},  {7, 12, dark},  {8, 12, dark},  {9, 12, dark}};
  for (const auto& f : face) strip.set(f.x, oy + f.y, f.c);
}

void Shot(Layer& strip, int row) {
  const int oy = row * kCell;
  Region outer(kCell, kCell), mid(kCell, kCell), core(kCell, kCell);
  outer.polygon({{8, 0}, {11.5, 6}, {12, 11}, {10.5, 15}, {5.5, 15}, {4, 11}, {4.5, 6}});
  mid.polygon({{8, 2}, {10.5, 7}, {10.8, 11}, {9.6, 14}, {6.4, 14}, {5.2, 11}, {5.5, 7}});
  core.polygon({{8, 4}, {9.4, 8}, {9.5, 11.5}, {8.8, 13}, {7.2, 13}, {6.5, 11.5}, {6.6, 8}});
  // The three shapes nest, so their order matters: each one painted leaves just a rim of the one
  // before it. The four pixels that follow form a 2 by 2 highlight inside the core.
  PaintFlat(strip, outer, Shade(kRed, 10), 0, oy);
  PaintFlat(strip, mid, Shade(kOrange, 11), 0, oy);
  PaintFlat(strip, core, Shade(kYellow, 14), 0, oy);
  strip.set(7, oy + 9, Shade(kGrey, 15));
  strip.set(8, oy + 9, Shade(kGrey, 15));
  strip.set(7, oy + 10, Shade(kGrey, 15));
  strip.set(8, oy + 10, Shade(kGrey, 15));
}

void Fighter(Layer& strip, int row) {
  const int oy = row * kCell;
  Region exhaust(kCell, kCell);
  exhaust.polygon({{5.5, 12}, {10.5, 12}, {9.5, 16}, {8, 14.5}, {6.5, 16}});
  // The exhaust goes down before the hull, which reaches to y 13 and overlaps it from y 12 on;
  // painted later, the flame would cover the tail.
  PaintFlat(strip, exhaust, Shade(kRed, 10), 0, oy);
  strip.set(7, oy + 13, Shade(kOrange, 13));
  strip.set(8, oy + 13, Shade(kOrange, 13));
  strip.set(7, oy + 12, Shade(kYellow, 14));
  strip.set(8, oy + 12, Shade(kYellow, 14));

  Region hull(kCell, kCell);
  hull.polygon({{8, 0.5}, {10, 5}, {10.5, 8}, {15.5, 11}, {15.5, 13}, {10.5, 12}, {9.5, 13},
                {6.5, 13}, {5.5, 12}, {0.5, 13}, {0.5, 11}, {5.5, 8}, {6, 5}});
  ShadeStyle style;
  style.depth = 3;
  style.ambient = 0.55;
  style.minShade = 5;
  PaintShaded(strip, hull, kGrey, style, 0, oy);
  // Red wing tips and a blue canopy.
  strip.set(1, oy + 11, Shade(kRed, 10));
  strip.set(14, oy + 11, Shade(kRed, 10));
  strip.set(1, oy + 12, Shade(kRed, 7));
  strip.set(14, oy + 12, Shade(kRed, 7));
  // Painted over the finished hull. The single bright pixel comes last because (7, 5) lies within
  // this ellipse.
  Region canopy(kCell, kCell);
  canopy.ellipse(8, 6.5, 1.6, 2.6);
  PaintFlat(strip, canopy, Shade(kCyan, 8), 0, oy);
  strip.set(7, oy + 5, Shade(kCyan, 14));
}

// Paints just columns 0 and 1 of the cell, in two shades; columns 2 to 15 keep the background. All
// 16 rows are alike.
void GaugeBar(Layer& strip, int row, Ramp ramp) {
  const int oy = row * kCell;
  for (int y = 0; y < kCell; ++y) {
    strip.set(0, oy + y, Shade(ramp, 12));
    strip.set(1, oy + y, Shade(ramp, 8));
  }
}

// Frame 0 is the largest: a red ring with a yellow inner edge; then ever smaller yellow discs.
void Blast(Layer& strip, int frame) {
  // The blast frames begin at row 10, right after the last gauge bar, so the caller passes a frame
  // number and not a row.
  const int oy = (10 + frame) * kCell;
  if (frame == 0) {
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        // Distance from the pixel's centre to the cell's centre. Pixel (15, 7) gives hypot(7.5,
        // -0.5), about 7.52, and turns red; pixel (8, 8) gives about 0.71 and stays in the open
        // middle of the ring.
        const double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
        if (d > 7.8 || d < 3.6) continue;
        const uint8_t c = d > 6.6 ? Shade(kRed, 8) : d > 5.2 ? Shade(kOrange, 11) : Shade(kYellow, 13);
        strip.set(x, oy + y, c);
      }
    return;
  }
  const double radius = 7.2 - frame * 1.0;  // 6.2 .. 2.2
  for (int y = 0; y < kCell; ++y)
    for (int x = 0; x < kCell; ++x) {
      const double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
      if (d > radius) continue;
      // An orange rim 1.2 wide, then yellow, then a bright core of 0.45 of the radius. In frame 5
      // the radius is 2.2, so the rim starts beyond 1.0 and the core ends at 0.99: the four middle
      // pixels (0.71) are bright and the others in reach (1.58 and 2.12) are orange.
      const uint8_t c = d > radius - 1.2 ? Shade(kOrange, 11) : d > radius * 0.45 ? Shade(kYellow, 12) : Shade(kYellow, 15);
      strip.set(x, oy + y, c);
    }
}

}  // namespace

// Rows 0 to 4 hold the blobs, 5 the shot, 6 the fighter, 7 to 9 the gauges and 10 to 15 the
// blasts, which fills all 16. One more sprite needs a taller strip, and moving the blasts also
// means changing the 10 in Blast.
Layer DrawStrip() {
  Layer strip(kCell, 16 * kCell, kWhite);
  const Ramp blobs[5] = {kRed, kBlue, kYellow, kGreen, kMagenta};
  for (int i = 0; i < 5; ++i) BulletBlob(strip, i, blobs[i]);
  Shot(strip, 5);
  Fighter(strip, 6);
  GaugeBar(strip, 7, kRed);
  GaugeBar(strip, 8, kYellow);
  GaugeBar(strip, 9, kGreen);
  for (int f = 0; f < 6; ++f) Blast(strip, f);
  return strip;
}

}  // namespace atlasgen
