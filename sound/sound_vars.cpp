// The S and G registers this unit reads and writes live in the
// interpreter's banks; every access of the sound unit goes through here.
#include "interpreter/script.h"
#include "sound/sound.h"

int SoundReadS(int n) { return n >= 0 && n < kSCount ? gScript.vars.s[n] : 0; }

void SoundWriteS(int n, int value) {
  if (n >= 0 && n < kSCount) gScript.vars.s[n] = value;
}

int SoundReadG(int n) { return n >= 0 && n < kGCount ? gScript.vars.g[n] : 0; }

void SoundWriteG(int n, int value) {
  if (n >= 0 && n < kGCount) gScript.vars.g[n] = value;
}

// The last text is also kept, for the tests: the report itself is silent
// unless script debugging is on.
void SoundReportError(const std::string& sjisMessage) {
  gSound.lastReport = sjisMessage;
  ReportScriptError(1, sjisMessage);
}

void ResetSoundVariables() {
  for (int32_t& v : gScript.vars.s) v = 0;
  for (int32_t& v : gScript.vars.g) v = 0;
}
