#include "screens/system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "archive/file.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "screens/save.h"
#include "shell/gamemain.h"
#include "shell/global.h"
#include "sound/sound.h"
#include "text/text.h"

ConfirmState gConfirm;

namespace {

// Without the game's panel pictures: a grey panel and two boxes.
constexpr int kPlainPanelW = 560, kPlainPanelH = 180;
constexpr int kPlainButtonW = 120, kPlainButtonH = 36;
constexpr uint32_t kPanelColour = 0xE0303848, kButtonColour = 0xFF506078, kButtonHotColour = 0xFF7890B0;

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
  const int pitch = std::min(gText.fontSize, kPlainButtonH - 4);
  if (pitch > 0) DrawTextCentred(label, (kPlainButtonH - pitch) / 2 - 4, pitch, 0xFFFFFF, soft);
  return MakeImage(soft);
}

void FreeImage(int* image) {
  if (*image >= 0) kit::DeleteImage(*image);
  *image = -1;
}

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
}

}  // namespace

std::string ConfirmText(int type) {
  switch (type) {
    case 4: return "Overwrite?";
    case 5: return "Delete this?";
    case 6: return "Quick save done";
    case 7: return "Load save?";
    case 9: return "Overwrite copy?";
    case 10: return kit::Sjis("通常セーブ不可ページです");
  }
  return std::string();
}

void ShowConfirm(const std::string& sjisText, int type) {
  if (gConfirm.type != 0) CloseConfirm();
  ConfirmState& c = gConfirm;
  c.type = type;
  c.text = sjisText;
  c.hit = 0;
  c.frame = 0;
  PlaySystemSound(5);
  GamemainState& m = gGamemain;
  m.dialogActive = 1;
  m.autoMode = 0;
  m.autoCountdown = 0;
  m.skipMode = 0;
  m.pendingSkip = 0;
  S(sreg::kSkip) = 0;
  UpdateMenuItems(3);

  int backdrop = LoadImageQuiet("sys_panel_back");
  c.backdrop = MakeImage(backdrop);
  int panel = LoadImageQuiet("sys_panel");
  if (panel < 0) panel = SoftFilled(std::min(kPlainPanelW, gGlobal.screenWidth), kPlainPanelH, kPanelColour);
  kit::GetSoftImageSize(panel, &c.w, &c.h);
  // The text goes into the panel picture once.
  const std::vector<std::string> lines = Lines(sjisText);
  const int n = static_cast<int>(lines.size());
  const int top = gGlobal.config.confirmTextTop != 0 ? gGlobal.config.confirmTextTop : c.h / 4;
  for (int i = 0; i < n && gText.fontSize > 0; ++i)
    DrawTextCentred(lines[i], i * 32 + top - n * 16 + 16, gText.fontSize, 0xFFFFFF, panel);
  c.panel = MakeImage(panel);

  const bool ok = type == 10;
  int yes1 = LoadImageQuiet(ok ? "sys_panel_o1" : "sys_panel_y1");
  int yes2 = LoadImageQuiet(ok ? "sys_panel_o2" : "sys_panel_y2");
  if (!ok && yes1 < 0) {  // the OK pictures stand in for missing yes pictures
    yes1 = LoadImageQuiet("sys_panel_o1");
    yes2 = LoadImageQuiet("sys_panel_o2");
  }
  int no1 = LoadImageQuiet("sys_panel_n1"), no2 = LoadImageQuiet("sys_panel_n2");
  c.buttonW = kPlainButtonW;
  c.buttonH = kPlainButtonH;
  if (no1 >= 0) kit::GetSoftImageSize(no1, &c.buttonW, &c.buttonH);
  c.yes[0] = yes1 >= 0 ? MakeImage(yes1) : PlainButton(ok ? "OK" : "Yes", kButtonColour);
  c.yes[1] = yes2 >= 0 ? MakeImage(yes2) : yes1 >= 0 ? -1 : PlainButton(ok ? "OK" : "Yes", kButtonHotColour);
  c.no[0] = no1 >= 0 ? MakeImage(no1) : PlainButton("No", kButtonColour);
  c.no[1] = no2 >= 0 ? MakeImage(no2) : no1 >= 0 ? -1 : PlainButton("No", kButtonHotColour);
  Layout();
}

void ShowNotice(const std::string& sjisText) {
  std::fprintf(stderr, "tavo: %s\n", kit::SjisToUtf8(sjisText).c_str());
  gSave.lastNotice = sjisText;
  ShowConfirm(sjisText, 10);
}

void ConfirmHitTest() {
  ConfirmState& c = gConfirm;
  if (c.type == 0 || c.type == 6) return;
  const int mx = gGamemain.mouseX, my = gGamemain.mouseY;
  int hit = 0;
  if (Inside(mx, my, c.yesX, c.yesY, c.buttonW, c.buttonH)) hit = 1;
  if (c.type != 10 && Inside(mx, my, c.noX, c.noY, c.buttonW, c.buttonH)) hit = 2;
  if (hit != c.hit && hit != 0) PlaySystemSound(4);
  c.hit = hit;
}

void ConfirmClick(int buttons) {
  ConfirmState& c = gConfirm;
  if (c.type == 0 || c.type == 6) return;  // the fading notice ignores clicks
  ConfirmHitTest();
  const int type = c.type;
  if (buttons & 2) {
    PlaySystemSound(2);
    CloseConfirm();
    if (type == 4 || type == 5 || type == 7 || type == 9) gSaveScreen.mode = 0;
    return;
  }
  if (!(buttons & 1) || c.hit == 0) return;
  if (c.hit == 2) {
    PlaySystemSound(2);
    CloseConfirm();
    gSaveScreen.mode = 0;
    return;
  }
  CloseConfirm();
  if (type == 4 || type == 5 || type == 7 || type == 9) {
    RunConfirmedSlotAction(type);
    PlaySystemSound(1);
  }
}

void DrawConfirm() {
  ConfirmState& c = gConfirm;
  if (c.type == 0) return;
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  int alpha = 255;
  if (c.type == 6) {
    const int f = ++c.frame;
    alpha = f <= 7 ? 32 * f : f <= 23 ? 255 : std::max(0, 1023 - 32 * f);
    if (f >= 32) {
      CloseConfirm();
      return;
    }
  }
  kit::SetBlendMode(kit::BlendAlpha, alpha);
  if (c.backdrop >= 0) kit::DrawImage(ox, oy, c.backdrop, 1);
  if (c.panel >= 0) kit::DrawImage(ox + c.x, oy + c.y, c.panel, 1);
  if (c.type != 6) {
    int yes = c.hit == 1 && c.yes[1] >= 0 ? c.yes[1] : c.yes[0];
    if (yes >= 0) kit::DrawImage(ox + c.yesX, oy + c.yesY, yes, 1);
    if (c.type != 10) {
      int no = c.hit == 2 && c.no[1] >= 0 ? c.no[1] : c.no[0];
      if (no >= 0) kit::DrawImage(ox + c.noX, oy + c.noY, no, 1);
    }
  }
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

void CloseConfirm() {
  ConfirmState& c = gConfirm;
  FreeImage(&c.backdrop);
  FreeImage(&c.panel);
  for (int i = 0; i < 2; ++i) {
    FreeImage(&c.yes[i]);
    FreeImage(&c.no[i]);
  }
  c.type = 0;
  c.hit = 0;
  gGamemain.dialogActive = 0;
  UpdateMenuItems(0);
}

void UpdateMenuItems(int context) {
  const int s0 = S(0);
  const bool screen = gGamemain.systemScreen != sysscreen::kNone;
  auto within = [](int v, int low) { return v >= low && v <= 3; };
  const bool save = !screen && !within(context, 1) && !within(s0, 1);
  const bool load = !screen && !within(context, 2) && !within(s0, 2);
  const bool rest = !screen && context != 3 && s0 != 3;
  kit::SetMenuItemEnabled("Save", save ? 1 : 0);
  kit::SetMenuItemEnabled("Load", load ? 1 : 0);
  kit::SetMenuItemEnabled("Conf", rest ? 1 : 0);
  kit::SetMenuItemEnabled("Exit", rest ? 1 : 0);
  kit::SetMenuItemEnabled("To Title", rest ? 1 : 0);
}

void ResetSystem() {
  if (gConfirm.type != 0) CloseConfirm();
  gConfirm = ConfirmState{};
}
