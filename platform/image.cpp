// Soft images, kit images, the back buffer and software drawing. Every
// backend presents the same back buffer, so what a headless run saves is
// what a window shows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kit.h"
#include "platform/kit_internal.h"

namespace kit {

namespace {

struct Picture {
  bool used = false;
  int generation = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// Handles carry a kind tag and a generation beside the slot index, so a
// stale handle or a soft image passed as a kit image is refused instead of
// reaching some other picture.
constexpr int kIndexBits = 20;
constexpr int kIndexMask = (1 << kIndexBits) - 1;
constexpr int kGenerationMask = 0x1FF;
constexpr int kSoftTag = 0;
constexpr int kKitTag = 1 << 29;
constexpr int kMaxPictureSide = 1 << 15;

struct ImageState {
  std::vector<Picture> soft;
  std::vector<Picture> images;
  // 640 x 480 until the game sets its screen mode.
  std::vector<uint32_t> backBuffer = std::vector<uint32_t>(640 * 480, 0xFF000000u);
  int backWidth = 640;
  int backHeight = 480;
  int drawTarget = -2;
  int blendMode = BlendNone;
  int blendParam = 255;
};

ImageState g_img;

int MakeHandle(int tag, const Picture& p, size_t index) {
  return tag | ((p.generation & kGenerationMask) << kIndexBits) | static_cast<int>(index);
}

Picture* Lookup(std::vector<Picture>& table, int tag, int handle) {
  if (handle < 0 || (handle & (3 << 29)) != tag) return nullptr;
  size_t index = static_cast<size_t>(handle & kIndexMask);
  if (index >= table.size()) return nullptr;
  Picture& p = table[index];
  if (!p.used || ((handle >> kIndexBits) & kGenerationMask) != (p.generation & kGenerationMask)) return nullptr;
  return &p;
}

int Allocate(std::vector<Picture>& table, int tag, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return -1;
  size_t index = 0;
  while (index < table.size() && table[index].used) ++index;
  if (index > static_cast<size_t>(kIndexMask)) return -1;
  if (index == table.size()) table.emplace_back();
  Picture& p = table[index];
  p.used = true;
  ++p.generation;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<size_t>(width) * height, 0);
  return MakeHandle(tag, p, index);
}

void Release(Picture* p) {
  p->used = false;
  p->width = p->height = 0;
  std::vector<uint32_t>().swap(p->pixels);
}

struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  bool isBackBuffer = false;
};

Surface CurrentTarget() {
  if (g_img.drawTarget == -2) {
    return {g_img.backBuffer.data(), g_img.backWidth, g_img.backHeight, true};
  }
  Picture* p = Lookup(g_img.images, kKitTag, g_img.drawTarget);
  if (!p) {
    // The target was deleted under us: fall back to the back buffer.
    g_img.drawTarget = -2;
    return {g_img.backBuffer.data(), g_img.backWidth, g_img.backHeight, true};
  }
  return {p->pixels.data(), p->width, p->height, false};
}

// ---------------------------------------------------------------------------
// Pixel rows. Plain loops over 32-bit pixels with the two channel pairs
// (B,R) and (G,A) side by side in one word. They run in blocks of a fixed
// kBlock pixels: -O2's cheap vectoriser takes only loops it can cover
// without a scalar remainder, so the block is the vector loop and the tail
// runs plain. The AVX2 clone is picked at load time where the CPU has it.

constexpr int kBlock = 8;

// Runs op(i) for i in [0, n): blocks of kBlock, then the rest.
#define TAVO_PIXEL_LOOP(n, op)                                  \
  do {                                                          \
    int i_ = 0;                                                 \
    for (; i_ + kBlock <= (n); i_ += kBlock) {                  \
      for (int j_ = 0; j_ < kBlock; ++j_) op(i_ + j_);          \
    }                                                           \
    for (; i_ < (n); ++i_) op(i_);                              \
  } while (0)

// x / 255 rounded down, exact for 0 <= x <= 65152, applied to both 16-bit
// halves of a word at once.
inline __attribute__((always_inline)) uint32_t Div255Pair(uint32_t t) {
  return ((t + ((t >> 8) & 0x00FF00FFu) + 0x00010001u) >> 8) & 0x00FF00FFu;
}

// Straight-alpha "over": c = (s*a + d*(255-a) + 127) / 255 per channel,
// and the result's alpha a + dA*(255-a)/255, which keeps an opaque
// destination opaque.
inline __attribute__((always_inline)) uint32_t OverPixel(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t ia = 255 - a;
  uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * ia + 0x007F007Fu;
  uint32_t ga = (((s >> 8) & 0xFFu) | 0x00FF0000u) * a + ((d >> 8) & 0x00FF00FFu) * ia + 0x007F007Fu;
  return Div255Pair(rb) | (Div255Pair(ga) << 8);
}

__attribute__((target_clones("avx2", "default")))
void OverRowFull(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  auto op = [&](int i) { dst[i] = OverPixel(src[i], dst[i], src[i] >> 24); };
  // Pictures are mostly fully clear or fully opaque; "over" leaves the
  // destination, or gives the source, exactly there, so whole blocks of
  // either kind skip the arithmetic.
  constexpr int kRun = 4 * kBlock;  // one check per run: it costs a horizontal reduction
  int i = 0;
  for (; i + kRun <= n; i += kRun) {
    uint32_t all = 0xFFFFFFFFu, any = 0;
    for (int j = 0; j < kRun; ++j) {
      all &= src[i + j];
      any |= src[i + j];
    }
    if ((any >> 24) == 0) continue;
    if ((all >> 24) == 0xFF) {
      for (int j = 0; j < kRun; ++j) dst[i + j] = src[i + j];
      continue;
    }
    for (int j = 0; j < kRun; ++j) op(i + j);
  }
  for (; i < n; ++i) op(i);
}

// a = srcAlpha * param / 255 (x * 0x8081 >> 23 is x / 255 for x < 65536).
__attribute__((target_clones("avx2", "default")))
void OverRowParam(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t param) {
  auto op = [&](int i) { dst[i] = OverPixel(src[i], dst[i], ((src[i] >> 24) * param * 0x8081u) >> 23); };
  TAVO_PIXEL_LOOP(n, op);
}

// "Over" onto a picture that may itself be see-through (a render target):
// the colours are weighed by both alphas and divided by the resulting one,
// so a half-clear sprite drawn on a clear image keeps its colours. Where
// the destination is opaque this is the same as OverPixel.
void OverRowGeneral(uint32_t* dst, const uint32_t* src, int n, bool useAlpha, uint32_t param) {
  for (int i = 0; i < n; ++i) {
    uint32_t s = src[i], d = dst[i];
    uint32_t a = useAlpha ? (((s >> 24) * param * 0x8081u) >> 23) : param;
    uint32_t da = d >> 24;
    if (da == 255) {
      dst[i] = OverPixel(s, d, a);
      continue;
    }
    uint32_t wd = da * (255 - a);         // destination weight, scaled by 255
    uint32_t total = a * 255 + wd;        // resulting alpha, scaled by 255
    if (total == 0) {
      dst[i] = 0;
      continue;
    }
    uint32_t out = ((total + 127) / 255) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t c = (((s >> shift) & 0xFFu) * a * 255 + ((d >> shift) & 0xFFu) * wd + total / 2) / total;
      out |= c << shift;
    }
    dst[i] = out;
  }
}

// The source alpha is ignored: every pixel weighs param.
__attribute__((target_clones("avx2", "default")))
void OverRowConst(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t a) {
  auto op = [&](int i) { dst[i] = OverPixel(src[i], dst[i], a); };
  TAVO_PIXEL_LOOP(n, op);
}

__attribute__((target_clones("avx2", "default")))
void CopyRowOpaque(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  auto op = [&](int i) { dst[i] = src[i] | 0xFF000000u; };
  TAVO_PIXEL_LOOP(n, op);
}

inline uint32_t Weight(uint32_t s, bool useAlpha, uint32_t param) {
  return useAlpha ? (((s >> 24) * param * 0x8081u) >> 23) : param;
}

// Saturating d + s*a/255 (add) or d - s*a/255 (subtract); the destination
// keeps its alpha.
template <bool kAdd>
inline __attribute__((always_inline)) void AddSubRow(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, bool useAlpha, uint32_t param) {
  for (int i = 0; i < n; ++i) {
    uint32_t s = src[i], d = dst[i];
    uint32_t a = Weight(s, useAlpha, param);
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      int sc = static_cast<int>((((s >> shift) & 0xFFu) * a * 0x8081u) >> 23);
      int dc = static_cast<int>((d >> shift) & 0xFFu);
      int v = kAdd ? std::min(dc + sc, 255) : std::max(dc - sc, 0);
      out |= static_cast<uint32_t>(v) << shift;
    }
    dst[i] = out;
  }
}

__attribute__((target_clones("avx2", "default")))
void AddRow(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, bool useAlpha, uint32_t param) {
  AddSubRow<true>(dst, src, n, useAlpha, param);
}

__attribute__((target_clones("avx2", "default")))
void SubRow(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, bool useAlpha, uint32_t param) {
  AddSubRow<false>(dst, src, n, useAlpha, param);
}

// d * lerp(255, s, a) / 255: multiply, faded by the weight.
void MulRow(uint32_t* dst, const uint32_t* src, int n, bool useAlpha, uint32_t param) {
  for (int i = 0; i < n; ++i) {
    uint32_t s = src[i], d = dst[i];
    uint32_t a = Weight(s, useAlpha, param);
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t m = (((s >> shift) & 0xFFu) * a + 255 * (255 - a) + 127) / 255;
      out |= ((((d >> shift) & 0xFFu) * m + 127) / 255) << shift;
    }
    dst[i] = out;
  }
}

// Clips a w x h block placed at (x, y) to the surface; false when nothing
// is left. *sx, *sy are the first source pixel.
bool Clip(int surfW, int surfH, int* x, int* y, int* w, int* h, int* sx, int* sy) {
  *sx = 0;
  *sy = 0;
  if (*x < 0) {
    *sx = -*x;
    *w += *x;
    *x = 0;
  }
  if (*y < 0) {
    *sy = -*y;
    *h += *y;
    *y = 0;
  }
  if (*x + *w > surfW) *w = surfW - *x;
  if (*y + *h > surfH) *h = surfH - *y;
  return *w > 0 && *h > 0;
}

}  // namespace

namespace detail {

void ResizeBackBuffer(int width, int height) {
  g_img.backWidth = width;
  g_img.backHeight = height;
  g_img.backBuffer.assign(static_cast<size_t>(width) * height, 0xFF000000u);
}

void ResetImages() {
  ResetMovies();
  g_img = ImageState{};
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Soft images

int CreateSoftImage(int width, int height) {
  return Allocate(g_img.soft, kSoftTag, width, height);
}

int DeleteSoftImage(int softImage) {
  Picture* p = Lookup(g_img.soft, kSoftTag, softImage);
  if (!p) return -1;
  Release(p);
  return 0;
}

uint32_t* SoftImagePixels(int softImage) {
  Picture* p = Lookup(g_img.soft, kSoftTag, softImage);
  return p ? p->pixels.data() : nullptr;
}

int GetSoftImageSize(int softImage, int* width, int* height) {
  Picture* p = Lookup(g_img.soft, kSoftTag, softImage);
  if (!p) return -1;
  if (width) *width = p->width;
  if (height) *height = p->height;
  return 0;
}

// ---------------------------------------------------------------------------
// Kit images

int CreateImageFromSoftImage(int softImage) {
  Picture* s = Lookup(g_img.soft, kSoftTag, softImage);
  if (!s) return -1;
  int w = s->width, h = s->height;
  int handle = Allocate(g_img.images, kKitTag, w, h);
  if (handle < 0) return -1;
  Lookup(g_img.images, kKitTag, handle)->pixels = s->pixels;
  return handle;
}

int CreateImage(int width, int height) {
  return Allocate(g_img.images, kKitTag, width, height);
}

int DeleteImage(int image, int /*keepSoft: kit images are copies, no soft image hangs on them*/) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  Release(p);
  if (g_img.drawTarget == image) g_img.drawTarget = -2;
  detail::MovieImageDeleted(image);
  return 0;
}

int DeleteAllImages() {
  for (Picture& p : g_img.images) {
    if (p.used) Release(&p);
  }
  g_img.drawTarget = -2;
  detail::ResetMovies();
  return 0;
}

int GetImageSize(int image, int* width, int* height) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  if (width) *width = p->width;
  if (height) *height = p->height;
  return 0;
}

uint32_t* ImagePixels(int image) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  return p ? p->pixels.data() : nullptr;
}

int UpdateImageFromSoftImage(int image, int softImage) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  Picture* s = Lookup(g_img.soft, kSoftTag, softImage);
  if (!p || !s) return -1;
  p->width = s->width;
  p->height = s->height;
  p->pixels = s->pixels;
  return 0;
}

// ---------------------------------------------------------------------------
// Drawing

int SetDrawTarget(int target) {
  if (target != -2 && !Lookup(g_img.images, kKitTag, target)) return -1;
  g_img.drawTarget = target;
  return 0;
}

int SetBlendMode(int mode, int param) {
  if (mode < BlendNone || mode > BlendMul) return -1;
  g_img.blendMode = mode;
  g_img.blendParam = std::clamp(param, 0, 255);
  return 0;
}

int ClearDrawTarget() {
  Surface t = CurrentTarget();
  std::fill(t.pixels, t.pixels + static_cast<size_t>(t.width) * t.height, 0xFF000000u);
  return 0;
}

int DrawImage(int x, int y, int image, int useAlpha) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  Surface t = CurrentTarget();
  int w = p->width, h = p->height, sx, sy;
  if (!Clip(t.width, t.height, &x, &y, &w, &h, &sx, &sy)) return 0;

  // Drawing an image onto itself reads from a copy.
  std::vector<uint32_t> selfCopy;
  const uint32_t* srcBase = p->pixels.data();
  if (srcBase == t.pixels) {
    selfCopy = p->pixels;
    srcBase = selfCopy.data();
  }
  const uint32_t param = static_cast<uint32_t>(g_img.blendParam);
  int mode = g_img.blendMode;
  // With no blending asked for, an alpha-drawn image is plain "over".
  if (mode == BlendNone) mode = useAlpha ? BlendAlpha : BlendNone;
  const uint32_t weight = mode == BlendNone ? 255 : param;

  for (int row = 0; row < h; ++row) {
    const uint32_t* src = srcBase + static_cast<size_t>(sy + row) * p->width + sx;
    uint32_t* dst = t.pixels + static_cast<size_t>(y + row) * t.width + x;
    switch (mode) {
      case BlendNone:
      case BlendAlpha:
        if (!t.isBackBuffer && (useAlpha || weight != 255)) {
          OverRowGeneral(dst, src, w, useAlpha != 0, weight);
        } else if (useAlpha) {
          if (weight == 255) OverRowFull(dst, src, w);
          else OverRowParam(dst, src, w, weight);
        } else if (weight == 255) {
          if (t.isBackBuffer) CopyRowOpaque(dst, src, w);
          else std::memcpy(dst, src, static_cast<size_t>(w) * 4);
        } else {
          OverRowConst(dst, src, w, weight);
        }
        break;
      case BlendAdd:
        AddRow(dst, src, w, useAlpha != 0, param);
        break;
      case BlendSub:
        SubRow(dst, src, w, useAlpha != 0, param);
        break;
      case BlendMul:
        MulRow(dst, src, w, useAlpha != 0, param);
        break;
    }
  }
  return 0;
}

int DrawBox(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  Surface t = CurrentTarget();
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // The box is one opaque colour (its top byte is ignored); the blend mode
  // and parameter supply any transparency, as for images.
  const uint32_t c = color | 0xFF000000u;
  const int mode = g_img.blendMode;
  const uint32_t param = static_cast<uint32_t>(g_img.blendParam);

  auto span = [&](int x, int y, int w) {
    int h = 1, sx, sy;
    if (!Clip(t.width, t.height, &x, &y, &w, &h, &sx, &sy)) return;
    uint32_t* dst = t.pixels + static_cast<size_t>(y) * t.width + x;
    if (mode == BlendNone || (mode == BlendAlpha && param == 255)) {
      std::fill(dst, dst + w, c);
      return;
    }
    // A span of the box colour, blended like an image row.
    std::vector<uint32_t> src(static_cast<size_t>(w), c);
    switch (mode) {
      case BlendAlpha:
        if (t.isBackBuffer) OverRowConst(dst, src.data(), w, param);
        else OverRowGeneral(dst, src.data(), w, false, param);
        break;
      case BlendAdd: AddRow(dst, src.data(), w, false, param); break;
      case BlendSub: SubRow(dst, src.data(), w, false, param); break;
      case BlendMul: MulRow(dst, src.data(), w, false, param); break;
    }
  };

  if (fill) {
    for (int y = y1; y < y2; ++y) span(x1, y, x2 - x1);
  } else if (x2 > x1 && y2 > y1) {
    span(x1, y1, x2 - x1);
    if (y2 - 1 > y1) span(x1, y2 - 1, x2 - x1);
    for (int y = y1 + 1; y < y2 - 1; ++y) {
      span(x1, y, 1);
      if (x2 - 1 > x1) span(x2 - 1, y, 1);
    }
  }
  return 0;
}

uint32_t* BackBufferPixels() { return g_img.backBuffer.data(); }
int BackBufferWidth() { return g_img.backWidth; }
int BackBufferHeight() { return g_img.backHeight; }

}  // namespace kit
