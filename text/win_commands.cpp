#include "text/win_commands.h"

#include <string>

#include "interpreter/script.h"
#include "text/text.h"
#include "text/win.h"

HandlerResult WinOpenCommand(Step& w) {
  OpenWindow(w.S16());
  return kYield;
}

HandlerResult WinCloseCommand(Step& w) {
  CloseWindow(w.S16());
  return kYield;
}

HandlerResult TwSetCommand(Step& w) {
  S(14) = w.U8();
  return kContinue;
}

HandlerResult ClsCommand(Step&) {
  ClosePage();
  return kYield;
}

HandlerResult ChgTwCommand(Step& w) {
  std::string picture = w.Text(w.U16());
  int values[10];
  for (int& v : values) v = w.S16();
  ChangeWindow(picture, values);
  return kContinue;
}

HandlerResult TwModeCommand(Step& w) {
  SetWindowMode(w.U8());
  return kContinue;
}
