// Palette, layers of palette indices, shape regions and the shading that makes the art.
// Everything is deterministic: the same program always writes the same atlas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace atlasgen {

struct Rgb {
  uint8_t r, g, b;
};

// Fixed palette indices.  Index 1 is the only pure white: it means "outside the shape"
// in masked pictures, so no shape ever uses it.
inline constexpr uint8_t kBlack = 0;
inline constexpr uint8_t kWhite = 1;
inline constexpr uint8_t kOutline = 2;  // very dark violet, the outline of every shape

// Colour ramps: 16 shades each, 0 darkest, 15 a near-white highlight.
enum Ramp : int {
  kGrey, kRed, kOrange, kYellow, kGreen, kCyan, kBlue, kMagenta,
  kPurple, kSkin, kBrown, kPink, kBone, kGold, kRampCount
};
inline constexpr int kShades = 16;
inline constexpr int kFirstRampIndex = 16;

uint8_t Shade(Ramp ramp, int shade);  // clamps shade to 0..15
const std::array<Rgb, 256>& Palette();

// Small deterministic generator (xorshift), so no library distribution decides the art.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next();
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t state_;
};

// A rectangle of palette indices.
struct Layer {
  Layer(int w, int h, uint8_t fill);
  int w, h;
  std::vector<uint8_t> px;
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  void set(int x, int y, uint8_t c) {
    if (inside(x, y)) at(x, y) = c;
  }
  void blit(const Layer& src, int dx, int dy);                   // every pixel
  void blitOver(const Layer& src, int dx, int dy, uint8_t skip);  // pixels != skip
  void copyFrom(const Layer& src, int sx, int sy, int w, int h, int dx, int dy);
};

struct Pt {
  double x, y;
};

// A set of pixels of a w by h area; shapes are built from primitives and combined.
struct Region {
  Region(int w, int h) : w(w), h(h), in(static_cast<size_t>(w) * h, 0) {}
  int w, h;
  std::vector<uint8_t> in;
  bool has(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && in[static_cast<size_t>(y) * w + x]; }
  void put(int x, int y, bool v = true) {
    if (x >= 0 && y >= 0 && x < w && y < h) in[static_cast<size_t>(y) * w + x] = v;
  }
  bool empty() const;

  Region& ellipse(double cx, double cy, double rx, double ry, bool add = true);
  Region& polygon(const std::vector<Pt>& pts, bool add = true);
  Region& capsule(Pt a, Pt b, double r0, double r1, bool add = true);  // tapered thick line
  // A quadratic curve a -> b bent towards c, drawn as a tapered stroke.
  Region& curve(Pt a, Pt c, Pt b, double r0, double r1, bool add = true);
  Region& rect(int x, int y, int rw, int rh, bool add = true);
  Region& unite(const Region& o);
  Region& cut(const Region& o);
  Region& clip(const Region& o);
  Region& mirrorX();  // adds the left-right mirror image about the area's centre
};

struct ShadeStyle {
  double depth = 14;       // how far in from the edge the surface rises (pixels)
  double ambient = 0.28;   // light level facing away from the light
  double gloss = 0.35;     // strength of the specular highlight
  bool outline = true;     // dark rim on the region's border
  int maxShade = 15;
  int minShade = 1;
};

// Paints the region inflated into a lit surface (light from the upper left), with an
// ordered dither between neighbouring shades, and optionally a dark outline.
void PaintShaded(Layer& layer, const Region& region, Ramp ramp, const ShadeStyle& style = {}, int ox = 0,
                 int oy = 0);
void PaintFlat(Layer& layer, const Region& region, uint8_t colour, int ox = 0, int oy = 0);
// Pixels of the region next to pixels outside it.
void PaintRim(Layer& layer, const Region& region, uint8_t colour, int ox = 0, int oy = 0);

// Pixels that differ from `background` get a one-pixel ring of `ring` colour around them.
void Halo(Layer& layer, uint8_t background, uint8_t ring);

}  // namespace atlasgen
