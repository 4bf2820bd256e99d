// Paints every picture of the demo game into a folder as PNG: backgrounds,
// the parts of the composed park, two characters with their faces, the
// message-window pictures, the town map with its highlight and the manga
// symbols. Everything is drawn from shapes and noise here; the only outside
// input is the installed Japanese font used for the title lettering.
//   tavo_mkart OUT_DIR
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "demo/lettering.h"
#include "demo/paint.h"

using namespace paint;

namespace {

constexpr int W = 1280, H = 720;
std::string g_out;
int g_failed = 0;

void Save(const Canvas& c, const char* name, bool alpha) {
  std::string path = g_out + "/" + name + ".png";
  if (!c.Save(path, alpha)) {
    std::fprintf(stderr, "mkart: cannot write %s\n", path.c_str());
    g_failed = 1;
  }
}

// Every pixel from a function, 2 x 2 samples each so that hard edges in the
// function come out smooth.
void Shade(Canvas& c, const std::function<Rgba(float, float)>& f) {
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      Rgba s{0, 0, 0, 0};
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
          Rgba v = f(x + 0.25f + 0.5f * i, y + 0.25f + 0.5f * j);
          s.r += v.r, s.g += v.g, s.b += v.b;
        }
      float* d = c.At(x, y);
      d[0] = s.r / 4, d[1] = s.g / 4, d[2] = s.b / 4, d[3] = 1;
    }
}

Rgba Gradient(const std::vector<std::pair<float, Rgba>>& stops, float t) {
  if (t <= stops.front().first) return stops.front().second;
  for (size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].first)
      return Mix(stops[i - 1].second, stops[i].second,
                 (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
  return stops.back().second;
}

// Stars with a soft glow; twinkle-crosses on the brightest.
void Stars(Canvas& c, int count, float maxY, uint32_t seed) {
  Rng r(seed);
  for (int i = 0; i < count; ++i) {
    float x = r.Range(0, W), y = r.Range(0, maxY) * r.Range(0.4f, 1.0f);
    float b = r.Next();
    b = b * b * b;
    float rad = 0.6f + b * 1.8f;
    Rgba col = Mix(Hex(0xCFE0FF), Hex(0xFFF2D0), r.Next());
    Fill(c, x - 12, y - 12, x + 12, y + 12, [&](float px, float py) { return SdCircle(px, py, x, y, rad * 4); },
         [&](float px, float py, float) {
           float d = std::hypot(px - x, py - y);
           Rgba k = col;
           k.a = (0.35f + 0.65f * b) * std::exp(-d * d / (rad * rad * 1.3f));
           return k;
         });
    if (b > 0.55f) {
      Rgba k = col;
      k.a = 0.5f * b;
      FillSolid(c, x - 14, y - 1, x + 14, y + 1, [&](float px, float py) { return SdSegment(px, py, x - 12 * b, y, x + 12 * b, y, 0.4f); }, k);
      FillSolid(c, x - 1, y - 14, x + 1, y + 14, [&](float px, float py) { return SdSegment(px, py, x, y - 12 * b, x, y + 12 * b, 0.4f); }, k);
    }
  }
}

// ---------------------------------------------------------------- backgrounds

// The title: a night sky turning to dawn at the horizon, a large moon, hills,
// and the lettering.
void DrawTitleLettering(Canvas& c, const char* utf8, int size, float cx, float baseline, Rgba fill, Rgba glow);

Canvas BgTitle() {
  Canvas c(W, H);
  Shade(c, [](float x, float y) {
    float t = y / H;
    Rgba s = Gradient({{0, Hex(0x0B1030)}, {0.45f, Hex(0x23306A)}, {0.72f, Hex(0x8A5A8C)}, {0.86f, Hex(0xF2A27A)}}, t);
    float n = Fbm(x / 300, y / 90, 7, 4);
    float cloud = Smooth(0.55f, 0.75f, n) * Smooth(0.25f, 0.7f, t) * 0.35f;
    return Mix(s, Hex(0xF6C3B0), cloud);
  });
  Stars(c, 260, H * 0.7f, 11);
  // Moon with a halo.
  const float mx = 980, my = 170;
  Fill(c, mx - 220, my - 220, mx + 220, my + 220, [&](float x, float y) { return SdCircle(x, y, mx, my, 210); },
       [&](float x, float y, float) {
         float d = std::hypot(x - mx, y - my);
         return Rgba{1.0f, 0.95f, 0.85f, 0.45f * std::exp(-(d - 60) * (d - 60) / 5000.0f) * Smooth(205, 150, d) * (d > 60 ? 1.0f : 0.0f)};
       });
  Fill(c, mx - 64, my - 64, mx + 64, my + 64, [&](float x, float y) { return SdCircle(x, y, mx, my, 62); },
       [&](float x, float y, float) {
         float n = Fbm(x / 28, y / 28, 3, 3);
         return Mix(Hex(0xFFF6DE), Hex(0xE8D9B8), Smooth(0.45f, 0.75f, n));
       });
  // Two layers of hills.
  auto hill = [&](float base, float amp, float f, uint32_t seed, Rgba col, Rgba top) {
    Fill(c, 0, base - amp - 4, W, H,
         [&](float x, float y) { return (base - amp * Fbm(x * f, 0.5f, seed, 3)) - y; },
         [&](float, float y, float) { return Mix(top, col, Smooth(base - amp, H, y)); });
  };
  hill(590, 120, 0.004f, 21, Hex(0x2A2348), Hex(0x4A3A66));
  hill(660, 90, 0.006f, 27, Hex(0x120E22), Hex(0x231A38));
  DrawTitleLettering(c, "ほしぞらの約束", 92, W / 2.0f, 330, Hex(0xFFF8EC), Hex(0xFFC98A, 0.8f));
  DrawTitleLettering(c, "― tavo demo ―", 30, W / 2.0f, 392, Hex(0xE8E2FF), Hex(0x8A7AD0, 0.6f));
  Save(c, "bg_title", false);
  // The engine shows "S000" when the player goes back to the title from a
  // menu, before the title script paints the title again.
  Save(c, "S000", false);
  return c;
}

// The title menu, a click map over the title: six buttons in two rows, and
// the same picture with every button lit for the hovered region. The
// story-tree button is a picture of its own ("title_tree"), which the click
// map draws into the base only once the game has been cleared.
struct MenuButton { float x, y; const char* label; };
constexpr float kMenuHW = 104, kMenuHH = 28;
constexpr MenuButton kMenu[6] = {{400, 530, "はじめる"}, {640, 530, "つづきから"}, {880, 530, "ギャラリー"},
                                 {400, 606, "せってい"}, {640, 606, "ものがたり"}, {880, 606, "おわる"}};
constexpr int kTreeButton = 4;

void TitleMenu(const Canvas& title, bool hi) {
  Canvas c = title;
  for (int i = 0; i < 6; ++i)
    if (hi || i != kTreeButton) LabelButton(c, kMenu[i].x, kMenu[i].y, kMenuHW, kMenuHH, kMenu[i].label, 30, hi);
  Save(c, hi ? "title_menu2" : "title_menu", false);
  if (!hi) {
    // Placed by _MAP at the button's top-left, (536, 578).
    Canvas t(2 * static_cast<int>(kMenuHW), 2 * static_cast<int>(kMenuHH));
    LabelButton(t, kMenuHW, kMenuHH, kMenuHW, kMenuHH, kMenu[kTreeButton].label, 30, false);
    Save(t, "title_tree", true);
  }
}

// A school corridor at dusk, in one-point perspective: windows on the left
// with the orange sky, classroom doors on the right, lamps on the ceiling.
void BgCorridor() {
  Canvas c(W, H);
  const float vx = 700, vy = 330;   // vanishing point
  const float hw = 640, hh = 360;   // corridor half size on the picture plane at depth 1
  Shade(c, [&](float x, float y) {
    float dx = x - vx, dy = y - vy;
    float ax = std::fabs(dx) / hw, ay = std::fabs(dy) / hh;
    Rgba col;
    float z;
    const Rgba sunset = Hex(0xFF9D5C), fog = Hex(0x6B4A52);
    if (ax < 0.06f && ay < 0.06f) {  // the far end wall
      z = 1 / 0.06f;
      col = Hex(0xC89A80);
      if (std::fabs(dx) < 22 && dy > -14 && dy < 20) col = Mix(Hex(0xFFD7A0), Hex(0xFFB070), (dy + 14) / 34);
    } else if (ax > ay) {  // side walls
      z = 1 / ax;
      float wy = dy * z / hh;  // -1 ceiling .. 1 floor
      float seg = std::fmod(z * 1.2f, 1.0f);
      if (dx < 0) {
        // Windows: frames between panes, sill below.
        bool pane = wy > -0.72f && wy < 0.15f && seg > 0.08f && seg < 0.92f;
        if (pane) {
          float sky = (wy + 0.72f) / 0.87f;
          col = Gradient({{0, Hex(0xE0866A)}, {0.6f, Hex(0xFFB36B)}, {1, Hex(0xFFD9A0)}}, sky);
          if (std::fabs(wy + 0.28f) < 0.018f) col = Hex(0x8A5A48);  // cross bar
          // Silhouettes of far roofs at the bottom of the panes.
          if (wy > 0.06f - 0.08f * Noise(z * 6, 1, 5)) col = Mix(col, Hex(0x6A3F44), 0.8f);
        } else if (wy >= 0.15f && wy < 0.22f) {
          col = Hex(0xD9C2A8);
        } else {
          col = wy < 0.22f ? Hex(0xE8D4BC) : Hex(0xBFA592);
        }
        if (wy >= 0.22f) col = Mix(col, Hex(0x9C7E6E), 0.5f);
      } else {
        // Classroom doors and the wall between them; a skirting board.
        bool door = wy > -0.55f && seg > 0.30f && seg < 0.70f;
        col = Hex(0xE9D8C4);
        if (door) {
          col = Hex(0xA8744C);
          if (wy > -0.45f && wy < -0.12f && seg > 0.38f && seg < 0.62f) col = Hex(0xF0C890);  // door window
        }
        if (wy > 0.9f) col = Hex(0x7B5A48);
        // Warm light falling in from the windows opposite.
        float beam = Smooth(0.4f, 0.0f, std::fabs(std::fmod(z * 1.2f + 0.5f, 1.0f) - 0.5f));
        col = Mix(col, Hex(0xFFB880), 0.35f * beam * Smooth(-0.8f, 0.4f, wy));
      }
    } else {
      z = 1 / ay;
      float wx = dx * z / hw;
      if (dy > 0) {  // floor: boards running along the corridor, polished
        float board = std::fmod(std::fabs(wx) * 9 + 100, 1.0f);
        float n = Noise(wx * 30, z * 2, 9);
        col = Mix(Hex(0x8C5E3C), Hex(0xA87448), n * 0.6f + 0.2f);
        if (board < 0.05f) col = Scale(col, 0.7f);
        // Reflection of the windows on the left.
        float refl = Smooth(0.3f, 0.0f, std::fabs(std::fmod(z * 1.2f, 1.0f) - 0.5f)) * Smooth(0.2f, -0.9f, wx);
        col = Mix(col, sunset, 0.45f * refl);
      } else {  // ceiling with lamps
        col = Hex(0xE4DCD2);
        float seg = std::fmod(z * 0.8f, 1.0f);
        if (std::fabs(wx) < 0.12f && seg > 0.45f && seg < 0.55f) col = Hex(0xFFF4E0);
      }
    }
    // Depth haze toward a warm dim light.
    float haze = Smooth(2.0f, 16.0f, z);
    col = Mix(col, fog, haze * 0.55f);
    // Dusk tint and a soft vignette.
    col = Mix(col, Hex(0xFF9A6A), 0.12f);
    float v = std::hypot((x - W / 2.0f) / W, (y - H / 2.0f) / H);
    return Scale(col, 1.05f - 0.55f * v * v);
  });
  Save(c, "bg_rouka", false);
}

// A night sky over a hill with the lights of the town below.
void BgNightSky() {
  Canvas c(W, H);
  Shade(c, [](float x, float y) {
    float t = y / H;
    Rgba s = Gradient({{0, Hex(0x050818)}, {0.5f, Hex(0x121D48)}, {0.8f, Hex(0x2B3C78)}, {1, Hex(0x3B4A84)}}, t);
    // The milky way: a band of noise across the sky.
    float band = std::exp(-std::pow((y - (420 - x * 0.32f)) / 120.0f, 2.0f));
    float n = Fbm(x / 90, y / 90, 17, 5);
    s = Mix(s, Hex(0x9AA8E0), band * Smooth(0.35f, 0.85f, n) * 0.55f);
    s = Mix(s, Hex(0xE0C8F0), band * Smooth(0.6f, 0.95f, Fbm(x / 30, y / 30, 19, 3)) * 0.25f);
    return s;
  });
  Stars(c, 700, H * 0.85f, 23);
  // A shooting star.
  Fill(c, 300, 80, 620, 260, [](float x, float y) { return SdSegment(x, y, 320, 100, 600, 240, 2.5f); },
       [](float x, float, float) {
         float t = Clamp01((x - 320) / 280);
         return Rgba{1, 0.97f, 0.9f, t * t};
       });
  // The hill and the town beyond it.
  Fill(c, 0, 480, W, H, [](float x, float y) { return (600 - 50 * Fbm(x / 400, 3, 41, 3)) - y; },
       [](float, float, float) { return Hex(0x101530); });
  Rng r(51);
  for (int i = 0; i < 160; ++i) {
    float x = r.Range(0, W), y = r.Range(612, 700);
    Rgba col = r.Next() < 0.7f ? Hex(0xFFD08A) : Hex(0xBFE0FF);
    Fill(c, x - 6, y - 6, x + 6, y + 6, [&](float px, float py) { return SdCircle(px, py, x, y, 5); },
         [&](float px, float py, float) {
           float d = std::hypot(px - x, py - y);
           Rgba k = col;
           k.a = std::exp(-d * d / 3.0f);
           return k;
         });
  }
  Fill(c, 0, 560, W, H, [](float x, float y) { return (640 - 70 * Fbm(x / 300 + 9, 1, 43, 3)) + (x - 640) * (x - 640) / 9000.0f - y; },
       [](float, float y, float) { return Mix(Hex(0x0A0E1E), Hex(0x04060C), Smooth(600, 720, y)); });
  Save(c, "bg_yozora", false);
}

// The park, as a base picture and parts for the composed background.
void BgParkBase() {
  Canvas c(W, H);
  Shade(c, [](float x, float y) {
    float t = y / H;
    Rgba s = Gradient({{0, Hex(0x5A8FD6)}, {0.45f, Hex(0xA8C8EA)}, {0.6f, Hex(0xF3D6B8)}}, t);
    float n = Fbm(x / 260 + 3, y / 70, 61, 5);
    float cloud = Smooth(0.5f, 0.72f, n) * Smooth(0.6f, 0.05f, t);
    s = Mix(s, Mix(Hex(0xFFFFFF), Hex(0xF6D2C0), t * 1.5f), cloud * 0.85f);
    // Far hills.
    float hill = 430 - 60 * Fbm(x / 350, 0.3f, 63, 3);
    if (y > hill) s = Mix(Hex(0x7FA2A8), Hex(0x6A9A7E), Clamp01((y - hill) / 40));
    // Grass with a path curving away.
    if (y > 470) {
      float g = Fbm(x / 40, y / 12, 67, 4);
      Rgba grass = Mix(Hex(0x5E9A48), Hex(0x86BC5A), g);
      grass = Mix(grass, Hex(0x3F7A3A), Smooth(470, 720, y) * 0.35f);
      float pathC = 640 + (y - 470) * 0.4f + 80 * std::sin((y - 470) / 90.0f);
      float pathW = 20 + (y - 470) * 0.9f;
      float edge = std::fabs(x - pathC) - pathW;
      Rgba path = Mix(Hex(0xD8C49A), Hex(0xC2AA80), Fbm(x / 20, y / 8, 69, 3));
      s = Mix(grass, path, Clamp01(0.5f - edge / 2));
      if (y < 474) s = Mix(s, Hex(0x6A9A7E), (474 - y) / 4);
    }
    return s;
  });
  Save(c, "pk_base", false);
}

void BgParkTree() {
  Canvas c(460, 520);
  // Trunk with two branches.
  auto bark = [](float x, float y, float d) {
    return Mix(Hex(0x6B4A32), Hex(0x4A3222), Smooth(-14, 0, d) * 0.6f + 0.4f * Noise(x / 3, y / 30, 71));
  };
  Fill(c, 180, 220, 280, 520, [](float x, float y) { return SdPolygon(x, y, {208, 520, 252, 520, 246, 250, 214, 250}); }, bark);
  Fill(c, 150, 180, 330, 330, [](float x, float y) {
    return std::min(SdSegment(x, y, 230, 320, 170, 220, 9), SdSegment(x, y, 232, 300, 310, 210, 8));
  }, bark);
  // Foliage: clusters of leaves, darker below, lit from the upper left.
  Rng r(73);
  struct Blob { float x, y, r; };
  std::vector<Blob> blobs;
  for (int i = 0; i < 26; ++i) {
    float a = r.Range(0, 6.283f), d = r.Range(0, 1);
    blobs.push_back({230 + std::cos(a) * d * 150, 170 + std::sin(a) * d * 105, r.Range(48, 78)});
  }
  for (const Blob& b : blobs) {
    Fill(c, b.x - b.r, b.y - b.r, b.x + b.r, b.y + b.r, [&](float x, float y) { return SdCircle(x, y, b.x, b.y, b.r); },
         [&](float x, float y, float d) {
           float lit = Clamp01(0.5f - ((x - b.x) + (y - b.y)) / (2.8f * b.r));
           Rgba k = Mix(Hex(0x2F6A34), Hex(0x7DB85A), lit * 0.8f + 0.2f * Fbm(x / 9, y / 9, 75, 3));
           k = Mix(k, Hex(0x24502A), Smooth(150, 290, y) * 0.6f);
           k = Mix(k, Hex(0x24502A), Smooth(-6, 0, d) * 0.5f);  // a darker rim between clusters
           return k;
         });
  }
  Save(c, "pk_tree", true);
}

void BgParkBench() {
  Canvas c(300, 150);
  Rgba wood = Hex(0xB07446), woodDark = Hex(0x7A4E2E), iron = Hex(0x2E3038);
  for (float lx : {40.0f, 260.0f}) {
    FillSolid(c, lx - 8, 40, lx + 8, 150, [&](float x, float y) { return SdBox(x, y, lx, 95, 6, 55, 3); }, iron);
  }
  for (int i = 0; i < 3; ++i) {  // back rest
    float y0 = 18 + i * 20;
    Fill(c, 0, y0 - 10, 300, y0 + 10, [&](float x, float y) { return SdBox(x, y, 150, y0, 146, 7, 3); },
         [&](float x, float y, float d) { return Mix(wood, woodDark, Smooth(-7, 0, d) * 0.5f + 0.2f * Noise(x / 12, y, 81)); });
  }
  for (int i = 0; i < 2; ++i) {  // seat
    float y0 = 96 + i * 14;
    Fill(c, 0, y0 - 8, 300, y0 + 8, [&](float x, float y) { return SdBox(x, y, 150, y0, 148, 6, 3); },
         [&](float x, float y, float d) { return Mix(Hex(0xC4875A), woodDark, Smooth(-6, 0, d) * 0.5f + 0.2f * Noise(x / 12, y, 83)); });
  }
  Save(c, "pk_bench", true);
}

void BgParkLamp() {
  Canvas c(120, 420);
  Rgba iron = Hex(0x2B3440);
  FillSolid(c, 50, 60, 70, 420, [](float x, float y) { return SdBox(x, y, 60, 240, 6, 180, 3); }, iron);
  FillSolid(c, 36, 396, 84, 420, [](float x, float y) { return SdBox(x, y, 60, 410, 22, 10, 4); }, iron);
  Fill(c, 0, 0, 120, 120, [](float x, float y) { return SdCircle(x, y, 60, 48, 58); }, [](float x, float y, float) {
    float d = std::hypot(x - 60, y - 48);
    return Rgba{1, 0.9f, 0.6f, 0.35f * std::exp(-d * d / 900)};
  });
  Fill(c, 34, 24, 86, 76, [](float x, float y) { return SdBox(x, y, 60, 50, 20, 24, 8); },
       [](float, float y, float) { return Mix(Hex(0xFFF3C8), Hex(0xFFD27A), (y - 26) / 48); });
  FillSolid(c, 30, 14, 90, 30, [](float x, float y) { return SdPolygon(x, y, {30, 28, 90, 28, 72, 16, 48, 16}); }, iron);
  Save(c, "pk_lamp", true);
}

// ---------------------------------------------------------------- characters

struct Look {
  const char* prefix;
  Rgba skin, skinShade, hair, hairLight, hairDark, iris, irisDark, cloth, clothDark, accent, collar;
  bool longHair;
  bool blazer;
};

constexpr float kHeadX = 260, kHeadY = 190;
constexpr int kBodyW = 520, kBodyH = 640;
constexpr int kFaceX = 160, kFaceY = 160, kFaceW = 200, kFaceH = 130;

float HeadSd(float x, float y) {
  // An egg: the jaw narrows toward the chin.
  float t = Clamp01((y - kHeadY + 10) / 100);
  float rx = 84 * (1 - 0.42f * t * t);
  return SdEllipse(x, y, kHeadX, kHeadY, rx, 98);
}

void Outlined(Canvas& c, float x0, float y0, float x1, float y1, const std::function<float(float, float)>& sd,
              const std::function<Rgba(float, float, float)>& col, Rgba line, float width = 2.2f) {
  FillSolid(c, x0 - 4, y0 - 4, x1 + 4, y1 + 4, [&](float x, float y) { return sd(x, y) - width; }, line);
  Fill(c, x0, y0, x1, y1, sd, col);
}

void Character(const Look& k) {
  Canvas c(kBodyW, kBodyH);
  const Rgba line = Hex(0x3A2630);
  auto shaded = [](Rgba base, Rgba dark, float depth) {
    return [=](float, float, float d) { return Mix(dark, base, Smooth(0, -depth, d)); };
  };
  // Back hair.
  if (k.longHair) {
    Outlined(c, 120, 40, 400, 560, [](float x, float y) {
      float top = SdEllipse(x, y, kHeadX, kHeadY - 5, 118, 122);
      float fall = SdBox(x, y, kHeadX, 380, 122 - (y - 250) * 0.08f, 170, 60);
      return SmoothMin(top, fall, 30);
    }, [&](float x, float y, float d) {
      Rgba h = Mix(k.hairDark, k.hair, Smooth(0, -30, d));
      float strand = 0.5f + 0.5f * std::sin(x / 7.0f + 3 * Noise(x / 40, y / 120, 5));
      return Mix(h, k.hairDark, 0.18f * strand);
    }, line);
  } else {
    Outlined(c, 150, 50, 370, 300, [](float x, float y) { return SdEllipse(x, y, kHeadX, kHeadY - 10, 104, 112); },
             shaded(k.hair, k.hairDark, 30), line);
  }
  // Torso: shoulders and chest, cut by the bottom edge.
  auto torso = [](float x, float y) {
    float trunk = SdPolygon(x, y, {170, 330, 350, 330, 420, 660, 100, 660});
    float shoulders = SdSegment(x, y, 150, 370, 370, 370, 52);
    return SmoothMin(trunk, shoulders, 40);
  };
  Outlined(c, 60, 300, 460, 640, torso, [&](float x, float y, float d) {
    Rgba b = Mix(k.clothDark, k.cloth, Smooth(0, -26, d));
    return Mix(b, k.clothDark, 0.25f * Smooth(400, 640, y) + 0.15f * Smooth(0, 60, std::fabs(x - 260) - 40));
  }, line);
  // Arms hanging at the sides.
  for (float s : {-1.0f, 1.0f}) {
    float sx = kHeadX + s * 128, ex = kHeadX + s * 150;
    Outlined(c, std::min(sx, ex) - 50, 340, std::max(sx, ex) + 50, 640,
             [=](float x, float y) { return SdSegment(x, y, sx, 380, ex, 660, 38 - (y - 380) * 0.02f); },
             [&, s](float x, float, float d) {
               Rgba b = Mix(k.clothDark, k.cloth, Smooth(0, -20, d));
               return Mix(b, k.clothDark, 0.3f * Clamp01(s * (x - kHeadX) / 200));
             }, line);
  }
  if (k.blazer) {
    // Shirt and tie in the opening of the blazer.
    Outlined(c, 200, 300, 320, 520, [](float x, float y) { return SdPolygon(x, y, {212, 318, 308, 318, 260, 500}); },
             [](float, float, float) { return Hex(0xF4F4F8); }, line, 1.6f);
    Outlined(c, 240, 320, 280, 470, [](float x, float y) { return SdPolygon(x, y, {250, 330, 270, 330, 276, 440, 260, 462, 244, 440}); },
             shaded(k.accent, Scale(k.accent, 0.7f), 6), line, 1.6f);
    for (float s : {-1.0f, 1.0f})
      Outlined(c, 160, 300, 360, 560, [=](float x, float y) {
        return SdPolygon(x, y, {kHeadX + s * 50, 318, kHeadX + s * 8, 500, kHeadX + s * 22, 520, kHeadX + s * 96, 360});
      }, shaded(k.cloth, k.clothDark, 10), line, 1.6f);
  } else {
    // Sailor collar with a white stripe and a ribbon.
    Outlined(c, 140, 300, 380, 470, [](float x, float y) {
      float collar = SdPolygon(x, y, {160, 340, 360, 340, 340, 400, 260, 460, 180, 400});
      return collar;
    }, [&](float x, float y, float d) {
      Rgba b = Mix(Scale(k.collar, 0.8f), k.collar, Smooth(0, -10, d));
      if (d > -12 && d < -8) b = Hex(0xF8F8FF);
      (void)x, (void)y;
      return b;
    }, line, 1.8f);
    Outlined(c, 215, 400, 305, 480, [](float x, float y) {
      float knot = SdCircle(x, y, 260, 440, 12);
      float left = SdPolygon(x, y, {260, 440, 220, 416, 226, 470});
      float right = SdPolygon(x, y, {260, 440, 300, 416, 294, 470});
      return std::min(knot, std::min(left, right));
    }, shaded(k.accent, Scale(k.accent, 0.7f), 8), line, 1.8f);
  }
  // Neck, then the head.
  Outlined(c, 225, 260, 295, 345, [](float x, float y) { return SdBox(x, y, 260, 300, 26, 44, 14); },
           [&](float, float y, float) { return Mix(k.skinShade, k.skin, Smooth(290, 340, y) * 0.6f); }, line, 1.6f);
  Outlined(c, 170, 85, 350, 295, HeadSd, [&](float x, float y, float d) {
    Rgba s = Mix(k.skinShade, k.skin, Smooth(0, -18, d));
    return Mix(s, k.skinShade, 0.35f * Smooth(250, 290, y) * Smooth(30, 0, std::fabs(x - kHeadX)));
  }, line, 1.8f);
  // Ears.
  for (float s : {-1.0f, 1.0f})
    Outlined(c, kHeadX + s * 80 - 16, 180, kHeadX + s * 80 + 16, 230,
             [=](float x, float y) { return SdEllipse(x, y, kHeadX + s * 80, 205, 11, 20); },
             shaded(k.skin, k.skinShade, 6), line, 1.4f);
  // Bangs: the top of the head down to a scalloped edge over the brows.
  auto bangs = [&](float x, float y) {
    float cap = SdEllipse(x, y, kHeadX, kHeadY - 14, 96, 104);
    float spikes = 16 * std::fabs(std::sin((x - kHeadX) / 21.0f)) + 4 * std::sin(x / 9.0f);
    float edge = y - (kHeadY - 38 + spikes + 0.004f * (x - kHeadX) * (x - kHeadX));
    float side = SdBox(x, y, kHeadX, kHeadY + 30, k.longHair ? 92.0f : 88.0f, 140, 40);
    return std::max(cap, std::min(edge, side > -2 ? edge : std::max(edge, -(std::fabs(x - kHeadX) - 62))));
  };
  Outlined(c, 150, 50, 370, 280, bangs, [&](float x, float y, float d) {
    Rgba h = Mix(k.hairDark, k.hair, Smooth(0, -16, d));
    // A shine band across the crown.
    float shine = std::exp(-std::pow((y - (kHeadY - 62 + 0.002f * (x - kHeadX) * (x - kHeadX))) / 7.0f, 2.0f));
    return Mix(h, k.hairLight, 0.6f * shine * Smooth(90, 30, std::fabs(x - kHeadX)));
  }, line, 1.8f);
  // Side locks framing the face: long flat strands, or short sideburns.
  const float lockEnd = k.longHair ? 320.0f : 228.0f;
  for (float s : {-1.0f, 1.0f})
    Outlined(c, kHeadX + s * 86 - 30, 110, kHeadX + s * 86 + 30, lockEnd + 10,
             [&, s](float x, float y) {
               std::vector<float> p = Quad(kHeadX + s * 80, 130, kHeadX + s * 96, 200, kHeadX + s * 84, lockEnd);
               return SdPolyline(x, y, p, (k.longHair ? 13.0f : 9.0f) - Clamp01((y - 140) / (lockEnd - 140)) * 8);
             }, [&](float x, float y, float d) {
               Rgba h = Mix(k.hairDark, k.hair, Smooth(0, -8, d));
               return Mix(h, k.hairDark, 0.25f * (0.5f + 0.5f * std::sin(x / 3.0f + y / 40.0f)));
             }, line, 1.2f);
  std::string name = std::string(k.prefix) + "body";
  Save(c, name.c_str(), true);
}

// Faces: drawn in the face picture's own coordinates; (kFaceX, kFaceY) is its
// place on the body.
enum Expr { kNormal, kSmile, kSurprised, kSad };

void Face(const Look& k, Expr e, const char* suffix) {
  Canvas c(kFaceW, kFaceH);
  const Rgba line = Hex(0x2E1C24);
  const float ox = kFaceX, oy = kFaceY;
  auto at = [&](float bx, float by, float& fx, float& fy) { fx = bx - ox, fy = by - oy; };
  const float eyeY = 206, eyeDX = 38;
  for (float s : {-1.0f, 1.0f}) {
    float ex, ey;
    at(kHeadX + s * eyeDX, eyeY, ex, ey);
    if (e == kSmile) {
      std::vector<float> arc = Quad(ex - 18, ey + 6, ex, ey - 14, ex + 18, ey + 6);
      FillSolid(c, ex - 24, ey - 20, ex + 24, ey + 12, [&](float x, float y) { return SdPolyline(x, y, arc, 2.6f); }, line);
    } else {
      float ry = e == kSurprised ? 19.0f : (e == kSad ? 15.0f : 18.0f);
      float rx = e == kSurprised ? 15.0f : 14.0f;
      // White, iris with a gradient, pupil, highlights.
      FillSolid(c, ex - rx - 2, ey - ry - 2, ex + rx + 2, ey + ry + 2,
                [&](float x, float y) { return SdEllipse(x, y, ex, ey, rx, ry); }, Hex(0xFFFFFF));
      float ir = e == kSurprised ? 8.5f : 11.0f;
      Fill(c, ex - ir - 1, ey - ry, ex + ir + 1, ey + ry, [&](float x, float y) {
        return std::max(SdEllipse(x, y, ex, ey + 2, ir, ry - 2), SdEllipse(x, y, ex, ey, rx, ry));
      }, [&](float, float y, float) { return Mix(k.irisDark, k.iris, Smooth(ey - ry, ey + ry, y)); });
      FillSolid(c, ex - 6, ey - 6, ex + 6, ey + 8, [&](float x, float y) { return SdEllipse(x, y, ex, ey + 3, 4.5f, 6); }, Scale(k.irisDark, 0.5f));
      FillSolid(c, ex - 10, ey - 14, ex, ey, [&](float x, float y) { return SdCircle(x, y, ex - 4 * s - 1, ey - 6, 4); }, Hex(0xFFFFFF));
      FillSolid(c, ex, ey, ex + 10, ey + 12, [&](float x, float y) { return SdCircle(x, y, ex + 4, ey + 8, 2); }, Hex(0xFFFFFF, 0.85f));
      // Upper lash line, heavier toward the outer corner.
      float lift = e == kSad ? 4.0f : 0.0f;
      std::vector<float> lash = Quad(ex - s * (rx + 3), ey - ry * 0.45f + lift * s, ex, ey - ry - 5, ex + s * (rx + 5), ey - ry * 0.35f);
      FillSolid(c, ex - 26, ey - 30, ex + 26, ey, [&](float x, float y) { return SdPolyline(x, y, lash, 2.8f); }, line);
    }
    // Brows.
    float by = e == kSurprised ? eyeY - 40.0f : eyeY - 32.0f;
    float bx0, by0;
    at(kHeadX + s * eyeDX, by, bx0, by0);
    float tilt = e == kSad ? -7.0f : (e == kSurprised ? 2.0f : 1.0f);
    std::vector<float> brow = Quad(bx0 - s * 14, by0 + tilt, bx0, by0 - 4, bx0 + s * 16, by0 - tilt * 0.5f + 2);
    FillSolid(c, bx0 - 24, by0 - 14, bx0 + 24, by0 + 14, [&](float x, float y) { return SdPolyline(x, y, brow, 1.8f); }, Scale(k.hairDark, 0.8f));
  }
  // Blush.
  if (e == kSmile || e == kSad) {
    for (float s : {-1.0f, 1.0f}) {
      float cx, cy;
      at(kHeadX + s * 52, 236, cx, cy);
      Fill(c, cx - 22, cy - 12, cx + 22, cy + 12, [&](float x, float y) { return SdEllipse(x, y, cx, cy, 18, 8); },
           [&](float x, float y, float) {
             float d = std::hypot((x - cx) / 18, (y - cy) / 8);
             return Rgba{1.0f, 0.5f, 0.55f, 0.45f * (1 - d * d)};
           });
    }
  }
  // Mouth.
  float mx, my;
  at(kHeadX, 252, mx, my);
  if (e == kSurprised) {
    Outlined(c, mx - 10, my - 10, mx + 10, my + 12, [&](float x, float y) { return SdEllipse(x, y, mx, my + 2, 7, 9); },
             [](float, float, float) { return Hex(0xB04858); }, line, 1.4f);
  } else if (e == kSmile) {
    Outlined(c, mx - 16, my - 6, mx + 16, my + 14, [&](float x, float y) {
      return std::max(SdEllipse(x, y, mx, my - 2, 13, 12), my - 1 - y);
    }, [&](float, float y, float) { return Mix(Hex(0xC05060), Hex(0xF08A8A), Smooth(my + 2, my + 9, y)); }, line, 1.4f);
  } else {
    float curve = e == kSad ? 5.0f : -4.0f;
    std::vector<float> m = Quad(mx - 9, my, mx, my + curve, mx + 9, my);
    FillSolid(c, mx - 14, my - 8, mx + 14, my + 8, [&](float x, float y) { return SdPolyline(x, y, m, 1.5f); }, line);
  }
  std::string name = std::string(k.prefix) + suffix;
  Save(c, name.c_str(), true);
}

// ---------------------------------------------------------------- window parts

void WindowParts() {
  {
    Canvas c(1160, 200);
    Fill(c, 0, 0, 1160, 200, [](float x, float y) { return SdBox(x, y, 580, 100, 576, 96, 22); }, [](float, float y, float d) {
      Rgba k = Mix(Hex(0x1C2450, 0.80f), Hex(0x0E1230, 0.88f), y / 200);
      if (d > -3.5f) k = Hex(0xE6E0FF, 0.95f);       // a light rim
      else if (d > -6) k = Hex(0x6C74B8, 0.9f);
      return k;
    });
    // A thin rule with a star at its ends, under the name plate's place.
    FillSolid(c, 30, 38, 1130, 42, [](float x, float y) { return SdSegment(x, y, 40, 40, 1120, 40, 0.8f); }, Hex(0xA8B0E8, 0.5f));
    Save(c, "sys_tw", true);
  }
  {
    Canvas c(260, 48);
    Fill(c, 0, 0, 260, 48, [](float x, float y) { return SdBox(x, y, 130, 24, 128, 22, 20); }, [](float x, float, float d) {
      Rgba k = Mix(Hex(0xF08CA8, 0.95f), Hex(0x9A7CE0, 0.95f), x / 260);
      if (d > -2.5f) k = Hex(0xFFFFFF, 0.95f);
      return k;
    });
    Save(c, "sys_np", true);
  }
  {
    // Click-wait icon: eight cells of a small star bobbing.
    const int cells = 8, cw = 28;
    Canvas c(cells * cw, 28);
    for (int i = 0; i < cells; ++i) {
      float cx = i * cw + 14.0f, cy = 15 - 3.5f * std::sin(i * 3.14159f / 4);
      std::vector<float> star;
      for (int p = 0; p < 10; ++p) {
        float a = -1.5708f + p * 3.14159f / 5, r = p % 2 ? 4.0f : 9.5f;
        star.push_back(cx + r * std::cos(a));
        star.push_back(cy + r * std::sin(a));
      }
      Fill(c, cx - 12, cy - 12, cx + 12, cy + 12, [&](float x, float y) { return SdPolygon(x, y, star) - 0.6f; },
           [&](float, float y, float) { return Mix(Hex(0xFFF6C0), Hex(0xFFB060), Smooth(cy - 9, cy + 8, y)); });
    }
    Save(c, "sys_clickw", true);
  }
  for (int hi = 0; hi < 2; ++hi) {
    Canvas c(600, 56);
    Fill(c, 0, 0, 600, 56, [](float x, float y) { return SdBox(x, y, 300, 28, 296, 25, 25); }, [&](float, float y, float d) {
      Rgba k = hi ? Mix(Hex(0xF7A6C0, 0.95f), Hex(0xC07AD8, 0.95f), y / 56) : Mix(Hex(0x283068, 0.85f), Hex(0x141A40, 0.9f), y / 56);
      if (d > -2.5f) k = hi ? Hex(0xFFFFFF) : Hex(0xB8C0F0, 0.9f);
      return k;
    });
    Save(c, hi ? "sys_sel2" : "sys_sel", true);
  }
}

// ---------------------------------------------------------------- town map

struct Spot { float x, y; const char* label; };
const Spot kSpots[3] = {{300, 300, "学校"}, {700, 470, "公園"}, {1030, 220, "丘"}};

void MapPicture(bool hi) {
  Canvas c(W, H);
  Shade(c, [&](float x, float y) {
    // Paper-like land, a river, roads.
    Rgba k = Mix(Hex(0xEDE3C8), Hex(0xE0D2B0), Fbm(x / 60, y / 60, 91, 4));
    float river = std::fabs(y - (560 - x * 0.25f + 40 * std::sin(x / 140))) - 26;
    if (river < 0) k = Mix(Hex(0x8EC0DE), Hex(0x6AA2CC), Fbm(x / 20, y / 10, 93, 3));
    float road = std::min(std::fabs(y - (300 + 0.18f * (x - 300))) - 7, std::fabs(x - (700 + 0.3f * (y - 470))) - 7);
    road = std::min(road, std::fabs(y - (220 + 0.7f * (x - 1030) * (x < 1030 ? -0.4f : 1))) - 6);
    if (road < 0 && river >= 0) k = Hex(0xF8F2E2);
    return k;
  });
  // Frame.
  FillSolid(c, 0, 0, W, H, [](float x, float y) { return -SdBox(x, y, W / 2.0f, H / 2.0f, W / 2.0f - 14, H / 2.0f - 14, 10); }, Hex(0x6A4A30));
  int font = kit::OpenFont(std::string("\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e"), 30, 1);  // ＭＳ ゴシック
  for (int i = 0; i < 3; ++i) {
    const Spot& s = kSpots[i];
    Rgba fill = hi ? Hex(0xFFE070) : Hex(0xF4B36A);
    Rgba edge = hi ? Hex(0xFFFFFF) : Hex(0x7A4A28);
    FillSolid(c, s.x - 110, s.y - 70, s.x + 110, s.y + 70,
              [&](float x, float y) { return SdBox(x, y, s.x, s.y, 100, 60, 18) - 3; }, edge);
    Fill(c, s.x - 100, s.y - 60, s.x + 100, s.y + 60, [&](float x, float y) { return SdBox(x, y, s.x, s.y, 100, 60, 18); },
         [&](float, float y, float) { return Mix(fill, Scale(fill, 0.85f), (y - s.y + 60) / 120); });
    // A pictogram per place: a roof, a tree, a star.
    Rgba ink = Hex(0x5A3420);
    if (i == 0)
      FillSolid(c, s.x - 40, s.y - 50, s.x + 40, s.y, [&](float x, float y) {
        return std::min(SdPolygon(x, y, {s.x - 34, s.y - 18, s.x, s.y - 44, s.x + 34, s.y - 18}), SdBox(x, y, s.x, s.y - 10, 26, 10, 1));
      }, ink);
    else if (i == 1)
      FillSolid(c, s.x - 40, s.y - 50, s.x + 40, s.y, [&](float x, float y) {
        return std::min(SdCircle(x, y, s.x, s.y - 28, 18), SdBox(x, y, s.x, s.y - 6, 4, 10, 1));
      }, ink);
    else {
      std::vector<float> st;
      for (int p = 0; p < 10; ++p) {
        float a = -1.5708f + p * 3.14159f / 5, r = p % 2 ? 9.0f : 22.0f;
        st.push_back(s.x + r * std::cos(a));
        st.push_back(s.y - 24 + r * std::sin(a));
      }
      FillSolid(c, s.x - 30, s.y - 50, s.x + 30, s.y, [&](float x, float y) { return SdPolygon(x, y, st); }, ink);
    }
    if (font >= 0) {
      std::string sj;
      kit::Utf8ToSjis(s.label, &sj);
      float pen = s.x - 15.0f * (sj.size() / 2);
      for (size_t b = 0; b + 1 < sj.size(); b += 2) {
        unsigned code = (static_cast<uint8_t>(sj[b]) << 8) | static_cast<uint8_t>(sj[b + 1]);
        kit::GlyphImage g;
        if (kit::RenderGlyphCoverage(font, code, &g) == 0) {
          for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
              int px = static_cast<int>(pen) + g.originX + gx, py = static_cast<int>(s.y + 40) - g.originY + gy;
              if (px >= 0 && px < W && py >= 0 && py < H) c.Blend(px, py, ink, g.pixels[gy * g.width + gx] / 255.0f);
            }
        }
        pen += 30;
      }
    }
  }
  if (font >= 0) kit::CloseFont(font);
  DrawTitleLettering(c, "どこへ行こう？", 48, W / 2.0f, 96, Hex(0x5A3420), Hex(0xFFF8E0, 0.9f));
  Save(c, hi ? "map_machi2" : "map_machi", false);
}

// ---------------------------------------------------------------- manga symbols

void MangaSymbols() {
  // A sweat drop in three frames sliding down.
  for (int f = 0; f < 3; ++f) {
    Canvas c(64, 96);
    float cy = 40 + f * 8.0f;
    Fill(c, 0, 0, 64, 96, [&](float x, float y) {
      float drop = SmoothMin(SdCircle(x, y, 32, cy + 10, 16), SdPolygon(x, y, {32, cy - 28, 18, cy + 6, 46, cy + 6}), 6);
      return drop;
    }, [&](float x, float y, float d) {
      Rgba k = d > -3 ? Hex(0x3A6EA8) : Mix(Hex(0xBFE6FF), Hex(0x7CC0F0), Smooth(cy - 20, cy + 24, y));
      if (SdCircle(x, y, 26, cy + 6, 4) < 0) k = Hex(0xFFFFFF);
      return k;
    });
    char name[16];
    std::snprintf(name, sizeof name, "mp_ase%d", f + 1);
    Save(c, name, true);
  }
  // An exclamation burst in two sizes.
  for (int f = 0; f < 2; ++f) {
    Canvas c(120, 120);
    float r0 = f ? 52.0f : 40.0f;
    std::vector<float> burst;
    for (int p = 0; p < 24; ++p) {
      float a = p * 3.14159f / 12, r = p % 2 ? r0 * 0.62f : r0;
      burst.push_back(60 + r * std::cos(a));
      burst.push_back(60 + r * std::sin(a));
    }
    Fill(c, 0, 0, 120, 120, [&](float x, float y) { return SdPolygon(x, y, burst); },
         [](float, float, float d) { return d > -3 ? Hex(0xC0302C) : Hex(0xFFE24A); });
    FillSolid(c, 40, 20, 80, 110, [](float x, float y) {
      return std::min(SdPolygon(x, y, {52, 34, 68, 34, 63, 72, 57, 72}), SdCircle(x, y, 60, 84, 6));
    }, Hex(0xC0302C));
    char name[16];
    std::snprintf(name, sizeof name, "mp_ex%d", f + 1);
    Save(c, name, true);
  }
}

// ---------------------------------------------------------------- after the ending
// The two event pictures under the meteor shower, their thumbnails, the
// gallery's pages, the selection tree's pages and node pictures, and the
// background of the credits. Positions here match demo/scripts/_view.S and
// seltree.S.

// Lettering straight from glyph coverage into any canvas, clipped to it; no
// glow, so it also serves small pictures.
void Letter(Canvas& c, const char* utf8, int size, float cx, float baseline, Rgba ink, bool gothic = true) {
  std::string sj;
  if (!kit::Utf8ToSjis(utf8, &sj)) return;
  const std::string face = gothic ? "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e" : "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";
  int font = kit::OpenFont(face, size, gothic ? 1 : 0);
  if (font < 0) return;
  std::vector<std::pair<unsigned, int>> codes;
  for (size_t i = 0; i < sj.size();) {
    uint8_t b = static_cast<uint8_t>(sj[i]);
    bool dbl = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < sj.size();
    codes.push_back({dbl ? (b << 8) | static_cast<uint8_t>(sj[i + 1]) : b, dbl ? size : size / 2});
    i += dbl ? 2 : 1;
  }
  int total = 0;
  for (auto& p : codes) total += p.second;
  float pen = cx - total / 2.0f;
  kit::GlyphImage g;
  for (auto& p : codes) {
    if (kit::RenderGlyphCoverage(font, p.first, &g) == 0)
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          int px = static_cast<int>(pen) + g.originX + x, py = static_cast<int>(baseline) - g.originY + y;
          if (px >= 0 && px < c.w && py >= 0 && py < c.h) c.Blend(px, py, ink, g.pixels[y * g.width + x] / 255.0f);
        }
    pen += p.second;
  }
  kit::CloseFont(font);
}

// Box-filtered copy at 1 / k of the size.
Canvas Shrink(const Canvas& src, int k) {
  Canvas c(src.w / k, src.h / k);
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      float* d = c.At(x, y);
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
          const float* s = &src.px[(static_cast<size_t>(y * k + j) * src.w + x * k + i) * 4];
          for (int ch = 0; ch < 4; ++ch) d[ch] += s[ch] / (k * k);
        }
    }
  return c;
}

// A meteor: a streak from its head toward the upper right, fading along the tail.
void Meteor(Canvas& c, float hx, float hy, float len, float width, float bright) {
  const float dx = 0.78f, dy = -0.62f;  // the shower's radiant lies up and to the right
  const float tx = hx + dx * len, ty = hy + dy * len;
  Fill(c, std::min(hx, tx) - 8, std::min(hy, ty) - 8, std::max(hx, tx) + 8, std::max(hy, ty) + 8,
       [&](float x, float y) { return SdSegment(x, y, hx, hy, tx, ty, width); },
       [&](float x, float y, float) {
         float t = Clamp01(((x - hx) * dx + (y - hy) * dy) / len);
         return Rgba{1, 0.96f, 0.88f, bright * (1 - t) * (1 - t)};
       });
  Fill(c, hx - 14, hy - 14, hx + 14, hy + 14, [&](float x, float y) { return SdCircle(x, y, hx, hy, 12); },
       [&](float x, float y, float) {
         float d = std::hypot(x - hx, y - hy);
         return Rgba{1, 0.98f, 0.92f, bright * std::exp(-d * d / (width * width * 6))};
       });
}

// A figure seen from behind as a silhouette with a rim of sky light.
// hina: the ponytail and its ribbon; arm: a raised arm toward the sky.
// handX, handY (when handX is not 0): an arm hanging from the shoulder on
// that side down to a hand there.
void Figure(Canvas& c, float cx, float ground, float scale, bool hina, bool sitting, bool arm, float handX = 0, float handY = 0) {
  const float s = scale;
  const float headY = ground - (sitting ? 150 : 230) * s, headR = 24 * s;
  // Shoulders, waist and hem (a skirt for Hina, a coat for Sora), from the neck down.
  const float neck = headY + 26 * s, hem = sitting ? ground - 20 * s : headY + (hina ? 150 : 160) * s;
  const float sh = (hina ? 30 : 36) * s, waist = (hina ? 21 : 28) * s, flare = (hina ? 40 : 31) * s;
  const std::vector<float> torso = {cx - 8 * s, neck - 4 * s, cx + 8 * s, neck - 4 * s, cx + sh, neck + 12 * s,
                                    cx + waist, neck + (hem - neck) * 0.55f, cx + flare, hem, cx - flare, hem,
                                    cx - waist, neck + (hem - neck) * 0.55f, cx - sh, neck + 12 * s};
  auto body = [=](float x, float y) {
    float d = std::min(SdCircle(x, y, cx, headY, headR), SdPolygon(x, y, torso) - 3 * s);
    d = SmoothMin(d, SdSegment(x, y, cx, headY, cx, neck + 4 * s, 9 * s), 5 * s);
    if (sitting) d = SmoothMin(d, SdBox(x, y, cx, ground - 12 * s, 50 * s, 14 * s, 10 * s), 6 * s);
    else
      d = std::min(d, std::min(SdSegment(x, y, cx - 12 * s, hem - 6 * s, cx - 14 * s, ground - 4, 8 * s),
                               SdSegment(x, y, cx + 12 * s, hem - 6 * s, cx + 14 * s, ground - 4, 8 * s)));
    if (hina) {  // a side ponytail falling over the left shoulder
      std::vector<float> tail = Quad(cx - 18 * s, headY - 10 * s, cx - 44 * s, headY + 10 * s, cx - 36 * s, headY + 56 * s, 12);
      d = SmoothMin(d, SdPolyline(x, y, tail, 8 * s), 5 * s);
    }
    if (arm) d = SmoothMin(d, SdSegment(x, y, cx + 24 * s, neck + 18 * s, cx + 70 * s, headY - 60 * s, 6 * s), 5 * s);
    if (handX != 0) {
      const float side = handX > cx ? 1.0f : -1.0f;
      d = SmoothMin(d, SdSegment(x, y, cx + side * (sh - 4 * s), neck + 14 * s, handX, handY, 5.5f * s), 4 * s);
      d = std::min(d, SdCircle(x, y, handX, handY, 7 * s));
    }
    return d;
  };
  const float top = headY - headR - (arm ? 90 * s : 10);
  Fill(c, cx - 90 * s, top, cx + 110 * s, ground + 2, body, [&](float, float y, float d) {
    Rgba k = Mix(Hex(0x1A1C38), Hex(0x0A0A18), Smooth(headY, ground, y));
    if (d > -2.2f * s) k = Mix(k, Hex(0x9FB4F0), 0.7f * Smooth(-2.2f * s, 0, d) + 0.3f * (y < headY ? 1.0f : 0.0f));
    return k;
  });
  if (hina)  // the ribbon where the ponytail is tied
    FillSolid(c, cx - 40 * s, headY - 30 * s, cx, headY + 4 * s, [&](float x, float y) {
      return std::min(SdEllipse(x, y, cx - 28 * s, headY - 16 * s, 8 * s, 5 * s), SdEllipse(x, y, cx - 14 * s, headY - 20 * s, 8 * s, 5 * s));
    }, Hex(0xD8304A));
}

Canvas EventPicture(int ending) {
  Canvas c(W, H);
  const bool warm = ending == 1;
  Shade(c, [&](float x, float y) {
    float t = y / H;
    Rgba s = Gradient({{0, Hex(0x04061A)}, {0.55f, Hex(0x16204E)}, {0.82f, warm ? Hex(0x4A3C7A) : Hex(0x2C4480)}, {1, warm ? Hex(0x8A5A88) : Hex(0x4A6AA0)}}, t);
    float band = std::exp(-std::pow((y - (120 + x * 0.28f)) / 110.0f, 2.0f));
    s = Mix(s, Hex(0xA8B4E8), band * Smooth(0.35f, 0.85f, Fbm(x / 80, y / 80, 61, 5)) * 0.5f);
    return s;
  });
  Stars(c, 600, H * 0.8f, warm ? 71 : 73);
  Rng r(warm ? 81 : 83);
  for (int i = 0; i < 16; ++i) Meteor(c, r.Range(80, 1200), r.Range(40, 420), r.Range(60, 200), r.Range(0.8f, 1.6f), r.Range(0.4f, 0.85f));
  // The brightest one: straight over the two in ending 1, off to the left in ending 2.
  if (warm) Meteor(c, 560, 250, 520, 3.2f, 1.0f);
  else Meteor(c, 300, 200, 360, 2.6f, 1.0f);
  // The hilltop where they are.
  Fill(c, 0, 470, W, H, [](float x, float y) { return (590 - 70 * std::exp(-std::pow((x - 700) / 380.0f, 2.0f)) - 20 * Fbm(x / 200, 2, 63, 3)) - y; },
       [](float, float y, float d) { return d > -2.5f ? Hex(0x5A66A8) : Mix(Hex(0x141A36), Hex(0x06080F), Smooth(520, 720, y)); });
  if (warm) {
    // Standing close, hand in hand.
    Figure(c, 636, 540, 1.15f, true, false, false, 696, 404);
    Figure(c, 756, 540, 1.3f, false, false, false, 704, 404);
  } else {
    // Sitting side by side, a little apart; Hina points at the shower.
    Figure(c, 600, 548, 1.15f, true, true, true);
    Figure(c, 720, 548, 1.3f, false, true, false);
  }
  Save(c, warm ? "ev_end1" : "ev_end2", false);
  return c;
}

// Thumbnails: the gallery's (320 x 180), with a replay badge for the scene
// entries, and the tree's (160 x 90).
void Thumbnails(const Canvas& ev, int ending) {
  Canvas th = Shrink(ev, 4);
  char name[16];
  std::snprintf(name, sizeof name, "th_end%d", ending);
  Save(th, name, false);
  Canvas k = th;
  Fill(k, 250, 110, 310, 170, [](float x, float y) { return SdCircle(x, y, 280, 140, 26); },
       [](float, float, float d) { return d > -3 ? Hex(0xFFFFFF, 0.95f) : Hex(0x283068, 0.8f); });
  FillSolid(k, 268, 126, 296, 154, [](float x, float y) { return SdPolygon(x, y, {272, 128, 294, 140, 272, 152}); }, Hex(0xFFFFFF));
  std::snprintf(name, sizeof name, "th_kaiso%d", ending);
  Save(k, name, false);
  Canvas small = Shrink(ev, 8);
  FillSolid(small, 0, 0, small.w, small.h, [&](float x, float y) { return -SdBox(x, y, small.w / 2.0f, small.h / 2.0f, small.w / 2.0f - 2, small.h / 2.0f - 2, 0); }, Hex(0xE6E0FF));
  std::snprintf(name, sizeof name, "th_end%ds", ending);
  Save(small, name, false);
}

// A dark starry backdrop shared by the gallery and tree pages.
Canvas Backdrop(uint32_t seed, Rgba top, Rgba bottom) {
  Canvas c(W, H);
  Shade(c, [&](float, float y) { return Mix(top, bottom, y / H); });
  Stars(c, 160, H, seed);
  return c;
}

void Button(Canvas& c, float x0, float y0, float x1, float y1, const char* label, bool lit) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hw = (x1 - x0) / 2, hh = (y1 - y0) / 2;
  Fill(c, x0, y0, x1, y1, [&](float x, float y) { return SdBox(x, y, cx, cy, hw, hh, hh); }, [&](float, float y, float d) {
    Rgba k = lit ? Mix(Hex(0xF7A6C0, 0.95f), Hex(0xC07AD8, 0.95f), (y - y0) / (y1 - y0))
                 : Mix(Hex(0x283068, 0.85f), Hex(0x141A40, 0.9f), (y - y0) / (y1 - y0));
    if (d > -2.5f) k = lit ? Hex(0xFFFFFF) : Hex(0xB8C0F0, 0.9f);
    return k;
  });
  Letter(c, label, 28, cx, cy + 10, Hex(0xFFFFFF));
}

// The gallery's pages: viewer 1 (pictures) and viewer 2 (recollections), each
// plain and highlighted. The plain page lights only its own tab; the
// highlighted one lights everything a pointer can rest on.
void GalleryPages() {
  const float slotX[2] = {240, 720}, slotY = 260, slotW = 320, slotH = 180;
  for (int viewer = 1; viewer <= 2; ++viewer)
    for (int hi = 0; hi < 2; ++hi) {
      Canvas c = Backdrop(101, Hex(0x0A0E2A), Hex(0x2A2A5A));
      DrawTitleLettering(c, "ギャラリー", 56, W / 2.0f, 84, Hex(0xFFF8EC), Hex(0xFFC98A, 0.7f));
      Button(c, 80, 112, 300, 168, "一枚絵", hi || viewer == 1);
      Button(c, 320, 112, 540, 168, "回想", hi || viewer == 2);
      Button(c, 1040, 616, 1220, 676, "もどる", hi != 0);
      for (float sx : slotX) {
        FillSolid(c, sx - 10, slotY - 10, sx + slotW + 10, slotY + slotH + 10, [&](float x, float y) {
          return std::fabs(SdBox(x, y, sx + slotW / 2, slotY + slotH / 2, slotW / 2 + 5, slotH / 2 + 5, 6)) - 2;
        }, hi ? Hex(0xFFE0F0) : Hex(0x8088C8));
      }
      // The caption's strip.
      FillSolid(c, 230, 510, 1050, 516, [](float x, float y) { return SdSegment(x, y, 240, 513, 1040, 513, 1); }, Hex(0xA8B0E8, 0.6f));
      Letter(c, viewer == 1 ? "エンディングで見た一枚絵" : "エンディングの場面をもう一度", 24, 640, 600, Hex(0xC8CCF0));
      const char* names[2][2] = {{"gal_cg", "gal_cg2"}, {"gal_kaiso", "gal_kaiso2"}};
      Save(c, names[viewer - 1][hi], false);
    }
  // The frame over an entry not yet seen.
  Canvas p(320, 180);
  Fill(p, 0, 0, 320, 180, [](float x, float y) { return SdBox(x, y, 160, 90, 160, 90, 4); },
       [](float, float y, float) { return Mix(Hex(0x30345E), Hex(0x1A1C3A), y / 180); });
  Letter(p, "？", 72, 160, 116, Hex(0x8088C8));
  Save(p, "gal_plate", false);
}

// The selection tree: a page per level (level 0 "cp01", the chapter's page
// "tr_story", the two choices' pages "tr_map" and "tr_wish"), each with its
// node marker ("_onm") and the mask of an unreached node ("_mask"), 560 x 80,
// and the exit button.
constexpr float kNodeW = 560, kNodeH = 80;

void TreeNodeBox(Canvas& c, float x, float y) {
  Fill(c, x, y, x + kNodeW, y + kNodeH, [&](float px, float py) { return SdBox(px, py, x + kNodeW / 2, y + kNodeH / 2, kNodeW / 2, kNodeH / 2, 14); },
       [&](float, float py, float d) {
         Rgba k = Mix(Hex(0x2A3470, 0.9f), Hex(0x161C48, 0.92f), (py - y) / kNodeH);
         if (d > -2.5f) k = Hex(0xB8C0F0, 0.9f);
         return k;
       });
}

void Branch(Canvas& c, float ax, float ay, float bx, float by) {
  std::vector<float> pts = Quad(ax, ay, ax, by, bx, by, 24);
  FillSolid(c, std::min(ax, bx) - 4, std::min(ay, by) - 4, std::max(ax, bx) + 4, std::max(ay, by) + 4,
            [&](float x, float y) { return SdPolyline(x, y, pts, 2); }, Hex(0xA8B0E8, 0.7f));
}

void TreePage(const char* name, const char* heading, const std::vector<std::pair<float, float>>& nodes, bool pictures) {
  Canvas c = Backdrop(103, Hex(0x061424), Hex(0x1C2E50));
  DrawTitleLettering(c, heading, 52, W / 2.0f, 100, Hex(0xFFF8EC), Hex(0x8AC9FF, 0.7f));
  Letter(c, "選択肢ツリー", 24, W / 2.0f, 150, Hex(0xA8C8F0));
  // Branch lines from under the heading down the left side into each node.
  for (auto& n : nodes) Branch(c, n.first - 48, 176, n.first, n.second + kNodeH / 2);
  FillSolid(c, nodes.front().first - 60, 166, W / 2.0f + 4, 186,
            [&](float x, float y) { return SdSegment(x, y, nodes.front().first - 48, 176, W / 2.0f - 80, 176, 2); }, Hex(0xA8B0E8, 0.7f));
  for (auto& n : nodes) TreeNodeBox(c, n.first, n.second);
  if (pictures)
    for (auto& n : nodes)
      FillSolid(c, 790, n.second - 10, 970, n.second + 115, [&](float x, float y) {
        return std::fabs(SdBox(x, y, 880, n.second + 40, 84, 49, 4)) - 1.5f;
      }, Hex(0x8088C8));
  Save(c, name, false);
  std::string base = name;
  Canvas onm(static_cast<int>(kNodeW), static_cast<int>(kNodeH));
  Fill(onm, 0, 0, kNodeW, kNodeH, [](float x, float y) { return SdBox(x, y, kNodeW / 2, kNodeH / 2, kNodeW / 2, kNodeH / 2, 14); },
       [](float, float, float d) { return d > -3.5f ? Hex(0xFFFFFF) : Hex(0xF7A6C0, 0.3f); });
  Save(onm, (base + "_onm").c_str(), true);
  Canvas mask(static_cast<int>(kNodeW), static_cast<int>(kNodeH));
  Fill(mask, 0, 0, kNodeW, kNodeH, [](float x, float y) { return SdBox(x, y, kNodeW / 2, kNodeH / 2, kNodeW / 2, kNodeH / 2, 14); },
       [](float, float y, float d) { return d > -2.5f ? Hex(0x6A70A0) : Mix(Hex(0x30345E), Hex(0x1A1C3A), y / kNodeH); });
  Letter(mask, "？？？", 30, kNodeW / 2, 51, Hex(0x8088C8));
  Save(mask, (base + "_mask").c_str(), true);
}

void TreePictures() {
  TreePage("cp01", "ものがたり", {{360, 300}}, false);
  TreePage("tr_story", "ほしぞらの約束", {{360, 240}, {360, 400}}, false);
  TreePage("tr_map", "どこで星を見る？", {{200, 220}, {200, 400}}, false);
  TreePage("tr_wish", "願いごとは？", {{200, 220}, {200, 400}}, true);
  for (int hi = 0; hi < 2; ++hi) {
    Canvas c(180, 60);
    Button(c, 0, 0, 180, 60, "もどる", hi != 0);
    Save(c, hi ? "st_exit_onm" : "st_exit", true);
  }
}

// The credits' first background: a quiet night sky, darkest in the middle
// where the lines rise.
void StaffBackground() {
  Canvas c(W, H);
  Shade(c, [](float x, float y) {
    Rgba s = Gradient({{0, Hex(0x03040E)}, {0.7f, Hex(0x0C1230)}, {1, Hex(0x1E2A5A)}}, y / H);
    float edge = Smooth(200, 560, std::fabs(x - W / 2.0f));
    return Mix(Scale(s, 0.7f), Mix(s, Hex(0x3A4C8A), 0.25f * Smooth(0.45f, 0.8f, Fbm(x / 160, y / 160, 111, 4))), edge);
  });
  Stars(c, 260, H, 113);
  Save(c, "staff_bg", false);
}

// Black, for the credits' last cross-fade: when the roll ends its
// backgrounds go at once, so the picture has faded to black before then.
void StaffEnd() {
  Canvas c(W, H);
  FillSolid(c, 0, 0, W, H, [](float, float) { return -1.0f; }, Hex(0x000000));
  Save(c, "staff_end", false);
}

void AfterEndingPictures() {
  for (int e = 1; e <= 2; ++e) Thumbnails(EventPicture(e), e);
  GalleryPages();
  TreePictures();
  StaffBackground();
  StaffEnd();
}

// ---------------------------------------------------------------- lettering

void DrawTitleLettering(Canvas& c, const char* utf8, int size, float cx, float baseline, Rgba fill, Rgba glow) {
  static bool told = false;
  if (!Lettering(c, utf8, size, cx, baseline, fill, glow) && !told) {
    std::fprintf(stderr, "mkart: no Japanese font; the pictures have no lettering\n");
    told = true;
  }
}

}  // namespace

// Under LeakSanitizer (sanitizer builds): fontconfig keeps its configuration
// for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavo_mkart OUT_DIR\n");
    return 2;
  }
  g_out = argv[1];
  Canvas title = BgTitle();
  TitleMenu(title, false);
  TitleMenu(title, true);
  BgCorridor();
  BgNightSky();
  BgParkBase();
  BgParkTree();
  BgParkBench();
  BgParkLamp();
  const Look hina{"ch_hina_", Hex(0xFFE6D6), Hex(0xF2BFA8), Hex(0x8A5232), Hex(0xD8A070), Hex(0x5A3020),
                  Hex(0xB0703A), Hex(0x5A2E14), Hex(0xFAFAFF), Hex(0xC8CCE0), Hex(0xD8304A), Hex(0x243A78), true, false};
  const Look sora{"ch_sora_", Hex(0xFBE0CC), Hex(0xE8B498), Hex(0x2E3248), Hex(0x6A7498), Hex(0x181A28),
                  Hex(0x3A6AA8), Hex(0x142848), Hex(0x2C3A5C), Hex(0x18203A), Hex(0x3A78C8), Hex(0x2C3A5C), false, true};
  for (const Look* k : {&hina, &sora}) {
    Character(*k);
    Face(*k, kNormal, "f_normal");
    Face(*k, kSmile, "f_smile");
    Face(*k, kSurprised, "f_odoroki");
    if (k == &hina) Face(*k, kSad, "f_sad");
  }
  WindowParts();
  MapPicture(false);
  MapPicture(true);
  MangaSymbols();
  AfterEndingPictures();
  return g_failed;
}
