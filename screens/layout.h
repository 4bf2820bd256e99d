// Layout: the confirmation texts read from "_sys_mes" (gSysMes) and the
// layout settings read from "_system" (gLayout), once at start-up, in that
// order. Both are plain data the system screens read; each field is named
// after the key it comes from (the key in the comment beside it).
//
// "_system" also fills tables owned elsewhere, as the screens expect them:
// the configuration screen's items (gGlobal.configItems: speed buttons,
// character voice controls, channel rows, sound tests, CFG_OM hover
// images; in the ten-channel layout the five-channel items go), the
// defaults of G58 and G69 (gGlobal.gDefaults), G10..G41 and G71..G80 when
// unset, the sound unit's role channels, channel defaults and voice-name
// patterns, and the quick-button style of the message window.
#pragma once

#include <string>
#include <vector>

#include "state/global.h"

constexpr int kSpeedButtons = 5;       // items 90..94 and 95..99
constexpr int kVoicePatternRows = 32;  // FLT00..FLT31
constexpr int kChannelRows = 10;       // VOL_SET channels 0..9
constexpr int kSoundTests = 5;         // VOL_TEST_CV, _SE, _LPSE, _SYS, _BGCV
constexpr int kCfgOmRows = 32;
constexpr int kConfirmTypes = 11;      // 1..10

// Configuration item numbers the layout settings fill.
constexpr int kItemTextSpeed = 90;       // + button
constexpr int kItemAutoSpeed = 95;       // + button
constexpr int kItemFilterPage = 89;
constexpr int kItemCharacterVolume = 100;  // + character
constexpr int kItemCharacterTest = 132;    // + character
constexpr int kItemCharacterOn = 164;      // + 2 character; off is one more
constexpr int kItemChannelBar = 240;       // + channel
constexpr int kItemChannelMute = 250;      // + 2 channel; on is one more
constexpr int kItemSoundTest = 270;        // + test

struct SystemMessages {
  std::string confirmExit = "Do you want to quit?";   // CONFIRM_EXIT, type 2
  std::string confirmKaiso = "Do you want to exit?";  // CONFIRM_KAISO, type 8
  std::string confirmTitle = "Return to title?";      // CONFIRM_TITLE, type 3
  std::string confirmLoad = "Load save?";             // CONFIRM_LOAD, type 7
  std::string confirmQs = "Quick save done";          // CONFIRM_QS, type 6
  std::string confirmDelete = "Delete this?";         // CONFIRM_DELETE, type 5
  std::string confirmOvercopy = "Overwrite copy?";    // CONFIRM_OVERCOPY, type 9
  std::string confirmOversave = "Overwrite?";         // CONFIRM_OVERSAVE, type 4
  std::string confirmChangeName = "Change name?";     // CONFIRM_CHANGE_NAME, type 1
  // CONFIRM_CANTSAVE, type 10: "通常セーブ不可ページです" in Shift-JIS.
  std::string confirmCantsave =
      "\x92\xca\x8f\xed\x83\x5a\x81\x5b\x83\x75\x95\x73\x89\xc2\x83\x79\x81\x5b\x83\x57\x82\xc5\x82\xb7";
  // CONFIRM_GRA: where an image message (">NAME") goes in the panel.
  int confirmGraX = 0, confirmGraY = 0, confirmGraCentre = 0;
};
extern SystemMessages gSysMes;

// TEXT_SPD, AUTO_SPD: n, default index, width, height, n triples x, y, value.
struct SpeedButtons {
  int count = 0;
  int defaultIndex = 0;
  int width = 0, height = 0;
  int x[kSpeedButtons] = {}, y[kSpeedButtons] = {}, value[kSpeedButtons] = {};
};

struct LayoutSize {
  int width = 0, height = 0;
};

// FILTER_BUTTON: width, height, on dx, on dy, off dx, off dy.
struct FilterButtons {
  int width = 0, height = 0, onDx = 0, onDy = 0, offDx = 0, offDy = 0;
};

// FILTER_VOLUME, FILTER_TEST: width, height, dx, dy.
struct FilterPart {
  int width = 0, height = 0, dx = 0, dy = 0;
};

// FLTcc: name, x, y, default volume.
struct VoiceCharacterRow {
  int present = 0;
  std::string name;     // voice-name pattern, upper case
  int x = 0, y = 0;
  int defaultVolume = 0;
  int follows = -1;     // x of -1: no controls, follows character y
};

// VOL_SET: channel, x, y, default volume (0 means 255), mute x, mute y,
// on x, on y, button width, button height.
struct ChannelRow {
  int present = 0;
  int x = 0, y = 0;
  int defaultVolume = 0;  // as written; the channel default is 255 for 0
  int muteX = 0, muteY = 0, onX = 0, onY = 0;
  int buttonWidth = 0, buttonHeight = 0;
};

// VOL_TEST_*: x, y, sound name ("TEST_CV" ... when empty).
struct SoundTestRow {
  int x = 0, y = 0;
  std::string name;
};

// CFG_OM: first, count, image number, dx, dy.
struct CfgOmRow {
  int first = 0, count = 0, image = 0, dx = 0, dy = 0;
};

struct LayoutSettings {
  int volumeKnob = 0;            // VOLUME_KNOB: step
  int twSampleType = 0;          // TW_SAMPLE_TYPE
  Rect16 saveDelRect;            // SAVE_DEL_RECT
  SpeedButtons textSpd;          // TEXT_SPD
  SpeedButtons autoSpd;          // AUTO_SPD
  int qbType = 0;                // QB_TYPE
  int qbOmOfsX = 0, qbOmOfsY = 0;  // QB_OM_OFS
  CfgOmRow cfgOm[kCfgOmRows];    // CFG_OM, in file order
  int cfgOmCount = 0;
  int blogDarkRed = 0, blogDarkGreen = 0, blogDarkBlue = 0, blogDarkAlpha = 0;  // BLOG_DARK
  int blogType = 0;              // BLOG_TYPE
  Rect16 blogExit;               // BLOG_EXIT
  Rect16 filterPage;             // FILTER_PAGE
  FilterButtons filterButton;    // FILTER_BUTTON
  FilterPart filterVolume;       // FILTER_VOLUME
  FilterPart filterTest;         // FILTER_TEST
  int filterReverse = 0;         // FILTER_REVERSE
  VoiceCharacterRow flt[kVoicePatternRows];  // FLT00..FLT31
  LayoutSize volBarSize;         // VOL_BAR_SIZE
  LayoutSize volMuteSize;        // VOL_MUTE_SIZE
  ChannelRow volSet[kChannelRows];  // VOL_SET
  // VOL_MASTER, VOL_BGM, VOL_CV, VOL_SE, VOL_LPSE, VOL_SYS, VOL_BGCV: the
  // channel row of the master level and of each sound role.
  int volMaster = 0, volBgm = 0, volCv = 0, volSe = 0, volLpse = 0, volSys = 0, volBgcv = 0;
  LayoutSize volTestSize;        // VOL_TEST_SIZE
  SoundTestRow volTest[kSoundTests];  // VOL_TEST_CV, _SE, _LPSE, _SYS, _BGCV
};
extern LayoutSettings gLayout;

// Start-up, in this order: the texts from "_sys_mes" (English defaults
// without it), then the layout settings from "_system" and what they set.
void ReadSystemMessages();
void ReadLayoutSettings();

// The same from a script's lines (its string table), for both readers.
void ApplySystemMessageLines(const std::vector<std::string>& lines);
void ApplyLayoutLines(const std::vector<std::string>& lines);

// The text a confirmation type asks with ("" for types without one).
const std::string& SystemMessage(int type);
// The channel default of a row: its default volume, 255 for 0; 0 without a row.
int ChannelDefaultVolume(int channel);

void ResetLayout();
