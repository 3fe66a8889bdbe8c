// The fourteen boss pictures: three ball-shaped blobs, three long-eared creatures and the girl,
// each in a round-1 and a round-2 guise (round 2 recoloured and armed with extra features).
#include <cmath>
#include <functional>
#include <stdexcept>

#include "tools/atlasgen/atlas.h"

namespace atlasgen {
namespace {

// The pictures are laid out around the vertical axis x = 54, so a point at x has its mirror image
// at W - x: an eye at 34 pairs with one at 74.
constexpr int W = kBossWidth;

// DrawBoss fills this by position, so reordering the fields silently swaps colours in its whole
// table.
struct Look {
  Ramp body;
  Ramp accent;  // spikes, inner ears, wings
  Ramp iris;
  bool round2;
};

// Shade limits come before the lighting values, so Style(2, 8, 15, 0.8) changes ambient and keeps
// the default gloss. The outline setting is left as ShadeStyle has it; callers that want none
// clear it on the returned copy.
ShadeStyle Style(double depth, int min_shade = 1, int max_shade = 15, double ambient = 0.28, double gloss = 0.35) {
  ShadeStyle s;
  s.depth = depth;
  s.minShade = min_shade;
  s.maxShade = max_shade;
  s.ambient = ambient;
  s.gloss = gloss;
  return s;
}

// Borrows the layer, which must outlive it, and paints straight onto it. There is no depth
// sorting: a later call covers an earlier one, so the order of calls in each creature function is
// its stacking order from back to front.
class Painter {
 public:
  explicit Painter(Layer& l) : l_(l) {}
  // Regions take the layer's own size because pictures are 128 or 138 rows tall.
  Region New() const { return Region(l_.w, l_.h); }
  void Shaded(const Region& r, Ramp ramp, const ShadeStyle& s) { PaintShaded(l_, r, ramp, s); }
  void Flat(const Region& r, uint8_t c) { PaintFlat(l_, r, c); }
  void Rim(const Region& r, uint8_t c) { PaintRim(l_, r, c); }
  void Dot(int x, int y, uint8_t c) { l_.set(x, y, c); }
  Layer& layer() { return l_; }

  // A menacing eye: shaded white, coloured iris looking down towards the player, pupil, glint.
  void Eye(double cx, double cy, double rx, double ry, Ramp iris, bool slit, double look_x = 0.0) {
    // The white is the boundary for the whole eye: iris and pupil are clipped to it, so a strongly
    // shifted iris cannot spill onto the face.
    Region sclera = New();
    sclera.ellipse(cx, cy, rx, ry);
    Shaded(sclera, kGrey, Style(std::max(2.0, rx * 0.7), 8, 15, 0.55, 0.1));
    Region ir = New();
    // look_x moves the iris by up to 30% of the eye's half width. With cx 34, rx 17 and look_x 0.4
    // the centre lands at 36.04; the partner at 74 with -0.4 lands at 71.96, so both look inwards.
    const double icx = cx + look_x * rx * 0.3, icy = cy + ry * 0.22;
    ir.ellipse(icx, icy, rx * 0.58, ry * 0.62).clip(sclera);
    Shaded(ir, iris, Style(std::max(1.5, rx * 0.4), 4, 14, 0.45, 0.5));
    Region pupil = New();
    if (slit)
      pupil.ellipse(icx, icy, std::max(0.9, rx * 0.16), ry * 0.5);
    else
      pupil.ellipse(icx, icy, rx * 0.27, ry * 0.29);
    pupil.clip(sclera);
    Flat(pupil, kBlack);
    Region glint = New();
    // The lower bound keeps the glint visible in small eyes: for rx 4 the scaled value would be
    // 0.56, for rx 17 it is 2.38. Clipping it to the iris keeps it off the white.
    glint.ellipse(icx - rx * 0.25, icy - ry * 0.28, std::max(0.8, rx * 0.14), std::max(0.8, ry * 0.14));
    glint.clip(ir);
    Flat(glint, Shade(kGrey, 15));
    // Drawn last, since the iris and pupil may have painted over the edge.
    Rim(sclera, kOutline);
  }

  // A slab of the body colour over the top of an eye, slanted for an angry look.
  void Brow(const std::vector<Pt>& poly, Ramp ramp) {
    // The top shade of 9 keeps the brow darker than a body of the same ramp, which may go up to
    // 15.
    Region r = New();
    r.polygon(poly);
    Shaded(r, ramp, Style(3, 1, 9));
  }

  // The brow over the left eye and its mirror image over the right one.
  void BrowPair(const std::vector<Pt>& left, Ramp ramp) {
    std::vector<Pt> right;
    // Mirrored about the middle of the picture, so {12, 26} becomes {96, 26}. It suits only eyes
    // placed symmetrically around x = 54.
    for (const Pt& q : left) right.push_back({W - q.x, q.y});
    Brow(left, ramp);
    Brow(right, ramp);
  }

  // Triangular teeth hanging from the mouth's top edge (down) or rising from its bottom edge.
  void Teeth(const Region& mouth, double x0, double x1, int count, double half_width, double length, bool down) {
    Region teeth = New();
    for (int i = 0; i < count; ++i) {
      // A single tooth goes in the middle, which also avoids dividing by zero. Otherwise the first
      // and last teeth stand exactly on x0 and x1: 24 to 84 with 8 teeth gives steps of about
      // 8.57.
      const double x = count == 1 ? (x0 + x1) / 2 : x0 + (x1 - x0) * i / (count - 1);
      // The lip is looked up in the tooth's centre column only, so each tooth follows a curved or
      // zigzag mouth by itself.
      const int col = static_cast<int>(x);
      int edge = -1;
      if (down) {
        for (int y = 0; y < mouth.h && edge < 0; ++y)
          if (mouth.has(col, y)) edge = y;
      } else {
        for (int y = mouth.h - 1; y >= 0 && edge < 0; --y)
          if (mouth.has(col, y)) edge = y;
      }
      // The mouth does not reach this column, so the tooth is left out and the others keep their
      // places.
      if (edge < 0) continue;
      // The base starts outside the mouth so that the clip below trims it flush with the lip and
      // leaves no gap. A top edge at 80 with length 9 gives base 79 and tip 89; a bottom edge at
      // 100 with length 6 gives base 102 and tip 94.
      const double base = down ? edge - 1 : edge + 2;
      const double tip = down ? edge + length : edge - length;
      teeth.polygon({{x - half_width, base}, {x + half_width, base}, {x, tip}});
    }
    teeth.clip(mouth);
    Shaded(teeth, kBone, Style(2, 6, 15, 0.55, 0.3));
  }

 private:
  Layer& l_;
};

// Shade 2 makes a mouth interior dark enough for the teeth, which start at shade 6, to stand out.
uint8_t Dark(Ramp r) { return Shade(r, 2); }

// Kind 1: a round blob with two huge glaring eyes and a toothy grin; round 2 grows horns and a scar.
void BigEyedBlob(Layer& l, const Look& k) {
  Painter p(l);
  if (k.round2) {
    // Painted before the body, which then hides the thick roots of the horns.
    Region horns = p.New();
    horns.curve({24, 36}, {12, 22}, {10, 1}, 8, 1.5);
    horns.curve({84, 36}, {96, 22}, {98, 1}, 8, 1.5);
    p.Shaded(horns, kBone, Style(5, 3, 15));
  }
  Region feet = p.New();
  for (int i = 0; i < 5; ++i) feet.ellipse(14 + 20 * i, 110 + (i % 2) * 4, 9, 12);
  p.Shaded(feet, k.body, Style(6, 1, 11));
  Region body = p.New();
  body.ellipse(54, 64, 52, 50);
  p.Shaded(body, k.body, Style(26));
  // Darker spots on the hide.
  Region spots = p.New();
  spots.ellipse(16, 70, 5, 7).ellipse(92, 74, 4, 6).ellipse(22, 92, 4, 3).ellipse(84, 30, 5, 4).ellipse(60, 24, 6, 4);
  spots.clip(body);
  ShadeStyle spot_style = Style(4, 2, 10);
  // With an outline the spots would look like separate objects lying on the hide.
  spot_style.outline = false;
  p.Shaded(spots, k.body, spot_style);

  p.Eye(34, 50, 17, 19, k.iris, true, 0.4);
  p.Eye(74, 50, 17, 19, k.iris, true, -0.4);
  // Has to follow the eyes: their tops are at y 31, and the brow covers them from 26 down to 50 at
  // its inner end.
  p.BrowPair({{12, 26}, {52, 42}, {52, 50}, {46, 49}, {12, 36}}, k.body);

  Region mouth = p.New();
  mouth.ellipse(54, 82, 36, 22);
  // Cutting a wider ellipse out of the upper part leaves a crescent. At x = 54 the mouth ellipse
  // covers y 60 to 104 and the cut ends at 86, so 86 to 104 remains as the grin.
  mouth.cut(Region(W, l.h).ellipse(54, 70, 40, 16));
  p.Flat(mouth, Dark(kRed));
  Region tongue = p.New();
  tongue.ellipse(54, 102, 14, 7).clip(mouth);
  p.Shaded(tongue, kRed, Style(3, 3, 11));
  p.Teeth(mouth, 24, 84, 8, 4.2, 9, true);
  p.Teeth(mouth, 32, 76, 6, 3.5, 6, false);
  p.Rim(mouth, kOutline);
  if (k.round2) {
    // A scar across the left eye.
    for (int i = 0; i < 26; ++i) {
      // Integer arithmetic gives a slope of 7 in 10, from (22, 32) to (47, 49). Short
      // cross-stitches follow at i = 1, 5, 9 and so on to 25.
      const int x = 22 + i, y = 32 + i * 7 / 10;
      p.Dot(x, y, Shade(kRed, 4));
      if (i % 4 == 1) {
        p.Dot(x - 1, y + 2, Shade(kRed, 4));
        p.Dot(x + 1, y - 2, Shade(kRed, 4));
      }
    }
  }
}

// Kind 3: a spiked ball with one giant bloodshot eye; round 2 adds a ring of small eyes.
void CyclopsBlob(Layer& l, const Look& k) {
  Painter p(l);
  const double cx = 54, cy = 62;
  const int spikes = k.round2 ? 16 : 12;
  Region spike_region = p.New();
  for (int i = 0; i < spikes; ++i) {
    // The half step turns the ring so that no spike points straight along an axis: twelve spikes
    // start at 15 degrees and sixteen at 11.25.
    const double a = (i + 0.5) * 2 * M_PI / spikes;
    const double reach = (i % 2 == 0) ? 53 : 46;
    const double ca = std::cos(a), sa = std::sin(a);
    const Pt tip{cx + ca * reach, cy + sa * std::min(reach, 60.0)};
    // The spikes are rooted at radius 34, inside the body's radius of 41, so the body painted
    // later covers their bases.
    const Pt b0{cx + std::cos(a - 0.22) * 34, cy + std::sin(a - 0.22) * 34};
    const Pt b1{cx + std::cos(a + 0.22) * 34, cy + std::sin(a + 0.22) * 34};
    spike_region.polygon({b0, tip, b1});
  }
  p.Shaded(spike_region, k.accent, Style(4, 2, 13));
  if (k.round2) {
    Region tips = p.New();
    for (int i = 0; i < spikes; ++i) {
      // Angle and reach repeat the spike loop above and must change with it. The discs sit 5
      // pixels short of each point, and clipping them to the spikes turns them into pointed caps.
      const double a = (i + 0.5) * 2 * M_PI / spikes;
      const double reach = (i % 2 == 0) ? 53 : 46;
      tips.ellipse(cx + std::cos(a) * (reach - 5), cy + std::sin(a) * (reach - 5), 3, 3);
    }
    tips.clip(spike_region);
    p.Shaded(tips, kBone, Style(2, 6, 15));
  }
  Region body = p.New();
  body.ellipse(cx, cy, 41, 41);
  p.Shaded(body, k.body, Style(22));

  // The eye socket, then the eye with veins.
  Region socket = p.New();
  // Slightly larger than the eye that follows, leaving a dark ring 3 to 5 pixels wide around it.
  socket.ellipse(cx, 56, 27, 23);
  p.Shaded(socket, k.body, Style(4, 1, 6));
  p.Eye(cx, 57, 23, 19, k.iris, true);
  // A fixed seed, 31 or 32 by round, so the veins come out the same on each run.
  Rng rng(31 + k.round2);
  for (int v = 0; v < 9; ++v) {
    // The angles advance by 18 degrees, and odd veins are turned to the opposite side: v = 0
    // starts at 18 degrees, v = 1 at 36 + 180 = 216, v = 2 at 54. This spreads the veins over both
    // halves of the eye.
    const double a = M_PI * (0.1 + 0.8 * v / 8.0) + (v % 2 ? M_PI : 0);
    double x = cx + std::cos(a) * 21, y = 57 + std::sin(a) * 17;
    for (int s = 0; s < 7; ++s) {
      // Only pixels in grey shades 8 to 15, the range Eye gives the white, turn red, so veins do
      // not run across the coloured iris. The comparison needs Shade to return consecutive indices
      // along a ramp, and the eye must already be painted.
      if (l.at(static_cast<int>(x), static_cast<int>(y)) >= Shade(kGrey, 8) &&
          l.at(static_cast<int>(x), static_cast<int>(y)) <= Shade(kGrey, 15))
        p.Dot(static_cast<int>(x), static_cast<int>(y), Shade(kRed, 7));
      x -= std::cos(a) * 1.2 + (rng.Below(3) - 1) * 0.5;
      y -= std::sin(a) * 1.2 + (rng.Below(3) - 1) * 0.5;
    }
  }
  // A heavy upper lid.
  Region lid = p.New();
  lid.ellipse(cx, 57, 25, 21);
  // The cut removes everything from y 48 down at the centre, so only a cap from 36 to 48 remains
  // over the top of the eye, which begins at 38. It also covers the veins there.
  lid.cut(Region(W, l.h).ellipse(cx, 70, 34, 22));
  p.Shaded(lid, k.body, Style(4, 2, 10));

  Region mouth = p.New();
  mouth.polygon({{28, 86}, {36, 90}, {44, 87}, {54, 92}, {64, 87}, {72, 90}, {80, 86}, {74, 100}, {54, 104}, {34, 100}});
  p.Flat(mouth, Dark(kPurple));
  p.Teeth(mouth, 38, 70, 2, 5, 13, true);
  p.Teeth(mouth, 46, 62, 3, 2.5, 5, false);
  p.Rim(mouth, kOutline);

  if (k.round2) {
    const Pt small[] = {{26, 34}, {82, 34}, {20, 70}, {88, 70}, {40, 96}, {68, 96}};
    for (int i = 0; i < 4; ++i) p.Eye(small[i].x, small[i].y, 6, 5, kYellow, true);
  }
}

// Kind 5: a dripping slime with eyes on stalks and a wide maw; round 2 has five stalks.
void SlimeBlob(Layer& l, const Look& k) {
  Painter p(l);
  // The stalk is a curve from base to eye pulled towards bend, and r is the radius of the eye on
  // its end.
  struct Stalk {
    Pt base, bend, eye;
    double r;
  };
  // This list is walked twice: stems before the body, so their bases vanish into the slime, and
  // eyes after it. A stalk added here gets both parts.
  std::vector<Stalk> stalks = {{{32, 50}, {24, 30}, {18, 12}, 10},
                               {{54, 42}, {50, 24}, {54, 10}, 9},
                               {{76, 50}, {84, 30}, {90, 12}, 10}};
  if (k.round2) {
    stalks.push_back({{42, 46}, {36, 34}, {35, 24}, 6.5});
    stalks.push_back({{66, 46}, {72, 34}, {73, 24}, 6.5});
  }
  Region stems = p.New();
  for (const Stalk& s : stalks) stems.curve(s.base, s.bend, s.eye, 5, 3);
  p.Shaded(stems, k.body, Style(4, 1, 11));

  Region body = p.New();
  // The rectangle keeps the sides upright below the ellipse's widest line, and the capsules of
  // unequal length are the drips. All of it is one region, so shading and outline run around the
  // joined shape without seams.
  body.ellipse(54, 74, 52, 38).rect(4, 74, 100, 30).ellipse(54, 104, 50, 10);
  body.capsule({16, 108}, {15, 122}, 6, 3).capsule({40, 110}, {41, 126}, 5, 3).capsule({68, 110}, {67, 119}, 5, 3);
  body.capsule({90, 106}, {92, 124}, 6, 3);
  p.Shaded(body, k.body, Style(20, 1, 15, 0.3, 0.6));
  // Bubbles inside the slime.
  Region bubbles = p.New();
  bubbles.ellipse(20, 84, 4, 4).ellipse(88, 88, 3, 3).ellipse(30, 100, 2.5, 2.5).ellipse(80, 62, 3, 3);
  p.Shaded(bubbles, k.body, Style(2, 9, 15, 0.6, 0.9));

  for (const Stalk& s : stalks) p.Eye(s.eye.x, s.eye.y, s.r, s.r, k.iris, false);
  p.Eye(38, 68, 9, 8, k.iris, true, 0.3);
  p.Eye(70, 68, 9, 8, k.iris, true, -0.3);
  p.BrowPair({{26, 56}, {48, 64}, {48, 68}, {26, 62}}, k.body);

  Region mouth = p.New();
  mouth.ellipse(54, 92, 36, 11);
  p.Flat(mouth, Dark(k.accent));
  p.Teeth(mouth, 22, 86, 10, 3.0, 7, true);
  // Nine teeth at steps of 7 from x 26 fall between the ten upper ones, which start at 22 with
  // steps of about 7.1, so the two rows interlock.
  p.Teeth(mouth, 26, 82, 9, 2.6, 6, false);
  p.Rim(mouth, kOutline);
}

// Kind 2: long upright ears, three small eyes, an open mouth with a red tongue hanging out.
void TongueEared(Layer& l, const Look& k) {
  Painter p(l);
  Region ears = p.New();
  ears.capsule({34, 56}, {22, 10}, 12, 8).capsule({74, 56}, {86, 10}, 12, 8);
  if (k.round2) {  // notched, battle-torn ears
    for (int i = 0; i < 3; ++i) {
      // The notches are taken out of the region before it is painted, so shading and outline
      // follow the torn edge. Each is 10 pixels high and they repeat every 13, with the point
      // reaching in to x 24 or 84.
      ears.polygon({{6, 14.0 + 13 * i}, {24, 19.0 + 13 * i}, {6, 24.0 + 13 * i}}, false);
      ears.polygon({{102, 14.0 + 13 * i}, {84, 19.0 + 13 * i}, {102, 24.0 + 13 * i}}, false);
    }
  }
  p.Shaded(ears, k.body, Style(8));
  Region inner = p.New();
  inner.capsule({35, 52}, {24, 14}, 5, 3).capsule({73, 52}, {84, 14}, 5, 3);
  // Clipped to the ears after the notches were made, so no inner colour shows through the gaps.
  inner.clip(ears);
  p.Shaded(inner, k.accent, Style(3, 3, 12));

  if (k.round2) {  // a crest of spikes between the ears, low enough to leave the gap open
    Region crest = p.New();
    crest.polygon({{40, 52}, {44, 30}, {50, 50}}).polygon({{48, 48}, {54, 24}, {60, 48}}).polygon({{58, 50}, {64, 30}, {68, 52}});
    p.Shaded(crest, kBone, Style(3, 4, 15));
  }
  Region head = p.New();
  head.ellipse(54, 82, 42, 36).ellipse(22, 98, 16, 14).ellipse(86, 98, 16, 14);
  p.Shaded(head, k.body, Style(22));
  // Claws at the cheeks.
  Region claws = p.New();
  for (int side = 0; side < 2; ++side)
    for (int c = 0; c < 3; ++c) {
      // Three claws a side, counted inwards: x 12, 18, 24 on the left and 96, 90, 84 on the right.
      // The points lean 2 pixels outwards.
      const double x = side ? 96 - c * 6 : 12 + c * 6;
      claws.polygon({{x - 3, 106}, {x + 3, 106}, {x + (side ? 2 : -2), 118}});
    }
  p.Shaded(claws, kBone, Style(2, 5, 15));

  p.Eye(54, 62, 6, 6, k.iris, false);
  p.Eye(39, 74, 7, 6, k.iris, false, 0.5);
  p.Eye(69, 74, 7, 6, k.iris, false, -0.5);
  p.BrowPair({{28, 64}, {48, 70}, {48, 72}, {28, 68}}, k.body);

  Region mouth = p.New();
  mouth.ellipse(54, 98, 22, 12);
  p.Flat(mouth, Dark(kRed));
  // Two long fangs stand at x 40 and 68; the next call fills the space between with short teeth at
  // 46, 54 and 62.
  p.Teeth(mouth, 40, 68, 2, 4, k.round2 ? 13 : 9, true);
  p.Teeth(mouth, 46, 62, 3, 2.5, 4, true);
  p.Rim(mouth, kOutline);
  Region tongue = p.New();
  // Painted after the mouth's rim and not clipped, because the tongue hangs over the lower lip:
  // the mouth ends at y 110, the tongue near 126.
  tongue.capsule({54, 100}, {58, 120}, 8, 6);
  // The fork is two extra prongs with a wedge removed between them, joined to the region before
  // shading so the tongue stays one piece.
  if (k.round2) tongue.capsule({56, 118}, {50, 127}, 3, 2).capsule({60, 118}, {66, 127}, 3, 2).polygon({{54, 128}, {58, 117}, {62, 128}}, false);
  p.Shaded(tongue, kRed, Style(5, 2, 14, 0.35, 0.6));
  // The centre line follows the tongue's lean in whole pixels: x is 55 up to y 106, 56 up to 113,
  // then 57.
  for (int y = 104; y < 118; ++y) p.Dot(55 + (y - 100) / 7, y, Shade(kRed, 3));
}

// Kind 4: ears swept out like horns, an angular head, glowing slanted eyes and a gem.
void HornEared(Layer& l, const Look& k) {
  Painter p(l);
  Region ears = p.New();
  ears.curve({42, 50}, {16, 40}, {4, 2}, 11, 2).curve({66, 50}, {92, 40}, {104, 2}, 11, 2);
  p.Shaded(ears, k.body, Style(7));
  Region stripes = p.New();
  stripes.curve({40, 44}, {20, 36}, {10, 10}, 3.5, 1).curve({68, 44}, {88, 36}, {98, 10}, 3.5, 1);
  stripes.clip(ears);
  p.Shaded(stripes, k.accent, Style(2, 3, 12));

  Region head = p.New();
  head.polygon({{54, 34}, {84, 46}, {100, 76}, {84, 110}, {54, 124}, {24, 110}, {8, 76}, {24, 46}});
  p.Shaded(head, k.body, Style(18));
  // Cheek plates.
  Region plates = p.New();
  plates.polygon({{12, 78}, {28, 84}, {30, 104}, {22, 108}}).polygon({{96, 78}, {80, 84}, {78, 104}, {86, 108}});
  p.Shaded(plates, k.accent, Style(3, 2, 12));

  Region eyes = p.New();
  eyes.polygon({{22, 62}, {48, 72}, {46, 80}, {26, 74}}).polygon({{86, 62}, {60, 72}, {62, 80}, {82, 74}});
  // The high ambient value and a lowest shade of 9 keep the eyes bright across their whole
  // surface, which is what makes them glow.
  p.Shaded(eyes, kYellow, Style(3, 9, 15, 0.8, 0.4));
  Region slits = p.New();
  slits.ellipse(38, 73, 1.6, 4.5).ellipse(70, 73, 1.6, 4.5);
  slits.clip(eyes);
  p.Flat(slits, kBlack);
  // Comes after the slits so they cannot break the outline.
  p.Rim(eyes, kOutline);
  if (k.round2) {
    Region upper = p.New();
    upper.polygon({{30, 52}, {44, 58}, {42, 62}, {32, 58}}).polygon({{78, 52}, {64, 58}, {66, 62}, {76, 58}});
    p.Shaded(upper, kRed, Style(2, 8, 15, 0.8));
    p.Rim(upper, kOutline);
  }
  Region gem = p.New();
  gem.polygon({{54, 42}, {60, 52}, {54, 62}, {48, 52}});
  // The gem's colour depends on the round and not on the Look, so editing the colours in DrawBoss
  // does not change it.
  p.Shaded(gem, k.round2 ? kRed : kCyan, Style(3, 5, 15, 0.5, 0.9));

  Region mouth = p.New();
  mouth.polygon({{28, 90}, {80, 90}, {70, 108}, {38, 108}});
  p.Flat(mouth, Dark(k.accent));
  p.Teeth(mouth, 31, 77, 8, 3, 8, true);
  p.Teeth(mouth, 40, 68, 5, 3, 7, false);
  p.Rim(mouth, kOutline);
  if (k.round2) {
    Region chin = p.New();
    chin.polygon({{44, 118}, {50, 120}, {47, 127}}).polygon({{64, 118}, {58, 120}, {61, 127}});
    p.Shaded(chin, kBone, Style(2, 5, 15));
  }
}

// Kind 6: huge bat ears, webbed wings, four eyes, a snout and long fangs.
void BatEared(Layer& l, const Look& k) {
  Painter p(l);
  const int lowest = k.body == kGrey ? 6 : 1;  // the white one stays pale even in shadow
  Region wings = p.New();
  wings.polygon({{26, 78}, {2, 62}, {0, 114}, {8, 106}, {14, 118}, {22, 106}, {30, 112}, {32, 96}});
  wings.polygon({{82, 78}, {106, 62}, {108, 114}, {100, 106}, {94, 118}, {86, 106}, {78, 112}, {76, 96}});
  p.Shaded(wings, k.accent, Style(5, 1, 10));
  for (int i = 0; i < 3; ++i) {  // wing bones
    Region bone = p.New();
    // The bones fan out from one joint beside the body to (2, 66), (12, 84) and (22, 102),
    // mirrored on the right, and are clipped so none sticks out of the webbing.
    bone.capsule({24, 84}, {2.0 + i * 10, 66.0 + i * 18}, 1.2, 0.8).capsule({84, 84}, {106.0 - i * 10, 66.0 + i * 18}, 1.2, 0.8);
    bone.clip(wings);
    p.Flat(bone, Shade(k.accent, 12));
  }
  Region ears = p.New();
  ears.polygon({{16, 64}, {44, 48}, {8, 0}}).polygon({{92, 64}, {64, 48}, {100, 0}});
  p.Shaded(ears, k.body, Style(7, lowest));
  Region membrane = p.New();
  membrane.polygon({{20, 56}, {38, 48}, {12, 12}}).polygon({{88, 56}, {70, 48}, {96, 12}});
  p.Shaded(membrane, kPink, Style(3, 2, 11));

  Region head = p.New();
  head.ellipse(54, 78, 36, 33);
  p.Shaded(head, k.body, Style(18, lowest));
  if (k.round2) {
    Region horns = p.New();
    // Unlike the big-eyed blob's horns these are painted after the head, so their roots show on
    // the forehead.
    horns.curve({44, 50}, {40, 36}, {46, 26}, 4, 1).curve({64, 50}, {68, 36}, {62, 26}, 4, 1);
    p.Shaded(horns, kBone, Style(3, 4, 15));
  }
  p.Eye(40, 72, 8, 7, k.iris, true, 0.4);
  p.Eye(68, 72, 8, 7, k.iris, true, -0.4);
  p.Eye(44, 59, 4, 3.5, k.iris, false);
  p.Eye(64, 59, 4, 3.5, k.iris, false);
  p.BrowPair({{28, 62}, {50, 68}, {50, 71}, {28, 67}}, k.body);

  Region snout = p.New();
  snout.ellipse(54, 88, 10, 6.5);
  p.Shaded(snout, k.round2 ? kPink : kBrown, Style(3, 3, 13));
  Region nostrils = p.New();
  nostrils.ellipse(50, 88, 1.8, 2.5).ellipse(58, 88, 1.8, 2.5);
  p.Flat(nostrils, kOutline);

  Region mouth = p.New();
  mouth.ellipse(54, 102, 20, 7);
  p.Flat(mouth, Dark(kRed));
  p.Rim(mouth, kOutline);
  Region fangs = p.New();
  // Not drawn with Teeth, which clips to the mouth: these fangs run to y 120, well below the
  // mouth's lower edge at 109.
  fangs.polygon({{40, 98}, {47, 98}, {43, 120}}).polygon({{61, 98}, {68, 98}, {65, 120}});
  p.Shaded(fangs, kBone, Style(2, 6, 15, 0.6));
}

// Kinds 0 and 7: the girl, a sorceress holding two glowing orbs; round 2 (the true last boss)
// wears blue, has silver hair, a crown and dark wings.
void Girl(Layer& l, const Look& k) {
  Painter p(l);
  // Hair and orbs take their colours from the round; the Look supplies the dress and the irises.
  const Ramp hair = k.round2 ? kGrey : kPurple;
  const Ramp orb = k.round2 ? kCyan : kMagenta;
  if (k.round2) {
    Region wings = p.New();
    wings.polygon({{46, 50}, {4, 8}, {0, 40}, {10, 44}, {2, 70}, {16, 70}, {12, 96}, {40, 70}});
    wings.polygon({{62, 50}, {104, 8}, {108, 40}, {98, 44}, {106, 70}, {92, 70}, {96, 96}, {68, 70}});
    p.Shaded(wings, kPurple, Style(6, 1, 9));
  }
  // Hair behind the body.
  Region hair_back = p.New();
  hair_back.ellipse(54, 30, 24, 24);
  hair_back.polygon({{32, 32}, {76, 32}, {86, 90}, {72, 84}, {66, 96}, {54, 70}, {42, 96}, {36, 84}, {22, 90}});
  p.Shaded(hair_back, hair, Style(8, 1, k.round2 ? 13 : 11));

  // Arms reaching down and out to the orbs.
  Region arms = p.New();
  arms.capsule({44, 56}, {18, 82}, 4.5, 3).capsule({64, 56}, {90, 82}, 4.5, 3);
  p.Shaded(arms, kSkin, Style(3, 4, 14));
  Region sleeves = p.New();
  // Painted over the arms to cover the shoulders and leave the forearms bare.
  sleeves.capsule({44, 56}, {34, 66}, 7, 5).capsule({64, 56}, {74, 66}, 7, 5);
  p.Shaded(sleeves, k.body, Style(4, 2, 13));

  // Dress: bodice, flared skirt, frilled hem, belt.
  Region legs = p.New();
  legs.capsule({47, 120}, {45, 132}, 4, 3.5).capsule({61, 120}, {63, 132}, 4, 3.5);
  p.Shaded(legs, k.round2 ? kBlue : kGrey, Style(3, 1, 6));
  Region shoes = p.New();
  shoes.ellipse(44, 134, 5.5, 3.5).ellipse(64, 134, 5.5, 3.5);
  p.Shaded(shoes, k.round2 ? kGold : kRed, Style(2, 2, 12));
  Region skirt = p.New();
  skirt.polygon({{44, 74}, {64, 74}, {96, 118}, {54, 126}, {12, 118}});
  // The scallops are part of the skirt region, so the hem gets one continuous wavy outline. They
  // run from x 16 to 92, alternating between y 119 and 120.
  for (int i = 0; i < 9; ++i) skirt.ellipse(16 + i * 9.5, 119 + (i % 2), 6, 6);
  p.Shaded(skirt, k.body, Style(14));
  Region folds = p.New();
  // The folds fan out from x 48 to 60 at the waist to 22 to 86 at the hem.
  for (int i = 0; i < 5; ++i) folds.capsule({48.0 + i * 3, 80}, {22.0 + i * 16, 118}, 0.5, 1.1);
  folds.clip(skirt);
  ShadeStyle fold_style = Style(1, 4, 8);
  fold_style.outline = false;
  p.Shaded(folds, k.body, fold_style);
  Region frill = p.New();
  for (int i = 0; i < 9; ++i) frill.ellipse(16 + i * 9.5, 122 + (i % 2), 5, 4);
  // Removes everything above y 119, so of the ellipses only a strip along the hem is left.
  frill.cut(Region(W, l.h).polygon({{0, 0}, {108, 0}, {108, 119}, {54, 119}, {0, 119}}));
  p.Shaded(frill, kGrey, Style(2, 9, 15, 0.6, 0.2));
  Region bodice = p.New();
  bodice.polygon({{42, 50}, {66, 50}, {62, 76}, {46, 76}});
  p.Shaded(bodice, k.body, Style(6));
  Region belt = p.New();
  // Covers the seam where the bodice, ending at y 76, overlaps the skirt, starting at 74.
  belt.rect(45, 72, 18, 4);
  p.Shaded(belt, kGold, Style(1.5, 5, 15));
  Region bow = p.New();
  bow.polygon({{54, 52}, {46, 48}, {46, 58}}).polygon({{54, 52}, {62, 48}, {62, 58}}).ellipse(54, 53, 2.5, 2.5);
  p.Shaded(bow, k.round2 ? kGold : kPink, Style(2, 4, 15));

  // Glowing orbs with a ring of sparks.
  Region orbs = p.New();
  orbs.ellipse(14, 88, 11, 11).ellipse(94, 88, 11, 11);
  p.Shaded(orbs, orb, Style(10, 4, 15, 0.45, 0.9));
  Region core = p.New();
  // Both cores are shifted 2 pixels up and to the left, as if lit from the same side, so they are
  // not mirror images.
  core.ellipse(12, 86, 4, 4).ellipse(92, 86, 4, 4);
  ShadeStyle glow = Style(3, 12, 15, 0.9, 0.2);
  glow.outline = false;
  p.Shaded(core, orb, glow);
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4 + 0.3;
    for (int side = 0; side < 2; ++side) {
      // Radius 14 puts the sparks 3 pixels outside the orbs and just fits the picture: the
      // outermost ones truncate to column 0 on the left and 107 on the right.
      const int x = static_cast<int>((side ? 94 : 14) + std::cos(a) * 14), y = static_cast<int>(88 + std::sin(a) * 14);
      p.Dot(x, y, Shade(orb, 14));
    }
  }
  Region hands = p.New();
  // After the orbs, so the hands rest on top of them.
  hands.ellipse(19, 80, 3.5, 3).ellipse(89, 80, 3.5, 3);
  p.Shaded(hands, kSkin, Style(2, 5, 14));

  // Neck, face, fringe, eyes.
  Region neck = p.New();
  neck.rect(51, 42, 6, 9);
  p.Shaded(neck, kSkin, Style(2, 3, 11));
  Region face = p.New();
  face.ellipse(54, 31, 15, 16);
  p.Shaded(face, kSkin, Style(8, 5, 15, 0.45, 0.1));
  Region fringe = p.New();
  fringe.polygon({{38, 30}, {40, 14}, {54, 8}, {68, 14}, {70, 30}, {66, 22}, {62, 28}, {58, 20}, {54, 27}, {50, 20},
                  {46, 28}, {42, 22}});
  fringe.ellipse(54, 18, 17, 11);
  // The ellipse added for the crown of the head fills the gaps between the strands again, down to
  // y 29. This cut follows the same zigzag as the polygon above to reopen them, so the two point
  // lists must be changed together.
  fringe.cut(Region(W, l.h).polygon({{38, 30}, {42, 22}, {46, 28}, {50, 20}, {54, 27}, {58, 20}, {62, 28}, {66, 22},
                                       {70, 30}, {70, 40}, {38, 40}}));
  p.Shaded(fringe, hair, Style(6, 2, k.round2 ? 15 : 12));
  if (k.round2) {
    Region crown = p.New();
    crown.polygon({{42, 10}, {45, 1}, {48, 7}, {54, 0}, {60, 7}, {63, 1}, {66, 10}});
    p.Shaded(crown, kGold, Style(2, 5, 15, 0.5, 0.8));
    p.Dot(54, 6, Shade(kRed, 12));
  } else {
    Region ribbon = p.New();
    ribbon.polygon({{65, 10}, {56, 3}, {57, 16}}).polygon({{65, 10}, {75, 3}, {74, 16}}).ellipse(65, 10, 3, 3);
    p.Shaded(ribbon, kRed, Style(2, 3, 14));
  }
  // Eyes: tall and glowing, with heavy lids slanting down towards the nose.
  for (int side = 0; side < 2; ++side) {
    // The centres lie on half pixels, 6.5 either side of the axis; the casts below truncate them
    // to columns 47 and 60.
    const double ex = side ? 60.5 : 47.5;
    Region white = p.New();
    white.ellipse(ex, 33, 3.6, 4.4);
    p.Flat(white, Shade(kGrey, 14));
    Region iris = p.New();
    iris.ellipse(ex, 34, 2.6, 3.6).clip(white);
    p.Flat(iris, Shade(k.iris, 10));
    p.Dot(static_cast<int>(ex), 34, kBlack);
    p.Dot(static_cast<int>(ex), 35, kBlack);
    p.Dot(static_cast<int>(ex) - 1, 32, Shade(kGrey, 15));
    p.Rim(white, kOutline);
    for (int i = 0; i < 9; ++i) {
      // Counts from the inner corner outwards on both sides: 51 down to 43 on the left, 56 up to
      // 64 on the right. The lid drops from y 29 at the outer end to 30 and then 31 at i = 0, and
      // the second dot makes it two pixels thick.
      const int x = side ? static_cast<int>(ex) - 4 + i : static_cast<int>(ex) + 4 - i;
      const int y = 29 + (8 - i) / 4;  // lower at the inner corner
      p.Dot(x, y, kOutline);
      p.Dot(x, y - 1, kOutline);
    }
  }
  // A thin cruel smile.
  for (int x = 50; x <= 58; ++x) p.Dot(x, x == 50 || x == 58 ? 39 : 40, Shade(kRed, 4));
  p.Dot(52, 41, Shade(kGrey, 15));
}

}  // namespace

// Entries 1 to 6 and 7 to 12 are the same six creatures in the same order, and the girl has the
// two ends. Round 2, kind 2 is 6 + 2 = 8, the armed TongueEared; round 2, kind 7 is 13. The order
// of the cases must stay in step with that formula and with kBossHeight.
Layer DrawBoss(int entry) {
  if (entry < 0 || entry >= kBossCount) throw std::out_of_range("boss entry");
  // Reads the height table only after the range check. The layer starts white because MaskOf
  // treats white as outside the creature.
  Layer l(W, kBossHeight[entry], kWhite);
  switch (entry) {
    case 0: Girl(l, {kRed, kPink, kRed, false}); break;
    case 1: BigEyedBlob(l, {kRed, kRed, kYellow, false}); break;
    case 2: TongueEared(l, {kYellow, kPink, kRed, false}); break;
    case 3: CyclopsBlob(l, {kBlue, kPurple, kRed, false}); break;
    case 4: HornEared(l, {kMagenta, kPurple, kYellow, false}); break;
    case 5: SlimeBlob(l, {kGreen, kGreen, kYellow, false}); break;
    case 6: BatEared(l, {kOrange, kBrown, kRed, false}); break;
    case 7: BigEyedBlob(l, {kMagenta, kMagenta, kGreen, true}); break;
    case 8: TongueEared(l, {kGreen, kPink, kYellow, true}); break;
    case 9: CyclopsBlob(l, {kOrange, kRed, kGreen, true}); break;
    case 10: HornEared(l, {kBlue, kCyan, kYellow, true}); break;
    case 11: SlimeBlob(l, {kCyan, kBlue, kMagenta, true}); break;
    case 12: BatEared(l, {kGrey, kPurple, kRed, true}); break;
    case 13: Girl(l, {kBlue, kCyan, kCyan, true}); break;
  }
  return l;
}

}  // namespace atlasgen
