// The record-by-record interpreter on hand-assembled scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "interpreter/debug.h"
#include "interpreter/script.h"
#include "platform/text_codec.h"
#include "script_asm.h"
#include "shell/gamemain.h"
#include "temp_folder.h"

using namespace asmx;

namespace {

// Builds the condition "Vv cmp n" closed by END; Cond(1, LT, 3) is V1<3.
Bytes Cond(int v, uint8_t cmp, int n) { return Expr({V(v), Op(cmp), Num(n), Op(END)}); }
Bytes Set(int v, int n) { return Expr({V(v), Op(EQ), Num(n), Op(END)}); }
Bytes SetRef(int ref, int n) { return Expr({Var(ref), Op(EQ), Num(n), Op(END)}); }
// Builds Vv = Vv + 1, which the tests use as a counter.
Bytes Inc(int v) { return Expr({V(v), Op(EQ), V(v), Op(ADD), Num(1), Op(END)}); }
// A raw condition record that the tests rely on always passing.
const Bytes kTrue = {0, 0, 245, 0, 0, 255};

// Each test empties the library and makes it the script source, so LoadScriptIntoSlot only finds
// scripts registered with Add.
class Interp : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScript();
    ResetGamemain();
    ResetDebug();
    Library().clear();
    SetScriptSource(LibrarySource);
    SetScriptDebug(false);
    gGamemain.gameState = 1;
  }
  void TearDown() override {
    SetScriptDebug(false);
    SetScriptSource(nullptr);
  }

  // Add must come before Start for the same name, because Start loads the script through the
  // library source.
  static void Add(const std::string& name, const Script& s) { Library()[name] = s.Finish(); }
  static void Start(const std::string& name) { ASSERT_EQ(LoadScriptIntoSlot(name, 0), 0); }

  // Steps as the frame loop would, ignoring yields and clearing waits, until
  // the script stops (GameState 0). Returns the number of steps.
  static int RunToStop(int limit = 100000) {
    int n = 0;
    while (gGamemain.gameState == 1 && n < limit) {
      gGamemain.waitKind = 0;
      InterpreterStep(0);
      ++n;
    }
    return n;
  }
  static int Vr(int n) { return gScript.vars.v[n]; }
  static int Sr(int n) { return S(n); }
};

// Trace: the outer loop runs for V1 = 1, 2 and 3. V2 goes up only on the pass where V1 is 2, and
// V3 goes up on the other two passes. The inner loop resets V6 on each pass and runs three times,
// so V7 ends at 3*3 = 9.
TEST_F(Interp, IfElseAndLoopNest) {
  Script s;
  // Loop returns a handle that must be handed to the matching Close so that the block closes back
  // to that loop.
  int loop = s.Loop(Cond(1, LT, 3));
  s.Open(2);
  s.Assign(Inc(1));
  s.If(Cond(1, EQ, 2));
  s.Open(1);
  s.Assign(Inc(2));
  s.Close();
  s.Else();
  s.Open(1);
  s.Assign(Inc(3));
  s.Close();
  // an inner loop runs three times per outer pass
  s.Assign(Set(6, 0));
  // The inner loop's handle is closed before the outer one, which keeps the blocks properly
  // nested.
  int inner = s.Loop(Cond(6, LT, 3));
  s.Open(2);
  s.Assign(Inc(6));
  s.Assign(Inc(7));
  s.Close(inner);
  s.Close(loop);
  // A false IF with no block after it skips exactly one record, so V8 stays 0 and V9 is still set.
  s.If(Cond(1, EQ, 9));     // false: skips only the one command after it
  s.Assign(Set(8, 1));
  s.Assign(Set(9, 1));
  s.If(Cond(1, EQ, 3));     // true block, so the ELSE block is skipped
  s.Open(1);
  s.Assign(Inc(10));
  s.Close();
  s.Else();
  s.Open(1);
  s.Assign(Set(11, 1));
  s.Close();
  s.End();
  Add("MAIN", s);
  Start("MAIN");
  RunToStop();
  EXPECT_EQ(Vr(1), 3);
  EXPECT_EQ(Vr(2), 1);
  EXPECT_EQ(Vr(3), 2);
  EXPECT_EQ(Vr(7), 9);
  EXPECT_EQ(Vr(8), 0);
  EXPECT_EQ(Vr(9), 1);
  EXPECT_EQ(Vr(10), 1);
  EXPECT_EQ(Vr(11), 0);
  EXPECT_EQ(gScript.blockDepth, 0);
}

// SUB opens a block and leaves it with GO. The V20 check shows that SUB returns to the depth MAIN
// had when it called, which is 1 inside MAIN's loop. MAIN's own GO then leaves the loop, so V22
// reads 0.
TEST_F(Interp, GoLeavesEveryBlockOfTheScript) {
  Script sub;
  sub.If(kTrue);
  sub.Open(1);
  sub.Go("OUT");
  sub.Close();
  sub.Label("OUT");
  sub.Assign(Expr({Var(varref::kV + 20), Op(EQ), Var(varref::kS + sreg::kBlockDepth), Op(END)}));
  sub.End();
  Add("SUB", sub);

  Script m;
  int loop = m.Loop(kTrue);
  m.Open(2);
  m.Call("SUB");
  m.Assign(Expr({Var(varref::kV + 21), Op(EQ), Var(varref::kS + sreg::kBlockDepth), Op(END)}));
  m.Go("OUT");
  m.Close(loop);
  m.Label("OUT");
  m.Assign(Expr({Var(varref::kV + 22), Op(EQ), Var(varref::kS + sreg::kBlockDepth), Op(END)}));
  m.End();
  Add("MAIN", m);
  Start("MAIN");
  RunToStop();
  EXPECT_EQ(Vr(20), 1);  // GO in the called script returns to the caller's depth
  EXPECT_EQ(Vr(21), 1);
  EXPECT_EQ(Vr(22), 0);
}

// R calls itself while V1<12, and V5 records the deepest call depth reached. That depth stops at
// 10, so R is entered 10 times, V1 and V3 both end at 10, and the refused eleventh call lets R go
// on to its increment.
TEST_F(Interp, CallsNestTenDeepAndReturnInOrder) {
  Script r;
  r.Assign(Inc(1));
  r.If(Expr({Var(varref::kS + sreg::kCallDepth), Op(GT), V(5), Op(END)}));
  r.Assign(Expr({V(5), Op(EQ), Var(varref::kS + sreg::kCallDepth), Op(END)}));
  r.If(Cond(1, LT, 12));
  r.Call("R");            // the eleventh call is refused and the script goes on
  r.Assign(Inc(3));
  r.End();
  Add("R", r);
  Script m;
  m.Call("R");
  m.Call("NOWHERE");      // missing: depth unchanged, goes on
  // By this point MAIN is back at call depth 0, so V4 = 0 + 100.
  m.Assign(Expr({V(4), Op(EQ), Var(varref::kS + sreg::kCallDepth), Op(ADD), Num(100), Op(END)}));
  m.End();
  Add("MAIN", m);
  Start("MAIN");
  // With debug on, the refused call, the missing script and the failed top-level return are
  // written to stderr, which is captured here.
  SetScriptDebug(true);
  ::testing::internal::CaptureStderr();
  RunToStop();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Vr(5), 10);
  EXPECT_EQ(Vr(1), 10);
  EXPECT_EQ(Vr(3), 10);
  EXPECT_EQ(Vr(4), 100);
  EXPECT_EQ(gScript.callDepth, 0);
  EXPECT_NE(err.find("R(5): ネストエラーでコールできない"), std::string::npos) << err;
  EXPECT_NE(err.find("MAIN(2): スクリプト(NOWHERE)がない"), std::string::npos) << err;
  // The END of MAIN at the top level stops the script.
  EXPECT_NE(err.find("MAIN(4): ネストエラーでリターンできない"), std::string::npos) << err;
  EXPECT_EQ(gGamemain.gameState, 0);
}

// The depths add up: MAIN is at depth 1 when it calls B, and B's two blocks bring the depth to 3
// when it calls C. Each CALL record is 6 bytes long, so each saved return position is the call's
// start plus 6.
TEST_F(Interp, ResumeRegistersFollowCallsAndBlocks) {
  // MAIN opens a block and calls B, which opens two blocks and calls C.
  Script c;
  c.Rec(78);  // GAME: stop here and look
  c.End();
  Add("C", c);
  Script b;
  b.If(kTrue);
  b.Open(1);
  b.If(kTrue);
  b.Open(1);
  int callC = b.Here();
  b.Call("C");
  b.Assign(Expr({V(1), Op(EQ), Var(varref::kS + sreg::kBlockDepth), Op(END)}));
  b.Close();
  b.Close();
  b.End();
  Add("B", b);
  Script m;
  m.If(kTrue);
  m.Open(1);
  int callB = m.Here();
  m.Call("B");
  m.Assign(Expr({V(2), Op(EQ), Var(varref::kS + sreg::kBlockDepth), Op(END)}));
  m.Close();
  m.Rec(78);
  Add("MAIN", m);
  Start("MAIN");
  while (gScript.slots[0].name != "C") ASSERT_EQ(InterpreterStep(0), 0);
  EXPECT_EQ(InterpreterStep(0), 1);  // C's GAME
  EXPECT_EQ(Sr(sreg::kCallDepth), 2);
  EXPECT_EQ(Sr(sreg::kCallPositions + 0), callB + 6);  // after MAIN's CALL record
  EXPECT_EQ(Sr(sreg::kCallPositions + 1), callC + 6);  // after B's
  EXPECT_EQ(Sr(sreg::kCallBlockDepths + 0), 0);
  EXPECT_EQ(Sr(sreg::kCallBlockDepths + 1), 1);         // MAIN's depth when it called
  EXPECT_EQ(Sr(sreg::kCallBlockDepths + 2), 3);         // B's depth when it called
  EXPECT_EQ(Sr(sreg::kBlockDepth), 3);
  EXPECT_EQ(Sr(sreg::kRecordStart), gScript.recordStart);
  EXPECT_EQ(Sr(sreg::kCurrentLine), 0);
  // A bounded number of steps lets C, B and MAIN return and finish.
  for (int i = 0; i < 20 && gGamemain.gameState == 1; ++i) InterpreterStep(0);
  EXPECT_EQ(Vr(1), 3);  // RETURN restores the caller's block depth
  EXPECT_EQ(Vr(2), 1);
  EXPECT_EQ(Sr(sreg::kCallDepth), 0);
  EXPECT_EQ(gScript.blockDepth, 0);
}

// Entering a script through CALL runs on in the same step, but coming back through RETURN ends the
// step with 1 before the caller's next record runs.
TEST_F(Interp, ReturnToTheCallerYieldsAndRestoresItsPosition) {
  Script b;
  b.End();
  Add("B", b);
  Script m;
  m.Call("B");
  m.Assign(Set(1, 1));
  m.End();
  Add("MAIN", m);
  Start("MAIN");
  EXPECT_EQ(InterpreterStep(0), 0);  // CALL continues into B
  EXPECT_EQ(gScript.slots[0].name, "B");
  EXPECT_EQ(InterpreterStep(0), 1);  // RETURN yields
  EXPECT_EQ(gScript.slots[0].name, "MAIN");
  EXPECT_EQ(InterpreterStep(0), 0);
  EXPECT_EQ(Vr(1), 1);
}

// The first operand byte picks between the two jump kinds, sub 0 and sub 1. Both reach label X in
// B with the call stack emptied, so V2 = 0 + 50. The placement values that A set, S170=3 and
// S20=1, come back as 255 and 0.
TEST_F(Interp, JmpAndChainDropTheCallStack) {
  for (int sub : {0, 1}) {
    // SetUp is called again by hand so that each case starts from empty state; TearDown does not
    // run between the cases.
    SetUp();
    Script b;
    b.Assign(Set(1, 1));    // not run: the jump goes to the label
    b.Label("X");
    b.Assign(Expr({V(2), Op(EQ), Var(varref::kS + sreg::kCallDepth), Op(ADD), Num(50), Op(END)}));
    b.End();
    Add("B", b);
    Script a;
    a.Assign(SetRef(varref::kS + 170, 3));
    a.Assign(SetRef(varref::kS + 20, 1));
    a.Rec(26, Expr({Bytes{static_cast<uint8_t>(sub)}, a.StrOp("b:x")}));
    Add("A", a);
    Script m;
    m.Call("A");
    m.End();
    Add("MAIN", m);
    Start("MAIN");
    RunToStop();
    EXPECT_EQ(Vr(1), 0) << sub;
    EXPECT_EQ(Vr(2), 50) << sub;
    EXPECT_EQ(Sr(170), 255) << sub;  // placement presets back to their defaults
    EXPECT_EQ(Sr(20), 0) << sub;
  }
}

// CALL2 starts SUB at label L, so V2 stays 0. SUB2 replaces SUB, and SUB2's END goes back to the
// main slot and not to SUB, so V4 stays 0. None of these steps yield.
TEST_F(Interp, Call2RunsASubScriptAndReturnsWithoutYield) {
  Script sub;
  sub.Assign(Set(2, 99));
  sub.Label("L");
  sub.Assign(Inc(3));
  sub.Call2("SUB2");       // a second CALL2 replaces the running sub-script
  sub.Assign(Set(4, 1));
  Add("SUB", sub);
  Script sub2;
  sub2.Assign(Inc(3));
  sub2.End();
  Add("SUB2", sub2);
  Script m;
  m.Call2("sub:l");
  m.Assign(Set(1, 1));
  m.End();
  Add("MAIN", m);
  Start("MAIN");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(InterpreterStep(0), 0) << "step " << i;
  // CALL2, SUB +1, CALL2 SUB2, SUB2 +1, SUB2 END: the main slot is next.
  EXPECT_EQ(gScript.subActive, 0);
  EXPECT_EQ(Sr(sreg::kSubActive), 0);
  EXPECT_EQ(Vr(3), 2);
  EXPECT_EQ(Vr(2), 0);
  EXPECT_EQ(Vr(1), 0);
  EXPECT_EQ(InterpreterStep(0), 0);
  EXPECT_EQ(Vr(1), 1);
  EXPECT_EQ(Vr(4), 0);
}

// Of these kinds, only the click wait, the keeping wait and CLICK leave a wait behind. All six
// yield on their first step, and only VSYNC (kind 72) clears forcedSteps.
TEST_F(Interp, WaitsAndYieldingCommands) {
  struct Case { const char* what; int kind; Bytes ops; int waitKind; };
  const Case cases[] = {
      {"\\ click wait", 4, {}, 1},
      {"= keeping wait", 5, {}, 2},
      {"CLICK", 83, {}, 2},
      {"VSYNC", 72, {}, 0},
      {"GAME", 78, {}, 0},
      {"MAINTENANCE", 66, {0}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Script s;
    s.Rec(c.kind, c.ops);
    s.Assign(Set(1, 1));
    Add("MAIN", s);
    Start("MAIN");
    gGamemain.forcedSteps = 3;
    EXPECT_EQ(InterpreterStep(0), 1) << c.what;
    EXPECT_EQ(gGamemain.waitKind, c.waitKind) << c.what;
    EXPECT_EQ(gGamemain.forcedSteps, c.kind == 72 ? 0 : 3) << c.what;
    // A waiting script is held and nothing moves; otherwise the next
    // step runs the next record.
    int pos = gScript.position[0];
    // While a wait is set the step yields again and the position stays still; with no wait the
    // assignment runs.
    EXPECT_EQ(InterpreterStep(0), c.waitKind ? 1 : 0) << c.what;
    EXPECT_EQ(gScript.position[0] == pos, c.waitKind != 0) << c.what;
    EXPECT_EQ(Vr(1), c.waitKind ? 0 : 1) << c.what;
  }
}

// There are seven passive records and one assignment, so eight steps all return 0; this includes
// the unknown kind 200 with its operands.
TEST_F(Interp, PassiveKindsPassOverTheirOperands) {
  // SPECIAL, XFADE, kinds nothing produces and a kind above 113.
  Script s;
  s.Rec(74, {5});
  s.Rec(24);
  s.Rec(11, {1, 2, 3});
  s.Rec(58, {9});
  s.Rec(200, {1, 2});
  s.Rec(2, s.StrOp("; comment"));
  s.Rec(14, s.StrOp("@NOSUCH"));
  s.Assign(Set(1, 7));
  Add("MAIN", s);
  Start("MAIN");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(InterpreterStep(0), 0) << i;
  EXPECT_EQ(Vr(1), 7);
}

// The record that sets S10 already yields on its own step, and so does each record after it.
TEST_F(Interp, S10MakesEveryRecordYield) {
  Script s;
  s.Assign(SetRef(varref::kS + sreg::kYieldEveryRecord, 1));
  s.Assign(Set(1, 1));
  s.Rec(2, s.StrOp("; c"));
  Add("MAIN", s);
  Start("MAIN");
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(Vr(1), 1);
}

// From the cases: with S12 at 0, effectBusy 2 or 3 holds the step and 0 lets it run. With S12 at
// 1, busy 1 and 2 hold and 3 runs. With S12 at 2, busy 2 runs. A held step returns 1 and runs
// nothing.
TEST_F(Interp, EffectsHoldTheStepByS12) {
  struct Case { int s12; int effectBusy; bool runs; };
  const Case cases[] = {{0, 2, false}, {0, 3, false}, {2, 2, true}, {1, 1, false},
                        {1, 2, false}, {1, 3, true},  {0, 0, true}};
  for (const Case& c : cases) {
    SetUp();
    Script s;
    s.Assign(Set(1, 1));
    Add("MAIN", s);
    Start("MAIN");
    S(sreg::kEffectWait) = c.s12;
    gGamemain.effectBusy = c.effectBusy;
    int r = InterpreterStep(0);
    EXPECT_EQ(Vr(1), c.runs ? 1 : 0) << c.s12 << "/" << c.effectBusy;
    EXPECT_EQ(r, c.runs ? 0 : 1) << c.s12 << "/" << c.effectBusy;
  }
}

// SLEEP 500 keeps its 500 ms only when there is no skip. A held skip key, skip mode or G62 each
// drop it to 0, unless S3 is 1. The STOP record (kind 32) then clears skipMode, pendingSkip and
// the skip register together.
TEST_F(Interp, SleepAndStopFollowSkipping) {
  struct Case { int s3; int skipHeld; int skipMode; int g62; int waitMs; };
  const Case cases[] = {
      {0, 0, 0, 0, 500}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {1, 1, 0, 1, 500},
  };
  for (const Case& c : cases) {
    SetUp();
    Script s;
    s.Rec(38, U16(500));
    Add("MAIN", s);
    Start("MAIN");
    S(3) = c.s3;
    gGamemain.skipHeld = c.skipHeld;
    gGamemain.skipMode = c.skipMode;
    G(62) = c.g62;
    EXPECT_EQ(InterpreterStep(0), 1);  // a SLEEP always ends the frame's steps
    EXPECT_EQ(gGamemain.waitMs, c.waitMs) << c.s3 << c.skipHeld << c.skipMode << c.g62;
  }
  SetUp();
  Script s;
  s.Rec(32);
  Add("MAIN", s);
  Start("MAIN");
  gGamemain.skipMode = 1;
  gGamemain.pendingSkip = 1;
  S(sreg::kSkip) = 1;
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(gGamemain.skipMode, 0);
  EXPECT_EQ(gGamemain.pendingSkip, 0);
  EXPECT_EQ(Sr(sreg::kSkip), 0);
}

TEST_F(Interp, FlagSetAndFlagSet2) {
  // The FLAGSET operands are the bank byte followed by first, last and value as 16-bit words.
  // FLAGSET2 takes the bank, a count, the start word and then one word for each value. As checked
  // below, bank 0 is E, 1 is F, 2 is V and 3 is S.
  auto flagset = [](int bank, int first, int last, int value) {
    return Expr({Bytes{static_cast<uint8_t>(bank)}, U16(first), U16(last), U16(value)});
  };
  auto flagset2 = [](int bank, int start, std::initializer_list<int> values) {
    Bytes b = Expr({Bytes{static_cast<uint8_t>(bank), static_cast<uint8_t>(values.size())}, U16(start)});
    for (int v : values) {
      Bytes w = U16(v);
      b.insert(b.end(), w.begin(), w.end());
    }
    return b;
  };
  gScript.vars.v[10] = gScript.vars.v[11] = gScript.vars.v[12] = 5;
  S(4) = 9;
  Script s;
  s.Rec(111, flagset(2, 10, 12, 0));        // V with 0: unchanged
  s.Assign(Expr({V(30), Op(EQ), V(10), Op(ADD), V(11), Op(ADD), V(12), Op(END)}));
  // Writing stops at V9999, the end of the bank, and 65535 is stored as -1.
  s.Rec(111, flagset(2, 9998, 10001, 65535)); // past the bank's end: only V9998, V9999
  s.Rec(111, flagset(3, 5, 6, 40000));      // S read as unsigned
  s.Rec(111, flagset(1, 3, 5, 1));
  s.Rec(111, flagset(0, 5, 5, 1));          // E: the system data is written at once
  s.Rec(112, flagset2(2, 10, {0, -2, 0}));  // FLAGSET2 stores zeros
  s.Rec(112, flagset2(3, 4, {-1}));
  s.Rec(112, flagset2(1, 4, {0}));
  s.Rec(111, flagset(7, 0, 10, 1));         // unknown bank: nothing
  Add("MAIN", s);
  Start("MAIN");
  // Nine records take ten steps, so the last step runs off the end of the code.
  for (int i = 0; i < 10; ++i) InterpreterStep(0);
  EXPECT_EQ(Vr(30), 15);
  EXPECT_EQ(Vr(9998), -1);
  EXPECT_EQ(Vr(9999), -1);
  EXPECT_EQ(Sr(5), 40000);
  EXPECT_EQ(Sr(6), 40000);
  EXPECT_EQ(ReadVariable(varref::kF + 3), 1);
  EXPECT_EQ(ReadVariable(varref::kF + 4), 0);
  EXPECT_EQ(ReadVariable(varref::kF + 5), 1);
  EXPECT_EQ(ReadVariable(varref::kE + 5), 1);
  EXPECT_EQ(gScript.systemDataWrites, 1);
  EXPECT_EQ(Vr(10), 0);
  EXPECT_EQ(Vr(11), -2);
  EXPECT_EQ(Vr(12), 0);
  EXPECT_EQ(Sr(4), -1);
  EXPECT_EQ(ReadVariable(varref::kE + 0), 0);

  // FLAGSET E with 0 clears, which an assignment cannot.
  SetUp();
  WriteVariable(varref::kE + 5, 1);
  Script c;
  c.Assign(SetRef(varref::kE + 5, 0));
  c.Rec(111, flagset(0, 5, 5, 0));
  Add("MAIN", c);
  Start("MAIN");
  InterpreterStep(0);
  EXPECT_EQ(ReadVariable(varref::kE + 5), 1);
  InterpreterStep(0);
  EXPECT_EQ(ReadVariable(varref::kE + 5), 0);
}

// Kind 9 closes a block when none is open, so the step yields, prints the message and sets
// gameState to 0; the assignment after it never runs.
TEST_F(Interp, BlockCloseWithoutOpenStopsTheScript) {
  Script s;
  s.Rec(9, Expr({Bytes{1}, U16(0)}));
  s.Assign(Set(1, 1));
  Add("MAIN", s);
  Start("MAIN");
  SetScriptDebug(true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MAIN(1): ブロックネストエラー。停止します。\n");
  EXPECT_EQ(gGamemain.gameState, 0);
}

// B has no END, so running off its code returns to MAIN as an END would. MAIN then runs off its
// own code and stops.
TEST_F(Interp, RunningOffTheCodeEndsTheScriptLikeEnd) {
  Script b;
  b.Assign(Set(1, 1));      // no END: the code simply ends
  Add("B", b);
  Script m;
  m.Call("B");
  m.Assign(Set(2, 1));
  Add("MAIN", m);
  Start("MAIN");
  RunToStop(50);
  EXPECT_EQ(Vr(1), 1);
  EXPECT_EQ(Vr(2), 1);
  EXPECT_EQ(gGamemain.gameState, 0);

  // A record that claims more bytes than the code holds is not read.
  SetUp();
  Image broken;
  broken.code = {0, 0, 200, 6, 0, 1};
  Library()["BROKEN"] = broken;
  Start("BROKEN");
  // V0 staying 0 shows that no part of the record ran before the script stopped.
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(gGamemain.gameState, 0);
  EXPECT_EQ(Vr(0), 0);
}

TEST_F(Interp, TextLinesMarkReadLinesAndSteerSkipping) {
  // G54 colours read lines, G65 is the skip mode, lineBase 100.
  struct Case {
    const char* what;
    bool read;        // the line's flag before
    int ctrl, skipMode, pending, g65, s22;
    int colour;       // 30 unread, 31 read
    int s809, skipAfter;
  };
  const Case cases[] = {
      {"unread stops skipping", false, 0, 1, 0, 0, 0, 30, 0, 0},
      {"unread under G65 2 keeps skipping", false, 0, 1, 0, 2, 0, 30, 0, 1},
      {"read under G65 1 takes the pending skip", true, 0, 0, 1, 1, 0, 31, 1, 1},
      {"read under G65 0 keeps skip mode", true, 0, 1, 0, 0, 0, 31, 1, 1},
      {"S22 makes every line read", false, 0, 1, 0, 0, 1, 31, 1, 1},
      {"Ctrl held: S809 0, skipping untouched", false, 1, 0, 0, 0, 0, 30, 0, 0},
      {"Ctrl held on a read line", true, 1, 1, 0, 0, 0, 31, 0, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    Script s;
    s.line = 7;
    s.Text("hello");
    s.Rec(13, s.StrOp("NAME"));
    Image img = s.Finish();
    img.lineBase = 100;
    Library()["MAIN"] = img;
    Start("MAIN");
    S(30) = 30;
    S(31) = 31;
    G(54) = 1;
    G(65) = c.g65;
    S(22) = c.s22;
    gGamemain.skipHeld = c.ctrl;
    gGamemain.skipMode = c.skipMode;
    gGamemain.pendingSkip = c.pending;
    // Marking the line beforehand makes it a line read on an earlier pass.
    if (c.read) SetLineRead(107, true);
    EXPECT_EQ(InterpreterStep(0), 0) << c.what;
    EXPECT_EQ(gScript.messageText, "hello") << c.what;
    EXPECT_EQ(gScript.textColour, c.colour) << c.what;
    EXPECT_EQ(Sr(sreg::kLineRead), c.s809) << c.what;
    EXPECT_EQ(gGamemain.skipMode, c.skipAfter) << c.what;
    EXPECT_TRUE(IsLineRead(107)) << c.what;
    EXPECT_EQ(Sr(sreg::kRecordStart), gScript.position[0]) << c.what;  // a save resumes after the line
    EXPECT_EQ(gGamemain.forcedSteps, (c.ctrl || c.skipAfter) ? 1 : 0) << c.what;
    InterpreterStep(0);  // the speaker line is a read line too
    EXPECT_EQ(gScript.speakerName, "NAME") << c.what;
    EXPECT_TRUE(IsLineRead(108)) << c.what;
  }
  // A negative line base marks nothing and counts as read.
  SetUp();
  Script s;
  s.Text("x");
  Image img = s.Finish();
  img.lineBase = -1;
  Library()["MAIN"] = img;
  Start("MAIN");
  InterpreterStep(0);
  EXPECT_EQ(Sr(sreg::kLineRead), 1);
  EXPECT_FALSE(IsLineRead(0));
}

TEST_F(Interp, LabelsAndLines) {
  Script s;
  s.Assign(Set(1, 1));    // line 0
  s.line = 5;
  s.Label("HERE");        // line 5
  s.Assign(Set(2, 1));    // line 6
  s.line = 9;
  s.Assign(Set(3, 1));    // line 9
  Add("MAIN", s);
  Start("MAIN");
  EXPECT_EQ(GoToLabel("here"), 0);
  EXPECT_EQ(gScript.position[0], 15);
  SeekLine(7);
  InterpreterStep(0);
  EXPECT_EQ(Vr(3), 1);
  SeekLine(0);
  EXPECT_EQ(gScript.position[0], 0);
  SetScriptDebug(true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GoToLabel("NONE"), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("ラベル:NONE"), std::string::npos);
}

// Each time a script enters slot 0, the whole call chain is logged, joined by →, so returns log
// the shorter chains again. The file is written in Shift-JIS and read back through the codec.
TEST_F(Interp, SequenceLogTracesEveryScriptEnteringSlotZero) {
  Script c;
  c.End();
  Add("C", c);
  Script b;
  b.Call("C");
  b.End();
  Add("B", b);
  Script a;
  a.Call("B");
  a.End();
  Add("A", a);
  EnableDebugLogFiles(true, true);
  Start("A");
  RunToStop();
  std::vector<std::string> expected = {"A", kit::Sjis("A→B"), kit::Sjis("A→B→C"), kit::Sjis("A→B"), "A"};
  EXPECT_EQ(gDebug.sequenceFile, expected);

  const TempFolder folder("tavo-debuglog");
  const std::filesystem::path dir = folder.path();
  ASSERT_EQ(SaveDebugLogs(dir.string()), 0);
  std::ifstream seq(dir / "_LOG_SEQ.TXT", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(seq)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kit::SjisToUtf8(text), "A\nA→B\nA→B→C\nA→B\nA");
  EXPECT_TRUE(std::filesystem::exists(dir / "_LOG_ERR.TXT"));
  EXPECT_EQ(std::filesystem::file_size(dir / "_LOG_ERR.TXT"), 0u);
}

// 102 lines go into the sequence pane and only the newest 82 are kept, which begins at "20". The
// error pane keeps all 102.
TEST(DebugLog, PanesOtherThanErrorsDropTheirOldestLines) {
  ResetDebug();
  for (int i = 0; i < 102; ++i) AppendDebugLog(kDebugPaneSequence, std::to_string(i));
  const DebugPane& p = gDebug.panes[kDebugPaneSequence];
  ASSERT_EQ(p.lines.size(), 82u);
  EXPECT_EQ(p.lines.front(), "20");
  EXPECT_EQ(p.lines.back(), "101");
  for (int i = 0; i < 102; ++i) AppendDebugLog(kDebugPaneErrors, std::to_string(i));
  EXPECT_EQ(gDebug.panes[kDebugPaneErrors].lines.size(), 102u);
  // Without the switches nothing is kept for the files.
  EXPECT_TRUE(gDebug.sequenceFile.empty());
}

// A script that jumps or fails without end must not grow the logs without
// end: the error pane and both file lists keep their newest lines, and a
// written file says how many went.
TEST(DebugLog, ErrorPaneAndFilesStayBounded) {
  ResetDebug();
  EnableDebugLogFiles(true, true);
  // Three times the limit forces trimming in every list.
  const size_t n = 3 * kDebugLogMaxLines;
  for (size_t i = 0; i < n; ++i) {
    AppendDebugLog(kDebugPaneErrors, "e" + std::to_string(i));
    AppendDebugLog(kDebugPaneSequence, "s" + std::to_string(i));
  }
  for (const std::vector<std::string>* lines :
       {&gDebug.panes[kDebugPaneErrors].lines, &gDebug.errorFile, &gDebug.sequenceFile}) {
    EXPECT_LE(lines->size(), kDebugLogMaxLines);
    // Trimming may drop a batch at once, so each list keeps between four fifths of the limit and
    // the limit itself, and always ends with the newest line.
    EXPECT_GE(lines->size(), kDebugLogMaxLines * 4 / 5);
    EXPECT_EQ(lines->back().substr(1), std::to_string(n - 1));
  }
  // The process id in the folder name keeps runs that happen at the same time apart.
  auto dir = std::filesystem::temp_directory_path() / ("tavo-debugbound-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ASSERT_EQ(SaveDebugLogs(dir.string()), 0);
  std::ifstream seq(dir / "_LOG_SEQ.TXT", std::ios::binary);
  std::string first;
  std::getline(seq, first);
  // The first line of the file counts the lines that were dropped: n minus the lines kept.
  EXPECT_EQ(first, "(" + std::to_string(n - gDebug.sequenceFile.size()) + " earlier lines left out)");
  std::filesystem::remove_all(dir);
  ResetDebug();
}

// Kind 48 sets debugMode from its byte. Kind 57 with 255 turns the watch on and with 254 turns it
// off. Given a slot and a reference, kind 57 stores reference + 1 in that slot, while slot 10 is
// refused.
TEST_F(Interp, DbgModeAndWatch) {
  Script s;
  s.Rec(48, {7});
  s.Rec(57, {255});
  s.Rec(57, Expr({Bytes{3}, U16(varref::kS + 5)}));
  s.Rec(57, Expr({Bytes{10}, U16(1)}));   // no eleventh watch slot
  s.Rec(57, {254});
  Add("MAIN", s);
  Start("MAIN");
  InterpreterStep(0);
  InterpreterStep(0);
  EXPECT_EQ(gScript.watchOn, 1);
  InterpreterStep(0);
  InterpreterStep(0);
  InterpreterStep(0);
  EXPECT_EQ(gScript.debugMode, 7);
  // Because the stored value is reference + 1, a zero means an empty slot, and the count below
  // relies on that.
  EXPECT_EQ(gScript.watch[3], varref::kS + 5 + 1);
  EXPECT_EQ(gScript.watchOn, 0);
  int set = 0;
  for (int w : gScript.watch) set += w != 0;
  EXPECT_EQ(set, 1);
}

}  // namespace
