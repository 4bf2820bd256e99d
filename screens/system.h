// System: what the system screens share.
//
// INTERIM: the confirmation panel here is the small form the save and load
// screen needs until the system menu work builds the real one: yes/no
// questions of types 4, 5, 7 and 9, the OK notice of type 10, the fading
// "Quick save done" of type 6, and notices with a text of their own. It
// uses the panel pictures when the game has them and plain boxes when not;
// it has no opening or closing animation, no name entry, no quit or title
// questions and reads no texts from "_sys_mes".
#pragma once

#include <string>

#include "screens/layout.h"

struct ConfirmState {
  int type = 0;              // 0 closed
  std::string text;          // Shift-JIS, lines split at LF
  int hit = 0;               // 1 yes (or OK), 2 no
  int frame = 0;             // type 6: frames shown so far
  int x = 0, y = 0, w = 0, h = 0;  // the panel on the game screen
  int yesX = 0, yesY = 0, noX = 0, noY = 0, buttonW = 0, buttonH = 0;
  int backdrop = -1, panel = -1;   // kit images; panel carries the text
  int yes[2] = {-1, -1}, no[2] = {-1, -1};  // normal and pointed-at
};
extern ConfirmState gConfirm;

// The question or notice of a type, in the game's defaults.
std::string ConfirmText(int type);
void ShowConfirm(const std::string& sjisText, int type);
// A notice with an OK button (type 10) telling the player what went wrong.
void ShowNotice(const std::string& sjisText);
void ConfirmHitTest();
// bit 0 left, bit 1 right.
void ConfirmClick(int buttons);
void DrawConfirm();
void CloseConfirm();

// Enables the window menu's "Save", "Load", "Conf", "Exit" and "To Title"
// from the context (0 normal, 2 or 3 while a screen or panel is open) and
// the script's save restriction S0.
void UpdateMenuItems(int context);

void ResetSystem();
