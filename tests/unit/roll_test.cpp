// Roll mode: the line slots, the per-step rules, the due flag and its
// catch-up, fast mode, the two backgrounds and the fade-out, and the script
// commands that feed it.
#include <gtest/gtest.h>

#include "graphics_test_util.h"
#include "interpreter/script.h"
#include "roll/roll.h"
#include "script_asm.h"
#include "state/global.h"
#include "text/text.h"
#include "text/win.h"

using namespace asmx;

namespace {

// Two full-width blanks: four bytes that draw nothing, so no font is needed.
const std::string kBlanks = "\x81\x40\x81\x40";

class Roll : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ResetRoll();
    gText.fontSize = 24;
    gGlobal.config.charPitch = 24;  // the lines' size
    Picture("BGA", kW, kH, 0xFF0000FF);
    Picture("BGB", kW, kH, 0xFFFF0000);
  }
  void TearDown() override {
    ResetRoll();
    gText.fontSize = 0;
    gGlobal.config.charPitch = 0;
    SetScriptSource(nullptr);
    GraphicsTest::TearDown();
  }
  static const RollLineSlot& Slot(int i) { return gRoll.lines[i]; }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) AdvanceRoll();
  }
};

TEST_F(Roll, StartSetsTheStateAndSlots) {
  gGamemain.gameState = 1;
  StartRoll(400, 1000, 30);
  EXPECT_EQ(gGamemain.gameState, 7);
  EXPECT_EQ(S(17), 1);
  EXPECT_EQ(gRoll.centreX, 400);
  EXPECT_EQ(gRoll.interval, 10000);
  EXPECT_EQ(gRoll.lineHeight, 30);
  EXPECT_EQ(gRoll.slotCount, kH / 30 + 10);
  EXPECT_EQ(RollStepDue(), 1);
}

TEST_F(Roll, LinesTakeTheNextSlotCentredAtTheStartHeight) {
  StartRoll(400, 1000, 30);
  RollLine(kBlanks);
  EXPECT_EQ(RollStepDue(), 0);
  // Four bytes at size 24: 4 x 12 + 20 = 68 wide.
  const RollLineSlot& first = Slot(1);
  EXPECT_GE(first.image, 0);
  EXPECT_EQ(first.x, 400 - 34);
  EXPECT_EQ(first.y, kRollStartY);
  EXPECT_EQ(first.opacity, 1);
  int w = 0, h = 0;
  kit::GetSoftImageSize(first.soft, &w, &h);
  EXPECT_EQ(w, 68);
  EXPECT_EQ(h, 30);
  // A blank line moves the cursor on and leaves its slot empty: a gap.
  RollLine(std::string());
  EXPECT_EQ(gRoll.cursor, 2);
  EXPECT_EQ(Slot(2).image, -1);
  RollLine(kBlanks);
  EXPECT_EQ(gRoll.cursor, 3);
  EXPECT_GE(Slot(3).image, 0);
  // The cursor wraps and releases the old line.
  gRoll.cursor = gRoll.slotCount - 1;
  RollLine(kBlanks);
  EXPECT_EQ(gRoll.cursor, 0);
  RollLine(std::string());
  EXPECT_EQ(gRoll.cursor, 1);
  EXPECT_EQ(Slot(1).image, -1);
}

TEST_F(Roll, EachStepRaisesFadesInAndOutAndReleases) {
  StartRoll(32, 1000, 30);
  RollLine(kBlanks);
  RollLineSlot& l = gRoll.lines[1];
  struct Case { int y, opacity, hold; int wantY, wantOpacity; bool released; };
  const Case cases[] = {
      {600, 1, 0, 599, 3, false},      // rises and fades in by 2
      {300, 253, 0, 299, 255, false},  // reaches 255
      {300, 255, 0, 299, 255, false},  // and stays there
      {128, 255, 0, 127, 254, false},  // below 128: twice the height
      {10, 255, 0, 9, 18, false},
      {300, 101, 1, 300, 103, false},  // held: no rise, the fade goes on
      {1, 2, 0, 0, 0, true},           // at 0 the line goes
  };
  for (const Case& c : cases) {
    if (l.image < 0) {
      gRoll.cursor = 0;
      RollLine(kBlanks);
    }
    l.y = c.y;
    l.opacity = c.opacity;
    gRoll.hold = c.hold;
    AdvanceRoll();
    if (c.released) {
      EXPECT_EQ(l.image, -1) << c.y;
      EXPECT_EQ(l.soft, -1) << c.y;
      continue;
    }
    EXPECT_EQ(l.y, c.wantY) << c.y;
    EXPECT_EQ(l.opacity, c.wantOpacity) << c.y;
  }
}

TEST_F(Roll, TheNextLineIsDueWhenTheIntervalIsPast) {
  StartRoll(32, 1000, 30);
  RollLine(kBlanks);
  // 10000 / 60 = 166 tenths of a ms a step: past 10000 after 61 steps.
  Steps(60);
  EXPECT_EQ(RollStepDue(), 0);
  Steps(1);
  EXPECT_EQ(RollStepDue(), 1);
  EXPECT_EQ(gRoll.timer, 0);
  // Skipped frames are caught up, one step each, and the count is cleared.
  const int y = Slot(1).y;
  gMain.frameSkip = 3;
  AdvanceRoll();
  EXPECT_EQ(Slot(1).y, y - 4);
  EXPECT_EQ(gMain.frameSkip, 0);
  // A refresh rate of 0 in S16 does not divide by zero.
  S(16) = 0;
  AdvanceRoll();
  EXPECT_EQ(Slot(1).y, y - 5);
}

TEST_F(Roll, AClickGivesFastModeOnlyOnceTheGameIsCleared) {
  StartRoll(32, 1000, 30);
  RollLine(kBlanks);
  RollClick();
  AdvanceRoll();
  EXPECT_EQ(Slot(1).y, kRollStartY - 1);
  WriteVariable(varref::kE + 999, 1);
  RollClick();
  gMain.frameSkip = 5;  // no catch-up in fast mode
  AdvanceRoll();
  EXPECT_EQ(Slot(1).y, kRollStartY - 1 - kRollFastSteps);
  // While ending, one step a frame and never a due line.
  EndRoll();
  gMain.frameSkip = 0;
  AdvanceRoll();
  EXPECT_EQ(Slot(1).y, kRollStartY - 2 - kRollFastSteps);
  Steps(100);
  EXPECT_EQ(RollStepDue(), 0);
}

TEST_F(Roll, BackgroundsCrossFade) {
  StartRoll(32, 1000, 30);
  RollBackground("BGA");
  EXPECT_EQ(gRoll.newer, 1);
  EXPECT_GE(gRoll.backgrounds[1].image, 0);
  Steps(300);
  EXPECT_EQ(gRoll.backgrounds[1].opacity, 255);
  RollBackground("BGB");
  EXPECT_EQ(gRoll.newer, 0);
  EXPECT_EQ(gRoll.backgrounds[0].opacity, 0);
  Steps(100);
  EXPECT_EQ(gRoll.backgrounds[0].opacity, 100);
  EXPECT_EQ(gRoll.backgrounds[1].opacity, 155);
  // Drawn over black: the older (slot 1, blue) over the newer (slot 0, red),
  // each at its own opacity.
  FillScreen(0xFF000000);
  DrawRoll();
  const uint32_t p = Screen(5, 5);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 155, 2);
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), (255 * 100 / 255) * (255 - 155) / 255, 2);
  // A rebuild makes the images again from the names.
  RebuildLayerImages(0);
  RebuildRollImages();
  EXPECT_GE(gRoll.backgrounds[0].image, 0);
  EXPECT_GE(gRoll.backgrounds[1].image, 0);
}

TEST_F(Roll, EndingFadesOutOver256FramesThenTheScriptGoesOn) {
  StartRoll(32, 1000, 30);
  RollBackground("BGA");
  RollLine(kBlanks);
  Steps(200);
  gGamemain.waitKind = 1;
  EndRoll();
  EXPECT_EQ(gRoll.backgrounds[0].image, -1);
  EXPECT_EQ(gRoll.backgrounds[1].image, -1);
  EXPECT_EQ(Slot(1).soft, -1);
  EXPECT_GE(Slot(1).image, 0);  // the line fades out with the rest
  RollLine(kBlanks);            // lines are no longer taken
  EXPECT_EQ(gRoll.cursor, 1);
  for (int frame = 1; frame < kRollFadeFrames; ++frame) {
    DrawRoll();
    ASSERT_EQ(gGamemain.gameState, 7) << frame;
  }
  DrawRoll();
  EXPECT_EQ(gGamemain.gameState, 1);
  EXPECT_EQ(S(17), 0);
  EXPECT_EQ(gGamemain.waitKind, 0);
  EXPECT_EQ(gRoll.ending, 0);
  EXPECT_EQ(Slot(1).image, -1);
}

// ---- Through the interpreter -------------------------------------------------

class RollCommands : public Roll {
 protected:
  void SetUp() override {
    Roll::SetUp();
    Library().clear();
    SetScriptSource(LibrarySource);
    // Text lines, BG and SLEEP reach the roll as ConnectUnits connects them.
    gWinHooks.rollLine = RollLine;
    gGraph.hooks.rollBackground = RollBackground;
    gScriptHooks.rollHold = RollHold;
  }
  void TearDown() override {
    gWinHooks = WinHooks{};
    gScriptHooks = ScriptHooks{};
    Roll::TearDown();
  }
  static void Load(const Script& s) {
    Library()["MAIN"] = s.Finish();
    ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  }
};

Bytes B(int v) { return {static_cast<uint8_t>(v)}; }
Bytes I16(int v) { return U16(v & 0xFFFF); }

TEST_F(RollCommands, CommandsFeedTheRollInsteadOfTheWindow) {
  Script s;
  s.Rec(76, Expr({B(1), I16(-20), I16(500), B(24)}));  // ROLLMODE 1,-20,500,24
  s.Rec(1, s.StrOp(kBlanks));                           // a text line
  s.Rec(3);                                             // a blank line
  s.Rec(16, Expr({B(1), s.StrOp("BGA")}));              // BG BGA
  s.Rec(38, I16(100));                                  // SLEEP 100
  s.Rec(76, Expr({B(0), I16(0), I16(0), B(40)}));       // ROLLMODE 0
  Load(s);
  EXPECT_EQ(InterpreterStep(0), 0);
  EXPECT_EQ(gGamemain.gameState, 7);
  EXPECT_EQ(gRoll.centreX, -20);
  EXPECT_EQ(gRoll.interval, 5000);
  EXPECT_EQ(gRoll.lineHeight, 24);
  EXPECT_EQ(InterpreterStep(0), 1);  // the text line yields
  EXPECT_EQ(Slot(1).x, -20 - 34);
  EXPECT_TRUE(gPage.pendingLine.empty());  // nothing reached the window
  InterpreterStep(0);
  EXPECT_EQ(gRoll.cursor, 2);
  EXPECT_EQ(Slot(2).image, -1);
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(gRoll.backgrounds[1].name, "BGA");
  EXPECT_EQ(gGraph.bg.name, "");  // the scene's background is left alone
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(gRoll.hold, 1);
  EXPECT_EQ(gGamemain.waitMs, 100);
  InterpreterStep(0);
  EXPECT_EQ(gRoll.ending, 1);
}

TEST_F(RollCommands, TheDispatcherRunsAStepOnlyWhenALineIsDue) {
  Script s;
  s.Rec(76, Expr({B(1), I16(32), I16(1000), B(30)}));
  s.Rec(1, s.StrOp(kBlanks));
  s.Rec(6, Expr({V(1), Op(EQ), Num(1), Op(END)}));
  s.Rec(6, Expr({V(2), Op(EQ), Num(1), Op(END)}));
  Load(s);
  gMain.frameStartMs = kit::NowMs() + 60000;
  RunFrame();  // ROLLMODE: the roll starts, nothing more this frame
  EXPECT_EQ(gGamemain.gameState, 7);
  RunFrame();  // the line
  EXPECT_GE(Slot(1).image, 0);
  EXPECT_EQ(Slot(1).y, kRollStartY - 1);
  for (int i = 0; i < 60; ++i) RunFrame();
  EXPECT_EQ(gScript.vars.v[1], 0);
  RunFrame();  // due again: one record a frame
  EXPECT_EQ(gScript.vars.v[1], 1);
  EXPECT_EQ(gScript.vars.v[2], 0);
  RunFrame();
  EXPECT_EQ(gScript.vars.v[2], 1);
}

}  // namespace
