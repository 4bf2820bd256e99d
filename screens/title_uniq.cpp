/*
 * Runs three title-side screens: a course choice, a map with numbered pages and a monster
 * dictionary. Each picture is kept as a soft image plus a kit image made from it, so
 * RebuildTitleImages can make the kit images again. Opening a course or map screen closes the
 * other one and sets the game state to kTitleMap; closing puts kRunning back. The dictionary sets
 * its own system screen instead, and DICT with a monster number only records a meeting, which is
 * kept for the next opening. Layout rectangles are in fixed layout coordinates, shifted by
 * LayoutX/LayoutY for hit tests and also by the screen origin when drawn.
 */
#include "screens/title_uniq.h"

#include <algorithm>
#include <cstdio>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "state/gamemain.h"
#include "util/sub.h"
#include "text/text.h"

// gTitleUniq holds the state of all three screens; the autoSave hook is called only at the end of
// OpenCourseScreen, and only when it is set.
TitleUniqState gTitleUniq;
TitleUniqHooks gTitleUniqHooks;

namespace {

// V(200) unlocks the third course, V(201) to V(203) count each course's filled cells, V(204) takes
// the chosen course and V(100) the dictionary's meeting result.
int16_t& V(int n) { return gScript.vars.v[n]; }
// E variables 501 onward are the met flags of monsters 1 to kMonsterLimit.
bool EFlag(int n) { return ReadVariable(varref::kE + n) != 0; }

// ---- Pictures ------------------------------------------------------------------

void Free(TitlePicture* p) {
  // Both images are deleted before the struct is reset to a default TitlePicture, so width and
  // height go with them.
  if (p->image >= 0) kit::DeleteImage(p->image);
  if (p->soft >= 0) kit::DeleteSoftImage(p->soft);
  *p = TitlePicture{};
}

// No soft image gives no kit image.
void MakeImage(TitlePicture* p) {
  p->image = p->soft >= 0 ? kit::CreateImageFromSoftImage(p->soft) : -1;
}

// Takes a new soft image (or -1) and makes its kit image.
void Adopt(TitlePicture* p, int soft) {
  // Freeing first drops any previous image, so reloading a picture never keeps the old one; with
  // soft -1 the picture stays empty.
  Free(p);
  p->soft = soft;
  if (soft >= 0) kit::GetSoftImageSize(soft, &p->width, &p->height);
  MakeImage(p);
}

int LoadSoft(const std::string& name) {
  int soft = LoadPictureDirect(name);
  // A missing picture is reported as a script error and returns the negative value, so callers go
  // on with an empty picture.
  if (soft < 0) ReportScriptError(1, "GRA:" + name + kit::Sjis(" がない"));
  return soft;
}

void Load(TitlePicture* p, const std::string& name) { Adopt(p, LoadSoft(name)); }

// Pastes the picture name onto dst at (x, y) and frees it again.
void PasteInto(int dst, const std::string& name, int x, int y) {
  // A picture that fails to load pastes nothing.
  int soft = LoadSoft(name);
  if (soft < 0) return;
  PasteWithAlphaClipped(dst, x, y, soft);
  kit::DeleteSoftImage(soft);
}

// The fixed 1280 x 720 layouts, centred on a screen of another size.
int LayoutX() { return (ScreenW() - kTitleLayoutWidth) / 2; }
// For example, a screen 320 pixels wider than kTitleLayoutWidth gives LayoutX 160, so layout x 211
// becomes screen x 371.
int LayoutY() { return (ScreenH() - kTitleLayoutHeight) / 2; }
// The origin is added only when drawing; hit tests compare the pointer with game-screen
// coordinates.
int OriginX() { return gMakescr.screenOriginX; }
int OriginY() { return gMakescr.screenOriginY; }

// Empty pictures are skipped, so callers need not check.
void Draw(const TitlePicture& p, int x, int y) {
  if (p.image >= 0) kit::DrawImage(OriginX() + x, OriginY() + y, p.image, 1);
}

// A W x H picture with the layout's background at the layout's place.
int ScreenSizedBase(const std::string& name) {
  // If the background fails to load, a blank screen-sized image is still returned; -1 only when it
  // cannot be created.
  int dst = kit::CreateSoftImage(ScreenW(), ScreenH());
  if (dst < 0) return -1;
  int soft = LoadSoft(name);
  if (soft >= 0) {
    CopyImageAt(dst, LayoutX(), LayoutY(), soft);
    kit::DeleteSoftImage(soft);
  }
  return dst;
}

// ---- Course screen ---------------------------------------------------------------

struct CourseArea {
  // Pointer x must be strictly between xAbove and xBelow.
  int xAbove, xBelow;   // exclusive
  int top, bottom;      // as the table gives them
  // When false, the top edge itself is outside, as for the third course.
  bool topInclusive;
  int pictureX, pictureY;
  int cellX, cellY;
};
// Course 1 accepts layout x 212 to 635 and y 100 to 331; course 3 accepts y 388 to 619.
constexpr CourseArea kCourses[3] = {
    {211, 636, 100, 332, true, 212, 100, 267, 343},
    {643, 1068, 100, 332, true, 644, 100, 700, 343},
    {427, 852, 387, 620, false, 428, 388, 483, 631},
};

// Returns 1 to 3, or 0; the third course cannot be hit while V(200) is 0. Example: layout point
// (300, 200) returns 1.
int CourseAt(int x, int y) {
  x -= LayoutX();
  y -= LayoutY();
  for (int c = 0; c < 3; ++c) {
    const CourseArea& a = kCourses[c];
    if (c == 2 && V(200) == 0) continue;
    bool inY = a.topInclusive ? (y >= a.top && y < a.bottom) : (y > a.top && y < a.bottom);
    if (x > a.xAbove && x < a.xBelow && inY) return c + 1;
  }
  return 0;
}

// Cells 5 and 8 of the first two courses have their own picture.
bool MarkedCell(int course, int k) { return course <= 2 && (k == 5 || k == 8); }

// The number of filled cells, clamped so a bad variable cannot draw beyond the row.
int CourseValue(int course) { return std::clamp<int>(V(200 + course), 0, kCourseCells); }

// Builds the course screen once: background, the three course pictures (the third as sys_cs_c3
// while locked), then each course's filled cells 32 pixels apart. Example: course 1 with value 6
// fills k = 0 to 5 at layout x 267, 299 and on to 427, with k = 5 using sys_cs_d1.
void ComposeCourseBase() {
  CourseScreenState& c = gTitleUniq.course;
  int dst = ScreenSizedBase("sys_cs_base");
  if (dst >= 0) {
    const int lx = LayoutX(), ly = LayoutY();
    static const char* const kPictures[3] = {"sys_cs_a1", "sys_cs_b1", "sys_cs_c1"};
    for (int k = 0; k < 3; ++k) {
      std::string name = k == 2 && V(200) == 0 ? "sys_cs_c3" : kPictures[k];
      PasteInto(dst, name, lx + kCourses[k].pictureX, ly + kCourses[k].pictureY);
    }
    int cell[2] = {LoadSoft("sys_cs_d1"), LoadSoft("sys_cs_e1")};
    for (int course = 1; course <= 3; ++course) {
      const CourseArea& a = kCourses[course - 1];
      for (int k = 0; k < CourseValue(course); ++k) {
        int soft = cell[MarkedCell(course, k) ? 0 : 1];
        if (soft >= 0) PasteWithAlphaClipped(dst, lx + a.cellX + 32 * k, ly + a.cellY, soft);
      }
    }
    for (int soft : cell)
      if (soft >= 0) kit::DeleteSoftImage(soft);
  }
  // Adopted even when creation failed, so the base becomes empty.
  Adopt(&c.base, dst);
}

void OpenCourseScreen() {
  CourseScreenState& c = gTitleUniq.course;
  CloseTitleScreen();
  BeginTransition(2);
  S(14) = 0;
  // The third course unlocks when both other courses have more than five cells, e.g. 6 and 6; this
  // comes before composing so its picture and hit area appear at once.
  if (V(201) > 5 && V(202) > 5) V(200) = 1;
  ComposeCourseBase();
  Load(&c.pointed[0], "sys_cs_a2");
  Load(&c.pointed[1], "sys_cs_b2");
  Load(&c.pointed[2], "sys_cs_c2");
  Load(&c.blink[0], "sys_cs_d2");
  Load(&c.blink[1], "sys_cs_e2");
  c.open = 1;
  c.hovered = c.chosen = 0;
  // fade -1 means no course is chosen yet; clicks and hovering work only then.
  c.fade = -1;
  gGamemain.gameState = gstate::kTitleMap;
  if (gTitleUniqHooks.autoSave) gTitleUniqHooks.autoSave();
}

void CloseCourseScreen() {
  CourseScreenState& c = gTitleUniq.course;
  Free(&c.base);
  for (TitlePicture& p : c.pointed) Free(&p);
  for (TitlePicture& p : c.blink) Free(&p);
  c = CourseScreenState{};
}

void DrawCourseScreen() {
  const CourseScreenState& c = gTitleUniq.course;
  const int lx = LayoutX(), ly = LayoutY();
  int alpha = 255;
  // The screen stays opaque until fade passes 121, then fades out: fade 200 gives alpha 176, and
  // 376 or more gives 0.
  if (c.fade >= 0) alpha = std::clamp(376 - c.fade, 0, 255);
  kit::SetBlendMode(1, alpha);
  Draw(c.base, 0, 0);
  if (c.hovered > 0 && c.fade < 0) {
    const CourseArea& a = kCourses[c.hovered - 1];
    Draw(c.pointed[c.hovered - 1], lx + a.pictureX, ly + a.pictureY);
  }
  // While fading, the cell the choice will add blinks whenever bit 5 of fade is set; a full course
  // has no such cell.
  if (c.fade >= 0 && (c.fade & 32) != 0 && c.chosen > 0) {
    int k = CourseValue(c.chosen);
    if (k < kCourseCells) {
      const CourseArea& a = kCourses[c.chosen - 1];
      Draw(c.blink[MarkedCell(c.chosen, k) ? 0 : 1], lx + a.cellX + 32 * k, ly + a.cellY);
    }
  }
  // Restores opaque drawing for whatever draws next.
  kit::SetBlendMode(1, 255);
}

// ---- Map screen -------------------------------------------------------------------

const char* const kMapButtonKeys[kMapButtons] = {"BACK", "EXIT", "NEXT", "", "EXIT2", "NEXT2"};
// The picture of each button id: back, exit, next.
int ButtonPicture(int id) {
  // Ids 200 to 205 index buttons from kMapFirstButton; 202 and 205 use the next picture, and 203
  // has no key, so it is never filled.
  switch (id) {
    case 200: return 0;
    case 201: case 204: return 1;
    default: return 2;
  }
}

// Half-open rectangle; a button absent from the control data is never hit.
bool InRect(const MapButton& b, int x, int y) {
  return b.present && x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

// The data scripts of the screens are read from slot 1, or from slot 2
// while a sub-script runs in slot 1.
const std::vector<std::string>* LoadDataScript(const char* name) {
  // The dictionary copies these lines, while the map reads them at once.
  const int slot = gScript.subActive ? 2 : 1;
  if (LoadScriptIntoSlot(name, slot) != 0) return nullptr;
  return &gScript.slots[slot].strings;
}

// Each line is trimmed of leading blanks and tabs and keyed by its first field: SIZE sets the
// point size, a button key sets that button's rectangle, and a key starting with a digit sets
// point n's corner for n from 1 to kMapPoints - 1. Example: "3 400 250" places point 3 at (400,
// 250). Other keys are ignored, and a repeated key overwrites the earlier line.
void ReadMapControl(const std::vector<std::string>& lines) {
  MapScreenState& m = gTitleUniq.map;
  for (const std::string& raw : lines) {
    size_t skip = raw.find_first_not_of(" \t");
    if (skip == std::string::npos) continue;
    std::string line = raw.substr(skip);
    std::string key = TextField(line, 0);
    if (key.empty()) continue;
    if (key == "SIZE") {
      m.pointWidth = FieldNumber(line, 1);
      m.pointHeight = FieldNumber(line, 2);
      continue;
    }
    bool button = false;
    for (int i = 0; i < kMapButtons; ++i) {
      if (kMapButtonKeys[i][0] == '\0' || key != kMapButtonKeys[i]) continue;
      m.buttons[i] = MapButton{1, FieldNumber(line, 1), FieldNumber(line, 2), FieldNumber(line, 3),
                               FieldNumber(line, 4)};
      button = true;
    }
    // Button lines and keys not starting with a digit end here.
    if (button || key[0] < '0' || key[0] > '9') continue;
    int n = ParseNumber(key);
    if (n < 1 || n >= kMapPoints) continue;
    m.pointPresent[n] = 1;
    m.pointX[n] = FieldNumber(line, 1);
    m.pointY[n] = FieldNumber(line, 2);
  }
}

// If mapctrl fails to load, the points and buttons keep the defaults left by CloseTitleScreen, so
// nothing can be hit but the right click.
void OpenMapScreen() {
  MapScreenState& m = gTitleUniq.map;
  CloseTitleScreen();
  const std::vector<std::string>* lines = LoadDataScript("mapctrl");
  if (lines) ReadMapControl(*lines);
  Load(&m.map, "map_base1");
  Load(&m.mapPointed, "map_base2");
  // Index 0 of each pair is the normal picture and index 1 the pointed-at one.
  static const char* const kButtons[3] = {"SYS_MP_BACK", "SYS_MP_EXIT", "SYS_MP_NEXT"};
  for (int b = 0; b < 3; ++b) {
    Load(&m.button[b][0], std::string(kButtons[b]) + "1");
    Load(&m.button[b][1], std::string(kButtons[b]) + "2");
  }
  m.open = 1;
  m.page = 0;
  m.hovered = 0;
  gGamemain.gameState = gstate::kTitleMap;
}

// Page 0 is the map itself; page 7 loads "page07". Clearing hovered stops a stale highlight from
// the previous view.
void ShowMapPage(int page) {
  MapScreenState& m = gTitleUniq.map;
  Free(&m.pagePicture);
  m.page = page;
  m.hovered = 0;
  if (page <= 0) return;
  char name[24];
  std::snprintf(name, sizeof name, "page%02d", page);
  Load(&m.pagePicture, name);
}

void CloseMapScreen() {
  MapScreenState& m = gTitleUniq.map;
  Free(&m.map);
  Free(&m.mapPointed);
  Free(&m.pagePicture);
  for (auto& pair : m.button)
    for (TitlePicture& p : pair) Free(&p);
  m = MapScreenState{};
}

// On a page only 200 to 202 can be hit; on the map 204 and 205 are checked before the points, so a
// button wins over a point under it.
int MapHitTest(int x, int y) {
  const MapScreenState& m = gTitleUniq.map;
  if (m.page > 0) {
    for (int id = 200; id <= 202; ++id)
      if (InRect(m.buttons[id - kMapFirstButton], x, y)) return id;
    return 0;
  }
  for (int id = 204; id <= 205; ++id)
    if (InRect(m.buttons[id - kMapFirstButton], x, y)) return id;
  for (int n = 1; n < kMapPoints; ++n) {
    if (!m.pointPresent[n]) continue;
    if (x >= m.pointX[n] && x < m.pointX[n] + m.pointWidth && y >= m.pointY[n] && y < m.pointY[n] + m.pointHeight)
      return n;
  }
  return 0;
}

// A right click leaves a page for the map, or closes the screen from the map. Left on the map: 204
// closes, 205 opens page 1, a point n opens page n. On a page: 201 goes to the map, 202 to the
// next page only if that point exists, 200 to the previous page. Example: NEXT on page 4 with no
// point 5 returns to the map.
void MapClick(int buttons) {
  MapScreenState& m = gTitleUniq.map;
  if (buttons & 2) {
    if (m.page > 0) ShowMapPage(0);
    else CloseTitleScreen();
    return;
  }
  if (!(buttons & 1)) return;
  int id = MapHitTest(gGamemain.mouseX, gGamemain.mouseY);
  if (m.page == 0) {
    if (id == 204) CloseTitleScreen();
    else if (id == 205) ShowMapPage(1);
    else if (id >= 1 && id < kMapPoints) ShowMapPage(id);
    return;
  }
  if (id == 201) {
    ShowMapPage(0);
  } else if (id == 202) {
    int next = m.page + 1;
    ShowMapPage(next < kMapPoints && m.pointPresent[next] ? next : 0);
  } else if (id == 200) {
    ShowMapPage(m.page - 1);  // from page 1 back to the map
  }
}

void DrawMapScreen() {
  const MapScreenState& m = gTitleUniq.map;
  kit::SetBlendMode(1, 255);
  if (m.page > 0) {
    Draw(m.pagePicture, 0, 0);
  } else {
    Draw(m.map, 0, 0);
    int n = m.hovered;
    if (n >= 1 && n < kMapPoints && m.mapPointed.image >= 0) {
      // The hovered point's rectangle is copied from the same place in map_base2, so that picture
      // lines up with the map.
      kit::DrawImageRect(OriginX() + m.pointX[n], OriginY() + m.pointY[n], m.pointX[n], m.pointY[n], m.pointWidth,
                         m.pointHeight, m.mapPointed.image, 1, 0);
    }
  }
  // Only the buttons of the current view are drawn, each in its pointed form when hovered.
  const int first = m.page > 0 ? 200 : 204, last = m.page > 0 ? 202 : 205;
  for (int id = first; id <= last; ++id) {
    const MapButton& b = m.buttons[id - kMapFirstButton];
    if (!b.present) continue;
    Draw(m.button[ButtonPicture(id)][m.hovered == id ? 1 : 0], b.left, b.top);
  }
}

// ---- Monster dictionary -------------------------------------------------------------

struct Element {
  // Half-open rectangle in layout coordinates.
  int left, top, right, bottom;
};
// Entry 0 is empty so that ElementAt can use 0 for none.
constexpr Element kElements[kDictionaryElements] = {
    {0, 0, 0, 0},
    {1086, 68, 1098, 578},    // 1 scroll bar
    {101, 328, 140, 392},     // 2 previous monster
    {1141, 328, 1180, 392},   // 3 next monster
    {1167, 643, 1244, 703},   // 4 exit
    {1079, 607, 1105, 633},   // 5 scroll up
    {1079, 639, 1105, 665},   // 6 scroll down
};
constexpr int kKnobX = 1079;
constexpr int kPictureX = 176, kPictureY = 40;
constexpr int kTextX = 680, kTextY = 77;
// The bar spans layout y 68 to 578, matching element 1.
constexpr int kBarTop = 68, kBarRange = 510;

// When no meeting is recorded, the dictionary opens on the first met monster in this order.
constexpr int kFirstOrder[kMonsterOrderLength] = {23, 10, 24, 22, 14, 6,  2,  39, 13, 7,  9,  41, 21,
                                                  12, 25, 8,  30, 3,  18, 29, 40, 38, 26, 28, 15, 4,
                                                  1,  31, 33, 32, 34, 11, 5,  16, 42, 27, 37, 36, 43,
                                                  35, 17, 45, 44, 19, 20, 46, 47, 48, 49, 50};

// Out-of-range numbers count as not met.
bool Met(int m) { return m >= 1 && m <= kMonsterLimit && EFlag(500 + m); }

// The text can scroll by its height less the view; text shorter than the view gives 0.
int MaxOffset() {
  const DictionaryState& d = gTitleUniq.dictionary;
  return std::max(0, d.textHeight - kDictionaryTextView);
}

void ScrollTo(int offset) { gTitleUniq.dictionary.offset = std::clamp(offset, 0, MaxOffset()); }

// The knob follows the pointer along the bar.
void DragKnob(int y) {
  if (MaxOffset() <= 0) return;
  ScrollTo((y - LayoutY() - kBarTop) * MaxOffset() / kBarRange);
}

// Monster 7 loads "mondic007" and the lines after ":007" up to the next line starting with ':', at
// most kDictionaryMaxLines, drawn white one pitch apart into a fresh image. Monster 0 or a missing
// section leaves no text and no scrolling.
void ShowMonster(int m) {
  DictionaryState& d = gTitleUniq.dictionary;
  d.shown = m;
  d.offset = 0;
  d.textHeight = 0;
  Free(&d.picture);
  Free(&d.text);
  if (m <= 0) return;
  char name[24];
  std::snprintf(name, sizeof name, "mondic%03d", m);
  Load(&d.picture, name);
  std::snprintf(name, sizeof name, ":%03d", m);
  size_t at = 0;
  while (at < d.lines.size() && d.lines[at] != name) ++at;
  if (at == d.lines.size()) return;
  size_t end = at + 1;
  while (end < d.lines.size() && (d.lines[end].empty() || d.lines[end][0] != ':')) ++end;
  int count = std::min(static_cast<int>(end - at - 1), kDictionaryMaxLines);
  if (count <= 0) return;
  d.textHeight = count * kDictionaryLinePitch;
  int soft = kit::CreateSoftImage(kDictionaryTextWidth, d.textHeight);
  if (soft >= 0) {
    for (int i = 0; i < count; ++i) {
      DrawSizedText(d.lines[at + 1 + i], 0, i * kDictionaryLinePitch, kDictionaryTextSize, kDictionaryTextSize,
                    0xFFFFFF, soft);
    }
  }
  Adopt(&d.text, soft);
}

// Previous (-1) or next (+1) met monster, wrapping within 1..MAX.
void StepMonster(int direction) {
  DictionaryState& d = gTitleUniq.dictionary;
  const int max = std::min(d.max, kMonsterLimit);
  if (max <= 0) return;
  int m = std::clamp(d.shown, 1, max);
  for (int i = 0; i < max; ++i) {
    m += direction;
    if (m > max) m = 1;
    if (m < 1) m = max;
    if (Met(m)) {
      ShowMonster(m);
      return;
    }
  }
}

// The six elements are pasted in their normal form; the knob and pointed forms are drawn over the
// base at run time.
void ComposeDictionaryBase() {
  DictionaryState& d = gTitleUniq.dictionary;
  int dst = ScreenSizedBase("sys_mp_base");
  if (dst >= 0) {
    static const char* const kParts[kDictionaryElements] = {"",           "SYS_MP_BAR",  "SYS_MP_BACK1", "SYS_MP_NEXT1",
                                                            "SYS_MP_EXIT1", "SYS_MP_UP1", "SYS_MP_DOWN1"};
    for (int e = 1; e < kDictionaryElements; ++e)
      PasteInto(dst, kParts[e], LayoutX() + kElements[e].left, LayoutY() + kElements[e].top);
  }
  Adopt(&d.base, dst);
}

// Returns element 1 to 6 under the pointer, or 0.
int ElementAt(int x, int y) {
  x -= LayoutX();
  y -= LayoutY();
  for (int e = 1; e < kDictionaryElements; ++e) {
    const Element& r = kElements[e];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return e;
  }
  return 0;
}

}  // namespace

// ---- Opening --------------------------------------------------------------------------

void OpenCourseOrMap(const std::string& name) {
  // An empty name opens the course screen; any other name opens the map.
  if (name.empty()) OpenCourseScreen();
  else OpenMapScreen();
}

// A positive number only records a meeting: V(100) becomes 1 if already met or 2 if new, the flag
// is set and the monster is kept for the next opening. Example: DICT 7 for an unmet monster gives
// V(100) 2, and the next DICT 0 opens on monster 7. Negative numbers do nothing, and 0 opens the
// screen.
void OpenMonsterDictionary(int monster) {
  DictionaryState& d = gTitleUniq.dictionary;
  if (monster > 0) {
    if (monster > kMonsterLimit) {
      ReportScriptError(1, kit::Sjis("変数範囲外エラー"));
      return;
    }
    V(100) = EFlag(500 + monster) ? 1 : 2;
    WriteVariable(varref::kE + 500 + monster, 1);
    d.preset = monster;
    return;
  }
  if (monster < 0) return;
  CloseMonsterDictionary();
  const std::vector<std::string>* lines = LoadDataScript("mon_dic");
  if (lines) d.lines = *lines;
  d.max = 0;
  // MAX is read from the first ten lines only; without it the previous and next buttons do
  // nothing.
  for (size_t i = 0; i < d.lines.size() && i < 10; ++i) {
    if (TextField(d.lines[i], 0) == "MAX") d.max = FieldNumber(d.lines[i], 1);
  }
  ComposeDictionaryBase();
  Load(&d.knob, "SYS_MP_CUR");
  static const char* const kPointed[kDictionaryElements] = {"",           "",           "SYS_MP_BACK2", "SYS_MP_NEXT2",
                                                            "SYS_MP_EXIT2", "SYS_MP_UP2", "SYS_MP_DOWN2"};
  // The scroll bar has no pointed form, so element 1 is skipped.
  for (int e = 2; e < kDictionaryElements; ++e) Load(&d.pointed[e], kPointed[e]);
  int first = d.preset;
  d.preset = 0;
  // With no met monster at all, first stays 0 and the screen opens without a picture or text.
  if (first <= 0) {
    for (int m : kFirstOrder) {
      if (Met(m)) {
        first = m;
        break;
      }
    }
  }
  ShowMonster(first);
  d.open = 1;
  d.hovered = d.held = d.dragging = 0;
  gGamemain.systemScreen = sysscreen::kDictionary;
}

// ---- Course and map screens ----------------------------------------------------------

void TitleScreenHover() {
  const int x = gGamemain.mouseX, y = gGamemain.mouseY;
  if (gTitleUniq.course.open) {
    CourseScreenState& c = gTitleUniq.course;
    // No course is highlighted once the fade has begun.
    c.hovered = c.fade >= 0 ? 0 : CourseAt(x, y);
  } else if (gTitleUniq.map.open) {
    gTitleUniq.map.hovered = MapHitTest(x, y);
  }
}

void TitleScreenClick(int buttons) {
  if (gTitleUniq.map.open) {
    MapClick(buttons);
    return;
  }
  CourseScreenState& c = gTitleUniq.course;
  if (!c.open || c.fade >= 0 || !(buttons & 1)) return;
  int course = CourseAt(gGamemain.mouseX, gGamemain.mouseY);
  if (course == 0) return;
  // The choice is written to V(204) at once; fade 0 starts the animation that TitleScreenFrame
  // finishes.
  V(204) = static_cast<int16_t>(course);
  c.chosen = course;
  c.hovered = 0;
  c.fade = 0;
}

// The course is read before closing because CloseTitleScreen resets the state; the close then adds
// the cell that blinked, e.g. V(202) from 3 to 4.
void TitleScreenFrame() {
  CourseScreenState& c = gTitleUniq.course;
  if (!c.open || c.fade < 0) return;
  c.fade += kCourseFadeStep;
  if (c.fade < kCourseFadeEnd) return;
  int course = c.chosen;
  CloseTitleScreen();
  V(200 + course) = static_cast<int16_t>(V(200 + course) + 1);
}

void DrawTitleScreen() {
  if (gTitleUniq.course.open) DrawCourseScreen();
  else if (gTitleUniq.map.open) DrawMapScreen();
}

// kRunning is restored only if a screen was open and the state is still kTitleMap, so a state set
// elsewhere is kept.
void CloseTitleScreen() {
  const bool wasOpen = gTitleUniq.course.open || gTitleUniq.map.open;
  CloseCourseScreen();
  CloseMapScreen();
  if (wasOpen && gGamemain.gameState == gstate::kTitleMap) gGamemain.gameState = gstate::kRunning;
}

// Copies the current course base, map or page picture into the soft image at (0, 0); with neither
// screen open it copies nothing.
void PasteTitleScreenIntoThumbnail(int soft) {
  const TitlePicture* p = nullptr;
  if (gTitleUniq.course.open) p = &gTitleUniq.course.base;
  else if (gTitleUniq.map.open) p = gTitleUniq.map.page > 0 ? &gTitleUniq.map.pagePicture : &gTitleUniq.map.map;
  if (p && p->soft >= 0) CopyImageAt(soft, 0, 0, p->soft);
}

// ---- Dictionary -------------------------------------------------------------------------

void DictionaryHover() {
  DictionaryState& d = gTitleUniq.dictionary;
  if (!d.open) return;
  d.hovered = ElementAt(gGamemain.mouseX, gGamemain.mouseY);
}

// Right click closes. Left on the bar jumps the knob and starts dragging; the arrows are held, and
// DictionaryFrame scrolls 8 pixels per frame until the left button is released.
void DictionaryClick(int buttons) {
  DictionaryState& d = gTitleUniq.dictionary;
  if (!d.open) return;
  if (buttons & 2) {
    CloseMonsterDictionary();
    return;
  }
  if (!(buttons & 1)) return;
  switch (ElementAt(gGamemain.mouseX, gGamemain.mouseY)) {
    case 1:
      d.dragging = 1;
      DragKnob(gGamemain.mouseY);
      break;
    case 2:
      StepMonster(-1);
      break;
    case 3:
      StepMonster(1);
      break;
    case 4:
      CloseMonsterDictionary();
      break;
    case 5:
      d.held = 5;
      break;
    case 6:
      d.held = 6;
      break;
  }
}

void DictionaryRelease(int buttons) {
  if (buttons & 1) {
    gTitleUniq.dictionary.held = 0;
    gTitleUniq.dictionary.dragging = 0;
  }
}

// Each wheel event scrolls 30 pixels, up for positive notches, whatever their count; returns 1
// when the dictionary took it.
int DictionaryWheel(int notches) {
  DictionaryState& d = gTitleUniq.dictionary;
  if (!d.open || notches == 0) return 0;
  ScrollTo(d.offset + (notches > 0 ? -30 : 30));
  return 1;
}

void DictionaryFrame() {
  DictionaryState& d = gTitleUniq.dictionary;
  if (!d.open) return;
  if (d.held == 5) ScrollTo(d.offset - 8);
  if (d.held == 6) ScrollTo(d.offset + 8);
  if (d.dragging) DragKnob(gGamemain.mouseY);
}

void DrawMonsterDictionary() {
  const DictionaryState& d = gTitleUniq.dictionary;
  if (!d.open) return;
  const int lx = LayoutX(), ly = LayoutY();
  kit::SetBlendMode(1, 255);
  Draw(d.base, 0, 0);
  Draw(d.picture, lx + kPictureX, ly + kPictureY);
  if (d.text.image >= 0) {
    // Near the end of the text the visible strip gets shorter rather than leaving the text image.
    int h = std::min(kDictionaryTextView, d.textHeight - d.offset);
    if (h > 0)
      kit::DrawImageRect(OriginX() + lx + kTextX, OriginY() + ly + kTextY, 0, d.offset, kDictionaryTextWidth, h,
                         d.text.image, 1, 0);
  }
  if (d.textHeight > kDictionaryTextView) {
    // Offset 0 puts the knob at layout y 60 and the largest offset at 570, the 8 subtracted
    // centring it on the bar position.
    int knobY = kBarTop + d.offset * kBarRange / (d.textHeight - kDictionaryTextView) - 8;
    Draw(d.knob, lx + kKnobX, ly + knobY);
  }
  if (d.hovered >= 2) Draw(d.pointed[d.hovered], lx + kElements[d.hovered].left, ly + kElements[d.hovered].top);
}

void CloseMonsterDictionary() {
  DictionaryState& d = gTitleUniq.dictionary;
  const bool wasOpen = d.open;
  Free(&d.base);
  Free(&d.knob);
  Free(&d.picture);
  Free(&d.text);
  for (TitlePicture& p : d.pointed) Free(&p);
  // The preset survives the reset so a meeting recorded before opening is not lost.
  const int preset = d.preset;
  d = DictionaryState{};
  d.preset = preset;  // a meeting recorded while closed is kept for the next opening
  // The system screen is cleared only if it still shows the dictionary.
  if (wasOpen && gGamemain.systemScreen == sysscreen::kDictionary) gGamemain.systemScreen = sysscreen::kNone;
}

// ---- Images -------------------------------------------------------------------------------

void RebuildTitleImages() {
  // Every kit image is gone already: make them again from the soft images.
  CourseScreenState& c = gTitleUniq.course;
  MapScreenState& m = gTitleUniq.map;
  DictionaryState& d = gTitleUniq.dictionary;
  // MakeImage makes no kit image for an empty picture, so closed screens stay empty.
  for (TitlePicture* p : {&c.base, &c.pointed[0], &c.pointed[1], &c.pointed[2], &c.blink[0], &c.blink[1], &m.map,
                          &m.mapPointed, &m.pagePicture, &d.base, &d.knob, &d.picture, &d.text})
    MakeImage(p);
  for (auto& pair : m.button)
    for (TitlePicture& p : pair) MakeImage(&p);
  for (TitlePicture& p : d.pointed) MakeImage(&p);
}

void ResetTitleUniq() {
  CloseCourseScreen();
  CloseMapScreen();
  CloseMonsterDictionary();
  // Unlike a close, a reset also drops the recorded meeting.
  gTitleUniq.dictionary.preset = 0;
}

// ---- MAP and DICT ----------------------------------------------------------

HandlerResult MapCommand(Step& w) {
  // The script waits while the course or map screen is shown.
  OpenCourseOrMap(NameAt(w));
  return kYield;
}

HandlerResult DictCommand(Step& w) {
  // The operand is signed, so negative values reach the ignore branch; the script goes on at once
  // both when a meeting is recorded and when the screen opens.
  OpenMonsterDictionary(w.S16());
  return kContinue;
}
