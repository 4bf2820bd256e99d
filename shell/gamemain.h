// The frame dispatcher: the one function the main loop calls per frame, and
// the input handlers (the state they act on is in state/gamemain.h).
#pragma once

#include <cstdint>

#include "state/gamemain.h"

// At most this many interpreter steps run in one frame, forced steps
// included: a script that loops without yielding (or keeps forcing steps)
// must not freeze the window, and the headless clock does not move within
// a frame, so the 12 ms budget alone would never end such a frame there.
constexpr int kMaxStepsPerFrame = 200000;
// And at most this much of the machine's own time (kit::MachineMs), once a
// frame has run kStepsBeforeMachineClock steps: the count alone lets a
// script that jumps to itself take a tenth of a second a frame. Scripts
// that yield sooner, every real one, run exactly as on the virtual clock.
constexpr int kStepsBeforeMachineClock = 10000;
constexpr int kMaxStepMsPerFrame = 12;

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
