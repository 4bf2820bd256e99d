// The frame dispatcher: the one function the main loop calls per frame, and
// the input handlers (the state they act on is in state/gamemain.h).
#pragma once

#include <cstdint>

#include "state/gamemain.h"

// What the steps of the frames cost, for --stats.
struct StepStats {
  int64_t framesStepped = 0;   // frames that ran script steps
  int64_t framesCut = 0;       // of them, ended by the frame's share, not by the script
  int64_t longestCpuUs = 0;    // the most CPU time the steps of one frame used
};
extern StepStats gStepStats;

// One frame: input, state update, composition.
void RunFrame();
// Routes this frame's input; 1 when a handler consumed it.
int HandleInput();
// One frame for code with its own blocking loop; returns FrameSkip.
int RunEffectFrame();
int PresentEffectFrame();
// Closes every screen and special state and returns to GameState 1.
void ResetToScript();
// The script steps of one frame in GameState 1 (step 8 of the frame).
void RunScriptFrame();

// Input handlers; each returns 1 when it consumed the input.
int OnButtonDown(int bits);
int OnButtonUp(int bits);
int OnWheel(int notches);
int OnKeyDown(int code);
int OnKeyUp(int code);
// A file dropped on the window: runs the script named like the file.
void RunDroppedScript(const char* utf8Path);

void ResetGamemain();
