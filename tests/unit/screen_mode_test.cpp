// Screen modes: the full-screen mode choice over lists of display modes, the
// expanded window's padding, the window scale from the work area, and the
// switches themselves on the headless kit's pretend 1920 x 1080 display.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/backend.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "screens/screen_mode.h"
#include "settings_env.h"
#include "state/global.h"
#include "shell/init.h"
#include "shell/main.h"

namespace {

using Modes = std::vector<kit::DisplayMode>;

// Builds a display mode from width, height and bit depth, always at 60 Hz; the depth is 32 unless
// given.
kit::DisplayMode M(int w, int h, int bits = 32) { return kit::DisplayMode{w, h, bits, 60}; }

TEST(ChooseFullScreenMode, FollowsTheRulesOverTheListedModes) {
  // A shared list of modes for the cases that do not need their own. 1280x720 and 1920x1080 are
  // the 16:9 entries, and 1280x1024 is what the FS_X x FS_Y cases ask for.
  const Modes common = {M(640, 480), M(800, 600), M(1024, 768), M(1280, 720), M(1280, 1024), M(1920, 1080)};
  struct Case {
    const char* what;
    int gameW, gameH, fsX, fsY, deskW, deskH;
    Modes modes;
    int modeW, modeH, bits, drawW, drawH;
  };
  // Each row gives the game size, the FS_X x FS_Y request (0 means none), the desktop and the
  // listed modes, then the expected mode, its depth and the drawn size. A worked target: a
  // 768-high game aimed at 16:9 is 768 * 16 / 9 = 1365.33, kept as 1365 wide, so the drawn width
  // can be one short of a 1366 mode.
  const Case cases[] = {
      {"1024x768 on 1920x1080 takes the last listed 768-high wide mode", 1024, 768, 0, 0, 1920, 1080,
       {M(1280, 768), M(1366, 768), M(1360, 768), M(1920, 1080)}, 1360, 768, 32, 1360, 768},
      {"... 1366 when that is the last", 1024, 768, 0, 0, 1920, 1080,
       {M(1280, 768), M(1360, 768), M(1366, 768), M(1920, 1080)}, 1366, 768, 32, 1366, 768},
      {"... 1280 when only that is listed", 1024, 768, 0, 0, 1920, 1080, {M(1280, 768), M(1920, 1080)}, 1280, 768,
       32, 1280, 768},
      {"... only 32-bit ones", 1024, 768, 0, 0, 1920, 1080, {M(1366, 768, 16), M(1920, 1080)}, 1366, 768, 16, 1365,
       768},
      {"on another desktop 1024x768 aims at 16:9 (1365x768)", 1024, 768, 0, 0, 1600, 900,
       {M(1366, 768), M(1600, 900)}, 1366, 768, 32, 1365, 768},
      {"800x600 always asks 800x600", 800, 600, 0, 0, 1920, 1080, {M(1920, 1080)}, 800, 600, 32, 800, 600},
      {"FS_X x FS_Y exactly, listed or not", 1280, 720, 1280, 1024, 1920, 1080, {M(1920, 1080)}, 1280, 1024, 32,
       1280, 1024},
      {"FS_X x FS_Y before the 800x600 rule", 800, 600, 1024, 768, 1920, 1080, common, 1024, 768, 32, 1024, 768},
      {"a 16:9 game takes its own size", 1280, 720, 0, 0, 1920, 1080, common, 1280, 720, 32, 1280, 720},
      {"5 hundredths narrower than 16:9 is widened (1240x720 -> 1280x720)", 1240, 720, 0, 0, 1920, 1080, common,
       1280, 720, 32, 1280, 720},
      {"4 hundredths is not (1250x720 stays; smallest larger mode)", 1250, 720, 0, 0, 1920, 1080, common, 1280,
       720, 32, 1250, 720},
      {"a wider game is heightened (1920x800 -> 1920x1080)", 1920, 800, 0, 0, 1920, 1080, common, 1920, 1080, 32,
       1920, 1080},
      {"32-bit before 16-bit of the exact size", 1280, 720, 0, 0, 1920, 1080, {M(1280, 720, 16), M(1280, 720)},
       1280, 720, 32, 1280, 720},
      {"16-bit when only that is exact", 1280, 720, 0, 0, 1920, 1080, {M(1280, 720, 16), M(1920, 1080)}, 1280, 720,
       16, 1280, 720},
      {"else the smallest at least the target and under twice it", 640, 480, 0, 0, 1920, 1080,
       {M(1920, 1080), M(1600, 900), M(1024, 576), M(800, 600)}, 1024, 576, 32, 853, 480},
  };
  // ASSERT_TRUE ends the whole test at the first row that finds no mode, and each message carries
  // the row's text so a failure names its case.
  for (const Case& c : cases) {
    FullScreenChoice got;
    ASSERT_TRUE(ChooseFullScreenMode(c.gameW, c.gameH, c.fsX, c.fsY, c.deskW, c.deskH, c.modes, &got)) << c.what;
    EXPECT_EQ(got.modeWidth, c.modeW) << c.what;
    EXPECT_EQ(got.modeHeight, c.modeH) << c.what;
    EXPECT_EQ(got.modeBits, c.bits) << c.what;
    EXPECT_EQ(got.drawWidth, c.drawW) << c.what;
    EXPECT_EQ(got.drawHeight, c.drawH) << c.what;
  }
}

// A false result means no listed mode qualified. The caller then stays on the desktop's own mode,
// which is why the drawn size is still filled in.
TEST(ChooseFullScreenMode, NoModeWithinTwiceTheTargetFindsNone) {
  FullScreenChoice got;
  // 640x480 aims at 853x480; 1920x1080 is more than twice as wide.
  EXPECT_FALSE(ChooseFullScreenMode(640, 480, 0, 0, 1920, 1080, {M(1920, 1080)}, &got));
  // The size it aimed at is still told, for the desktop's own mode.
  EXPECT_EQ(got.drawWidth, 853);
  // 853 x 480 comes from 480 * 16 / 9 = 853.33. 1920 is more than twice 853 (1706), so the only
  // mode is too large.
  EXPECT_EQ(got.drawHeight, 480);
  // An empty mode list finds nothing either.
  EXPECT_FALSE(ChooseFullScreenMode(1280, 720, 0, 0, 1920, 1080, {}, &got));
}

TEST(ComputeExpandedLayout, PadsTheSideWhereTheAspectsDiffer) {
  struct Case {
    const char* what;
    int gameW, gameH, deskW, deskH;
    int drawW, drawH, originX, originY;
    double scale;
  };
  // Worked numbers: on 1920x1080 a 4:3 game is widened to 480 * 16 / 9 = 853. Its origin is (853 -
  // 640) / 2 = 106, and the window scale is 1920 / 853. On 5:4 the game is heightened instead, to
  // 640 * 1024 / 1280 = 512, with origin (512 - 480) / 2 = 16 and scale 2.0. On 16:10 a 1280x720
  // game becomes 1280x800, with origin 40 and scale 1.5.
  const Case cases[] = {
      {"4:3 on 16:9: padded left and right", 640, 480, 1920, 1080, 853, 480, 106, 0, 1920.0 / 853},
      {"4:3 on 4:3: not padded", 640, 480, 1600, 1200, 640, 480, 0, 0, 2.5},
      {"4:3 on 5:4: 8 hundredths, padded above and below", 640, 480, 1280, 1024, 640, 512, 0, 16, 2.0},
      {"4:3 on 1366x1024: under 5 hundredths, not padded", 640, 480, 1366, 1024, 640, 480, 0, 0, 1366.0 / 640},
      {"16:9 on 16:10: padded above and below", 1280, 720, 1920, 1200, 1280, 800, 0, 40, 1.5},
      {"16:9 on 16:9", 1280, 720, 1920, 1080, 1280, 720, 0, 0, 1.5},
  };
  for (const Case& c : cases) {
    ExpandedLayout l = ComputeExpandedLayout(c.gameW, c.gameH, c.deskW, c.deskH);
    EXPECT_EQ(l.drawWidth, c.drawW) << c.what;
    EXPECT_EQ(l.drawHeight, c.drawH) << c.what;
    EXPECT_EQ(l.originX, c.originX) << c.what;
    EXPECT_EQ(l.originY, c.originY) << c.what;
    EXPECT_DOUBLE_EQ(l.windowScale, c.scale) << c.what;
  }
}

// A work area lower than 784 shrinks the window by workArea / 784. Heights of 784 and above keep
// 1.0, and 0 is treated as unknown, also 1.0.
TEST(WindowScaleForWorkArea, ShrinksOnlyWhenTheWorkAreaIsTooLow) {
  EXPECT_DOUBLE_EQ(WindowScaleForWorkArea(700, 720), 700.0 / 784.0);
  EXPECT_DOUBLE_EQ(WindowScaleForWorkArea(784, 720), 1.0);
  EXPECT_DOUBLE_EQ(WindowScaleForWorkArea(1040, 720), 1.0);
  EXPECT_DOUBLE_EQ(WindowScaleForWorkArea(0, 720), 1.0);  // unknown
}

TEST(FitPresentRect, SmoothFillsIntegerTakesWholeMultiples) {
  struct Case {
    int outW, outH, srcW, srcH, scaling;
    int x, y, w, h;
  };
  // Smooth keeps the aspect and fills one side: 640x480 in 1920x1080 scales by 1080 / 480 = 2.25
  // to 1440x1080, centred at x = 240. Integer takes the largest whole multiple that fits, here 2,
  // giving 1280x960 at (320, 60). When even 1x does not fit, as with 1280x720 in 1024x768, it
  // falls back to the plain fit: 0.8 gives 1024x576, y = (768 - 576) / 2 = 96.
  const Case cases[] = {
      {1920, 1080, 1280, 720, kit::ScaleSmooth, 0, 0, 1920, 1080},
      {1920, 1080, 1280, 720, kit::ScaleInteger, 320, 180, 1280, 720},
      {1920, 1080, 640, 480, kit::ScaleSmooth, 240, 0, 1440, 1080},
      {1920, 1080, 640, 480, kit::ScaleInteger, 320, 60, 1280, 960},
      {1920, 1080, 1365, 768, kit::ScaleSmooth, 0, 0, 1919, 1080},  // 1365 x 1.40625 = 1919.5: the full height
      {1024, 768, 1280, 720, kit::ScaleInteger, 0, 96, 1024, 576},    // not even 1x fits: the plain fit
  };
  for (const Case& c : cases) {
    kit::detail::PresentRect r = kit::detail::FitPresentRect(c.outW, c.outH, c.srcW, c.srcH, c.scaling);
    EXPECT_EQ(r.x, c.x) << c.srcW << "x" << c.srcH << " in " << c.outW << "x" << c.outH;
    EXPECT_EQ(r.y, c.y) << c.srcW << "x" << c.srcH << " in " << c.outW << "x" << c.outH;
    EXPECT_EQ(r.w, c.w) << c.srcW << "x" << c.srcH << " in " << c.outW << "x" << c.outH;
    EXPECT_EQ(r.h, c.h) << c.srcW << "x" << c.srcH << " in " << c.outW << "x" << c.outH;
  }
}

// The switches on the headless kit, whose display is 1920 x 1080 with that
// one mode.
class Switch : public SettingsEnv {
 protected:
  // The base settings environment is set up first, then every module's globals are cleared, so no
  // earlier test's screen state carries over. The kit is reset before it is configured for the
  // headless backend, and starting it must succeed before any switch is tried.
  void SetUp() override {
    SettingsEnv::SetUp();
    ResetScript();
    ResetMain();
    ResetMakescr();
    ResetScreenMode();
    ResetInit();
    kit::ResetKit();
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    kit::ConfigureKit(options);
    ASSERT_EQ(kit::StartKit(), 0);
  }
  // The kit is shut down before the settings environment is torn down, the reverse of SetUp.
  void TearDown() override {
    kit::ResetKit();
    SettingsEnv::TearDown();
  }
  // Sets the game size in the globals and in the kit, then applies the start-up mode with -1,
  // which passes no command-line override.
  void Game(int w, int h) {
    gGlobal.screenWidth = w;
    gGlobal.screenHeight = h;
    kit::SetScreenMode(w, h, 32, 60);
    ApplyStartupScreenMode(-1);
  }
  // The stored screen mode in the game's settings key, or -1 when none has been written.
  static int StoredMode() { return kit::RegReadInt(GameKeyPath(), kRegScreenMode, -1); }
};

// Kind 2 is the expanded window. On 1920x1080 a 640x480 game is drawn into 853x480 with a
// 106-pixel left origin and bars enabled, and it is presented on the full display.
TEST_F(Switch, ExpandedWindowPadsCoversTheDisplayAndComesBack) {
  Game(640, 480);
  ASSERT_EQ(SetScreenModeKind(2), 0);
  EXPECT_EQ(gGlobal.screenModeSetting, 2);
  EXPECT_EQ(StoredMode(), 2);
  EXPECT_EQ(kit::BackBufferWidth(), 853);
  EXPECT_EQ(kit::BackBufferHeight(), 480);
  EXPECT_EQ(gMakescr.screenOriginX, 106);
  EXPECT_EQ(gMakescr.screenOriginY, 0);
  EXPECT_EQ(gMakescr.letterboxBars, 1);
  int x, y, w, h, ow, oh;
  kit::GetPresentRect(&x, &y, &w, &h, &ow, &oh);
  EXPECT_EQ(ow, 1920);
  EXPECT_EQ(oh, 1080);
  // The frame's default scale must match the kit's, showing no resize reached the frame.
  EXPECT_EQ(gMain.defaultWindowScale, kit::GetWindowScale());  // no resize seen by the frame

  // Toggling from the expanded window returns to kind 0. That restores the game-sized back buffer,
  // clears the origin and bars, resets the default scale to 1.0 and stores 0.
  ASSERT_EQ(ToggleExpandedWindow(), 0);
  EXPECT_EQ(gGlobal.screenModeSetting, 0);
  EXPECT_EQ(StoredMode(), 0);
  EXPECT_EQ(kit::BackBufferWidth(), 640);
  EXPECT_EQ(kit::BackBufferHeight(), 480);
  EXPECT_EQ(gMakescr.screenOriginX, 0);
  EXPECT_EQ(gMakescr.letterboxBars, 0);
  EXPECT_DOUBLE_EQ(gMain.defaultWindowScale, 1.0);
  kit::GetPresentRect(&x, &y, &w, &h, &ow, &oh);
  EXPECT_EQ(ow, 640);
  EXPECT_EQ(oh, 480);
}

// Kind 1 is full screen. 1024x768 aims at 1365x768, and the only mode is the display's own, so the
// presented height is the full 1080. The origin is (1365 - 1024) / 2 = 170.
TEST_F(Switch, FullScreenCentresTheGameAndTheCurrentModeIsLeftAlone) {
  Game(1024, 768);
  ASSERT_EQ(SetScreenModeKind(1), 0);
  EXPECT_EQ(StoredMode(), 1);
  // 1365 x 768 aimed at, shown on the display's one mode.
  EXPECT_EQ(kit::BackBufferWidth(), 1365);
  EXPECT_EQ(kit::BackBufferHeight(), 768);
  EXPECT_EQ(gMakescr.screenOriginX, 170);
  int x, y, w, h, ow, oh;
  kit::GetPresentRect(&x, &y, &w, &h, &ow, &oh);
  EXPECT_EQ(ow, 1920);
  EXPECT_EQ(h, 1080);

  // Asking for the current mode does nothing at all.
  kit::RegWriteInt(GameKeyPath(), kRegScreenMode, 7);
  EXPECT_EQ(SetScreenModeKind(1), 0);
  EXPECT_EQ(StoredMode(), 7);

  // Shutdown: back to the window, and the next start is full screen again.
  RestoreWindowAtExit();
  EXPECT_EQ(gGlobal.screenModeSetting, 0);
  EXPECT_EQ(kit::BackBufferWidth(), 1024);
  EXPECT_EQ(StoredMode(), 1);
}

// A refused switch returns 1. It falls back to the window at the game's size and writes 0 over the
// stored 1.
TEST_F(Switch, RefusedFullScreenFallsBackToTheWindow) {
  Game(1280, 720);
  gGlobal.fsX = 1280;  // a mode the pretend display does not have
  gGlobal.fsY = 1024;
  kit::RegWriteInt(GameKeyPath(), kRegScreenMode, 1);
  EXPECT_EQ(SetScreenModeKind(1), 1);
  EXPECT_EQ(gGlobal.screenModeSetting, 0);
  EXPECT_EQ(StoredMode(), 0);
  EXPECT_EQ(kit::BackBufferWidth(), 1280);
  EXPECT_EQ(kit::BackBufferHeight(), 720);
  EXPECT_EQ(gMakescr.screenOriginX, 0);
}

// Without an override, the setting already in the globals is applied and stored.
TEST_F(Switch, StoredModeAppliedAtStartUnlessTheCommandLineSaysOtherwise) {
  gGlobal.screenWidth = 1280;
  gGlobal.screenHeight = 720;
  gGlobal.screenModeSetting = 2;
  ApplyStartupScreenMode(-1);
  EXPECT_EQ(gGlobal.screenModeSetting, 2);
  EXPECT_EQ(StoredMode(), 2);

  // The screen-mode state and the settings store are cleared, and the window is stored as 0. A
  // start with 1 then switches to full screen for this run without rewriting the store.
  ResetScreenMode();
  kit::ResetSettingsStore();
  SetScreenModeKind(0);
  kit::RegWriteInt(GameKeyPath(), kRegScreenMode, 0);
  ApplyStartupScreenMode(1);  // --fullscreen: this run only
  EXPECT_EQ(gGlobal.screenModeSetting, 1);
  EXPECT_EQ(StoredMode(), 0);
}

// The variable is zeroed first, so the 60 can only come from ReadRefreshRate falling back when the
// headless display reports no rate.
TEST_F(Switch, RefreshRateIsSixtyWhenTheDisplayCannotTell) {
  gScript.vars.s[16] = 0;
  ReadRefreshRate();
  EXPECT_EQ(gScript.vars.s[16], 60);
}

}  // namespace
