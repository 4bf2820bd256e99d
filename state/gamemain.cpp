/*
 * Defines the engine-wide state objects, and tests skip mode from the held key or the player's
 * switch.
 */
#include "state/gamemain.h"

GamemainState gGamemain;
MainState gMain;
InitState gInit;

bool SkipActive() { return gGamemain.skipHeld != 0 || gGamemain.skipMode != 0; }
