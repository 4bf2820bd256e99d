// The frame dispatcher: the one function the main loop calls per frame, and
// the engine-wide state that decides which code runs.
#pragma once

#include <cstdint>

// GameState: the main state.
namespace gstate {
constexpr int kNoScript = 0;        // before start-up ends, or stopped on a nesting error
constexpr int kRunning = 1;
constexpr int kChoice = 2;
constexpr int kClickMap = 3;
constexpr int kTitleMap = 4;        // the title-specific course or map screen
constexpr int kGallery = 5;
constexpr int kRoll = 7;
constexpr int kState8 = 8;          // composed without a scene; set by no unit yet
constexpr int kSelectionTree = 9;
constexpr int kState10 = 10;        // composed as nothing; set by no unit yet
}  // namespace gstate

// SystemScreen: the overlay in front of the game state.
namespace sysscreen {
constexpr int kNone = 0;
constexpr int kWindowHidden = 1;    // the player hid the message window
constexpr int kBacklog = 2;
constexpr int kBacklogInWindow = 3;
constexpr int kConfig = 4;
constexpr int kSaveLoad = 5;
constexpr int kDictionary = 6;      // the title-specific dictionary
constexpr int kPanic = 7;           // the panic picture
}  // namespace sysscreen

// WaitKind: what the running script waits for.
namespace waitkind {
constexpr int kNone = 0;
constexpr int kPageClick = 1;       // a click; the page closes when it ends
constexpr int kLineClick = 2;       // a click; the message stays
constexpr int kVoice = 3;
constexpr int kEffect = 4;
constexpr int kVoiceAndEffect = 5;
constexpr int kOther = 6;           // a wait another unit ends
}  // namespace waitkind

struct GamemainState {
  int gameState = gstate::kNoScript;
  int systemScreen = sysscreen::kNone;
  int previousSystemScreen = sysscreen::kNone;
  int waitKind = waitkind::kNone;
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
