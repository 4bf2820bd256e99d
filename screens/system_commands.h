// The system-screen commands: the quit question, name entry, the web
// address, the configuration screen, the gallery viewer and its flags, the
// end of a replayed scene and the selection tree. The screens do the work;
// here only the operands.
#pragma once

#include "interpreter/step.h"

HandlerResult ExitGameCommand(Step& w);
HandlerResult SetNameCommand(Step& w);
HandlerResult WebCommand(Step& w);
HandlerResult ConfigScreenCommand(Step& w);
HandlerResult OpenViewerCommand(Step& w);
HandlerResult GalleryEntryCommand(Step& w);
HandlerResult SeenFlagsCommand(Step& w);
HandlerResult ExitRecollectionCommand(Step& w);
HandlerResult SelectionTreeCommand(Step& w);
