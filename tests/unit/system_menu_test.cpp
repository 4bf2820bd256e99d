// The system menu's item enabling, the right button's setting and the
// confirmation panel's answers and animations, on the engine's state.
#include <gtest/gtest.h>

#include <string>

#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "screens/system.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "shell/main.h"
#include "text/win.h"

namespace {

// Counts calls of the endRecollection hook that the recollection test installs. SetUp zeroes it,
// so each test starts from 0.
int endedRecollections = 0;

class SystemMenu : public ::testing::Test {
 protected:
  // Every engine module is reset before any value is set, so nothing carries over from an earlier
  // test. Play mode 1 stands for a story in progress; the right-button test sets 0 for the case
  // outside a story.
  void SetUp() override {
    kit::ResetKit();
    ResetScript();
    ResetGamemain();
    ResetGlobal();
    ResetWin();
    ResetSystem();
    gGlobal.screenWidth = 640;
    gGlobal.screenHeight = 480;
    gGamemain.gameState = 1;
    S(sreg::kPlayMode) = 1;
    gMain.quitRequested = 0;
    endedRecollections = 0;
  }
  // Clearing gSystemHooks stops the lambda that one test installs from firing in a later test.
  void TearDown() override {
    ResetSystem();
    gSystemHooks = SystemHooks{};
    gMain.quitRequested = 0;
    kit::ResetKit();
  }
  static int32_t& S(int n) { return gScript.vars.s[n]; }
  // Items are numbered from 1, and index 0 of enabled is never read. For example, "1011" means
  // item 2 of four is disabled.
  static std::string Enabled() {
    std::string out;
    for (int i = 1; i <= gSysMenu.items; ++i) out += gSysMenu.enabled[i] ? '1' : '0';
    return out;
  }
};

// Kind 1 gives four items, or six when quickPage is nonzero. Kind 2 gives six items. With kind 1,
// lineRead 0 and g65 0 disable item 2, and g65 = 2 enables it again. With kind 2, S0 = 1, 2 and 3
// disable item 3, then items 3 and 4, then items 3 to 5.
TEST_F(SystemMenu, ItemsFollowTheSaveRestrictionAndReadText) {
  struct Case {
    int kind, s0, lineRead, g65, quickPage;
    const char* want;
  } cases[] = {
      {1, 0, 1, 0, 0, "1111"},   {1, 0, 0, 0, 0, "1011"},   {1, 0, 0, 2, 0, "1111"},
      {1, 1, 1, 0, 3, "111101"}, {1, 2, 1, 0, 3, "111100"}, {2, 0, 1, 0, 0, "111111"},
      {2, 1, 1, 0, 0, "110111"}, {2, 2, 1, 0, 0, "110011"}, {2, 3, 1, 0, 0, "110001"},
  };
  for (const Case& c : cases) {
    S(0) = c.s0;
    S(sreg::kLineRead) = c.lineRead;
    gScript.vars.g[65] = c.g65;
    gGlobal.config.quickSavePage = c.quickPage;
    OpenSystemMenu(c.kind);
    EXPECT_EQ(Enabled(), c.want) << c.kind << " S0 " << c.s0;
    if (c.kind == 1) {
      // The popup is 20 per item plus 2: four items give 82 and six give 122.
      EXPECT_EQ(gSysMenu.height, gSysMenu.items * 20 + 2);
    }
    // Each case is closed so that the next OpenSystemMenu starts from a closed menu.
    CloseSystemMenu();
  }
}

// With g65 = 2, g66 chooses the right click's action: 0 toggles the popup, and 2 turns on skip
// mode without opening anything. A return of 1 means the click was taken.
TEST_F(SystemMenu, RightButtonFollowsG66) {
  gScript.vars.g[65] = 2;
  gScript.vars.g[66] = 0;
  EXPECT_EQ(SystemButtonsClick(2), 1);
  EXPECT_EQ(gSysMenu.open, 1);
  EXPECT_EQ(SystemButtonsClick(2), 1);  // a right click on the open popup closes it
  EXPECT_EQ(gSysMenu.open, 0);
  gScript.vars.g[66] = 2;
  EXPECT_EQ(SystemButtonsClick(2), 1);
  EXPECT_EQ(gGamemain.skipMode, 1);
  EXPECT_EQ(gSysMenu.open, 0);
  EXPECT_EQ(SystemButtonsClick(1), 0);  // a left click is not the system buttons'
  S(sreg::kPlayMode) = 0;
  EXPECT_EQ(SystemButtonsClick(2), 0);  // not outside a story
}

TEST_F(SystemMenu, InARecollectionTheBarEndsIt) {
  S(sreg::kPlayMode) = 2;
  gSystemHooks.endRecollection = [] { ++endedRecollections; };
  OpenSystemMenu(2);
  EXPECT_EQ(gSysMenu.barTitle, kit::Sjis("回想終了"));
  // Puts the pointer where a bar click opens the exit confirmation, type 8.
  gGamemain.mouseX = 16 + 120 + 5;
  gGamemain.mouseY = 10;
  SystemMenuClick(1);
  EXPECT_EQ(gConfirm.type, 8);
  EXPECT_EQ(gConfirm.text, "Do you want to exit?");
  ConfirmClick(1);  // during the opening: ends it, and lands on nothing
  EXPECT_EQ(gConfirm.phase, 0);
  gGamemain.mouseX = gConfirm.yesX + 1;
  gGamemain.mouseY = gConfirm.yesY + 1;
  // A yes ends the recollection at once through the hook, before the blink has run.
  ConfirmClick(1);
  EXPECT_EQ(endedRecollections, 1);
  // The yes blinks for 20 frames, then the panel closes.
  for (int f = 0; f < 19; ++f) ConfirmFrame();
  EXPECT_EQ(gConfirm.type, 8);
  EXPECT_EQ(gGamemain.dialogActive, 1);
  // The twentieth frame clears both the panel type and dialogActive together.
  ConfirmFrame();
  EXPECT_EQ(gConfirm.type, 0);
  EXPECT_EQ(gGamemain.dialogActive, 0);
}

TEST_F(SystemMenu, QuitAnsweredYesOrNo) {
  // When ShowConfirm runs, the pointer is moved one pixel inside the yes button's corner. The test
  // reads it back through kit::GetMousePos.
  gScript.vars.g[60] = 1;  // the pointer goes to yes
  ShowConfirm(ConfirmText(2), 2);
  int x = 0, y = 0;
  kit::GetMousePos(&x, &y);
  EXPECT_EQ(x, gConfirm.yesX + 1);
  EXPECT_EQ(y, gConfirm.yesY + 1);
  // ConfirmClick hit-tests gGamemain.mouseX/Y, not the kit pointer. A no closes the panel at once
  // and leaves quitRequested at 0.
  gGamemain.mouseX = gConfirm.noX + 1;
  gGamemain.mouseY = gConfirm.noY + 1;
  ConfirmClick(1);
  EXPECT_EQ(gConfirm.type, 0);
  EXPECT_EQ(gMain.quitRequested, 0);
  ShowConfirm(ConfirmText(2), 2);
  gGamemain.mouseX = gConfirm.yesX + 1;
  gGamemain.mouseY = gConfirm.yesY + 1;
  ConfirmClick(1);
  EXPECT_EQ(gMain.quitRequested, 1);
}

}  // namespace
