// Variable banks and compiled expressions, on hand-assembled bytes.
#include <gtest/gtest.h>

#include <set>

#include "interpreter/script.h"
#include "script_asm.h"

using namespace asmx;

namespace {

// SetUp resets the interpreter and turns on debug reporting, because several tests capture the
// messages on stderr. It names slot 0 "T", which is why reports begin "T(".
class Vars : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScript();
    SetScriptDebug(true);
    gScript.slots[0].name = std::string(1, 'T');
  }
  // Debug goes off again so that later tests do not print.
  void TearDown() override { SetScriptDebug(false); }

  // Evaluates bytes in the given mode; checks the position ends after them.
  bool Eval(int mode, const Bytes& b) {
    // The check on pos makes every case consume all of its bytes, including END.
    int pos = 0;
    bool r = EvaluateExpression(mode, b.data(), static_cast<int>(b.size()), &pos);
    EXPECT_EQ(pos, static_cast<int>(b.size()));
    return r;
  }
};

TEST_F(Vars, AssignmentsEvaluateLeftToRightWithoutPrecedence) {
  const int D9 = varref::kD + 9;
  struct Case { const char* what; Bytes expr; int ref; int expected; };
  // No precedence: V1+2*3 with V1 = 4 is (4+2)*3 = 18, and 2+3*4 is 5*4 = 20. 12 BAND 10 is 8, and
  // 8 BOR 1 is 9. 70000 in V keeps 70000-65536 = 4464, and 300 in B keeps 300-256 = 44. After LBR,
  // 2 then 3 gives 2+3 = 5 rather than 6.
  const Case cases[] = {
      {"V1+2*3 is (V1+2)*3", Expr({V(9), Op(EQ), V(1), Op(ADD), Num(2), Op(MUL), Num(3), Op(END)}), 9, 18},
      {"-5", Expr({V(9), Op(EQ), Op(SUB), Num(5), Op(END)}), 9, -5},
      {"2+3*4 is 20", Expr({V(9), Op(EQ), Num(2), Op(ADD), Num(3), Op(MUL), Num(4), Op(END)}), 9, 20},
      {"division truncates toward zero", Expr({V(9), Op(EQ), Op(SUB), Num(7), Op(DIV), Num(2), Op(END)}), 9, -3},
      {"remainder keeps the dividend's sign", Expr({V(9), Op(EQ), Op(SUB), Num(7), Op(REM), Num(2), Op(END)}), 9, -1},
      {"division by zero gives 0", Expr({V(9), Op(EQ), V(1), Op(DIV), Num(0), Op(END)}), 9, 0},
      {"remainder by zero gives 0", Expr({V(9), Op(EQ), V(1), Op(REM), Num(0), Op(END)}), 9, 0},
      {"[ resets the pending operator", Expr({V(9), Op(EQ), Num(2), Op(MUL), Op(LBR), Num(3), Op(RBR), Op(END)}), 9, 5},
      {"bitwise and, or", Expr({V(9), Op(EQ), Num(12), Op(BAND), Num(10), Op(BOR), Num(1), Op(END)}), 9, 9},
      {"16-bit literal", Expr({V(9), Op(EQ), Num(-300), Op(END)}), 9, -300},
      {"32-bit literal into D", Expr({Var(D9), Op(EQ), Num(100000), Op(MUL), Num(3), Op(END)}), D9, 300000},
      {"V keeps 16 bits", Expr({V(9), Op(EQ), Num(70000), Op(END)}), 9, 70000 - 65536},
      {"B7 = 300 stores 44", Expr({Var(varref::kB + 7), Op(EQ), Num(300), Op(END)}), varref::kB + 7, 44},
      {"INT_MIN / -1 wraps", Expr({Var(D9), Op(EQ), Num(-2147483647 - 1), Op(DIV), Num(-1), Op(END)}), D9,
       -2147483647 - 1},
  };
  // V1 is set again before every case because earlier cases may change the banks. Mode 0
  // (assignment) is expected to return false.
  for (const Case& c : cases) {
    gScript.vars.v[1] = 4;
    EXPECT_FALSE(Eval(0, c.expr)) << c.what;
    EXPECT_EQ(ReadVariable(c.ref), c.expected) << c.what;
  }
}

TEST_F(Vars, ConditionsAndConnectors) {
  gScript.vars.v[1] = 4;
  // Neither piece ends in END, so both can be joined with connectors into a longer condition.
  Bytes T = Expr({V(1), Op(EQ), Num(4)});   // true
  Bytes F = Expr({V(1), Op(EQ), Num(5)});   // false
  struct Case { const char* what; Bytes expr; bool expected; };
  // The connector rows do not follow ordinary boolean precedence: F&T|F is expected true and T|F&F
  // is expected false. For the pending-operator row, 4-1 = 3 would hold on its own, but it is
  // expected false.
  const Case cases[] = {
      {"=", Expr({T, Op(END)}), true},
      {"<>", Expr({V(1), Op(NE), Num(4), Op(END)}), false},
      {">", Expr({V(1), Op(GT), Num(3), Op(END)}), true},
      {">=", Expr({V(1), Op(GE), Num(5), Op(END)}), false},
      {"<", Expr({V(1), Op(LT), Num(5), Op(END)}), true},
      {"<=", Expr({V(1), Op(LE), Num(4), Op(END)}), true},
      {"arithmetic on both sides", Expr({V(1), Op(ADD), Num(4), Op(EQ), Num(2), Op(ADD), Num(6), Op(END)}), true},
      {"the operator stays pending across the comparison", Expr({V(1), Op(SUB), Num(1), Op(EQ), Num(3), Op(END)}),
       false},
      {"T & T", Expr({T, Op(AND), T, Op(END)}), true},
      {"T & F", Expr({T, Op(AND), F, Op(END)}), false},
      {"F | T", Expr({F, Op(OR), T, Op(END)}), true},
      {"A false & B true | C", Expr({F, Op(AND), T, Op(OR), F, Op(END)}), true},
      {"A false & B false | C true", Expr({F, Op(AND), F, Op(OR), T, Op(END)}), false},
      {"T | F & F: the last connector that fired decides", Expr({T, Op(OR), F, Op(AND), F, Op(END)}), false},
      {"always true V0 = V0", Bytes{0, 0, 245, 0, 0, 255}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(1, c.expr), c.expected) << c.what;
}

TEST_F(Vars, ConditionWithoutComparisonIsFalseAndReported) {
  gScript.vars.v[1] = 1;
  ::testing::internal::CaptureStderr();
  // A bare V1 has no comparison. The report carries the slot name set in SetUp.
  EXPECT_FALSE(Eval(1, Expr({V(1), Op(END)})));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "T(1): " + std::string("式がおかしい") + "\n");
}

TEST_F(Vars, ExpressionRunningPastItsEndStops) {
  // No end byte: the evaluation stops at the end of the bytes it was given.
  Bytes b = Expr({V(1), Op(EQ), Num(0)});
  int pos = 0;
  // Only 3 bytes are offered (V1 and =), so the evaluation stops there with nothing on the right.
  EXPECT_TRUE(EvaluateExpression(1, b.data(), 3, &pos));  // V1 = (nothing): 0 = 0
  EXPECT_EQ(pos, 3);
  pos = 0;
  // A 236 prefix needs two more bytes but gets one. The evaluation returns false.
  Bytes cut = {236, 1};  // a 16-bit literal missing its high byte
  EXPECT_FALSE(EvaluateExpression(1, cut.data(), 2, &pos));
}

TEST_F(Vars, WritesKeepTheBankWidthAndFlagRules) {
  // readBack follows each bank's width: V -40000 reads 25536 (+65536), B 511 reads 255, F 7 reads
  // 1, and L 65535 reads -1 while S keeps 65535. error 1 means WriteVariable returns 1 and reports
  // the range message.
  struct Case { int ref; int value; int readBack; int error; };
  const Case cases[] = {
      {varref::kV + 9999, -40000, 25536, 0},
      {varref::kB + 29999, 511, 255, 0},
      {varref::kF + 9999, 7, 1, 0},
      {varref::kD + 999, -123456789, -123456789, 0},
      {varref::kR + 0, 5, 5, 0},
      {varref::kS + 999, 65535, 65535, 0},
      {varref::kL + 999, 65535, -1, 0},
      {varref::kG + 99, 77, 77, 0},
      {varref::kQ + 10, 3, 0, 1},   // Q is read-only
      {60000, 1, 0, 1},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WriteVariable(c.ref, c.value), c.error) << c.ref;
    std::string err = ::testing::internal::GetCapturedStderr();
    // The message must appear exactly when an error is expected, and never otherwise.
    EXPECT_EQ(err.find("変数範囲外エラー") != std::string::npos, c.error == 1) << c.ref;
    if (c.error == 0) {
      EXPECT_EQ(ReadVariable(c.ref), c.readBack) << c.ref;
    }
  }
  // F clears with 0; E does not.
  WriteVariable(varref::kF + 3, 0);
  EXPECT_EQ(ReadVariable(varref::kF + 3), 0);
  WriteVariable(varref::kE + 5, 1);
  WriteVariable(varref::kE + 5, 0);
  EXPECT_EQ(ReadVariable(varref::kE + 5), 1);
  // E5 is bit 5 of byte 0, so that byte reads 32.
  EXPECT_EQ(gScript.vars.e[0], 1 << 5);  // flag n in byte n / 8, bit n mod 8
}

TEST_F(Vars, QIsARandomSourceAndOperandsHoldConstants) {
  // Q10 draws fall in 0..9. 2000 draws from a fixed seed are expected to hit all ten values. Q0
  // and Q1 always read 0.
  SeedRandom(12345);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int q = ReadVariable(varref::kQ + 10);
    ASSERT_GE(q, 0);
    ASSERT_LE(q, 9);
    seen.insert(q);
  }
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(ReadVariable(varref::kQ + 0), 0);
  EXPECT_EQ(ReadVariable(varref::kQ + 1), 0);

  struct Case { int ref; int value; bool reported; };
  // Out-of-range reads give 0 and write something to stderr.
  const Case cases[] = {
      {varref::kQ + 1900, 0, true},      // Q1900 compiles but is out of range
      {-1, 0, true},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadVariable(c.ref), c.value);
    EXPECT_EQ(!::testing::internal::GetCapturedStderr().empty(), c.reported);
  }
  gScript.vars.v[3] = -8;
  // ReadOperand reads a variable's value for V. For Q0..Q9999 it returns the index itself as a
  // constant, and at Q10000 it reports a range error and gives 0.
  EXPECT_EQ(ReadOperand(varref::kV + 3), -8);
  EXPECT_EQ(ReadOperand(varref::kQ + 5), 5);
  EXPECT_EQ(ReadOperand(varref::kQ + 9999), 9999);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ReadOperand(varref::kQ + 10000), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("変数範囲外エラー"), std::string::npos);
  // The same seed gives the same sequence.
  SeedRandom(7);
  int a = ReadVariable(varref::kQ + 1000);
  SeedRandom(7);
  EXPECT_EQ(ReadVariable(varref::kQ + 1000), a);
}

// ClearPerPlayBanks zeroes V, B up to 19999, S and F. It keeps B from 20000 on, E and G.
TEST_F(Vars, ClearPerPlayBanksKeepsSystemData) {
  gScript.vars.v[1] = 1;
  gScript.vars.b[19999] = 2;
  gScript.vars.b[20000] = 3;
  S(5) = 4;
  WriteVariable(varref::kE + 999, 1);
  WriteVariable(varref::kF + 1, 1);
  G(3) = 5;
  ClearPerPlayBanks();
  EXPECT_EQ(gScript.vars.v[1], 0);
  EXPECT_EQ(gScript.vars.b[19999], 0);
  EXPECT_EQ(S(5), 0);
  EXPECT_EQ(ReadVariable(varref::kF + 1), 0);
  EXPECT_EQ(gScript.vars.b[20000], 3);
  EXPECT_EQ(ReadVariable(varref::kE + 999), 1);
  EXPECT_EQ(G(3), 5);
}

}  // namespace
