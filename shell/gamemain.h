// The frame dispatcher: the one function the main loop calls per frame, and
// the engine-wide state that decides which code runs.
#pragma once

#include <cstdint>

struct GamemainState {
  int gameState = 0;       // 0 no script, 1 running, 2 choice, 3 click map, ...
  int systemScreen = 0;    // overlay in front of the game state, 0 none
  int previousSystemScreen = 0;
  int waitKind = 0;        // what the running script waits for
  int waitMs = 0;          // timed script wait
  int dialogActive = 0;    // a confirmation panel takes all input
  int effectBusy = 0;      // a blocking screen effect runs
  int forcedSteps = 0;     // steps that run even after a yield (ExtraSteps is S29)
  int stopAfterStep = 0;
  int skipHeld = 0;        // a Ctrl key held: skip while held
  int skipMode = 0;        // skip mode switched on by the player (S8 mirrors it)
  int pendingSkip = 0;     // the player's skip switch, armed over unread text
  int autoMode = 0;        // frames per auto advance, 0 off
  int autoCountdown = 0;

  // Input snapshot.
  int mouseX = 0, mouseY = 0;
  int buttons = 0, previousButtons = 0;
  uint8_t keys[2][256] = {};
  int keyBuffer = 0;       // the buffer filled last
};
extern GamemainState gGamemain;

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

// Skip mode by the Ctrl key or the player's switch.
bool SkipActive();

void ResetGamemain();
