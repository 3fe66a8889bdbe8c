/*
 * Turns shapes into pixels of palette indices. A Region gathers pixels from primitives and set
 * operations; PaintShaded then measures how deep each pixel lies, makes a height field from that,
 * lights it and writes ramp shades into a Layer. BuildPalette and Shade share one index layout, so
 * a change to one must be made in the other. Writes through set and put drop coordinates outside
 * the area, while at checks nothing.
 */
#include "tools/atlasgen/paint.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace atlasgen {
namespace {

// Mid-tone of every ramp; shades run from a violet-tinted shadow through it to near white.
constexpr Rgb kRampBase[kRampCount] = {
    {150, 150, 165},  // grey
    {225, 40, 45},    // red
    {245, 130, 30},   // orange
    {245, 215, 40},   // yellow
    {55, 195, 65},    // green
    {40, 205, 230},   // cyan
    {55, 95, 235},    // blue
    {220, 50, 205},   // magenta
    {125, 60, 185},   // purple
    {240, 190, 160},  // skin
    {135, 80, 40},    // brown
    {245, 125, 165},  // pink
    {220, 210, 180},  // bone
    {235, 175, 50},   // gold
};

// The result must fit 0..255 before the cast; all ramp end points do, and t stays within 0..1.
uint8_t Lerp(double a, double b, double t) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); }

// Ramp r, shade s sits at 16 + 16 * r + s, so the 14 ramps fill 16..239. Unassigned entries stay
// black.
std::array<Rgb, 256> BuildPalette() {
  std::array<Rgb, 256> p{};
  for (auto& c : p) c = {0, 0, 0};
  p[kWhite] = {255, 255, 255};
  p[kOutline] = {22, 10, 34};
  for (int r = 0; r < kRampCount; ++r) {
    const Rgb base = kRampBase[r];
    const double dark[3] = {base.r * 0.16 + 14, base.g * 0.12 + 6, base.b * 0.2 + 34};
    const double mid[3] = {double(base.r), double(base.g), double(base.b)};
    double hi[3];
    // The cap matters for bright channels: 245 would give 250.46. It also keeps every ramp colour
    // distinct from pure white.
    for (int k = 0; k < 3; ++k) hi[k] = std::min(250.0, mid[k] + (252 - mid[k]) * 0.78);
    for (int s = 0; s < kShades; ++s) {
      // Shade 9 gives t = 0.6, exactly the base colour; 0 is the dark end and 15 the highlight.
      const double t = s / 15.0;
      uint8_t ch[3];
      for (int k = 0; k < 3; ++k)
        ch[k] = t <= 0.6 ? Lerp(dark[k], mid[k], t / 0.6) : Lerp(mid[k], hi[k], (t - 0.6) / 0.4);
      p[kFirstRampIndex + r * kShades + s] = {ch[0], ch[1], ch[2]};
    }
  }
  return p;
}

// Squared Euclidean distance transform of one line (lower envelope of parabolas).
void Edt1d(const std::vector<double>& f, std::vector<double>& d) {
  // v lists the centres of the parabolas on the envelope, and parabola k is lowest from z[k] to
  // z[k + 1]. The line must have at least one element. For example, f = {0, 1e12, 1e12, 0} gives d
  // = {0, 1, 1, 0}.
  const int n = static_cast<int>(f.size());
  std::vector<int> v(n);
  std::vector<double> z(n + 1);
  int k = 0;
  v[0] = 0;
  // This sentinel ends the popping loop below at k = 0, because no finite crossing is less than or
  // equal to it.
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  // Position where the parabolas centred on q and p meet; with f zero at both, 3 and 1 meet at 2.
  auto cross = [&](int q, int p) { return ((f[q] + q * q) - (f[p] + p * p)) / (2.0 * q - 2.0 * p); };
  for (int q = 1; q < n; ++q) {
    double s = cross(q, v[k]);
    // If the new parabola wins before the top one even starts, the top one is nowhere lowest and
    // is dropped.
    while (s <= z[k]) {
      --k;
      s = cross(q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  // q only rises, so k never has to move back and the lookup stays linear.
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    d[q] = (q - v[k]) * (q - v[k]) + f[v[k]];
  }
}

// Distance of every inside pixel to the nearest outside pixel (the area's border counts as outside).
std::vector<double> DistanceInside(const Region& r) {
  // One extra pixel on each side forms a ring of outside pixels, hence the offsets of 1 when
  // reading and writing.
  const int w = r.w + 2, h = r.h + 2;
  // Large but finite: with real infinities, cross would subtract one from another and yield NaN.
  const double inf = 1e12;
  std::vector<double> g(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g[static_cast<size_t>(y) * w + x] = r.has(x - 1, y - 1) ? inf : 0;
  std::vector<double> f, d;
  f.resize(w);
  d.resize(w);
  // Squared distances split by axis: rows first leave the squared horizontal distance, then the
  // columns add the vertical part. The root must wait until both are done. A filled 3 by 3 area
  // gives 2 at its centre and 1 elsewhere.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) f[x] = g[static_cast<size_t>(y) * w + x];
    Edt1d(f, d);
    for (int x = 0; x < w; ++x) g[static_cast<size_t>(y) * w + x] = d[x];
  }
  f.resize(h);
  d.resize(h);
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) f[y] = g[static_cast<size_t>(y) * w + x];
    Edt1d(f, d);
    for (int y = 0; y < h; ++y) g[static_cast<size_t>(y) * w + x] = d[y];
  }
  std::vector<double> out(static_cast<size_t>(r.w) * r.h);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) out[static_cast<size_t>(y) * r.w + x] = std::sqrt(g[static_cast<size_t>(y + 1) * w + x + 1]);
  return out;
}

// Ordered dither thresholds, each of 0..15 once per 4 by 4 tile.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

double PointSegmentDistance(Pt p, Pt a, Pt b, double* t_out) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A segment of zero length counts as the point a, which avoids dividing by zero.
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  *t_out = t;
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

const std::array<Rgb, 256>& Palette() {
  static const std::array<Rgb, 256> palette = BuildPalette();
  return palette;
}

uint8_t Shade(Ramp ramp, int shade) {
  return static_cast<uint8_t>(kFirstRampIndex + ramp * kShades + std::clamp(shade, 0, kShades - 1));
}

// A non-zero state never becomes zero, and zero would repeat forever, so the constructor replaces
// a zero seed. Changing a shift or the order changes all art drawn from the sequence.
uint32_t Rng::Next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

Layer::Layer(int w, int h, uint8_t fill) : w(w), h(h), px(static_cast<size_t>(w) * h, fill) {}

void Layer::blit(const Layer& src, int dx, int dy) {
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x) set(dx + x, dy + y, src.at(x, y));
}

void Layer::blitOver(const Layer& src, int dx, int dy, uint8_t skip) {
  for (int y = 0; y < src.h; ++y)
    for (int x = 0; x < src.w; ++x)
      if (src.at(x, y) != skip) set(dx + x, dy + y, src.at(x, y));
}

// Source pixels outside src are skipped, leaving the destination as it was.
void Layer::copyFrom(const Layer& src, int sx, int sy, int cw, int ch, int dx, int dy) {
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x)
      if (src.inside(sx + x, sy + y)) set(dx + x, dy + y, src.at(sx + x, sy + y));
}

bool Region::empty() const { return std::none_of(in.begin(), in.end(), [](uint8_t v) { return v != 0; }); }

Region& Region::ellipse(double cx, double cy, double rx, double ry, bool add) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Pixels are tested at their centres, so cx = 8 is symmetric in a 16-wide area. Both radii
      // must be non-zero.
      const double ex = (x + 0.5 - cx) / rx, ey = (y + 0.5 - cy) / ry;
      if (ex * ex + ey * ey <= 1.0) put(x, y, add);
    }
  return *this;
}

Region& Region::polygon(const std::vector<Pt>& pts, bool add) {
  // Even-odd rule at pixel centres.
  for (int y = 0; y < h; ++y) {
    const double py = y + 0.5;
    for (int x = 0; x < w; ++x) {
      const double px = x + 0.5;
      bool inside = false;
      // j trails i by one and starts at the last point, which closes the outline. An empty list
      // never enters the loop.
      for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const Pt a = pts[i], b = pts[j];
        // Comparing with > on both ends counts a vertex on the scanline once, and skips horizontal
        // edges before the division by b.y - a.y.
        if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x) inside = !inside;
      }
      if (inside) put(x, y, add);
    }
  }
  return *this;
}

Region& Region::capsule(Pt a, Pt b, double r0, double r1, bool add) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double t;
      const double d = PointSegmentDistance({x + 0.5, y + 0.5}, a, b, &t);
      if (d <= r0 + (r1 - r0) * t) put(x, y, add);
    }
  return *this;
}

// The curve is pulled towards c without passing through it in general: halfway it is at a/4 + c/2
// + b/4.
Region& Region::curve(Pt a, Pt c, Pt b, double r0, double r1, bool add) {
  constexpr int kSteps = 24;
  Pt prev = a;
  for (int i = 1; i <= kSteps; ++i) {
    const double t = double(i) / kSteps, u = 1 - t;
    const Pt p{u * u * a.x + 2 * u * t * c.x + t * t * b.x, u * u * a.y + 2 * u * t * c.y + t * t * b.y};
    // Each piece starts with the radius the previous one ended with, so the taper has no steps.
    // From 6 to 0, piece 12 runs from 3.25 to 3.
    const double ra = r0 + (r1 - r0) * (i - 1) / kSteps, rb = r0 + (r1 - r0) * t;
    capsule(prev, p, ra, rb, add);
    prev = p;
  }
  return *this;
}

Region& Region::rect(int x0, int y0, int rw, int rh, bool add) {
  for (int y = y0; y < y0 + rh; ++y)
    for (int x = x0; x < x0 + rw; ++x) put(x, y, add);
  return *this;
}

// Pixels are matched by array index, so both regions need the same width and height; cut and clip
// rely on this too.
Region& Region::unite(const Region& o) {
  for (size_t i = 0; i < in.size(); ++i) in[i] = in[i] || o.in[i];
  return *this;
}

Region& Region::cut(const Region& o) {
  for (size_t i = 0; i < in.size(); ++i) in[i] = in[i] && !o.in[i];
  return *this;
}

Region& Region::clip(const Region& o) {
  for (size_t i = 0; i < in.size(); ++i) in[i] = in[i] && o.in[i];
  return *this;
}

Region& Region::mirrorX() {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x) {
      // Both sides are read before either is written, so the result is the union of the shape and
      // its mirror image. An odd width leaves the middle column alone.
      const bool v = has(x, y) || has(w - 1 - x, y);
      put(x, y, v);
      put(w - 1 - x, y, v);
    }
  return *this;
}

void PaintShaded(Layer& layer, const Region& region, Ramp ramp, const ShadeStyle& style, int ox, int oy) {
  const std::vector<double> dist = DistanceInside(region);
  // At least 1, since the distances are divided by it.
  const double depth = std::max(1.0, style.depth);
  // Height field: a rounded profile rising from the rim, then box-blurred so that the ridge
  // along the shape's middle does not show as a crease.
  const int w = region.w, h = region.h;
  std::vector<double> hf(static_cast<size_t>(w) * h, 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (region.has(x, y)) {
        const double d = std::min(dist[static_cast<size_t>(y) * w + x], depth) / depth;
        // Quarter-circle profile: steep at the rim, flat from depth inwards. With depth 14, a
        // pixel 7 deep rises to about 12.1.
        hf[static_cast<size_t>(y) * w + x] = depth * std::sqrt(std::max(0.0, 1.0 - (1.0 - d) * (1.0 - d)));
      }
  const int blur = std::max(1, static_cast<int>(depth / 5));
  std::vector<double> tmp(hf.size());
  // Each pass blurs rows into tmp and columns back into hf. Clamped coordinates repeat the edge
  // pixels, so the divisor is always the full window, 5 for depth 14.
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0;
        for (int k = -blur; k <= blur; ++k) s += hf[static_cast<size_t>(y) * w + std::clamp(x + k, 0, w - 1)];
        tmp[static_cast<size_t>(y) * w + x] = s / (2 * blur + 1);
      }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0;
        for (int k = -blur; k <= blur; ++k) s += tmp[static_cast<size_t>(std::clamp(y + k, 0, h - 1)) * w + x];
        hf[static_cast<size_t>(y) * w + x] = s / (2 * blur + 1);
      }
  }
  auto height = [&](int x, int y) {
    return hf[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
  };
  // y grows downwards, so negative x and y point to the upper left; z points at the viewer. The
  // vector is not of unit length, hence the divisions by ll.
  const double lx = -0.5, ly = -0.62, lz = 0.6;
  const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
  for (int y = 0; y < region.h; ++y)
    for (int x = 0; x < region.w; ++x) {
      if (!region.has(x, y)) continue;
      const double gx = (height(x + 1, y) - height(x - 1, y)) * 0.5;
      const double gy = (height(x, y + 1) - height(x, y - 1)) * 0.5;
      // The normal of a height surface is (-slope x, -slope y, 1), so flat parts face the viewer.
      double nx = -gx, ny = -gy, nz = 1.0;
      const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= nl, ny /= nl, nz /= nl;
      const double ndl = (nx * lx + ny * ly + nz * lz) / ll;
      const double diffuse = std::max(0.0, ndl);
      const double rz = 2 * ndl * nz - lz / ll;  // reflected light towards the viewer
      const double highlight = std::pow(std::max(0.0, rz), 14.0);
      double light = style.ambient + (1.0 - style.ambient) * diffuse * 0.85 + style.gloss * highlight;
      light = std::clamp(light, 0.0, 1.0);
      // With the default style a flat part gets light of about 0.65, hence level 10.08: shade 10,
      // with one pixel in 16 dithered up to 11.
      const double level = style.minShade + light * (style.maxShade - style.minShade);
      // Offsets run from -0.47 to 0.47 and average zero, so dithering keeps the mean brightness.
      // Adding ox and oy ties the pattern to the layer, so it continues across separately painted
      // regions.
      const double dither = (kBayer[(y + oy) & 3][(x + ox) & 3] - 7.5) / 16.0;
      const int shade = std::clamp(static_cast<int>(std::floor(level + dither + 0.5)), style.minShade, style.maxShade);
      layer.set(ox + x, oy + y, Shade(ramp, shade));
    }
  // Must follow the shading, which would otherwise paint over the rim.
  if (style.outline) PaintRim(layer, region, kOutline, ox, oy);
}

void PaintFlat(Layer& layer, const Region& region, uint8_t colour, int ox, int oy) {
  for (int y = 0; y < region.h; ++y)
    for (int x = 0; x < region.w; ++x)
      if (region.has(x, y)) layer.set(ox + x, oy + y, colour);
}

// The rim lies inside the region, so the shape does not grow. Only the four direct neighbours
// count, and the area's border counts as outside.
void PaintRim(Layer& layer, const Region& region, uint8_t colour, int ox, int oy) {
  for (int y = 0; y < region.h; ++y)
    for (int x = 0; x < region.w; ++x)
      if (region.has(x, y) &&
          (!region.has(x - 1, y) || !region.has(x + 1, y) || !region.has(x, y - 1) || !region.has(x, y + 1)))
        layer.set(ox + x, oy + y, colour);
}

void Halo(Layer& layer, uint8_t background, uint8_t ring) {
  // Neighbours are read from an unchanged copy; otherwise fresh ring pixels would count as shape
  // and the ring would spread. Diagonal neighbours count here, and the ring replaces background
  // only.
  const Layer copy = layer;
  for (int y = 0; y < layer.h; ++y)
    for (int x = 0; x < layer.w; ++x) {
      if (copy.at(x, y) != background) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx)
          if (copy.inside(x + dx, y + dy) && copy.at(x + dx, y + dy) != background) near = true;
      if (near) layer.at(x, y) = ring;
    }
}

}  // namespace atlasgen
