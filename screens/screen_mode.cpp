#include "screens/screen_mode.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "screens/system.h"
#include "state/global.h"
#include "state/gamemain.h"

ScreenModeState gScreenMode;

namespace {

// Engine-wide choice of how the picture is enlarged: 0 smooth, 1 whole
// multiples only.
constexpr const char* kRegScreenScaling = "SCREEN_SCALING";

constexpr double kWideAspect = 16.0 / 9.0;

int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

// Two aspects count as different from 5 hundredths on, the difference
// truncated before its sign is dropped.
bool AspectsDiffer(double a, double b) { return std::abs(static_cast<int>((a - b) * 100.0)) >= 5; }

int GameW() { return gGlobal.screenWidth; }
int GameH() { return gGlobal.screenHeight; }

// The drawing screen, at 32 bits or else 16; false when neither is taken.
bool SetDrawingScreen(int w, int h) {
  if (kit::SetScreenMode(w, h, 32, 60) != 0 && kit::SetScreenMode(w, h, 16, 60) != 0) return false;
  gScreenMode.drawWidth = w;
  gScreenMode.drawHeight = h;
  return true;
}

// The game screen's place in the drawing screen, and the bits that tell
// the composition to draw bars in the padding.
void SetOrigin(int x, int y) {
  gMakescr.screenOriginX = x;
  gMakescr.screenOriginY = y;
  gMakescr.letterboxBars = (x != 0 ? 1 : 0) | (y != 0 ? 2 : 0);
  kit::SetGameScreenOrigin(x, y);
}

void BuildMenu(int full) {
  if (gScreenMode.buildWindowMenu) gScreenMode.buildWindowMenu(full);
}

void WriteScreenSetting(int value) {
  if (gScreenMode.writeSetting) kit::RegWriteInt(GameKeyPath(), kRegScreenMode, value);
}

// A full screen the platform would not give: back to the framed window.
int FailToWindow() {
  SetDrawingScreen(GameW(), GameH());
  kit::SetWindowedMode(1);
  SetOrigin(0, 0);
  gGlobal.screenModeSetting = 0;
  WriteScreenSetting(0);
  BuildMenu(1);
  return 1;
}

int EnterFullScreen() {
  std::vector<kit::DisplayMode> modes;
  kit::ListDisplayModes(&modes);
  int desktopW = 0, desktopH = 0;
  kit::GetDesktopSize(&desktopW, &desktopH);
  FullScreenChoice c;
  // Displays that list no mode near the game (most list only their own
  // these days) are used as they are, the picture enlarged to them.
  ChooseFullScreenMode(GameW(), GameH(), gGlobal.fsX, gGlobal.fsY, desktopW, desktopH, modes, &c);
  if (gGlobal.screenModeSetting == 2) {
    LeaveExpandedWindow();
    gMain.defaultWindowScale = 1.0;
    kit::SetWindowScale(1.0, -1.0);
  }
  kit::SetFullScreenResolution(c.modeWidth, c.modeHeight);
  if (kit::SetWindowedMode(0) != 0) {
    // Once more from the window, the mode asked for afresh.
    kit::SetWindowedMode(1);
    if (kit::SetFullScreenResolution(c.modeWidth, c.modeHeight) != 0 || kit::SetWindowedMode(0) != 0) {
      return FailToWindow();
    }
  }
  if (!SetDrawingScreen(c.drawWidth, c.drawHeight)) return FailToWindow();
  BuildMenu(0);
  kit::ShowMouseCursor(1);
  gGlobal.screenModeSetting = 1;
  SetOrigin(c.drawWidth > GameW() ? (c.drawWidth - GameW()) / 2 : 0,
            c.drawHeight > GameH() ? (c.drawHeight - GameH()) / 2 : 0);
  return 0;
}

int EnterExpandedWindow() {
  int desktopW = 0, desktopH = 0;
  kit::GetDesktopSize(&desktopW, &desktopH);
  if (gGlobal.screenModeSetting == 1) LeaveFullScreen();
  const ExpandedLayout l = ComputeExpandedLayout(GameW(), GameH(), desktopW, desktopH);
  if (!SetDrawingScreen(l.drawWidth, l.drawHeight)) {
    // Out of full screen already, the window is what the player has.
    if (gGlobal.screenModeSetting == 1) {
      SetOrigin(0, 0);
      gGlobal.screenModeSetting = 0;
      WriteScreenSetting(0);
      BuildMenu(1);
    }
    return 1;
  }
  SetOrigin(l.originX, l.originY);
  kit::SetWindowStyle(2);
  kit::SetWindowPosition(0, 0);
  BuildMenu(0);
  kit::ShowMouseCursor(1);
  gGlobal.screenModeSetting = 2;
  // The scale is the window's own from now on, so that the frame's window
  // size check does not take the covering window for a player's resize.
  gMain.defaultWindowScale = l.windowScale;
  kit::SetWindowScale(l.windowScale, -1.0);
  // No task bar to hide here: the borderless window covers the desktop.
  return 0;
}

}  // namespace

bool ChooseFullScreenMode(int gameW, int gameH, int fsX, int fsY, int desktopW, int desktopH,
                          const std::vector<kit::DisplayMode>& modes, FullScreenChoice* out) {
  if (gameW <= 0 || gameH <= 0) return false;
  auto choose = [&](int w, int h, int bits, int drawW, int drawH) {
    out->modeWidth = w;
    out->modeHeight = h;
    out->modeBits = bits;
    // A mode smaller than the game is shown scaled down, never cut.
    out->drawWidth = std::max(drawW, gameW);
    out->drawHeight = std::max(drawH, gameH);
    return true;
  };
  if (fsX != 0) {
    if (fsX < 0 || fsY <= 0) return false;
    return choose(fsX, fsY, 32, fsX, fsY);
  }
  if (gameW == 800 && gameH == 600) return choose(800, 600, 32, 800, 600);
  const size_t n = std::min<size_t>(modes.size(), 1000);
  if (gameW == 1024 && gameH == 768 && desktopW == 1920 && desktopH == 1080) {
    const kit::DisplayMode* last = nullptr;
    for (size_t i = 0; i < n; ++i) {
      const kit::DisplayMode& m = modes[i];
      if (m.bitsPerPixel == 32 && m.height == 768 && (m.width == 1366 || m.width == 1360 || m.width == 1280))
        last = &m;
    }
    if (last) return choose(last->width, last->height, 32, last->width, last->height);
  }
  int tw = gameW, th = gameH;
  const double aspect = static_cast<double>(gameW) / gameH;
  if (AspectsDiffer(kWideAspect, aspect)) {
    if (kWideAspect > aspect) tw = RoundHalfUp(gameW * kWideAspect / aspect);
    else th = RoundHalfUp(gameH * aspect / kWideAspect);
  }
  for (int bits : {32, 16}) {
    for (size_t i = 0; i < n; ++i) {
      const kit::DisplayMode& m = modes[i];
      if (m.bitsPerPixel == bits && m.width == tw && m.height == th) return choose(tw, th, bits, tw, th);
    }
  }
  const kit::DisplayMode* best = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const kit::DisplayMode& m = modes[i];
    if (m.width < tw || m.height < th || m.width >= 2 * tw || m.height >= 2 * th) continue;
    if (!best || static_cast<int64_t>(m.width) * m.height < static_cast<int64_t>(best->width) * best->height) best = &m;
  }
  // The display mode is the one found, the picture the size aimed at: the
  // presentation enlarges it to the mode, so a larger mode shows the game
  // larger instead of as an island in a black field.
  if (best) return choose(best->width, best->height, best->bitsPerPixel, tw, th);
  choose(0, 0, 32, tw, th);
  return false;
}

ExpandedLayout ComputeExpandedLayout(int gameW, int gameH, int desktopW, int desktopH) {
  ExpandedLayout l;
  l.drawWidth = gameW;
  l.drawHeight = gameH;
  if (gameW <= 0 || gameH <= 0 || desktopW <= 0 || desktopH <= 0) return l;
  const double desktop = static_cast<double>(desktopW) / desktopH;
  const double game = static_cast<double>(gameW) / gameH;
  bool padHeight = false;
  if (AspectsDiffer(desktop, game)) {
    if (desktop > game) {
      l.drawWidth = RoundHalfUp(desktop * gameW / game);
      l.originX = (l.drawWidth - gameW) / 2;
    } else {
      l.drawHeight = RoundHalfUp(game * gameH / desktop);
      l.originY = (l.drawHeight - gameH) / 2;
      padHeight = true;
    }
  }
  l.windowScale = padHeight ? static_cast<double>(desktopH) / l.drawHeight : static_cast<double>(desktopW) / l.drawWidth;
  return l;
}

double WindowScaleForWorkArea(int workAreaHeight, int gameHeight) {
  if (workAreaHeight <= 0 || workAreaHeight >= gameHeight + 64) return 1.0;
  return static_cast<double>(workAreaHeight) / static_cast<double>(gameHeight + 64);
}

int SetScreenModeKind(int mode) {
  if (mode == gGlobal.screenModeSetting) return 0;
  int r = 1;
  switch (mode) {
    case 0:
      kit::SetWindowStyle(0);
      if (gGlobal.screenModeSetting == 1) LeaveFullScreen();
      else if (gGlobal.screenModeSetting == 2) LeaveExpandedWindow();
      SetOrigin(0, 0);
      gGlobal.screenModeSetting = 0;
      BuildMenu(1);
      r = 0;
      break;
    case 1: r = EnterFullScreen(); break;
    case 2: r = EnterExpandedWindow(); break;
    default: return 1;
  }
  if (r != 0) return r;
  ReadRefreshRate();
  WriteScreenSetting(gGlobal.screenModeSetting);
  return 0;
}

void LeaveFullScreen() {
  kit::SetWindowStyle(0);
  if (kit::SetWindowedMode(1) < 0) {
    SetDrawingScreen(GameW(), GameH());
    kit::SetWindowedMode(1);
  } else {
    SetDrawingScreen(GameW(), GameH());
  }
}

void LeaveExpandedWindow() {
  if (gGlobal.screenModeSetting != 2) return;
  if (gScreenMode.drawWidth != GameW() || gScreenMode.drawHeight != GameH()) SetDrawingScreen(GameW(), GameH());
  SetOrigin(0, 0);
  gMain.defaultWindowScale = WindowScaleForWorkArea(kit::WorkAreaHeight(), GameH());
  kit::SetWindowScale(gMain.defaultWindowScale, -1.0);
}

void ReadRefreshRate() {
  int hz = kit::GetDisplayRefreshRate();
  if (hz <= 0) hz = 60;
  gInit.refreshRate = hz;
  S(16) = hz;
}

void StandardWindowSize() {
  static const std::string kStandardSize = kit::Sjis("標準サイズ");
  kit::RemoveMenuItem(kStandardSize);
  gMain.defaultWindowScale = 1.0;
  kit::SetWindowScale(1.0, -1.0);
}

int ExpandWindow() { return SetScreenModeKind(2); }

int ToggleExpandedWindow() { return SetScreenModeKind(gGlobal.screenModeSetting == 2 ? 0 : 2); }

void ApplyStartupScreenMode(int overrideMode) {
  gScreenMode.drawWidth = GameW();
  gScreenMode.drawHeight = GameH();
  const int scaling = kit::RegReadInt(EngineKeyPath(), kRegScreenScaling, 0);
  kit::SetScreenScaling(scaling == 1 ? kit::ScaleInteger : kit::ScaleSmooth);
  int mode = gGlobal.screenModeSetting;
  // A mode from the command line is for this run: the store keeps its own.
  if (overrideMode >= 0) {
    mode = overrideMode;
    gScreenMode.writeSetting = false;
  }
  gGlobal.screenModeSetting = 0;
  if (mode != 0) SetScreenModeKind(mode);
}

void RestoreWindowAtExit() {
  if (gGlobal.screenModeSetting != 1) return;
  SetScreenModeKind(0);
  WriteScreenSetting(1);
}

bool ResetScreenModeOnShift() {
  if (!kit::IsKeyHeld(kit::key::kShiftLeft)) return false;
  gGlobal.screenModeSetting = 0;
  kit::RegWriteInt(GameKeyPath(), kRegScreenMode, 0);
  ShowBlockingNotice(kit::Sjis("全画面モードを解除しました。\n全画面で問題が生じる環境では最大化をご利用ください。"));
  return true;
}

void ResetScreenMode() { gScreenMode = ScreenModeState{}; }
