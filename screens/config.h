// Config: the configuration screen. Table-driven: every clickable element is
// an item of gGlobal.configItems (rectangles from _CONFIG.TVO and from the
// layout settings of "_system", gLayout); the screen is a background picture and a
// highlighted picture of the same size, an item shown selected or pointed at
// by copying its rectangle from the highlighted one. Almost every setting is
// a G variable, kept in the global file when the screen closes.
//
// SystemScreen is 4 while it is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screens/layout.h"
#include "state/global.h"

constexpr int kStepAmount = 16;           // what a step button adds or takes
constexpr int kModeClickLockFrames = 10;  // clicks ignored after a screen-mode change
constexpr int kHoverImages = 10;          // CFG_OM1 .. CFG_OM10

// The font chooser over the screen (item 30).
struct FontChooserState {
  int open = 0;
  std::vector<std::string> fonts;  // Shift-JIS family names
  int page = 0;
  int marked = -1;                 // the font clicked last, -1 none
  int pointed = -1;                // entry under the pointer, -1 none
  int pointedButton = 0;           // 1 bold, 2 apply, 3 previous, 4 next
  int bold = 0;
  int savedBold = 0, savedAdj = 0; // taken when it opened, restored on cancel
  int x = 0, y = 0, w = 0, h = 0;  // the panel on the game screen
  int columns = 0, rows = 0;
};

struct ConfigScreenState {
  int open = 0;
  int characterPageShown = 0;  // the character voice page is up
  int hit = 0;                 // pointed-at item + 1, 0 none
  int hitPart = 0;             // 0 body, 1 first step button, 2 second
  int clickLock = 0;           // frames left in which clicks are ignored
  int drag = 0;                // a bar follows the pointer while the button is held
  int background = -1, highlighted = -1, knob = -1, pointed = -1, sample = -1;
  int knobWidth = 0;
  int hover[kHoverImages + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Taken when it opens: G0..G99 (the mute switches among them) and the
  // screen mode.
  int32_t snapshotG[kGVariables] = {};
  int snapshotScreenMode = 0;
  FontChooserState font;
};
extern ConfigScreenState gConfigScreen;

// What other units provide; set by ConnectUnits.
struct ConfigHooks {
  // The screen-mode switch (window 0, full screen 1, expanded window 2).
  // Without one the setting is only noted (CFG_SCR is written on accept).
  void (*setScreenMode)(int mode) = nullptr;
};
extern ConfigHooks gConfigHooks;

// The kind-2 upgrade of the bars that have step buttons.
void UpgradeStepBars();

// ---- The screen --------------------------------------------------------------
// fromMenu leaves out the opening transition.
void OpenConfigScreen(bool fromMenu);
// cancel restores the snapshot taken at opening.
void CloseConfigScreen(bool cancel);
// Closes the screen without a word when the game is reset under it.
void DismissConfigScreen();
// Once per frame while open: the click lock, the pointed-at item, dragging.
void ConfigHitTest();
// bit 0 left, bit 1 right.
void ConfigClick(int buttons);
void DrawConfigScreen();
void ResetConfigDefaults();
// The new value of a bar from the pointer (or the step button pointed at).
int SliderValue(int item, int value);
// The arithmetic of SliderValue: bar from left to right (right exclusive),
// knob width k, part 0 body, 1 step down, 2 step up.
int SliderValueAt(int left, int right, int knobWidth, int part, int x, int value);
// The G variable a bar item sets, -1 for an item that is no bar.
int BarVariable(int item);
// Filled width of a stepped bar (VOLUME_KNOB step) for a value.
int SteppedFillWidth(int value, int barWidth, int step);

// Every screen-mode change of this screen passes here.
void ConfigSetScreenMode(int mode);

// The text and auto speeds in effect, through the speed buttons.
int ConfigTextSpeed();
int ConfigAutoSpeed();

// ---- The font chooser ----------------------------------------------------------
constexpr int kFontsPerPage = 48;
// Opens it over the Japanese fonts fontconfig finds.
void OpenFontChooser();
// Opens it over a list of Shift-JIS family names, in the order shown.
void OpenFontChooserWith(std::vector<std::string> fonts);
void CloseFontChooser(bool apply);
// Pages for a number of fonts: 48 a page, at least one.
int FontChooserPages(int fontCount);
// The font (index into the list) the current page shows in a cell, cells
// counted down each column, -1 for an empty cell.
int FontChooserCellEntry(int cell);
// The font under a game-screen point, -1 none; the header button there in
// *button (1 bold, 2 apply, 3 previous page, 4 next page, 0 none).
int FontChooserAt(int x, int y, int* button);

// The CONFIG command's work: opens the screen.
void ConfigCommand();

void ResetConfig();
