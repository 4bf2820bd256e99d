// System: what the system screens share. The confirmation panel that asks
// every yes/no question of the engine, shows the short notices and takes a
// player name; the player names; the blocking notice; the script commands
// EXITGAME, SETNAME and WEB; and the one place where the numbered system
// actions reach their screens. The texts and layout settings are in
// layout.h, the system menu in sysmenu.h.
#pragma once

#include <string>

#include "screens/layout.h"
#include "screens/sysmenu.h"

constexpr int kNameEntryBytes = 12;
constexpr int kOpeningFrames = 7;
constexpr int kClosingFrames = 20;
constexpr int kNoticeFrames = 32;    // type 6 fades in, stays and fades out

// SystemScreenAction's numbers beyond the message window's actions.
constexpr int kScreenBacklog = 3;
constexpr int kScreenConfig = 9;
constexpr int kScreenWindowMode = 100;  // the bar's "Window", the menu's "Expand"

struct ConfirmState {
  int type = 0;              // 0 closed
  std::string text;          // Shift-JIS, lines split at LF; ">NAME" an image
  int hit = 0;               // 1 yes (or OK), 2 no
  int frame = 0;             // type 6: frames shown so far
  int phase = 0;             // 0 idle, 1 opening, 2 closing
  int phaseFrame = 0;
  int x = 0, y = 0, w = 0, h = 0;  // the panel on the game screen
  int yesX = 0, yesY = 0, noX = 0, noY = 0, buttonW = 0, buttonH = 0;
  int backdrop = -1, panel = -1;   // kit images; panel carries the text
  int message = -1, messageW = 0;  // an image message
  int yes[2] = {-1, -1}, no[2] = {-1, -1};  // normal and pointed-at; OK in yes for types 1 and 10
  // Name entry (type 1).
  int nameIndex = 0;
  int textInput = -1;        // kit text input, -1 between a refusal and the next frame
  std::string fieldShown;    // what the field image shows (text + composition)
  int field = -1;            // kit image of the field
  int hint = 0;              // under the field: 0 none, 1 made full-width, 2 refused
  int hintShown = 0;         // what hintImage shows
  int hintImage = -1;
};
extern ConfirmState gConfirm;

// Hooks the gallery installs: ending a recollection replay.
struct SystemHooks {
  void (*endRecollection)() = nullptr;
  // Closes every screen and special state and returns to the script (the
  // frame dispatcher's ResetToScript).
  void (*resetToScript)() = nullptr;
};
extern SystemHooks gSystemHooks;

// The question or notice of a type ("_sys_mes" or its default).
std::string ConfirmText(int type);
void ShowConfirm(const std::string& sjisText, int type);
// A notice with an OK button (type 10) telling the player what went wrong.
void ShowNotice(const std::string& sjisText);
void ConfirmHitTest();
// bit 0 left, bit 1 right.
void ConfirmClick(int buttons);
// Every frame while the panel is open: animations and the name entry.
void ConfirmFrame();
void DrawConfirm();
void CloseConfirm();

// Names: slots 1 to 4 are gGlobal.playerNames. Recomputes S6 and writes
// NAME(index + 1) to NAME4.
void SavePlayerNames(int index);

// Clears the screen, shows the text in a grey box and waits for a key; on
// stderr as well, and only there when headless.
void ShowBlockingNotice(const std::string& sjisText);

// Script commands.
void CommandExitGame();
void CommandSetName(const std::string& sjisPrompt, int nameIndex);
void CommandWeb(const std::string& sjisAddress);

// The numbered system actions whose screens live in other units (backlog,
// saves, configuration, dictionary, the title question) and the screen
// mode switch. The message window's quick buttons and keys, the system
// menu and the window menu all come here.
void SystemScreenAction(int action);

void ResetSystem();
