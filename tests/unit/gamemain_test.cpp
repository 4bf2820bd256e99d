// The frame dispatcher: the step loop of GameState 1 and input routing.
#include <gtest/gtest.h>

#include "interpreter/script.h"
#include "platform/kit.h"
#include "screens/log.h"
#include "script_asm.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "shell/main.h"
#include "text/text.h"
#include "text/win.h"

using namespace asmx;

namespace {

Bytes Set(int v, int n) { return Expr({V(v), Op(EQ), Num(n), Op(END)}); }

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScript();
    ResetGamemain();
    ResetMain();
    ResetGlobal();
    ResetPage();
    ResetWin();
    ResetLog();
    gGlobal.screenWidth = 800;
    gGlobal.screenHeight = 600;
    Library().clear();
    SetScriptSource(LibrarySource);
    gGamemain.gameState = 1;
    // The headless clock stands still within a frame, so the 12 ms budget
    // never runs out on a slow (sanitizer or busy) machine.
    kit::ResetKit();
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    kit::ConfigureKit(options);
    ASSERT_EQ(kit::StartKit(), 0);
  }
  void TearDown() override {
    SetScriptSource(nullptr);
    kit::ResetKit();
  }
  static void Load(const Script& s) {
    Library()["MAIN"] = s.Finish();
    ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  }
  static int Vr(int n) { return gScript.vars.v[n]; }
  // Each frame starts its 12 ms budget now, as the main loop does; the
  // headless clock stands still within a frame, so a loaded machine cannot
  // end one early.
  static void ScriptFrame() {
    gMain.frameStartMs = kit::NowMs();
    RunScriptFrame();
  }
  static void WholeFrame() {
    gMain.frameStartMs = kit::NowMs();
    RunFrame();
  }
};

TEST_F(Frame, ForcedExtraAndStopAfterStepSteerTheStepLoop) {
  struct Case { const char* what; int forced, extra, stopAfter; int v1, v2, v3; };
  const Case cases[] = {
      {"a yield ends the frame", 0, 0, 0, 0, 0, 0},
      {"a forced step runs past one yield", 1, 0, 0, 1, 0, 0},
      {"extra steps (S29) run past yields", 0, 3, 0, 1, 1, 0},
      {"stop after step ends the frame and clears forced steps", 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Script s;
    s.Rec(78);             // GAME: yields
    s.Assign(Set(1, 1));
    s.Rec(78);
    s.Assign(Set(2, 1));
    s.Rec(78);
    s.Assign(Set(3, 1));
    s.Rec(78);
    Load(s);
    gGamemain.forcedSteps = c.forced;
    S(sreg::kExtraSteps) = c.extra;
    gGamemain.stopAfterStep = c.stopAfter;
    ScriptFrame();
    EXPECT_EQ(Vr(1), c.v1) << c.what;
    EXPECT_EQ(Vr(2), c.v2) << c.what;
    EXPECT_EQ(Vr(3), c.v3) << c.what;
    EXPECT_EQ(gGamemain.stopAfterStep, 0) << c.what;
    EXPECT_EQ(gGamemain.forcedSteps, 0) << c.what;
  }
}

TEST_F(Frame, AScriptThatNeverYieldsStillEndsTheFrame) {
  Script s;
  int loop = s.Loop({0, 0, 245, 0, 0, 255});
  s.Open(2);
  s.Assign(Expr({Var(varref::kD + 1), Op(EQ), Var(varref::kD + 1), Op(ADD), Num(1), Op(END)}));
  s.Close(loop);
  Load(s);
  gGamemain.forcedSteps = 1000000000;  // even forced steps are bounded
  ScriptFrame();
  EXPECT_GT(gScript.vars.d[1], 0);
  EXPECT_LE(gScript.vars.d[1], kMaxStepsPerFrame / 3 + 1);
}

TEST_F(Frame, CtrlHeldEndsClickWaitsEveryFrame) {
  Script s;
  s.Text("one");
  s.Rec(4);
  s.Rec(5);
  s.Assign(Set(1, 1));
  s.Rec(78);
  Load(s);
  ScriptFrame();
  EXPECT_EQ(gGamemain.waitKind, 1);
  ScriptFrame();
  EXPECT_EQ(gGamemain.waitKind, 1);  // a click wait holds without input
  EXPECT_EQ(OnKeyDown(29), 1);
  ScriptFrame();                  // ends kind 1, runs to the "=" wait
  EXPECT_EQ(gGamemain.waitKind, 2);
  EXPECT_TRUE(gPage.lines.empty());  // the page closed
  ScriptFrame();
  EXPECT_EQ(Vr(1), 1);
  OnKeyUp(29);
  EXPECT_EQ(gGamemain.skipHeld, 0);
}

TEST_F(Frame, ClicksEndWaitsAndTimers) {
  struct Case {
    const char* what;
    int bits, mouseY, waitKind, waitMs, s3, s20;
    int consumed, waitKindAfter, waitMsAfter;
  };
  const Case cases[] = {
      {"left click ends a click wait", 1, 100, 1, 0, 0, 0, 1, 0, 0},
      {"left click ends a voice wait", 1, 100, 3, 0, 0, 0, 1, 0, 0},
      {"kind 6 is not the player's", 1, 100, 6, 0, 0, 0, 0, 6, 0},
      {"right click leaves the wait", 2, 100, 2, 0, 0, 0, 0, 2, 0},
      {"a click clears the timed wait", 1, 100, 0, 500, 0, 0, 1, 0, 0},
      {"S3 keeps the timed wait", 1, 100, 0, 500, 1, 0, 1, 0, 500},
      {"above the drawing area nothing happens", 1, -5, 1, 500, 0, 0, 0, 1, 500},
      {"S20 lets the click go no further", 1, 100, 1, 0, 0, 1, 0, 1, 0},
      {"outside the screen is ignored", 1, 700, 1, 0, 0, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    gGamemain.mouseX = 10;
    gGamemain.mouseY = c.mouseY;
    gGamemain.waitKind = c.waitKind;
    gGamemain.waitMs = c.waitMs;
    S(3) = c.s3;
    S(20) = c.s20;
    EXPECT_EQ(OnButtonDown(c.bits), c.consumed) << c.what;
    EXPECT_EQ(gGamemain.waitKind, c.waitKindAfter) << c.what;
    EXPECT_EQ(gGamemain.waitMs, c.waitMsAfter) << c.what;
  }
  // Enter is a left click; a click during skip mode only ends the skip.
  SetUp();
  gGamemain.mouseX = gGamemain.mouseY = 10;
  gGamemain.waitKind = 2;
  gGamemain.skipMode = 1;
  EXPECT_EQ(OnKeyDown(28), 1);
  EXPECT_EQ(gGamemain.skipMode, 0);
  EXPECT_EQ(gGamemain.waitKind, 2);
  EXPECT_EQ(OnKeyDown(28), 1);
  EXPECT_EQ(gGamemain.waitKind, 0);
}

TEST_F(Frame, TimedWaitCountsDownByFrames) {
  Script s;
  s.Rec(38, U16(100));
  s.Assign(Set(1, 1));
  s.Rec(78);
  Load(s);
  WholeFrame();  // SLEEP 100
  EXPECT_EQ(gGamemain.waitMs, 100);
  gMain.frameSkip = 1;
  WholeFrame();
  EXPECT_EQ(gGamemain.waitMs, 68);
  gMain.frameSkip = 0;
  for (int i = 0; i < 5; ++i) WholeFrame();
  EXPECT_EQ(gGamemain.waitMs, 0);
  EXPECT_EQ(Vr(1), 0);  // the frame that ends the wait runs no step
  WholeFrame();
  EXPECT_EQ(Vr(1), 1);
}

TEST_F(Frame, DroppedFileRunsTheScriptOfItsName) {
  Script main;
  main.Rec(4);
  Library()["MAIN"] = main.Finish();
  Script scene;
  scene.Assign(Set(1, 1));
  scene.Rec(78);
  Library()["SCENE01"] = scene.Finish();
  ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  InterpreterStep(0);
  gGamemain.gameState = 0;
  gScript.callDepth = 3;
  gScript.blockDepth = 2;
  RunDroppedScript("/home/player/scene01.txt");
  EXPECT_EQ(gGamemain.gameState, 1);
  EXPECT_EQ(gGamemain.waitKind, 0);
  EXPECT_EQ(gScript.slots[0].name, "SCENE01");
  EXPECT_EQ(gScript.callDepth, 0);
  EXPECT_EQ(gScript.blockDepth, 0);
  ScriptFrame();
  EXPECT_EQ(Vr(1), 1);
}

TEST_F(Frame, WheelTowardsThePlayerEndsAClickWait) {
  S(sreg::kPlayMode) = 1;
  gGamemain.mouseX = gGamemain.mouseY = 10;
  gGamemain.waitKind = 2;
  // Away from the player the wheel steps back (G56 off) and leaves the wait;
  // with no records the next turn back ends the stepping, the one after it
  // the wait.
  EXPECT_EQ(OnWheel(1), 1);
  EXPECT_EQ(gGamemain.systemScreen, 3);
  EXPECT_EQ(gGamemain.waitKind, 2);
  EXPECT_EQ(OnWheel(-1), 1);
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_EQ(gGamemain.waitKind, 2);
  EXPECT_EQ(OnWheel(-1), 1);
  EXPECT_EQ(gGamemain.waitKind, 0);
  S(sreg::kPlayMode) = 0;  // outside play the wheel does nothing
  gGamemain.waitKind = 2;
  EXPECT_EQ(OnWheel(-1), 0);
  EXPECT_EQ(gGamemain.waitKind, 2);
}

TEST_F(Frame, PageUpStepsBackAndPageDownComesForward) {
  gScript.vars.s[sreg::kPlayMode] = 1;
  EXPECT_EQ(OnKeyDown(201), 1);
  EXPECT_EQ(gGamemain.systemScreen, 3);
  EXPECT_EQ(OnKeyDown(209), 1);  // no records: forward is the present
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_EQ(OnKeyDown(209), 0);
  gGlobal.config.keyDisable[5] = 1;  // the page keys switched off
  EXPECT_EQ(OnKeyDown(201), 0);
  EXPECT_EQ(gGamemain.systemScreen, 0);
}

}  // namespace
