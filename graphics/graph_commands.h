// The presentation commands: operands as the compiler writes them, the work
// done by the graph, makescr and manpu units.
#pragma once

#include "interpreter/step.h"

// MEMCLR's work, also done by JMP before it jumps: the picture cache emptied
// and every layer image made again.
void ClearPictureMemory();

HandlerResult BackgroundCommand(Step& w);
HandlerResult BackgroundKeepCommand(Step& w);
HandlerResult SpritesCommand(Step& w);
HandlerResult ClearSpritesCommand(Step& w);
HandlerResult ShakeCommand(Step& w);
HandlerResult BringCommand(Step& w);
HandlerResult MaskCommand(Step& w);
HandlerResult OverlayCommand(Step& w);
HandlerResult ObjectSetCommand(Step& w);
HandlerResult ObjectDeleteCommand(Step& w);
HandlerResult ObjectMoveCommand(Step& w);
HandlerResult MakeMaskCommand(Step& w);
HandlerResult FaceCommand(Step& w);
HandlerResult ObjectFieldsCommand(Step& w);
HandlerResult ScrollCommand(Step& w);
HandlerResult UpdateCommand(Step& w);
HandlerResult SpriteMoveCommand(Step& w);
HandlerResult SpritePositionCommand(Step& w);
HandlerResult RuleFadeCommand(Step& w);
HandlerResult CharacterCommand(Step& w);
HandlerResult DeleteCharacterCommand(Step& w);
HandlerResult MemClearCommand(Step& w);
HandlerResult SpriteOpacityCommand(Step& w);
HandlerResult SpriteZoomCommand(Step& w);
HandlerResult BackgroundZoomCommand(Step& w);
HandlerResult SpritePlacementCommand(Step& w);
HandlerResult BackgroundMovieCommand(Step& w);
HandlerResult MangaSymbolCommand(Step& w);
