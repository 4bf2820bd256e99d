// The save and progress commands (GAMEINIT, TITLE, SAVECTRL, GAMECLR, LOAD, SAVE_THMB,
// READFLAG, FULLOPEN): the caption, the save control value, the read-line
// flags and the requests to the save unit.
#pragma once

#include "interpreter/step.h"

HandlerResult GameInitCommand(Step& w);
HandlerResult TitleCommand(Step& w);
HandlerResult SaveCtrlCommand(Step& w);
HandlerResult GameClearCommand(Step& w);
HandlerResult LoadCommand(Step& w);
HandlerResult SaveThumbnailCommand(Step& w);
HandlerResult ReadFlagCommand(Step& w);
HandlerResult FullOpenCommand(Step& w);

// Clears the per-play state: banks, text colours, sprite placement presets,
// window geometry registers, linked configuration variables (start-up and
// GAMEINIT).
void ResetGameState();
