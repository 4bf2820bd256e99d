// The interpreter's side of the sound commands: one function per command,
// called by the command's handler with its operands decoded (Text operands
// as strings, "" for the index 0xFFFF; numbers as read).
#pragma once

#include <string>

#include "interpreter/step.h"

struct SoundCommandState {
  std::string voiceName;       // the current voice name (saves)
  std::string pageVoiceName;   // the voice of the current page, in play only
};
extern SoundCommandState gSoundCommands;

void CommandCV(const std::string& name, bool skipping);          // 20
void CommandSE(const std::string& name);                         // 21
void CommandSELOOP(const std::string& name, int channel);        // 22
void CommandSEOFF(int channel);                                  // 23
void CommandMUSIC(int value);                                    // 25
// 39: which is 1 (CV), 2 (SE) or 0 (either). Returns 1 when the step
// yields, 0 when it goes on (while skipping).
int CommandUNTIL(int which, bool skipping);
void CommandMULTI(const std::string& name);                      // 90
void CommandLPSEFO(int length, int channel);                     // 97
void CommandLPSEFI(const std::string& name, int length, int channel);  // 100
void CommandLPSEXF(const std::string& name, int length);         // 101
void CommandBGCV(const std::string& name);                       // 106
void ResetSoundCommands();

// The command handlers: CV, SE, SELOOP, SEOFF, MUSIC, UNTIL, MULTI, LPSEFO,
// LPSEFI, LPSEXF and BGCV (ANIM is the movie screen's).
HandlerResult VoiceCommand(Step& w);
HandlerResult EffectCommand(Step& w);
HandlerResult LoopEffectCommand(Step& w);
HandlerResult LoopEffectOffCommand(Step& w);
HandlerResult MusicCommand(Step& w);
HandlerResult UntilCommand(Step& w);
HandlerResult MultiCommand(Step& w);
HandlerResult LoopEffectFadeOutCommand(Step& w);
HandlerResult LoopEffectFadeInCommand(Step& w);
HandlerResult LoopEffectCrossFadeCommand(Step& w);
HandlerResult BackgroundVoiceCommand(Step& w);
