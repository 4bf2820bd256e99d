// Text: the font, the glyph atlas and its file _FONTSET.TVO. Every character
// the engine draws comes from one pre-rendered cell of the atlas: a coverage
// plane (the white character) and a halo plane (its blurred black outline).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts.h"

constexpr int kGlyphCells = 9264;
constexpr int kFontsetHeaderBytes = 128;
constexpr int kFontsetNameBytes = 120;
constexpr int kHeartSize = 64;
constexpr int kMaxFontSize = 128;  // larger text sizes get no atlas
constexpr unsigned kHeartCode = 0x819F;  // ◆, drawn as the heart when the game asks

// Writers of the settings store; the shell passes kit::RegWriteText and
// kit::RegWriteInt with the game's key path.
using RegTextWriteFn = int (*)(const std::string& keyPath, const std::string& name, const std::string& value);
using RegIntWriteFn = int (*)(const std::string& keyPath, const std::string& name, int value);

// What start-up knows about the font: bytes 516, 517, 518 and 612 of
// _CONFIG.TVO and the FONT_* values of the settings store.
struct TextFontConfig {
  int defaultFont = 0;       // 0 "ＭＳ 明朝", 1 "ＭＳ ゴシック", else none
  int preferMeiryo = 0;      // "メイリオ" wins when installed
  int baseSize = 0;
  int heart = 0;
  std::string fontNameSetting;  // FONT_NAME, Shift-JIS; empty takes the default
  int fontBold = 0;
  int fontAdj = 0;
  int fontYAdj = 0;
  int fontPrimitive = 0;
};

struct TextState {
  std::string fontName;  // Shift-JIS, asked of the font layer and kept in the file header
  int fontBold = 0;
  int fontAdj = 0;
  int fontYAdj = 0;
  int fontPrimitive = 0;
  int heart = 0;
  int fontSize = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int glyphBytes = 0;

  int font = -1;        // kit font at the size last asked for
  bool meiryo = false;  // the font really is Meiryo: glyphs move up by its shift

  // The _FONTSET.TVO image: 128-byte header, then the cells. Kept whole so
  // loading and writing the file copy nothing.
  std::vector<uint8_t> fontset;
  std::string atlasPath = "_FONTSET.TVO";
  int atlasBuilds = 0;  // how often the atlas was rendered (a loaded file does not count)

  // RenderGlyph with a size: (size + 12) x (size + 20), coverage plane then halo plane.
  std::vector<uint8_t> sizedGlyph;
  int sizedWidth = 0;
  int sizedHeight = 0;

  std::string settingsKey;
  RegTextWriteFn writeText = nullptr;
  RegIntWriteFn writeInt = nullptr;

  kit::GlyphImage scratch;
  std::vector<uint8_t> haloScratch;
};
extern TextState gText;

void ResetText();

// The default font: byte 516 picks mincho or gothic, byte 517 prefers
// Meiryo when it is among the installed fonts. "" for none.
std::string DefaultFontName(int defaultFont, int preferMeiryo, const std::vector<std::string>& installed);
// Start-up: the font name (FONT_NAME over the default), FontSize and the
// cell size. Closes a font opened for an earlier choice. A FontSize outside
// 1..kMaxFontSize leaves the cell size 0: no atlas, nothing drawn.
void SetTextFont(const TextFontConfig& config);
// Cell size for a font size: CellWidth, CellHeight and GlyphBytes.
void CellSizeFor(int fontSize, int* cellWidth, int* cellHeight, int* glyphBytes);

// The atlas cell of a character code (one byte, or lead << 8 | trail); -1
// when the code has none.
int CellIndex(unsigned code);
// The code's cell in the atlas, or nullptr.
const uint8_t* GlyphCell(unsigned code);
// A cell as 32-bit pixels (0xAARRGGBB): white where the character is, black
// with the halo as alpha around it. Empty when the code has no cell.
std::vector<uint32_t> GlyphCellPixels(unsigned code);

// One 3 x 3 pass of the halo filter with strength k; the outermost rows and
// columns of out are 0. Needs width, height >= 1.
void HaloPass(const uint8_t* in, uint8_t* out, int width, int height, int k);
// The halo plane of a cell from its coverage plane (F512, then F384 three times).
void MakeHalo(const uint8_t* coverage, uint8_t* halo, int width, int height, std::vector<uint8_t>* scratch);

// The heart sign: 64 x 64 grey levels 0..64, rows from the top.
const uint8_t* HeartLevels();

// Renders one character: size 0 into its atlas cell, otherwise into
// gText.sizedGlyph at that font size. 0 done (an empty cell for characters
// without an outline), -1 when the code has no cell or no font could be opened.
int RenderGlyph(unsigned code, int size);

// Settings-store writes of BuildGlyphAtlas (FONT_NAME, FONT_BOLD, FONT_ADJ,
// FONT_Y_ADJ) go to these writers under keyPath.
void SetFontSettingsStore(const std::string& keyPath, RegTextWriteFn writeText, RegIntWriteFn writeInt);
// -1 when no store is set.
int StoreFontSettings();

// Renders every cell of the repertoire into a zeroed atlas; -1 without a font.
int RenderGlyphAtlas();
// Stores the font settings, renders the atlas and writes _FONTSET.TVO.
// 0 done, 1 the atlas is ready but the file could not be written, -1 no font.
int BuildGlyphAtlas();
// Uses _FONTSET.TVO when its header matches the cell size and font name and
// it holds the whole atlas; otherwise BuildGlyphAtlas. 0 loaded, 1 built
// (the file written or not), -1 no font.
int LoadOrBuildAtlas();
