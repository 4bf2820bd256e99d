// The confirmation texts of "_sys_mes" and the layout settings of
// "_system": keys, prefix keys in order, the number rule, and what the
// settings fill in the configuration items, the sound roles and the G bank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreter/script.h"
#include "screens/config.h"
#include "screens/layout.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"
#include "text/win.h"

namespace {

class SystemLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every global the layout code writes is reset before each test, and gSound is replaced by a
    // default-constructed state.
    ResetScript();
    ResetGlobal();
    ResetLayout();
    ResetWin();
    ResetGamemain();
    gSound = SoundState{};
  }
  void TearDown() override { ResetLayout(); }
  static int32_t& G(int n) { return gScript.vars.g[n]; }
  // Renders an item as "kind:left,top,right,bottom" for compact comparisons.
  static std::string Item(int i) {
    const ConfigItem& it = gGlobal.configItems[i];
    return std::to_string(it.kind) + ":" + std::to_string(it.rect.left) + "," + std::to_string(it.rect.top) + "," +
           std::to_string(it.rect.right) + "," + std::to_string(it.rect.bottom);
  }
};

TEST_F(SystemLayout, MessagesReplaceOnlyTheirKeyAndStopAtSeparators) {
  // A line starting with "#" and an unknown key change nothing. Leading spaces before a key are
  // skipped, and only the first field after the key is kept as the text.
  ApplySystemMessageLines({"#RULE_ETC", "CONFIRM_EXIT,REALLY QUIT", "  CONFIRM_TITLE,BACK: TO THE TITLE",
                           "CONFIRM_LOAD,A,B", "CONFIRM_QS,>SYS_MES_QS", "CONFIRM_GRA,10,-4,1", "CONFIRM_NOPE,X"});
  EXPECT_EQ(SystemMessage(2), "REALLY QUIT");
  EXPECT_EQ(SystemMessage(3), "BACK");   // cut at the colon
  EXPECT_EQ(SystemMessage(7), "A");      // and at the comma
  EXPECT_EQ(SystemMessage(6), ">SYS_MES_QS");
  EXPECT_EQ(SystemMessage(8), "Do you want to exit?");  // untouched default
  EXPECT_EQ(SystemMessage(4), "Overwrite?");
  EXPECT_EQ(SystemMessage(1), "Change name?");
  // Message 10 keeps its built-in byte string, since no line names it.
  EXPECT_EQ(SystemMessage(10), "\x92\xca\x8f\xed\x83\x5a\x81\x5b\x83\x75\x95\x73\x89\xc2\x83\x79\x81\x5b\x83\x57\x82\xc5\x82\xb7");
  // CONFIRM_GRA takes its three numbers into the x, y and centring fields.
  EXPECT_EQ(gSysMes.confirmGraX, 10);
  EXPECT_EQ(gSysMes.confirmGraY, -4);
  EXPECT_EQ(gSysMes.confirmGraCentre, 1);
}

TEST_F(SystemLayout, NumberRule) {
  struct Case {
    const char* line;
    int want;
  } cases[] = {{"VOLUME_KNOB,12", 12},   {"VOLUME_KNOB, \t7", 7}, {"VOLUME_KNOB,$1f", 31}, {"VOLUME_KNOB,-$10", -16},
               {"VOLUME_KNOB,-3X", -3},  {"VOLUME_KNOB,ABC", 0},  {"VOLUME_KNOB", 0},      {"volume_knob,5", 5},
               {"VOLUME_KNOBS,5", 0}};
  // Keys match whatever their case but must match whole. Values skip leading blanks, accept "$"
  // hex with the sign before it, and stop at the first non-digit; a missing or non-numeric value
  // reads as 0.
  for (const Case& c : cases) {
    ApplyLayoutLines({c.line});
    EXPECT_EQ(gLayout.volumeKnob, c.want) << c.line;
  }
}

TEST_F(SystemLayout, PrefixKeysInTableOrder) {
  ApplyLayoutLines({"VOL_SET,3,100,200", "VOL_SE,4", "VOL_SETX,5,1,1", "VOL_TEST_SIZE,30,40", "VOL_TEST_SE9,10,20",
                    "VOL_TEST_CV,1,2,MYTEST", "VOL_MASTER,9", "VOL_CV_A,2", "FLT07,ai_,5,6,128", "FLT7,x,1,1,1",
                    "FLT40,x,1,1,1"});
  // A VOL_SET row takes its index, then x and y. The VOL_SE value also becomes the effect role's
  // channel, just as VOL_MASTER and VOL_CV_A set the master and voice roles.
  EXPECT_TRUE(gLayout.volSet[3].present);
  EXPECT_EQ(gLayout.volSet[3].x, 100);
  EXPECT_EQ(gLayout.volSet[3].y, 200);
  EXPECT_EQ(ChannelDefaultVolume(3), 255);  // a default volume of 0 means 255
  EXPECT_TRUE(gLayout.volSet[5].present);   // "VOL_SETX" is a VOL_SET row
  EXPECT_EQ(gLayout.volSe, 4);
  EXPECT_EQ(gLayout.volTestSize.width, 30);
  // "VOL_TEST_SE9" fills test row 1, named "TEST_SE", while the fourth field of VOL_TEST_CV names
  // row 0.
  EXPECT_EQ(gLayout.volTest[1].x, 10);
  EXPECT_EQ(gLayout.volTest[1].name, "TEST_SE");
  EXPECT_EQ(gLayout.volTest[0].name, "MYTEST");
  EXPECT_EQ(gLayout.volMaster, 9);
  EXPECT_EQ(gLayout.volCv, 2);
  EXPECT_EQ(gLayout.flt[7].name, "AI_");  // the lines are upper-cased
  EXPECT_EQ(gLayout.flt[7].defaultVolume, 128);
  // The FLT07 row also sets voice pattern 7, and G17 takes its default volume of 128. Neither FLT7
  // nor FLT40 adds a row.
  EXPECT_EQ(gSound.voicePatterns[7], "AI_");
  EXPECT_EQ(G(17), 128);
  int rows = 0;
  for (const VoiceCharacterRow& r : gLayout.flt) rows += r.present;
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(gSound.roleChannel[kRoleMaster], 9);
  EXPECT_EQ(gSound.roleChannel[kRoleVoice], 2);
  EXPECT_EQ(gSound.roleChannel[kRoleEffect], 4);
}

TEST_F(SystemLayout, TenChannelRowsBecomeItemsAndDefaults) {
  gGlobal.config.tenChannelVolumes = 1;
  // Marks the five-channel items, which the ten-channel rows are expected to clear.
  for (int item : {19, 23, 28, 87, 88, 230}) gGlobal.configItems[item].kind = 1;
  ApplyLayoutLines({"vol_bar_size,120,10", "VOL_MUTE_SIZE,20,12", "VOL_SET,0,50,60,200,10,60",
                    "VOL_SET,1,50,80,0,10,80,30,80,16,14", "VOL_SET,2,0,0,77", "VOL_TEST_SIZE,40,20",
                    "VOL_TEST_LPSE,300,100"});
  // The bar sits at the row's (50, 60) with the VOL_BAR_SIZE of 120 × 10, giving 50,60,170,70. The
  // mute button at (10, 60) takes the VOL_MUTE_SIZE of 20 × 12, giving 10,60,30,72.
  EXPECT_EQ(Item(240), "1:50,60,170,70");
  EXPECT_EQ(Item(250), "1:10,60,30,72");
  EXPECT_EQ(Item(251), "0:0,0,0,0");  // no on button without a button width
  EXPECT_EQ(Item(241), "1:50,80,170,90");
  // Row 1 ends with its own button size of 16 × 14, so both of its buttons, at 10,80 and 30,80,
  // are 16 × 14.
  EXPECT_EQ(Item(252), "1:10,80,26,94");
  EXPECT_EQ(Item(253), "1:30,80,46,94");
  EXPECT_EQ(Item(242), "0:0,0,0,0");  // a row at (0, 0) has no bar
  // VOL_TEST_LPSE is placed at 300,100 with the VOL_TEST_SIZE of 40 × 20.
  EXPECT_EQ(Item(272), "1:300,100,340,120");
  for (int item : {19, 23, 28, 87, 88, 230}) EXPECT_EQ(gGlobal.configItems[item].kind, 0) << item;
  // Row 0 gives 200, row 1's 0 becomes 255, and row 2 gives 77. Channels without a row stay 0.
  const int want[10] = {200, 255, 77, 0, 0, 0, 0, 0, 0, 0};
  for (int c = 0; c < 10; ++c) EXPECT_EQ(G(71 + c), want[c]) << c;
  for (int c = 0; c < 10; ++c) EXPECT_EQ(gSound.channelDefault[c], want[c]) << c;
}

TEST_F(SystemLayout, ChannelLevelsAlreadySetStayAndFiveChannelGamesKeepTheirItems) {
  gGlobal.config.tenChannelVolumes = 1;
  G(75) = 9;
  // With G75 already at 9, row 0's 200 is not written to G71 either, and G75 keeps its 9.
  ApplyLayoutLines({"VOL_SET,0,50,60,200"});
  EXPECT_EQ(G(71), 0);
  EXPECT_EQ(G(75), 9);

  // ResetGlobal turns ten-channel mode off. Item 240 is then not made, item 19 keeps its kind and
  // the G bank stays untouched, but the sound default still takes 200.
  ResetGlobal();
  G(75) = 0;
  gGlobal.configItems[19].kind = 1;
  ApplyLayoutLines({"VOL_BAR_SIZE,120,10", "VOL_SET,0,50,60,200"});
  EXPECT_EQ(gGlobal.configItems[240].kind, 0);
  EXPECT_EQ(gGlobal.configItems[19].kind, 1);
  EXPECT_EQ(G(71), 0);
  EXPECT_EQ(gSound.channelDefault[0], 200);
}

TEST_F(SystemLayout, SpeedButtonsCharacterControlsAndHoverImages) {
  ApplyLayoutLines({"TEXT_SPD,3,1,40,20,100,10,50,150,10,150,200,10,255", "AUTO_SPD,9,2,10,10",
                    "FILTER_PAGE,5,6,7,8", "FILTER_BUTTON,20,10,0,0,30,0", "FILTER_VOLUME,100,8,0,20",
                    "FILTER_TEST,16,16,110,20", "FLT00,AI,300,100,200", "FLT01,MI,-1,0,100",
                    "CFG_OM,90,3,2,-1,-2", "QB_TYPE,1", "QB_OM_OFS,3,4", "BLOG_DARK,0,0,32,160", "BLOG_TYPE,1",
                    "BLOG_EXIT,700,10,790,40", "SAVE_DEL_RECT,1,2,3,4", "TW_SAMPLE_TYPE,1", "FILTER_REVERSE,1"});
  // TEXT_SPD gives a count of 3, a default of 1 and a button size of 40 × 20, then x, y, value
  // triples: (100,10,50), (150,10,150) and (200,10,255). These fill items 90 to 92, and item 93
  // stays empty.
  EXPECT_EQ(Item(90), "1:100,10,140,30");
  EXPECT_EQ(Item(92), "1:200,10,240,30");
  EXPECT_EQ(Item(93), "0:0,0,0,0");
  EXPECT_EQ(gLayout.textSpd.value[2], 255);
  EXPECT_EQ(gGlobal.gDefaults[58], 1);
  // AUTO_SPD asks for 9 buttons, which are capped at five; its second field, 2, becomes G default
  // 69.
  EXPECT_EQ(gLayout.autoSpd.count, 5);  // at most five buttons
  EXPECT_EQ(gGlobal.gDefaults[69], 2);
  EXPECT_EQ(Item(89), "1:5,6,7,8");
  // FLT00 sits at (300, 100). The FILTER_BUTTON offsets (0,0) and (30,0), each 20 × 10, give items
  // 164 and 165. FILTER_VOLUME puts a 100 × 8 kind-2 bar at offset (0,20), and FILTER_TEST places
  // a 16 × 16 button at (110,20).
  EXPECT_EQ(Item(164), "1:300,100,320,110");
  EXPECT_EQ(Item(165), "1:330,100,350,110");
  EXPECT_EQ(Item(100), "2:300,120,400,128");
  EXPECT_EQ(Item(132), "1:410,120,426,136");
  EXPECT_EQ(Item(101), "0:0,0,0,0");  // x -1: no controls of its own
  EXPECT_EQ(gLayout.flt[1].follows, 0);
  // CFG_OM,90,3 gives hover image 2 and offset (-1, -2) to the three items from 90 on; item 93
  // gets none.
  for (int item = 90; item <= 92; ++item) {
    EXPECT_EQ(gGlobal.configItems[item].hoverImage, 2);
    EXPECT_EQ(gGlobal.configItems[item].hoverDx, -1);
    EXPECT_EQ(gGlobal.configItems[item].hoverDy, -2);
  }
  EXPECT_EQ(gGlobal.configItems[93].hoverImage, 0);
  EXPECT_EQ(gWin.qbType, 1);
  EXPECT_EQ(gWin.qbOmX, 3);
  EXPECT_EQ(gWin.qbOmY, 4);
  EXPECT_EQ(gLayout.blogDarkBlue, 32);
  EXPECT_EQ(gLayout.blogDarkAlpha, 160);
  EXPECT_EQ(gLayout.blogType, 1);
  EXPECT_EQ(gLayout.blogExit.right, 790);
  EXPECT_EQ(gLayout.saveDelRect.bottom, 4);
  EXPECT_EQ(gLayout.twSampleType, 1);
  EXPECT_EQ(gLayout.filterReverse, 1);
}

// Auto mode's speed: with AUTO_SPD buttons G69 names a button, whose value
// is the speed; without, G69 is the speed.
TEST_F(SystemLayout, AutoModeTakesTheSpeedOfItsButton) {
  gGamemain.gameState = 1;
  // G69 = 1 names button 1, whose value 255 gives an auto mode of (255 - 255) / 16 + 1 = 1.
  gScript.vars.g[69] = 1;
  gWinHooks.autoSpeed = ConfigAutoSpeed;  // as ConnectUnits does
  ApplyLayoutLines({"AUTO_SPD,2,0,10,10,0,0,15,20,0,255"});
  SystemAction(4);
  EXPECT_EQ(gGamemain.autoMode, (255 - 255) / 16 + 1);
  SystemAction(4);  // off again
  // With no lines there is no AUTO_SPD, so G69 = 15 is the speed itself: (255 - 15) / 16 + 1 = 16.
  ApplyLayoutLines({});
  gScript.vars.g[69] = 15;
  SystemAction(4);
  EXPECT_EQ(gGamemain.autoMode, (255 - 15) / 16 + 1);
  // Restores the default hooks so later tests don't reach ConfigAutoSpeed.
  gWinHooks = WinHooks{};
}

}  // namespace
