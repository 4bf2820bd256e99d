// The configuration screen's arithmetic: bar values from the pointer and the
// step buttons (SliderValue), the stepped fill, and the speeds in effect
// through the speed buttons.
#include <gtest/gtest.h>

#include "interpreter/script.h"
#include "screens/config.h"
#include "screens/layout.h"
#include "shell/gamemain.h"
#include "shell/global.h"

namespace {

class ConfigScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfig();
    ResetLayout();
    ResetGamemain();
    ResetGlobal();
    for (int32_t& g : gScript.vars.g) g = 0;
  }
  void TearDown() override {
    ResetConfig();
    ResetLayout();
    ResetGamemain();
    ResetGlobal();
  }
};

struct SliderCase {
  int x, part, value, knob, expected;
  const char* what;
};

// A bar from 40 to 296 (256 pixels).
TEST_F(ConfigScreen, SliderValueFromThePointerAndTheStepButtons) {
  const SliderCase cases[] = {
      {40, 0, 100, 16, 0, "left edge"},
      {47, 0, 100, 16, 0, "inside the first half knob"},
      {48, 0, 100, 16, 0, "left edge plus half a knob"},
      {168, 0, 0, 16, 127, "middle: (168 - 48) x 255 / 240"},
      {287, 0, 0, 16, 253, "just before the right end"},
      {288, 0, 0, 16, 255, "right edge minus half a knob"},
      {400, 0, 0, 16, 255, "beyond the bar"},
      {168, 0, 0, 0, 127, "no knob: (168 - 40) x 255 / 256"},
      {0, 1, 100, 16, 84, "first step button lowers by 16"},
      {0, 1, 10, 16, 0, "and stops at 0"},
      {0, 2, 250, 16, 255, "second step button raises, at most 255"},
      {0, 2, 100, 16, 116, "by 16"},
  };
  for (const SliderCase& c : cases)
    EXPECT_EQ(SliderValueAt(40, 296, c.knob, c.part, c.x, c.value), c.expected) << c.what;
}

TEST_F(ConfigScreen, SliderValueReadsTheItemThePointerAndTheKnob) {
  ConfigItem& bar = gGlobal.configItems[26];
  bar.kind = 1;
  bar.rect = Rect16{40, 210, 296, 230};
  gConfigScreen.knobWidth = 16;
  gGamemain.mouseX = 168;
  EXPECT_EQ(SliderValue(26, 0), 127);
  // VOLUME_KNOB draws a fill instead of the knob: no half knob at the ends.
  gLayout.volumeKnob = 8;
  EXPECT_EQ(SliderValue(26, 0), (168 - 40) * 255 / 256);
  gConfigScreen.hitPart = 1;
  EXPECT_EQ(SliderValue(26, 40), 24);
  EXPECT_EQ(BarVariable(26), 93);
  EXPECT_EQ(BarVariable(84), 48);
  EXPECT_EQ(BarVariable(86), 46);
  EXPECT_EQ(BarVariable(245), 76);
  EXPECT_EQ(BarVariable(28), -1);
}

TEST_F(ConfigScreen, SteppedFillIsAWholeNumberOfStepsAndAtLeastAPixel) {
  EXPECT_EQ(SteppedFillWidth(0, 200, 8), 0);
  EXPECT_EQ(SteppedFillWidth(1, 200, 8), 1);
  EXPECT_EQ(SteppedFillWidth(20, 200, 8), 8);
  EXPECT_EQ(SteppedFillWidth(255, 200, 8), 192);
}

TEST_F(ConfigScreen, SpeedsGoThroughTheSpeedButtons) {
  gScript.vars.g[61] = 1;
  EXPECT_EQ(ConfigTextSpeed(), 255);
  gScript.vars.g[61] = 0;
  EXPECT_EQ(ConfigTextSpeed(), 180);
  gLayout.textSpd.count = 3;
  gLayout.textSpd.value[0] = 40;
  gLayout.textSpd.value[1] = 120;
  gLayout.textSpd.value[2] = 250;
  gScript.vars.g[58] = 1;
  EXPECT_EQ(ConfigTextSpeed(), 120);
  gScript.vars.g[58] = 9;  // an index past the buttons takes the last
  EXPECT_EQ(ConfigTextSpeed(), 250);
  gGlobal.configItems[81].kind = 1;  // a speed bar: G58 is the speed
  EXPECT_EQ(ConfigTextSpeed(), 9);

  gScript.vars.g[69] = 2;
  EXPECT_EQ(ConfigAutoSpeed(), 2);
  gLayout.autoSpd.count = 3;
  gLayout.autoSpd.value[2] = 200;
  EXPECT_EQ(ConfigAutoSpeed(), 200);
}

}  // namespace
