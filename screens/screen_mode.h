// Screen mode and window size: the framed window (0), full screen (1) and
// the expanded window (2), the full-screen display mode chosen to suit the
// game, the game screen's origin inside a padded drawing screen, CFG_SCR
// kept current, and the display's refresh rate in S16.
#pragma once

#include <vector>

#include "platform/kit.h"

struct ScreenModeState {
  int drawWidth = 0, drawHeight = 0;  // the drawing screen last set with the kit
  // Writes of CFG_SCR: off while a mode asked on the command line for this
  // run only is applied.
  bool writeSetting = true;
  int startOverride = -1;  // the command line's mode for this run: -1 none, 0 window, 1 full screen
  // The window menu, full in window mode and empty otherwise. Connected at
  // start-up to the system screens' menu builder; nothing without it.
  void (*buildWindowMenu)(int full) = nullptr;
};
extern ScreenModeState gScreenMode;

// The full-screen choice: the display mode to ask for, and the drawing
// screen the game is centred in (the size the choice aimed at; never
// smaller than the game).
struct FullScreenChoice {
  int modeWidth = 0, modeHeight = 0, modeBits = 32;
  int drawWidth = 0, drawHeight = 0;
};
// False when no listed mode suits the game: the mode is then 0 x 0 (the
// desktop's own) and the drawing screen still the size aimed at.
bool ChooseFullScreenMode(int gameW, int gameH, int fsX, int fsY, int desktopW, int desktopH,
                          const std::vector<kit::DisplayMode>& modes, FullScreenChoice* out);

// The expanded window: the drawing screen padded to the desktop's aspect
// when the two differ by 5 hundredths or more, and the window scale that
// makes it cover the desktop.
struct ExpandedLayout {
  int drawWidth = 0, drawHeight = 0;
  int originX = 0, originY = 0;
  double windowScale = 1.0;
};
ExpandedLayout ComputeExpandedLayout(int gameW, int gameH, int desktopW, int desktopH);

// The window scale after the expanded window: 1, or what fits a game of
// gameHeight (with 64 pixels of frame) into a lower work area.
double WindowScaleForWorkArea(int workAreaHeight, int gameHeight);

// 0 on success or when the mode is already current; 1 when the switch
// failed (a failed full screen leaves the window, CFG_SCR 0).
int SetScreenModeKind(int mode);
void LeaveFullScreen();
void LeaveExpandedWindow();
// S16 = the display's refresh rate; 60 when it cannot be told.
void ReadRefreshRate();

// What the menus and keys call.
// The window menu's "標準サイズ": the window back to the game's own size.
void StandardWindowSize();
// The window menu's "Expand" and the system menu bar's "Window" item.
int ExpandWindow();
// The W key: the expanded window on, or back to the framed window.
int ToggleExpandedWindow();

// Start-up: the stored mode (CFG_SCR), or overrideMode (0 or 1) for this
// run only when it is not -1.
void ApplyStartupScreenMode(int overrideMode);
// Shutdown: from full screen back to the window, CFG_SCR kept at 1 so the
// next start is full screen again.
void RestoreWindowAtExit();
// Start-up with left Shift held: CFG_SCR = 0 and the notice; the engine
// then ends. True when it happened.
bool ResetScreenModeOnShift();

void ResetScreenMode();
