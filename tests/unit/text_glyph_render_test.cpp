// Fonts from fontconfig and glyphs rendered into atlas cells. Needs the IPA
// fonts (fonts-ipafont-mincho, fonts-ipafont-gothic).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/text_codec.h"
#include "text/text.h"

// fontconfig 2.14 loses 288 bytes while loading its configuration, whoever
// calls it; keep LeakSanitizer in the sanitizer build about our own memory.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

constexpr unsigned kKan = 0x8ABF;  // 漢

struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  long total = 0;
  bool empty() const { return right < 0; }
};

Box CoverageBox(const uint8_t* plane, int w, int h) {
  Box b;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = plane[y * w + x];
      if (v == 0) continue;
      b.total += v;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

// Sets up the text font for tests: "ＭＳ 明朝" (IPA Mincho) at 20 + adj.
void UseFont(int adj = 2, int yAdj = 0, int bold = 0, int primitive = 0, int heart = 0) {
  ResetText();
  TextFontConfig config;
  config.defaultFont = 0;
  config.baseSize = 20;
  config.fontAdj = adj;
  config.fontYAdj = yAdj;
  config.fontBold = bold;
  config.fontPrimitive = primitive;
  config.heart = heart;
  SetTextFont(config);
}

Box CellBox(unsigned code) {
  const uint8_t* cell = GlyphCell(code);
  if (cell == nullptr) return Box{};
  return CoverageBox(cell, gText.cellWidth, gText.cellHeight);
}

}  // namespace

TEST(TextGlyphFonts, InstalledJapaneseFonts) {
  std::vector<std::string> fonts = kit::InstalledJapaneseFonts();
  ASSERT_FALSE(fonts.empty());
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), kit::Sjis("IPA明朝")), fonts.end());
  EXPECT_NE(std::find(fonts.begin(), fonts.end(), kit::Sjis("IPAゴシック")), fonts.end());
  for (const std::string& name : fonts) {
    bool wide = std::any_of(name.begin(), name.end(), [](char c) {
      auto u = static_cast<unsigned char>(c);
      return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
    });
    EXPECT_TRUE(wide) << kit::SjisToUtf8(name);
    EXPECT_NE(name[0], '@');
  }
  // DejaVu is installed and covers no kanji.
  for (const std::string& name : fonts) EXPECT_EQ(name.find("DejaVu"), std::string::npos);
}

TEST(TextGlyphFonts, WindowsNamesResolveToIpaFonts) {
  struct Case {
    const char* asked;
    const char* family;
  };
  const Case cases[] = {
      {"ＭＳ 明朝", "IPAMincho"},
      {"ＭＳ ゴシック", "IPAGothic"},
      {"メイリオ", "IPAGothic"},
      {"IPA明朝", "IPAMincho"},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::ResolveFontFamily(kit::Sjis(c.asked)), c.family) << c.asked;
  // A name nothing answers to still lands on a font with Japanese.
  int font = kit::OpenFont("NoSuchFontAnywhere", 22, 0);
  ASSERT_GE(font, 0);
  kit::GlyphImage g;
  EXPECT_EQ(kit::RenderGlyphLevels(font, kKan, &g), 0);
  EXPECT_GT(g.width, 0);
  kit::CloseFont(font);
}

TEST(TextGlyphFonts, SjisCodesThroughCodePage932) {
  struct Case {
    unsigned code;
    int cp;
  };
  const Case cases[] = {
      {0x41, 0x41},     {0xB1, 0xFF71},   {0x8140, 0x3000}, {0x8160, 0xFF5E},  // wave dash as CP932 maps it
      {0x8740, 0x2460},                                                      // NEC ①
      {0xED40, 0x7E8A},                                                      // NEC-selected IBM 纊
      {0xFA40, 0x2170},                                                      // IBM ⅰ
      {0x8ABF, 0x6F22}, {0x81, -1},     {0x817F, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(kit::SjisCodeToCodePoint(c.code), c.cp) << std::hex << c.code;
}

TEST(TextGlyphFonts, LevelsAreSixtyFiveStepGrey) {
  int font = kit::OpenFont(kit::Sjis("ＭＳ 明朝"), 22, 0);
  ASSERT_GE(font, 0);
  kit::GlyphImage levels, plain;
  ASSERT_EQ(kit::RenderGlyphLevels(font, kKan, &levels), 0);
  ASSERT_EQ(kit::RenderGlyphCoverage(font, kKan, &plain), 0);
  ASSERT_EQ(levels.pixels.size(), plain.pixels.size());
  int top = 0;
  for (size_t i = 0; i < levels.pixels.size(); ++i) {
    ASSERT_EQ(levels.pixels[i], kit::CoverageToLevel(plain.pixels[i]));
    top = std::max<int>(top, levels.pixels[i]);
  }
  EXPECT_EQ(top, 64);
  // A blank renders an empty box; a code without a character renders nothing.
  EXPECT_EQ(kit::RenderGlyphLevels(font, 0x8140, &levels), 0);
  EXPECT_EQ(levels.width * levels.height, 0);
  EXPECT_EQ(kit::RenderGlyphLevels(font, 0x817F, &levels), -1);
  kit::CloseFont(font);
}

TEST(TextGlyphRender, KanjiSitsInsideItsCell) {
  UseFont();
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  ASSERT_EQ(kit::FontFamily(gText.font), "IPAMincho");
  const int w = gText.cellWidth, h = gText.cellHeight;
  const uint8_t* cell = GlyphCell(kKan);
  ASSERT_NE(cell, nullptr);
  Box b = CoverageBox(cell, w, h);
  ASSERT_FALSE(b.empty());
  // About one em of ink, with room for the halo on every side.
  EXPECT_GE(b.right - b.left + 1, 16);
  EXPECT_GE(b.bottom - b.top + 1, 16);
  EXPECT_GE(b.top, 4);
  EXPECT_LE(b.bottom, h - 5);
  EXPECT_LE(b.right, w - 5);
  // Placed by the outline's metrics: top row at ascent - origin y + 6.
  kit::GlyphImage g;
  ASSERT_EQ(kit::RenderGlyphLevels(gText.font, kKan, &g), 0);
  int firstInkRow = 0;
  while (std::all_of(g.pixels.begin() + firstInkRow * g.width, g.pixels.begin() + (firstInkRow + 1) * g.width,
                     [](uint8_t v) { return v == 0; })) {
    ++firstInkRow;
  }
  EXPECT_EQ(b.top, g.ascent - g.originY + 6 + firstInkRow);
  int firstInkColumn = g.width;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (g.pixels[y * g.width + x] != 0) firstInkColumn = std::min(firstInkColumn, x);
    }
  }
  EXPECT_EQ(b.left, g.originX + firstInkColumn);
  // Stored coverage is four per level, 255 for full.
  for (int i = 0; i < w * h; ++i) ASSERT_TRUE(cell[i] == 255 || cell[i] % 4 == 0) << int(cell[i]);
  EXPECT_NE(std::find(cell, cell + w * h, 255), cell + w * h);
  // The halo surrounds the character and leaves the cell's edge alone (a
  // character at x = 1 loses its halo on the left).
  const uint8_t* halo = cell + w * h;
  Box hb = CoverageBox(halo, w, h);
  EXPECT_LT(hb.top, b.top);
  EXPECT_GT(hb.bottom, b.bottom);
  EXPECT_LE(hb.left, b.left);
  EXPECT_GT(hb.right, b.right);
  for (int x = 0; x < w; ++x) EXPECT_EQ(halo[x] | halo[(h - 1) * w + x], 0);
  for (int y = 0; y < h; ++y) EXPECT_EQ(halo[y * w] | halo[y * w + w - 1], 0);
  // The pixel rule: white coverage, halo as alpha.
  std::vector<uint32_t> px = GlyphCellPixels(kKan);
  ASSERT_EQ(px.size(), size_t(w * h));
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(px[i], cell[i] * 0x010101u | uint32_t(halo[i]) << 24);
  EXPECT_TRUE(GlyphCellPixels(0x10).empty());
  ResetText();
}

TEST(TextGlyphRender, FontYAdjMovesUpBoldThickens) {
  UseFont();
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  Box plain = CellBox(kKan);
  UseFont(2, 3);
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  Box raised = CellBox(kKan);
  EXPECT_EQ(raised.top, plain.top - 3);
  EXPECT_EQ(raised.left, plain.left);
  UseFont(2, 0, 1);
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  Box bold = CellBox(kKan);
  EXPECT_GT(bold.total, plain.total * 11 / 10);
  ResetText();
}

TEST(TextGlyphRender, ExtensionCharactersRender) {
  UseFont();
  for (unsigned code : {0x8740u /* ① */, 0x8754u /* Ⅰ */, 0xED40u /* 纊 */, 0x41u, 0xB1u /* ｱ */}) {
    ASSERT_EQ(RenderGlyph(code, 0), 0) << std::hex << code;
    EXPECT_FALSE(CellBox(code).empty()) << std::hex << code;
  }
  // No character at 0x817F and no cell at 0xF040: nothing drawn.
  ASSERT_EQ(RenderGlyph(0x817F, 0), 0);
  EXPECT_TRUE(CellBox(0x817F).empty());
  EXPECT_EQ(RenderGlyph(0xF040, 0), -1);
  ResetText();
}

TEST(TextGlyphRender, PrimitiveDrawsPlainCoverageAtThePen) {
  UseFont();
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  Box outline = CellBox(kKan);
  UseFont(2, 5, 0, 1);  // FONT_Y_ADJ plays no part in plain drawing
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  Box plain = CellBox(kKan);
  EXPECT_EQ(plain.top, outline.top - 6);
  const uint8_t* cell = GlyphCell(kKan);
  int unquantised = 0;
  for (int i = 0; i < gText.cellWidth * gText.cellHeight; ++i) unquantised += cell[i] % 4 != 0 && cell[i] != 255;
  EXPECT_GT(unquantised, 0);
  ResetText();
}

TEST(TextGlyphRender, SizedGlyphHasItsOwnBuffer) {
  UseFont();
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  std::vector<uint8_t> before(GlyphCell(kKan), GlyphCell(kKan) + gText.glyphBytes);
  ASSERT_EQ(RenderGlyph(kKan, 40), 0);
  EXPECT_EQ(gText.sizedWidth, 52);
  EXPECT_EQ(gText.sizedHeight, 60);
  ASSERT_EQ(gText.sizedGlyph.size(), size_t(2 * 52 * 60));
  Box big = CoverageBox(gText.sizedGlyph.data(), 52, 60);
  ASSERT_FALSE(big.empty());
  EXPECT_GE(big.right - big.left + 1, 32);
  EXPECT_NE(CoverageBox(gText.sizedGlyph.data() + 52 * 60, 52, 60).total, 0);
  // The atlas cell is untouched, and the next atlas glyph is back at FontSize.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), GlyphCell(kKan)));
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), GlyphCell(kKan)));
  ResetText();
}

TEST(TextGlyphRender, HeartReplacesTheDiamond) {
  UseFont();
  ASSERT_EQ(RenderGlyph(kHeartCode, 0), 0);
  std::vector<uint8_t> diamond(GlyphCell(kHeartCode), GlyphCell(kHeartCode) + gText.glyphBytes);
  Box diamondBox = CellBox(kHeartCode);
  UseFont(2, 0, 0, 0, 1);
  ASSERT_EQ(RenderGlyph(kHeartCode, 0), 0);
  const uint8_t* cell = GlyphCell(kHeartCode);
  EXPECT_FALSE(std::equal(diamond.begin(), diamond.end(), cell));
  Box heart = CellBox(kHeartCode);
  ASSERT_FALSE(heart.empty());
  // Resampled into the diamond's box, from row 4 down.
  EXPECT_GE(heart.top, 4);
  EXPECT_LE(heart.bottom, 4 + diamondBox.bottom - diamondBox.top);
  EXPECT_GE(heart.left, diamondBox.left);
  EXPECT_LE(heart.right, diamondBox.right);
  // Other codes are not affected by the option.
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  Box kan = CellBox(kKan);
  UseFont();
  ASSERT_EQ(RenderGlyph(kKan, 0), 0);
  EXPECT_EQ(CellBox(kKan).total, kan.total);
  ResetText();
}
