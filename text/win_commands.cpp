/*
 * Turns the message window's script commands into calls on the window and page code. Each handler
 * reads its operands from the step in order, updates gScript, gPage or gGamemain, and returns
 * kContinue to go on with the next command or kYield to give up the frame. Opening, closing and
 * clearing the window yield so their effects can run. Text lines feed either the roll hook or the
 * page, and the three waits set the wait kind and an auto-mode countdown.
 */
#include "text/win_commands.h"

#include <string>

#include "interpreter/script.h"
#include "state/gamemain.h"
#include "state/global.h"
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

// ---- Text lines, waits and speakers ------------------------------------------

HandlerResult TextLine(Step& w) {
  std::string text = SubstituteNames(w.Text(w.U16()));
  // In roll mode the line goes only to the roll hook, and the page, colour and record start are
  // left untouched; with no hook installed the line is dropped.
  if (gGamemain.gameState == gstate::kRoll) {
    if (gWinHooks.rollLine) gWinHooks.rollLine(text);
    return kYield;
  }
  gScript.messageText = text;
  if (w.slotIndex == 0) {
    // A save taken while the line shows resumes after it.
    gScript.recordStart = w.end;
    S(sreg::kRecordStart) = w.end;
  }
  gScript.textColour = ReadLineColour(w.line);
  if (Skipping()) gGamemain.forcedSteps = 1;
  gPage.pendingLine = text;
  gPage.textColour = static_cast<uint32_t>(gScript.textColour);
  ShowTextLine();
  return kContinue;
}

HandlerResult BlankLine(Step&) {
  if (gGamemain.gameState == gstate::kRoll && gWinHooks.rollLine) gWinHooks.rollLine(std::string());  // a gap between the credits' lines
  return kContinue;
}

HandlerResult ClickWait(Step&) {
  // The auto countdown scales with the characters shown since the last wait, and it is only set
  // when textWaitMode is not 0. The count is cleared either way, so the next page counts from
  // zero.
  if (gGlobal.config.textWaitMode != 0) AutoWaitFrames(gPage.charsForAuto);
  gPage.charsForAuto = 0;
  gGamemain.waitKind = waitkind::kPageClick;
  return kYield;
}

HandlerResult KeepingWait(Step&) {
  gGamemain.waitKind = waitkind::kLineClick;
  // Unlike ClickWait, the countdown here is a fixed 20 frames whatever number of characters were
  // shown.
  AutoWaitFrames(20);
  gPage.charsForAuto = 0;
  return kYield;
}

HandlerResult PresetSpeaker(Step& w) {
  int n = w.U8();
  // Presets 0..3 pick one of the player names; any larger number clears the preset and shows an
  // empty name.
  gScript.speakerPreset = n <= 3 ? n : -1;
  gScript.speakerName.clear();
  gScript.textColour = ReadLineColour(w.line);
  SetSpeakerName(n <= 3 ? gGlobal.playerNames[n] : std::string(), static_cast<uint32_t>(gScript.textColour));
  return kContinue;
}

HandlerResult NamedSpeaker(Step& w) {
  int index = w.U16();
  gScript.speakerPreset = -1;
  // A text index of 0xFFFF means no name, so nothing is read from the text table.
  gScript.speakerName = index == 0xFFFF ? std::string() : SubstituteNames(w.Text(index));
  gScript.textColour = ReadLineColour(w.line);
  SetSpeakerName(gScript.speakerName, static_cast<uint32_t>(gScript.textColour));
  return kContinue;
}

HandlerResult ClickCommand(Step&) {
  gGamemain.waitKind = waitkind::kLineClick;
  // In auto mode the wait ends by itself; script-forced auto mode (S20)
  // refuses clicks, so without a countdown it would never end.
  AutoWaitFrames(20);
  return kYield;
}
