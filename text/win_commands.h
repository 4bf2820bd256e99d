// The message window's commands: WIN_OPEN, WIN_CLOSE, TW_SET, CLS, CHG_TW,
// TW_MODE; the text lines, click waits and speakers.
#pragma once

#include "interpreter/step.h"

HandlerResult WinOpenCommand(Step& w);
HandlerResult WinCloseCommand(Step& w);
HandlerResult TwSetCommand(Step& w);
HandlerResult ClsCommand(Step& w);
HandlerResult ChgTwCommand(Step& w);
HandlerResult TwModeCommand(Step& w);

// Text lines (TEXT, BLANK), the click waits that end a page or keep it
// (WAIT_CLEAR, WAIT_KEEP, CLICK) and the speaker lines.
HandlerResult TextLine(Step& w);
HandlerResult BlankLine(Step&);
HandlerResult ClickWait(Step&);
HandlerResult KeepingWait(Step&);
HandlerResult PresetSpeaker(Step& w);
HandlerResult NamedSpeaker(Step& w);
HandlerResult ClickCommand(Step&);
