#include "platform/gfx/bitmap.h"

#include <algorithm>
#include <cstring>

namespace gfx {

Bitmap::Bitmap(int width, int height, Pixel fill) {
  // A negative size makes an empty bitmap rather than a huge allocation.
  if (width <= 0 || height <= 0) return;
  width_ = width;
  height_ = height;
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
}

namespace {

struct Span {
  int dx, dy, sx, sy, w, h;
};

// Clips one axis of the transfer: [d, d + n) in a destination of size dn and
// [s, s + n) in a source of size sn.  64-bit so that extreme arguments cannot overflow.
bool ClipAxis(int64_t& d, int64_t& s, int64_t& n, int64_t dn, int64_t sn) {
  if (n <= 0) return false;
  const int64_t lead = std::max({int64_t{0}, -d, -s});
  d += lead;
  s += lead;
  n -= lead;
  n = std::min({n, dn - d, sn - s});
  return n > 0;
}

bool Clip(const Bitmap& dst, int dx, int dy, int w, int h, const Bitmap& src, int sx, int sy,
          Span& out) {
  int64_t x0 = dx, y0 = dy, sx0 = sx, sy0 = sy, nw = w, nh = h;
  if (!ClipAxis(x0, sx0, nw, dst.width(), src.width())) return false;
  if (!ClipAxis(y0, sy0, nh, dst.height(), src.height())) return false;
  out = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(sx0),
         static_cast<int>(sy0), static_cast<int>(nw), static_cast<int>(nh)};
  return true;
}

// One row of the raster operation.  d and s do not overlap here.
template <Rop R>
inline void RowOp(Pixel* __restrict d, const Pixel* __restrict s, int n) {
  if constexpr (R == Rop::SrcCopy) {
    std::memcpy(d, s, static_cast<size_t>(n) * sizeof(Pixel));
  } else {
    for (int i = 0; i < n; ++i) d[i] = R == Rop::SrcErase ? (s[i] & ~d[i]) : (s[i] ^ d[i]);
  }
}

// The rectangle row by row, for bitmaps that are not the same.
template <Rop R>
void Rows(Bitmap& dst, const Bitmap& src, const Span& c) {
  Pixel* d = dst.row(c.dy) + c.dx;
  const Pixel* s = src.row(c.sy) + c.sx;
  const size_t dstride = static_cast<size_t>(dst.width()), sstride = static_cast<size_t>(src.width());
  for (int y = 0; y < c.h; ++y, d += dstride, s += sstride) RowOp<R>(d, s, c.w);
}

void RowOp(Pixel* d, const Pixel* s, int n, Rop rop) {
  switch (rop) {
    case Rop::SrcCopy: return RowOp<Rop::SrcCopy>(d, s, n);
    case Rop::SrcErase: return RowOp<Rop::SrcErase>(d, s, n);
    case Rop::SrcInvert: return RowOp<Rop::SrcInvert>(d, s, n);
  }
}

}  // namespace

void BitBlt(Bitmap& dst, int dx, int dy, int w, int h, const Bitmap& src, int sx, int sy, Rop rop) {
  Span c;
  if (!Clip(dst, dx, dy, w, h, src, sx, sy, c)) return;
  if (&dst != &src) {
    switch (rop) {
      case Rop::SrcCopy: return Rows<Rop::SrcCopy>(dst, src, c);
      case Rop::SrcErase: return Rows<Rop::SrcErase>(dst, src, c);
      case Rop::SrcInvert: return Rows<Rop::SrcInvert>(dst, src, c);
    }
    return;
  }
  // Within one bitmap the result is as if the source were read whole before writing:
  // rows run away from the overlap; a row onto itself goes through a small buffer in
  // chunks taken away from the overlap.  Nothing is allocated.
  const bool upward = c.dy > c.sy;
  for (int i = 0; i < c.h; ++i) {
    const int y = upward ? c.h - 1 - i : i;
    Pixel* d = dst.row(c.dy + y) + c.dx;
    const Pixel* s = src.row(c.sy + y) + c.sx;
    if (c.dy != c.sy) {
      RowOp(d, s, c.w, rop);
      continue;
    }
    constexpr int kChunk = 256;
    Pixel buffer[kChunk];
    const bool rightward = c.dx > c.sx;
    for (int done = 0; done < c.w; done += kChunk) {
      const int n = std::min(kChunk, c.w - done);
      const int at = rightward ? c.w - done - n : done;
      std::memcpy(buffer, s + at, static_cast<size_t>(n) * sizeof(Pixel));
      RowOp(d + at, buffer, n, rop);
    }
  }
}

Pixel GetPixel(const Bitmap& bitmap, int x, int y) {
  if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height()) return kInvalidPixel;
  return bitmap.row(y)[x];
}

}  // namespace gfx
