// Alpha drawing of a full 1280x720 picture onto the back buffer, beside
// pixman's OVER on the same pixels (premultiplied, as pixman wants them)
// and a memcpy of the same size, all in one run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "platform/kit.h"

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

// Every alpha from 0 to 255 in a fine-grained pattern, so neither side
// gets long runs of fully opaque or fully clear pixels to skip.
std::vector<uint32_t> MakePicture() {
  std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
  uint32_t seed = 12345;
  for (uint32_t& p : px) {
    seed = seed * 1664525u + 1013904223u;
    p = seed;
  }
  return px;
}

// A sprite-like picture: a clear frame around an opaque body with a soft
// edge band, the common case in the game's scenes.
std::vector<uint32_t> MakeSprite() {
  std::vector<uint32_t> px = MakePicture();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int edge = std::min(std::min(x, kW - 1 - x), std::min(y, kH - 1 - y));
      uint32_t a = edge < 100 ? 0 : edge < 116 ? static_cast<uint32_t>((edge - 100) * 16) : 255;
      uint32_t& p = px[static_cast<size_t>(y) * kW + x];
      p = (p & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
    }
  }
  return px;
}

std::vector<uint32_t> Premultiply(const std::vector<uint32_t>& px) {
  std::vector<uint32_t> out(px.size());
  for (size_t i = 0; i < px.size(); ++i) {
    uint32_t a = px[i] >> 24;
    uint32_t r = ((px[i] >> 16) & 0xFF) * a / 255;
    uint32_t g = ((px[i] >> 8) & 0xFF) * a / 255;
    uint32_t b = (px[i] & 0xFF) * a / 255;
    out[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  return out;
}

int KitImageOf(const std::vector<uint32_t>& px) {
  kit::ResetKit();
  kit::SetScreenMode(kW, kH, 32, 60);
  kit::ClearDrawTarget();
  int soft = kit::CreateSoftImage(kW, kH);
  std::memcpy(kit::SoftImagePixels(soft), px.data(), px.size() * 4);
  return kit::CreateImageFromSoftImage(soft);
}

void RunKit(benchmark::State& state, const std::vector<uint32_t>& px) {
  int image = KitImageOf(px);
  for (auto _ : state) {
    kit::DrawImage(0, 0, image, 1);
    benchmark::DoNotOptimize(kit::BackBufferPixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void RunPixman(benchmark::State& state, const std::vector<uint32_t>& px) {
  std::vector<uint32_t> src = Premultiply(px);
  std::vector<uint32_t> dst(px.size(), 0xFF000000u);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void BM_KitAlpha(benchmark::State& state) { RunKit(state, MakePicture()); }
void BM_PixmanOver(benchmark::State& state) { RunPixman(state, MakePicture()); }
void BM_KitAlphaSprite(benchmark::State& state) { RunKit(state, MakeSprite()); }
void BM_PixmanOverSprite(benchmark::State& state) { RunPixman(state, MakeSprite()); }

void BM_KitAlphaHalfParam(benchmark::State& state) {
  int image = KitImageOf(MakePicture());
  kit::SetBlendMode(kit::BlendAlpha, 128);
  for (auto _ : state) {
    kit::DrawImage(0, 0, image, 1);
    benchmark::DoNotOptimize(kit::BackBufferPixels());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> src = MakePicture();
  std::vector<uint32_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * 4);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}

}  // namespace

BENCHMARK(BM_KitAlpha)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitAlphaSprite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOverSprite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitAlphaHalfParam)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
