// The sound unit's script error report, and the bank reset of its tests.
#include "interpreter/script.h"
#include "sound/sound.h"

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
