// Interpreter throughput: records per second on a tight LOOP of
// assignments, the shape of a script that computes between waits.
#include <benchmark/benchmark.h>

#include <vector>

#include "compiler/compile.h"
#include "compiler/compiled_script.h"
#include "interpreter/script.h"
#include "shell/gamemain.h"

namespace {

std::vector<uint8_t> gBytes;

int BenchSource(const std::string&, ScriptSlot* slot) {
  return LoadScriptSlot(gBytes.data(), gBytes.size(), slot) == kScriptLoaded ? 0 : 1;
}

void LoadLoop(const char* source) {
  ResetCompiler();
  LoadGlobalDefines("");
  CompileSource("BENCH", source);
  gBytes.clear();
  BuildCompiledScript(&gBytes);
  ResetScript();
  ResetGamemain();
  gGamemain.gameState = 1;
  SetScriptSource(BenchSource);
  LoadScriptIntoSlot("BENCH", 0);
}

// Six records per pass: LOOP, "{", three assignments, "}".
void BM_LoopOfAssignments(benchmark::State& state) {
  LoadLoop(
      "@LOOP\n"
      "{\n"
      "!V2=V2+1\n"
      "!V3=V3*3+V2\n"
      "!D1=D1+V2-1\n"
      "}\n");
  for (auto _ : state) {
    for (int i = 0; i < 6000; ++i) benchmark::DoNotOptimize(InterpreterStep(0));
  }
  state.SetItemsProcessed(state.iterations() * 6000);
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 6000,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopOfAssignments);

// A condition per pass, the common IF inside a loop; V1 is kept below the
// loop's bound so that it never ends.
void BM_LoopWithCondition(benchmark::State& state) {
  LoadLoop(
      "@LOOP V1<30000\n"
      "{\n"
      "!V1=V1+1\n"
      "@IF V1%2=0 !V4=V4+1\n"
      "}\n");
  for (auto _ : state) {
    for (int i = 0; i < 6000; ++i) {
      if (gScript.vars.v[1] >= 29990) gScript.vars.v[1] = 0;
      benchmark::DoNotOptimize(InterpreterStep(0));
    }
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 6000,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopWithCondition);

}  // namespace

BENCHMARK_MAIN();
