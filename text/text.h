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
constexpr int kFontsetStampOffset = 2 + kFontsetNameBytes;  // six bytes of glyph settings, below
constexpr int kHeartSize = 64;
constexpr int kMaxFontSize = 128;  // larger sized text is not drawn
// The atlas holds 9264 cells of 2 x (size + 12) x (size + 22) bytes and is
// written to the game folder: beyond this size (121 MB) there is no atlas.
constexpr int kMaxAtlasFontSize = 64;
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
  uint32_t faceStamp = 0;       // hash of the face the name resolves to, 0 none
  bool faceStampKnown = false;  // faceStamp was asked for this font choice

  // The _FONTSET.TVO image: 128-byte header, then the cells. Kept whole so
  // loading and writing the file copy nothing.
  std::vector<uint8_t> fontset;
  std::string atlasPath = "_FONTSET.TVO";
  // Where the atlas is kept when the game folder cannot be written (an
  // installed game); "" when it can. The game folder's own file still wins.
  std::string atlasCachePath;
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
// 1..kMaxAtlasFontSize leaves the cell size 0: no atlas, nothing drawn.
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
// Stores the font settings, renders the atlas and writes _FONTSET.TVO
// (to atlasCachePath when that is set, making its folder).
// 0 done, 1 the atlas is ready but the file could not be written, -1 no font.
int BuildGlyphAtlas();
// Uses _FONTSET.TVO when its header matches the cell size, the font name and
// the other settings that change the glyphs (boldness, heart, Y adjustment,
// plain rendering and the installed face the name resolves to) and it holds
// the whole atlas; else the same from atlasCachePath when that is set;
// otherwise BuildGlyphAtlas. 0 loaded, 1 built (the file written or not),
// -1 no font.
int LoadOrBuildAtlas();
// The reading half of LoadOrBuildAtlas: takes gText.atlasPath when it is a
// regular file whose header matches and which holds at least the whole
// atlas (only those bytes are read). 0 loaded, -1 not.
int LoadAtlasFile();

// ---------------------------------------------------------------------------
// Message glyphs and the page. A page of the message window is a list of
// glyphs, each with its own kit image (hiragana share 83 ready-made ones)
// and its own appear counter; the lines that made it go to the backlog when
// the page closes.

constexpr int kPageGlyphs = 2000;
constexpr int kHiraganaImages = 83;
constexpr unsigned kHiraganaFirst = 0x829F;
constexpr int kBacklogLimit = 300;  // above this many records ...
constexpr int kBacklogDrop = 50;    // ... the oldest 50 go

struct MessageGlyph {
  unsigned code = 0;
  int x = 0, y = 0;        // relative to the text area
  uint32_t colour = 0;     // 0xRRGGBB (a top byte is ignored)
  int counter = 0;         // > 255 waiting, 1..255 appearing, 0 shown
  int speed = 0;
  int hiragana = 0;        // 1..83: the shared image; 0: soft and image below
  int soft = -1;
  int image = -1;
};

// One closed page as the backlog keeps it.
struct BacklogRecord {
  std::string text;        // lines joined by "\n", codes and voice marks cut out
  std::string background;  // name, or "name,zoom,x,y" while zoomed
  std::string sprites;     // rule-mode sprite names + "," + line of the last SPR, or ""
  std::string speaker;     // speaker + "," + voices
};

// What the picture layers report for a backlog record; the graphics unit
// installs the source, without one both stay empty.
using BacklogSceneFn = void (*)(std::string* background, std::string* sprites);

struct PageState {
  std::vector<std::string> lines;
  std::string pendingLine;
  int layoutIndex = 1;     // 1-based byte position in the last line
  int revealing = 0;
  int column = 0, row = 0; // half-width columns
  MessageGlyph glyphs[kPageGlyphs];
  int glyphCount = 0;
  int revealClock = 0;
  int revealStep = 0;
  uint32_t textColour = 0xFFFFFF;
  std::string speakerName;
  int speakerShown = 0;    // 0 none, 1 shown, 2 shown until the next line starts
  int speakerSoft = -1, speakerImage = -1;
  std::string pageSpeaker, pageVoices;
  int charsForAuto = 0;
  int lastSprLine = 0;     // LastSprLine: the SPR command's line, for the backlog

  int hiraganaSoft[kHiraganaImages];
  int hiraganaImage[kHiraganaImages];

  BacklogRecord backlog[kBacklogLimit + 1];
  int backlogCount = 0;
  BacklogSceneFn sceneSource = nullptr;

  PageState() {
    for (int i = 0; i < kHiraganaImages; ++i) hiraganaSoft[i] = hiraganaImage[i] = -1;
  }
};
extern PageState gPage;

// Frees every image of the page and the hiragana and clears the page state
// (the backlog and the scene source too).
void ResetPage();

// 0 the 83 shared hiragana images (and an empty glyph list), 1 only their
// kit images again, 2 soft and kit images again (after a font change).
void PrepareHiragana(int mode);
// Appends a glyph with the appear counter its speed gives (below 255: the
// reveal clock moves on). Codes below 0x20 add nothing, nor do codes without
// a cell or a full page. 0 added, -1 not.
int AddGlyph(unsigned code, uint32_t colour, int x, int y, int speed);
// Frees the kit and soft images of the page's glyphs; the count becomes 0.
void FreeGlyphs();
// Per frame: advances the counters and draws the page with effect S23 at
// textOpacity; the window and text area position come from S184..S187.
void DrawGlyphs(int textOpacity);

// Text drawn into soft images, OR-ed in with the halo as alpha.
int VisibleLength(const std::string& text);
void DrawTextInto(const std::string& text, int x, int y, int pitch, int softImage);
void DrawTextColoured(const std::string& text, int x, int y, int pitch, int softImage, uint32_t colour);
// Captions of the engine's own menus: letters rendered at `size` in one
// colour, their coverage as alpha and no halo (a dark halo under dark
// letters blurs them at menu sizes). Drawn over a clear picture.
void DrawCaptionText(const std::string& text, int x, int y, int size, int softImage, uint32_t colour);
void DrawTextCentred(const std::string& text, int y, int pitch, uint32_t colour, int softImage);
void DrawSizedText(const std::string& text, int x, int y, int pitch, int size, uint32_t colour, int softImage);

// ---- Page layout -------------------------------------------------------------
// The player's names for "＄０".."＄３" and "$0".."$3".
std::string SubstituteNames(const std::string& text);
// Lays out PendingLine (set by the interpreter with TextColour) into the page.
void ShowTextLine();
// Lays out lines at once, all shown, from the page's top; stops at the last row.
void LayoutLines(uint32_t colour, const std::vector<std::string>& lines);
// Ends the page: glyphs freed, the backlog record written while playing.
void ClosePage();
// A new play-through: no backlog records and no message lines.
void ClearBacklogRecords();
void SetSpeakerName(const std::string& name, uint32_t colour);
// Every glyph shown at once.
void CompleteReveal();
// Auto mode: sets the countdown for chars characters and returns it; off:
// returns chars.
int AutoWaitFrames(int chars);
// May the character (one byte, or lead << 8 | trail) not start a row?
bool NoLineStart(unsigned code);
// The text speed in effect: 255 shows text at once.
int TextSpeed();

// The text font the settings ask for now (the game's defaults with the
// player's font name, bold and adjustments).
TextFontConfig CurrentTextFontConfig();
