#include "shell/gamemain.h"

#include "platform/kit.h"

GamemainState gGamemain;

void RunFrame() {
  // No game state has per-frame work yet; the screen is composed as an
  // empty black frame so the window and screenshots show a defined picture.
  kit::SetDrawTarget(-2);
  kit::ClearDrawTarget();
}

void ResetGamemain() { gGamemain = GamemainState{}; }
