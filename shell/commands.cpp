// The dispatch array, assembled here above every family of commands: the
// interpreter runs it and knows none of them.
#include "interpreter/script_commands.h"

#include "graphics/graph.h"
#include "graphics/graph_commands.h"
#include "graphics/makescr.h"
#include "graphics/manpu.h"
#include "graphics/mmx.h"
#include "graphics/movie_screen.h"
#include "interpreter/step.h"
#include "screens/config.h"
#include "screens/save_commands.h"
#include "screens/select.h"
#include "screens/system_commands.h"
#include "screens/title_uniq.h"
#include "screens/view.h"
#include "roll/roll.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "text/text.h"
#include "text/win.h"
#include "text/win_commands.h"

namespace {

// Not constexpr: reaching it while the table below is built stops the build
// (constant evaluation cannot call it).
void TwoHandlersForOneKind() {}

// One handler per kind, from the one command table.
struct HandlerTable {
  Handler h[256];
  bool named[256];
  constexpr HandlerTable() : h(), named() {
    for (Handler& x : h) x = Nothing;
#define RECORD(kind, name, layout, handler) Set(kind, handler);
#define COMMAND(opcode, name, layout, handler) Set(opcode, handler);
#include "compiler/commands.def"
#undef COMMAND
#undef RECORD
  }
  constexpr void Set(int kind, Handler handler) {
    if (named[kind] && h[kind] != handler) TwoHandlersForOneKind();
    named[kind] = true;
    h[kind] = handler;
  }
};
constexpr HandlerTable kHandlers;


}  // namespace

const Handler* const kCommandHandlers = kHandlers.h;
