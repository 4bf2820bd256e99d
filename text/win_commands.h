// The message window's commands: WIN_OPEN, WIN_CLOSE, TW_SET, CLS, CHG_TW,
// TW_MODE.
#pragma once

#include "interpreter/step.h"

HandlerResult WinOpenCommand(Step& w);
HandlerResult WinCloseCommand(Step& w);
HandlerResult TwSetCommand(Step& w);
HandlerResult ClsCommand(Step& w);
HandlerResult ChgTwCommand(Step& w);
HandlerResult TwModeCommand(Step& w);
