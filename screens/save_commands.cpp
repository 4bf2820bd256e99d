#include "screens/save_commands.h"

#include <algorithm>
#include <string>

#include "graphics/graph.h"
#include "interpreter/script.h"
#include "screens/view.h"
#include "shell/gamemain.h"
#include "shell/init.h"

// A new game: the per-play state goes, and the save unit learns whether
// there is any saved slot to go back to.
HandlerResult GameInitCommand(Step&) {
  ResetGameState();
  if (gScriptSaveHooks.noteUsedSlots) gScriptSaveHooks.noteUsedSlots();
  return kContinue;
}

HandlerResult TitleCommand(Step& w) {
  gInit.saveCaption = w.Text(w.U16());  // 0xFFFF is past the table: empty
  LoadCachedImage(std::string());       // empties the picture cache
  return kContinue;
}

HandlerResult SaveCtrlCommand(Step& w) {
  S(0) = w.U8();
  if (gScriptSaveHooks.saveControlChanged) gScriptSaveHooks.saveControlChanged();
  return kContinue;
}

HandlerResult GameClearCommand(Step&) {
  WriteVariable(varref::kE + 999, 1);  // the game-cleared flag
  if (gScriptSaveHooks.saveGame) gScriptSaveHooks.saveGame(0);
  ResetToScript();
  LoadCachedImage(std::string());
  RebuildLayerImages(1);
  return kYield;
}

HandlerResult LoadCommand(Step& w) {
  int slot = w.U8();
  // A load sets slot 0's position itself; without one the script goes on
  // after the command.
  gScript.position[w.slotIndex] = w.next;
  if (slot == 0) {
    if (gScriptSaveHooks.openLoadScreen) gScriptSaveHooks.openLoadScreen();
  } else if (gScriptSaveHooks.loadGame) {
    gScriptSaveHooks.loadGame(slot);
  }
  w.result = 1;
  return kOwn;
}

HandlerResult SaveThumbnailCommand(Step& w) {
  gScript.saveThumbnail = w.Text(w.U16());  // 0xFFFF (none) reads empty
  return kContinue;
}

HandlerResult ReadFlagCommand(Step& w) {
  bool set = w.U8() != 0;
  auto first = static_cast<int32_t>(w.U16() | (w.U16() << 16));
  auto last = static_cast<int32_t>(w.U16() | (w.U16() << 16));
  // Numbers beyond the flag area change nothing.
  first = std::max(first, 0);
  last = std::min(last, kReadLineBytes * 8 - 1);
  for (int n = first; n <= last; ++n) SetLineRead(n, set);
  RequestSystemDataWrite();
  return kContinue;
}

HandlerResult FullOpenCommand(Step&) {
  UnlockWholeGallery();  // asks for the system data to be written
  return kContinue;
}
