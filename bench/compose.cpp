// A full 1280x720 scene composed per frame (background with parts, five
// rule-mode sprites with faces and parts, overlay, window picture, objects)
// beside pixman's OVER of one 1280x720 layer, in one run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "shell/gamemain.h"
#include "state/global.h"

namespace {

// Both runs share these dimensions, so the scene benchmark and the pixman reference cover the same
// 1280x720 area.
constexpr int kW = 1280;
constexpr int kH = 720;

// A picture as width, height and pixels in row order, kept here until Load copies it into a fresh
// soft image.
struct Pic {
  int w, h;
  std::vector<uint32_t> px;
};
// Pictures by the name the graphics layer asks for through the loadPicture hook.
std::map<std::string, Pic> g_pictures;
// Rule lists keyed by the list number in decimal followed by the name: list 1 and "#ROOM" give
// "1#ROOM".
std::map<std::string, std::vector<std::string>> g_rules;

// One linear congruential step; the same seed always yields the same sequence, so every run builds
// identical pictures.
uint32_t Noise(uint32_t* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return *seed;
}

// Opaque noise inside a clear frame with a soft edge band, as sprites are.
Pic SpriteLike(int w, int h, int frame, uint32_t seed) {
  Pic p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      // With frame 10, edge 0..9 is clear, 10..17 ramps as (edge - 10) * 32 (0, 32, ... 224), and
      // 18 or more is opaque.
      uint32_t a = edge < frame ? 0 : edge < frame + 8 ? static_cast<uint32_t>((edge - frame) * 32) : 255;
      p.px[static_cast<size_t>(y) * w + x] = (Noise(&seed) & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
    }
  }
  return p;
}

Pic Flat(int w, int h, uint32_t colour) { return Pic{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, colour)}; }

// -1 for an unknown name; otherwise a new soft image holding a copy of the pixels, which is not
// deleted here.
int Load(const std::string& name) {
  auto it = g_pictures.find(name);
  if (it == g_pictures.end()) return -1;
  int soft = kit::CreateSoftImage(it->second.w, it->second.h);
  std::memcpy(kit::SoftImagePixels(soft), it->second.px.data(), it->second.px.size() * 4);
  return soft;
}

// 1 when no list is registered under that number and name; 0 after copying the lines out.
int Rules(int list, const std::string& name, std::vector<std::string>* lines) {
  auto it = g_rules.find(std::to_string(list) + name);
  if (it == g_rules.end()) return 1;
  *lines = it->second;
  return 0;
}

int g_window = -1;
// Both arguments are ignored; the window picture always lands at (40, 480).
void DrawWindow(int, int) { kit::DrawImage(40, 480, g_window, 1); }

// Every picture and rule list is registered before SetBackground, ShowSprites, SetOverlay and
// SetObject, which name them.
void BuildScene() {
  kit::ResetKit();
  gGlobal.screenWidth = kW;
  gGlobal.screenHeight = kH;
  kit::SetScreenMode(kW, kH, 32, 60);
  gGraph.hooks.loadPicture = Load;
  gGraph.hooks.ruleLines = Rules;
  ResetGraph();
  gGamemain.gameState = 1;

  uint32_t seed = 7;
  Pic bg{kW, kH, std::vector<uint32_t>(static_cast<size_t>(kW) * kH)};
  // Setting the top byte makes every background pixel fully opaque.
  for (uint32_t& p : bg.px) p = Noise(&seed) | 0xFF000000u;
  g_pictures["BG"] = bg;
  g_rules["1#ROOM"] = {"BG"};
  for (int i = 0; i < 3; ++i) {
    g_pictures["BGPART" + std::to_string(i)] = SpriteLike(200, 150, 10, 100 + i);
    // Each part line is "name,x,y"; the three parts sit at x = 100, 450 and 800, all at y = 80.
    g_rules["1#ROOM"].push_back("BGPART" + std::to_string(i) + "," + std::to_string(100 + 350 * i) + ",80");
  }
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    g_pictures["BODY" + n] = SpriteLike(400, 700, 40, 200 + i);
    g_pictures["FACE" + n] = SpriteLike(120, 120, 6, 300 + i);
    g_pictures["MOUTH" + n] = SpriteLike(60, 40, 4, 400 + i);
    // The body comes first, then the face at (140, 80) and the mouth at (170, 170).
    g_rules["0#CHAR" + n] = {"BODY" + n, "FACE" + n + ",140,80", "MOUTH" + n + ",170,170"};
    gGraph.spriteNames[i] = "#CHAR" + n;
  }
  g_pictures["OVERLAY"] = Flat(kW, kH, 0x30402010);
  g_pictures["OBJ"] = SpriteLike(100, 100, 8, 500);
  for (int i = 0; i < 5; ++i) {
    // The five presets are 128, 384, 640, 896 and 1152.
    S(80 + i) = 128 + 256 * i;  // x presets of five sprites: S80..S84
    S(170 + i) = 255;
  }
  SetBackground("#ROOM", -1);
  gGraph.spriteCount = 5;
  ShowSprites(-1);
  SetOverlay("OVERLAY", -1);
  for (int k = 0; k < 4; ++k) {
    SetObject(k, "OBJ", 100 + 250 * k, 40);
    S(200 + 8 * k) = 1 + k % 3;
  }
  // A 1200x220 window picture in one colour; only the image made from it is kept, so the soft
  // image can be deleted at once.
  int soft = kit::CreateSoftImage(1200, 220);
  std::fill(kit::SoftImagePixels(soft), kit::SoftImagePixels(soft) + 1200 * 220, 0xC0202040u);
  g_window = kit::CreateImageFromSoftImage(soft);
  kit::DeleteSoftImage(soft);
  gMakescr.hooks.windowBack = DrawWindow;
  S(14) = 1;
  G(67) = 255;
}

void BM_ComposeScene(benchmark::State& state) {
  BuildScene();
  for (auto _ : state) {
    ComposeScreen();
    benchmark::DoNotOptimize(kit::BackBufferPixels());
    benchmark::ClobberMemory();
  }
}

void BM_PixmanOverOneLayer(benchmark::State& state) {
  std::vector<uint32_t> src(static_cast<size_t>(kW) * kH), dst(src.size(), 0xFF000000u);
  uint32_t seed = 12345;
  for (uint32_t& p : src) {
    uint32_t v = Noise(&seed), a = v >> 24;
    // Premultiplied for pixman: alpha 128 with red 200 gives 200 * 128 / 255 = 100.
    p = (a << 24) | ((((v >> 16) & 0xFF) * a / 255) << 16) | ((((v >> 8) & 0xFF) * a / 255) << 8) | ((v & 0xFF) * a / 255);
  }
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.data(), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
}

}  // namespace

BENCHMARK(BM_ComposeScene)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOverOneLayer)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
