/*
 * Turns script records into sound calls: each handler reads its operands from the Step and passes
 * them to a Command function, which calls the sound layer and keeps names needed later in
 * gSoundCommands or gSound. Names are read into locals before the following operands, so reads
 * happen in record order, since function arguments have no fixed evaluation order.
 */
#include "sound/sound_commands.h"

#include "interpreter/script.h"
#include "state/gamemain.h"
#include "util/sub.h"
#include "sound/sound.h"

SoundCommandState gSoundCommands;

void CommandCV(const std::string& name, bool skipping) {
  // The name is kept even while skipping, when nothing plays; with S(1) set it is also kept as the
  // page's voice.
  if (!skipping) PlayVoice(name);
  gSoundCommands.voiceName = name;
  if (S(1) != 0) gSoundCommands.pageVoiceName = name;
}

void CommandSE(const std::string& name) { PlayEffect(name); }

// A name of "0" clears the looping effect as an empty name does.
void CommandSELOOP(const std::string& name, int channel) { PlayLoopEffect(name == "0" ? std::string() : name, channel); }

void CommandSEOFF(int channel) {
  // Channel 0 stops every loop; the one-shot effect always fades out.
  StopLoopEffect(channel);
  FadeOutEffect();
}

void CommandMUSIC(int value) {
  // A negative value fades the music out with its magnitude as fade step; 0 stops and a positive
  // value plays that track.
  if (value < 0) FadeOutMusic(-value);
  else PlayMusic(value);
}

int CommandUNTIL(int which, bool skipping) {
  // which 1 waits on the voice, 2 on the effect, any other on either. It returns 1 unless
  // skipping, so the handler yields even when nothing plays and no wait is set.
  if (skipping) return 0;
  GamemainState& m = gGamemain;
  if (which == 1) {
    if (IsVoicePlaying()) m.waitKind = waitkind::kVoice;
  } else if (which == 2) {
    if (IsEffectPlaying()) m.waitKind = waitkind::kEffect;
  } else if (IsVoicePlaying() || IsEffectPlaying()) {
    m.waitKind = waitkind::kVoiceAndEffect;
  }
  return 1;
}

void CommandMULTI(const std::string& name) { PlayExtraSound(name); }

void CommandLPSEFO(int length, int channel) { FadeOutLoopEffect(channel, length); }

void CommandLPSEFI(const std::string& name, int length, int channel) { FadeInLoopEffect(name, channel, length); }

void CommandLPSEXF(const std::string& name, int length) { CrossFadeLoopEffect(name, length); }

void CommandBGCV(const std::string& name) {
  // OFF in any case becomes an empty name, stored for ReapplyMutes and saves.
  const std::string chosen = UpperAscii(name) == "OFF" ? std::string() : name;
  gSound.backgroundVoiceName = chosen;
  PlayBackgroundVoice(chosen);
}

void ResetSoundCommands() { gSoundCommands = SoundCommandState{}; }

// ---- The handlers: operands read from the record, the work done above. ----

HandlerResult VoiceCommand(Step& w) {
  CommandCV(w.Text(w.U16()), Skipping());
  return kContinue;
}

HandlerResult EffectCommand(Step& w) {
  CommandSE(w.Text(w.U16()));
  return kContinue;
}

HandlerResult LoopEffectCommand(Step& w) {
  std::string name = w.Text(w.U16());
  CommandSELOOP(name, w.U8());
  return kContinue;
}

HandlerResult LoopEffectOffCommand(Step& w) {
  CommandSEOFF(w.U8());
  return kContinue;
}

HandlerResult MusicCommand(Step& w) {
  CommandMUSIC(w.S16());
  return kContinue;
}

HandlerResult UntilCommand(Step& w) {
  return CommandUNTIL(w.U8(), Skipping()) != 0 ? kYield : kContinue;
}

HandlerResult MultiCommand(Step& w) {
  CommandMULTI(w.Text(w.U16()));
  return kContinue;
}

HandlerResult LoopEffectFadeOutCommand(Step& w) {
  int length = w.S16();
  CommandLPSEFO(length, w.U8());
  return kContinue;
}

HandlerResult LoopEffectFadeInCommand(Step& w) {
  std::string name = w.Text(w.U16());
  int length = w.S16();
  CommandLPSEFI(name, length, w.U8());
  return kContinue;
}

HandlerResult LoopEffectCrossFadeCommand(Step& w) {
  std::string name = w.Text(w.U16());
  CommandLPSEXF(name, w.S16());
  return kContinue;
}

HandlerResult BackgroundVoiceCommand(Step& w) {
  CommandBGCV(w.Text(w.U16()));
  return kContinue;
}
