// The frame dispatcher: the one function the main loop calls per frame, and
// the engine-wide state that decides which code runs.
#pragma once

struct GamemainState {
  int gameState = 0;       // 0 no script, 1 running, 2 choice, 3 click map, ...
  int systemScreen = 0;    // overlay in front of the game state, 0 none
  int previousSystemScreen = 0;
  int waitKind = 0;        // what the running script waits for
  int waitMs = 0;          // timed script wait
  int dialogActive = 0;    // a confirmation panel takes all input
  int effectBusy = 0;      // a blocking screen effect runs
  int forcedSteps = 0;
  int extraSteps = 0;
  int stopAfterStep = 0;
  int skipHeld = 0;        // a Ctrl key held: skip while held
  int skipMode = 0;        // skip mode switched on by the player (S8 mirrors it)
  int pendingSkip = 0;     // the player's skip switch, armed over unread text
  int autoMode = 0;
  int autoCountdown = 0;
};
extern GamemainState gGamemain;

// One frame: input, state update, composition.
void RunFrame();
void ResetGamemain();
