// Process entry and the frame loop: single instance, settings, window set-up,
// start-up, warm-up, one RunFrame per presented frame, shutdown.
#pragma once

#include <string>

#include "state/gamemain.h"

// What the command line asked for. Without options the engine behaves as a
// plain game executable started in its folder.
struct CommandLine {
  std::string gameDir;             // "" = current directory
  bool headless = false;
  int frames = -1;                 // stop after this many frames (-1 never)
  std::string inputScript;
  std::string screenshot;          // written from the last frame at exit
  std::string configDir;
  std::string audioOut;            // headless: everything mixed, as a WAV
  std::string dumpState;           // JSON of where the game stands, written at exit
  bool debug = false;              // script errors on stderr
  bool stats = false;              // frame figures on stderr at exit
  int screenMode = -1;             // -1 as stored, 0 window, 1 full screen (this run only)
  bool help = false;
  bool version = false;
};

// Returns 0 when the arguments were understood; otherwise 2 and *error says why.
int ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error);
std::string UsageText();

// FrameSkip for a frame that took elapsedMs: 0 below 16 ms, elapsed / 16
// up to 8, and 0 for a stall of 144 ms or more so effects do not jump.
int ComputeFrameSkip(int elapsedMs);
// Start-up window magnification: in window-size mode 0 a window that would
// not fit the work area (game height + 64 for the frame) is shrunk to fit.
double ComputeDefaultWindowScale(int windowSizeMode, int workAreaHeight, int gameHeight);

// Where the game stands, as JSON (UTF-8): game state, wait, the slot-0
// script and position, call depth, the numeric banks and the set flags.
std::string DumpStateJson();

// The whole engine run. Returns the process exit status.
int EngineMain(int argc, char** argv);

void ResetMain();
