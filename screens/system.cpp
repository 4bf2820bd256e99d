/*
 * Runs the confirm panel: ShowConfirm builds its pictures and layout, then each frame
 * ConfirmHitTest, ConfirmFrame and DrawConfirm drive it, ConfirmClick answers it, and CloseConfirm
 * frees it and re-enables the window menu. The type picks the behaviour: 1 name entry, 2 exit, 3
 * title, 8 end of recollection, 4, 5, 7 and 9 slot actions, 6 a notice that fades by itself, and
 * 10 a notice with one OK. The phase runs 1 while the panel opens, 0 while it waits and 2 while it
 * closes. The file also holds the blocking notice, the exit, name and web script commands, and the
 * dispatch of system screen actions.
 */
#include "screens/system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "archive/file.h"
#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/system.h"
#include "platform/text_codec.h"
#include "screens/config.h"
#include "screens/log.h"
#include "screens/save.h"
#include "screens/save_commands.h"
#include "screens/screen_mode.h"
#include "screens/title_uniq.h"
#include "screens/view.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"
#include "sound/sound.h"
#include "text/text.h"

ConfirmState gConfirm;
// Optional callbacks; an unset one is simply skipped.
SystemHooks gSystemHooks;

namespace {

// Without the game's panel pictures: a grey panel and two boxes.
constexpr int kPlainPanelW = 560, kPlainPanelH = 180;
constexpr int kPlainButtonW = 120, kPlainButtonH = 36;
constexpr uint32_t kPanelColour = 0xE0303848, kButtonColour = 0xFF506078, kButtonHotColour = 0xFF7890B0;
constexpr uint32_t kFieldColour = 0xC0000000;
constexpr int kTitleTransition = 133;


// Takes over the soft picture: it is deleted whether or not the image was made; a negative handle
// gives -1.
int MakeImage(int soft) {
  int image = soft >= 0 ? kit::CreateImageFromSoftImage(soft) : -1;
  if (soft >= 0) kit::DeleteSoftImage(soft);
  return image;
}

int SoftFilled(int w, int h, uint32_t colour) {
  int soft = kit::CreateSoftImage(w, h);
  if (uint32_t* px = kit::SoftImagePixels(soft)) std::fill(px, px + static_cast<size_t>(w) * h, colour);
  return soft;
}

// A plain button: a box with its label centred.
int PlainButton(const char* label, uint32_t colour) {
  int soft = SoftFilled(kPlainButtonW, kPlainButtonH, colour);
  // Letters at most 4 pixels shorter than the box, set (36 - pitch) / 2 - 4 from its top, e.g. y =
  // 2 at size 24; with no font size no label is drawn.
  const int pitch = std::min(gText.fontSize, kPlainButtonH - 4);
  if (pitch > 0) DrawTextCentred(label, (kPlainButtonH - pitch) / 2 - 4, pitch, 0xFFFFFF, soft);
  return MakeImage(soft);
}

void FreeImage(int* image) {
  if (*image >= 0) kit::DeleteImage(*image);
  *image = -1;
}

// Splits at each line feed; an empty text gives one empty line, and a trailing line feed gives an
// empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    out.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

bool Inside(int x, int y, int left, int top, int w, int h) {
  return x >= left && y >= top && x < left + w && y < top + h;
}

// Types with a single OK button.
bool OkType(int type) { return type == 1 || type == 10; }
// Slot types run RunConfirmedSlotAction on yes and reset the save screen's mode on no.
bool SlotType(int type) { return type == 4 || type == 5 || type == 7 || type == 9; }

// The panel is centred on the screen; yes and no are centred on the quarter and three-quarter
// points, 16 pixels above the panel's bottom, then moved by the config offsets. For a 560-wide
// panel with 120-wide buttons, yes is at x + 80 and no at x + 360; type 10 averages them to x +
// 220, the middle.
void Layout() {
  ConfirmState& c = gConfirm;
  const GameConfig& cfg = gGlobal.config;
  c.x = (gGlobal.screenWidth - c.w) / 2;
  c.y = (gGlobal.screenHeight - c.h) / 2;
  const int by = c.y + c.h - c.buttonH - 16;
  c.yesX = c.x + c.w / 4 - c.buttonW / 2 + cfg.confirmYesDx;
  c.yesY = by + cfg.confirmYesDy;
  c.noX = c.x + c.w * 3 / 4 - c.buttonW / 2 + cfg.confirmNoDx;
  c.noY = by + cfg.confirmNoDy;
  if (c.type == 10) c.yesX = (c.yesX + c.noX) / 2;  // the single OK button
  if (c.type == 1) {                                 // OK stands where no would
    c.yesX = c.noX;
    c.yesY = c.noY;
  }
}

// Name entry: a fresh empty field with the keyboard focus.
void OpenNameField() {
  ConfirmState& c = gConfirm;
  // A one-line field limited to kNameEntryBytes; fieldShown is cleared so that the next draw
  // renders it afresh.
  c.textInput = kit::CreateTextInput(kNameEntryBytes, 1, 0, 0);
  kit::ActivateTextInput(c.textInput);
  c.fieldShown.clear();
  FreeImage(&c.field);
}

// Double-byte characters only.
bool AllDoubleByte(const std::string& sjis) {
  // Checks pairs: each must open with a lead byte and have its trail byte; an empty name passes.
  for (size_t i = 0; i < sjis.size(); i += 2) {
    if (!IsSjisLead(static_cast<unsigned char>(sjis[i])) || i + 1 >= sjis.size()) return false;
  }
  return true;
}

// Half-width letters, digits, signs and blanks in their full-width forms,
// so that a player without a Japanese input method can enter a name. What
// has no such form (half-width kana) stays; false when something did.
bool ToFullWidth(const std::string& sjis, std::string* out) {
  out->clear();
  bool all = true;
  for (size_t i = 0; i < sjis.size();) {
    const unsigned char c = static_cast<unsigned char>(sjis[i]);
    // A complete two-byte character is copied as it is; a lead byte at the very end falls through
    // and stays, making the result false.
    if (IsSjisLead(c) && i + 1 < sjis.size()) {
      out->append(sjis, i, 2);
      i += 2;
      continue;
    }
    std::string wide;
    if (c == ' ') {
      wide = "\x81\x40";
    } else if (c > ' ' && c < 0x7F) {
      // Printable ASCII 0x21 to 0x7E maps onto U+FF01 onward, e.g. 'A' (0x41) to U+FF21, written
      // as three UTF-8 bytes and converted; a failed or non-two-byte conversion keeps the original
      // byte.
      const unsigned cp = 0xFF01 + (c - 0x21);  // the full-width forms, in ASCII order
      const char utf8[] = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (cp & 0x3F)), 0};
      if (!kit::Utf8ToSjis(utf8, &wide) || wide.size() != 2) wide.clear();
    }
    if (wide.empty()) {
      all = false;
      wide.assign(1, static_cast<char>(c));
    }
    out->append(wide);
    ++i;
  }
  return all;
}

// The field's half-width characters turned full-width as they come, with
// the hint saying so.
void WidenNameField() {
  ConfirmState& c = gConfirm;
  std::string text, wide;
  // Nothing happens without a field or when its text can't be read.
  if (c.textInput < 0 || kit::GetTextInputText(c.textInput, &text) != 0) return;
  ToFullWidth(text, &wide);
  // The field is rewritten, and the hint shown, only when something was widened.
  if (wide == text) return;
  kit::SetTextInputText(c.textInput, wide);
  c.hint = 1;
}

// Takes the entered name (empty: the default), or refuses it by clearing
// the entry; the panel stays open then and the hint says why.
void ConfirmName() {
  ConfirmState& c = gConfirm;
  WidenNameField();
  std::string name;
  kit::GetTextInputText(c.textInput, &name);
  // An empty entry takes the configured default name.
  if (name.empty()) name = gGlobal.config.defaultNames[c.nameIndex];
  else if (!AllDoubleByte(name)) {
    // The refused field is deleted; ConfirmFrame sees textInput -1 and opens a fresh one on the
    // next frame.
    kit::DeleteAllTextInputs();
    c.textInput = -1;  // the next frame makes a new field
    c.hint = 2;
    return;
  }
  // Names are written from this index onward; see SavePlayerNames.
  gGlobal.playerNames[c.nameIndex] = name;
  SavePlayerNames(c.nameIndex);
  PlaySystemSound(1);
  CloseConfirm();
}

void RestoreDefaultName() {
  ConfirmState& c = gConfirm;
  gGlobal.playerNames[c.nameIndex] = gGlobal.config.defaultNames[c.nameIndex];
  SavePlayerNames(c.nameIndex);
  PlaySystemSound(2);
  CloseConfirm();
}

void ReturnToTitle() {
  CloseConfirm();
  CloseSystemMenu();
  // The hook runs before ResetGameState, then play mode and the script's call, block and skip
  // state are cleared before the jump to the title script.
  if (gSystemHooks.resetToScript) gSystemHooks.resetToScript();
  ResetGameState();
  S(sreg::kPlayMode) = 0;
  gScript.callDepth = 0;
  gScript.blockDepth = 0;
  gScript.skipFlag = 0;
  SetBackground("S000", kTitleTransition);
  JumpToScript("stitle", 0);
}

// The yes of a question: its action, then the closing animation.
void Answer(int type) {
  ConfirmState& c = gConfirm;
  if (type == 3) {  // at once, without a sound
    ReturnToTitle();
    return;
  }
  // Phase 2 makes the yes button blink until ConfirmFrame closes the panel after kClosingFrames.
  c.phase = 2;
  c.phaseFrame = 0;
  switch (type) {
    case 2:
      ResetGameState();
      // Exit only raises quitRequested; the panel still plays its closing frames.
      gMain.quitRequested = 1;
      break;
    case 8:
      if (gSystemHooks.endRecollection) gSystemHooks.endRecollection();
      break;
    default:
      if (SlotType(type)) RunConfirmedSlotAction(type);
      break;
  }
  PlaySystemSound(1);
}

// The field with the text typed so far and the composition after it.
void DrawNameField() {
  ConfirmState& c = gConfirm;
  std::string text;
  if (c.textInput >= 0) kit::GetTextInputText(c.textInput, &text);
  std::string composition;
  const std::string utf8 = kit::TextInputComposition();
  if (!utf8.empty()) kit::Utf8ToSjis(utf8, &composition);
  // The cache key keeps the text and the composition apart with a separator, so "ab" plus "" and
  // "a" plus "b" don't match.
  const std::string shown = text + "\x01" + composition;
  const int pitch = std::max(gText.fontSize, 8);
  // Widths take half the pitch per byte; the field has room for kNameEntryBytes plus 8 more.
  const int fw = pitch * (kNameEntryBytes + 8) / 2 + 8, fh = pitch + 12;
  // The field picture is rebuilt only when its contents change or it has been freed.
  if (shown != c.fieldShown || c.field < 0) {
    FreeImage(&c.field);
    c.fieldShown = shown;
    int soft = SoftFilled(fw, fh, kFieldColour);
    DrawTextColoured(text, 4, 2, pitch, soft, 0xFFFFFF);
    // The composition starts where the typed bytes end, half a pitch each.
    const int caret = 4 + pitch * static_cast<int>(text.size()) / 2;
    DrawTextColoured(composition, caret, 2, pitch, soft, 0x80C0FF);
    // The caret: a bar after the composition.
    const int cx = caret + pitch * static_cast<int>(composition.size()) / 2;
    if (uint32_t* px = kit::SoftImagePixels(soft)) {
      // A one-pixel bar from 4 pixels below the top to 4 above the bottom, drawn only while it
      // still fits inside the field.
      for (int y = 4; y < fh - 4 && cx + 1 < fw; ++y) px[static_cast<size_t>(y) * fw + cx] = 0xFFFFFFFF;
    }
    c.field = MakeImage(soft);
  }
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  if (c.field >= 0) kit::DrawImage(ox + c.x + 80, oy + c.y + c.h * 3 / 4 - 20, c.field, 1);
  // The hint stands where an input method's state would.
  if (c.hint != c.hintShown) {
    FreeImage(&c.hintImage);
    c.hintShown = c.hint;
    const char* text = c.hint == 1 ? "Half-width letters were made full-width."
                       : c.hint == 2 ? "Only full-width characters can be used." : nullptr;
    // The hint picture is rebuilt only when hint differs from hintShown; with hint 0 none is
    // drawn.
    const int size = std::clamp(gText.fontSize, 8, 16);
    if (text) {
      const std::string sjis = kit::Sjis(text);
      // Sized at half the letter size per byte plus 8 pixels of room.
      const int soft = SoftFilled(size * static_cast<int>(sjis.size()) / 2 + 8, size + 8, 0);
      DrawCaptionText(sjis, 0, 0, size, soft, 0xFFFF80);
      c.hintImage = MakeImage(soft);
    }
  }
  if (c.hintImage >= 0) kit::DrawImage(ox + c.x + 30, oy + c.y + c.h - 30, c.hintImage, 1);
}

}  // namespace

std::string ConfirmText(int type) { return SystemMessage(type); }

void ShowConfirm(const std::string& sjisText, int type) {
  // An open panel is closed first, freeing its pictures and any name field.
  if (gConfirm.type != 0) CloseConfirm();
  CloseSystemMenu();
  ConfirmState& c = gConfirm;
  c.type = type;
  c.text = sjisText;
  c.hit = 0;
  c.frame = 0;
  // Name entry and the type 6 notice skip the opening animation.
  c.phase = type == 6 || type == 1 ? 0 : 1;
  c.phaseFrame = 0;
  PlaySystemSound(5);
  GamemainState& m = gGamemain;
  // A panel stops auto mode and skipping, and marks a dialog as active, which holds back the
  // system menu and the right button.
  m.dialogActive = 1;
  m.autoMode = 0;
  m.autoCountdown = 0;
  m.skipMode = 0;
  m.pendingSkip = 0;
  S(sreg::kSkip) = 0;
  UpdateMenuItems(3);

  // Each picture is optional; a missing backdrop simply is not drawn.
  c.backdrop = MakeImage(LoadImageQuiet("sys_panel_back"));
  int panel = LoadImageQuiet("sys_panel");
  // Without the game's panel picture, a plain panel no wider than the screen.
  if (panel < 0) panel = SoftFilled(std::min(kPlainPanelW, gGlobal.screenWidth), kPlainPanelH, kPanelColour);
  kit::GetSoftImageSize(panel, &c.w, &c.h);
  // A text starting with '>' names a picture shown in place of the message.
  if (!sjisText.empty() && sjisText[0] == '>') {
    // An image message in place of the text.
    int soft = LoadImageQuiet(sjisText.substr(1));
    int mh = 0;
    kit::GetSoftImageSize(soft, &c.messageW, &mh);
    c.message = MakeImage(soft);
  } else {
    // The text goes into the panel picture once.
    const std::vector<std::string> lines = Lines(sjisText);
    const int n = static_cast<int>(lines.size());
    // Lines are 32 pixels apart and centred on top: with the default top of h / 4 = 45 on a 180
    // high panel, two lines sit at 29 and 61.
    const int top = gGlobal.config.confirmTextTop != 0 ? gGlobal.config.confirmTextTop : c.h / 4;
    for (int i = 0; i < n && gText.fontSize > 0; ++i)
      DrawTextCentred(lines[i], i * 32 + top - n * 16 + 16, gText.fontSize, 0xFFFFFF, panel);
  }
  c.panel = MakeImage(panel);

  const bool ok = OkType(type);
  int yes1 = LoadImageQuiet(ok ? "sys_panel_o1" : "sys_panel_y1");
  int yes2 = LoadImageQuiet(ok ? "sys_panel_o2" : "sys_panel_y2");
  if (!ok && yes1 < 0) {  // the OK pictures stand in for missing yes pictures
    yes1 = LoadImageQuiet("sys_panel_o1");
    yes2 = LoadImageQuiet("sys_panel_o2");
  }
  int no1 = LoadImageQuiet("sys_panel_n1"), no2 = LoadImageQuiet("sys_panel_n2");
  c.buttonW = kPlainButtonW;
  c.buttonH = kPlainButtonH;
  // The button size comes from the no picture when there is one, else the plain button size.
  if (no1 >= 0) kit::GetSoftImageSize(no1, &c.buttonW, &c.buttonH);
  c.yes[0] = yes1 >= 0 ? MakeImage(yes1) : PlainButton(ok ? "OK" : "Yes", kButtonColour);
  // A picture without a hover version gets -1, and the normal picture is then drawn on hover;
  // plain buttons get a brighter second box.
  c.yes[1] = yes2 >= 0 ? MakeImage(yes2) : yes1 >= 0 ? -1 : PlainButton(ok ? "OK" : "Yes", kButtonHotColour);
  c.no[0] = no1 >= 0 ? MakeImage(no1) : PlainButton("No", kButtonColour);
  c.no[1] = no2 >= 0 ? MakeImage(no2) : no1 >= 0 ? -1 : PlainButton("No", kButtonHotColour);
  Layout();
  // With G60 set, the pointer is moved onto yes, except for the type 6 notice.
  if (G(60) != 0 && type != 6) kit::SetMousePos(gMakescr.screenOriginX + c.yesX + 1, gMakescr.screenOriginY + c.yesY + 1);
  // The field is opened after Layout, since it is drawn relative to the panel's place.
  if (type == 1) OpenNameField();
}

// Logged to stderr and kept as lastNotice before it is shown as a type 10 notice.
void ShowNotice(const std::string& sjisText) {
  std::fprintf(stderr, "tavo: %s\n", kit::SjisToUtf8(sjisText).c_str());
  gSave.lastNotice = sjisText;
  ShowConfirm(sjisText, 10);
}

void ConfirmHitTest() {
  ConfirmState& c = gConfirm;
  // Buttons react only while the panel waits; the type 6 notice has none.
  if (c.type == 0 || c.type == 6 || c.phase != 0) return;
  const int mx = gGamemain.mouseX, my = gGamemain.mouseY;
  int hit = 0;
  if (Inside(mx, my, c.yesX, c.yesY, c.buttonW, c.buttonH)) hit = 1;
  // No is tested second, so it wins where the two boxes overlap; OK types have no no button.
  if (!OkType(c.type) && Inside(mx, my, c.noX, c.noY, c.buttonW, c.buttonH)) hit = 2;
  // The sound plays on entering a button, not while staying on it or leaving it.
  if (hit != c.hit && hit != 0) PlaySystemSound(4);
  c.hit = hit;
}

void ConfirmClick(int buttons) {
  ConfirmState& c = gConfirm;
  if (c.type == 0 || c.type == 6 || c.phase == 2) return;  // the fading notice ignores clicks
  // A click during the opening ends it and is then handled as an ordinary click.
  if (c.phase == 1) c.phase = 0;  // a click ends the opening at once
  ConfirmHitTest();
  const int type = c.type;
  // A right click cancels any type, name entry included.
  if (buttons & 2) {
    PlaySystemSound(2);
    CloseConfirm();
    if (SlotType(type)) gSaveScreen.mode = 0;
    return;
  }
  if (!(buttons & 1) || c.hit == 0) return;
  if (c.hit == 2) {
    PlaySystemSound(2);
    CloseConfirm();
    if (SlotType(type)) gSaveScreen.mode = 0;
    return;
  }
  // Between a refused name and the new field no field exists, and the click is ignored.
  if (type == 1) {
    if (c.textInput >= 0) ConfirmName();
    return;
  }
  if (type == 10) {
    CloseConfirm();
    return;
  }
  Answer(type);
}

void ConfirmFrame() {
  ConfirmState& c = gConfirm;
  if (c.type == 1) {
    // The field is opened or reopened here; name entry has no opening or closing phases to count.
    if (c.textInput < 0) {
      OpenNameField();
      return;
    }
    WidenNameField();
    const int state = kit::TextInputState(c.textInput);
    // The field's state 1 confirms the name and state 2 restores the default.
    if (state == 1) ConfirmName();
    else if (state == 2) RestoreDefaultName();
    return;
  }
  if (c.phase == 1 && ++c.phaseFrame >= kOpeningFrames) c.phase = 0;
  if (c.phase == 2 && ++c.phaseFrame >= kClosingFrames) CloseConfirm();
}

void DrawConfirm() {
  ConfirmState& c = gConfirm;
  // The system menu is drawn first, so the panel lies over it.
  DrawSystemMenu();
  if (c.type == 0) return;
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  int alpha = 255;
  if (c.type == 6) {
    const int f = ++c.frame;
    // The notice's frames are counted here, when it is drawn: it fades in over 7 frames (32 per
    // frame), is opaque from 8 to 24, then loses 32 per frame (f = 28 gives 127) and ends at
    // kNoticeFrames.
    alpha = f <= 7 ? 32 * f : f <= 23 ? 255 : std::max(0, 1023 - 32 * f);
    if (f >= kNoticeFrames) {
      CloseConfirm();
      return;
    }
  }
  kit::SetBlendMode(kit::BlendAlpha, std::min(alpha, 255));
  if (c.backdrop >= 0) kit::DrawImage(ox, oy, c.backdrop, 1);
  if (c.phase == 1) {
    // Opening: the panel grows from its middle line.
    const int f = c.phaseFrame + 1, half = f * c.h / 16, mid = oy + c.y + c.h / 2;
    if (c.panel >= 0) kit::DrawImageStretched(ox + c.x, mid - half, ox + c.x + c.w, mid + half, c.panel, 1);
    kit::SetBlendMode(kit::BlendAlpha, 255);
    return;
  }
  if (c.panel >= 0) kit::DrawImage(ox + c.x, oy + c.y, c.panel, 1);
  if (c.message >= 0) {
    const int mx = c.x + gSysMes.confirmGraX - (gSysMes.confirmGraCentre != 0 ? c.messageW / 2 : 0);
    kit::DrawImage(ox + mx, oy + c.y + gSysMes.confirmGraY, c.message, 1);
  }
  if (c.type != 6) {
    // While closing, yes is hidden four frames out of every eight.
    const bool blinkHidden = c.phase == 2 && (c.phaseFrame & 4) != 0;
    int yes = c.hit == 1 && c.yes[1] >= 0 ? c.yes[1] : c.yes[0];
    if (yes >= 0 && !blinkHidden) kit::DrawImage(ox + c.yesX, oy + c.yesY, yes, 1);
    if (!OkType(c.type)) {
      int no = c.hit == 2 && c.no[1] >= 0 ? c.no[1] : c.no[0];
      if (no >= 0) kit::DrawImage(ox + c.noX, oy + c.noY, no, 1);
    }
  }
  if (c.type == 1) DrawNameField();
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

void CloseConfirm() {
  ConfirmState& c = gConfirm;
  FreeImage(&c.backdrop);
  FreeImage(&c.panel);
  FreeImage(&c.message);
  FreeImage(&c.field);
  FreeImage(&c.hintImage);
  c.hint = c.hintShown = 0;
  for (int i = 0; i < 2; ++i) {
    FreeImage(&c.yes[i]);
    FreeImage(&c.no[i]);
  }
  // Text inputs exist only for name entry.
  if (c.type == 1) kit::DeleteAllTextInputs();
  c.textInput = -1;
  c.type = 0;
  c.hit = 0;
  c.phase = 0;
  gGamemain.dialogActive = 0;
  // The window menu's items follow S0 again.
  UpdateMenuItems(0);
}

void SavePlayerNames(int index) {
  GlobalState& g = gGlobal;
  // namesChanged, mirrored in S6, is 1 when any name differs from its default.
  g.namesChanged = 0;
  for (int i = 0; i < kPlayerNames; ++i) {
    if (g.playerNames[i] != g.config.defaultNames[i]) g.namesChanged = 1;
  }
  S(6) = g.namesChanged;
  // Writes every name from index onward; a negative index writes them all.
  for (int i = std::max(index, 0); i < kPlayerNames; ++i)
    kit::RegWriteText(GameKeyPath(), PlayerNameValue(i), g.playerNames[i]);
}

void ShowBlockingNotice(const std::string& sjisText) {
  const std::string utf8 = kit::SjisToUtf8(sjisText);
  // Backends other than SDL only get the message box.
  if (kit::ActiveBackend() != kit::BackendKind::Sdl) {
    kit::ShowErrorMessage(kit::SjisToUtf8(gGlobal.gameTitle), utf8);  // stderr alone
    return;
  }
  // Up to five lines in a grey box in the middle of the cleared screen.
  std::vector<std::string> lines = Lines(sjisText);
  // At most five lines are drawn; the message box still gets the full text.
  if (lines.size() > 5) lines.resize(5);
  const int n = static_cast<int>(lines.size());
  const int w = gGlobal.screenWidth, h = gGlobal.screenHeight, pitch = 24;
  int widest = 0;
  // Width estimate: half the pitch per byte, so a 20-byte line is 240 pixels; the box adds 100.
  for (const std::string& l : lines) widest = std::max(widest, pitch * static_cast<int>(l.size()) / 2);
  const int b = widest + 100;
  kit::SetDrawTarget(-2);
  kit::ClearDrawTarget();
  kit::DrawBox((w - b) / 2, h / 2 - 30 - 15 * n, (w + b) / 2, h / 2 + 15 * n + 50, 0x808080, 1);
  int soft = kit::CreateSoftImage(std::max(w, 1), std::max(pitch + 24, 1));
  for (int i = 0; i < n && soft >= 0; ++i) {
    // One soft picture, screen wide, is cleared for each line and reused; lines fall 30 pixels
    // apart from h / 2 - 15n.
    std::fill(kit::SoftImagePixels(soft), kit::SoftImagePixels(soft) + static_cast<size_t>(w) * (pitch + 24), 0u);
    DrawTextCentred(lines[i], 0, pitch, 0xFFFFFF, soft);
    int image = kit::CreateImageFromSoftImage(soft);
    kit::DrawImage(0, h / 2 - 15 * n + 30 * i, image, 1);
    kit::DeleteImage(image);
  }
  if (soft >= 0) kit::DeleteSoftImage(soft);
  kit::FlipScreen();
  // The message box is the wait for a key, and says it in a font of the
  // desktop's own when the game's letters are not there yet.
  kit::ShowErrorMessage(kit::SjisToUtf8(gGlobal.gameTitle), utf8);
}

// The game is saved before the exit question.
void CommandExitGame() {
  SaveGame(0);
  ShowConfirm(ConfirmText(2), 2);
}

// The index is clamped to a valid name; an empty prompt takes system message 1.
void CommandSetName(const std::string& sjisPrompt, int nameIndex) {
  gConfirm.nameIndex = std::clamp(nameIndex, 0, kPlayerNames - 1);
  const int index = gConfirm.nameIndex;
  ShowConfirm(sjisPrompt.empty() ? ConfirmText(1) : sjisPrompt, 1);
  gConfirm.nameIndex = index;
}

void CommandWeb(const std::string& sjisAddress) {
  // Full screen is left first, even when there is no address.
  if (gGlobal.screenModeSetting != 0) SystemScreenAction(kScreenWindowMode);
  if (sjisAddress.empty()) return;
  const std::string utf8 = kit::SjisToUtf8(sjisAddress);
  // The headless backend only logs the address.
  if (kit::ActiveBackend() == kit::BackendKind::Headless) {
    std::fprintf(stderr, "tavo: WEB would open %s\n", utf8.c_str());
    return;
  }
  if (kit::OpenDocument(utf8) != 0) std::fprintf(stderr, "tavo: WEB cannot open %s\n", utf8.c_str());
}

void SystemScreenAction(int action) {
  switch (action) {
    case kScreenBacklog:
      OpenBacklog();
      break;
    // Actions 5 to 8 go to the save screen code.
    case 5:
    case 6:
    case 7:
    case 8:
      SaveScreenAction(action);
      break;
    case kScreenConfig:
      OpenConfigScreen(false);
      break;
    case 11:
    case 12:
      OpenMonsterDictionary(0);
      break;
    case 13:
    case 14:
    case 15:
      if (S(sreg::kPlayMode) == 2) ShowConfirm(ConfirmText(8), 8);
      else ShowConfirm(ConfirmText(3), 3);
      break;
    // From full screen or the expanded window back to a plain window; from a plain window to the
    // expanded one.
    case kScreenWindowMode:
      // Out of full screen or the expanded window back to a window; from a
      // window to the expanded one.
      if (gGlobal.screenModeSetting != 0) SetScreenModeKind(0);
      else ExpandWindow();
      break;
    default:
      break;
  }
}

// Closing first frees the panel's pictures before the state is replaced.
void ResetSystem() {
  if (gConfirm.type != 0) CloseConfirm();
  gConfirm = ConfirmState{};
  ResetSysMenu();
  ResetLayout();
}
