// A tiny painter for the demo's pictures: a premultiplied float canvas, shapes
// given as signed distance functions (negative inside, in pixels) so that
// every edge is anti-aliased the same way, and value noise for texture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit.h"

namespace paint {

// Straight-alpha colour with channels meant to lie in 0..1 and alpha opaque by default; the canvas
// holds premultiplied values, and Blend does the multiplying.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
};
// Unpacks 0xRRGGBB into channels, so 0xFF8000 gives r = 1, g = 128/255 ≈ 0.502 and b = 0; bits
// above the low 24 are ignored.
inline Rgba Hex(uint32_t rgb, float a = 1.0f) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}
// Interpolates every channel, alpha included; t is not clamped, so t = 1.5 extrapolates past q.
inline Rgba Mix(const Rgba& p, const Rgba& q, float t) {
  return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}
inline Rgba Scale(const Rgba& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// Hermite smoothstep: with e0 = 0, e1 = 2 and x = 1, t = 0.5 and the result is 0.5; x outside the
// edges gives 0 or 1.
inline float Smooth(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Premultiplied colour per pixel.
struct Canvas {
  int w = 0, h = 0;
  std::vector<float> px;  // r, g, b, a
  // A new canvas is fully transparent, since all premultiplied values start at zero.
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0.0f) {}
  // Has no bounds check: Fill clamps its box to the canvas and Draw skips pixels outside it before
  // calling this.
  float* At(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
  // Source-over with the source colour c (straight alpha) times coverage.
  void Blend(int x, int y, const Rgba& c, float cov) {
    // Effective alpha is colour alpha times coverage: a = 1 with cov = 0.25 adds 25% of the colour
    // and keeps 75% of what is there.
    float a = c.a * cov;
    if (a <= 0) return;
    float* d = At(x, y);
    float k = 1 - a;
    d[0] = c.r * a + d[0] * k;
    d[1] = c.g * a + d[1] * k;
    d[2] = c.b * a + d[2] * k;
    d[3] = a + d[3] * k;
  }
  // Composites another premultiplied canvas with its top-left at (ox, oy), source over; its pixels
  // are already premultiplied, so only the destination is scaled. Pixels falling outside this
  // canvas are dropped.
  void Draw(const Canvas& src, int ox, int oy) {
    for (int y = 0; y < src.h; ++y) {
      int dy = y + oy;
      if (dy < 0 || dy >= h) continue;
      for (int x = 0; x < src.w; ++x) {
        int dx = x + ox;
        if (dx < 0 || dx >= w) continue;
        const float* s = &src.px[(static_cast<size_t>(y) * src.w + x) * 4];
        float* d = At(dx, dy);
        float k = 1 - s[3];
        for (int i = 0; i < 4; ++i) d[i] = s[i] + d[i] * k;
      }
    }
  }
  // Packs each pixel as 8-bit ARGB. With alpha the colour is un-premultiplied first: premultiplied
  // r = 0.25 at a = 0.5 becomes 0.5, stored as 128. Fully transparent pixels come out black.
  bool Save(const std::string& path, bool alpha) const {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.size(); ++i) {
      const float* p = &px[i * 4];
      float a = Clamp01(p[3]);
      float inv = a > 0 ? 1.0f / a : 0.0f;
      if (!alpha) inv = 1.0f;  // an opaque picture keeps its colour over black
      auto ch = [&](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v * inv) * 255.0f)); };
      uint32_t A = alpha ? static_cast<uint32_t>(std::lround(a * 255.0f)) : 255u;
      out[i] = (A << 24) | (ch(p[0]) << 16) | (ch(p[1]) << 8) | ch(p[2]);
    }
    return kit::WritePng(path, out.data(), w, h, alpha);
  }
};

// Fills every pixel whose centre-distance sdf(x, y) is below 0.5, coverage by
// distance; colour(x, y, d) may shade by position and depth inside the shape.
template <class Sdf, class Col>
void Fill(Canvas& c, float x0, float y0, float x1, float y1, Sdf sdf, Col colour) {
  // The box grows by 2 pixels on each side so the anti-aliased fringe, where the distance is still
  // below 0.5, gets drawn, and it is then clamped to the canvas.
  int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 2);
  int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 2);
  int ix1 = std::min(c.w - 1, static_cast<int>(std::ceil(x1)) + 2);
  int iy1 = std::min(c.h - 1, static_cast<int>(std::ceil(y1)) + 2);
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      float fx = x + 0.5f, fy = y + 0.5f;
      float d = sdf(fx, fy);
      // Coverage falls linearly across one pixel: d = -0.5 or less gives 1, d = 0 on the edge
      // gives 0.5, and d = 0.5 or more gives nothing.
      float cov = Clamp01(0.5f - d);
      if (cov > 0) c.Blend(x, y, colour(fx, fy, d), cov);
    }
}
template <class Sdf>
void FillSolid(Canvas& c, float x0, float y0, float x1, float y1, Sdf sdf, Rgba col) {
  Fill(c, x0, y0, x1, y1, sdf, [&](float, float, float) { return col; });
}

// Distance functions.
inline float SdCircle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
// Approximates the distance by the normalised value k - 1 over its gradient length; at the centre
// the gradient vanishes, so it returns minus the smaller radius.
inline float SdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  float dx = (x - cx) / rx, dy = (y - cy) / ry;
  float k = std::sqrt(dx * dx + dy * dy);
  // First-order distance: the value divided by its gradient length.
  float gx = dx / rx, gy = dy / ry;
  float g = std::sqrt(gx * gx + gy * gy);
  return g > 1e-6f ? (k - 1) * k / g : -std::min(rx, ry);
}
// A rounded box with half sizes hw and hh whose corners have radius r; the half sizes include the
// rounding.
inline float SdBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
  float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - r;
}
inline float SdSegment(float x, float y, float ax, float ay, float bx, float by, float r) {
  float px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
  // The projection is clamped to the segment's ends, and the max keeps a zero-length segment from
  // dividing by zero, which turns it into a disc of radius r.
  float t = Clamp01((px * vx + py * vy) / std::max(1e-6f, vx * vx + vy * vy));
  return std::hypot(px - vx * t, py - vy * t) - r;
}
// Polygon (any winding), exact distance.
inline float SdPolygon(float x, float y, const std::vector<float>& pts) {
  size_t n = pts.size() / 2;
  float d = 1e30f;
  bool inside = false;
  // j trails i, so each edge runs from the previous vertex to the current one, and the first edge
  // closes the shape from the last vertex. Every crossing to the right flips inside (even-odd).
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    float ax = pts[2 * j], ay = pts[2 * j + 1], bx = pts[2 * i], by = pts[2 * i + 1];
    d = std::min(d, SdSegment(x, y, ax, ay, bx, by, 0));
    if (((by > y) != (ay > y)) && (x < (ax - bx) * (y - by) / (ay - by) + bx)) inside = !inside;
  }
  return inside ? -d : d;
}
// Treats pts as a chain of consecutive segments; with fewer than two points it returns 1e30, so
// nothing is filled.
inline float SdPolyline(float x, float y, const std::vector<float>& pts, float r) {
  float d = 1e30f;
  for (size_t i = 2; i + 1 < pts.size(); i += 2)
    d = std::min(d, SdSegment(x, y, pts[i - 2], pts[i - 1], pts[i], pts[i + 1], r));
  return d;
}
// Points along a quadratic curve, for strokes.
inline std::vector<float> Quad(float ax, float ay, float cx, float cy, float bx, float by, int n = 16) {
  // Samples n + 1 points as flat x, y pairs, in the layout SdPolyline takes.
  std::vector<float> p;
  for (int i = 0; i <= n; ++i) {
    float t = static_cast<float>(i) / n, u = 1 - t;
    p.push_back(u * u * ax + 2 * u * t * cx + t * t * bx);
    p.push_back(u * u * ay + 2 * u * t * cy + t * t * by);
  }
  return p;
}
// Blends the two distances within k of each other and rounds the joint; when a is far below b, h =
// 1 and the result is a.
inline float SmoothMin(float a, float b, float k) {
  float h = Clamp01(0.5f + 0.5f * (b - a) / k);
  return b + (a - b) * h - k * h * (1 - h);
}

// Value noise in [0, 1].
inline float Hash(int x, int y, uint32_t seed) {
  // Mixes the cell coordinates and seed by multiplication and xor-shifts, then keeps 24 bits,
  // divided by 2^24 - 1 so that 1 is reachable.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777215.0f;
}
inline float Noise(float x, float y, uint32_t seed) {
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - ix, fy = y - iy;
  // The smoothstep fade makes the bilinear blend of the four corner hashes smooth across cell
  // borders.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}
// Each octave multiplies the frequency by 2.03, halves the amplitude and shifts the seed; dividing
// by the summed amplitudes keeps the result within [0, 1].
inline float Fbm(float x, float y, uint32_t seed, int octaves = 4) {
  float s = 0, amp = 0.5f, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    s += Noise(x, y, seed + i * 31) * amp;
    norm += amp;
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  return s / norm;
}

// A small deterministic random source.
struct Rng {
  uint32_t s;
  // xorshift32 state; the scaled seed plus one makes seed 0 start from 1, not from the all-zero
  // state, which xorshift would never leave.
  explicit Rng(uint32_t seed) : s(seed * 2654435761u + 1) {}
  float Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Keeps 24 bits and divides by 2^24, so results lie in [0, 1).
    return (s & 0xFFFFFF) / 16777216.0f;
  }
  float Range(float a, float b) { return a + (b - a) * Next(); }
};

}  // namespace paint
