// Scripts compiled from source text by the compiler and run by the
// interpreter: the two must agree on every byte.
#include <gtest/gtest.h>

#include <map>

#include "compiler/compile.h"
#include "compiler/compiled_script.h"
#include "interpreter/script.h"
#include "shell/gamemain.h"
#include "compiled_scripts.h"

namespace {

using testscripts::Compiled;
using testscripts::CompiledSource;

class CompiledRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScript();
    ResetGamemain();
    ResetCompiler();
    LoadGlobalDefines("");
    Compiled().clear();
    SetScriptSource(CompiledSource);
    gGamemain.gameState = 1;
  }
  void TearDown() override { SetScriptSource(nullptr); }

  static void Compile(const std::string& name, const std::string& source) {
    CompileSource(name, source);
    ASSERT_TRUE(gCompile.diagnostics.empty()) << FormatDiagnostic(gCompile.diagnostics.front());
    std::vector<uint8_t> bytes;
    BuildCompiledScript(&bytes);
    Compiled()[name] = bytes;
  }
  static void RunToStop() {
    ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
    for (int n = 0; gGamemain.gameState == 1 && n < 100000; ++n) {
      gGamemain.waitKind = 0;
      InterpreterStep(0);
    }
  }
  static int V(int n) { return gScript.vars.v[n]; }
};

TEST_F(CompiledRun, ArithmeticConditionsAndBanks) {
  Compile("MAIN",
          "!V1=4\n"
          "!V2=V1+2*3\n"
          "!V3=-5\n"
          "!B7=300\n"
          "!V4=$FF\n"
          "!V5=7/0\n"
          "@IF V1=5 & V1=4 | V1=4 !V10=1\n"
          "@IF V1=4 & V1=5 | V1=4 !V11=1\n"
          "@IF V1=5 & V1=5 | V1=4 !V12=1\n"
          "!E5=1\n"
          "!E5=0\n"
          "@END\n");
  RunToStop();
  EXPECT_EQ(V(2), 18);
  EXPECT_EQ(V(3), -5);
  EXPECT_EQ(gScript.vars.b[7], 44);
  EXPECT_EQ(V(4), 255);
  EXPECT_EQ(V(5), 0);
  EXPECT_EQ(V(10), 1);  // A false & B true | C: true
  EXPECT_EQ(V(11), 1);  // A true & B false: the | with C true decides
  EXPECT_EQ(V(12), 0);  // A false & B false | C true: false
  EXPECT_EQ(ReadVariable(varref::kE + 5), 1);
}

TEST_F(CompiledRun, BlocksCallsAndSubScripts) {
  Compile("SUB",
          "!V20=V20+1\n"
          ":L\n"
          "!V21=V21+1\n"
          "@END\n");
  Compile("CALLEE",
          "!V30=V30+1\n"
          "@RETURN\n");
  Compile("MAIN",
          "@LOOP V1<3\n"
          "{\n"
          "!V1=V1+1\n"
          "@IF V1=2\n"
          "{\n"
          "!V2=V2+1\n"
          "}\n"
          "@ELSE\n"
          "{\n"
          "!V3=V3+1\n"
          "@CALL callee\n"
          "}\n"
          "}\n"
          "@CALL2 sub:l\n"
          "@LOOP\n"
          "{\n"
          "@GO out\n"
          "}\n"
          ":OUT\n"
          "!V40=S801\n"
          "@FLAGSET V,50,52,7\n"
          "@FLAGSET2 V,51,0,-3\n"
          "@END\n");
  RunToStop();
  EXPECT_EQ(V(1), 3);
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(V(3), 2);
  EXPECT_EQ(V(30), 2);
  EXPECT_EQ(V(20), 0);  // CALL2 started at the label
  EXPECT_EQ(V(21), 1);
  EXPECT_EQ(V(40), 0);  // GO left the endless loop's block
  EXPECT_EQ(V(50), 7);
  EXPECT_EQ(V(51), 0);
  EXPECT_EQ(V(52), -3);
  EXPECT_EQ(gGamemain.gameState, 0);  // END at the top level stops
}

TEST_F(CompiledRun, NamelessBackgroundIsPassedOverNotAnEnd) {
  CompileSource("MAIN",
                "!V1=1\n"
                "@BG \n"
                "!V2=V2+1\n"
                "@IF V1=0 @BGKEEP ,3\n"
                "!V3=1\n"
                "@END\n");
  ASSERT_EQ(gCompile.diagnostics.size(), 2u);  // the compiler names both lines
  std::vector<uint8_t> bytes;
  BuildCompiledScript(&bytes);
  Compiled()["MAIN"] = bytes;
  RunToStop();
  EXPECT_EQ(V(2), 1);
  EXPECT_EQ(V(3), 1);  // the IF skipped the empty record like any other
  // Repositioning after a load walks past it too: line 2 starts at 10 + 3.
  SeekLine(2);
  EXPECT_EQ(gScript.position[0], 13);
}

}  // namespace

namespace {

std::map<std::string, int> gLoads;
int CountingSource(const std::string& upperName, ScriptSlot* slot) {
  gLoads[upperName] += 1;
  return CompiledSource(upperName, slot);
}

}  // namespace

// The running script is kept while it runs, and the one it came from beside
// it: a script that jumps to itself, or calls and returns in a loop, reads
// each script once instead of at every jump. Another source forgets them.
TEST_F(CompiledRun, RunningScriptIsKeptAcrossJumpsCallsAndReturns) {
  Compile("MAIN",
          "!V1=V1+1\n"
          "@IF V1<50 @JMP MAIN\n"
          ":loop\n"
          "!V2=V2+1\n"
          "@CALL SUB\n"
          "@IF V2<20 @GO loop\n"
          "@JMP OTHER\n");
  Compile("SUB",
          "!V3=V3+1\n"
          "@RETURN\n");
  Compile("OTHER", "!V4=1\n@END\n");
  gLoads.clear();
  SetScriptSource(CountingSource);
  RunToStop();
  EXPECT_EQ(V(1), 50);
  EXPECT_EQ(V(2), 20);
  EXPECT_EQ(V(3), 20);
  EXPECT_EQ(V(4), 1);
  EXPECT_EQ(gLoads["MAIN"], 1);
  EXPECT_EQ(gLoads["SUB"], 1);
  EXPECT_EQ(gLoads["OTHER"], 1);
  SetScriptSource(CountingSource);
  ASSERT_EQ(LoadScriptIntoSlot("OTHER", 0), 0);
  EXPECT_EQ(gLoads["OTHER"], 2);
}
