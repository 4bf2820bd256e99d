// Log: the backlog. Two ways to look back at the messages the player has
// seen (the records themselves live with the page, text/text.h): the
// backlog screen (SystemScreen 2), a scrolling list of names and lines with
// voice buttons, and stepping back inside the message window (SystemScreen
// 3), which shows each earlier message with its scene and voice again.
#pragma once

#include <string>
#include <vector>

#include "text/text.h"

// The backlog keys of the layout settings ("_system"), as the screen
// opened with them.
struct BacklogLayout {
  int darkRed = 0, darkGreen = 0, darkBlue = 0, darkAlpha = 0;  // BLOG_DARK
  int type = 0;                                                 // BLOG_TYPE
  int exitLeft = 0, exitTop = 0, exitRight = 0, exitBottom = 0;  // BLOG_EXIT, right and bottom exclusive
};

// A soft image with the kit image made from it.
struct LogPicture {
  int soft = -1;
  int image = -1;
};

struct BacklogScreenState {
  int open = 0;
  BacklogLayout layout;
  std::vector<std::string> lines;  // the display lines, oldest first
  int rows = 0;                    // visible rows
  int position = 1;                // 1: the newest lines at the bottom
  int hit = 0;                     // 0 none, 1 up, 2 down, 3 scroll column, 4 exit, 10 + r voice of row r
  bool dragging = false;
  std::vector<std::string> rowVoices;  // one per visible row, "" none
  int knobOffset = 0;
  LogPicture background;           // sys_bl_base, or the BLOG_DARK fill
  LogPicture text;                 // the text area
  LogPicture pointedFrame;         // sys_bl_om (BLOG_TYPE 1)
  int columnWidth = 0, buttonHeight = 0, knobHeight = 0, voiceWidth = 0, voiceHeight = 0;
};

// The present scene kept aside while stepping back.
struct KeptPresent {
  std::string background;
  std::string movie;
  int zoom[12] = {};               // S150..S161
  std::string face;
  std::string sprites[5];
  int spriteCount = 0;
  std::string speakerName;
  int speakerShown = 0;
  std::string pageSpeaker;
  int revealClock = 0, revealStep = 0;
  int sprLine = 0;
};

struct WindowBacklogState {
  int open = 0;
  int step = 0;                    // 1: the newest record
  KeptPresent present;
};

struct LogState {
  BacklogScreenState screen;
  WindowBacklogState window;
};
extern LogState gLog;

// Bytes per display line: the text width in message-font characters, as
// half-width columns, less two.
int BacklogLineBytes();
// The display lines of the records, oldest first: entryGap empty lines
// before each record, a ">" name "," voices line when it has a name or a
// voice, then its text cut at lineBytes bytes (a character barred from the
// start of a line stays on the line before) and at each LF.
std::vector<std::string> BuildBacklogLines(const BacklogRecord* records, int count, int lineBytes, int entryGap);

// ---- The backlog screen (SystemScreen 2) --------------------------------------
void OpenBacklog();
void CloseBacklog();
void RenderBacklogPage();
void BacklogHitTest();
// Newly pressed buttons: bit 0 left, bit 1 right.
void BacklogClick(int buttons);
void BacklogRelease(int buttons);
// Notches above 0 turn towards the screen: older lines.
void BacklogWheel(int notches);
// Per frame: a held up or down button scrolls.
void BacklogFrame();
void DrawBacklog();

// ---- Stepping back in the message window (SystemScreen 3) ----------------------
void OpenWindowBacklog();
// Record k of the backlog, or the kept present for k = -1.
void ShowBacklogEntry(int k);
void CloseWindowBacklog();
// Notches above 0 step back, below 0 forward (past the newest: the present).
void WindowBacklogWheel(int notches);
void WindowBacklogClick(int buttons);

// The wheel or Up/Down in play, towards the screen: the backlog screen when
// G56 is set, else stepping back. 1 when one opened.
int OpenBacklogByWheel();
// Closes whichever of the two is open.
void CloseAnyBacklog();
// Every kit image of the screen made again from its soft image.
void RebuildBacklogImages();

void ResetLog();
