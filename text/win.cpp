/*
 * Manages the message window's pictures and geometry, its open and close fade, the quick buttons
 * and the system actions they trigger, and the per-frame drawing of window, name plate and
 * click-wait mark. InitWindowParts loads the pictures and applies window mode 0. SetWindowMode and
 * ChangeWindow copy geometry into registers 182 to 195, which the page layout and the drawing code
 * read back, with the mode kept in S(803). Each frame, UpdateQuickButtons tracks hover,
 * ClickQuickButton turns a click into SystemAction, and the Draw functions paint back, front and
 * mark. Each WinPicture pairs a soft image with a drawable image made from it, so
 * RebuildWindowImages can remake every drawable from its soft image.
 */
#include "text/win.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "archive/file.h"
#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "text/text.h"

WinState gWin;
// Optional callbacks from other units; each one is checked before it is called.
WinHooks gWinHooks;

namespace {


// Releases both images and resets the picture to WinPicture's defaults.
void Free(WinPicture* p) {
  if (p->image >= 0) kit::DeleteImage(p->image);
  if (p->soft >= 0) kit::DeleteSoftImage(p->soft);
  *p = WinPicture{};
}

// Takes a loaded soft image (or -1) and makes its kit image.
void Adopt(WinPicture* p, int soft) {
  Free(p);
  p->soft = soft;
  if (soft >= 0) p->image = kit::CreateImageFromSoftImage(soft);
}

// Makes the drawable image again from the soft image; a picture without a soft image gets -1.
void RemakeImage(WinPicture* p) {
  if (p->image >= 0) kit::DeleteImage(p->image);
  p->image = p->soft >= 0 ? kit::CreateImageFromSoftImage(p->soft) : -1;
}

// Loads quietly, so a missing file leaves the picture empty.
void Load(WinPicture* p, const std::string& name) { Adopt(p, LoadImageQuiet(name)); }

// Gives a size of 0 by 0 for -1 or for a size that cannot be read.
void SoftSize(int soft, int* w, int* h) {
  *w = *h = 0;
  if (soft >= 0) kit::GetSoftImageSize(soft, w, h);
}

// Screens that other units draw: the hook opens them; without it nothing happens.
void LaterScreen(int action) {
  // The action and the count are recorded even when no hook is set.
  gWin.lastDeferred = action;
  gWin.deferredCount += 1;
  if (gWinHooks.screenAction != nullptr) gWinHooks.screenAction(action);
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  // Little-endian read. The caller keeps at + 3 inside d; the 54-byte header check covers every
  // fixed offset used.
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// PANIC.BMP: an uncompressed Windows bitmap of 24 or 32 bits, or of 1, 4 or
// 8 bits through its colour table, as an opaque soft image; -1 for anything
// else.
int LoadBmp(const std::string& gamePath) {
  std::vector<uint8_t> d;
  // 54 bytes are the 14-byte file header plus the 40-byte info header.
  if (!kit::ReadGameFile(gamePath, &d) || d.size() < 54 || d[0] != 'B' || d[1] != 'M') return -1;
  uint32_t offset = Le32(d, 10);
  uint32_t infoSize = Le32(d, 14);
  auto width = static_cast<int32_t>(Le32(d, 18));
  auto height = static_cast<int32_t>(Le32(d, 22));
  int bpp = d[28] | d[29] << 8;
  uint32_t compression = Le32(d, 30);
  // A negative height means rows are stored from the top down.
  bool topDown = height < 0;
  int64_t h = topDown ? -static_cast<int64_t>(height) : height;
  bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
  bool direct = (bpp == 24 || bpp == 32) && (compression == 0 || compression == 3);
  if (infoSize < 40 || !(direct || (indexed && compression == 0)) || width <= 0 || width > 16384 || h <= 0 ||
      h > 16384) {
    return -1;
  }
  // The colour table follows the header: biClrUsed entries (all 2^bpp when
  // 0) of blue, green, red and a spare byte. Indices past it are black.
  uint32_t palette[256] = {};
  if (indexed) {
    uint32_t colours = Le32(d, 46);
    // A biClrUsed of 0, or one larger than bpp allows, means the full table of 2^bpp entries.
    if (colours == 0 || colours > (1u << bpp)) colours = 1u << bpp;
    // The whole colour table must fit after the info header.
    if (infoSize > d.size() - 14 || (d.size() - 14 - infoSize) / 4 < colours) return -1;
    const uint8_t* table = d.data() + 14 + infoSize;
    for (uint32_t i = 0; i < colours; ++i) {
      palette[i] = static_cast<uint32_t>(table[4 * i + 2]) << 16 | static_cast<uint32_t>(table[4 * i + 1]) << 8 |
                   table[4 * i];
    }
  }
  // Rows are padded to 4 bytes. A width of 10 at 24 bpp needs 30 bytes and gives a stride of 32.
  size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
  // All h rows must fit after the pixel offset. Dividing first keeps the product from overflowing.
  if (offset > d.size() || (d.size() - offset) / stride < static_cast<size_t>(h)) return -1;
  int soft = kit::CreateSoftImage(width, static_cast<int>(h));
  uint32_t* px = kit::SoftImagePixels(soft);
  if (px == nullptr) return -1;
  for (int64_t y = 0; y < h; ++y) {
    // Bottom-up files read their rows from the end, so output row 0 is always the top.
    const uint8_t* row = d.data() + offset + stride * static_cast<size_t>(topDown ? y : h - 1 - y);
    uint32_t* out = px + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      if (indexed) {
        // Pixels fill each byte from its high bits down.
        size_t bit = static_cast<size_t>(x) * bpp;
        // At 4 bpp and x = 3, bit 12 is in byte 1 with a shift of 0, the low nibble.
        unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        out[x] = 0xFF000000u | palette[index];
      } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (bpp / 8);
        // Bytes are stored blue, green, red. A 32-bit pixel's fourth byte is ignored and the
        // output is opaque.
        out[x] = 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
      }
    }
  }
  return soft;
}

// The box is half-open: x + w and y + h lie outside.
bool PointIn(int px, int py, int x, int y, int w, int h) { return px >= x && py >= y && px < x + w && py < y + h; }

}  // namespace

void ResetWin() {
  Free(&gWin.window);
  Free(&gWin.overlay);
  Free(&gWin.faceFrame);
  Free(&gWin.namePlate);
  Free(&gWin.clickWait);
  Free(&gWin.parts);
  Free(&gWin.choice);
  Free(&gWin.choiceHover);
  Free(&gWin.panic);
  for (WinPicture& p : gWin.backlogParts) Free(&p);
  for (WinPicture& p : gWin.hoverMark) Free(&p);
  for (QuickButtonState& b : gWin.buttons) {
    for (int k = 0; k < 3; ++k) {
      if (b.image[k] >= 0) kit::DeleteImage(b.image[k]);
      if (b.soft[k] >= 0) kit::DeleteSoftImage(b.soft[k]);
    }
  }
  // Every handle has been released, so the whole state can be reset.
  gWin = WinState{};
}

int LoadWindowPicture(int) {
  int soft = LoadImage("sys_tw");
  // G(49) turns on a tint from G(46) to G(48): G(46) goes to the low byte and G(48) to the high
  // byte.
  if (soft >= 0 && G(49) != 0) {
    // The window keeps its shape in the player's colour.
    int w = 0, h = 0;
    SoftSize(soft, &w, &h);
    uint32_t* px = kit::SoftImagePixels(soft);
    uint32_t rgb = static_cast<uint32_t>(G(46) & 0xFF) | static_cast<uint32_t>(G(47) & 0xFF) << 8 |
                   static_cast<uint32_t>(G(48) & 0xFF) << 16;
    // Each pixel keeps its alpha and takes the one colour, so the window keeps its shape.
    for (size_t i = 0; px != nullptr && i < static_cast<size_t>(w) * h; ++i) px[i] = (px[i] & 0xFF000000u) | rgb;
  }
  // Only the soft image is set here; SetWindowMode makes the drawable image afterwards with
  // RemakeImage.
  Free(&gWin.window);
  gWin.window.soft = soft;
  return soft >= 0 ? 0 : -1;
}

void SetWindowMode(int mode) {
  // Setting the same mode again does nothing; set S(803) to -1 first to force a reload.
  if (mode == S(803)) return;
  S(803) = mode;
  const GameConfig& c = gGlobal.config;
  int lineChars = c.lineChars, textRows = c.textRows;
  int fullLineChars = c.fullLineChars, fullTextRows = c.fullTextRows;
  if (c.textGridFromArea != 0) {
    // A width of 600 at pitch 24 gives 24 characters; a height of 130 at row pitch 30 gives 4
    // rows.
    if (c.charPitch > 0) lineChars = c.textAreaWidth / c.charPitch - 1;
    if (c.rowPitch > 0) textRows = (c.textAreaHeight - 10) / c.rowPitch;
    if (c.fullCharPitch > 0) fullLineChars = c.fullTextAreaWidth / c.fullCharPitch - 1;
    if (c.fullRowPitch > 0) fullTextRows = (c.fullTextAreaHeight - 10) / c.fullRowPitch;
  }
  // Mode 1 is full-screen text. The window origin is 0,0, the full-screen area is used, and the
  // pictures are left as they are.
  if (mode == 1) {
    S(184) = 0;
    S(185) = 0;
    S(186) = c.fullTextAreaX;
    S(187) = c.fullTextAreaY;
    S(188) = c.fullTextAreaWidth;
    S(189) = c.fullTextAreaHeight;
    S(190) = fullLineChars;
    S(191) = fullTextRows;
    S(192) = c.fullCharPitch;
    S(193) = c.fullRowPitch;
    return;
  }
  // Mode 2 keeps the geometry ChangeWindow wrote and loads its picture.
  if (mode == 2) {
    S(192) = c.charPitch;
    S(193) = c.rowPitch;
    Adopt(&gWin.window, LoadImage(gWin.customPicture));
    SoftSize(gWin.window.soft, &gWin.windowWidth, &gWin.windowHeight);
    return;
  }
  // Mode 0 is the normal window, with its pictures reloaded from the configuration.
  S(184) = c.windowX;
  S(185) = c.windowY;
  S(186) = c.textAreaX;
  S(187) = c.textAreaY;
  S(188) = c.textAreaWidth;
  S(189) = c.textAreaHeight;
  S(190) = lineChars;
  S(191) = textRows;
  S(192) = c.charPitch;
  S(193) = c.rowPitch;
  S(194) = c.namePlateX;
  S(195) = c.namePlateY;
  gWin.clickIconX = c.waitIconX;
  gWin.clickIconY = c.waitIconY;
  LoadWindowPicture(0);
  Load(&gWin.overlay, "sys_tw2");
  Load(&gWin.faceFrame, "sys_tw_face");
  SoftSize(gWin.window.soft, &gWin.windowWidth, &gWin.windowHeight);
  RemakeImage(&gWin.window);
}

void ChangeWindow(const std::string& picture, const int values[10]) {
  // The register each of the ten values goes to, in order.
  static const int kRegisters[10] = {184, 185, 186, 187, 188, 189, 194, 195, 182, 183};
  gWin.customPicture = picture;
  for (int i = 0; i < 10; ++i) S(kRegisters[i]) = values[i];
  // A second CHG_TW must change the picture too, so the mode is applied
  // even when it is 2 already.
  S(803) = -1;
  SetWindowMode(2);
}

// S(14) is the open flag and S(16) the milliseconds per frame. 500 ms at 16 ms per frame gives 31
// frames.
void OpenWindow(int ms) {
  if (S(14) != 0) return;
  int frames = S(16) > 0 ? ms / S(16) : 0;
  // Fewer than two frames, or skipping, opens the window at once.
  if (frames < 2 || SkipActive()) {
    S(14) = 1;
    gMakescr.windowFadeValue = 0xFFFF;
    gMakescr.windowFadeSteps = 0;
    return;
  }
  // The step starts from the current value, so opening during a close fade carries on from where
  // it was.
  gMakescr.windowFadeStep = (0xFFFF - gMakescr.windowFadeValue) / frames;
  gMakescr.windowFadeTarget = 0xFFFF;
  gMakescr.windowFadeSteps = frames;
}

void CloseWindow(int ms) {
  // Returns when the window is already closed and not fading.
  if (S(14) == 0 && gMakescr.windowFadeSteps == 0) return;
  int frames = S(16) > 0 ? ms / S(16) : 0;
  // The open flag clears at once, even while the fade still runs.
  S(14) = 0;
  if (frames < 2 || SkipActive()) {
    gMakescr.windowFadeValue = 0;
    gMakescr.windowFadeSteps = 0;
    return;
  }
  gMakescr.windowFadeStep = -gMakescr.windowFadeValue / frames;
  gMakescr.windowFadeTarget = 0;
  gMakescr.windowFadeSteps = frames;
}

// Builds a panel of the given size from win_parts cut into a 3-by-3 grid: the centre tile repeats
// inside, edge tiles run along the sides, and corners go at the four corners.
int MakeChoicePanel(int width, int height) {
  int pw = 0, ph = 0;
  SoftSize(gWin.parts.soft, &pw, &ph);
  int cw = pw / 3, ch = ph / 3;
  if (width <= 0 || height <= 0) return -1;
  int soft = kit::CreateSoftImage(width, height);
  // Without usable parts, the new blank image is returned.
  if (soft < 0 || cw <= 0 || ch <= 0) return soft;
  auto cell = [&](int col, int row, int x, int y) {
    kit::CopySoftImageRect(col * cw, row * ch, cw, ch, gWin.parts.soft, x, y, soft);
  };
  for (int y = ch; y < height - ch; y += ch) {
    for (int x = cw; x < width - cw; x += cw) cell(1, 1, x, y);
  }
  for (int x = cw; x < width - cw; x += cw) {
    cell(1, 0, x, 0);
    cell(1, 2, x, height - ch);
  }
  for (int y = ch; y < height - ch; y += ch) {
    cell(0, 1, 0, y);
    cell(2, 1, width - cw, y);
  }
  // Corners are copied last, so they cover any edge tile that ran into them.
  cell(0, 0, 0, 0);
  cell(2, 0, width - cw, 0);
  cell(0, 2, 0, height - ch);
  cell(2, 2, width - cw, height - ch);
  return soft;
}

void InitWindowParts() {
  // The _system settings are read before the window parts.
  const int qbType = gWin.qbType, qbOmX = gWin.qbOmX, qbOmY = gWin.qbOmY;
  // ResetWin would wipe the three settings saved above.
  ResetWin();
  gWin.qbType = qbType;
  gWin.qbOmX = qbOmX;
  gWin.qbOmY = qbOmY;
  for (int i = 0; i < kWinQuickButtons; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "SYS_QB%02d", i + 1);
    std::string base = name;
    QuickButtonState& b = gWin.buttons[i];
    // A button without its A picture is skipped and keeps its default state.
    if (!ImageExists(base + "A")) continue;
    b.state = 0;
    static const char kSuffix[3] = {'A', 'B', 'C'};
    for (int k = 0; k < 3; ++k) {
      // Type 1 has no B picture; its hover is shown by the hover marks instead.
      if (k == 1 && gWin.qbType == 1) continue;
      b.soft[k] = LoadImageQuiet(base + kSuffix[k]);
      if (b.soft[k] >= 0) b.image[k] = kit::CreateImageFromSoftImage(b.soft[k]);
    }
    SoftSize(b.soft[0], &b.width, &b.height);
  }
  if (gWin.qbType == 1) {
    Load(&gWin.hoverMark[0], "SYS_QB_ON");
    Load(&gWin.hoverMark[1], "SYS_QB_ON2");
  }
  int parts = LoadImageQuiet("win_parts");
  if (parts < 0) {
    // The fallback is a translucent grey 48-by-48 square, so MakeChoicePanel still has cells of 16
    // by 16.
    parts = kit::CreateSoftImage(48, 48);
    if (uint32_t* px = kit::SoftImagePixels(parts)) std::fill(px, px + 48 * 48, 0x80404040u);
  }
  Adopt(&gWin.parts, parts);
  const GameConfig& c = gGlobal.config;
  if (c.waitIconCells != 0) {
    Load(&gWin.clickWait, "sys_clickw");
    SoftSize(gWin.clickWait.soft, &gWin.clickCellWidth, &gWin.clickCellHeight);
    // The click-wait picture holds waitIconCells frames side by side, so one cell's width is a
    // fraction of the whole.
    gWin.clickCellWidth /= c.waitIconCells;
  }
  Load(&gWin.namePlate, "sys_np");
  static const char* kBacklog[kBacklogParts] = {"sys_bl_bar",   "sys_bl_cur",   "sys_bl_up1", "sys_bl_up2",
                                                "sys_bl_down1", "sys_bl_down2", "sys_bl_vr1", "sys_bl_vr2",
                                                "sys_bl_end1",  "sys_bl_end2",  "sys_bl_line"};
  for (int i = 0; i < kBacklogParts; ++i) Load(&gWin.backlogParts[i], kBacklog[i]);
  int sel = LoadImageQuiet("sys_sel");
  Adopt(&gWin.choice, sel >= 0 ? sel : MakeChoicePanel(kChoicePanelWidth, kChoicePanelHeight));
  Load(&gWin.choiceHover, "sys_sel2");
  // The speaker's name image, of the configured size.
  if (gPage.speakerImage >= 0) kit::DeleteImage(gPage.speakerImage);
  if (gPage.speakerSoft >= 0) kit::DeleteSoftImage(gPage.speakerSoft);
  gPage.speakerImage = -1;
  gPage.speakerSoft = kit::CreateSoftImage(c.speakerImageWidth, c.speakerImageHeight);
  // Forces SetWindowMode to apply mode 0 even if it is already 0.
  S(803) = -1;
  SetWindowMode(0);
  // Starts a fresh page with the new window.
  ClosePage();
}

// ---- Quick buttons -------------------------------------------------------------

// Buttons 11 and 12 show only while V100 names them (1 or 2), never in a
// scene replay; hidden, they take no hover and no click either.
bool HiddenByV100(int i) { return (i == 10 || i == 11) && (S(1) == 2 || gScript.vars.v[100] != i - 9); }

void UpdateQuickButtons() {
  GamemainState& m = gGamemain;
  // Works only while the window is open and no screen from the in-window backlog onward is shown.
  if (m.systemScreen >= sysscreen::kBacklogInWindow || S(14) == 0) return;
  for (QuickButtonState& b : gWin.buttons) {
    // Hover and pressed looks clear on each call; a negative state (no button) stays as it is.
    if (b.state > 0) b.state = 0;
  }
  // The skip and auto buttons look pressed while their mode is on.
  if (gWin.buttons[0].state >= 0 && (m.skipMode || m.pendingSkip)) gWin.buttons[0].state = 2;
  if (gWin.buttons[3].state >= 0 && m.autoMode) gWin.buttons[3].state = 2;
  int previous = gWin.hovered;
  gWin.hovered = 0;
  if ((m.gameState != gstate::kRunning && m.gameState != gstate::kChoice) || m.effectBusy != 0) return;
  int px = m.mouseX, py = m.mouseY;
  // Button positions are relative to the window unless the configuration places them on the
  // screen.
  if (gGlobal.config.quickButtonsOnScreen == 0) {
    px -= S(184);
    py -= S(185);
  }
  const GameConfig& c = gGlobal.config;
  for (int i = 0; i < kWinQuickButtons; ++i) {
    const QuickButtonState& b = gWin.buttons[i];
    int n = i + 1;
    // Replay hides buttons 5 to 8. The first button under the mouse wins.
    if (b.state < 0 || (S(1) == 2 && n >= 5 && n <= 8) || HiddenByV100(i)) continue;
    if (PointIn(px, py, c.quickButtonX[i], c.quickButtonY[i], b.width, b.height)) {
      gWin.hovered = n;
      break;
    }
  }
  int h = gWin.hovered;
  // Hover is refused for skip when option 0 applies and the line is unread, for buttons 5 to 8
  // under their S(0) and S(1) conditions, and for every button while the script runs auto.
  if ((h == 1 && G(65) == 0 && S(sreg::kLineRead) == 0) || ((h == 5 || h == 7) && (S(0) == 2 || S(1) != 1)) ||
      ((h == 6 || h == 8) && (S(0) > 0 || S(1) != 1)) || S(sreg::kScriptAuto) != 0) {
    gWin.hovered = 0;
  }
  if (gWin.hovered != 0) {
    gWin.buttons[gWin.hovered - 1].state = 1;
    // The hover sound plays only when the hovered button changes.
    if (gWin.hovered != previous) PlaySystemSound(4);
  }
}

int ClickQuickButton() {
  GamemainState& m = gGamemain;
  if ((m.gameState != gstate::kRunning && m.gameState != gstate::kChoice) || m.effectBusy == 1 || S(14) == 0) return 0;
  // Hover is refreshed first, so the click acts on the button under the mouse now.
  UpdateQuickButtons();
  if (gWin.hovered == 0) return 0;
  QuickButtonState& b = gWin.buttons[gWin.hovered - 1];
  // The pressed look appears only when a C picture exists.
  if (b.image[2] >= 0) b.state = 2;
  SystemAction(gWin.hovered);
  return 1;
}

void DrawWindowParts(int fade) {
  const GamemainState& m = gGamemain;
  const GameConfig& c = gGlobal.config;
  // Same origin rule as UpdateQuickButtons, so drawing and hover agree.
  int baseX = gMakescr.screenOriginX + (c.quickButtonsOnScreen != 0 ? 0 : S(184));
  int baseY = gMakescr.screenOriginY + (c.quickButtonsOnScreen != 0 ? 0 : S(185));
  if (gWin.buttons[0].state >= 0 && SkipActive()) gWin.buttons[0].state = 2;
  if (gWin.buttons[3].state >= 0 && m.autoMode) gWin.buttons[3].state = 2;
  const bool replay = S(1) == 2;
  for (int i = 0; i < kWinQuickButtons; ++i) {
    QuickButtonState& b = gWin.buttons[i];
    if (b.state < 0) continue;
    int opacity = 255;
    // In replay, buttons 5 to 8 are hidden (setting 1) or drawn at half opacity (setting 2).
    if (replay && i >= 4 && i <= 7) {
      if (c.replayQuickButtons == 1) continue;
      if (c.replayQuickButtons == 2) opacity = 128;
    }
    opacity = opacity * std::clamp(fade, 0, 255) / 255;
    if (HiddenByV100(i)) continue;
    kit::SetBlendMode(kit::BlendAlpha, opacity);
    int x = baseX + c.quickButtonX[i], y = baseY + c.quickButtonY[i];
    int p = c.quickButtonPulse;
    // The pulse grows by 10 per frame up to p while hovered and shrinks by 5 per frame otherwise.
    if (p != 0) {
      if (gWin.hovered == i + 1) {
        b.pulse = std::min(b.pulse + 10, p);
      } else {
        b.pulse = std::max(b.pulse - 5, 0);
      }
    }
    // Type 1 draws only the A or C picture; other types pick the picture by state.
    int image = gWin.qbType == 1 ? b.image[b.state == 2 ? 2 : 0] : b.image[b.state];
    if (image < 0) continue;
    if (p != 0 && b.pulse != 0) {
      int q = b.pulse;
      // A pulse of 20 gives half-sizes of 0.6 times the button, so it is drawn at 1.2 times its
      // size around its centre.
      int hw = b.width * (q + 100) / 200, hh = b.height * (q + 100) / 200;
      int cx = x + b.width / 2, cy = y + b.height / 2;
      kit::DrawImageStretched(cx - hw, cy - hh, cx + hw, cy + hh, image, 1);
    } else if (b.state == 1 && gWin.qbType != 1) {
      kit::DrawImage(x + gWin.qbOmX, y + gWin.qbOmY, image, 1);
    } else {
      kit::DrawImage(x, y, image, 1);
    }
  }
  kit::SetBlendMode(kit::BlendAlpha, std::clamp(fade, 0, 255));
  if (gWin.qbType == 1 && gWin.hovered != 0) {
    // Button 2 uses the second hover mark; every other button uses the first.
    int mark = gWin.hoverMark[gWin.hovered == 2 ? 1 : 0].image;
    int i = gWin.hovered - 1;
    if (mark >= 0) kit::DrawImage(baseX + c.quickButtonX[i] + gWin.qbOmX, baseY + c.quickButtonY[i] + gWin.qbOmY, mark, 1);
  }
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

// ---- System actions ------------------------------------------------------------

void SystemAction(int action) {
  GamemainState& m = gGamemain;
  // Actions run only with no system screen and a game state from running to title map.
  if (m.systemScreen != sysscreen::kNone || m.gameState < gstate::kRunning || m.gameState > gstate::kTitleMap) return;
  PlaySystemSound(9);
  const bool read = S(sreg::kLineRead) != 0;
  switch (action) {
    case 1: {
      m.autoMode = 0;
      m.autoCountdown = 0;
      int option = G(65);
      // Option 0 toggles skip only on read lines and turns it off otherwise. Option 1 uses pending
      // skip on unread lines. Any other option toggles skip on any line.
      if (option == 0) {
        m.skipMode = read ? !m.skipMode : 0;
      } else if (option == 1) {
        if (read) {
          m.skipMode = !m.skipMode;
          m.pendingSkip = m.skipMode;
        } else {
          m.pendingSkip = !m.pendingSkip;
          m.skipMode = 0;
        }
      } else {
        m.skipMode = !m.skipMode;
        m.pendingSkip = 0;
      }
      S(sreg::kSkip) = m.skipMode;
      if (m.skipMode) StopVoice();
      break;
    }
    // Hides the window with a one-second fade.
    case 2:
      if (S(14) != 0) {
        CloseWindow(1000);
        m.systemScreen = sysscreen::kWindowHidden;
      }
      break;
    case 4: {
      m.skipMode = 0;
      S(sreg::kSkip) = 0;
      if (m.autoMode != 0) {
        m.autoMode = 0;
        m.autoCountdown = 0;
      } else {
        // The layout's auto speed buttons, through the configuration
        // screen's rule; without it G69 itself.
        int speed = gWinHooks.autoSpeed ? gWinHooks.autoSpeed() : std::clamp(static_cast<int>(G(69)), 0, 255);
        // Speed 255 gives auto mode 1 and speed 0 gives 16.
        m.autoMode = (255 - speed) / 16 + 1;
        // When already waiting, a countdown is set at once from a count of 10.
        if (m.waitKind != waitkind::kNone) AutoWaitFrames(10);
      }
      break;
    }
    case 3:
    case 11:
    case 12:
      // Shows all the text before another unit's screen opens.
      CompleteReveal();
      LaterScreen(action);
      break;
    case 5:
      if (S(0) == 0 && S(1) == 1) {
        CompleteReveal();
        LaterScreen(action);
      }
      break;
    case 6:
      if (S(0) <= 1) {
        CompleteReveal();
        LaterScreen(action);
      }
      break;
    case 7:
      if (S(0) == 0) LaterScreen(action);
      break;
    case 8:
      CompleteReveal();
      if (S(0) <= 1) LaterScreen(action);
      break;
    case 9:
      if (S(0) <= 2) LaterScreen(action);
      break;
    case 10:
      if (!gSoundCommands.voiceName.empty()) PlayVoice(gSoundCommands.voiceName);
      break;
    case 13:
    case 14:
    case 15:
      LaterScreen(action);
      break;
    // Shows the panic picture; if it fails to load, the screen goes back to none.
    case 16:
      CompleteReveal();
      // Sound is silent while SystemScreen is 7 (SoundAudible).
      m.systemScreen = sysscreen::kPanic;
      Adopt(&gWin.panic, LoadBmp("PANIC.BMP"));
      if (gWin.panic.image < 0) m.systemScreen = sysscreen::kNone;
      break;
    default:
      break;
  }
  gWin.hovered = 0;
  UpdateQuickButtons();
}

void ClosePanicPicture() {
  if (gGamemain.systemScreen != sysscreen::kPanic) return;
  gGamemain.systemScreen = sysscreen::kNone;
  Free(&gWin.panic);
  // Restores the volumes after the panic screen's silence.
  ApplyVolumes();
}

// ---- Per frame -----------------------------------------------------------------

void DrawPanicPicture() {
  // Draws at the screen origin, only while the picture is loaded.
  if (gWin.panic.image >= 0) kit::DrawImage(gMakescr.screenOriginX, gMakescr.screenOriginY, gWin.panic.image, 0);
}

void DrawWindowBack(int windowOpacity, int textOpacity) {
  // Full-screen mode 1 draws no window picture.
  if (S(803) != 1 && gWin.window.image >= 0) {
    kit::DrawImage(gMakescr.screenOriginX + S(184), gMakescr.screenOriginY + S(185), gWin.window.image, 1);
  }
  kit::SetBlendMode(kit::BlendAlpha, textOpacity);
  DrawGlyphs(textOpacity);
  kit::SetBlendMode(kit::BlendAlpha, textOpacity);
  (void)windowOpacity;
}

void DrawWindowFront(int windowOpacity, int textOpacity) {
  const GameConfig& c = gGlobal.config;
  const int mode = S(803);
  const int wx = gMakescr.screenOriginX + S(184), wy = gMakescr.screenOriginY + S(185);
  // Drawn in order: face frame, overlay, name plate and name, then the quick buttons.
  if (gGraph.face.shown != 0 && mode != 1 && gWin.faceFrame.image >= 0) kit::DrawImage(wx, wy, gWin.faceFrame.image, 1);
  if (windowOpacity != 0 && mode != 1 && gWin.overlay.image >= 0) kit::DrawImage(wx, wy, gWin.overlay.image, 1);
  if (gPage.speakerShown != 0 && gPage.speakerImage >= 0) {
    // Without a name plate setting, the plate picture goes at S(194), S(195) at G(67) opacity and
    // the name at an offset inside it; otherwise the name alone is placed from the window origin.
    if (c.namePlate == 0) {
      kit::SetBlendMode(kit::BlendAlpha, std::clamp(G(67), 0, 255));
      if (gWin.namePlate.image >= 0) kit::DrawImage(wx + S(194), wy + S(195), gWin.namePlate.image, 1);
      kit::SetBlendMode(kit::BlendAlpha, textOpacity);
      kit::DrawImage(wx + S(194) + c.nameOffsetX, wy + S(195) + c.nameOffsetY, gPage.speakerImage, 1);
    } else {
      kit::DrawImage(wx + c.nameOffsetX, wy + c.nameOffsetY, gPage.speakerImage, 1);
    }
  }
  DrawWindowParts(textOpacity);
}

void DrawClickWaitMark() {
  const GamemainState& m = gGamemain;
  const GameConfig& c = gGlobal.config;
  const int n = c.waitIconCells;
  // The mark shows only while a running game waits for a click, nothing is revealing or skipping,
  // and the picture has cells.
  if (m.systemScreen != sysscreen::kNone || m.gameState != gstate::kRunning || m.waitKind == waitkind::kNone || SkipActive() || gPage.revealing != 0 || n <= 0 ||
      gWin.clickWait.image < 0) {
    return;
  }
  gWin.clickAnimTick += 1;
  if (gWin.clickAnimTick >= c.waitIconFramesPerCell) {
    gWin.clickAnimCell += 1;
    gWin.clickAnimTick = 0;
  }
  int cell = 0;
  if (c.waitIconPingPong == 0) {
    if (gWin.clickAnimCell >= n) gWin.clickAnimCell = 0;
    cell = gWin.clickAnimCell;
  } else {
    if (gWin.clickAnimCell >= 2 * n - 2) gWin.clickAnimCell = 0;
    // Ping-pong with n = 4 runs through cells 0, 1, 2, 3, 2, 1.
    cell = gWin.clickAnimCell < n ? gWin.clickAnimCell : 2 * n - 2 - gWin.clickAnimCell;
  }
  const bool normal = S(803) == 0;
  // Mode 0 uses the configured position; other modes use S(182) and S(183), which LayoutLine sets
  // under the last line.
  int x = gMakescr.screenOriginX + S(184) + (normal ? gWin.clickIconX : S(182));
  int y = gMakescr.screenOriginY + S(185) + (normal ? gWin.clickIconY : S(183));
  kit::DrawImageRect(x, y, gWin.clickCellWidth * cell, 0, gWin.clickCellWidth, gWin.clickCellHeight,
                     gWin.clickWait.image, 1, 0);
}

void RebuildWindowImages(int) {
  WinPicture* pictures[] = {&gWin.window, &gWin.overlay, &gWin.faceFrame, &gWin.namePlate, &gWin.clickWait,
                            &gWin.parts,  &gWin.choice,  &gWin.choiceHover, &gWin.panic, &gWin.hoverMark[0],
                            &gWin.hoverMark[1]};
  // Every drawable image is made again from its soft image, which stays as it is.
  for (WinPicture* p : pictures) RemakeImage(p);
  for (WinPicture& p : gWin.backlogParts) RemakeImage(&p);
  for (QuickButtonState& b : gWin.buttons) {
    for (int k = 0; k < 3; ++k) {
      if (b.image[k] >= 0) kit::DeleteImage(b.image[k]);
      b.image[k] = b.soft[k] >= 0 ? kit::CreateImageFromSoftImage(b.soft[k]) : -1;
    }
  }
  // Mode 1 keeps the existing hiragana soft images.
  PrepareHiragana(1);
  for (int i = 0; i < gPage.glyphCount; ++i) {
    MessageGlyph& g = gPage.glyphs[i];
    if (g.image >= 0) kit::DeleteImage(g.image);
    g.image = g.soft >= 0 ? kit::CreateImageFromSoftImage(g.soft) : -1;
  }
  if (gPage.speakerImage >= 0) kit::DeleteImage(gPage.speakerImage);
  gPage.speakerImage = gPage.speakerSoft >= 0 ? kit::CreateImageFromSoftImage(gPage.speakerSoft) : -1;
}

namespace {

// Pastes src into dst at (x, y) with its alpha over what is there.
void PasteOver(int dst, int src, int x, int y) {
  int dw = 0, dh = 0, sw = 0, sh = 0;
  uint32_t* d = kit::SoftImagePixels(dst);
  const uint32_t* p = kit::SoftImagePixels(src);
  if (d == nullptr || p == nullptr) return;
  SoftSize(dst, &dw, &dh);
  SoftSize(src, &sw, &sh);
  for (int sy = std::max(0, -y); sy < sh && y + sy < dh; ++sy) {
    for (int sx = std::max(0, -x); sx < sw && x + sx < dw; ++sx) {
      uint32_t s = p[sy * sw + sx];
      uint32_t a = s >> 24;
      uint32_t& o = d[(y + sy) * dw + x + sx];
      uint32_t out = 0xFF000000u;
      for (int sh8 = 0; sh8 < 24; sh8 += 8) {
        // Standard alpha blend per channel, with rounding; the result is opaque. With a = 128, s =
        // 255 and o = 0, the channel becomes 128.
        uint32_t c = ((s >> sh8 & 0xFF) * a + (o >> sh8 & 0xFF) * (255 - a) + 127) / 255;
        out |= c << sh8;
      }
      o = out;
    }
  }
}

}  // namespace

// Pastes the window picture while the window is open, then the name plate and name as
// DrawWindowFront places them.
void PasteWindowIntoThumbnail(int soft) {
  const GameConfig& c = gGlobal.config;
  const int wx = S(184), wy = S(185);
  if (S(14) != 0) PasteOver(soft, gWin.window.soft, wx, wy);
  if (gPage.speakerShown == 0 || gPage.speakerSoft < 0) return;
  if (c.namePlate != 0) {
    PasteOver(soft, gPage.speakerSoft, wx + c.nameOffsetX, wy + c.nameOffsetY);
  } else {
    PasteOver(soft, gWin.namePlate.soft, wx + S(194), wy + S(195));
    PasteOver(soft, gPage.speakerSoft, wx + S(194) + c.nameOffsetX, wy + S(195) + c.nameOffsetY);
  }
}

// Writes the background name, plus zoom factor and target for zoom states 2 and 3, and a comma
// list of sprite names ending with lastSprLine.
void BacklogScene(std::string* background, std::string* sprites) {
  using namespace sreg_graph;
  *background = gGraph.bg.name;
  int zoom = S(kZoomState);
  if (zoom == 2 || zoom == 3) {
    *background += "," + std::to_string(S(kZoomFactor)) + "," + std::to_string(S(kZoomTargetX)) + "," +
                   std::to_string(S(kZoomTargetY));
  }
  sprites->clear();
  if (gGraph.spriteCount <= 0) return;
  for (int i = 0; i < gGraph.spriteCount && i < kSpriteSlots; ++i) {
    if (i > 0) *sprites += ",";
    *sprites += gGraph.spriteNames[i];
  }
  *sprites += "," + std::to_string(gPage.lastSprLine);
}
