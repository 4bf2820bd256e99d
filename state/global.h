// Global: the engine settings. The game's "_CONFIG.TVO" record (GameConfig,
// fields at fixed offsets of a 4096-byte block) and the registry values of
// the engine-wide key and of the game's own key, read once at start-up by
// LoadSettings. Texts are Shift-JIS bytes.
//
// The record is kept as the rest of the engine reads it: the replacements
// made at load (0 save columns becoming 2, percent sprite presets becoming
// pixels, ...) are already applied. The values the shell needs before
// anything else (screen size, caption, registry key) live in GlobalState
// itself, after their fallbacks.
#pragma once

#include <cstdint>
#include <string>

constexpr int kConfigFileSize = 4096;
// Sane ranges for what the settings file drives at start-up: the screen
// (every layer is a picture of its size) and the text font (its glyph atlas,
// kept in memory and written to the game folder, takes 78 MB at size 48 and
// grows with the square of the size). Values outside are refused with a
// message: the screen falls back to 640 x 480, the font size is cut to 48.
constexpr int kMinScreenSide = 64;
constexpr int kMaxScreenSide = 4096;
constexpr int kMaxScreenPixels = 3840 * 2160;
constexpr int kMaxBaseFontSize = 48;
constexpr int kConfigItems = 300;      // the configuration screen's item table
constexpr int kPlayerNames = 4;        // NAME1 to NAME4
constexpr int kVoiceCharacters = 16;
constexpr int kLinkedOptions = 4;      // G86 to G89
constexpr int kQuickButtons = 16;
constexpr int kSpritePresets = 15;
constexpr int kTextColours = 8;
constexpr int kGVariables = 100;

// left, top, right, bottom
struct Rect16 {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct ConfigItem {
  int kind = 0;  // 0 absent, 1 button or plain bar, 2 bar with step buttons
  Rect16 rect;
  int hoverImage = 0;  // CFG_OM number, set by the layout settings
  int hoverDx = 0, hoverDy = 0;
};

struct GameConfig {
  uint8_t block[kConfigFileSize] = {};  // the file as read, zero past its end

  std::string registryKeyDefault;             // 0, text[64]
  std::string defaultNames[kPlayerNames];     // 192 + 16 i, text[16]; the remembered defaults
  int oggLoopStartMs[32] = {};                // 384 + 2 i, uint16
  int defaultFont = 0;                        // 516: 0 mincho, 1 gothic
  int preferMeiryo = 0;                       // 517
  int baseFontSize = 0;                       // 518
  int screenSizeCode = 0;                     // 520
  int continuationIndent = 0;                 // 522
  int textGridFromArea = 0;                   // 523
  int textWaitMode = 0;                       // 524
  int speakerCentring = 0;                    // 525
  int speakerBracketMode = 0;                 // 526
  int charPitch = 0, rowPitch = 0;            // 528, 530 (charPitch is also the system screens' font size)
  int lineChars = 0, textRows = 0;            // 532, 534
  int windowWidth = 0, windowHeight = 0;      // 536, 538
  int windowX = 0, windowY = 0;               // 540, 542
  int textAreaWidth = 0, textAreaHeight = 0;  // 544, 546
  int textAreaX = 0, textAreaY = 0;           // 548, 550
  int spriteAlignMode = 0;                    // 552
  int spriteAlignPercent = 0;                 // 553
  int spriteAlignBase = 0;                    // 554: byte x screen height / 100
  int faceAnchorModeX = 0, faceAnchorModeY = 0;  // 555, 556
  int faceAnchorDx = 0, faceAnchorDy = 0;     // 557, 558, signed bytes
  int faceNarrowsText = 0;                    // 559
  int fullCharPitch = 0, fullRowPitch = 0;    // 560, 562
  int fullLineChars = 0, fullTextRows = 0;    // 564, 566
  int fullTextAreaWidth = 0, fullTextAreaHeight = 0;  // 576, 578
  int fullTextAreaX = 0, fullTextAreaY = 0;   // 580, 582
  int waitIconPingPong = 0;                   // 588
  int waitIconCells = 0;                      // 589
  int waitIconFramesPerCell = 0;              // 590
  int namePlate = 0;                          // 591
  int namePlateX = 0, namePlateY = 0;         // 596, 598
  int speakerImageWidth = 0, speakerImageHeight = 0;  // 600, 602
  int nameOffsetX = 0, nameOffsetY = 0;       // 604, 606
  int rightClickAction3 = 0;                  // 609: what right click does when G66 is 3
  int muteShownValue = 0;                     // 610
  int heartBitmap = 0;                        // 612
  int tenChannelVolumes = 0;                  // 613
  int replayQuickButtons = 0;                 // 614
  int waitIconX = 0, waitIconY = 0;           // 616, 618
  int quickButtonPulse = 0;                   // 622
  int quickButtonsOnScreen = 0;               // 623
  int quickButtonX[kQuickButtons] = {};       // 624 + 4 i
  int quickButtonY[kQuickButtons] = {};       // 626 + 4 i
  int spritePresetMode = 0;                   // 704: 0 built-in, 1 percent, else pixels
  int spritePresets[kSpritePresets] = {};     // 706 + 2 i, pixels after load
  std::string voiceNames[kVoiceCharacters];   // 1024 + 12 k, text[4], upper-cased
  int linkedVariables[kLinkedOptions] = {};   // 1216 + 34 k, uint16: ConfigLinkedVariables
  int fiveChannelLayout = 0;                  // 1464
  int savePanelWidth = 0, savePanelHeight = 0, savePanelX = 0, savePanelY = 0;  // 1472..1478
  int savePanelStepX = 0, savePanelStepY = 0, saveTextX = 0, saveTextY = 0;     // 1480..1486
  int savePageTabWidth = 0, savePageTabHeight = 0, savePageTabX = 0;            // 1488..1492
  int savePageTabY = 0, savePageTabStepX = 0, savePageTabStepY = 0;             // 1494..1498
  int thumbInPanel = 0;                                                        // 1500
  int thumbWidth = 0, thumbHeight = 0, thumbX = 0, thumbY = 0;                 // 1504..1510
  Rect16 saveCloseRect, saveDeleteRect;                                        // 1512, 1520
  int saveColumns = 0, saveRows = 0;          // 1528, 1529; 0 becomes 2 and 5
  int savePages = 0;                          // 1530; 0 becomes 10
  int autoSavePage = 0, quickSavePage = 0;    // 1531, 1532
  int saveColumnMajor = 0;                    // 1533
  int saveWrapBytes = 0;                      // 1534
  int saveLinePitch = 0;                      // 1535
  int confirmYesDx = 0, confirmYesDy = 0, confirmNoDx = 0, confirmNoDy = 0;  // 1552..1558
  int choiceTextTop = 0;                      // 1560
  int confirmTextTop = 0;                     // 1564
  int defaultScreenMode = 0;                  // 1568: default of CFG_SCR
  int defaultSoundGlobal = 0;                 // 1574: default of SOUND_GLOBAL
  int reserved1584[16] = {};                  // 1584 + i; 0 becomes 256
  int stepButton1Dx = 0, stepButton1Dy = 0;   // 1672, 1674
  int stepButton2Dx = 0, stepButton2Dy = 0;   // 1676, 1678
  int stepButtonWidth = 0, stepButtonHeight = 0;  // 1680, 1682
  Rect16 saveCopyRect, saveMoveRect, savePrevRect, saveNextRect;  // 1696..1727
  Rect16 saveModeSaveRect, saveModeLoadRect;                      // 1728..1743
  int saveLinesX = 0, saveLinesY = 0, saveDateX = 0, saveDateY = 0;  // 1744..1750
  int saveTimeX = 0, saveTimeY = 0;           // 1752, 1754
  int saveLineSize = 0, saveDateSize = 0;     // 1758, 1759
  int latestMarkX = 0, latestMarkY = 0;       // 1760, 1762
  int backlogBarX = 0, backlogBarY = 0;       // 1792 + 2 i, i = 0..13
  int backlogKnobTop = 0, backlogKnobBottom = 0, backlogKnobX = 0;
  int backlogUpY = 0, backlogDownY = 0, backlogButtonX = 0;
  int backlogTextWidth = 0, backlogTextHeight = 0, backlogTextX = 0, backlogTextY = 0;
  int backlogLinePitch = 0, backlogVoiceX = 0;
  int backlogEntryGap = 0;                    // 1820
  uint32_t textColours[kTextColours] = {};    // 1824 + 4 i, as stored (alpha applied later)
  int keyDisable[6] = {};                     // 1856 + i: screen mode, save/load, auto, voice replay, cursor, page
  int choiceCenterY = 0;                      // 1872
  int choiceLeftX = 0;                        // 1874
  int choiceGap = 0;                          // 1876
};

struct GlobalState {
  GameConfig config;
  ConfigItem configItems[kConfigItems];

  // Shell-level values, effective after their fallbacks.
  int screenWidth = 0, screenHeight = 0;      // 512, 514, or the size code of 520
  std::string gameTitle;                      // 64, text[64]: the window caption
  int windowSizeMode = 0;                     // 527
  std::string registryKeyName;                // 128, text[32], or RegistryKeyDefault
  std::string registrySection;                // 160, text[32], or the title

  std::string startDirectory;                 // where LoadSettings began (UTF-8)

  // Engine-wide key.
  std::string gameSetDir;                     // GAME_SET_DIR as stored
  std::string dbgEditor;                      // dbg_editor

  // Game key.
  std::string cdDir;                          // CDDir (Init checks it is a CD-ROM)
  int screenModeSetting = 0;                  // CFG_SCR: 0 window, 1 full screen, 2 expanded
  int soundGlobal = 0;                        // SOUND_GLOBAL
  int fsX = 0, fsY = 0;                       // FS_X, FS_Y
  int fontPrimitive = 0;                      // FONT_PRIMITIVE
  std::string playerNames[kPlayerNames];      // NAME1 to NAME4
  int namesChanged = 0;                       // some name differs from its default; S6 gets this
  int animSafe = 3;                           // ANIM_SAFE, tens of ms
  int animType = 0;                           // ANIM_TYPE
  std::string fontName;                       // FONT_NAME
  int fontBold = 0;                           // FONT_BOLD
  int fontAdj = 0;                            // FONT_ADJ
  int fontYAdj = 0;                           // FONT_Y_ADJ
  int textFontSize = 0;                       // byte 518 + FONT_ADJ

  // Defaults of the G bank taken from the record. The bank itself belongs
  // to the interpreter and the system data; only the listed numbers are set
  // here: G10..G41, G46..G48, G54..G58, G63, G65..G67, G69, G90..G94.
  int gDefaults[kGVariables] = {};
};

extern GlobalState gGlobal;

// The message font size of the system screens: the normal window's
// character pitch (528), or the text font size in a game that gives none.
inline int SystemScreenFontSize() {
  return gGlobal.config.charPitch > 0 ? gGlobal.config.charPitch : gGlobal.textFontSize;
}

// Registry value names (the kit's settings store matches them ignoring case).
inline constexpr const char* kRegGameSetDir = "GAME_SET_DIR";
inline constexpr const char* kRegDbgEditor = "dbg_editor";
inline constexpr const char* kRegTvLogInit = "TV_LOG_INIT";
inline constexpr const char* kRegTvLogErr = "TV_LOG_ERR";
inline constexpr const char* kRegTvLogSeq = "TV_LOG_SEQ";
inline constexpr const char* kRegCdDir = "CDDir";
inline constexpr const char* kRegScreenMode = "CFG_SCR";
inline constexpr const char* kRegSoundGlobal = "SOUND_GLOBAL";
inline constexpr const char* kRegFsX = "FS_X";
inline constexpr const char* kRegFsY = "FS_Y";
inline constexpr const char* kRegFontPrimitive = "FONT_PRIMITIVE";
inline constexpr const char* kRegAnimSafe = "ANIM_SAFE";
inline constexpr const char* kRegAnimType = "ANIM_TYPE";
inline constexpr const char* kRegFontName = "FONT_NAME";
inline constexpr const char* kRegFontBold = "FONT_BOLD";
inline constexpr const char* kRegFontAdj = "FONT_ADJ";
inline constexpr const char* kRegFontYAdj = "FONT_Y_ADJ";
inline constexpr const char* kRegInitLog = "INIT_LOG";
inline constexpr const char* kRegLatestSave = "LATEST_SAVE";
inline constexpr const char* kRegLatestSavePage = "LATEST_SAVE_PAGE";
// NAME1 to NAME4.
std::string PlayerNameValue(int index);

// Reads "_CONFIG.TVO" from the current directory (after GAME_SET_DIR) and
// the registry. 0 on success, 1 when the file cannot be opened; nothing
// else is read then.
int LoadSettings();
// Key paths for the settings store, Shift-JIS.
std::string EngineKeyPath();   // "Software\Varnholt\TAVO"
std::string GameKeyPath();     // "Software\" + registryKeyName + "\" + registrySection
void ResetGlobal();
