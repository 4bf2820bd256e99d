// ResetGameState: what a new game starts from.
#include <gtest/gtest.h>

#include "interpreter/script.h"
#include "screens/save_commands.h"
#include "state/global.h"
#include "shell/init.h"
#include "text/text.h"

namespace {

// Each case starts from a fresh global and script state, then plants settings and stale variables
// before ResetGameState runs. The cases show the colours: a first colour of 0xAA000000 gives the
// built-in 0xFFFFFFFF and 0xFFC0C0C0, while 0x00123456 and 1 come back with full alpha as
// 0xFF123456 and 0xFF000001. S70/S72/S84 follow the width (800 gives 400/550/700, 1280 gives
// 640/840/1140). Preset mode 2 takes spritePresets[0], [2] and [14], which are 10, 12 and 24.
TEST(ResetGameState, ColoursPresetsAndGeometryFromTheSettings) {
  struct Case {
    const char* what;
    int width;
    uint32_t colour0;
    int presetMode;
    int32_t s30, s31, s70, s72, s84;
  };
  const Case cases[] = {
      {"black first colour: built-in colours; 800 wide", 800, 0xAA000000, 0,
       static_cast<int32_t>(0xFFFFFFFF), static_cast<int32_t>(0xFFC0C0C0), 400, 550, 700},
      {"stored colours get full alpha; other widths", 1280, 0x00123456, 0,
       static_cast<int32_t>(0xFF123456), static_cast<int32_t>(0xFF000001), 640, 840, 1140},
      {"presets from the settings file", 1280, 0, 2, static_cast<int32_t>(0xFFFFFFFF),
       static_cast<int32_t>(0xFFC0C0C0), 10, 12, 24},
  };
  for (const Case& c : cases) {
    ResetGlobal();
    ResetScript();
    gGlobal.screenWidth = c.width;
    gGlobal.config.textColours[0] = c.colour0;
    gGlobal.config.textColours[1] = 1;
    gGlobal.config.spritePresetMode = c.presetMode;
    for (int i = 0; i < 15; ++i) gGlobal.config.spritePresets[i] = 10 + i;
    // The two bytes are read low byte first, which gives S184 = 0x1234.
    gGlobal.config.block[540] = 0x34;  // window x, first of the geometry values
    gGlobal.config.block[541] = 0x12;
    gGlobal.namesChanged = 1;
    // Links option G87 to V9, so ResetGameState copies G87's value 5 into V9.
    gGlobal.config.linkedVariables[1] = varref::kV + 9;
    G(87) = 5;
    // These are stale values: V1 must be cleared, B20001 must survive, and S170 must go back to
    // 255.
    gScript.vars.v[1] = 3;
    gScript.vars.b[20001] = 4;
    S(170) = 1;
    ResetGameState();
    const int32_t* s = gScript.vars.s;
    EXPECT_EQ(s[30], c.s30) << c.what;
    EXPECT_EQ(s[31], c.s31) << c.what;
    EXPECT_EQ(s[70], c.s70) << c.what;
    EXPECT_EQ(s[72], c.s72) << c.what;
    EXPECT_EQ(s[84], c.s84) << c.what;
    EXPECT_EQ(s[170], 255) << c.what;
    EXPECT_EQ(s[184], 0x1234) << c.what;
    EXPECT_EQ(s[6], 1) << c.what;
    EXPECT_EQ(gScript.vars.v[9], 5) << c.what;   // linked option G87 into its variable
    EXPECT_EQ(gScript.vars.v[1], 0) << c.what;
    EXPECT_EQ(gScript.vars.b[20001], 4) << c.what;
  }
}

// Both the stored backlog and the current page lines must be empty after a new game starts.
TEST(ResetGameState, ANewGameHasNoBacklog) {
  ResetGlobal();
  ResetScript();
  ResetPage();
  gPage.backlog[0].text = "a";
  gPage.backlogCount = 1;
  gPage.lines = {"b"};
  ResetGameState();
  EXPECT_EQ(gPage.backlogCount, 0);
  EXPECT_TRUE(gPage.lines.empty());
}

}  // namespace
