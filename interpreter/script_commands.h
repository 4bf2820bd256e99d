// The interpreter's own commands: flow (jumps, calls, blocks, conditions),
// waits, variables and debugging. The other families live in their units;
// the dispatch array that joins them all is built in shell/commands.cpp.
#pragma once

#include "interpreter/step.h"

// Does nothing on purpose.
HandlerResult Nothing(Step&);
// A command the engine does not carry out yet: passed over, and named in
// the --debug report the first time a script runs it.
HandlerResult NoHandler(Step& w);

HandlerResult Assignment(Step& w);
HandlerResult BlockOpen(Step& w);
HandlerResult BlockClose(Step& w);
HandlerResult ChoiceOption(Step& w);
HandlerResult BreakCommand(Step& w);
HandlerResult JumpCommand(Step& w);
HandlerResult CallCommand(Step& w);
HandlerResult GoCommand(Step& w);
HandlerResult IfCommand(Step& w);
HandlerResult ElseCommand(Step&);
HandlerResult ReturnCommand(Step& w);
HandlerResult StopCommand(Step&);
HandlerResult SleepCommand(Step& w);
HandlerResult YieldCommand(Step&);
HandlerResult VsyncCommand(Step&);
HandlerResult DbgModeCommand(Step& w);
HandlerResult WatchCommand(Step& w);
HandlerResult Call2Command(Step& w);
HandlerResult FlagSetCommand(Step& w);
HandlerResult FlagSet2Command(Step& w);

// The dispatch array, one handler per record kind (256 of them). Built
// from the command table above the interpreter, where the units are
// connected (shell/commands.cpp), so the interpreter knows no family.
extern const Handler* const kCommandHandlers;
