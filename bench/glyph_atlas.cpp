// The glyph atlas: rendering all 9264 cells with their halo, and loading
// _FONTSET.TVO, each beside its reference (FreeType alone over the same
// repertoire; reading the same file's bytes). Font: "ＭＳ 明朝" at 20 + 2.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text_codec.h"
#include "text/text.h"

namespace {

void StartText() {
  ResetText();
  TextFontConfig config;
  config.defaultFont = 0;
  config.baseSize = 20;
  config.fontAdj = 2;
  SetTextFont(config);
  // The kit's private temporary folder goes at exit, atlas and all.
  gText.atlasPath = kit::TempDirectory() + "_FONTSET.TVO";
}

template <typename F>
void ForEachCode(F f) {
  for (unsigned c = 0x20; c <= 0x7E; ++c) f(c);
  for (unsigned c = 0xA1; c <= 0xDF; ++c) f(c);
  for (unsigned lead : {0x81u, 0xE0u}) {
    unsigned last = lead == 0x81 ? 0x9F : 0xEF;
    for (unsigned l = lead; l <= last; ++l) {
      for (unsigned t = 0x40; t <= 0xFC; ++t) {
        if (t != 0x7F) f(l << 8 | t);
      }
    }
  }
}

void BM_FreeTypeOnlyRepertoire(benchmark::State& state) {
  int font = kit::OpenFont(kit::Sjis("ＭＳ 明朝"), 22, 0);
  kit::GlyphImage g;
  for (auto _ : state) {
    long ink = 0;
    ForEachCode([&](unsigned c) {
      if (kit::RenderGlyphLevels(font, c, &g) == 0) ink += g.width;
    });
    benchmark::DoNotOptimize(ink);
  }
  kit::CloseFont(font);
}
BENCHMARK(BM_FreeTypeOnlyRepertoire)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RenderGlyphAtlas(benchmark::State& state) {
  StartText();
  RenderGlyph(0x8ABF, 0);  // the font is opened once per run, outside the loop
  for (auto _ : state) {
    RenderGlyphAtlas();
    benchmark::DoNotOptimize(gText.fontset.data());
  }
  state.counters["cells"] = kGlyphCells;
}
BENCHMARK(BM_RenderGlyphAtlas)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What a first start pays: font set-up, rendering, and writing the file
// (flushed to disk).
void BM_BuildGlyphAtlasWithFile(benchmark::State& state) {
  for (auto _ : state) {
    StartText();
    BuildGlyphAtlas();
    benchmark::DoNotOptimize(gText.fontset.data());
  }
}
BENCHMARK(BM_BuildGlyphAtlasWithFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadAtlasFromFile(benchmark::State& state) {
  StartText();
  BuildGlyphAtlas();
  for (auto _ : state) {
    StartText();
    if (LoadOrBuildAtlas() != 0) state.SkipWithError("atlas was rebuilt, not loaded");
    benchmark::DoNotOptimize(gText.fontset.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(gText.fontset.size()));
}
BENCHMARK(BM_LoadAtlasFromFile)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReadFileBytesReference(benchmark::State& state) {
  StartText();
  BuildGlyphAtlas();
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    kit::ReadFileBytes(gText.atlasPath, &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadFileBytesReference)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ResetText();
  return 0;
}
