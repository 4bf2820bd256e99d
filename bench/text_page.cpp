// A full page of message text per frame on a 1280 x 720 screen: laying out
// four rows of mixed kanji and kana (each non-hiragana glyph gets its own
// image), drawing them, and both together, beside the cost of one
// full-screen picture drawn with alpha (the reference). Font: "ＭＳ 明朝" at 22.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/system.h"
#include "platform/text_codec.h"
#include "state/global.h"
#include "text/text.h"
#include "text/win.h"

namespace {

const std::vector<std::string>& PageLines() {
  static const std::vector<std::string> lines = {
      kit::Sjis("夕暮れの坂道を、私たちは言葉もなく並んで歩いていた。遠くで鐘が鳴る。"),
      kit::Sjis("「ねえ、明日もここへ来られるかな？」と彼女は小さな声で尋ねた。"),
      kit::Sjis("答えの代わりに私は空を見上げた。茜色の雲がゆっくりと流れてゆく。"),
      kit::Sjis("その沈黙を、彼女はきっと肯定だと受け取ったのだろう。ＡＢＣ１２３。"),
  };
  return lines;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  kit::SetScreenMode(1280, 720, 32, 60);
  ResetText();
  ResetPage();
  TextFontConfig config;
  config.defaultFont = 0;
  config.baseSize = 22;
  SetTextFont(config);
  // The kit's private temporary folder goes at exit, atlas and all.
  gText.atlasPath = kit::TempDirectory() + "_FONTSET.TVO";
  LoadOrBuildAtlas();
  PrepareHiragana(0);
  S(184) = 40;   // window
  S(185) = 500;
  S(186) = 40;   // text area
  S(187) = 20;
  S(190) = 34;   // LineChars
  S(191) = 4;
  S(192) = 34;   // pitches
  S(193) = 40;
  S(14) = 1;
  S(30) = static_cast<int32_t>(0xFFFFFFFFu);
  gGlobal.config.continuationIndent = 1;
}

void ShowPage() {
  ClosePage();
  for (const std::string& line : PageLines()) {
    gPage.pendingLine = line;
    gPage.textColour = 0xFFFFFF;
    ShowTextLine();
  }
}

void BM_LayoutPage(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    ShowPage();
    benchmark::DoNotOptimize(gPage.glyphCount);
  }
  state.counters["glyphs"] = gPage.glyphCount;
}

void BM_DrawPage(benchmark::State& state) {
  Setup();
  ShowPage();
  CompleteReveal();
  for (auto _ : state) {
    DrawGlyphs(255);
    benchmark::ClobberMemory();
  }
}

void BM_DrawPageAppearing(benchmark::State& state) {
  Setup();
  S(23) = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ShowPage();
    for (int i = 0; i < gPage.glyphCount; ++i) gPage.glyphs[i].counter = 1 + i * 254 / gPage.glyphCount;
    gPage.revealStep = 0;
    state.ResumeTiming();
    DrawGlyphs(255);
    benchmark::ClobberMemory();
  }
  S(23) = 0;
}

void BM_LayoutAndDrawPage(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    ShowPage();
    CompleteReveal();
    DrawGlyphs(255);
    benchmark::ClobberMemory();
  }
}

// The reference: one opaque 1280 x 720 picture drawn with alpha.
void BM_FullScreenPicture(benchmark::State& state) {
  Setup();
  int soft = kit::CreateSoftImage(1280, 720);
  uint32_t* px = kit::SoftImagePixels(soft);
  for (int i = 0; i < 1280 * 720; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  int image = kit::CreateImageFromSoftImage(soft);
  kit::SetBlendMode(kit::BlendAlpha, 255);
  for (auto _ : state) {
    kit::DrawImage(0, 0, image, 1);
    benchmark::ClobberMemory();
  }
  kit::DeleteImage(image);
  kit::DeleteSoftImage(soft);
}

}  // namespace

BENCHMARK(BM_FullScreenPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPageAppearing)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutAndDrawPage)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
