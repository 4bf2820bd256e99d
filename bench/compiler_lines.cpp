// Compiler speed in source lines per second on a large generated script
// (the bar: over one million). The reference beside it only splits the same
// text into lines, the least any compiler pass must do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "compiler/compile.h"

namespace {

// About 6000 lines of the usual mix, close to the 60000-byte code limit.
std::string GeneratedScript() {
  std::string s;
  for (int i = 0; i < 500; ++i) {
    std::string n = std::to_string(i);
    s += "; scene " + n + "\n";
    s += "@BG bg" + std::to_string(i % 20) + ",1000\n";
    s += "@SPR chara" + std::to_string(i % 7) + ",,3\n";
    s += ">$1\n";
    s += "This is line " + n + " of the story, told in plain words.\n";
    s += "@CV v" + n + "\n";
    s += "Another line for #NAME to read\\\n";
    s += "!V" + std::to_string(i % 100) + "=V" + std::to_string(i % 100) + "+1*3\n";
    s += i < 250 ? ":L" + n + "\n" : "@UPDATE 500\n";
    s += "@IF V1>3 @GO L" + std::to_string(i % 250) + "\n";
    s += "@SE se" + std::to_string(i % 30) + "\n";
    s += "\n";
  }
  return s;
}

const char kDef[] = "_DEF\n#NAME\tTaro\n#HERO\tKen\n#PLACE\tthe town\n";

void BM_CompileLines(benchmark::State& state) {
  const std::string source = GeneratedScript();
  ResetCompiler();
  LoadGlobalDefines(kDef);
  CompileSource("BENCH", source);
  if (!gCompile.diagnostics.empty()) {
    state.SkipWithError("the generated script does not compile cleanly");
    return;
  }
  for (auto _ : state) {
    CompileSource("BENCH", source);
    benchmark::DoNotOptimize(gCompile.code[0]);
  }
  state.SetItemsProcessed(state.iterations() * gCompile.sourceLineCount);
  state.counters["code_bytes"] = gCompile.out.pos;
}
BENCHMARK(BM_CompileLines)->Unit(benchmark::kMicrosecond);

void BM_ReferenceSplitLines(benchmark::State& state) {
  const std::string source = GeneratedScript();
  int64_t lines = 0;
  for (auto _ : state) {
    int64_t n = 0;
    const char* p = source.data();
    const char* end = p + source.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
      ++p;
      ++n;
    }
    benchmark::DoNotOptimize(n);
    lines += n;
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ReferenceSplitLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
