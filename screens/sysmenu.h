// Sysmenu: the engine-drawn system menu (a popup at the pointer and a menu
// bar along the top of the screen), the action of the right mouse button,
// and the window menu's items and their enabling. The bar stands in for
// the window menu, which SDL does not have: it opens when the pointer
// enters the top 24 pixels in full screen and expanded mode, and with F10
// in a window. In a window the "Window" column drops down the window menu's
// size items ("標準サイズ" and "Expand") while the pointer is on it.
#pragma once

#include <string>

constexpr int kMenuItems = 6;
constexpr int kPopupWidth = 80;
constexpr int kMenuRow = 20;      // popup rows
constexpr int kMenuBarHeight = 24;
constexpr int kMenuBarColumn = 120;   // the widest a bar column gets
constexpr int kMenuDropItems = 2;     // the "Window" column's drop-down

struct SysMenuState {
  int open = 0;                   // 0 none, 1 popup, 2 menu bar
  int items = 0;                  // popup: 4 or 6; bar: 6
  int enabled[kMenuItems + 1] = {};  // 1-based
  int hovered = 0;                // 1-based, 0 none; on the bar kMenuItems + k is drop-down entry k
  int column = kMenuBarColumn;    // bar column width: narrower on a game too narrow for six of 120
  int dropItems = 0;              // entries of the drop-down now shown under "Window"
  std::string dropCaption[kMenuDropItems + 1];  // 1-based, Shift-JIS
  int x = 0, y = 0;               // where the image is drawn on the game screen
  int width = 0, height = 0;
  int soft = -1, image = -1;
  int captions = -1;              // kit image: the captions with their outline, over the image
  std::string barTitle;           // the second bar caption: "Title" or "回想終了" (Shift-JIS)
};
extern SysMenuState gSysMenu;

// 1 popup at the pointer, 2 menu bar.
void OpenSystemMenu(int kind);
void CloseSystemMenu();
// bit 0 left, bit 1 right. Chooses the hovered item or closes the menu.
void SystemMenuClick(int buttons);
// Every frame: the hovered item, and the bar opening and closing with the
// pointer at the top of the screen.
void UpdateSystemMenu();
void DrawSystemMenu();

// The button-down handler's first step: the open menu, else the right
// button's action by G66. 1 when it took the click.
int SystemButtonsClick(int buttons);
// F10 in a window opens or closes the bar. 1 when taken.
int SystemMenuKey(int code);

// Enables "Save", "Load", "Conf", "Exit" and "To Title" of the window menu
// from the context (0 normal, 2 or 3 while a screen or panel is open) and
// the script's save restriction S0; while credits roll they and "Expand"
// are disabled.
void UpdateMenuItems(int context);
// Rebuilds the window menu (full: every item).
void BuildWindowMenu(int full);
// A chosen window-menu item, by its text. 1 when the input is consumed.
int WindowMenuCommand(const std::string& sjisItem);

void ResetSysMenu();
