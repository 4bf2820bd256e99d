/*
 * Runs the configuration screen over a table of items in gGlobal.configItems, each with a kind (0
 * means absent) and a screen rectangle. Each frame ConfigHitTest records the pointed item as index
 * + 1 in hit (0 for none) and the step-button part in hitPart; ConfigClick then acts on that
 * through ItemAction, which writes the script's G variables, and DrawConfigScreen draws the
 * selected looks from those variables over the page pictures. OpenConfigScreen snapshots the G
 * table so a cancel in CloseConfigScreen can put every value back. While the font chooser is open,
 * it takes over the hit test, the click and the drawing.
 */
#include "screens/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "archive/file.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/fonts.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "screens/layout.h"
#include "screens/save.h"
#include "screens/screen_mode.h"
#include "screens/system.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/win.h"

// The one screen state: open flag, page pictures, hit and drag state, the G snapshot and the font
// chooser.
ConfigScreenState gConfigScreen;
ConfigHooks gConfigHooks;

namespace {

// Items with a meaning of their own.
constexpr int kItemVoiceTest = 28;
constexpr int kItemOpacity = 29;
constexpr int kItemFont = 30;
constexpr int kItemOk = 64;
constexpr int kItemCancel = 65;
constexpr int kItemDefault = 66;
constexpr int kItemToTitle = 67;
constexpr int kItemQuit = 68;
constexpr int kItemAutoBar = 71;
constexpr int kItemTextBar = 81;
constexpr int kItemSample = 82;
constexpr int kItemTint = 83;
constexpr int kItemEffectTest = 87;
constexpr int kItemLoopTest = 88;
constexpr int kItemCharacterLast = 227;

// The font chooser's geometry.
constexpr int kFontRows = 16;
constexpr int kFontRowHeight = 20;
constexpr int kFontColumnWidth = 200;
constexpr int kFontHeader = 32;
constexpr int kFontTextSize = 16;
constexpr uint32_t kFontPanelColour = 0xD0404040;  // red, green, blue 64 at alpha 208
constexpr uint32_t kFontPointed = 0xFFFFFF00, kFontChosen = 0xFF00FF00, kFontPlain = 0xFFD0D0D0;
constexpr int kBoldX = 250, kApplyX = 290, kPrevX = 356, kNextX = 374;

ConfigItem& Item(int i) { return gGlobal.configItems[i]; }
// An index outside 0..kConfigItems-1 counts as absent, so callers may pass computed item numbers
// unchecked.
bool Present(int i) { return i >= 0 && i < kConfigItems && gGlobal.configItems[i].kind != 0; }
const GameConfig& Cfg() { return gGlobal.config; }
bool TenChannel() { return Cfg().tenChannelVolumes != 0; }

// Half-open: the right and bottom edges are outside, so neighbouring items that share an edge
// never both match.
bool InRect(const Rect16& r, int x, int y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

// Leaves -1 behind, so a second call on the same handle deletes nothing.
void FreeImage(int* image) {
  if (*image >= 0) kit::DeleteImage(*image);
  *image = -1;
}

// Returns -1 when the picture cannot be loaded, leaving *width untouched; otherwise the kit image
// made from it, and the soft image is always deleted.
int ImageOf(const std::string& name, int* width = nullptr) {
  int soft = LoadImageQuiet(name);
  if (soft < 0) return -1;
  if (width != nullptr) {
    int h = 0;
    kit::GetSoftImageSize(soft, width, &h);
  }
  int image = kit::CreateImageFromSoftImage(soft);
  kit::DeleteSoftImage(soft);
  return image;
}

// The rectangle of a step button (1 first, 2 second) of a kind-2 item.
Rect16 StepRect(int item, int part) {
  const GameConfig& c = Cfg();
  const Rect16& r = Item(item).rect;
  Rect16 s;
  // The step buttons sit at fixed offsets from the item's top-left corner; e.g. left 100,
  // stepButton1Dx 10 and width 16 give the first button x 110..125.
  s.left = r.left + (part == 1 ? c.stepButton1Dx : c.stepButton2Dx);
  s.top = r.top + (part == 1 ? c.stepButton1Dy : c.stepButton2Dy);
  s.right = s.left + c.stepButtonWidth;
  s.bottom = s.top + c.stepButtonHeight;
  return s;
}

// FILTER_PAGE: the character controls have a page of their own.
bool CharacterPage() { return gGlobal.configItems[kItemFilterPage].kind != 0; }

// Character controls run from kItemCharacterVolume up to 226; 227 is not one of them.
bool CharacterItem(int i) { return i >= kItemCharacterVolume && i <= kItemCharacterLast - 1; }

// With a character page, character controls answer only there and the rest
// only on the main page.
bool ReachableNow(int i) {
  if (!CharacterPage()) return true;
  if (i == kItemFilterPage) return true;
  // The two booleans must agree: a character control is reachable only while the character page is
  // shown, and any other item only while it is not.
  return CharacterItem(i) == (gConfigScreen.characterPageShown != 0);
}

// Bars drawn in steps (volumeKnob nonzero) have no knob, so the slider maps the pointer over the
// whole bar width.
int KnobWidthForBars() { return gLayout.volumeKnob != 0 ? 0 : gConfigScreen.knobWidth; }

// After a mute switch: muted channels stop and unmuted ones come back.
// Only then, since bringing the music back starts its track again.
void ApplySound() {
  ApplyVolumes();
  ReapplyMutes();
}

// The mute switches of both layouts, to tell whether they changed.
uint64_t MuteSwitches() {
  const int32_t* g = gScript.vars.g;
  // Widened to 64 bits so that G81's 32 channel bits and the five flags fit together.
  uint64_t bits = static_cast<uint32_t>(g[81]);
  // Shifts in G53, then G95..G98 one bit each; e.g. G81 = 3, G53 = 1 and the others 0 give
  // 3→7→14→28→56→112.
  for (int n : {53, 95, 96, 97, 98}) bits = bits << 1 | (g[n] != 0 ? 1u : 0u);
  return bits;
}

// The images of the page shown (main page "sys_cfg", character page "sys_pv").
void LoadPageImages() {
  // Frees the old page first, so swapping pages does not keep both sets; a missing "4" picture
  // leaves pointed at -1 and PointedAt falls back.
  ConfigScreenState& s = gConfigScreen;
  FreeImage(&s.background);
  FreeImage(&s.highlighted);
  FreeImage(&s.pointed);
  const bool character = s.characterPageShown != 0;
  s.background = ImageOf(character ? "sys_pv1" : "sys_cfg1");
  s.highlighted = ImageOf(character ? "sys_pv2" : "sys_cfg2");
  s.pointed = ImageOf(character ? "sys_pv4" : "sys_cfg4");
}

void FreeImages() {
  ConfigScreenState& s = gConfigScreen;
  for (int* image : {&s.background, &s.highlighted, &s.knob, &s.pointed, &s.sample}) FreeImage(image);
  for (int& h : s.hover) FreeImage(&h);
}

// 0 means the option has no linked variable; OpenConfigScreen and CloseConfigScreen skip those.
int LinkedVariable(int k) { return Cfg().linkedVariables[k]; }

// Character c and every character defined to follow it.
template <typename F>
void ForCharacterAndFollowers(int c, F f) {
  // Only one level: a character following a follower of c is not reached; character 0 and below
  // take no followers.
  f(c);
  if (c <= 0) return;
  for (int d = 0; d < kVoicePatternRows; ++d) {
    if (d != c && gLayout.flt[d].present && gLayout.flt[d].follows == c) f(d);
  }
}

void SetBit(int n, int bit, bool on) {
  // Works on the unsigned value so that bit 31 can be set and cleared without signed overflow.
  uint32_t v = static_cast<uint32_t>(G(n));
  if (on) v |= 1u << bit;
  else v &= ~(1u << bit);
  G(n) = static_cast<int32_t>(v);
}
bool Bit(int n, int bit) { return (static_cast<uint32_t>(G(n)) >> bit) & 1u; }

const std::string& TestName(int k) { return gLayout.volTest[k].name; }

void SwapPage() {
  ConfigScreenState& s = gConfigScreen;
  s.characterPageShown = s.characterPageShown ? 0 : 1;
  // Clears the pointed item so that an item of the old page is not acted on or drawn before the
  // next hit test.
  s.hit = 0;
  s.hitPart = 0;
  LoadPageImages();
}

// What the message-window sample shows the window over. The tint is the
// window picture's own (RetintWindow), drawn over it.
void MakeSample() {
  FreeImage(&gConfigScreen.sample);
  const int soft = LoadImageQuiet("sys_cfg_sample");
  if (soft < 0) return;
  gConfigScreen.sample = kit::CreateImageFromSoftImage(soft);
  kit::DeleteSoftImage(soft);
}

// The message window's picture (which the sample shows) takes the new tint
// at once.
void RetintWindow() {
  // Only a window picture that loaded (0) is used to rebuild the window images.
  if (LoadWindowPicture(1) == 0) RebuildWindowImages(0);
}

// Dispatches on item ranges in this order; the BarVariable branch runs before the later ranges, so
// any item that maps to a variable is handled as a bar.
void ItemAction(int i) {
  ConfigScreenState& s = gConfigScreen;
  // Stores i's offset from the first item of its group: 0 for the first button of a pair, 1 for
  // the second.
  auto pair = [&](int first, int g) { G(g) = i - first; };
  if (i >= 0 && i <= 2) {
    ConfigSetScreenMode(i);
    s.clickLock = kModeClickLockFrames;
  } else if (i >= 3 && i <= 10) {
    // Items 3..10 are four pairs for G61..G64; e.g. i = 6 gives group 1, first item 5, so G62 = 1.
    pair(3 + (i - 3) / 2 * 2, 61 + (i - 3) / 2);
  } else if (i >= 11 && i <= 13) {
    G(65) = i - 11;
  } else if (i >= 14 && i <= 18) {
    G(66) = i - 14;
  } else if (i >= 19 && i <= 22) {
    // Items 19..22 flip G95..G98 between 0 and 1.
    G(95 + i - 19) = G(95 + i - 19) != 0 ? 0 : 1;
    ApplySound();
  } else if (BarVariable(i) >= 0) {
    const int g = BarVariable(i);
    // SliderValue reads hitPart and the pointer x: a step button moves the value by kStepAmount,
    // and the bar body takes the pointer's position.
    const int value = SliderValue(i, G(g));
    if (i >= kItemCharacterVolume && i < kItemCharacterVolume + kVoicePatternRows)
      ForCharacterAndFollowers(i - kItemCharacterVolume, [&](int c) { G(10 + c) = value; });
    else G(g) = value;
    // Items 84..86 are the window tint bars (G48, G47, G46), which change the window picture the
    // sample shows.
    if (i >= 84 && i <= 86) RetintWindow();
    ApplyVolumes();
  } else if (i == kItemVoiceTest) {
    const std::string& first = gLayout.flt[0].name;
    PlayVoice(first.empty() ? std::string("CV_TEST") : first + "_TEST");
  } else if (i == kItemFont) {
    OpenFontChooser();
  } else if (i == 31) {
    G(68) = G(68) != 0 ? 0 : 1;
  } else if (i >= 32 && i <= 47) {
    // Items 32..47 flip bits 0..15 of G70.
    SetBit(70, i - 32, !Bit(70, i - 32));
    ApplyVolumes();
  } else if (i >= 48 && i <= 63) {
    // Four groups of four radio buttons for G86..G89; e.g. i = 57 gives G88 = 1.
    G(86 + (i - 48) / 4) = (i - 48) % 4;
  } else if (i == kItemOk || (i >= 69 && i <= 70)) {
    CloseConfigScreen(false);
  } else if (i == kItemCancel) {
    CloseConfigScreen(true);
  } else if (i == kItemDefault) {
    ResetConfigDefaults();
  } else if (i == kItemToTitle || i == kItemQuit) {
    CloseConfigScreen(false);
    // The screen closes first, keeping the settings, then asks for confirmation: code 3 to go back
    // to the title, code 2 to quit.
    ShowConfirm(ConfirmText(i == kItemToTitle ? 3 : 2), i == kItemToTitle ? 3 : 2);
  } else if (i == 72) {
    G(59) = G(59) != 0 ? 0 : 1;
  } else if (i >= 73 && i <= 80) {
    // Items 73..80 are pairs for G54..G57; only the G57 pair (79, 80) changes the volumes at once.
    pair(73 + (i - 73) / 2 * 2, 54 + (i - 73) / 2);
    if (i >= 79) ApplyVolumes();
  } else if (i == kItemTint) {
    G(49) = G(49) != 0 ? 0 : 1;
    RetintWindow();
  } else if (i == kItemEffectTest) {
    PlayEffect("SE_TEST");
  } else if (i == kItemLoopTest) {
    PlayLoopEffect("LPSE_TEST", 0);
  } else if (i == kItemFilterPage) {
    SwapPage();
  } else if (i >= kItemTextSpeed && i < kItemTextSpeed + kSpeedButtons) {
    G(58) = i - kItemTextSpeed;
  } else if (i >= kItemAutoSpeed && i < kItemAutoSpeed + kSpeedButtons) {
    G(69) = i - kItemAutoSpeed;
  } else if (i >= kItemCharacterTest && i < kItemCharacterTest + kVoicePatternRows) {
    const std::string& name = gLayout.flt[i - kItemCharacterTest].name;
    if (!name.empty()) PlayVoice(name + "_TEST");
  } else if (i >= kItemCharacterOn && i <= kItemCharacterLast) {
    // Two items per character, on then off; e.g. kItemCharacterOn + 5 is character 2 switched off,
    // which sets bit 2 of G45.
    const bool off = (i - kItemCharacterOn) % 2 == 1;
    ForCharacterAndFollowers((i - kItemCharacterOn) / 2, [&](int c) { SetBit(45, c, off); });
    ApplyVolumes();
  } else if (i >= 228 && i <= 229) {
    pair(228, 60);
  } else if (i == 230) {
    G(53) = G(53) != 0 ? 0 : 1;
    ApplySound();
  } else if (i >= 231 && i <= 232) {
    pair(231, 52);
  } else if (i >= 233 && i <= 234) {
    pair(233, 82);
  } else if (i >= kItemChannelMute && i < kItemChannelMute + 2 * kVolumeChannels) {
    // Two items per channel: the second always clears the channel's bit in G81; the first sets it
    // when its partner exists, and flips it when it stands alone.
    const int ch = (i - kItemChannelMute) / 2;
    if ((i - kItemChannelMute) % 2 == 1) SetBit(81, ch, false);
    else if (Present(i + 1)) SetBit(81, ch, true);
    else SetBit(81, ch, !Bit(81, ch));
    ApplySound();
  } else if (i >= kItemSoundTest && i < kItemSoundTest + kSoundTests) {
    // Sound tests 0..4: voice, effect, looping effect, a system sound, and the background voice.
    const int k = i - kItemSoundTest;
    if (k == 0) PlayVoice(TestName(0));
    if (k == 1) PlayEffect(TestName(1));
    if (k == 2) PlayLoopEffect(TestName(2), 0);
    if (k == 3) PlaySystemSound(1);
    if (k == 4) PlayBackgroundVoice(TestName(4));
  }
}

// ---- The font chooser ------------------------------------------------------------

int FontPages() { return FontChooserPages(static_cast<int>(gConfigScreen.font.fonts.size())); }

void LayoutFontChooser() {
  FontChooserState& f = gConfigScreen.font;
  const int n = static_cast<int>(f.fonts.size());
  // With few fonts the panel stays two columns wide (400 pixels), enough for the header buttons
  // that end at x 392; the second column stays empty.
  if (n <= kFontRows) {
    f.columns = 2;
    f.rows = std::max(1, n);
  } else {
    // E.g. 40 fonts give 40 / 16 + 1 = 3 columns of 16 rows, a 600 × 352 panel; 20 fonts give 2
    // columns.
    f.columns = std::min(3, n / kFontRows + 1);
    f.rows = kFontRows;
  }
  f.w = f.columns * kFontColumnWidth;
  f.h = kFontHeader + f.rows * kFontRowHeight;
  // Centred on the screen; a panel wider than the screen gets a negative x.
  f.x = (gGlobal.screenWidth - f.w) / 2;
  f.y = (gGlobal.screenHeight - f.h) / 2;
}

}  // namespace

// Rounds up and keeps at least one page, so an empty list still has page 0; kFontsPerPage + 1
// fonts give 2 pages.
int FontChooserPages(int fontCount) { return std::max(1, (fontCount + kFontsPerPage - 1) / kFontsPerPage); }

int FontChooserCellEntry(int cell) {
  const FontChooserState& f = gConfigScreen.font;
  if (cell < 0 || cell >= f.columns * f.rows) return -1;
  // The cell's index within the page plus the page's first entry; a cell past the last font
  // returns -1.
  const int index = f.page * kFontsPerPage + cell;
  return index < static_cast<int>(f.fonts.size()) ? index : -1;
}

int FontChooserAt(int x, int y, int* button) {
  const FontChooserState& f = gConfigScreen.font;
  *button = 0;
  const int lx = x - f.x, ly = y - f.y;
  if (lx < 0 || ly < 0 || lx >= f.w || ly >= f.h) return -1;
  // The header returns -1 and reports a button: 1 bold (x 250..289), 2 apply (290..351), 3 and 4
  // the page arrows (356..373, 374..391), these last only with more than one page; 352..355 is a
  // gap.
  if (ly < kFontHeader) {
    if (lx >= kBoldX && lx < kApplyX) *button = 1;
    else if (lx >= kApplyX && lx < kPrevX - 4) *button = 2;
    else if (FontPages() > 1 && lx >= kPrevX && lx < kNextX) *button = 3;
    else if (FontPages() > 1 && lx >= kNextX && lx < kNextX + 18) *button = 4;
    return -1;
  }
  // Cells are numbered down each column; e.g. with 16 rows, column 1 row 3 is cell 19.
  const int col = lx / kFontColumnWidth, row = (ly - kFontHeader) / kFontRowHeight;
  if (row >= f.rows) return -1;
  return FontChooserCellEntry(col * f.rows + row);
}

namespace {

void FontChooserHitTest() {
  FontChooserState& f = gConfigScreen.font;
  f.pointed = FontChooserAt(gGamemain.mouseX, gGamemain.mouseY, &f.pointedButton);
}

// Applies the marked font and the bold switch: the settings store keeps
// them and the glyph atlas is built again for them.
void ApplyChosenFont() {
  FontChooserState& f = gConfigScreen.font;
  // When no font was marked (the current one is not in the list), the font name stays as it was.
  if (f.marked >= 0 && f.marked < static_cast<int>(f.fonts.size())) gGlobal.fontName = f.fonts[f.marked];
  gGlobal.fontBold = f.bold;
  SetTextFont(CurrentTextFontConfig());
  // With no glyph data nothing is rebuilt, and the choice is only stored.
  if (gText.glyphBytes <= 0) {  // the game draws no text: nothing to build
    StoreFontSettings();
    return;
  }
  if (BuildGlyphAtlas() == -1) {
    ShowNotice("The chosen font could not be opened.");
    return;
  }
  PrepareHiragana(1);
  RebuildWindowImages(1);
  // The page on screen is drawn again in the new font.
  if (!gPage.lines.empty()) LayoutLines(gPage.textColour, gPage.lines);
}

void FontChooserClick(int buttons) {
  FontChooserState& f = gConfigScreen.font;
  // The right button closes the chooser without applying it.
  if (buttons & 2) {
    CloseFontChooser(false);
    return;
  }
  if (!(buttons & 1)) return;
  int button = 0;
  const int entry = FontChooserAt(gGamemain.mouseX, gGamemain.mouseY, &button);
  // A click on a font only marks it; nothing is applied until the apply button.
  if (entry >= 0) {
    f.marked = entry;
    return;
  }
  switch (button) {
    case 1:
      f.bold = f.bold ? 0 : 1;
      // The bold switch takes effect in gGlobal at once; closing without applying puts savedBold
      // back.
      gGlobal.fontBold = f.bold;
      return;
    case 2: CloseFontChooser(true); return;
    // Page arrows wrap round; e.g. with 3 pages, back from page 0 goes to page 2.
    case 3: f.page = f.page == 0 ? FontPages() - 1 : f.page - 1; return;
    case 4: f.page = f.page + 1 >= FontPages() ? 0 : f.page + 1; return;
  }
  // A left click outside the panel, or on a header gap, closes it without applying.
  CloseFontChooser(false);
}

void DrawFontChooser(int ox, int oy) {
  const FontChooserState& f = gConfigScreen.font;
  // The panel is built again in a fresh soft image every frame and both images are deleted after
  // drawing, so nothing is kept between frames.
  int soft = kit::CreateSoftImage(f.w, f.h);
  if (soft < 0) return;
  if (uint32_t* px = kit::SoftImagePixels(soft)) {
    std::fill(px, px + static_cast<size_t>(f.w) * f.h, kFontPanelColour);
    // A one-pixel white frame: the top and bottom rows here, the left and right columns on the
    // next line.
    for (int x = 0; x < f.w; ++x) px[x] = px[static_cast<size_t>(f.h - 1) * f.w + x] = 0xFFFFFFFF;
    for (int y = 0; y < f.h; ++y) px[static_cast<size_t>(y) * f.w] = px[static_cast<size_t>(y) * f.w + f.w - 1] = 0xFFFFFFFF;
  }
  auto text = [&](const std::string& sjis, int x, int y, uint32_t colour) {
    DrawSizedText(sjis, x, y, kFontTextSize, kFontTextSize, colour, soft);
  };
  text(kit::Sjis("太字"), kBoldX, 6, f.bold ? kFontChosen : (f.pointedButton == 1 ? kFontPointed : kFontPlain));
  text(kit::Sjis("適用終了"), kApplyX, 6, f.pointedButton == 2 ? kFontPointed : kFontPlain);
  if (FontPages() > 1) {
    text(kit::Sjis("←"), kPrevX, 6, f.pointedButton == 3 ? kFontPointed : kFontPlain);
    text(kit::Sjis("→"), kNextX, 6, f.pointedButton == 4 ? kFontPointed : kFontPlain);
  }
  for (int k = 0; k < f.columns * f.rows; ++k) {
    const int index = FontChooserCellEntry(k);
    // Entries are contiguous from the page's first one, so the first empty cell ends the list.
    if (index < 0) break;
    const uint32_t colour = index == f.pointed ? kFontPointed : (index == f.marked ? kFontChosen : kFontPlain);
    text(f.fonts[index], (k / f.rows) * kFontColumnWidth + 8, kFontHeader + (k % f.rows) * kFontRowHeight - 3,
         colour);
  }
  int image = kit::CreateImageFromSoftImage(soft);
  kit::DeleteSoftImage(soft);
  if (image < 0) return;
  kit::SetBlendMode(kit::BlendAlpha, 255);
  kit::DrawImage(ox + f.x, oy + f.y, image, 1);
  kit::DeleteImage(image);
}

// ---- Drawing ---------------------------------------------------------------------

void CopyRect(const Rect16& r, int image, int alpha) {
  // The page pictures line up with the screen: the same rectangle is copied from the picture onto
  // the same place, and empty rectangles draw nothing.
  if (image < 0 || r.right <= r.left || r.bottom <= r.top) return;
  kit::SetBlendMode(kit::BlendAlpha, alpha);
  kit::DrawImageRect(gMakescr.screenOriginX + r.left, gMakescr.screenOriginY + r.top, r.left, r.top,
                     r.right - r.left, r.bottom - r.top, image, 1, 0);
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

void Selected(int i) {
  if (Present(i)) CopyRect(Item(i).rect, gConfigScreen.highlighted, 255);
}

// The pointed-at look: "sys_cfg4", or the highlighted picture at half alpha.
void PointedAt(int i) {
  if (gConfigScreen.pointed >= 0) CopyRect(Item(i).rect, gConfigScreen.pointed, 255);
  else CopyRect(Item(i).rect, gConfigScreen.highlighted, 128);
}

// A toggle's selected look would hide the pointer over it, so the sixteen
// character toggles and item 72 take their pointed-at look after it.
bool PointedAfterSelection(int i) { return (i >= 32 && i <= 47) || i == 72; }

void DrawBar(int item, int value) {
  if (!Present(item)) return;
  const Rect16& r = Item(item).rect;
  value = std::clamp(value, 0, 255);
  const int step = gLayout.volumeKnob;
  if (step != 0) {
    Rect16 fill = r;
    // Stepped bars show a fill from the highlighted picture instead of a knob.
    fill.right = r.left + SteppedFillWidth(value, r.right - r.left, step);
    CopyRect(fill, gConfigScreen.highlighted, 255);
    return;
  }
  if (gConfigScreen.knob < 0) return;
  const int k = gConfigScreen.knobWidth;
  kit::SetBlendMode(kit::BlendAlpha, 255);
  // The knob's x runs over the bar's width less the knob; e.g. a bar 100..300, knob 20, value 128
  // give x = 100 + 128 × 180 / 256 = 190.
  kit::DrawImage(gMakescr.screenOriginX + r.left + value * (r.right - r.left - k) / 256,
                 gMakescr.screenOriginY + r.top, gConfigScreen.knob, 1);
}

void DrawCharacterControls() {
  for (int c = 0; c < kVoicePatternRows; ++c) {
    DrawBar(kItemCharacterVolume + c, G(10 + c));
    // Bit c of G45 set means the character is off, which selects the second item of its pair.
    Selected(kItemCharacterOn + 2 * c + (Bit(45, c) ? 1 : 0));
  }
}

void DrawSample() {
  if (!Present(kItemSample)) return;
  const Rect16& r = Item(kItemSample).rect;
  const int opacity = std::clamp(G(67), 0, 255);
  // Sample type 1 is just the highlighted picture at the window opacity.
  if (gLayout.twSampleType == 1) {
    CopyRect(r, gConfigScreen.highlighted, opacity);
    return;
  }
  // Three pictures at their own sizes, cut to the item: the sample (or, in
  // a game without one, the window picture), the game's window picture in
  // its tint over it at the window opacity, and the name plate at its
  // offset from the window, as the story draws them.
  const int w = r.right - r.left, h = r.bottom - r.top;
  auto part = [&](int image, int x, int y, int alpha) {
    int iw = 0, ih = 0;
    if (image < 0 || kit::GetImageSize(image, &iw, &ih) != 0) return;
    // A negative offset cuts from the picture's own top-left instead; e.g. x = -10 gives sx = 10
    // and dx = 0, and cw and ch keep the part inside the item.
    const int sx = std::max(0, -x), sy = std::max(0, -y), dx = std::max(0, x), dy = std::max(0, y);
    const int cw = std::min(iw - sx, w - dx), ch = std::min(ih - sy, h - dy);
    if (cw <= 0 || ch <= 0) return;
    kit::SetBlendMode(kit::BlendAlpha, alpha);
    kit::DrawImageRect(gMakescr.screenOriginX + r.left + dx, gMakescr.screenOriginY + r.top + dy, sx, sy, cw, ch,
                       image, 1, 0);
  };
  part(gConfigScreen.sample >= 0 ? gConfigScreen.sample : gWin.window.image, 0, 0, 255);
  part(gWin.window.image, 0, 0, opacity);
  // The name plate is drawn only when namePlate is 0, at the offset held in S194 and S195.
  if (gGlobal.config.namePlate == 0) part(gWin.namePlate.image, S(194), S(195), opacity);
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

int ClampedValue(int n, int high) { return std::clamp(static_cast<int>(G(n)), 0, high); }

}  // namespace

// ---------------------------------------------------------------------------
// Bars

int BarVariable(int item) {
  // Items 23..27 are the five volume bars, G90..G94.
  if (item >= 23 && item <= 27) return 90 + item - 23;
  if (item == kItemOpacity) return 67;
  if (item == kItemAutoBar) return 69;
  if (item == kItemTextBar) return 58;
  // The three tint bars run backwards: 84 is G48, 85 is G47 and 86 is G46.
  if (item >= 84 && item <= 86) return 48 - (item - 84);
  if (item >= kItemCharacterVolume && item < kItemCharacterVolume + kVoicePatternRows) return 10 + item - kItemCharacterVolume;
  if (item >= kItemChannelBar && item < kItemChannelBar + kVolumeChannels) return 71 + item - kItemChannelBar;
  return -1;
}

int SliderValueAt(int left, int right, int knobWidth, int part, int x, int value) {
  // Step buttons ignore x and move by kStepAmount, held in 0..255.
  if (part == 1) return std::max(0, value - kStepAmount);
  if (part == 2) return std::min(255, value + kStepAmount);
  const int k = knobWidth;
  // The knob's half-width at each end counts as the end; e.g. left 100, right 300, knob 20: x <
  // 110 gives 0, x ≥ 290 gives 255, and x = 200 gives 90 × 255 / 180 = 127.
  if (x < left + k / 2) return 0;
  if (x >= right - k / 2) return 255;
  const int span = right - left - k;
  // A bar no wider than its knob leaves no span to divide by and reads full.
  if (span <= 0) return 255;
  return std::clamp((x - left - k / 2) * 255 / span, 0, 255);
}

int SliderValue(int item, int value) {
  if (item < 0 || item >= kConfigItems) return value;
  const Rect16& r = Item(item).rect;
  return SliderValueAt(r.left, r.right, KnobWidthForBars(), gConfigScreen.hitPart, gGamemain.mouseX, value);
}

int SteppedFillWidth(int value, int barWidth, int step) {
  if (step <= 0 || value <= 0) return 0;
  // Rounds down to whole steps; e.g. value 100, width 200, step 16 give 78, then 64, and value 1
  // would give 0 but returns 1, so any value above 0 shows.
  const int width = step * ((value * barWidth / 256) / step);
  return std::max(1, width);
}

// ---------------------------------------------------------------------------
// Layout

void UpgradeStepBars() {
  // Only layouts that define step buttons make these bars kind 2, which lets the hit test find
  // their step buttons.
  if (Cfg().stepButtonWidth == 0) return;
  for (int i : {23, 24, 25, 26, 27, 29, 71, 81})
    if (Present(i)) Item(i).kind = 2;
}

int ConfigTextSpeed() {
  // Three sources in turn: a text-speed bar uses G58 directly, a table of buttons maps G58 to its
  // value, and otherwise G61 chooses 255 or 180.
  if (Present(kItemTextBar)) return std::clamp(static_cast<int>(G(58)), 0, 255);
  if (gLayout.textSpd.count > 0)
    return gLayout.textSpd.value[std::clamp(static_cast<int>(G(58)), 0, gLayout.textSpd.count - 1)];
  return G(61) != 0 ? 255 : 180;
}

int ConfigAutoSpeed() {
  if (gLayout.autoSpd.count > 0)
    return gLayout.autoSpd.value[std::clamp(static_cast<int>(G(69)), 0, gLayout.autoSpd.count - 1)];
  return std::clamp(static_cast<int>(G(69)), 0, 255);
}

// ---------------------------------------------------------------------------
// The screen

void ConfigSetScreenMode(int mode) {
  // SCREEN-MODE CHANGE: every mode change of the configuration screen comes
  // here; the screen-mode unit switches the window through the hook and
  // keeps the setting itself (it compares against the current mode).
  mode = std::clamp(mode, 0, 2);
  // Without the hook only the setting changes, and the window stays as it is.
  if (gConfigHooks.setScreenMode) gConfigHooks.setScreenMode(mode);
  else gGlobal.screenModeSetting = mode;
}

void OpenConfigScreen(bool fromMenu) {
  ConfigScreenState& s = gConfigScreen;
  GamemainState& m = gGamemain;
  // A second open while it is open does nothing, so the snapshot is not taken again.
  if (s.open) return;
  if (m.systemScreen == sysscreen::kWindowHidden) {  // the hidden window comes back
    m.systemScreen = sysscreen::kNone;
    OpenWindow(0);
  }
  UpdateMenuItems(3);
  m.autoMode = 0;
  m.autoCountdown = 0;
  // Only an open from the menu skips the transition.
  if (!fromMenu) BeginTransition(1);
  PlaySystemSound(5);

  s.characterPageShown = 0;
  LoadPageImages();
  s.knob = ImageOf("sys_cfg3", &s.knobWidth);
  // ImageOf leaves the width alone on failure, so it is zeroed here; DrawBar then draws no knob.
  if (s.knob < 0) s.knobWidth = 0;
  MakeSample();
  for (int i = 0; i < kConfigItems; ++i) {
    // Hover pictures are numbered 1..kHoverImages and shared: items with the same number load it
    // once.
    const int n = Item(i).hoverImage;
    if (n < 1 || n > kHoverImages || s.hover[n] >= 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "CFG_OM%d", n);
    s.hover[n] = ImageOf(name);
  }

  // Linked values are read in before the snapshot, so a cancel restores them as they were read.
  for (int k = 0; k < kLinkedOptions; ++k)
    if (LinkedVariable(k) != 0) G(86 + k) = ReadVariable(LinkedVariable(k));

  // The whole G table is saved, so a cancel undoes every change made on the screen, whatever item
  // made it.
  std::memcpy(s.snapshotG, gScript.vars.g, sizeof s.snapshotG);
  s.snapshotScreenMode = gGlobal.screenModeSetting;

  UpgradeStepBars();
  s.drag = 0;
  s.hit = 0;
  s.hitPart = 0;
  s.clickLock = 0;
  s.font = FontChooserState{};
  s.open = 1;
  m.systemScreen = sysscreen::kConfig;
}

void CloseConfigScreen(bool cancel) {
  ConfigScreenState& s = gConfigScreen;
  if (!s.open) return;
  FreeImages();
  s.open = 0;
  s.font = FontChooserState{};
  s.characterPageShown = 0;
  if (gGamemain.systemScreen == sysscreen::kConfig) gGamemain.systemScreen = sysscreen::kNone;
  UpdateMenuItems(0);

  if (cancel) {
    PlaySystemSound(2);
    // Taken before the restore, so the mutes are applied again only when the restore changes them.
    const uint64_t mutes = MuteSwitches();
    std::memcpy(gScript.vars.g, s.snapshotG, sizeof s.snapshotG);
    if (gGlobal.screenModeSetting != s.snapshotScreenMode) ConfigSetScreenMode(s.snapshotScreenMode);
    RetintWindow();
    if (MuteSwitches() != mutes) ApplySound();
    else ApplyVolumes();
  } else {
    PlaySystemSound(3);
    // Not while a mode from the command line holds for this run only.
    if (gScreenMode.writeSetting) kit::RegWriteInt(GameKeyPath(), kRegScreenMode, gGlobal.screenModeSetting);
  }
  // After the cancel's restore, so the settings store and G57 agree.
  gGlobal.soundGlobal = G(57);
  // Written on OK and on cancel alike, after any restore.
  kit::RegWriteInt(GameKeyPath(), kRegSoundGlobal, G(57));
  for (int k = 0; k < kLinkedOptions; ++k)
    if (LinkedVariable(k) != 0) WriteVariable(LinkedVariable(k), G(86 + k));

  // New volumes reach the looping sounds by starting them again.
  if (!gSound.backgroundVoiceName.empty()) PlayBackgroundVoice(gSound.backgroundVoiceName);
  if (!gSound.loopEffectName.empty()) PlayLoopEffect(gSound.loopEffectName, 0);
  ApplyVolumes();
  // The settings are saved whether the screen was cancelled or not.
  SaveGame(0);
}

void DismissConfigScreen() {
  // Closes without sound, restore, store writes or save, unlike CloseConfigScreen.
  FreeImages();
  gConfigScreen.open = 0;
  gConfigScreen.font = FontChooserState{};
  gConfigScreen.characterPageShown = 0;
  if (gGamemain.systemScreen == sysscreen::kConfig) gGamemain.systemScreen = sysscreen::kNone;
}

void ConfigHitTest() {
  ConfigScreenState& s = gConfigScreen;
  if (!s.open) return;
  // For a count of frames after a screen-mode change, both hit testing and clicks are skipped.
  if (s.clickLock > 0) {
    s.clickLock -= 1;
    return;
  }
  if (s.font.open) {
    FontChooserHitTest();
    return;
  }
  const int x = gGamemain.mouseX, y = gGamemain.mouseY;
  int hit = 0, part = 0;
  auto test = [&](int i) {
    const ConfigItem& it = Item(i);
    if (it.kind == 0 || !ReachableNow(i)) return false;
    if (InRect(it.rect, x, y)) {
      hit = i + 1;
      part = 0;
      return true;
    }
    if (it.kind == 2) {
      for (int p = 1; p <= 2; ++p) {
        if (InRect(StepRect(i, p), x, y)) {
          hit = i + 1;
          part = p;
          return true;
        }
      }
    }
    return false;
  };
  // On the character page the page switch is tested first; the scan then starts at the character
  // controls, skipping the main page's lower items.
  int first = 0;
  if (s.characterPageShown && CharacterPage()) {
    if (!test(kItemFilterPage)) first = kItemCharacterVolume;
  }
  if (hit == 0) {
    for (int i = first; i < kConfigItems; ++i)
      if (test(i)) break;
  }
  s.hit = hit;
  s.hitPart = part;

  // Dragging: the pointed-at bar follows the pointer while the button is held.
  if (s.drag && !(gGamemain.buttons & 1)) s.drag = 0;
  // Dragging updates only while the pointer is on a bar's body; it holds still over the step
  // buttons or outside the bar.
  if (!s.drag || hit == 0 || part != 0) return;
  const int item = hit - 1;
  const int g = BarVariable(item);
  if (g < 0) return;
  const int value = SliderValue(item, G(g));
  if (value == G(g)) return;
  if (item >= kItemCharacterVolume && item < kItemCharacterVolume + kVoicePatternRows)
    ForCharacterAndFollowers(item - kItemCharacterVolume, [&](int c) { G(10 + c) = value; });
  else G(g) = value;
  if (item >= 84 && item <= 86) RetintWindow();
  ApplyVolumes();
}

void ConfigClick(int buttons) {
  ConfigScreenState& s = gConfigScreen;
  if (!s.open || s.clickLock > 0) return;
  if (s.font.open) {
    FontChooserClick(buttons);
    return;
  }
  if (buttons & 2) {
    if (s.characterPageShown) {
      SwapPage();
      PlaySystemSound(2);
      return;
    }
    // A right click cancels only when the layout has a Cancel item; otherwise it closes keeping
    // the changes.
    CloseConfigScreen(Present(kItemCancel));
    return;
  }
  if (!(buttons & 1) || s.hit == 0) return;
  const int i = s.hit - 1;
  // Any left click on an item starts a drag; only a bar, in ConfigHitTest, makes use of it.
  s.drag = 1;
  // A click sound for most items below 87 except the voice test, OK and Cancel (which play their
  // own), and for the character toggles up to 269.
  if ((i < kItemEffectTest && i != kItemVoiceTest && i != kItemOk && i != kItemCancel) ||
      (i >= kItemCharacterOn && i <= 269))
    PlaySystemSound(1);
  ItemAction(i);
}

void ResetConfigDefaults() {
  const int* d = gGlobal.gDefaults;
  const uint64_t mutes = MuteSwitches();
  // These variables take the values in gDefaults; the listed switches below are zeroed.
  for (int n : {66, 63, 54, 55, 56, 57, 48, 47, 46, 69, 58, 65}) G(n) = d[n];
  for (int n : {61, 62, 64, 68, 53}) G(n) = 0;
  for (int n = 95; n <= 98; ++n) G(n) = 0;
  // The five volume bars take their defaults from the game's config block.
  for (int k = 0; k < 5; ++k) G(90 + k) = Cfg().block[1545 + k];
  if (TenChannel()) {
    for (int c = 0; c < kVolumeChannels; ++c) G(71 + c) = gSound.channelDefault[c];
    G(81) = 0;
  }
  for (int c = 0; c < 32; ++c) G(10 + c) = d[10 + c];
  G(67) = d[67];
  G(70) = 0;
  for (int n = 86; n <= 89; ++n) G(n) = 0;
  G(45) = 0;
  RetintWindow();
  // Like a cancel: mutes are applied again only when the defaults changed them.
  if (MuteSwitches() != mutes) ApplySound();
  else ApplyVolumes();
}

void DrawConfigScreen() {
  ConfigScreenState& s = gConfigScreen;
  if (!s.open) return;
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  kit::SetBlendMode(kit::BlendAlpha, 255);
  if (s.background >= 0) kit::DrawImage(ox, oy, s.background, 0);
  // The font chooser is drawn over the bare background, with none of the items.
  if (s.font.open) {
    DrawFontChooser(ox, oy);
    return;
  }
  const int pointedItem = s.hit - 1;
  const bool hoverImage = s.hit != 0 && Item(pointedItem).hoverImage >= 1 &&
                          Item(pointedItem).hoverImage <= kHoverImages && s.hover[Item(pointedItem).hoverImage] >= 0;
  const bool pointedLook = s.hit != 0 && !hoverImage && s.hitPart == 0;
  // The pointed-at look goes under the selections, except for the toggles that take it later.
  if (pointedLook && !PointedAfterSelection(pointedItem)) PointedAt(pointedItem);
  if (s.characterPageShown && CharacterPage()) {
    DrawCharacterControls();
    kit::SetBlendMode(kit::BlendAlpha, 255);
    return;
  }
  {
    Selected(gGlobal.screenModeSetting);
    for (int k = 0; k < 4; ++k) Selected(3 + 2 * k + ClampedValue(61 + k, 1));
    Selected(11 + ClampedValue(65, 2));
    Selected(14 + ClampedValue(66, 4));
    Selected(228 + ClampedValue(60, 1));
    Selected(231 + ClampedValue(52, 1));
    Selected(233 + ClampedValue(82, 1));
    const int shown = Cfg().muteShownValue;
    if (TenChannel()) {
      for (int ch = 0; ch < kVolumeChannels; ++ch) Selected(kItemChannelMute + 2 * ch + (Bit(81, ch) ? 0 : 1));
    } else {
      for (int k = 0; k < 4; ++k)
        if (G(95 + k) == shown) Selected(19 + k);
    }
    if (G(68) != 0) Selected(31);
    // A character toggle is shown selected when its bit equals filterReverse; e.g. with
    // filterReverse 0, a clear bit is shown.
    for (int b = 0; b < 16; ++b)
      if (Bit(70, b) == (gLayout.filterReverse != 0)) Selected(32 + b);
    if (G(59) == 0) Selected(72);
    if (pointedLook && PointedAfterSelection(pointedItem)) PointedAt(pointedItem);
    for (int k = 0; k < 4; ++k) Selected(48 + 4 * k + ClampedValue(86 + k, 3));
    Selected(73 + ClampedValue(54, 1));
    Selected(75 + ClampedValue(55, 1));
    Selected(77 + ClampedValue(56, 1));
    Selected(79 + ClampedValue(57, 1));
    if (G(53) == shown) Selected(230);

    if (TenChannel()) {
      for (int ch = 0; ch < kVolumeChannels; ++ch) DrawBar(kItemChannelBar + ch, G(71 + ch));
    } else {
      for (int k = 0; k < 5; ++k) DrawBar(23 + k, G(90 + k));
    }
    DrawBar(kItemOpacity, G(67));
    // A speed shown as buttons selects one; otherwise it is a bar.
    if (gLayout.autoSpd.count > 0) Selected(kItemAutoSpeed + ClampedValue(69, kSpeedButtons - 1));
    else DrawBar(kItemAutoBar, G(69));
    if (gLayout.textSpd.count > 0) Selected(kItemTextSpeed + ClampedValue(58, kSpeedButtons - 1));
    else DrawBar(kItemTextBar, G(58));
    Selected(kItemTint + ClampedValue(49, 1));
    if (Present(kItemTint))
      for (int k = 0; k < 3; ++k) DrawBar(84 + k, G(48 - k));
    if (Present(kItemSample) || (gLayout.twSampleType != 0)) DrawSample();
    // Without a page of their own, the character controls share the main page.
    if (!CharacterPage()) DrawCharacterControls();
  }
  if (hoverImage) {
    const ConfigItem& it = Item(pointedItem);
    kit::SetBlendMode(kit::BlendAlpha, 255);
    kit::DrawImage(ox + it.rect.left + it.hoverDx, oy + it.rect.top + it.hoverDy, s.hover[it.hoverImage], 1);
  }
  // A pointed step button is highlighted on top of everything else.
  if (s.hit != 0 && s.hitPart != 0 && Item(pointedItem).kind == 2)
    CopyRect(StepRect(pointedItem, s.hitPart), s.highlighted, 255);
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

// ---------------------------------------------------------------------------
// The font chooser

void OpenFontChooser() { OpenFontChooserWith(kit::InstalledJapaneseFonts()); }

void OpenFontChooserWith(std::vector<std::string> fonts) {
  FontChooserState& f = gConfigScreen.font;
  f = FontChooserState{};
  f.fonts = std::move(fonts);
  f.bold = gGlobal.fontBold;
  f.savedBold = gGlobal.fontBold;
  f.savedAdj = gGlobal.fontAdj;
  // The last entry matching the current font name is marked; with no match it stays -1 and the
  // chooser opens on page 0.
  for (size_t i = 0; i < f.fonts.size(); ++i)
    if (f.fonts[i] == gText.fontName) f.marked = static_cast<int>(i);
  f.page = f.marked >= 0 ? f.marked / kFontsPerPage : 0;
  LayoutFontChooser();
  f.open = 1;
}

void CloseFontChooser(bool apply) {
  FontChooserState& f = gConfigScreen.font;
  if (!f.open) return;
  if (apply) {
    ApplyChosenFont();
  } else {
    // Cancelling restores the bold switch and fontAdj saved on opening.
    gGlobal.fontBold = f.savedBold;
    gGlobal.fontAdj = f.savedAdj;
  }
  f.open = 0;
}

void ConfigCommand() { OpenConfigScreen(false); }

void ResetConfig() {
  // Frees the images first, since resetting the state forgets their handles.
  FreeImages();
  gConfigScreen = ConfigScreenState{};
}
