// The engine-wide state every unit reads: which code runs (the main state,
// the overlay, the wait), the frame counters and the quit request of the
// loop, and what start-up found. The loop and the start-up sequence in
// shell/ write most of it; the units below them read it from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

  // The frame's step work beyond one unit a step (rebuilds, script loads).
  int stepWork = 0;
  // NowMs at the first of the frames in a row whose steps were all ended
  // by the frame's share (the script never waited); -1 when it waited.
  int loopingSinceMs = -1;
  int loopReported = 0;
};
extern GamemainState gGamemain;

// The steps of one frame stop once they have used the frame's share of the
// engine's own time, however they spent it. The headless clock stands still
// within a frame, so the share is measured on the engine thread's CPU time,
// which a busy machine does not shorten:
// - once the frame's step work reaches kStepWorkBeforeCpuClock (one unit a
//   step, and a picture-memory rebuild or a script load from the archive
//   counts for many: a script that jumps to itself pays for its rebuilds),
//   kStepShareMs of CPU time end the frame;
// - before that, kMaxStepCpuMs do, so that no handful of costly steps can
//   hold the frame (and the window, and a quit) for long.
// Below both, every real script runs exactly as on the virtual clock: which
// frame it yields in never depends on the machine.
constexpr int kMaxStepsPerFrame = 200000;
constexpr int kStepWorkBeforeCpuClock = 10000;
constexpr int kRebuildStepWork = 2500;
constexpr int kScriptLoadStepWork = 500;
constexpr int kStepShareMs = 12;
constexpr int kMaxStepCpuMs = 250;
// A script whose steps use up every frame's share for this long without
// ever waiting is named once on stderr, with its line.
constexpr int kLoopReportMs = 10000;

// Skip mode by the Ctrl key or the player's switch.
bool SkipActive();

struct MainState {
  int frameStartMs = 0;            // NowMs at the start of the current frame
  int frameCount = 0;              // frames presented since the loop began
  int frameSkip = 0;               // whole 16 ms periods the last frame overran
  int quitRequested = 0;           // the loop ends at the next frame boundary
  double defaultWindowScale = 1.0;
};
extern MainState gMain;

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
