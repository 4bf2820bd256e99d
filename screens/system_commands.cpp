#include "screens/system_commands.h"

#include <string>

#include "interpreter/script.h"
#include "screens/config.h"
#include "screens/seltree.h"
#include "screens/system.h"
#include "screens/view.h"

namespace {

// Where slot 0 goes on when a screen opened by this command closes: after
// the command, or where slot 0 stands when a sub-script opened it.
int ResumePosition(const Step& w) { return w.slotIndex == 0 ? w.next : gScript.position[0]; }

}  // namespace

HandlerResult ExitGameCommand(Step&) {
  CommandExitGame();
  return kYield;
}

HandlerResult SetNameCommand(Step& w) {
  const int text = w.U16();  // 0xFFFF: no prompt of the script's own
  const int index = w.U8();
  CommandSetName(w.Text(text), index);
  return kYield;
}

HandlerResult WebCommand(Step& w) {
  CommandWeb(w.Text(w.U16()));
  return kYield;
}

HandlerResult ConfigScreenCommand(Step&) {
  ConfigCommand();
  return kYield;
}

HandlerResult OpenViewerCommand(Step& w) {
  ViewerCommand(w.U8(), ResumePosition(w));
  return kYield;
}

HandlerResult GalleryEntryCommand(Step& w) {
  GraEntryCommand(w.Text(w.U16()));
  return kContinue;
}

HandlerResult SeenFlagsCommand(Step& w) {
  const int set = w.U8();
  const std::string first = w.Text(w.U16());
  SeenFlagCommand(set, first, w.Text(w.U16()));
  return kContinue;
}

HandlerResult ExitRecollectionCommand(Step& w) {
  if (S(sreg::kPlayMode) != 2) return kContinue;  // only a replay ends
  EndRecollection();
  w.result = 1;
  return kOwn;
}

HandlerResult SelectionTreeCommand(Step& w) {
  if (SelTreeCommand(w.Text(w.U16()), ResumePosition(w)) == 0) return kYield;
  w.result = 1;
  return kOwn;
}
