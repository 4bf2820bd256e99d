/*
 * Runs the script's choice blocks. A head record (a list, a CJMP, a switch or a click map) reads
 * its option table and fills the ChoiceTable for its block depth with the options whose conditions
 * hold. It then either goes straight into one option (a switch or a preselected number) or shows a
 * button list or click map and yields. Showing turns soft images into kit images held in gSelect;
 * the draw functions put them at the game screen's origin each frame. UpdateChoiceHover follows
 * the pointer, and TakeChoice sets the slot's position to the chosen resume point or the cancel
 * position and frees the images. Sound, transitions, the automatic save and the object layer come
 * through the optional gSelectHooks.
 */
#include "screens/select.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/file.h"
#include "compiler/expression.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/win.h"

SelectState gSelect;
// Optional callbacks; every use checks for null first, and a missing playSystemSound falls back to
// PlaySystemSound.
SelectHooks gSelectHooks;

namespace {

std::string Msg(const char* utf8) { return kit::Sjis(utf8); }


// The interpreter's depth and the script-visible register are set together so they never disagree.
void SetBlockDepth(int depth) {
  gScript.blockDepth = depth;
  S(sreg::kBlockDepth) = depth;
}

void PlaySound(int n) {
  if (gSelectHooks.playSystemSound) gSelectHooks.playSystemSound(n);
  else PlaySystemSound(n);
}

// Handles are -1 when free; resetting to -1 makes a second drop do nothing.
void DropSoft(int* h) {
  if (*h >= 0) kit::DeleteSoftImage(*h);
  *h = -1;
}

void DropImage(int* h) {
  if (*h >= 0) kit::DeleteImage(*h);
  *h = -1;
}

// A picture the map or list needs; a missing one is reported like every
// other missing picture.
int LoadPicture(const std::string& name) {
  // An empty name gives -1 with no report, so an absent field is not treated as a missing picture.
  if (name.empty()) return -1;
  int soft = LoadImage(name);
  if (soft < 0) {
    ReportScriptError(1, Msg("GRA:") + name + Msg(" がない"));
    ReportMissingResource("picture", name);
  }
  return soft;
}

// SpeakerName emptied: the script's remembered speaker and the page's.
void ForgetSpeakerName() {
  gScript.speakerName.clear();
  gScript.speakerPreset = -1;
  gPage.speakerName.clear();
}

void HideSpeaker() {
  ForgetSpeakerName();
  SetSpeakerName(std::string(), 0);  // the window drops the name plate too
}

// A record is a 3-byte header whose third byte is the length of the rest, so the end is pos + 3 +
// that length; e.g. pos 10 with code[12] = 5 ends at 18. Needs at least 4 bytes so the kind byte
// exists; -1 when the record runs past the code.
int RecordEnd(const ScriptSlot& slot, int pos) {
  if (pos < 0 || pos + 4 > slot.codeSize) return -1;
  int end = pos + 3 + slot.code[pos + 2];
  return end <= slot.codeSize ? end : -1;
}

// The kind is the first byte after the header; kind 9 is used as a block's close and kind 10 as an
// option.
bool IsRecordOfKind(const ScriptSlot& slot, int pos, int kind) {
  return RecordEnd(slot, pos) > pos + 3 && slot.code[pos + 3] == kind;
}

// Copies a w x h piece of src at (sx, sy) into dst at (dx, dy), clipped to both.
void CopyPixels(int src, int sx, int sy, int w, int h, int dst, int dx, int dy) {
  // Clipping is done per pixel, so a rectangle partly outside either image copies only its
  // overlap; nothing happens if either image gives no pixels or size.
  int sw = 0, sh = 0, dw = 0, dh = 0;
  const uint32_t* s = kit::SoftImagePixels(src);
  uint32_t* d = kit::SoftImagePixels(dst);
  if (!s || !d || kit::GetSoftImageSize(src, &sw, &sh) != 0 || kit::GetSoftImageSize(dst, &dw, &dh) != 0) return;
  for (int y = 0; y < h; ++y) {
    int ys = sy + y, yd = dy + y;
    if (ys < 0 || ys >= sh || yd < 0 || yd >= dh) continue;
    for (int x = 0; x < w; ++x) {
      int xs = sx + x, xd = dx + x;
      if (xs < 0 || xs >= sw || xd < 0 || xd >= dw) continue;
      d[static_cast<size_t>(yd) * dw + xd] = s[static_cast<size_t>(ys) * sw + xs];
    }
  }
}

// A piece of a soft image as a kit image of its own, so drawing needs no
// source rectangle. -1 for an empty piece or a missing picture.
int PieceImage(int src, int sx, int sy, int w, int h) {
  // The temporary soft piece is deleted here; the returned kit image belongs to the caller.
  if (src < 0 || w <= 0 || h <= 0) return -1;
  int piece = kit::CreateSoftImage(w, h);
  if (piece < 0) return -1;
  CopyPixels(src, sx, sy, w, h, piece, 0, 0);
  int image = kit::CreateImageFromSoftImage(piece);
  kit::DeleteSoftImage(piece);
  return image;
}

// Draws src into dst at (x, y) weighing by src's alpha (OBJ lines).
void BlendInto(int src, int dst, int x, int y) {
  int sw = 0, sh = 0, dw = 0, dh = 0;
  const uint32_t* s = kit::SoftImagePixels(src);
  uint32_t* d = kit::SoftImagePixels(dst);
  if (!s || !d || kit::GetSoftImageSize(src, &sw, &sh) != 0 || kit::GetSoftImageSize(dst, &dw, &dh) != 0) return;
  for (int j = 0; j < sh; ++j) {
    int yd = y + j;
    if (yd < 0 || yd >= dh) continue;
    for (int i = 0; i < sw; ++i) {
      int xd = x + i;
      if (xd < 0 || xd >= dw) continue;
      uint32_t p = s[static_cast<size_t>(j) * sw + i];
      uint32_t& q = d[static_cast<size_t>(yd) * dw + xd];
      // Alpha is the top byte: opaque pixels replace the whole destination pixel, transparent ones
      // are skipped, and others mix each colour channel with rounding while keeping the
      // destination's alpha; e.g. channel 255 over 0 at alpha 128 gives (32640 + 127) / 255 = 128.
      uint32_t a = p >> 24;
      if (a == 255) {
        q = p;
        continue;
      }
      if (a == 0) continue;
      uint32_t out = q & 0xFF000000u;
      for (int c = 0; c < 24; c += 8) {
        uint32_t sc = (p >> c) & 0xFF, dc = (q >> c) & 0xFF;
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << c;
      }
      q = out;
    }
  }
}

// Where the step goes when the head cannot show its choice: after the
// block, at the depth the head found.
int LeaveBlock(const ScriptSlot& slot, int close, int depthBefore, int recordEnd, int* next) {
  // Undoes the head's depth increase; continues after the close record when it is a kind-9 record,
  // else after the head, and returns 0 so the step does not yield.
  SetBlockDepth(depthBefore);
  int after = IsRecordOfKind(slot, close, 9) ? RecordEnd(slot, close) : -1;
  *next = after > 0 ? after : recordEnd;
  return 0;
}

// Half-open: the right and bottom edges are outside.
bool InRect(int x, int y, int x1, int y1, int x2, int y2) { return x >= x1 && y >= y1 && x < x2 && y < y2; }

}  // namespace

// ---- Reset and images ----------------------------------------------------------

void ReleaseChoiceImages() {
  // Frees every image handle and clears the regions, hover and count, but keeps the tables, cancel
  // position and depth that TakeChoice still needs.
  SelectState& s = gSelect;
  DropImage(&s.background);
  DropImage(&s.backgroundHighlight);
  for (ChoiceButton& b : s.buttons) {
    DropSoft(&b.normalSoft);
    DropSoft(&b.highlightSoft);
    DropImage(&b.normal);
    DropImage(&b.highlight);
  }
  DropSoft(&s.baseSoft);
  DropSoft(&s.highlightSoft);
  DropSoft(&s.thirdSoft);
  DropImage(&s.base);
  for (int k = 0; k < kMapParts; ++k) {
    DropSoft(&s.partSoft[k]);
    DropImage(&s.part[k]);
    s.partW[k] = s.partH[k] = 0;
  }
  for (MapRegion& r : s.regions) {
    DropImage(&r.piece);
    r = MapRegion{};
  }
  s.hovered = 0;
  s.count = 0;
}

// Full reset; depth -1 marks no active choice block.
void ResetSelect() {
  ReleaseChoiceImages();
  for (ChoiceTable& t : gSelect.tables) t = ChoiceTable{};
  gSelect.cancelPosition = 0;
  gSelect.depth = -1;
  gSelect.slot = 0;
  gSelect.mapType = 0;
  gSelect.showEffect = 1;
  gSelect.buttonW = gSelect.buttonH = 0;
}

// ---- Heads ---------------------------------------------------------------------

int RunChoiceHead(int kind, int slotIndex, int pos, int recordEnd, int* next) {
  *next = recordEnd;
  // Only slots 0 to 3 exist; any other index leaves the depth untouched and steps past the record.
  if (slotIndex < 0 || slotIndex > 3) return 0;
  ScriptSlot& slot = gScript.slots[slotIndex];
  // Bytes past the record read as 0, though pos still advances; u16 is little-endian.
  auto u8 = [&]() { return pos < recordEnd ? slot.code[pos++] : (pos++, 0); };
  auto u16 = [&]() {
    int lo = u8();
    return lo | (u8() << 8);
  };

  // A speaker kept only until the next line goes with the choice.
  if (gPage.speakerShown == 2) HideSpeaker();
  // Cleared for each head; a CANCEL option below sets it again.
  gSelect.cancelPosition = 0;
  const int depthBefore = gScript.blockDepth;
  // Raised first; every failing path restores it through LeaveBlock, while paths that enter an
  // option keep the raised depth.
  SetBlockDepth(depthBefore + 1);

  int preselect = 0;
  bool preselectBad = false;
  std::string mapName;
  if (kind == kKindSelect || kind == kKindCjmp) {
    int ref = u16();
    // 0xFFFF means no variable. CJMP values are zero-based, so the +1 makes them one-based like a
    // list's, where 0 means show the list; e.g. a CJMP value of 2 gives preselect 3, which is
    // positions[2]. Any negative value is flagged as bad.
    if (ref != 0xFFFF) {
      int value = ReadVariable(ref);
      if (kind == kKindCjmp) {
        preselect = value + 1;
        preselectBad = value < 0;
      } else {
        preselect = value;
        preselectBad = value < 0;
      }
    }
  } else if (kind == kKindClickMap) {
    int index = u16();
    // An index outside the string table leaves the map name empty.
    if (index >= 0 && index < static_cast<int>(slot.strings.size())) mapName = slot.strings[index];
  }
  const int n = u8();
  int positions[kMaxHeadOptions + 1];
  // n option offsets followed by the close record's offset, which ends up in positions[n].
  for (int k = 0; k <= n; ++k) positions[k] = u16();
  const int close = positions[n];

  // The zero-based index of this block's table.
  const int d = gScript.blockDepth - 1;
  if (d >= kChoiceDepths) {
    ReportScriptError(1, Msg("選択肢のブロックが深すぎる"));
    return LeaveBlock(slot, close, depthBefore, recordEnd, next);
  }
  ChoiceTable& t = gSelect.tables[d];
  // Cleared so a previous block at the same depth leaves nothing behind.
  t = ChoiceTable{};
  t.optionCount = n;
  t.close = close;
  gScript.choiceClose[d] = close;

  int chosen = -1;  // SWITCH
  bool overflow = false;
  for (int k = 0; k < n; ++k) {
    int op = positions[k];
    int end = RecordEnd(slot, op);
    // Options the table points at must be option records; anything else
    // (a damaged table) is never offered.
    if (end < op + 7 || slot.code[op + 3] != 10) continue;
    // Option layout after the header: kind 10, a little-endian text index, then either 255 for no
    // condition or an expression; the position after it is where the option resumes. end >= op + 7
    // makes those bytes present.
    int textIndex = slot.code[op + 4] | (slot.code[op + 5] << 8);
    int at = op + 6;
    bool holds = true;
    if (slot.code[at] == 255) at += 1;
    else holds = EvaluateExpression(1, slot.code, end, &at);
    if (!holds) continue;
    t.visible[k] = 1;
    // Set before the CANCEL and overflow checks, so a switch can take a CANCEL option or one past
    // the limit.
    if (kind == kKindSwitch && chosen < 0) chosen = k;
    std::string text;
    if (textIndex != 0xFFFF && textIndex < static_cast<int>(slot.strings.size())) text = slot.strings[textIndex];
    // Matched case-insensitively; the option becomes the cancel target instead of a button
    // (several CANCELs: the last wins), and visible is cleared so a map's region line for it is
    // skipped as well.
    if (UpperAscii(text) == "CANCEL") {
      t.visible[k] = 0;
      gSelect.cancelPosition = at;
      continue;
    }
    // Options past the limit stay marked visible but are not stored; the error is reported only if
    // the list or map would actually be shown.
    if (t.visibleCount >= kMaxChoices) {
      overflow = true;
      continue;
    }
    t.texts[t.visibleCount] = text;
    t.resume[t.visibleCount] = at;
    t.visibleCount += 1;
  }

  if (kind == kKindSwitch) {
    if (chosen >= 0) {
      *next = RecordEnd(slot, positions[chosen]);
      return 0;
    }
    // No option holds: the close record ends the block.
    if (IsRecordOfKind(slot, close, 9)) *next = close;
    else LeaveBlock(slot, close, depthBefore, recordEnd, next);
    return 0;
  }

  if (preselect != 0 || preselectBad) {
    // preselect is at least 1 here; above n, or pointing at a non-option record, is an error. The
    // option's condition is not consulted.
    if (preselectBad || preselect > n || !IsRecordOfKind(slot, positions[preselect - 1], 10)) {
      ReportScriptError(1, Msg("選択肢の番号が範囲外"));
      return LeaveBlock(slot, close, depthBefore, recordEnd, next);
    }
    *next = RecordEnd(slot, positions[preselect - 1]);
    return 0;
  }

  // Reached only when the CJMP named no variable; a value of -1 was already caught as bad.
  if (kind == kKindCjmp) {
    // A CJMP without a variable has nothing to jump by.
    ReportScriptError(1, Msg("選択肢の番号が範囲外"));
    return LeaveBlock(slot, close, depthBefore, recordEnd, next);
  }
  // Checked after the preselect so a direct jump still works with more options than fit.
  if (overflow) {
    ReportScriptError(1, Msg("選択肢が20を超えた"));
    return LeaveBlock(slot, close, depthBefore, recordEnd, next);
  }

  // Recorded for TakeChoice, which writes the resume point into this slot.
  gSelect.depth = d;
  gSelect.slot = slotIndex;
  if (kind == kKindSelect) {
    // A list with nothing to take and no cancel would hold the game forever.
    if (t.visibleCount == 0 && gSelect.cancelPosition == 0) {
      ReportScriptError(1, Msg("選べる選択肢がない"));
      return LeaveBlock(slot, close, depthBefore, recordEnd, next);
    }
    ShowChoiceList();
  } else {
    if (ShowClickMap(mapName) != 0) return LeaveBlock(slot, close, depthBefore, recordEnd, next);
    if (gSelect.count == 0 && gSelect.cancelPosition == 0) {
      ReleaseChoiceImages();
      // ShowClickMap already set the click-map state, so it is put back to running.
      gGamemain.gameState = gstate::kRunning;
      ReportScriptError(1, Msg("選べる選択肢がない"));
      return LeaveBlock(slot, close, depthBefore, recordEnd, next);
    }
  }
  // Returning 1 makes ChoiceHead yield, so the game waits in the choice state.
  gGamemain.forcedSteps = 0;
  gGamemain.stopAfterStep = 1;
  return 1;
}

// ---- The choice list -------------------------------------------------------------

void ShowChoiceList() {
  SelectState& s = gSelect;
  ReleaseChoiceImages();
  // With no active block, table 0 is used.
  const ChoiceTable& t = s.tables[s.depth >= 0 ? s.depth : 0];
  s.count = t.visibleCount;
  // Only a name still on its plate survives the list.
  if (gPage.speakerShown != 1) ForgetSpeakerName();
  if (gSelectHooks.beginTransition) gSelectHooks.beginTransition(2);

  // The button pictures are the window's: sys_sel (or the default panel
  // when the game has none) and sys_sel2. Before the window parts exist
  // the panel is made here, for this list only.
  int panel = -1;
  int normal = gWin.choice.soft;
  // The panel made here is freed at the end of this function; the window's own soft image is only
  // read.
  if (normal < 0) normal = panel = MakeChoicePanel(kChoicePanelWidth, kChoicePanelHeight);
  int w = 0, h = 0;
  // Without a panel the buttons have zero size and cannot be hovered.
  if (normal < 0 || kit::GetSoftImageSize(normal, &w, &h) != 0) w = h = 0;
  s.buttonW = w;
  s.buttonH = h;
  if (normal >= 0) s.background = kit::CreateImageFromSoftImage(normal);
  if (gWin.choiceHover.soft >= 0) s.backgroundHighlight = kit::CreateImageFromSoftImage(gWin.choiceHover.soft);
  DropSoft(&panel);

  GameConfig& cfg = gGlobal.config;
  int y0 = cfg.choiceCenterY;
  // The list's centre line: the configured one, else mid-screen when S(14) is 0, else half the
  // window's Y.
  if (y0 == 0) y0 = S(14) == 0 ? gGlobal.screenHeight / 2 : cfg.windowY / 2;
  // Written back into the config, so later lists keep this left edge and gap.
  if (cfg.choiceLeftX == 0) cfg.choiceLeftX = (gGlobal.screenWidth - w) / 2;
  if (cfg.choiceGap == 0) cfg.choiceGap = 20;
  const int x = cfg.choiceLeftX, gap = cfg.choiceGap, n = s.count;
  for (int i = 0; i < n; ++i) {
    ChoiceButton& b = s.buttons[i];
    b.x = x;
    // Centres the stack on y0: with h 40, gap 20 and n 3 the tops are y0 - 90, y0 - 30 and y0 +
    // 30.
    b.y = y0 + (h + gap) * i - (h + gap) * n / 2;
    b.w = w;
    b.h = h;
    b.normalSoft = kit::CreateSoftImage(w, h);
    b.highlightSoft = kit::CreateSoftImage(w, h);
    // Normal text uses colour S(32) and highlighted text S(33); the soft images are kept for the
    // thumbnail.
    DrawTextCentred(t.texts[i], cfg.choiceTextTop, gText.fontSize, static_cast<uint32_t>(S(32)), b.normalSoft);
    DrawTextCentred(t.texts[i], cfg.choiceTextTop, gText.fontSize, static_cast<uint32_t>(S(33)), b.highlightSoft);
    b.normal = kit::CreateImageFromSoftImage(b.normalSoft);
    b.highlight = kit::CreateImageFromSoftImage(b.highlightSoft);
  }
  // With G(60) set, the pointer is moved one pixel inside the first button, offset by the screen
  // origin.
  if (G(60) != 0 && n > 0)
    kit::SetMousePos(gMakescr.screenOriginX + s.buttons[0].x + 1, gMakescr.screenOriginY + s.buttons[0].y + 1);
  s.hovered = 0;
  gGamemain.gameState = gstate::kChoice;
  if (gSelectHooks.autoSave) gSelectHooks.autoSave();
}

// The list and the maps are laid out in game-screen pixels; they are drawn
// at the game screen's place in the back buffer (padded in full screen and
// the expanded window), where the pointer's hits are measured.
void DrawChoiceList() {
  const SelectState& s = gSelect;
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  kit::SetBlendMode(kit::BlendAlpha, 255);
  for (int i = 0; i < s.count; ++i) {
    const ChoiceButton& b = s.buttons[i];
    // hovered is 1-based; 0 means none, so i + 1 is compared.
    bool hot = s.hovered == i + 1;
    // The highlight background is used only when one exists; otherwise the normal one is drawn
    // under the highlighted text.
    int back = hot && s.backgroundHighlight >= 0 ? s.backgroundHighlight : s.background;
    if (back >= 0) kit::DrawImage(ox + b.x, oy + b.y, back, 1);
    int text = hot ? b.highlight : b.normal;
    if (text >= 0) kit::DrawImage(ox + b.x, oy + b.y, text, 1);
  }
  kit::SetBlendMode(kit::BlendNone, 255);
}

void PasteChoicesIntoThumbnail(int soft) {
  const SelectState& s = gSelect;
  if (s.count <= 0) return;
  // The panel the list was made from: the window's, or the default one.
  int panel = -1;
  int back = gWin.choice.soft;
  // The list's panel is made again when the window has none, and freed afterwards.
  if (back < 0) back = panel = MakeChoicePanel(kChoicePanelWidth, kChoicePanelHeight);
  for (int i = 0; i < s.count; ++i) {
    const ChoiceButton& b = s.buttons[i];
    // Thumbnail coordinates are game-screen pixels, with no origin added; the normal look is
    // pasted.
    PasteWithAlphaClipped(soft, b.x, b.y, back);
    PasteWithAlphaClipped(soft, b.x, b.y, b.normalSoft);
  }
  DropSoft(&panel);
}

// ---- Click maps -------------------------------------------------------------------

namespace {

void ReadMapRegion(const std::string& line, int r, const std::string& fadeMarks) {
  SelectState& s = gSelect;
  MapRegion& g = s.regions[r];
  switch (s.mapType) {
    case 1: {
      // Type 1: position, a part index, the highlight's position and part; indices outside 1 to
      // kMapParts-1 become 0. The region's size is the part picture's size.
      int p = FieldNumber(line, 2);
      g.part = p > 0 && p < kMapParts ? p : 0;
      g.x1 = FieldNumber(line, 0);
      g.y1 = FieldNumber(line, 1);
      g.x2 = g.x1 + s.partW[g.part];
      g.y2 = g.y1 + s.partH[g.part];
      g.hx = FieldNumber(line, 3);
      g.hy = FieldNumber(line, 4);
      int hp = FieldNumber(line, 5);
      g.highlightPart = hp > 0 && hp < kMapParts ? hp : 0;
      break;
    }
    case 2:
      // Type 2: a rectangle; its highlight is cut from the same place, a letter F at the region's
      // index in the marks makes it fade, and the third picture's rectangle is copied into the
      // base.
      g.x1 = FieldNumber(line, 0);
      g.y1 = FieldNumber(line, 1);
      g.x2 = FieldNumber(line, 2);
      g.y2 = FieldNumber(line, 3);
      g.hx = g.x1;
      g.hy = g.y1;
      g.fade = r < static_cast<int>(fadeMarks.size()) && fadeMarks[r] == 'F';
      if (s.thirdSoft >= 0 && s.baseSoft >= 0)
        CopyPixels(s.thirdSoft, g.x1, g.y1, g.x2 - g.x1, g.y2 - g.y1, s.baseSoft, g.x1, g.y1);
      break;
    default: {
      // Type 0: a '*' on the first field makes it fade, then the rectangle, then an optional
      // source position in the highlight picture.
      std::string mark = TextField(line, 0);
      g.fade = !mark.empty() && mark[0] == '*';
      g.x1 = FieldNumber(line, 1);
      g.y1 = FieldNumber(line, 2);
      g.x2 = FieldNumber(line, 3);
      g.y2 = FieldNumber(line, 4);
      bool own = !TextField(line, 5).empty();
      g.hx = own ? FieldNumber(line, 5) : g.x1;
      g.hy = own ? FieldNumber(line, 6) : g.y1;
      break;
    }
  }
}

void ReplaceSoft(int* h, const std::string& name) {
  DropSoft(h);
  *h = LoadPicture(name);
}

// A field that is a non-zero number is a show effect.
bool EffectField(const std::string& f, int* effect) {
  // A zero value leaves the current effect as it is.
  int v = ParseNumber(f);
  if (v == 0) return false;
  *effect = v;
  return true;
}

}  // namespace

int ShowClickMap(const std::string& name) {
  SelectState& s = gSelect;
  ReleaseChoiceImages();
  // The cancel position found by the head stays: a CANCEL option of a map
  // block is taken by a right click as in a list.
  s.mapType = 0;
  s.showEffect = 1;

  // Slot 1 holds a running sub-script while one is active; the map is read
  // into the unused slot 2 then, so the sub-script survives.
  const int mapSlot = gScript.subActive ? 2 : 1;
  const std::string missing = Msg("CMAP ") + name + Msg("がない");
  // The map file is loaded as a script; its strings are the lines searched for the ":name" head.
  if (LoadScriptIntoSlot("_MAP", mapSlot) != 0) {
    ReportScriptError(1, missing);
    return 1;
  }
  const std::vector<std::string>& lines = gScript.slots[mapSlot].strings;
  const std::string head = ":" + name;
  size_t at = 0;
  while (at < lines.size() && !SameName(lines[at], head)) ++at;
  if (at == lines.size()) {
    ReportScriptError(1, missing);
    return 1;
  }

  const ChoiceTable& t = s.tables[s.depth >= 0 ? s.depth : 0];
  std::string fadeMarks;
  int option = 0;  // next option of the head a region line belongs to
  int regions = 0;
  for (size_t i = at + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The map's lines end at the next line starting with ':'.
    if (!line.empty() && line[0] == ':') break;
    std::string key = TextField(line, 0);
    // TYPE must come before GRA and the region lines, since both branch on the type when read; a
    // value outside 0 to 2 becomes 0.
    if (key == "TYPE") {
      int type = FieldNumber(line, 1);
      s.mapType = type >= 0 && type <= 2 ? type : 0;
    } else if (key == "GPARTS") {
      ReplaceSoft(&s.baseSoft, TextField(line, 1));
      // Parts are numbered from 1 up to the first empty name; a missing picture leaves size 0.
      for (int k = 1; k < kMapParts; ++k) {
        std::string partName = TextField(line, k + 1);
        if (partName.empty()) break;
        ReplaceSoft(&s.partSoft[k], partName);
        s.partW[k] = s.partH[k] = 0;
        if (s.partSoft[k] >= 0) kit::GetSoftImageSize(s.partSoft[k], &s.partW[k], &s.partH[k]);
      }
    } else if (key == "GRA") {
      ReplaceSoft(&s.baseSoft, TextField(line, 1));
      ReplaceSoft(&s.highlightSoft, TextField(line, 2));
      if (s.mapType == 2) {
        ReplaceSoft(&s.thirdSoft, TextField(line, 3));
        fadeMarks = TextField(line, 4);
        int effect = FieldNumber(line, 5);
        // For type 2 the fifth field is the effect, 4 when it is zero.
        s.showEffect = effect != 0 ? effect : 4;
      } else {
        std::string f3 = TextField(line, 3);
        // The third field is either an effect number or a third picture's name; "0" is neither.
        if (!EffectField(f3, &s.showEffect) && !f3.empty() && f3 != "0") ReplaceSoft(&s.thirdSoft, f3);
        EffectField(TextField(line, 4), &s.showEffect);
      }
    } else if (key == "OBJ") {
      // The condition is compiled and tested now; the picture is blended into the base and freed
      // at once, so OBJ needs a base loaded by an earlier line.
      if (CompileAndTest(TextField(line, 1))) {
        int image = LoadPicture(TextField(line, 2));
        if (image >= 0 && s.baseSoft >= 0) BlendInto(image, s.baseSoft, FieldNumber(line, 3), FieldNumber(line, 4));
        DropSoft(&image);
      }
    } else {
      // A region line belongs to the next option of the head; the lines of
      // options that are not offered are passed over.
      if (option >= t.optionCount) continue;
      bool offered = t.visible[option] != 0;
      option += 1;
      // Region lines past the number of offered options are dropped.
      if (!offered || regions >= t.visibleCount) continue;
      ReadMapRegion(line, regions, fadeMarks);
      regions += 1;
    }
  }

  s.count = regions;
  if (G(60) != 0 && regions > 0)
    kit::SetMousePos(gMakescr.screenOriginX + s.regions[0].x1 + 1, gMakescr.screenOriginY + s.regions[0].y1 + 1);
  // Shrunk to the regions read, so resume indices line up with the regions.
  gSelect.tables[s.depth >= 0 ? s.depth : 0].visibleCount = regions;
  gGamemain.gameState = gstate::kClickMap;
  // Made after all lines, so the OBJ blends and type-2 copies are in the base.
  if (s.baseSoft >= 0) s.base = kit::CreateImageFromSoftImage(s.baseSoft);
  for (int k = 1; k < kMapParts; ++k)
    if (s.partSoft[k] >= 0) s.part[k] = kit::CreateImageFromSoftImage(s.partSoft[k]);
  // Types 0 and 2 cut each highlight from the highlight picture at (hx, hy), sized like the
  // region; type 1 draws parts instead.
  if (s.mapType != 1) {
    for (int r = 0; r < regions; ++r) {
      MapRegion& g = s.regions[r];
      g.piece = PieceImage(s.highlightSoft, g.hx, g.hy, g.x2 - g.x1, g.y2 - g.y1);
    }
  }
  s.hovered = 0;
  // The automatic save waits until the map is up: saved earlier, its block
  // depth would be one level too deep to resume in, and its thumbnail would
  // lack the map.
  if (S(sreg::kPlayMode) == 1 && gSelectHooks.autoSave) gSelectHooks.autoSave();
  // The transition uses the map's effect, 1 unless GRA set another.
  if (gSelectHooks.beginTransition) gSelectHooks.beginTransition(s.showEffect);
  return 0;
}

void DrawClickMap() {
  SelectState& s = gSelect;
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  kit::SetBlendMode(kit::BlendNone, 255);
  // The base is drawn opaque; parts and highlights go over it with alpha.
  if (s.base >= 0) kit::DrawImage(ox, oy, s.base, 0);
  kit::SetBlendMode(kit::BlendAlpha, 255);
  if (s.mapType == 1) {
    for (int r = 0; r < s.count; ++r) {
      const MapRegion& g = s.regions[r];
      if (s.part[g.part] >= 0) kit::DrawImage(ox + g.x1, oy + g.y1, s.part[g.part], 1);
    }
    if (s.hovered > 0) {
      const MapRegion& g = s.regions[s.hovered - 1];
      // For type 1, (hx, hy) is where the highlight part is drawn, not a source position.
      if (s.part[g.highlightPart] >= 0) kit::DrawImage(ox + g.hx, oy + g.hy, s.part[g.highlightPart], 1);
    }
    kit::SetBlendMode(kit::BlendNone, 255);
    return;
  }
  if (gSelectHooks.drawObjectLayer) gSelectHooks.drawObjectLayer(1);
  kit::SetBlendMode(kit::BlendAlpha, 255);
  for (int r = 0; r < s.count; ++r) {
    MapRegion& g = s.regions[r];
    if (s.hovered == r + 1) {
      // Hovering holds the counter at 16; after the pointer leaves, the alpha is counter × 16
      // capped at 255. A fading region loses 1 per frame, so it fades over 16 frames; any other is
      // drawn once more at full strength and then drops to 0.
      g.counter = 16;
      kit::SetBlendMode(kit::BlendAlpha, 255);
      if (g.piece >= 0) kit::DrawImage(ox + g.x1, oy + g.y1, g.piece, 1);
    } else if (g.counter > 0) {
      kit::SetBlendMode(kit::BlendAlpha, std::min(g.counter * 16, 255));
      if (g.piece >= 0) kit::DrawImage(ox + g.x1, oy + g.y1, g.piece, 1);
      g.counter = std::max(0, g.counter - (g.fade ? 1 : 16));
    }
  }
  kit::SetBlendMode(kit::BlendNone, 255);
  if (gSelectHooks.drawObjectLayer) gSelectHooks.drawObjectLayer(2);
}

// Only the base goes into the thumbnail; highlights are left out.
void PasteClickMapIntoThumbnail(int soft) { PasteWithAlphaClipped(soft, 0, 0, gSelect.baseSoft); }

// ---- Pointer and click --------------------------------------------------------------

void UpdateChoiceHover() {
  SelectState& s = gSelect;
  int state = gGamemain.gameState;
  if (state != gstate::kChoice && state != gstate::kClickMap) return;
  int mx = gGamemain.mouseX, my = gGamemain.mouseY;
  int hot = 0;
  // Hits are tested in game-screen pixels, and the earliest item containing the point wins.
  for (int i = 0; i < s.count && hot == 0; ++i) {
    if (state == gstate::kChoice) {
      const ChoiceButton& b = s.buttons[i];
      if (InRect(mx, my, b.x, b.y, b.x + b.w, b.y + b.h)) hot = i + 1;
    } else {
      const MapRegion& g = s.regions[i];
      if (InRect(mx, my, g.x1, g.y1, g.x2, g.y2)) hot = i + 1;
    }
  }
  // The sound plays only when moving onto a new item, not when leaving all items.
  if (hot != s.hovered && hot != 0) PlaySound(4);
  s.hovered = hot;
}

int TakeChoice(int flags) {
  SelectState& s = gSelect;
  if (gGamemain.gameState != gstate::kChoice && gGamemain.gameState != gstate::kClickMap) return 0;
  int target = 0;
  // Cancel (flag 2) wins over select (flag 1) when a cancel position exists; only a selection
  // plays sound 3.
  if ((flags & 2) && s.cancelPosition != 0) {
    target = s.cancelPosition;
  } else if ((flags & 1) && s.hovered > 0 && s.depth >= 0) {
    PlaySound(3);
    target = s.tables[s.depth].resume[s.hovered - 1];
  } else {
    return 0;
  }
  gScript.position[s.slot] = target;
  ReleaseChoiceImages();
  gGamemain.gameState = gstate::kRunning;
  return 1;
}

// ---- Run-time conditions -----------------------------------------------------------

bool CompileAndTest(const std::string& text) {
  // Slot 3's code is overwritten each time, and its position is reset to 0.
  ScriptSlot& scratch = gScript.slots[3];
  CodeWriter out;
  out.data = scratch.code;
  out.limit = kSlotCodeSize;
  std::vector<std::string> errors;
  EncodeExpression(text, &out, &errors);
  scratch.codeSize = out.pos;
  gScript.position[3] = 0;
  for (const std::string& e : errors) ReportScriptError(2, e);
  // Compile errors (reported at level 2) or code too long for the slot count as false.
  if (!errors.empty() || out.overflow) return false;
  int pos = 0;
  return EvaluateExpression(1, scratch.code, scratch.codeSize, &pos);
}

HandlerResult ChoiceHead(Step& w) {
  // The head's kind is the byte after the record header; a waiting head yields the step.
  int kind = w.slot->code[w.start + 3];
  return RunChoiceHead(kind, w.slotIndex, w.pos, w.end, &w.next) ? kYield : kContinue;
}
