#include "sound/sound_commands.h"

#include "shell/gamemain.h"
#include "shell/sub.h"
#include "sound/sound.h"

SoundCommandState gSoundCommands;

namespace {

constexpr int kWaitVoice = 3;
constexpr int kWaitEffect = 4;
constexpr int kWaitBoth = 5;

}  // namespace

void CommandCV(const std::string& name, bool skipping) {
  if (!skipping) PlayVoice(name);
  gSoundCommands.voiceName = name;
  if (SoundReadS(1) != 0) gSoundCommands.pageVoiceName = name;
}

void CommandSE(const std::string& name) { PlayEffect(name); }

void CommandSELOOP(const std::string& name, int channel) { PlayLoopEffect(name == "0" ? std::string() : name, channel); }

void CommandSEOFF(int channel) {
  StopLoopEffect(channel);
  FadeOutEffect();
}

void CommandMUSIC(int value) {
  if (value < 0) FadeOutMusic(-value);
  else PlayMusic(value);
}

int CommandUNTIL(int which, bool skipping) {
  if (skipping) return 0;
  GamemainState& m = gGamemain;
  if (which == 1) {
    if (IsVoicePlaying()) m.waitKind = kWaitVoice;
  } else if (which == 2) {
    if (IsEffectPlaying()) m.waitKind = kWaitEffect;
  } else if (IsVoicePlaying() || IsEffectPlaying()) {
    m.waitKind = kWaitBoth;
  }
  return 1;
}

void CommandMULTI(const std::string& name) { PlayExtraSound(name); }

void CommandLPSEFO(int length, int channel) { FadeOutLoopEffect(channel, length); }

void CommandLPSEFI(const std::string& name, int length, int channel) { FadeInLoopEffect(name, channel, length); }

void CommandLPSEXF(const std::string& name, int length) { CrossFadeLoopEffect(name, length); }

void CommandBGCV(const std::string& name) {
  const std::string chosen = UpperAscii(name) == "OFF" ? std::string() : name;
  gSound.backgroundVoiceName = chosen;
  PlayBackgroundVoice(chosen);
}

void ResetSoundCommands() { gSoundCommands = SoundCommandState{}; }
