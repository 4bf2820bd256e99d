// Hooks ConnectUnits installs that no run of the engine shows yet (the save
// screens that take a thumbnail, and the backlog screen, come later): the
// thumbnail's choice list and click map, the scene a backlog record keeps,
// and the archive set's test of "#" rule names.
#include "tests/unit/graphics_test_util.h"
#include "interpreter/script.h"

#include "archive/file.h"
#include "graphics/manpu.h"
#include "graphics/rules.h"
#include "screens/select.h"
#include "shell/init.h"
#include "text/text.h"
#include "text/win.h"

namespace {

// A soft image filled with one colour.
int Solid(int w, int h, uint32_t colour) {
  const int soft = kit::CreateSoftImage(w, h);
  std::fill(kit::SoftImagePixels(soft), kit::SoftImagePixels(soft) + w * h, colour);
  return soft;
}

class Connections : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ResetSelect();
    ResetWin();
    ResetPage();
    ResetRules();
    ResetArchives();
    const GraphHooks fakes = gGraph.hooks;
    ConnectUnits();
    // The graph hooks it leaves alone stay the test's.
    ASSERT_EQ(gGraph.hooks.loadPicture, fakes.loadPicture);
  }
  void TearDown() override {
    ResetSelect();
    ResetWin();
    ResetRules();
    ResetArchives();
    SetScriptSource(nullptr);
    SetFontSettingsStore("", nullptr, nullptr);
    gSelectHooks = SelectHooks{};
    gScriptHooks = ScriptHooks{};
    gManpu.playSound = nullptr;
    ResetPage();
    ResetText();
    GraphicsTest::TearDown();  // the composition's and the graph's hooks
  }
  static uint32_t Thumb(int x, int y) {
    return kit::SoftImagePixels(gMakescr.thumbnailSource)[y * kW + x] & 0xFFFFFFu;
  }
};

TEST_F(Connections, AClickMapsThumbnailIsItsBasePicture) {
  gGamemain.gameState = 3;
  gSelect.baseSoft = Solid(kW, kH, 0xFF00FF00u);
  CaptureThumbnail();
  EXPECT_EQ(Thumb(0, 0), 0x00FE00u);
  EXPECT_EQ(Thumb(kW - 1, kH - 1), 0x00FE00u);
}

TEST_F(Connections, AChoiceListsThumbnailHoldsEachButtonsPanelAndText) {
  gGamemain.gameState = 2;
  gWin.choice.soft = Solid(10, 8, 0xFF0000FFu);
  gSelect.count = 2;
  for (int i = 0; i < 2; ++i) {
    ChoiceButton& b = gSelect.buttons[i];
    b.x = 4;
    b.y = 4 + 20 * i;
    b.w = 10;
    b.h = 8;
    b.normalSoft = Solid(10, 8, 0);
    kit::SoftImagePixels(b.normalSoft)[0] = 0xFFFF0000u;  // the text: one pixel at the top left
  }
  CaptureThumbnail();
  EXPECT_EQ(Thumb(4, 4), 0xFE0000u);   // text over the panel
  EXPECT_EQ(Thumb(8, 8), 0x0000FEu);   // the panel
  EXPECT_EQ(Thumb(4, 24), 0xFE0000u);  // the second button
  EXPECT_EQ(Thumb(8, 16), 0u);         // between the buttons
}

TEST_F(Connections, ABacklogRecordKeepsTheBackgroundBehindThePage) {
  ResetText();
  gText.fontSize = 8;
  CellSizeFor(8, &gText.cellWidth, &gText.cellHeight, &gText.glyphBytes);
  gText.fontset.assign(kFontsetHeaderBytes + static_cast<size_t>(kGlyphCells) * gText.glyphBytes, 255);
  S(190) = 20;  // LineChars
  S(191) = 4;   // TextRows
  S(14) = 1;
  S(1) = 1;     // playing: pages go to the backlog
  gGraph.bg.name = "BG01";
  gPage.pendingLine = "a";
  ShowTextLine();
  ClosePage();
  ASSERT_EQ(gPage.backlogCount, 1);
  EXPECT_EQ(gPage.backlog[0].background, "BG01");
}

TEST_F(Connections, RuleNamesArePicturesThatExist) {
  ExpandRuleScript({"#RULE_SPR2", "#GIRL", "BODY"}, kRuleSprites);
  ExpandRuleScript({"#RULE_BG2", "#ROOM", "BASE"}, kRuleBackgrounds);
  EXPECT_EQ(ImageExists("#girl"), 1);
  EXPECT_EQ(ImageExists("#ROOM"), 1);
  EXPECT_EQ(ImageExists("#NOBODY"), 0);
}

}  // namespace
