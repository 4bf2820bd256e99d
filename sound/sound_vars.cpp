// The S and G registers of the sound unit. They belong to the
// interpreter's banks; until those are part of the build they are kept
// here, and every read and write of this unit goes through these four
// functions so that switching to the banks touches only this file.
#include <cstdint>

#include "sound/sound.h"

namespace {

int32_t g_s[1000];
int32_t g_g[100];

}  // namespace

int SoundReadS(int n) { return n >= 0 && n < 1000 ? g_s[n] : 0; }

void SoundWriteS(int n, int value) {
  if (n >= 0 && n < 1000) g_s[n] = value;
}

int SoundReadG(int n) { return n >= 0 && n < 100 ? g_g[n] : 0; }

void SoundWriteG(int n, int value) {
  if (n >= 0 && n < 100) g_g[n] = value;
}

// The engine's script error report records nothing; the last text is kept
// for the tests.
void SoundReportError(const std::string& sjisMessage) { gSound.lastReport = sjisMessage; }

void ResetSoundVariables() {
  for (int32_t& v : g_s) v = 0;
  for (int32_t& v : g_g) v = 0;
}
