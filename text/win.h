// Win: the message window. Its three modes and the geometry registers
// S182..S195 and S803, the window pictures and their fade, the name plate,
// the click-wait animation, the quick buttons and the system actions they
// start, the panic picture and the default choice panel.
#pragma once

#include <cstdint>
#include <string>

constexpr int kWinQuickButtons = 16;
constexpr int kBacklogParts = 11;
// The default choice panel, for a game without sys_sel.
constexpr int kChoicePanelWidth = 500, kChoicePanelHeight = 40;

struct QuickButtonState {
  int state = -1;                // -1 absent, 0 normal, 1 hovered, 2 active
  int soft[3] = {-1, -1, -1};    // A normal, B hovered, C active
  int image[3] = {-1, -1, -1};
  int width = 0, height = 0;     // of A
  int pulse = 0;
};

// A soft image with the kit image made from it.
struct WinPicture {
  int soft = -1;
  int image = -1;
};

struct WinState {
  int windowWidth = 0, windowHeight = 0;
  WinPicture window;             // sys_tw, or the CHG_TW picture in mode 2
  WinPicture overlay;            // sys_tw2
  WinPicture faceFrame;          // sys_tw_face
  WinPicture namePlate;          // sys_np
  WinPicture clickWait;          // sys_clickw, cells side by side
  int clickCellWidth = 0, clickCellHeight = 0;
  int clickIconX = 0, clickIconY = 0;  // mode 0's icon place in the window
  WinPicture parts;              // win_parts
  WinPicture choice, choiceHover;  // sys_sel (or the nine-slice panel), sys_sel2
  WinPicture backlogParts[kBacklogParts];
  WinPicture panic;
  std::string customPicture;     // CHG_TW's picture name

  // The fade itself lives with the composition (gMakescr.windowFade*).
  int clickAnimCell = 0, clickAnimTick = 0;

  QuickButtonState buttons[kWinQuickButtons];
  int hovered = 0;               // 1-based, 0 none
  int qbType = 0;                // _system QB_TYPE: 1 marks the hovered button with SYS_QB_ON
  int qbOmX = 0, qbOmY = 0;      // _system QB_OM_OFS
  WinPicture hoverMark[2];       // SYS_QB_ON, SYS_QB_ON2

  int lastDeferred = 0;          // the last action whose screen is not there yet
  int deferredCount = 0;
};
extern WinState gWin;

// Hooks the other units install; each may stay unset.
struct WinHooks {
  // Actions whose screens are made elsewhere (backlog, saves, configuration,
  // dictionary, confirmations, voice replay); without one they do nothing.
  void (*screenAction)(int action) = nullptr;
  // A text or blank line in roll mode goes to the roll.
  void (*rollLine)(const std::string& line) = nullptr;
  // The text and auto speeds (0..255) as the configuration screen reads
  // them from G58, G69 and the layout's speed buttons.
  int (*textSpeed)() = nullptr;
  int (*autoSpeed)() = nullptr;
};
extern WinHooks gWinHooks;

void ResetWin();

void InitWindowParts();
// 0 normal window, 1 full-screen text, 2 the CHG_TW window; nothing when the
// mode is already in effect (S803 -1 forces it).
void SetWindowMode(int mode);
// CHG_TW: picture name and the ten values for S184..S189, S194, S195, S182, S183.
void ChangeWindow(const std::string& picture, const int values[10]);
int LoadWindowPicture(int remake);
void OpenWindow(int ms);
void CloseWindow(int ms);
// The composition's hooks (ComposeScreen runs the fade and draws the face
// between the halves): the window picture and the text; the face frame,
// window overlay, name plate and buttons; the click-wait mark (after the
// window, at full opacity, only while the script waits on shown text).
void DrawWindowBack(int windowOpacity, int textOpacity);
void DrawWindowFront(int windowOpacity, int textOpacity);
void DrawClickWaitMark();
// RebuildLayerImages' share: every kit image of the window, the page and
// the hiragana made again from its soft image.
void RebuildWindowImages(int restoreScreens);
// The save thumbnail's share: the window picture (while S14 is set) and the
// speaker's name plate and name pasted into soft.
void PasteWindowIntoThumbnail(int soft);
// The backlog record's scene: background (with the zoom while zoomed) and
// the rule-mode sprites with the line of the last SPR.
void BacklogScene(std::string* background, std::string* sprites);
// SystemScreen 7: the panic picture, opaque, in place of everything else.
void DrawPanicPicture();
// The quick buttons and the hover mark, at `fade` (0..255): they fade in and
// out with the window they belong to.
void DrawWindowParts(int fade = 255);
void UpdateQuickButtons();
int ClickQuickButton();
void SystemAction(int action);
// Closes the panic picture (SystemScreen 7) and lets the sound go on.
void ClosePanicPicture();
// A nine-slice panel from win_parts: a new soft image, or -1.
int MakeChoicePanel(int width, int height);
