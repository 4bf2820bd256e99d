// Start-up sequence and the game-state reset shared with GAMEINIT.
#pragma once

#include <string>
#include <vector>

#include "state/gamemain.h"

// Installs every hook between units, in one place: the calls a unit makes
// into a unit whose headers it does not include (composition -> window,
// choices -> transitions, archive set -> sound, ...). The start-up
// sequence runs it first.
void ConnectUnits();
// The start-up sequence; sets QuitRequested on a failure exit.
void RunStartup();
// A notice the player must see before the engine goes on or ends.
// The text font from the settings, the glyph atlas (_FONTSET.TVO reused or
// built) and the shared hiragana images. -1, after telling the player what
// to install, when no font could draw the atlas: all text would be blank.
int StartTextFont();
void ResetInit();
