// Start-up sequence and the game-state reset shared with GAMEINIT.
#pragma once

#include <string>
#include <vector>

struct InitState {
  int randomSeed = 0;             // local time of day in seconds, plus the day
  bool startupLogOn = false;      // INIT_LOG or TV_LOG_INIT
  std::vector<std::string> startupLog;  // Shift-JIS lines of "起動ログ.txt"
  std::string startupLogPath;     // "" = "起動ログ.txt" in the current directory
  int refreshRate = 60;           // S16
  std::string saveCaption;        // name slot 10, written into saves
  bool failed = false;            // a failure exit: the process ends with a non-zero status
};
extern InitState gInit;

// Installs every hook between units, in one place: the calls a unit makes
// into a unit whose headers it does not include (composition -> window,
// choices -> transitions, archive set -> sound, ...). The start-up
// sequence runs it first.
void ConnectUnits();
// The start-up sequence; sets QuitRequested on a failure exit.
void RunStartup();
// Clears the per-play state: banks, text colours, sprite placement presets,
// window geometry registers, linked configuration variables.
void ResetGameState();
// S55..S84 and S170..S174 back to the values ResetGameState gives them.
void RestoreSpritePresets();
// A notice the player must see before the engine goes on or ends.
// The text font from the settings, the glyph atlas (_FONTSET.TVO reused or
// built) and the shared hiragana images. -1, after telling the player what
// to install, when no font could draw the atlas: all text would be blank.
int StartTextFont();
// The text font the settings ask for now (the game's defaults with the
// player's font name, bold and adjustments).
struct TextFontConfig;
TextFontConfig CurrentTextFontConfig();
void ResetInit();
