// Roll: scrolling credits under script control (GameState 7). Text lines
// appear at the bottom, rise one pixel per step and fade in and out, over one
// or two cross-fading background pictures; the frame dispatcher runs one
// script step whenever the next line is due.
#pragma once

#include <string>

#include "interpreter/step.h"

// The line slots are screen height / line height + 10; this bounds the
// table for one-pixel lines on the tallest screens.
constexpr int kRollSlotLimit = 2200;
constexpr int kRollStartY = 600;       // every line starts here
constexpr int kRollFastSteps = 30;     // steps per frame in fast mode
constexpr int kRollFadeFrames = 256;   // the fade-out after EndRoll
// A line's pixel buffer is at most this wide; longer texts are cut.
constexpr int kRollLineMaxWidth = 8192;

struct RollLineSlot {
  int soft = -1;      // pixel buffer (released by EndRoll; the image stays)
  int image = -1;     // display image; -1 an empty slot
  int x = 0, y = 0;
  int opacity = 0;    // 0..256
};

struct RollBackgroundSlot {
  std::string name;   // kept to make the image again after a rebuild
  int image = -1;
  int opacity = 0;    // 0..255
};

// What the roll asks of the screens above it, installed by ConnectUnits.
struct RollHooks {
  void (*menuItemsChanged)() = nullptr;  // the window menu follows the roll
};
extern RollHooks gRollHooks;

struct RollState {
  int lineHeight = 40;
  int centreX = 0;
  int interval = 0;   // tenths of a millisecond
  int slotCount = 0;
  RollLineSlot lines[kRollSlotLimit];
  int cursor = 0;     // the slot of the line shown last
  int timer = 0;      // tenths of a millisecond
  int due = 0;        // the next line is due: the dispatcher runs a step
  RollBackgroundSlot backgrounds[2];
  int newer = 0;      // which background slot is the newer one
  int fast = 0;
  int hold = 0;
  int ending = 0;     // 0 running; from 1 up while fading out
};
extern RollState gRoll;

// ROLLMODE with a first byte other than 0.
void StartRoll(int x, int interval, int height);
// A text line in roll mode; an empty text is a blank line.
void RollLine(const std::string& text);
// BG, GRA and BGKEEP in roll mode.
void RollBackground(const std::string& name);
// SLEEP in roll mode: the lines stop rising.
void RollHold();
// ROLLMODE 0.
void EndRoll();
// A click in GameState 7: fast mode once the game has been cleared (E999).
void RollClick();
// 1 when the dispatcher should run one script step before AdvanceRoll.
int RollStepDue();
// Per frame in GameState 7, after the script step.
void AdvanceRoll();
// The roll-mode screen, drawn by the composition in GameState 7.
void DrawRoll();
// RebuildLayerImages' share: line images from their pixel buffers, the
// backgrounds from their names.
void RebuildRollImages();
// Frees every image of the roll and clears its state.
void ResetRoll();

// ROLLMODE.
HandlerResult RollModeCommand(Step& w);
