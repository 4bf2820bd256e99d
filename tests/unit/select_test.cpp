// Choice heads and the choice list run from compiled sources; click-map
// fades and the run-time conditions of OBJ lines.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiled_script.h"
#include "interpreter/script.h"
#include "screens/select.h"
#include "platform/kit.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "text/text.h"
#include "text/win.h"
#include "compiled_scripts.h"

namespace {

using testscripts::Compiled;
using testscripts::CompiledSource;

std::vector<int> gSounds;
void RecordSound(int n) { gSounds.push_back(n); }

class Select : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ResetKit();
    ResetScript();
    ResetGamemain();
    ResetSelect();
    ResetWin();
    ResetPage();
    ResetGlobal();
    ResetCompiler();
    LoadGlobalDefines("");
    Compiled().clear();
    SetScriptSource(CompiledSource);
    gGlobal.screenWidth = 640;
    gGlobal.screenHeight = 480;
    gGamemain.gameState = 1;
    gSounds.clear();
    gSelectHooks = SelectHooks{};
    gSelectHooks.playSystemSound = RecordSound;
  }
  void TearDown() override {
    ResetSelect();
    gSelectHooks = SelectHooks{};
    SetScriptSource(nullptr);
  }

  static void Compile(const std::string& source) {
    CompileSource("MAIN", source);
    ASSERT_TRUE(gCompile.diagnostics.empty()) << FormatDiagnostic(gCompile.diagnostics.front());
    std::vector<uint8_t> bytes;
    BuildCompiledScript(&bytes);
    Compiled()["MAIN"] = bytes;
    ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  }
  // Steps until the script stops running or waits.
  static void Run() {
    for (int n = 0; gGamemain.gameState == 1 && gGamemain.waitKind == 0 && n < 10000; ++n) InterpreterStep(0);
  }
  static void PointAt(int x, int y) {
    gGamemain.mouseX = x;
    gGamemain.mouseY = y;
    UpdateChoiceHover();
  }
  static int V(int n) { return gScript.vars.v[n]; }
};

std::string Options(int n) {
  std::string s = "@SELECT\n{\n";
  for (int k = 1; k <= n; ++k) s += "<o" + std::to_string(k) + "\n!V10=" + std::to_string(k) + "\n";
  return s + "}\n";
}

TEST_F(Select, ListLayoutCentresTheButtonsOnTheChoiceLine) {
  // Without sys_sel the button is the default panel, 500 x 40.
  struct Case {
    int options, centreY, s14, windowY;
    std::vector<int> tops;
  };
  const Case cases[] = {
      {1, 0, 0, 0, {210}},             // half the screen height: 240 - 60 / 2
      {3, 0, 0, 0, {150, 210, 270}},   // 240 - 60 x 3 / 2 = 150
      {2, 100, 0, 0, {40, 100}},       // ChoiceCenterY wins
      {2, 0, 1, 300, {90, 150}},       // with the window shown: half of byte 542
  };
  for (const Case& c : cases) {
    SetUp();
    gGlobal.config.choiceCenterY = c.centreY;
    gGlobal.config.windowY = c.windowY;
    S(14) = c.s14;
    Compile(Options(c.options) + "\\\n");
    Run();
    ASSERT_EQ(gGamemain.gameState, 2);
    ASSERT_EQ(gSelect.count, c.options);
    for (int i = 0; i < c.options; ++i) {
      EXPECT_EQ(gSelect.buttons[i].y, c.tops[i]) << c.options << " options, button " << i;
      EXPECT_EQ(gSelect.buttons[i].x, 70);
      EXPECT_EQ(gSelect.buttons[i].w, 500);
      EXPECT_EQ(gSelect.buttons[i].h, 40);
    }
    // The computed left edge and gap are kept for the next list.
    EXPECT_EQ(gGlobal.config.choiceLeftX, 70);
    EXPECT_EQ(gGlobal.config.choiceGap, 20);
  }
}

TEST_F(Select, HoverTakesTheFirstButtonHoldingThePointerWithOpenRightAndBottomEdges) {
  G(60) = 1;
  Compile(Options(2) + "\\\n");
  Run();
  ASSERT_EQ(gGamemain.gameState, 2);
  // G60 put the pointer on the first button's corner plus one.
  int x = 0, y = 0;
  kit::GetMousePos(&x, &y);
  EXPECT_EQ(x, 71);
  EXPECT_EQ(y, 181);  // 240 - 60 = 180
  const int left = 70, top = 180, right = 570, bottom = 220;
  PointAt(left, top);
  EXPECT_EQ(gSelect.hovered, 1);
  PointAt(right - 1, bottom - 1);
  EXPECT_EQ(gSelect.hovered, 1);
  PointAt(right, top);
  EXPECT_EQ(gSelect.hovered, 0);
  PointAt(left, bottom);  // the gap
  EXPECT_EQ(gSelect.hovered, 0);
  PointAt(left, 240);
  EXPECT_EQ(gSelect.hovered, 2);
  PointAt(left + 5, 245);  // same option: no second sound
  EXPECT_EQ(gSounds, (std::vector<int>{4, 4}));

  EXPECT_EQ(TakeChoice(2), 0);  // no CANCEL: a right click does nothing
  EXPECT_EQ(gGamemain.gameState, 2);
  EXPECT_EQ(TakeChoice(1), 1);
  EXPECT_EQ(gSounds.back(), 3);
  EXPECT_EQ(gGamemain.gameState, 1);
  EXPECT_EQ(gSelect.buttons[0].normal, -1);  // images released
  Run();
  EXPECT_EQ(V(10), 2);
  EXPECT_EQ(gScript.blockDepth, 0);
}

TEST_F(Select, OnlyASpeakerStillOnItsPlateSurvivesTheList) {
  // 2: shown until the next line starts, so the head hides it.
  for (int shown : {0, 1, 2}) {
    SetUp();
    gPage.speakerShown = shown;
    gPage.speakerName = "NAME";
    gScript.speakerName = "NAME";
    Compile(Options(2) + "\\\n");
    Run();
    ASSERT_EQ(gGamemain.gameState, 2);
    const std::string kept = shown == 1 ? "NAME" : "";
    EXPECT_EQ(gPage.speakerShown, shown == 1 ? 1 : 0) << shown;
    EXPECT_EQ(gPage.speakerName, kept) << shown;
    EXPECT_EQ(gScript.speakerName, kept) << shown;
  }
}

TEST_F(Select, MoreThanTwentyVisibleOptionsLeaveTheBlockAtTheDepthBefore) {
  Compile("!V11=S801\n@IF V11=0\n{\n" + Options(21) + "!V12=S801\n}\n!V13=S801+1\n\\\n");
  Run();
  EXPECT_EQ(gGamemain.gameState, 1);
  EXPECT_EQ(V(10), 0);
  EXPECT_EQ(V(12), 1);  // inside the IF block, as before the head
  EXPECT_EQ(V(13), 1);
  EXPECT_EQ(gScript.blockDepth, 0);
}

TEST_F(Select, TwentyVisibleOptionsShow) {
  Compile(Options(20) + "\\\n");
  Run();
  EXPECT_EQ(gGamemain.gameState, 2);
  EXPECT_EQ(gSelect.count, 20);
  EXPECT_EQ(gScript.blockDepth, 1);
}

TEST_F(Select, NestedChoiceTablesKeepTheirOwnClose) {
  // A choice inside an option's body: the inner block's next option ends
  // the inner body, and the outer body goes on to its own next option.
  Compile(
      "@CJMP V1\n{\n"
      "<\n"
      "!V10=1\n"
      "@SWITCH\n{\n<\n!V11=1\n<\n!V11=2\n}\n"
      "!V12=S801\n"
      "<\n"
      "!V10=2\n"
      "}\n"
      "!V13=S801+1\n\\\n");
  Run();
  EXPECT_EQ(V(10), 1);
  EXPECT_EQ(V(11), 1);
  EXPECT_EQ(V(12), 1);
  EXPECT_EQ(V(13), 1);
}

int SolidImage(int w, int h, uint32_t colour) {
  int soft = kit::CreateSoftImage(w, h);
  uint32_t* p = kit::SoftImagePixels(soft);
  for (int i = 0; i < w * h; ++i) p[i] = colour;
  int image = kit::CreateImageFromSoftImage(soft);
  kit::DeleteSoftImage(soft);
  return image;
}

TEST_F(Select, TheHoveredButtonGetsTheHighlightedBackgroundAndText) {
  kit::SetScreenMode(64, 64, 32, 60);
  kit::SetDrawTarget(-2);
  kit::ClearDrawTarget();
  gGamemain.gameState = 2;
  gSelect.count = 2;
  for (int i = 0; i < 2; ++i) {
    ChoiceButton& b = gSelect.buttons[i];
    b = ChoiceButton{};
    b.x = 0, b.y = 20 * i, b.w = 10, b.h = 10;
    // The text images cover only the button's left half.
    int soft = kit::CreateSoftImage(10, 10);
    kit::SoftImagePixels(soft)[0] = 0xFF0000FFu;
    b.normal = kit::CreateImageFromSoftImage(soft);
    kit::SoftImagePixels(soft)[0] = 0xFFFF00FFu;
    b.highlight = kit::CreateImageFromSoftImage(soft);
    kit::DeleteSoftImage(soft);
  }
  gSelect.background = SolidImage(10, 10, 0xFF102030u);
  gSelect.backgroundHighlight = SolidImage(10, 10, 0xFF405060u);
  gSelect.hovered = 2;
  DrawChoiceList();
  const uint32_t* px = kit::BackBufferPixels();
  const int w = kit::BackBufferWidth();
  EXPECT_EQ(px[5 * w + 5] & 0xFFFFFFu, 0x102030u);
  EXPECT_EQ(px[0] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(px[25 * w + 5] & 0xFFFFFFu, 0x405060u);
  EXPECT_EQ(px[20 * w] & 0xFFFFFFu, 0xFF00FFu);
  EXPECT_EQ(px[15 * w + 5] & 0xFFFFFFu, 0u);  // between the buttons

  // Without sys_sel2 the hovered button keeps the normal background.
  kit::DeleteImage(gSelect.backgroundHighlight);
  gSelect.backgroundHighlight = -1;
  DrawChoiceList();
  EXPECT_EQ(px[25 * w + 5] & 0xFFFFFFu, 0x102030u);
}

TEST_F(Select, ClickMapFadeCountersFallBySixteenOrByOne) {
  // Regions drawn with no pictures still count their fades.
  gGamemain.gameState = 3;
  gSelect.mapType = 0;
  gSelect.count = 2;
  gSelect.regions[0] = MapRegion{0, 0, 10, 10};
  gSelect.regions[0].fade = 1;
  gSelect.regions[1] = MapRegion{20, 0, 30, 10};
  gSelect.hovered = 1;
  DrawClickMap();
  EXPECT_EQ(gSelect.regions[0].counter, 16);
  gSelect.hovered = 2;
  DrawClickMap();
  EXPECT_EQ(gSelect.regions[0].counter, 15);
  EXPECT_EQ(gSelect.regions[1].counter, 16);
  gSelect.hovered = 0;
  DrawClickMap();
  EXPECT_EQ(gSelect.regions[0].counter, 14);
  EXPECT_EQ(gSelect.regions[1].counter, 0);
}

TEST_F(Select, CompileAndTestLeavesTheRunningPositionAlone) {
  Compile("!V1=3\n!F7=1\n\\\n");
  Run();
  const int position = gScript.position[0];
  struct Case {
    const char* text;
    bool holds;
  };
  const Case cases[] = {{"V1=3", true}, {"V1>3", false}, {"F7=1&V1<4", true}, {"F8=1", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(CompileAndTest(c.text), c.holds) << c.text;
  EXPECT_EQ(gScript.position[0], position);
  EXPECT_GT(gScript.slots[3].codeSize, 0);
}

}  // namespace
