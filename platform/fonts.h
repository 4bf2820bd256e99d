// Fonts: fontconfig finds them, FreeType renders them. Family names are
// Shift-JIS game texts; the names a Windows game asks for ("ＭＳ 明朝",
// "ＭＳ ゴシック", "メイリオ") are sent to installed Japanese fonts by the
// alias rules this unit loads on top of the system configuration.
//
// Handles are 32-bit integers, -1 for none. Results: 0 success, -1 failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Loads the system font configuration plus our alias rules. Called by every
// function below on first use; safe to call again. fontconfig itself honours
// FONTCONFIG_FILE, which is how tests hand the engine a font list of their
// own.
int InitFonts();

// Installed families usable for Japanese text: they cover kana and kanji,
// have a name (or another name of the same family) with at least one
// double-byte character, and do not start with "@". The double-byte name is
// the one returned, in Shift-JIS, each family once.
std::vector<std::string> InstalledJapaneseFonts();

// The installed family (UTF-8, its first name) that a Shift-JIS family name
// resolves to; "" when nothing matches.
std::string ResolveFontFamily(const std::string& sjisFamily);

// What tells apart the face OpenFont would open for the name and boldness:
// its file, its index in the file and its version, as one text; "" when no
// installed font covers Japanese.
std::string FontFaceKey(const std::string& sjisFamily, int bold);

// Opens the font a family name resolves to with an em of pixelSize pixels.
// bold != 0 thickens the outlines when the font has no bold face of its own.
// A name that resolves to a font without Japanese falls back to a Japanese
// font of the same kind.
int OpenFont(const std::string& sjisFamily, int pixelSize, int bold);
int CloseFont(int font);
int SetFontPixelSize(int font, int pixelSize);
// Text ascent in pixels at the current size (the font's Windows ascent).
int FontAscent(int font);
// The family the handle really uses (UTF-8, first name), "" for a bad handle.
std::string FontFamily(int font);

// One rendered character: a box of width x height bytes (pitch = width), its
// left edge originX pixels right of the pen and its top row originY pixels
// above the baseline, as Windows glyph outlines report them.
struct GlyphImage {
  int width = 0;
  int height = 0;
  int originX = 0;
  int originY = 0;
  int ascent = 0;               // the font's ascent at the size rendered
  std::vector<uint8_t> pixels;  // width * height, reused between calls
};

// The outline of a Shift-JIS character code (one byte, or lead << 8 | trail)
// as grey levels 0..64, the 65 levels of a Windows grey outline. -1 when the
// code does not convert or the font has no outline for it; a blank gives 0
// with an empty box.
int RenderGlyphLevels(int font, unsigned code, GlyphImage* out);
// Plain rendering for FONT_PRIMITIVE: coverage 0..255, not quantised.
int RenderGlyphCoverage(int font, unsigned code, GlyphImage* out);

// Coverage 0..255 to the 65 grey levels, rounding to nearest.
inline int CoverageToLevel(int coverage) { return (coverage * 64 + 127) / 255; }

// The Unicode code point of a Shift-JIS code through code page 932, or -1.
int SjisCodeToCodePoint(unsigned code);

}  // namespace kit
