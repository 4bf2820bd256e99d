// Paints the pictures of the demo's system screens into a folder as PNG: the
// confirmation panel and its buttons, the message window's quick buttons,
// the save and load screens, the configuration screen and the backlog. Each
// screen has a plain picture and a lit one of the same layout, from which
// the engine copies the rectangle of the control under the pointer or in
// use; the rectangles here are the ones the build writes into _CONFIG.TVO
// (demo/CMakeLists.txt), so the two must move together.
//   tavo_mkscreens OUT_DIR
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "demo/lettering.h"
#include "demo/paint.h"

using namespace paint;

namespace {

// Size of every full-screen picture; Backdrop paints at this size, and the rectangles below are in
// its coordinates.
constexpr int W = 1280, H = 720;
// Output folder, set by main before any painting; Save builds each path from it as
// folder/name.png.
std::string g_out;
// Set to 1 when any picture fails to save. Painting still goes on, and main returns this value as
// the exit status.
int g_failed = 0;
bool g_toldFont = false;

// alpha chooses whether the PNG keeps transparency: full screens pass false and cut-out pieces
// pass true.
void Save(const Canvas& c, const char* name, bool alpha) {
  std::string path = g_out + "/" + name + ".png";
  if (!c.Save(path, alpha)) {
    std::fprintf(stderr, "mkscreens: cannot write %s\n", path.c_str());
    g_failed = 1;
  }
}

// Lettering and LabelButton report whether they drew text. The first false prints a warning and
// later ones stay quiet, while the picture is still saved without its text.
void Told(bool lettered) {
  if (!lettered && !g_toldFont) {
    std::fprintf(stderr, "mkscreens: no Japanese font; the screens have no lettering\n");
    g_toldFont = true;
  }
}

// cx is the horizontal centre of the text and baseline its vertical position; the default colours
// give pale lettering with a soft blue glow.
void Text(Canvas& c, const char* utf8, int size, float cx, float baseline, Rgba fill = Hex(0xF4F0FF),
          Rgba glow = Hex(0x6A70C0, 0.45f)) {
  Told(Lettering(c, utf8, size, cx, baseline, fill, glow, kGothic));
}

// A button whose box is the rectangle l, t, r, b (right and bottom exclusive).
void Button(Canvas& c, int l, int t, int r, int b, const char* label, int size, bool hi) {
  // Turns the box into a centre and half-sizes one pixel short. For example, 0, 0, 160, 48 gives
  // centre 80, 24 and half-sizes 79 by 23, so the drawn button stays inside its rectangle.
  Told(LabelButton(c, (l + r) / 2.0f, (t + b) / 2.0f, (r - l) / 2.0f - 1, (b - t) / 2.0f - 1, label, size, hi, kGothic));
}

// A night-blue screen over the game, nearly opaque, with a few stars and a
// thin frame. Painted once for each opacity: the noise is the slow part.
Canvas PaintBackdrop(float alpha);
Canvas Backdrop(float alpha) {
  // Cache keyed by the exact alpha and kept for the whole run. The four SaveScreen calls all ask
  // for 0.9, so that backdrop is painted once, while 0.92 and 0.93 each get their own entry.
  static std::vector<std::pair<float, Canvas>> painted;
  for (const auto& p : painted)
    if (p.first == alpha) return p.second;
  painted.emplace_back(alpha, PaintBackdrop(alpha));
  return painted.back().second;
}
Canvas PaintBackdrop(float alpha) {
  Canvas c(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Vertical gradient from the top colour to the bottom one, lightened by up to a quarter
      // toward a paler blue where the fractal noise passes the smooth step.
      Rgba k = Mix(Hex(0x141A40), Hex(0x2A2350), y / static_cast<float>(H));
      k = Mix(k, Hex(0x3A4A8A), 0.25f * Smooth(0.55f, 0.8f, Fbm(x / 260.0f, y / 120.0f, 301, 3)));
      c.Blend(x, y, k, alpha);
    }
  Rng r(307);
  for (int i = 0; i < 90; ++i) {
    // Each star is a disc of radius 0.6 to 1.6 px, evaluated only inside an 8 by 8 box around its
    // centre to keep the work small.
    float sx = r.Range(0, W), sy = r.Range(0, H), rad = r.Range(0.6f, 1.6f);
    Fill(c, sx - 4, sy - 4, sx + 4, sy + 4, [&](float x, float y) { return SdCircle(x, y, sx, sy, rad); },
         [](float, float, float) { return Hex(0xE8E0FF, 0.7f); });
  }
  // Negating the box distance turns a rounded box inset 14 px inside out, so the line runs along
  // that box's edge. Points more than 1.5 px from the edge get a fully transparent colour, leaving
  // a thin frame.
  Fill(c, 0, 0, W, H, [](float x, float y) { return -SdBox(x, y, W / 2.0f, H / 2.0f, W / 2.0f - 14, H / 2.0f - 14, 20); },
       [](float, float, float d) { return d > -1.5f ? Hex(0xB8C0F0, 0.8f) : Hex(0, 0); });
  return c;
}

// A bar of a slider: a groove, and in the lit picture the groove filled.
void Bar(Canvas& c, int l, int t, int r, int b, bool hi) {
  // hh is half the height less 2 and also serves as the corner radius, so the groove ends are
  // round; a 28 px bar gets hh 12.
  const float cy = (t + b) / 2.0f, hh = (b - t) / 2.0f - 2;
  Fill(c, l, t, r, b, [&](float x, float y) { return SdBox(x, y, (l + r) / 2.0f, cy, (r - l) / 2.0f - 1, hh, hh); },
       [&](float x, float, float d) {
         // The outer 2 px form the rim. Inside it, the lit groove runs a blue-to-pink gradient,
         // with (x - l) / (r - l) going from 0 at the left edge to 1 at the right.
         if (d > -2) return hi ? Hex(0xFFFFFF) : Hex(0xB8C0F0, 0.9f);
         return hi ? Mix(Hex(0x8AD0FF), Hex(0xF7A6C0), (x - l) / (r - l)) : Hex(0x0A0E28, 0.85f);
       });
}

// ---------------------------------------------------------------- the panel

void ConfirmPanel() {
  Canvas c(640, 240);
  // The inner colour darkens toward the bottom. The edge has two bands: a pale rim in the outer
  // 3.5 px and a mid blue from there to 6 px.
  Fill(c, 0, 0, 640, 240, [](float x, float y) { return SdBox(x, y, 320, 120, 316, 116, 24); }, [](float, float y, float d) {
    Rgba k = Mix(Hex(0x1C2450, 0.94f), Hex(0x0E1230, 0.96f), y / 240);
    if (d > -3.5f) k = Hex(0xE6E0FF, 0.95f);
    else if (d > -6) k = Hex(0x6C74B8, 0.9f);
    return k;
  });
  Save(c, "sys_panel", true);
  // Names ending in 1 are the plain picture and those ending in 2 the lit one; y, n and o hold the
  // yes, no and OK buttons, each 160 by 48.
  const struct { const char* name; const char* label; bool hi; } buttons[] = {
      {"sys_panel_y1", "はい", false}, {"sys_panel_y2", "はい", true}, {"sys_panel_n1", "いいえ", false},
      {"sys_panel_n2", "いいえ", true}, {"sys_panel_o1", "ＯＫ", false}, {"sys_panel_o2", "ＯＫ", true}};
  for (const auto& b : buttons) {
    Canvas k(160, 48);
    Button(k, 0, 0, 160, 48, b.label, 24, b.hi);
    Save(k, b.name, true);
  }
}

// ---------------------------------------------------------- quick buttons

// Button number (the system action it runs) and its label; each has a plain
// (A), a pointed-at (B) and an in-use (C) picture.
struct Quick { int number; const char* label; };
constexpr Quick kQuick[] = {{7, "セーブ"}, {8, "ロード"}, {5, "Ｑセーブ"}, {6, "Ｑロード"},
                            {3, "ログ"},   {4, "オート"}, {1, "スキップ"}, {9, "せってい"}};

void QuickButtons() {
  for (const Quick& q : kQuick)
    for (int state = 0; state < 3; ++state) {
      Canvas c(80, 28);
      // state 0 is plain, 1 pointed at and 2 in use. Each state has its own vertical gradient, and
      // the 1.8 px rim is white except in the plain picture.
      Fill(c, 0, 0, 80, 28, [](float x, float y) { return SdBox(x, y, 40, 14, 39, 13, 13); }, [&](float, float y, float d) {
        Rgba k = state == 0 ? Mix(Hex(0x303A78, 0.7f), Hex(0x1A2050, 0.8f), y / 28)
                 : state == 1 ? Mix(Hex(0xF7A6C0, 0.95f), Hex(0xC07AD8, 0.95f), y / 28)
                              : Mix(Hex(0xFFD27A, 0.95f), Hex(0xF08C50, 0.95f), y / 28);
        if (d > -1.8f) k = state == 0 ? Hex(0x9AA4E0, 0.8f) : Hex(0xFFFFFF);
        return k;
      });
      Text(c, q.label, 15, 40, 19.5f, Hex(0xFFFFFF), Hex(0, 0));
      char name[32];
      // "abc"[state] picks the suffix letter, so button number 5 in state 1 is written as
      // sys_qb05b; eight buttons in three states give 24 files.
      std::snprintf(name, sizeof name, "sys_qb%02d%c", q.number, "abc"[state]);
      Save(c, name, true);
    }
}

// ------------------------------------------------------ save and load screen

// Rectangles (left, top, right, bottom) as written into _CONFIG.TVO.
struct Rect { int l, t, r, b; };
constexpr Rect kSaveDelete{60, 640, 190, 688}, kSaveCopy{205, 640, 335, 688}, kSaveMove{350, 640, 480, 688},
    kSavePrev{540, 640, 640, 688}, kSaveNext{650, 640, 750, 688}, kSaveModeSave{810, 640, 930, 688},
    kSaveModeLoad{945, 640, 1065, 688}, kSaveClose{1090, 640, 1220, 688};
// Page tabs start at x 640 and step 130 px with a width of 120, leaving 10 px between them; the
// fourth tab spans 1030 to 1150.
constexpr int kTabX = 640, kTabY = 40, kTabW = 120, kTabH = 44, kTabStep = 130, kPages = 4;
constexpr int kPanelW = 560, kPanelH = 150;

void SaveScreen(bool load, bool hi) {
  // hi lights every tab and bottom button at once, so the engine can copy any single control's
  // rectangle from the lit picture.
  Canvas c = Backdrop(0.9f);
  Told(Lettering(c, load ? "ロード" : "セーブ", 44, 150, 84, Hex(0xFFF8EC), Hex(0xFFC98A, 0.7f)));
  const char* tabs[kPages] = {"１", "２", "３", "Ｑ"};
  for (int j = 0; j < kPages; ++j)
    Button(c, kTabX + j * kTabStep, kTabY, kTabX + j * kTabStep + kTabW, kTabY + kTabH, tabs[j], 24, hi);
  const struct { Rect r; const char* label; } buttons[] = {
      {kSaveDelete, "けす"},   {kSaveCopy, "コピー"}, {kSaveMove, "いどう"}, {kSavePrev, "＜"},
      {kSaveNext, "＞"},       {kSaveModeSave, "セーブ"}, {kSaveModeLoad, "ロード"}, {kSaveClose, "もどる"}};
  for (const auto& b : buttons) Button(c, b.r.l, b.r.t, b.r.r, b.r.b, b.label, 22, hi);
  // Full screens are saved without alpha: sys_sv1 and sys_sv2 for saving, sys_ld1 and sys_ld2 for
  // loading.
  const char* name = load ? (hi ? "sys_ld2" : "sys_ld1") : (hi ? "sys_sv2" : "sys_sv1");
  Save(c, name, false);
}

// The frame of a slot panel, plain and under the pointer, with the
// thumbnail's place; the latest-save mark is a small star.
void SavePanels() {
  for (int hi = 0; hi < 2; ++hi) {
    Canvas c(kPanelW, kPanelH);
    Fill(c, 0, 0, kPanelW, kPanelH, [](float x, float y) { return SdBox(x, y, kPanelW / 2.0f, kPanelH / 2.0f, kPanelW / 2.0f - 1, kPanelH / 2.0f - 1, 14); },
         [&](float, float y, float d) {
           Rgba k = hi ? Mix(Hex(0x3A3C88, 0.85f), Hex(0x5A3A80, 0.85f), y / kPanelH) : Mix(Hex(0x1E2658, 0.8f), Hex(0x141A40, 0.85f), y / kPanelH);
           if (d > -2.5f) k = hi ? Hex(0xFFC0E0) : Hex(0x8A94D0, 0.9f);
           return k;
         });
    FillSolid(c, 14, 19, 210, 131, [](float x, float y) { return -SdBox(x, y, 112, 75, 97, 55, 2); }, Hex(0, 0));
    // The absolute box distance less 1.2 is below zero only within 1.2 px of the box outline. This
    // paints a thin ring round a 196 by 112 box just outside the area filled above.
    Fill(c, 12, 17, 212, 133, [](float x, float y) { return std::fabs(SdBox(x, y, 112, 75, 98, 56, 3)) - 1.2f; },
         [](float, float, float) { return Hex(0xB8C0F0, 0.7f); });
    Save(c, hi ? "sys_sv4" : "sys_sv3", true);
  }
  Canvas s(40, 40);
  std::vector<float> star;
  for (int p = 0; p < 10; ++p) {
    // Ten points alternate between outer radius 17 and inner radius 7. They start straight up at
    // -π/2 and turn π/5 (36°) each step, giving a five-pointed star centred at 20, 21.
    float a = -1.5708f + p * 3.14159f / 5, r = p % 2 ? 7.0f : 17.0f;
    star.push_back(20 + r * std::cos(a));
    star.push_back(21 + r * std::sin(a));
  }
  Fill(s, 0, 0, 40, 40, [&](float x, float y) { return SdPolygon(x, y, star); },
       [](float, float y, float d) { return d > -1.5f ? Hex(0xFFFFFF) : Mix(Hex(0xFFF6C0), Hex(0xFFB060), y / 40); });
  Save(s, "sys_sv_latest", true);
}

// ------------------------------------------------------ configuration screen

constexpr Rect kCfgWindow{300, 100, 480, 144}, kCfgFull{500, 100, 680, 144};
constexpr Rect kCfgTextSpeed{300, 178, 680, 206}, kCfgAutoSpeed{300, 238, 680, 266}, kCfgOpacity{300, 298, 680, 326};
constexpr Rect kCfgSkip[3] = {{300, 350, 420, 394}, {430, 350, 550, 394}, {560, 350, 680, 394}};
constexpr Rect kCfgRight[3] = {{300, 420, 420, 464}, {430, 420, 550, 464}, {560, 420, 680, 464}};
constexpr Rect kCfgVolume[5] = {{900, 108, 1220, 136}, {900, 178, 1220, 206}, {900, 238, 1220, 266},
                                {900, 298, 1220, 326}, {900, 358, 1220, 386}};
constexpr Rect kCfgBottom[5] = {{110, 600, 290, 648}, {330, 600, 510, 648}, {550, 600, 730, 648},
                                {770, 600, 950, 648}, {990, 600, 1170, 648}};

void ConfigScreen(bool hi) {
  Canvas c = Backdrop(0.92f);
  Told(Lettering(c, "せってい", 44, 170, 78, Hex(0xFFF8EC), Hex(0xFFC98A, 0.7f)));
  // Text centres each label at x right and puts its baseline 9 px below the rectangle's middle;
  // for kCfgWindow that is 122 + 9 = 131.
  auto label = [&](const char* text, float right, const Rect& r) { Text(c, text, 24, right, (r.t + r.b) / 2.0f + 9); };
  label("画面", 190, kCfgWindow);
  Button(c, kCfgWindow.l, kCfgWindow.t, kCfgWindow.r, kCfgWindow.b, "ウィンドウ", 22, hi);
  Button(c, kCfgFull.l, kCfgFull.t, kCfgFull.r, kCfgFull.b, "フルスクリーン", 22, hi);
  label("文字の速さ", 190, kCfgTextSpeed);
  Bar(c, kCfgTextSpeed.l, kCfgTextSpeed.t, kCfgTextSpeed.r, kCfgTextSpeed.b, hi);
  label("オートの速さ", 190, kCfgAutoSpeed);
  Bar(c, kCfgAutoSpeed.l, kCfgAutoSpeed.t, kCfgAutoSpeed.r, kCfgAutoSpeed.b, hi);
  label("窓の濃さ", 190, kCfgOpacity);
  Bar(c, kCfgOpacity.l, kCfgOpacity.t, kCfgOpacity.r, kCfgOpacity.b, hi);
  label("スキップ", 190, kCfgSkip[0]);
  const char* skip[3] = {"既読だけ", "既読から", "すべて"};
  for (int i = 0; i < 3; ++i) Button(c, kCfgSkip[i].l, kCfgSkip[i].t, kCfgSkip[i].r, kCfgSkip[i].b, skip[i], 20, hi);
  label("右クリック", 190, kCfgRight[0]);
  const char* right[3] = {"メニュー", "窓を消す", "スキップ"};
  for (int i = 0; i < 3; ++i) Button(c, kCfgRight[i].l, kCfgRight[i].t, kCfgRight[i].r, kCfgRight[i].b, right[i], 20, hi);
  const char* volumes[5] = {"全体の音量", "音楽", "声", "効果音", "そのほか"};
  for (int i = 0; i < 5; ++i) {
    // Volume labels are centred at x 810, left of the bars that start at 900.
    label(volumes[i], 810, kCfgVolume[i]);
    Bar(c, kCfgVolume[i].l, kCfgVolume[i].t, kCfgVolume[i].r, kCfgVolume[i].b, hi);
  }
  const char* bottom[5] = {"ＯＫ", "キャンセル", "初期値", "タイトルへ", "おわる"};
  // Bottom buttons are 180 wide with 40 px gaps, spanning 110 to 1170.
  for (int i = 0; i < 5; ++i) Button(c, kCfgBottom[i].l, kCfgBottom[i].t, kCfgBottom[i].r, kCfgBottom[i].b, bottom[i], 24, hi);
  Save(c, hi ? "sys_cfg2" : "sys_cfg1", false);
}

// ------------------------------------------------------------------ backlog

constexpr int kLogBarX = 1160, kLogBarY = 80, kLogBarW = 40, kLogBarH = 540;

void Backlog() {
  // The backlog keeps the base screen and each control in separate pictures, so only the base
  // picture uses the backdrop.
  Canvas c = Backdrop(0.93f);
  Told(Lettering(c, "これまでのお話", 36, 250, 56, Hex(0xFFF8EC), Hex(0xFFC98A, 0.7f)));
  Save(c, "sys_bl_base", false);
  Canvas bar(kLogBarW, kLogBarH);
  // The track is 40 by 540 and holds a rounded groove 16 px wide. The groove's half-height is 270
  // - 44 = 226, leaving 44 px free at each end.
  Fill(bar, 0, 0, kLogBarW, kLogBarH, [](float x, float y) { return SdBox(x, y, 20, kLogBarH / 2.0f, 8, kLogBarH / 2.0f - 44, 8); },
       [](float, float, float d) { return d > -1.5f ? Hex(0x8A94D0, 0.9f) : Hex(0x0A0E28, 0.8f); });
  Save(bar, "sys_bl_bar", true);
  Canvas knob(40, 40);
  Fill(knob, 0, 0, 40, 40, [](float x, float y) { return SdBox(x, y, 20, 20, 14, 18, 8); },
       [](float, float y, float d) { return d > -2 ? Hex(0xFFFFFF) : Mix(Hex(0xF7A6C0), Hex(0xC07AD8), y / 40); });
  Save(knob, "sys_bl_cur", true);
  for (int down = 0; down < 2; ++down)
    for (int hi = 0; hi < 2; ++hi) {
      Canvas k(40, 40);
      Fill(k, 0, 0, 40, 40, [](float x, float y) { return SdCircle(x, y, 20, 20, 18); },
           [&](float, float, float d) { return d > -2 ? Hex(0xFFFFFF) : hi ? Hex(0xC07AD8) : Hex(0x283068, 0.9f); });
      // s flips the arrow. Up (s = -1) puts the apex at y 13 and the base at y 25, while down
      // mirrors it with the apex at 27 and the base at 15.
      const float s = down ? 1.0f : -1.0f;
      FillSolid(k, 8, 8, 32, 32, [&](float x, float y) { return SdPolygon(x, y, {11, 20 - 5 * s, 29, 20 - 5 * s, 20, 20 + 7 * s}); },
                Hex(0xFFFFFF));
      char name[24];
      // Gives sys_bl_up1, sys_bl_up2, sys_bl_down1 and sys_bl_down2, where 1 is plain and 2 is
      // lit.
      std::snprintf(name, sizeof name, "sys_bl_%s%d", down ? "down" : "up", hi + 1);
      Save(k, name, true);
    }
  for (int hi = 0; hi < 2; ++hi) {
    // The voice replay button: a small speaker.
    Canvas k(40, 30);
    Fill(k, 0, 0, 40, 30, [](float x, float y) { return SdBox(x, y, 20, 15, 19, 14, 8); },
         [&](float, float, float d) { return d > -1.5f ? Hex(0xFFFFFF) : hi ? Hex(0xC07AD8) : Hex(0x283068, 0.9f); });
    FillSolid(k, 8, 6, 26, 24, [](float x, float y) { return SdPolygon(x, y, {10, 11, 15, 11, 22, 6, 22, 24, 15, 19, 10, 19}); },
              Hex(0xFFFFFF));
    // A 1.2 px ring of radius 8 about 22, 15. Adding 10 left of x 25 keeps that part from ever
    // counting as inside, so only the right-hand arc is drawn beside the speaker body.
    Fill(k, 22, 6, 34, 24, [](float x, float y) { return std::fabs(SdCircle(x, y, 22, 15, 8)) - 1.2f + (x < 25 ? 10.0f : 0.0f); },
         [](float, float, float) { return Hex(0xFFFFFF); });
    Save(k, hi ? "sys_bl_vr2" : "sys_bl_vr1", true);
  }
  for (int hi = 0; hi < 2; ++hi) {
    Canvas k(160, 48);
    Button(k, 0, 0, 160, 48, "もどる", 22, hi);
    Save(k, hi ? "sys_bl_end2" : "sys_bl_end1", true);
  }
  Canvas line(900, 4);
  // A rounded segment of half-width 0.7 across the strip, stopping 4 px in from each end.
  FillSolid(line, 0, 0, 900, 4, [](float x, float y) { return SdSegment(x, y, 4, 2, 896, 2, 0.7f); }, Hex(0xA8B0E8, 0.6f));
  Save(line, "sys_bl_line", true);
}

}  // namespace

// Under LeakSanitizer (sanitizer builds): fontconfig keeps its configuration
// for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavo_mkscreens OUT_DIR\n");
    return 2;
  }
  g_out = argv[1];
  // Every step runs even after a failed save, and the exit status is 1 if any picture failed.
  ConfirmPanel();
  QuickButtons();
  SaveScreen(false, false);
  SaveScreen(false, true);
  SaveScreen(true, false);
  SaveScreen(true, true);
  SavePanels();
  ConfigScreen(false);
  ConfigScreen(true);
  Backlog();
  return g_failed;
}
