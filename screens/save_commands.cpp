#include "screens/save_commands.h"

#include <algorithm>
#include <string>

#include "archive/file.h"
#include "graphics/graph.h"
#include "interpreter/script.h"
#include "screens/log.h"
#include "screens/system.h"
#include "screens/view.h"
#include "state/gamemain.h"
#include "state/global.h"

namespace {

int Get16(int offset) {
  const uint8_t* b = gGlobal.config.block;
  return static_cast<int16_t>(b[offset] | (b[offset + 1] << 8));
}

}  // namespace

void ResetGameState() {
  ClearPerPlayBanks();
  gInit.saveCaption.clear();
  ClearBacklogRecords();
  S(6) = gGlobal.namesChanged;
  for (int k = 1; k <= 9; ++k) S(40 + k) = ArchiveSet().append[k - 1].present ? 1 : 0;
  S(40) = 0;

  // Text colours: unread and read message text, choices, backlog, save screen.
  const uint32_t* stored = gGlobal.config.textColours;
  static const uint32_t kDefaults[kTextColours] = {0xFFFFFFFF, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFFFF00,
                                                   0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFF00};
  bool black = (stored[0] & 0xFFFFFF) == 0;
  for (int i = 0; i < kTextColours; ++i)
    S(30 + i) = static_cast<int32_t>(black ? kDefaults[i] : (stored[i] | 0xFF000000u));

  S(7) = 0;
  RestoreSpritePresets();
  static const int kGeometry[12] = {540, 542, 548, 550, 544, 546, 532, 534, 528, 530, 596, 598};
  for (int i = 0; i < 12; ++i) S(184 + i) = Get16(kGeometry[i]);
  S(16) = gInit.refreshRate;
  for (int k = 0; k < kLinkedOptions; ++k) {
    int ref = gGlobal.config.linkedVariables[k];
    if (ref > 0 && ref < varref::kQ) WriteVariable(ref, G(86 + k));
  }
}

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
  if (gSystemHooks.resetToScript) gSystemHooks.resetToScript();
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
