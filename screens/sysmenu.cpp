/*
 * Draws and runs the engine's own system menu: a popup at the pointer (kind 1) or a bar across the
 * top (kind 2), plus the bar's drop-down of window-size entries under its sixth column. The right
 * button opens it through SystemButtonsClick, and UpdateSystemMenu does so in full screen, where
 * it also tracks the hovered item; F10 opens it through SystemMenuKey. All of its state sits in
 * gSysMenu. Any change of kind, hover or drop-down rebuilds two pictures: the panel with its
 * highlight, then the captions drawn over it. Opening and closing also switch the window menu's
 * items through UpdateMenuItems, and a chosen entry goes to the save, confirm, config or
 * screen-mode code.
 */
#include "screens/sysmenu.h"

#include <algorithm>
#include <cstdint>

#include "graphics/makescr.h"
#include "graphics/movie_screen.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "screens/save.h"
#include "screens/screen_mode.h"
#include "screens/system.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "text/text.h"
#include "text/win.h"

SysMenuState gSysMenu;

namespace {

// Captions, 1-based: the popup's and the bar's.
const char* const kPopupCaptions[kMenuItems + 1] = {"", "Hide", "Skip", "Auto", "Log", "Q. Save", "Q. Load"};
const char* const kBarCaptions[kMenuItems + 1] = {"", "Exit", "Title", "Save", "Load", "Conf", "Window"};
constexpr uint32_t kMenuFill = 0xC0C0C0C0;      // red, green, blue 192 at alpha 192
constexpr uint32_t kMenuFrame = 0xFF000000;
constexpr uint32_t kCaption = 0x000000;
constexpr uint32_t kCaptionDisabled = 0x808080;
constexpr uint32_t kCaptionHovered = 0xFFFFFF;
constexpr uint32_t kPopupHover = 0xFF3030FF;
constexpr uint32_t kBarHover = 0xFF3030C0;
// The bar's columns start at x = 16; six of kMenuBarColumn end at 735,
// further than a narrow game reaches, so there they share its width.
constexpr int kBarLeft = 16;
constexpr int kCellMargin = 6;    // a rendered letter's cell starts this far above it
constexpr int kCaptionSize = 16;  // letters that fill a 20-pixel row below its 4-pixel top
constexpr int kDropWidth = 100;   // room for "標準サイズ"
// The 1-based bar item whose column carries the drop-down; it is also the "Window" item.
constexpr int kWindowColumn = 6;

// One past the last bar column, e.g. 16 + 6 * 104 = 640 on a 640-wide game.
int BarRight() { return kBarLeft + kMenuItems * gSysMenu.column; }

// The drop-down's box on the menu's picture: under the "Window" column,
// kept on the screen.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
// The box is empty (all zero) while no entries are shown. Its width is at least kDropWidth and at
// most the bar's, and its left edge is kept inside the bar. At width 640 the column is 104, so the
// box is 104 wide at x = min(16 + 5 * 104, 640 - 104) = 536. At 800 it is 120 wide at x = 616. It
// is dropItems rows plus a 1-pixel frame at top and bottom.
Box DropBox() {
  const SysMenuState& m = gSysMenu;
  Box b;
  if (m.dropItems == 0) return b;
  b.w = std::min(std::max(m.column, kDropWidth), m.width);
  b.x = std::max(0, std::min(kBarLeft + (kWindowColumn - 1) * m.column, m.width - b.w));
  b.y = kMenuBarHeight;
  b.h = m.dropItems * kMenuRow + 2;
  return b;
}

// Popup and bar items follow enabled[]; a drop-down entry counts as enabled exactly while it is
// shown; 0 and anything out of range are disabled.
bool Enabled(int item) {
  const SysMenuState& m = gSysMenu;
  if (item >= 1 && item <= kMenuItems) return m.enabled[item] != 0;
  return item > kMenuItems && item <= kMenuItems + m.dropItems;
}


// On the bar, item 2 shows barTitle and items past kMenuItems show the drop-down entries; the
// popup takes its fixed captions.
std::string Caption(int item) {
  if (gSysMenu.open == 2 && item > kMenuItems) return gSysMenu.dropCaption[item - kMenuItems];
  if (gSysMenu.open == 2) return item == 2 ? gSysMenu.barTitle : kBarCaptions[item];
  return kPopupCaptions[item];
}

// Fills rows y1 to y2 and columns x1 to x2, ends excluded, in a picture w pixels wide; nothing is
// clipped, so callers must keep the box inside the picture.
void Fill(uint32_t* px, int w, int x1, int y1, int x2, int y2, uint32_t colour) {
  for (int y = y1; y < y2; ++y) std::fill(px + static_cast<size_t>(y) * w + x1, px + static_cast<size_t>(y) * w + x2, colour);
}

// Deleting before resetting to -1 keeps a rebuild or a close from losing images; calling it twice
// does nothing more.
void FreeImage() {
  SysMenuState& m = gSysMenu;
  if (m.image >= 0) kit::DeleteImage(m.image);
  if (m.captions >= 0) kit::DeleteImage(m.captions);
  if (m.soft >= 0) kit::DeleteSoftImage(m.soft);
  m.image = m.soft = m.captions = -1;
}

// A one-pixel outline just inside the box; an empty box draws nothing.
void Frame(uint32_t* px, int w, const Box& b, uint32_t colour) {
  if (b.w <= 0 || b.h <= 0) return;
  Fill(px, w, b.x, b.y, b.x + b.w, b.y + 1, colour);
  Fill(px, w, b.x, b.y + b.h - 1, b.x + b.w, b.y + b.h, colour);
  Fill(px, w, b.x, b.y, b.x + 1, b.y + b.h, colour);
  Fill(px, w, b.x + b.w - 1, b.y, b.x + b.w, b.y + b.h, colour);
}

// The menu's picture: fill, frame, the highlighted item and the captions;
// on the bar also the drop-down, with the picture clear around it.
void BuildImage() {
  SysMenuState& m = gSysMenu;
  FreeImage();
  const bool bar = m.open == 2;
  const Box menu{0, 0, m.width, m.height};
  const Box drop = bar ? DropBox() : Box{};
  // The picture is as tall as the menu plus any drop-down, so the drop-down hangs below the bar
  // inside the same image.
  const int w = m.width, h = m.height + drop.h;
  m.soft = kit::CreateSoftImage(w, h);
  uint32_t* px = kit::SoftImagePixels(m.soft);
  if (px == nullptr) return;
  // Everything outside the two boxes stays fully transparent.
  std::fill(px, px + static_cast<size_t>(w) * h, 0u);
  for (const Box& b : {menu, drop}) {
    // An empty drop box (no entries) is skipped.
    if (b.h == 0) continue;
    Fill(px, w, b.x, b.y, b.x + b.w, b.y + b.h, kMenuFill);
    Frame(px, w, b, kMenuFrame);
  }
  // Where item (1-based) stands: its highlight box and its caption's origin.
  auto place = [&](int item, Box* cell, int* tx, int* ty) {
    // A bar column's highlight spans the bar's height between its frame lines; its x and width are
    // cut so that a column past the picture's right edge still stays inside it.
    if (bar && item <= kMenuItems) {
      const int left = (item - 1) * m.column + kBarLeft;
      *cell = {std::min(left, w - 1), 1, std::min(m.column, w - 1 - std::min(left, w - 1)), h - drop.h - 2};
      *tx = left;
      *ty = 4;
    } else {
      // Popup rows and drop-down rows are kMenuRow high below a 1-pixel frame; the caption starts
      // 8 pixels in and 4 pixels below the row's top.
      const Box& b = bar ? drop : menu;
      const int row = bar ? item - kMenuItems - 1 : item - 1;
      *cell = {b.x + 1, b.y + row * kMenuRow + 1, b.w - 2, kMenuRow};
      *tx = b.x + 8;
      *ty = b.y + row * kMenuRow + 4;
    }
  };
  Box cell;
  int tx = 0, ty = 0;
  // A grey item gets no highlight even when the pointer is on it.
  if (m.hovered > 0 && Enabled(m.hovered)) {
    place(m.hovered, &cell, &tx, &ty);
    const bool column = bar && m.hovered <= kMenuItems;
    Fill(px, w, cell.x, cell.y, cell.x + cell.w, cell.y + cell.h, column ? kBarHover : kPopupHover);
  }
  // The panel is fixed into m.image first; the same soft picture, kept in m.soft until FreeImage,
  // is then cleared and reused for the captions.
  m.image = kit::CreateImageFromSoftImage(m.soft);
  // Captions in plain letters at the row's size, on a clear picture of
  // their own, at half the pitch for single bytes.
  std::fill(px, px + static_cast<size_t>(w) * h, 0u);
  // On the bar every column is captioned, followed by the drop-down entries.
  const int last = bar ? kMenuItems + m.dropItems : m.items;
  for (int item = 1; item <= last; ++item) {
    place(item, &cell, &tx, &ty);
    const uint32_t colour = !Enabled(item) ? kCaptionDisabled : item == m.hovered ? kCaptionHovered : kCaption;
    // Passing ty - kCellMargin puts the letters themselves, not their cell, at the row's 4-pixel
    // offset.
    DrawCaptionText(Caption(item), tx, ty - kCellMargin, kCaptionSize, m.soft, colour);
  }
  // The frames stay clear of descenders.
  Frame(px, w, menu, 0u);
  Frame(px, w, drop, 0u);
  m.captions = kit::CreateImageFromSoftImage(m.soft);
}

// Returns the 1-based item under the pointer in menu-local coordinates, or 0 for none.
int HoveredItem() {
  const SysMenuState& m = gSysMenu;
  const int px = gGamemain.mouseX - m.x, py = gGamemain.mouseY - m.y;
  if (m.open == 2) {
    // The drop-down lies below the bar's own height, so it is tested before the bounds check below
    // would reject it.
    const Box drop = DropBox();
    if (drop.h > 0 && px >= drop.x && px < drop.x + drop.w && py >= drop.y && py < drop.y + drop.h) {
      // Row 1 covers the top frame line plus the first 20 rows ((py - drop.y - 1) truncates to 0
      // there). The bottom frame line gives row dropItems + 1 and so 0.
      const int row = (py - drop.y - 1) / kMenuRow + 1;
      return row >= 1 && row <= m.dropItems ? kMenuItems + row : 0;
    }
  }
  if (px < 0 || py < 0 || px >= m.width || py >= m.height) return 0;
  if (m.open == 2) {
    // The 16-pixel margin on the left and any room right of the last column are not items.
    if (px < kBarLeft || px >= BarRight()) return 0;
    const int item = (px - kBarLeft) / m.column + 1;
    return item <= m.items ? item : 0;
  }
  // The popup's top frame line counts as row 1 and its bottom line maps past items, which gives 0.
  const int item = (py - 1) / kMenuRow + 1;
  return item >= 1 && item <= m.items ? item : 0;
}

// The window menu's size items, as the window menu now holds them (only a
// framed window has them): shown under "Window" while it or they are
// pointed at.
void UpdateDrop(int hovered) {
  SysMenuState& m = gSysMenu;
  // The drop-down stays up only on the bar while the pointer is on the Window column or on one of
  // its entries.
  const bool keep = m.open == 2 && (hovered == kWindowColumn || hovered > kMenuItems);
  if (!keep) {
    m.dropItems = 0;
    return;
  }
  // Moving from the column onto an entry keeps the entries that were built, so the item numbers
  // under the pointer don't change.
  if (hovered > kMenuItems) return;
  m.dropItems = 0;
  // Outside windowed mode no entries are offered, and only entries the window menu now holds are
  // listed, at most kMenuDropItems.
  if (gGlobal.screenModeSetting != 0) return;
  for (const std::string& item : {kit::Sjis("標準サイズ"), std::string("Expand")})
    if (kit::HasMenuItem(item) && m.dropItems < kMenuDropItems) m.dropCaption[++m.dropItems] = item;
}

bool FullScreen() { return gGlobal.screenModeSetting != 0; }

// Credits draw over every screen and stop while one is open: while they
// roll, nothing of the window menu or the bar may open one.
bool RollRunning() { return gGamemain.gameState == gstate::kRoll; }

// Popup items 1 to 4 map to SystemAction codes 2, 1, 4 and 3; Q. Save shows the type 6 notice only
// when QuickSave returns 0.
void ChoosePopup(int item) {
  switch (item) {
    case 1: SystemAction(2); break;
    case 2: SystemAction(1); break;
    case 3: SystemAction(4); break;
    case 4: SystemAction(3); break;
    case 5:
      if (QuickSave() == 0) ShowConfirm(ConfirmText(6), 6);
      break;
    case 6: QuickLoad(); break;
  }
}

// Bar items come 1-based in the order of kBarCaptions; Title asks with confirm type 8 instead of 3
// while play mode is 2.
void ChooseBar(int item) {
  switch (item) {
    case 1: ShowConfirm(ConfirmText(2), 2); break;
    case 2:
      if (S(sreg::kPlayMode) == 2) ShowConfirm(ConfirmText(8), 8);
      else ShowConfirm(ConfirmText(3), 3);
      break;
    case 3: OpenSaveScreen(true, true); break;
    case 4: OpenSaveScreen(false, true); break;
    case 5: SystemScreenAction(kScreenConfig); break;
    case 6: SystemScreenAction(kScreenWindowMode); break;
    default:
      // ChooseBar runs after CloseSystemMenu, which only zeroes dropItems, so the chosen entry's
      // caption can still be read here.
      if (item > kMenuItems && item <= kMenuItems + kMenuDropItems) {
        const std::string& entry = gSysMenu.dropCaption[item - kMenuItems];
        if (entry == kit::Sjis("標準サイズ")) StandardWindowSize();
        else WindowMenuCommand(entry);
      }
      break;
  }
}

}  // namespace

// kind 1 is the popup, kind 2 the bar.
void OpenSystemMenu(int kind) {
  SysMenuState& m = gSysMenu;
  // A menu already open is closed first, freeing its images.
  CloseSystemMenu();
  // Context 3 disables the window menu's Save, Load, Conf, Exit and To Title while this menu is
  // up.
  UpdateMenuItems(3);
  m.open = kind;
  // The popup shows Q. Save and Q. Load only when a quick-save page is configured; otherwise it
  // has 4 rows.
  m.items = kind == 1 ? (gGlobal.config.quickSavePage != 0 ? 6 : 4) : kMenuItems;
  for (int i = 1; i <= kMenuItems; ++i) m.enabled[i] = 1;
  // S0 greys items step by step: on the popup 1 or more removes Q. Save and 2 or more Q. Load; on
  // the bar 1, 2 and 3 or more remove Save, Load and Conf in turn.
  const int s0 = S(0);
  if (kind == 1) {
    if (s0 >= 1) m.enabled[5] = 0;
    if (s0 >= 2) m.enabled[6] = 0;
    // Skipping unread text is not allowed below G65 2.
    if (S(sreg::kLineRead) == 0 && G(65) < 2) m.enabled[2] = 0;
  } else {
    if (s0 >= 1) m.enabled[3] = 0;
    if (s0 >= 2) m.enabled[4] = 0;
    if (s0 >= 3) m.enabled[5] = 0;
  }
  m.barTitle = S(sreg::kPlayMode) == 2 ? kit::Sjis("回想終了") : std::string("Title");
  m.hovered = 0;
  const int w = gGlobal.screenWidth, h = gGlobal.screenHeight;
  if (kind == 1) {
    m.width = kPopupWidth;
    m.height = m.items * kMenuRow + 2;
    // Placed at the pointer, but pushed left and up so it stays wholly on the screen.
    m.x = std::max(0, std::min(gGamemain.mouseX, w - kPopupWidth));
    m.y = std::max(0, std::min(gGamemain.mouseY, h - m.height));  // wholly on the screen
  } else {
    m.width = w;
    m.height = kMenuBarHeight;
    m.x = m.y = 0;
    // Six columns share the width beyond the margin, capped at kMenuBarColumn: a width of 640
    // gives 624 / 6 = 104, and 800 gives 130, which is capped to 120.
    m.column = std::clamp((w - kBarLeft) / kMenuItems, 1, kMenuBarColumn);
  }
  m.dropItems = 0;
  // Must follow the geometry above, since HoveredItem reads x, y, width, height and column.
  m.hovered = HoveredItem();
  if (!Enabled(m.hovered)) m.hovered = 0;
  UpdateDrop(m.hovered);
  BuildImage();
}

void CloseSystemMenu() {
  SysMenuState& m = gSysMenu;
  if (m.open == 0) return;
  FreeImage();
  m.open = 0;
  m.hovered = 0;
  m.dropItems = 0;
  // With the menu gone, the window menu's items follow S0 again.
  UpdateMenuItems(0);
}

void UpdateSystemMenu() {
  SysMenuState& m = gSysMenu;
  // true while the pointer is inside the top kMenuBarHeight rows of the screen.
  const bool top = gGamemain.mouseY >= 0 && gGamemain.mouseY < kMenuBarHeight && gGamemain.mouseX >= 0 &&
                   gGamemain.mouseX < gGlobal.screenWidth;
  if (FullScreen()) {
    // In full screen the bar comes with the pointer at the top and goes when it leaves, but not
    // over a dialog or the credits; a popup is left alone.
    if (m.open == 0 && top && !gGamemain.dialogActive && !RollRunning()) OpenSystemMenu(2);
    else if (m.open == 2 && !top) CloseSystemMenu();
  }
  if (m.open == 0) return;
  int hovered = HoveredItem();
  if (hovered != 0 && !Enabled(hovered)) hovered = 0;
  // Images are rebuilt only when the hovered item changes, not every frame.
  if (hovered != m.hovered) {
    m.hovered = hovered;
    UpdateDrop(hovered);
    BuildImage();
  }
}

void SystemMenuClick(int buttons) {
  SysMenuState& m = gSysMenu;
  if (m.open == 0) return;
  const int kind = m.open;
  // Read before any close, since closing resets the menu.
  const int item = HoveredItem();
  if (!(buttons & 1)) {  // a right click only closes
    CloseSystemMenu();
    return;
  }
  if (item == 0) {
    if (kind == 1) CloseSystemMenu();  // a click beside the popup closes it
    return;
  }
  if (!Enabled(item)) return;  // a grey item takes the click and does nothing
  // The menu is closed before the action runs, so a confirm panel or screen opened by it finds no
  // menu.
  CloseSystemMenu();
  if (kind == 1) ChoosePopup(item);
  else ChooseBar(item);
}

void DrawSystemMenu() {
  const SysMenuState& m = gSysMenu;
  if (m.open == 0 || m.image < 0) return;
  // Draws the panel, then the captions over it, both at the menu's place offset by the screen
  // origin.
  kit::SetBlendMode(kit::BlendAlpha, 255);
  kit::DrawImage(gMakescr.screenOriginX + m.x, gMakescr.screenOriginY + m.y, m.image, 1);
  if (m.captions >= 0) kit::DrawImage(gMakescr.screenOriginX + m.x, gMakescr.screenOriginY + m.y, m.captions, 1);
}

// While a menu is open it takes every click; otherwise only a right click counts, and not during a
// movie or a dialog, in play mode 0, or over a system screen.
int SystemButtonsClick(int buttons) {
  GamemainState& g = gGamemain;
  if (gSysMenu.open != 0) {
    SystemMenuClick(buttons);
    return 1;
  }
  if (!(buttons & 2)) return 0;
  if (gMovieScreen.movieState != 0 || g.dialogActive) return 0;
  if (S(sreg::kPlayMode) == 0 || g.systemScreen != sysscreen::kNone) return 0;
  // G66 chooses what the right button does: 0 opens the popup, 1 to 4 run a system action
  // directly, and any other value leaves the click untaken.
  switch (G(66)) {
    case 0: OpenSystemMenu(1); break;
    case 1: SystemAction(2); break;
    case 2: SystemAction(1); break;
    case 3: {
      static const int kChoice[3] = {9, 16, 4};
      const int c = gGlobal.config.rightClickAction3;
      // config.rightClickAction3 picks among the three actions; a value outside 0 to 2 does
      // nothing but still takes the click.
      if (c >= 0 && c <= 2) SystemAction(kChoice[c]);
      break;
    }
    case 4: SystemAction(16); break;
    default: return 0;
  }
  return 1;
}

// Only F10, only when not in full screen, and not over a dialog or the credits; it toggles the
// bar.
int SystemMenuKey(int code) {
  if (code != kit::key::kF10 || FullScreen() || gGamemain.dialogActive || RollRunning()) return 0;
  if (gSysMenu.open == 2) CloseSystemMenu();
  else OpenSystemMenu(2);
  return 1;
}

void UpdateMenuItems(int context) {
  const int s0 = S(0);
  const bool screen = gGamemain.systemScreen != sysscreen::kNone || RollRunning();
  // within(v, low) is true for low through 3. Save goes off when the context or S0 is 1 to 3, Load
  // when either is 2 or 3, and the rest when either is 3; e.g. S0 = 1 keeps Load on but Save off.
  auto within = [](int v, int low) { return v >= low && v <= 3; };
  const bool save = !screen && !within(context, 1) && !within(s0, 1);
  const bool load = !screen && !within(context, 2) && !within(s0, 2);
  const bool rest = !screen && context != 3 && s0 != 3;
  kit::SetMenuItemEnabled("Save", save ? 1 : 0);
  kit::SetMenuItemEnabled("Load", load ? 1 : 0);
  kit::SetMenuItemEnabled("Conf", rest ? 1 : 0);
  kit::SetMenuItemEnabled("Exit", rest ? 1 : 0);
  kit::SetMenuItemEnabled("To Title", rest ? 1 : 0);
  kit::SetMenuItemEnabled("Expand", RollRunning() ? 0 : 1);
}

// Every item is removed first, so a rebuild never adds one twice; with full 0, or outside windowed
// mode, none are added back.
void BuildWindowMenu(int full) {
  for (const char* item : {"Exit", "Save", "Load", "Conf", "To Title", "To Desktop", "Expand"})
    kit::RemoveMenuItem(item);
  kit::RemoveMenuItem(kit::Sjis("回想終了"));
  kit::RemoveMenuItem(kit::Sjis("標準サイズ"));
  if (gGlobal.screenModeSetting != 0) return;
  if (full) {
    const std::string exit = "Exit";
    for (const char* item : {"Exit", "Save", "Load", "Conf"}) kit::AddMenuItem(nullptr, item);
    // "To Title", "To Desktop" and, in play mode 2, "回想終了" are added under "Exit".
    kit::AddMenuItem(&exit, "To Title");
    kit::AddMenuItem(&exit, "To Desktop");
    if (S(sreg::kPlayMode) == 2) kit::AddMenuItem(&exit, kit::Sjis("回想終了"));
    if (kit::GetWindowScale() != 1.0) kit::AddMenuItem(nullptr, kit::Sjis("標準サイズ"));
    kit::AddMenuItem(nullptr, "Expand");
  }
  // Save and Load are greyed in every play mode but 1.
  if (S(sreg::kPlayMode) != 1) {
    kit::SetMenuItemEnabled("Save", 0);
    kit::SetMenuItemEnabled("Load", 0);
  }
  // While credits roll, the disabling in UpdateMenuItems is applied over the items just added.
  if (RollRunning()) UpdateMenuItems(0);
}

int WindowMenuCommand(const std::string& item) {
  if (item == "Save") OpenSaveScreen(true, true);
  else if (item == "Load") OpenSaveScreen(false, true);
  else if (item == "Conf") SystemScreenAction(kScreenConfig);
  else if (item == "Exit" || item == "To Desktop") ShowConfirm(ConfirmText(2), 2);
  else if (item == kit::Sjis("回想終了")) ShowConfirm(ConfirmText(8), 8);
  else if (item == "To Title") ShowConfirm(ConfirmText(3), 3);
  else if (item == "Expand") SystemScreenAction(kScreenWindowMode);
  else return 0;
  // Each known item opens the same screen or confirm as its bar counterpart; "Exit" and "To
  // Desktop" share the exit question.
  return 1;
}

// Images are freed before the state is replaced, so their handles are not lost.
void ResetSysMenu() {
  FreeImage();
  gSysMenu = SysMenuState{};
}
