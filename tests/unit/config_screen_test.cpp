// The configuration screen's arithmetic: bar values from the pointer and the
// step buttons (SliderValue), the stepped fill, the speeds in effect
// through the speed buttons, and the font chooser's pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/script.h"
#include "screens/config.h"
#include "screens/layout.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "text/text.h"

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

// The font chooser over a list of fonts as fontconfig would give it: 48 a
// page, the arrows in the header from the second page on, turning pages
// with wrap-around.
std::vector<std::string> FontNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("F" + std::to_string(1000 + i));
  return names;
}

// A left click at a point of the chooser, the header's arrows at x 356
// ("<-") and 374 ("->").
void ChooserClick(int lx, int ly) {
  gGamemain.mouseX = gConfigScreen.font.x + lx;
  gGamemain.mouseY = gConfigScreen.font.y + ly;
  ConfigClick(1);
}
void Previous() { ChooserClick(360, 10); }
void Next() { ChooserClick(380, 10); }

// The fonts of the cells the page shows, -1 for the empty ones.
std::vector<int> PageShown() {
  std::vector<int> shown;
  for (int cell = 0; cell < kFontsPerPage; ++cell) shown.push_back(FontChooserCellEntry(cell));
  return shown;
}
std::vector<int> Span(int first, int count) {
  std::vector<int> v(kFontsPerPage, -1);
  for (int k = 0; k < count; ++k) v[k] = first + k;
  return v;
}

TEST_F(ConfigScreen, FontChooserPageCount) {
  const int cases[][2] = {{0, 1}, {1, 1}, {16, 1}, {47, 1}, {48, 1}, {49, 2}, {96, 2}, {97, 3}, {100, 3}};
  for (const auto& c : cases) EXPECT_EQ(FontChooserPages(c[0]), c[1]) << c[0] << " fonts";
}

TEST_F(ConfigScreen, FontChooserPagesThroughAHundredFonts) {
  gGlobal.screenWidth = 640;
  gGlobal.screenHeight = 480;
  gConfigScreen.open = 1;
  OpenFontChooserWith(FontNames(100));
  const FontChooserState& f = gConfigScreen.font;
  ASSERT_EQ(f.open, 1);
  EXPECT_EQ(f.columns, 3);
  EXPECT_EQ(f.rows, 16);
  EXPECT_EQ(f.x, 20);
  EXPECT_EQ(f.y, 64);
  EXPECT_EQ(PageShown(), Span(0, 48));
  int button = 0;
  EXPECT_EQ(FontChooserAt(f.x + 380, f.y + 10, &button), -1);
  EXPECT_EQ(button, 4);
  EXPECT_EQ(FontChooserAt(f.x + 360, f.y + 10, &button), -1);
  EXPECT_EQ(button, 3);
  // Cells run down each column: row 2 of the third column is cell 34.
  EXPECT_EQ(FontChooserAt(f.x + 410, f.y + 32 + 2 * 20 + 5, &button), 34);

  Next();
  EXPECT_EQ(f.page, 1);
  EXPECT_EQ(PageShown(), Span(48, 48));
  Next();
  EXPECT_EQ(f.page, 2);
  EXPECT_EQ(PageShown(), Span(96, 4));
  EXPECT_EQ(FontChooserAt(f.x + 10, f.y + 32 + 4 * 20 + 5, &button), -1);  // past the last font
  Next();  // past the last page: back to the first
  EXPECT_EQ(f.page, 0);
  Previous();  // before the first: the last
  EXPECT_EQ(f.page, 2);
  Previous();
  EXPECT_EQ(f.page, 1);

  // A font clicked is marked, on the page it stands on; the pages stay open.
  ChooserClick(10, 32 + 3 * 20 + 5);
  EXPECT_EQ(f.marked, 51);
  EXPECT_EQ(f.open, 1);
}

TEST_F(ConfigScreen, FontChooserArrowsOnlyWithASecondPage) {
  gGlobal.screenWidth = 640;
  gGlobal.screenHeight = 480;
  gConfigScreen.open = 1;
  int button = 0;
  OpenFontChooserWith(FontNames(49));
  EXPECT_EQ(FontChooserAt(gConfigScreen.font.x + 380, gConfigScreen.font.y + 10, &button), -1);
  EXPECT_EQ(button, 4);
  Next();
  EXPECT_EQ(PageShown(), Span(48, 1));

  // One full page: no arrows, and a click where they would stand is a
  // click outside the fonts, which closes the chooser.
  OpenFontChooserWith(FontNames(48));
  EXPECT_EQ(PageShown(), Span(0, 48));
  FontChooserAt(gConfigScreen.font.x + 380, gConfigScreen.font.y + 10, &button);
  EXPECT_EQ(button, 0);
  Next();
  EXPECT_EQ(gConfigScreen.font.open, 0);
}

TEST_F(ConfigScreen, FontChooserOpensOnThePageOfTheFontInUse) {
  gGlobal.screenWidth = 640;
  gGlobal.screenHeight = 480;
  const std::string kept = gText.fontName;
  gText.fontName = "F1060";
  OpenFontChooserWith(FontNames(100));
  gText.fontName = kept;
  EXPECT_EQ(gConfigScreen.font.marked, 60);
  EXPECT_EQ(gConfigScreen.font.page, 1);
  EXPECT_EQ(PageShown(), Span(48, 48));
}

}  // namespace
