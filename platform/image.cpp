// Soft images, kit images, the back buffer and software drawing. Every
// backend presents the same back buffer, so what a headless run saves is
// what a window shows.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <new>
#include <vector>

#include "platform/budget.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"

namespace kit {

namespace {

enum PictureFormat { kColour = 0, kOpaque = 1, kPalette = 2 };

struct Picture {
  bool used = false;
  int generation = 0;
  int width = 0;
  int height = 0;
  int format = kColour;
  std::vector<uint32_t> pixels;   // kColour, kOpaque
  std::vector<uint8_t> indices;   // kPalette
  std::vector<uint32_t> palette;  // kPalette, 256 entries
};

// Handles carry a kind tag and a generation beside the slot index, so a
// stale handle or a soft image passed as a kit image is refused instead of
// reaching some other picture.
constexpr int kIndexBits = 20;
constexpr int kIndexMask = (1 << kIndexBits) - 1;
constexpr int kGenerationMask = 0x1FF;
constexpr int kSoftTag = 0;
constexpr int kKitTag = 1 << 29;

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
  uint32_t brightR = 255, brightG = 255, brightB = 255;
};

ImageState g_img;

// A composition of the back buffer is recorded instead of drawn, and drawn
// only when it differs from the last one drawn: an unchanged frame costs
// the logic of the composition, not its pixels. Anything else that touches
// pixels while recording (another draw target, a new or changed image, a
// read of the back buffer) draws what was recorded first and lets the rest
// of the frame draw at once.
enum CommandOp { kOpBlend = 1, kOpBright, kOpClear, kOpImage, kOpRect, kOpStretch, kOpRotoZoom, kOpBlendImage, kOpBox };

struct Command {
  int32_t op = 0;
  int32_t a[11] = {};
  double d[2] = {};
};
static_assert(sizeof(Command) == 64, "commands are compared as bytes");

struct Recorder {
  bool active = false;    // inside BeginComposeRecord .. EndComposeRecord
  bool drawing = false;   // this composition draws at once
  std::vector<Command> commands, last;
  bool haveLast = false;  // `last` is what the back buffer shows
  bool outside = false;   // back buffer touched since `last` was drawn
  uint64_t contentGeneration = 0, lastGeneration = 0;
  uint64_t backGeneration = 0;
  int mode = BlendNone, param = 255;
  uint32_t r = 255, g = 255, b = 255;
};

Recorder g_rec;

bool Recording() { return g_rec.active && !g_rec.drawing && g_img.drawTarget == -2; }

void Record(const Command& c) { g_rec.commands.push_back(c); }

Command Cmd(int op, std::initializer_list<int32_t> args, double d0 = 0.0, double d1 = 0.0) {
  Command c;
  c.op = op;
  int i = 0;
  for (int32_t v : args) c.a[i++] = v;
  c.d[0] = d0;
  c.d[1] = d1;
  return c;
}

void Replay();

// Something is about to change an image or read pixels.
void TouchImages() {
  if (Recording()) Replay();
  ++g_rec.contentGeneration;
}

// Something reads or writes the back buffer outside the recording.
void TouchBackBuffer() {
  if (Recording()) Replay();
  if (!g_rec.active) g_rec.outside = true;
  ++g_rec.backGeneration;
}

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

void Release(Picture* p) {
  p->used = false;
  p->width = p->height = 0;
  p->format = kColour;
  std::vector<uint32_t>().swap(p->pixels);
  std::vector<uint8_t>().swap(p->indices);
  std::vector<uint32_t>().swap(p->palette);
}

int Allocate(std::vector<Picture>& table, int tag, int width, int height, int format = kColour) {
  // Every picture the engine makes passes the one picture budget.
  if (!PictureFitsBudget(width, height)) return -1;
  size_t index = 0;
  while (index < table.size() && table[index].used) ++index;
  if (index > static_cast<size_t>(kIndexMask)) return -1;
  if (index == table.size()) table.emplace_back();
  Picture& p = table[index];
  try {
    if (format == kPalette) {
      p.indices.assign(static_cast<size_t>(width) * height, 0);
      p.palette.assign(256, 0);
    } else {
      p.pixels.assign(static_cast<size_t>(width) * height, 0);
    }
  } catch (const std::bad_alloc&) {
    // No memory for it is a picture that cannot be made, not a dead engine.
    Release(&p);
    return -1;
  }
  p.used = true;
  ++p.generation;
  p.width = width;
  p.height = height;
  p.format = format;
  return MakeHandle(tag, p, index);
}

// Row y, columns [x, x + n) of a soft image as 32-bit colours, in the
// alpha its format implies.
void ReadSoftRow(const Picture& p, int x, int y, int n, uint32_t* out) {
  const size_t at = static_cast<size_t>(y) * p.width + x;
  if (p.format == kPalette) {
    for (int i = 0; i < n; ++i) out[i] = p.palette[p.indices[at + i]];
  } else if (p.format == kOpaque) {
    for (int i = 0; i < n; ++i) out[i] = p.pixels[at + i] | 0xFF000000u;
  } else {
    std::memcpy(out, p.pixels.data() + at, static_cast<size_t>(n) * 4);
  }
}

// The whole soft image as 32-bit colours (for kit images made from it).
std::vector<uint32_t> SoftAsColours(const Picture& p) {
  if (p.format == kColour) return p.pixels;
  std::vector<uint32_t> out(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) ReadSoftRow(p, 0, y, p.width, out.data() + static_cast<size_t>(y) * p.width);
  return out;
}

struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  bool isBackBuffer = false;
};

Surface CurrentTarget() {
  if (g_img.drawTarget == -2) {
    if (!g_rec.active) g_rec.outside = true;
    ++g_rec.backGeneration;
    return {g_img.backBuffer.data(), g_img.backWidth, g_img.backHeight, true};
  }
  Picture* p = Lookup(g_img.images, kKitTag, g_img.drawTarget);
  if (!p) {
    // The target was deleted under us: fall back to the back buffer.
    g_img.drawTarget = -2;
    if (!g_rec.active) g_rec.outside = true;
    ++g_rec.backGeneration;
    return {g_img.backBuffer.data(), g_img.backWidth, g_img.backHeight, true};
  }
  ++g_rec.contentGeneration;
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

// "Over" of 8 pixels with AVX2, the same arithmetic as OverPixel. Each
// channel's source and destination bytes sit side by side, biased to signed
// (v - 128), and one multiply-add with the weight pair (a, 255 - a) gives
// s*a + d*(255-a) - 32640 in 16 bits without saturating; adding 32768 makes
// it t + 1 for t = s*a + d*(255-a) + 127, and (t + 1) * 257 >> 16 is t / 255
// exactly for every t up to 65279. The source's alpha byte is taken as 255,
// so the result's alpha comes out as a + dA*(255-a)/255. wLo and wHi hold
// the weight pairs of the pixels that unpacklo and unpackhi pick.
__attribute__((target("avx2"), always_inline)) inline __m256i Over8(__m256i s, __m256i d, __m256i wLo, __m256i wHi) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i s1 = _mm256_xor_si256(_mm256_or_si256(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u))), bias);
  const __m256i d1 = _mm256_xor_si256(d, bias);
  const __m256i half = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i m257 = _mm256_set1_epi16(257);
  __m256i lo = _mm256_add_epi16(_mm256_maddubs_epi16(wLo, _mm256_unpacklo_epi8(s1, d1)), half);
  __m256i hi = _mm256_add_epi16(_mm256_maddubs_epi16(wHi, _mm256_unpackhi_epi8(s1, d1)), half);
  lo = _mm256_mulhi_epu16(lo, m257);
  hi = _mm256_mulhi_epu16(hi, m257);
  return _mm256_packus_epi16(lo, hi);
}

// The weight pairs (a, 255 - a) of each pixel's own alpha, for Over8.
__attribute__((target("avx2"), always_inline)) inline void OwnWeights(__m256i s, __m256i* wLo, __m256i* wHi) {
  const __m256i spreadLo = _mm256_setr_epi8(3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7,
                                            3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7);
  const __m256i spreadHi = _mm256_setr_epi8(11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15,
                                            11, 11, 11, 11, 11, 11, 11, 11, 15, 15, 15, 15, 15, 15, 15, 15);
  const __m256i invertOdd = _mm256_set1_epi16(static_cast<short>(0xFF00));
  *wLo = _mm256_xor_si256(_mm256_shuffle_epi8(s, spreadLo), invertOdd);
  *wHi = _mm256_xor_si256(_mm256_shuffle_epi8(s, spreadHi), invertOdd);
}

__attribute__((target("avx2"), always_inline)) inline __m256i OverOwn8(__m256i s, __m256i d) {
  __m256i wLo, wHi;
  OwnWeights(s, &wLo, &wHi);
  return Over8(s, d, wLo, wHi);
}

inline __m256i Load8(const uint32_t* p) __attribute__((target("avx2"), always_inline));
inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store8(uint32_t* p, __m256i v) __attribute__((target("avx2"), always_inline));
inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Pictures are mostly fully clear or fully opaque; "over" leaves the
// destination, or gives the source, exactly there, so runs of 32 pixels of
// either kind skip the arithmetic.
__attribute__((target("avx2"))) void OverRowFullAvx2(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i s0 = Load8(src + i), s1 = Load8(src + i + 8), s2 = Load8(src + i + 16), s3 = Load8(src + i + 24);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(s0, s1), _mm256_or_si256(s2, s3));
    if (_mm256_testz_si256(any, alpha)) continue;
    const __m256i all = _mm256_and_si256(_mm256_and_si256(s0, s1), _mm256_and_si256(s2, s3));
    if (_mm256_testc_si256(all, alpha)) {
      Store8(dst + i, s0);
      Store8(dst + i + 8, s1);
      Store8(dst + i + 16, s2);
      Store8(dst + i + 24, s3);
      continue;
    }
    Store8(dst + i, OverOwn8(s0, Load8(dst + i)));
    Store8(dst + i + 8, OverOwn8(s1, Load8(dst + i + 8)));
    Store8(dst + i + 16, OverOwn8(s2, Load8(dst + i + 16)));
    Store8(dst + i + 24, OverOwn8(s3, Load8(dst + i + 24)));
  }
  for (; i + 8 <= n; i += 8) Store8(dst + i, OverOwn8(Load8(src + i), Load8(dst + i)));
  for (; i < n; ++i) dst[i] = OverPixel(src[i], dst[i], src[i] >> 24);
}

// Every pixel weighs a, whatever its own alpha.
__attribute__((target("avx2"))) void OverRowConstAvx2(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t a) {
  const __m256i w = _mm256_set1_epi16(static_cast<short>(((255 - a) << 8) | a));
  int i = 0;
  for (; i + 8 <= n; i += 8) Store8(dst + i, Over8(Load8(src + i), Load8(dst + i), w, w));
  for (; i < n; ++i) dst[i] = OverPixel(src[i], dst[i], a);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");

void OverRowFull(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  if (kHaveAvx2) {
    OverRowFullAvx2(dst, src, n);
    return;
  }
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
    for (int j = 0; j < kRun; ++j) dst[i + j] = OverPixel(src[i + j], dst[i + j], src[i + j] >> 24);
  }
  for (; i < n; ++i) dst[i] = OverPixel(src[i], dst[i], src[i] >> 24);
}

// Each pixel's alpha scaled by param, a = sA * param / 255, as weight pairs.
__attribute__((target("avx2"))) void OverRowParamAvx2(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t param) {
  const __m256i scale = _mm256_set1_epi32(static_cast<int>(param * 0x8081u));
  const __m256i spreadLo = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4,
                                            0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4);
  const __m256i spreadHi = _mm256_setr_epi8(8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12,
                                            8, 8, 8, 8, 8, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12, 12);
  const __m256i invertOdd = _mm256_set1_epi16(static_cast<short>(0xFF00));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = Load8(src + i);
    // sA * param * 0x8081 stays below 2^31.
    const __m256i a = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(s, 24), scale), 23);
    const __m256i wLo = _mm256_xor_si256(_mm256_shuffle_epi8(a, spreadLo), invertOdd);
    const __m256i wHi = _mm256_xor_si256(_mm256_shuffle_epi8(a, spreadHi), invertOdd);
    Store8(dst + i, Over8(s, Load8(dst + i), wLo, wHi));
  }
  for (; i < n; ++i) dst[i] = OverPixel(src[i], dst[i], ((src[i] >> 24) * param * 0x8081u) >> 23);
}

// a = srcAlpha * param / 255 (x * 0x8081 >> 23 is x / 255 for x < 65536).
void OverRowParam(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t param) {
  if (kHaveAvx2) {
    OverRowParamAvx2(dst, src, n, param);
    return;
  }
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
void OverRowConst(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t a) {
  if (kHaveAvx2) {
    OverRowConstAvx2(dst, src, n, a);
    return;
  }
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

// n pixels of one colour. The C library's wide-character fill is a
// vectorised 32-bit fill (wchar_t is 32 bits here); a plain loop is not
// vectorised at -O2 and runs several times slower than memset.
static_assert(sizeof(wchar_t) == 4, "wmemset fills 32-bit pixels");
void FillPixels(uint32_t* dst, size_t n, uint32_t colour) {
  wchar_t c;
  std::memcpy(&c, &colour, 4);
  std::wmemset(reinterpret_cast<wchar_t*>(dst), c, n);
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

// Source channels times the draw brightness / 255 (rounded down); alpha kept.
__attribute__((target_clones("avx2", "default")))
void TintRow(uint32_t* __restrict dst, const uint32_t* __restrict src, int n, uint32_t br, uint32_t bg, uint32_t bb) {
  auto op = [&](int i) {
    uint32_t s = src[i];
    uint32_t b = ((s & 0xFFu) * bb * 0x8081u) >> 23;
    uint32_t g = (((s >> 8) & 0xFFu) * bg * 0x8081u) >> 23;
    uint32_t r = (((s >> 16) & 0xFFu) * br * 0x8081u) >> 23;
    dst[i] = (s & 0xFF000000u) | (r << 16) | (g << 8) | b;
  };
  TAVO_PIXEL_LOOP(n, op);
}

// The source's own alpha times a per-pixel coverage lut[level] / 255 and the
// blend parameter, written into the alpha byte of a copy of the row: the
// row can then go through the ordinary alpha paths with param 255.
__attribute__((target_clones("avx2", "default")))
void CoverRow(uint32_t* __restrict dst, const uint32_t* __restrict src, const uint8_t* __restrict cover, int n,
              bool useAlpha, uint32_t param) {
  auto op = [&](int i) {
    uint32_t s = src[i];
    uint32_t a = useAlpha ? (((s >> 24) * param * 0x8081u) >> 23) : param;
    a = (a * cover[i] * 0x8081u) >> 23;
    dst[i] = (s & 0x00FFFFFFu) | (a << 24);
  };
  TAVO_PIXEL_LOOP(n, op);
}

// One row of n source pixels onto the target with the current blend mode
// (mode already resolved: BlendNone here means a plain copy).
void BlendRow(uint32_t* dst, const uint32_t* src, int n, int mode, bool useAlpha, uint32_t param, bool toBackBuffer) {
  switch (mode) {
    case BlendNone:
    case BlendAlpha: {
      const uint32_t weight = mode == BlendNone ? 255 : param;
      if (!toBackBuffer && (useAlpha || weight != 255)) {
        OverRowGeneral(dst, src, n, useAlpha, weight);
      } else if (useAlpha) {
        if (weight == 255) OverRowFull(dst, src, n);
        else OverRowParam(dst, src, n, weight);
      } else if (weight == 255) {
        if (toBackBuffer) CopyRowOpaque(dst, src, n);
        else std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      } else {
        OverRowConst(dst, src, n, weight);
      }
      break;
    }
    case BlendAdd:
      AddRow(dst, src, n, useAlpha, param);
      break;
    case BlendSub:
      SubRow(dst, src, n, useAlpha, param);
      break;
    case BlendMul:
      MulRow(dst, src, n, useAlpha, param);
      break;
  }
}

// Draws a clipped block: for each of h rows, fetch(row, tmp) gives the w
// source pixels that land at (x, y + row) (either a pointer into the
// picture or tmp filled). Brightness and blending are applied here, the
// same for every drawing operation.
template <class Fetch>
void DrawBlock(const Surface& t, int x, int y, int w, int h, bool useAlpha, Fetch fetch) {
  int mode = g_img.blendMode;
  // With no blending asked for, an alpha-drawn image is plain "over".
  if (mode == BlendNone && useAlpha) mode = BlendAlpha;
  const uint32_t param = static_cast<uint32_t>(g_img.blendParam);
  const bool tint = g_img.brightR != 255 || g_img.brightG != 255 || g_img.brightB != 255;
  std::vector<uint32_t> tmp(static_cast<size_t>(w)), tinted;
  if (tint) tinted.resize(static_cast<size_t>(w));
  for (int row = 0; row < h; ++row) {
    const uint32_t* src = fetch(row, tmp.data());
    if (tint) {
      TintRow(tinted.data(), src, w, g_img.brightR, g_img.brightG, g_img.brightB);
      src = tinted.data();
    }
    uint32_t* dst = t.pixels + static_cast<size_t>(y + row) * t.width + x;
    BlendRow(dst, src, w, mode, useAlpha, param, t.isBackBuffer);
  }
}

// The pixels of a picture that is about to be drawn; a copy when it is the
// draw target itself, so rows are not read after they were written.
const uint32_t* SourcePixels(const Picture& p, const Surface& t, std::vector<uint32_t>* copy) {
  if (p.pixels.data() != t.pixels) return p.pixels.data();
  *copy = p.pixels;
  return copy->data();
}

}  // namespace

namespace detail {

void ResizeBackBuffer(int width, int height) {
  TouchBackBuffer();
  g_rec.haveLast = false;
  g_img.backWidth = width;
  g_img.backHeight = height;
  g_img.backBuffer.assign(static_cast<size_t>(width) * height, 0xFF000000u);
}

void ResetImages() {
  ResetMovies();
  g_img = ImageState{};
  g_rec = Recorder{};
}

uint64_t BackBufferGeneration() { return g_rec.backGeneration; }

const uint32_t* BackBufferForPresent() { return g_img.backBuffer.data(); }

}  // namespace detail

// ---------------------------------------------------------------------------
// Soft images

int CreateSoftImage(int width, int height) {
  return Allocate(g_img.soft, kSoftTag, width, height);
}

int CreateOpaqueSoftImage(int width, int height) {
  return Allocate(g_img.soft, kSoftTag, width, height, kOpaque);
}

int CreatePaletteSoftImage(int width, int height) {
  return Allocate(g_img.soft, kSoftTag, width, height, kPalette);
}

uint8_t* SoftImageIndices(int softImage) {
  Picture* p = Lookup(g_img.soft, kSoftTag, softImage);
  return p && p->format == kPalette ? p->indices.data() : nullptr;
}

int SetSoftImagePalette(int softImage, int index, uint32_t colour) {
  Picture* p = Lookup(g_img.soft, kSoftTag, softImage);
  if (!p || p->format != kPalette || index < 0 || index > 255) return -1;
  p->palette[static_cast<size_t>(index)] = colour;
  return 0;
}

int CopySoftImageRect(int srcX, int srcY, int width, int height, int srcSoft, int dstX, int dstY, int dstSoft) {
  Picture* s = Lookup(g_img.soft, kSoftTag, srcSoft);
  Picture* d = Lookup(g_img.soft, kSoftTag, dstSoft);
  if (!s || !d || d->format == kPalette) return -1;
  // Clip to the source, moving the destination along, then to the destination.
  if (srcX < 0) { dstX -= srcX; width += srcX; srcX = 0; }
  if (srcY < 0) { dstY -= srcY; height += srcY; srcY = 0; }
  width = std::min(width, s->width - srcX);
  height = std::min(height, s->height - srcY);
  int sx, sy;
  if (width <= 0 || height <= 0 || !Clip(d->width, d->height, &dstX, &dstY, &width, &height, &sx, &sy)) return 0;
  srcX += sx;
  srcY += sy;
  // Through a row buffer, so a copy within one image reads what was there.
  std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
  for (int r = 0; r < height; ++r) ReadSoftRow(*s, srcX, srcY + r, width, rows.data() + static_cast<size_t>(r) * width);
  const uint32_t force = d->format == kOpaque ? 0xFF000000u : 0;
  for (int r = 0; r < height; ++r) {
    uint32_t* out = d->pixels.data() + static_cast<size_t>(dstY + r) * d->width + dstX;
    const uint32_t* in = rows.data() + static_cast<size_t>(r) * width;
    for (int i = 0; i < width; ++i) out[i] = in[i] | force;
  }
  return 0;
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
  TouchImages();
  Picture* s = Lookup(g_img.soft, kSoftTag, softImage);
  if (!s) return -1;
  int w = s->width, h = s->height;
  int handle = Allocate(g_img.images, kKitTag, w, h);
  if (handle < 0) return -1;
  Lookup(g_img.images, kKitTag, handle)->pixels = SoftAsColours(*s);
  return handle;
}

int CreateImage(int width, int height) {
  TouchImages();
  return Allocate(g_img.images, kKitTag, width, height);
}

int CreateRenderTarget(int width, int height, int withAlpha) {
  TouchImages();
  int handle = Allocate(g_img.images, kKitTag, width, height);
  if (handle >= 0 && !withAlpha) {
    Picture* p = Lookup(g_img.images, kKitTag, handle);
    std::fill(p->pixels.begin(), p->pixels.end(), 0xFF000000u);
  }
  return handle;
}

int CaptureScreenToImage(int x1, int y1, int x2, int y2, int image) {
  TouchImages();
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return -1;
  // The rectangle's pixel (x1 + i, y1 + j) goes to (i, j) of the image.
  int ox = 0, oy = 0;
  if (x1 < 0) { ox = -x1; w += x1; x1 = 0; }
  if (y1 < 0) { oy = -y1; h += y1; y1 = 0; }
  w = std::min({w, g_img.backWidth - x1, p->width - ox});
  h = std::min({h, g_img.backHeight - y1, p->height - oy});
  for (int r = 0; r < h; ++r) {
    std::memcpy(p->pixels.data() + static_cast<size_t>(oy + r) * p->width + ox,
                g_img.backBuffer.data() + static_cast<size_t>(y1 + r) * g_img.backWidth + x1,
                static_cast<size_t>(std::max(w, 0)) * 4);
  }
  return 0;
}

int BlendImageFromSoftImage(int softImage) {
  TouchImages();
  Picture* s = Lookup(g_img.soft, kSoftTag, softImage);
  if (!s) return -1;
  std::vector<uint32_t> colours = SoftAsColours(*s);
  int handle = Allocate(g_img.images, kKitTag, s->width, s->height);
  if (handle < 0) return -1;
  for (uint32_t& c : colours) {
    uint32_t level = (77 * ((c >> 16) & 0xFFu) + 150 * ((c >> 8) & 0xFFu) + 29 * (c & 0xFFu)) >> 8;
    c = 0xFF000000u | level * 0x010101u;
  }
  Lookup(g_img.images, kKitTag, handle)->pixels = std::move(colours);
  return handle;
}

int DeleteImage(int image, int /*keepSoft: kit images are copies, no soft image hangs on them*/) {
  TouchImages();
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  Release(p);
  if (g_img.drawTarget == image) g_img.drawTarget = -2;
  detail::MovieImageDeleted(image);
  return 0;
}

int DeleteAllImages() {
  TouchImages();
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
  TouchImages();
  Picture* p = Lookup(g_img.images, kKitTag, image);
  return p ? p->pixels.data() : nullptr;
}

int UpdateImageFromSoftImage(int image, int softImage) {
  TouchImages();
  Picture* p = Lookup(g_img.images, kKitTag, image);
  Picture* s = Lookup(g_img.soft, kSoftTag, softImage);
  if (!p || !s) return -1;
  p->width = s->width;
  p->height = s->height;
  p->pixels = SoftAsColours(*s);
  return 0;
}

// ---------------------------------------------------------------------------
// Drawing

int SetDrawTarget(int target) {
  if (target != -2) TouchImages();
  if (target != -2 && !Lookup(g_img.images, kKitTag, target)) return -1;
  g_img.drawTarget = target;
  return 0;
}

int SetBlendMode(int mode, int param) {
  if (mode < BlendNone || mode > BlendMul) return -1;
  g_img.blendMode = mode;
  g_img.blendParam = std::clamp(param, 0, 255);
  if (Recording()) Record(Cmd(kOpBlend, {mode, param}));
  return 0;
}

int ClearDrawTarget() {
  if (Recording()) {
    Record(Cmd(kOpClear, {}));
    return 0;
  }
  Surface t = CurrentTarget();
  FillPixels(t.pixels, static_cast<size_t>(t.width) * t.height, 0xFF000000u);
  return 0;
}

int SetDrawBrightness(int red, int green, int blue) {
  g_img.brightR = static_cast<uint32_t>(std::clamp(red, 0, 255));
  g_img.brightG = static_cast<uint32_t>(std::clamp(green, 0, 255));
  g_img.brightB = static_cast<uint32_t>(std::clamp(blue, 0, 255));
  if (Recording()) Record(Cmd(kOpBright, {red, green, blue}));
  return 0;
}

int DrawImage(int x, int y, int image, int useAlpha) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  if (Recording()) {
    Record(Cmd(kOpImage, {x, y, image, useAlpha}));
    return 0;
  }
  return DrawImageRect(x, y, 0, 0, p->width, p->height, image, useAlpha, 0);
}

int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height, int image, int useAlpha, int mirror) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  if (Recording()) {
    Record(Cmd(kOpRect, {x, y, srcX, srcY, width, height, image, useAlpha, mirror}));
    return 0;
  }
  // Keep the part of the rectangle inside the picture where it would have
  // landed; mirrored, source column c lands at x + (srcX + width - 1 - c).
  const int left = std::max(srcX, 0), right = std::min(srcX + width, p->width);
  const int top = std::max(srcY, 0), bottom = std::min(srcY + height, p->height);
  if (right <= left || bottom <= top) return 0;
  int dx = mirror ? x + (srcX + width - right) : x + (left - srcX);
  int dy = y + (top - srcY);
  int w = right - left, h = bottom - top, skipX, skipY;
  Surface t = CurrentTarget();
  if (!Clip(t.width, t.height, &dx, &dy, &w, &h, &skipX, &skipY)) return 0;
  std::vector<uint32_t> copy;
  const uint32_t* pixels = SourcePixels(*p, t, &copy);
  const int pitch = p->width;
  if (!mirror) {
    DrawBlock(t, dx, dy, w, h, useAlpha != 0, [&](int row, uint32_t*) {
      return pixels + static_cast<size_t>(top + skipY + row) * pitch + left + skipX;
    });
  } else {
    const int first = right - 1 - skipX;  // source column of the leftmost drawn pixel
    DrawBlock(t, dx, dy, w, h, useAlpha != 0, [&](int row, uint32_t* tmp) {
      const uint32_t* src = pixels + static_cast<size_t>(top + skipY + row) * pitch;
      for (int i = 0; i < w; ++i) tmp[i] = src[first - i];
      return static_cast<const uint32_t*>(tmp);
    });
  }
  return 0;
}

int DrawImageStretched(int x1, int y1, int x2, int y2, int image, int useAlpha) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  if (Recording()) {
    Record(Cmd(kOpStretch, {x1, y1, x2, y2, image, useAlpha}));
    return 0;
  }
  const int64_t dw = static_cast<int64_t>(x2) - x1, dh = static_cast<int64_t>(y2) - y1;
  if (dw <= 0 || dh <= 0) return 0;
  int x = x1, y = y1, w = static_cast<int>(std::min<int64_t>(dw, 1 << 30)), h = static_cast<int>(std::min<int64_t>(dh, 1 << 30));
  int skipX, skipY;
  Surface t = CurrentTarget();
  if (!Clip(t.width, t.height, &x, &y, &w, &h, &skipX, &skipY)) return 0;
  // Source column and row of every drawn pixel, sampled at pixel centres.
  std::vector<int> cols(static_cast<size_t>(w)), rows(static_cast<size_t>(h));
  for (int i = 0; i < w; ++i) cols[i] = static_cast<int>((2 * static_cast<int64_t>(skipX + i) + 1) * p->width / (2 * dw));
  for (int j = 0; j < h; ++j) rows[j] = static_cast<int>((2 * static_cast<int64_t>(skipY + j) + 1) * p->height / (2 * dh));
  std::vector<uint32_t> copy;
  const uint32_t* pixels = SourcePixels(*p, t, &copy);
  DrawBlock(t, x, y, w, h, useAlpha != 0, [&](int row, uint32_t* tmp) {
    const uint32_t* src = pixels + static_cast<size_t>(rows[row]) * p->width;
    for (int i = 0; i < w; ++i) tmp[i] = src[cols[i]];
    return static_cast<const uint32_t*>(tmp);
  });
  return 0;
}

int DrawImageRotoZoom(int x, int y, int centreX, int centreY, double scale, double angle, int image, int useAlpha,
                      int mirror) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  if (!p) return -1;
  if (Recording()) {
    Record(Cmd(kOpRotoZoom, {x, y, centreX, centreY, image, useAlpha, mirror}, scale, angle));
    return 0;
  }
  if (!(scale > 0.0) || !std::isfinite(angle)) return 0;
  // Inverse map in fixed point (1/65536 pixel per pixel): a destination
  // offset (dx, dy) from (x, y) reads the source at
  //   centre + (cos dx + sin dy, -sin dx + cos dy) / scale.
  const double c = std::cos(angle) / scale, sn = std::sin(angle) / scale;
  if (std::abs(c) > 1e6 || std::abs(sn) > 1e6) return 0;
  const int64_t A = std::llround(c * 65536.0), B = std::llround(sn * 65536.0);
  // Bounding box of the turned picture on the screen.
  const double fc = std::cos(angle) * scale, fs = std::sin(angle) * scale;
  double minX = 1e18, maxX = -1e18, minY = 1e18, maxY = -1e18;
  for (int k = 0; k < 4; ++k) {
    double ux = ((k & 1) ? p->width : 0) - centreX, uy = ((k & 2) ? p->height : 0) - centreY;
    double sx = x + fc * ux - fs * uy, sy = y + fs * ux + fc * uy;
    minX = std::min(minX, sx); maxX = std::max(maxX, sx);
    minY = std::min(minY, sy); maxY = std::max(maxY, sy);
  }
  Surface t = CurrentTarget();
  const int bx0 = static_cast<int>(std::max(std::floor(minX) - 1, 0.0));
  const int by0 = static_cast<int>(std::max(std::floor(minY) - 1, 0.0));
  const int bx1 = static_cast<int>(std::min(std::ceil(maxX) + 1, static_cast<double>(t.width)));
  const int by1 = static_cast<int>(std::min(std::ceil(maxY) + 1, static_cast<double>(t.height)));
  if (bx1 <= bx0 || by1 <= by0) return 0;
  std::vector<uint32_t> copy;
  const uint32_t* pixels = SourcePixels(*p, t, &copy);
  const int64_t cx17 = static_cast<int64_t>(centreX) << 17, cy17 = static_cast<int64_t>(centreY) << 17;
  const int W = p->width, H = p->height;
  // Source position of destination pixel (px, py), in 1/131072 pixel: the
  // offsets are taken at pixel centres in half pixels.
  auto sample = [&](int px, int py, int* sx, int* sy) {
    const int64_t hx = 2 * static_cast<int64_t>(px - x) + 1, hy = 2 * static_cast<int64_t>(py - y) + 1;
    *sx = static_cast<int>((cx17 + A * hx + B * hy) >> 17);
    *sy = static_cast<int>((cy17 - B * hx + A * hy) >> 17);
    return *sx >= 0 && *sx < W && *sy >= 0 && *sy < H;
  };
  int mode = g_img.blendMode;
  if (mode == BlendNone && useAlpha) mode = BlendAlpha;
  const uint32_t param = static_cast<uint32_t>(g_img.blendParam);
  const bool tint = g_img.brightR != 255 || g_img.brightG != 255 || g_img.brightB != 255;
  std::vector<uint32_t> tmp(static_cast<size_t>(bx1 - bx0));
  for (int py = by0; py < by1; ++py) {
    // The picture covers one run of each row (it is convex).
    int first = -1, n = 0, sx, sy;
    for (int px = bx0; px < bx1; ++px) {
      if (sample(px, py, &sx, &sy)) {
        if (first < 0) first = px;
        tmp[static_cast<size_t>(n++)] = pixels[static_cast<size_t>(sy) * W + (mirror ? W - 1 - sx : sx)];
      } else if (first >= 0) {
        break;
      }
    }
    if (n == 0) continue;
    if (tint) TintRow(tmp.data(), tmp.data(), n, g_img.brightR, g_img.brightG, g_img.brightB);
    BlendRow(t.pixels + static_cast<size_t>(py) * t.width + first, tmp.data(), n, mode, useAlpha != 0, param,
             t.isBackBuffer);
  }
  return 0;
}

int DrawBlendImage(int x, int y, int image, int useAlpha, int blendImage, int border, int borderRange) {
  Picture* p = Lookup(g_img.images, kKitTag, image);
  Picture* rule = Lookup(g_img.images, kKitTag, blendImage);
  if (!p || !rule) return -1;
  if (Recording()) {
    Record(Cmd(kOpBlendImage, {x, y, image, useAlpha, blendImage, border, borderRange}));
    return 0;
  }
  border = std::clamp(border, 0, 255);
  borderRange = std::clamp(borderRange, 1, 255);
  // Coverage by rule level.
  uint8_t lut[256];
  const int threshold = border * (255 + borderRange) / 255 - borderRange;
  for (int v = 0; v < 256; ++v) lut[v] = static_cast<uint8_t>(std::clamp((v - threshold) * 255 / borderRange, 0, 255));
  int dx = x, dy = y, w = p->width, h = p->height, skipX, skipY;
  Surface t = CurrentTarget();
  if (!Clip(t.width, t.height, &dx, &dy, &w, &h, &skipX, &skipY)) return 0;
  std::vector<uint32_t> copy;
  const uint32_t* pixels = SourcePixels(*p, t, &copy);
  const uint32_t param = g_img.blendMode == BlendNone ? 255 : static_cast<uint32_t>(g_img.blendParam);
  std::vector<uint8_t> cover(static_cast<size_t>(w));
  // The weight now rides in the alpha byte: draw as alpha with param 255.
  const int savedParam = g_img.blendParam, savedMode = g_img.blendMode;
  if (g_img.blendMode == BlendNone) g_img.blendMode = BlendAlpha;
  g_img.blendParam = 255;
  DrawBlock(t, dx, dy, w, h, true, [&](int row, uint32_t* tmp) {
    const int sy = skipY + row;
    const uint32_t* ruleRow = rule->pixels.data() + static_cast<size_t>(sy % rule->height) * rule->width;
    for (int i = 0, rx = skipX % rule->width; i < w; ++i) {
      cover[i] = lut[ruleRow[rx] & 0xFFu];
      if (++rx == rule->width) rx = 0;
    }
    CoverRow(tmp, pixels + static_cast<size_t>(sy) * p->width + skipX, cover.data(), w, useAlpha != 0, param);
    return static_cast<const uint32_t*>(tmp);
  });
  g_img.blendParam = savedParam;
  g_img.blendMode = savedMode;
  return 0;
}

int DrawBox(int x1, int y1, int x2, int y2, uint32_t color, int fill) {
  if (Recording()) {
    Record(Cmd(kOpBox, {x1, y1, x2, y2, static_cast<int32_t>(color), fill}));
    return 0;
  }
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
      FillPixels(dst, static_cast<size_t>(w), c);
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

uint32_t* BackBufferPixels() {
  TouchBackBuffer();
  return g_img.backBuffer.data();
}

void BeginComposeRecord() {
  g_rec.commands.clear();
  g_rec.drawing = false;
  g_rec.active = g_img.drawTarget == -2;
  g_rec.mode = g_img.blendMode;
  g_rec.param = g_img.blendParam;
  g_rec.r = g_img.brightR;
  g_rec.g = g_img.brightG;
  g_rec.b = g_img.brightB;
}

bool EndComposeRecord() {
  if (!g_rec.active) return true;
  if (g_rec.drawing) {
    // Drawn at once in part: what it drew cannot be compared.
    g_rec.active = false;
    g_rec.haveLast = false;
    return true;
  }
  const std::vector<Command>& now = g_rec.commands;
  const bool same = g_rec.haveLast && !g_rec.outside && g_rec.contentGeneration == g_rec.lastGeneration &&
                    now.size() == g_rec.last.size() &&
                    (now.empty() || std::memcmp(now.data(), g_rec.last.data(), now.size() * sizeof(Command)) == 0);
  if (same) {
    g_rec.active = false;
    return false;
  }
  Replay();
  g_rec.active = false;
  g_rec.last.swap(g_rec.commands);
  g_rec.haveLast = true;
  g_rec.outside = false;
  g_rec.lastGeneration = g_rec.contentGeneration;
  return true;
}

namespace {

void Replay() {
  g_rec.drawing = true;
  g_img.blendMode = g_rec.mode;
  g_img.blendParam = g_rec.param;
  g_img.brightR = g_rec.r;
  g_img.brightG = g_rec.g;
  g_img.brightB = g_rec.b;
  for (const Command& c : g_rec.commands) {
    const int32_t* a = c.a;
    switch (c.op) {
      case kOpBlend: SetBlendMode(a[0], a[1]); break;
      case kOpBright: SetDrawBrightness(a[0], a[1], a[2]); break;
      case kOpClear: ClearDrawTarget(); break;
      case kOpImage: DrawImage(a[0], a[1], a[2], a[3]); break;
      case kOpRect: DrawImageRect(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); break;
      case kOpStretch: DrawImageStretched(a[0], a[1], a[2], a[3], a[4], a[5]); break;
      case kOpRotoZoom: DrawImageRotoZoom(a[0], a[1], a[2], a[3], c.d[0], c.d[1], a[4], a[5], a[6]); break;
      case kOpBlendImage: DrawBlendImage(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
      case kOpBox: DrawBox(a[0], a[1], a[2], a[3], static_cast<uint32_t>(a[4]), a[5]); break;
      default: break;
    }
  }
}

}  // namespace
int BackBufferWidth() { return g_img.backWidth; }
int BackBufferHeight() { return g_img.backHeight; }

}  // namespace kit
