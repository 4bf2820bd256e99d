#include "shell/init.h"

#include "interpreter/script.h"
#include "platform/kit.h"

namespace {

// Sprite x positions around the middle of the screen, per layout of 1..5 sprites.
void DefaultPresetX(int width, int out[15]) {
  static const int k800[15] = {0, -150, 150, -250, 0, 250, -250, -100, 100, 250, -300, -150, 0, 150, 300};
  static const int kOther[15] = {0, -200, 200, -320, 0, 320, -450, -150, 150, 450, -500, -250, 0, 250, 500};
  const int* d = width == 800 ? k800 : kOther;
  int m = width / 2;
  for (int i = 0; i < 15; ++i) out[i] = m + d[i];
}

}  // namespace

void RestoreSpritePresets() {
  int32_t* s = gScript.vars.s;
  for (int i = 55; i <= 69; ++i) s[i] = 0;
  for (int i = 170; i <= 174; ++i) s[i] = 255;
  int x[15];
  DefaultPresetX(kit::ScreenWidth(), x);
  for (int i = 0; i < 15; ++i) s[70 + i] = x[i];
}

void ResetGameState() {
  ClearPerPlayBanks();
  int32_t* s = gScript.vars.s;
  // Text colours: unread and read message text, choices, backlog, save screen.
  static const int32_t kColours[8] = {
      static_cast<int32_t>(0xFFFFFFFF), static_cast<int32_t>(0xFFC0C0C0), static_cast<int32_t>(0xFFFFFFFF),
      static_cast<int32_t>(0xFFFFFF00), static_cast<int32_t>(0xFFFFFFFF), static_cast<int32_t>(0xFFFFFF00),
      static_cast<int32_t>(0xFFFFFFFF), static_cast<int32_t>(0xFFFFFF00)};
  for (int i = 0; i < 8; ++i) s[30 + i] = kColours[i];
  s[7] = 0;
  RestoreSpritePresets();
  s[16] = 60;
}
