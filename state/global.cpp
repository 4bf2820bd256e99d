/*
 * Loads the game's settings at start-up into gGlobal. LoadSettings first enters the folder named
 * in the engine key, then reads the fixed-size block of a settings file found in any letter case,
 * and decodes its record and item rectangles at fixed offsets. It then corrects the screen size
 * and font size and rescales values by the screen size, which must be final before that. Last, it
 * reads the per-game registry key, whose path is built from names the record supplies, with
 * fallbacks when they are empty, and reads the remaining G defaults. The order of these calls
 * matters throughout.
 */
#include "state/global.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/fs.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "util/sub.h"

GlobalState gGlobal;

namespace {

constexpr const char* kConfigFileName = "_CONFIG.TVO";

// Little-endian reads from the block; every offset used is a constant well
// inside it.
int U8(const uint8_t* b, int off) { return b[off]; }
// Sign-extends one byte, so 0xFF reads as -1.
int S8(const uint8_t* b, int off) { return static_cast<int8_t>(b[off]); }
int U16(const uint8_t* b, int off) { return Le16(b + off); }
// Reinterprets the unsigned 16-bit value as signed, so 0xFFFE reads as -2.
int S16(const uint8_t* b, int off) { return static_cast<int16_t>(U16(b, off)); }
uint32_t U32(const uint8_t* b, int off) { return Le32(b + off); }
// Builds a rectangle from four consecutive signed 16-bit values, 8 bytes in all.
Rect16 Rect(const uint8_t* b, int off) { return {S16(b, off), S16(b, off + 2), S16(b, off + 4), S16(b, off + 6)}; }
// A text field ends at its first zero byte, or at its length without one.
std::string Text(const uint8_t* b, int off, int len) {
  const auto* p = reinterpret_cast<const char*>(b + off);
  // strnlen stops at len, so a 4-byte field "ABCD" with no zero byte yields all four characters.
  return std::string(p, strnlen(p, static_cast<size_t>(len)));
}

// A rectangle with any zero or negative edge counts as absent.
bool AllPositive(const Rect16& r) { return r.left > 0 && r.top > 0 && r.right > 0 && r.bottom > 0; }

// The rectangle is stored even for an absent item; only kind tells whether it is there (1) or not
// (0).
void SetItem(int item, const Rect16& r, bool present) {
  ConfigItem& it = gGlobal.configItems[item];
  it.rect = r;
  it.kind = present ? 1 : 0;
}

// This overload sets presence only when all four edges are positive.
void SetItem(int item, const Rect16& r) { SetItem(item, r, AllPositive(r)); }

// Games arrive with their file names in any letter case; the exact name
// wins, otherwise the first match in name order.
std::string FindConfigFile() {
  // The exact name is tested first, so the common case needs no directory scan.
  if (kit::IsRegularFile(kConfigFileName)) return kConfigFileName;
  std::vector<std::string> found;
  if (DIR* d = opendir(".")) {
    while (const dirent* e = readdir(d)) {
      // Directories and other non-regular entries with a matching name are skipped.
      if (strcasecmp(e->d_name, kConfigFileName) == 0 && kit::IsRegularFile(e->d_name)) found.push_back(e->d_name);
    }
    closedir(d);
  }
  if (found.empty()) return {};
  // Picks the smallest name in byte order: of "_Config.tvo" and "_config.TVO", 'C' (0x43) sorts
  // before 'c' (0x63), so "_Config.tvo" wins.
  return *std::min_element(found.begin(), found.end());
}

// Step 1: the folder named by GAME_SET_DIR, relative to where we started.
void EnterGameSetDir() {
  char cwd[4096];
  // If getcwd fails, the start directory is recorded as ".".
  gGlobal.startDirectory = getcwd(cwd, sizeof cwd) ? cwd : ".";
  gGlobal.gameSetDir = kit::RegReadText(EngineKeyPath(), kRegGameSetDir, "");
  // With no stored folder, the process stays where it started.
  if (gGlobal.gameSetDir.empty()) return;
  // One special stored value stands for a fixed folder name; any other value is used as the folder
  // itself.
  std::string dir = gGlobal.gameSetDir == kit::Sjis("自動") ? kit::Sjis("Qelt2完全版") : gGlobal.gameSetDir;
  // Convert before touching "\": in Shift-JIS it is also a trail byte.
  std::string path = kit::SjisToUtf8(dir);
  std::replace(path.begin(), path.end(), '\\', '/');
  // A path that is not a directory is passed over silently; a failed chdir is reported and
  // start-up continues in the current directory.
  if (kit::IsDirectory(path) && chdir(path.c_str()) != 0) {
    std::fprintf(stderr, "tavo: cannot enter the game folder %s\n", path.c_str());
  }
}

bool ReadConfigBlock(uint8_t* block) {
  std::string name = FindConfigFile();
  // With no file found, LoadSettings returns 1.
  if (name.empty()) return false;
  // Only a regular file, opened without blocking: a FIFO in its place is no
  // settings file.
  const int fd = kit::OpenRegularFile(name);
  if (fd < 0) return false;
  size_t got = 0;
  // The loop is needed because read may return fewer bytes than asked.
  while (got < static_cast<size_t>(kConfigFileSize)) {  // a short file leaves zeros
    const ssize_t n = ::read(fd, block + got, kConfigFileSize - got);
    // EINTR retries the read; any other error or end of file keeps what was read, and the block
    // still counts as read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}

// Copies the record's fields from their fixed offsets; the registry names may be empty here and
// are filled in later by LoadSettings.
void ReadRecord(const uint8_t* b) {
  GameConfig& c = gGlobal.config;
  c.registryKeyDefault = Text(b, 0, 64);
  gGlobal.gameTitle = Text(b, 64, 64);
  gGlobal.registryKeyName = Text(b, 128, 32);
  gGlobal.registrySection = Text(b, 160, 32);
  // Default name i takes 16 bytes at 192 + 16i, so name 2 starts at 224.
  for (int i = 0; i < kPlayerNames; ++i) c.defaultNames[i] = Text(b, 192 + 16 * i, 16);
  // Thirty-two 2-byte values from 384 to 447.
  for (int i = 0; i < 32; ++i) c.oggLoopStartMs[i] = U16(b, 384 + 2 * i);
  // ApplyScreenSize replaces this size when the size code is 0 to 3.
  gGlobal.screenWidth = S16(b, 512);
  gGlobal.screenHeight = S16(b, 514);
  c.defaultFont = U8(b, 516);
  c.preferMeiryo = U8(b, 517);
  c.baseFontSize = U8(b, 518);
  c.screenSizeCode = U8(b, 520);
  c.continuationIndent = U8(b, 522);
  c.textGridFromArea = U8(b, 523);
  c.textWaitMode = U8(b, 524);
  c.speakerCentring = U8(b, 525);
  c.speakerBracketMode = U8(b, 526);
  gGlobal.windowSizeMode = U8(b, 527);
  c.charPitch = S16(b, 528);
  c.rowPitch = S16(b, 530);
  c.lineChars = S16(b, 532);
  c.textRows = S16(b, 534);
  c.windowWidth = S16(b, 536);
  c.windowHeight = S16(b, 538);
  c.windowX = S16(b, 540);
  c.windowY = S16(b, 542);
  c.textAreaWidth = S16(b, 544);
  c.textAreaHeight = S16(b, 546);
  c.textAreaX = S16(b, 548);
  c.textAreaY = S16(b, 550);
  c.spriteAlignMode = U8(b, 552);
  c.spriteAlignPercent = U8(b, 553);
  c.spriteAlignBase = U8(b, 554);  // scaled once the screen height is known
  c.faceAnchorModeX = U8(b, 555);
  c.faceAnchorModeY = U8(b, 556);
  c.faceAnchorDx = S8(b, 557);
  c.faceAnchorDy = S8(b, 558);
  c.faceNarrowsText = U8(b, 559);
  c.fullCharPitch = S16(b, 560);
  c.fullRowPitch = S16(b, 562);
  c.fullLineChars = S16(b, 564);
  c.fullTextRows = S16(b, 566);
  c.fullTextAreaWidth = S16(b, 576);
  c.fullTextAreaHeight = S16(b, 578);
  c.fullTextAreaX = S16(b, 580);
  c.fullTextAreaY = S16(b, 582);
  c.waitIconPingPong = U8(b, 588);
  c.waitIconCells = U8(b, 589);
  c.waitIconFramesPerCell = U8(b, 590);
  c.namePlate = U8(b, 591);
  c.namePlateX = S16(b, 596);
  c.namePlateY = S16(b, 598);
  c.speakerImageWidth = S16(b, 600);
  c.speakerImageHeight = S16(b, 602);
  c.nameOffsetX = S16(b, 604);
  c.nameOffsetY = S16(b, 606);
  c.rightClickAction3 = U8(b, 609);
  c.muteShownValue = U8(b, 610);
  c.heartBitmap = U8(b, 612);
  c.tenChannelVolumes = U8(b, 613);
  c.replayQuickButtons = U8(b, 614);
  c.waitIconX = S16(b, 616);
  c.waitIconY = S16(b, 618);
  c.quickButtonPulse = U8(b, 622);
  c.quickButtonsOnScreen = U8(b, 623);
  // Each quick button takes 4 bytes: X at 624 + 4i and Y at 626 + 4i.
  for (int i = 0; i < kQuickButtons; ++i) {
    c.quickButtonX[i] = S16(b, 624 + 4 * i);
    c.quickButtonY[i] = S16(b, 626 + 4 * i);
  }
  c.spritePresetMode = U8(b, 704);
  for (int i = 0; i < kSpritePresets; ++i) c.spritePresets[i] = S16(b, 706 + 2 * i);
  c.fiveChannelLayout = U8(b, 1464);

  // Each pointer array fills the listed fields from consecutive 16-bit values in order; here field
  // i is read at 1472 + 2i, so saveTextY (i = 7) is read at 1486.
  int* const savePanel[] = {&c.savePanelWidth, &c.savePanelHeight, &c.savePanelX, &c.savePanelY,
                            &c.savePanelStepX, &c.savePanelStepY,  &c.saveTextX,  &c.saveTextY};
  for (int i = 0; i < 8; ++i) *savePanel[i] = S16(b, 1472 + 2 * i);
  // These begin at 1488, right after the 16 bytes of the save panel fields.
  int* const pageTab[] = {&c.savePageTabWidth, &c.savePageTabHeight, &c.savePageTabX,
                          &c.savePageTabY,     &c.savePageTabStepX,  &c.savePageTabStepY};
  for (int i = 0; i < 6; ++i) *pageTab[i] = S16(b, 1488 + 2 * i);
  c.thumbInPanel = U8(b, 1500);
  c.thumbWidth = S16(b, 1504);
  c.thumbHeight = S16(b, 1506);
  c.thumbX = S16(b, 1508);
  c.thumbY = S16(b, 1510);
  c.saveCloseRect = Rect(b, 1512);
  c.saveDeleteRect = Rect(b, 1520);
  c.saveColumns = U8(b, 1528);
  c.saveRows = U8(b, 1529);
  c.savePages = U8(b, 1530);
  c.autoSavePage = U8(b, 1531);
  c.quickSavePage = U8(b, 1532);
  c.saveColumnMajor = U8(b, 1533);
  c.saveWrapBytes = U8(b, 1534);
  c.saveLinePitch = U8(b, 1535);
  c.confirmYesDx = S16(b, 1552);
  c.confirmYesDy = S16(b, 1554);
  c.confirmNoDx = S16(b, 1556);
  c.confirmNoDy = S16(b, 1558);
  c.choiceTextTop = S16(b, 1560);
  c.confirmTextTop = S16(b, 1564);
  c.defaultScreenMode = U8(b, 1568);
  c.defaultSoundGlobal = U8(b, 1574);
  // Sixteen single bytes; ApplyLoadRules turns each zero among them into 256.
  for (int i = 0; i < 16; ++i) c.reserved1584[i] = U8(b, 1584 + i);
  int* const stepButtons[] = {&c.stepButton1Dx, &c.stepButton1Dy, &c.stepButton2Dx,
                              &c.stepButton2Dy, &c.stepButtonWidth, &c.stepButtonHeight};
  for (int i = 0; i < 6; ++i) *stepButtons[i] = S16(b, 1672 + 2 * i);
  Rect16* const saveRects[] = {&c.saveCopyRect, &c.saveMoveRect,     &c.savePrevRect,
                               &c.saveNextRect, &c.saveModeSaveRect, &c.saveModeLoadRect};
  // Six 8-byte rectangles from 1696, which end at 1744, where the save text positions begin.
  for (int i = 0; i < 6; ++i) *saveRects[i] = Rect(b, 1696 + 8 * i);
  int* const saveText[] = {&c.saveLinesX, &c.saveLinesY, &c.saveDateX, &c.saveDateY, &c.saveTimeX, &c.saveTimeY};
  for (int i = 0; i < 6; ++i) *saveText[i] = S16(b, 1744 + 2 * i);
  c.saveLineSize = U8(b, 1758);
  c.saveDateSize = U8(b, 1759);
  c.latestMarkX = S16(b, 1760);
  c.latestMarkY = S16(b, 1762);
  int* const backlog[] = {&c.backlogBarX,      &c.backlogBarY,       &c.backlogKnobTop, &c.backlogKnobBottom,
                          &c.backlogKnobX,     &c.backlogUpY,        &c.backlogDownY,   &c.backlogButtonX,
                          &c.backlogTextWidth, &c.backlogTextHeight, &c.backlogTextX,   &c.backlogTextY,
                          &c.backlogLinePitch, &c.backlogVoiceX};
  // Fourteen 16-bit fields from 1792 to 1819, just before the entry gap byte at 1820.
  for (int i = 0; i < 14; ++i) *backlog[i] = S16(b, 1792 + 2 * i);
  c.backlogEntryGap = U8(b, 1820);
  // Each colour takes 4 bytes from 1824.
  for (int i = 0; i < kTextColours; ++i) c.textColours[i] = U32(b, 1824 + 4 * i);
  for (int i = 0; i < 6; ++i) c.keyDisable[i] = U8(b, 1856 + i);
  c.choiceCenterY = S16(b, 1872);
  c.choiceLeftX = S16(b, 1874);
  c.choiceGap = U8(b, 1876);
}

// Fills configItems by index. Each item's rectangle comes from a fixed offset, and its presence
// follows the rule given at each call.
void ReadConfigItems(const uint8_t* b) {
  GameConfig& c = gGlobal.config;
  SetItem(72, Rect(b, 736));
  // Items 0 to 31 take 8 bytes each from 760; item 31 ends at 1016, where item 71 is read.
  for (int k = 0; k < 32; ++k) SetItem(k, Rect(b, 760 + 8 * k));
  SetItem(71, Rect(b, 1016));
  // Each voice entry is 12 bytes: a 4-byte name, then an 8-byte rectangle. The name is kept,
  // uppercased, only when its rectangle has all edges positive; otherwise it is empty.
  for (int k = 0; k < kVoiceCharacters; ++k) {
    Rect16 r = Rect(b, 1024 + 12 * k + 4);
    std::string name = Text(b, 1024 + 12 * k, 4);
    c.voiceNames[k] = AllPositive(r) ? UpperAscii(name) : std::string();
    SetItem(32 + k, r);
  }
  // Each linked option is 34 bytes: a 2-byte variable number, then four rectangles. For k = 1 and
  // j = 2 the rectangle is at 1216 + 34 + 2 + 16 = 1268 and becomes item 54, present only with a
  // non-zero variable.
  for (int k = 0; k < kLinkedOptions; ++k) {
    c.linkedVariables[k] = U16(b, 1216 + 34 * k);
    for (int j = 0; j < 4; ++j) {
      Rect16 r = Rect(b, 1216 + 34 * k + 2 + 8 * j);
      SetItem(48 + 4 * k + j, r, c.linkedVariables[k] != 0 && AllPositive(r));
    }
  }
  // Items 82 to 88 are read from 1352, 64 to 70 from 1408, and 73 to 81 from 1600.
  for (int k = 0; k < 7; ++k) SetItem(82 + k, Rect(b, 1352 + 8 * k));
  for (int k = 0; k < 7; ++k) SetItem(64 + k, Rect(b, 1408 + 8 * k));
  for (int k = 0; k < 9; ++k) SetItem(73 + k, Rect(b, 1600 + 8 * k));

  // These items go by their left edge alone; 231/232 and 233/234 go in
  // pairs by the first of each.
  Rect16 r228 = Rect(b, 1776), r229 = Rect(b, 1784), r230 = Rect(b, 744);
  SetItem(228, r228, r228.left != 0);
  SetItem(229, r229, r229.left != 0);
  SetItem(230, r230, r230.left != 0);
  Rect16 r231 = Rect(b, 1888), r232 = Rect(b, 1896), r233 = Rect(b, 1904), r234 = Rect(b, 1912);
  SetItem(231, r231, r231.left != 0);
  // Item 232's presence is taken from item 231's left edge, not its own.
  SetItem(232, r232, r231.left != 0);
  SetItem(233, r233, r233.left != 0);
  SetItem(234, r234, r233.left != 0);
}

void ApplyScreenSize() {
  // A size code outside 0 to 3 keeps the width and height read from the record.
  static const int kSizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
  int code = gGlobal.config.screenSizeCode;
  if (code >= 0 && code <= 3) {
    gGlobal.screenWidth = kSizes[code][0];
    gGlobal.screenHeight = kSizes[code][1];
  }
}

// Values no game has are refused here with a message, before they size
// anything: a few bytes of a damaged file must not ask for gigabytes.
void CheckRanges() {
  // Runs after ApplyScreenSize, so it checks the size whether it came from the code table or from
  // the record.
  int& w = gGlobal.screenWidth;
  int& h = gGlobal.screenHeight;
  if (w < kMinScreenSide || h < kMinScreenSide || w > kMaxScreenSide || h > kMaxScreenSide ||
      w * h > kMaxScreenPixels) {
    std::fprintf(stderr,
                 "tavo: %s: screen size %d x %d is outside %d..%d per side and 3840 x 2160 in all; using 640 x 480\n",
                 kConfigFileName, w, h, kMinScreenSide, kMaxScreenSide);
    w = 640;
    h = 480;
  }
  GameConfig& c = gGlobal.config;
  // Only the upper bound is enforced; smaller sizes pass unchanged.
  if (c.baseFontSize > kMaxBaseFontSize) {
    std::fprintf(stderr, "tavo: %s: font size %d is beyond %d; using %d\n", kConfigFileName, c.baseFontSize,
                 kMaxBaseFontSize, kMaxBaseFontSize);
    c.baseFontSize = kMaxBaseFontSize;
  }
  // The speaker's name image is made at the configured size; it never needs
  // more than the screen.
  c.speakerImageWidth = std::min(c.speakerImageWidth, w);
  c.speakerImageHeight = std::min(c.speakerImageHeight, h);
}

// Replacements made once the record and the screen size are known.
void ApplyLoadRules() {
  GameConfig& c = gGlobal.config;
  // A percentage of the screen height, truncated: 50 at a height of 480 gives 240.
  c.spriteAlignBase = c.spriteAlignBase * gGlobal.screenHeight / 100;
  if (c.spritePresetMode == 1) {
    // In mode 1 each preset is a percentage of the width: 25 at 640 gives 160.
    for (int& x : c.spritePresets) x = x * gGlobal.screenWidth / 100;
  }
  // Zero counts get defaults: 2 columns, 5 rows and 10 pages.
  if (c.saveColumns == 0) c.saveColumns = 2;
  if (c.saveRows == 0) c.saveRows = 5;
  if (c.savePages == 0) c.savePages = 10;
  for (int& v : c.reserved1584) {
    if (v == 0) v = 256;
  }
}

// Must run after LoadSettings has filled the registry names, since GameKeyPath is built from them.
void ReadGameKey(const uint8_t* b) {
  const std::string key = GameKeyPath();
  GlobalState& g = gGlobal;
  int* const gd = g.gDefaults;
  g.cdDir = kit::RegReadText(key, kRegCdDir, "");
  // The stored registry value wins; the record's default is used only when none is stored.
  g.screenModeSetting = kit::RegReadInt(key, kRegScreenMode, g.config.defaultScreenMode);
  g.soundGlobal = kit::RegReadInt(key, kRegSoundGlobal, g.config.defaultSoundGlobal);
  // gDefaults[57] copies the sound setting just read.
  gd[57] = g.soundGlobal;
  g.fsX = kit::RegReadInt(key, kRegFsX, 0);
  g.fsY = kit::RegReadInt(key, kRegFsY, 0);
  // These G defaults come from the block itself, not from the registry.
  gd[66] = U8(b, 1569);
  gd[63] = U8(b, 1570);
  gd[54] = U8(b, 1571);
  gd[55] = U8(b, 1572);
  gd[56] = U8(b, 1573);
  g.fontPrimitive = kit::RegReadInt(key, kRegFontPrimitive, 0);
  g.namesChanged = 0;
  for (int i = 0; i < kPlayerNames; ++i) {
    g.playerNames[i] = kit::RegReadText(key, PlayerNameValue(i), g.config.defaultNames[i]);
    // namesChanged becomes 1 when any stored name differs from its default.
    if (g.playerNames[i] != g.config.defaultNames[i]) g.namesChanged = 1;
  }
  g.animSafe = kit::RegReadInt(key, kRegAnimSafe, 3);
  g.animType = kit::RegReadInt(key, kRegAnimType, 0);
  g.fontName = kit::RegReadText(key, kRegFontName, "");
  g.fontBold = kit::RegReadInt(key, kRegFontBold, 0);
  g.fontAdj = kit::RegReadInt(key, kRegFontAdj, 0);
  g.fontYAdj = kit::RegReadInt(key, kRegFontYAdj, 0);
}

void ReadRemainingGDefaults(const uint8_t* b) {
  int* const gd = gGlobal.gDefaults;
  gd[67] = U8(b, 1544);
  gd[48] = U8(b, 1576);
  gd[47] = U8(b, 1577);
  gd[46] = U8(b, 1578);
  // A zero byte gives 127 here and 100 on the next line.
  gd[69] = U8(b, 1579) ? U8(b, 1579) : 127;
  gd[58] = U8(b, 1580) ? U8(b, 1580) : 100;
  gd[65] = U8(b, 1581);
  // Levels used by the sound start-up when the stored ones are all 0.
  for (int i = 0; i < 5; ++i) gd[90 + i] = U8(b, 1545 + i);
  // gDefaults[10] to [41] come from bytes 2016 to 2047.
  for (int i = 0; i < 32; ++i) gd[10 + i] = U8(b, 2016 + i);
}

}  // namespace

// Index 0 gives "NAME1".
std::string PlayerNameValue(int index) { return "NAME" + std::to_string(index + 1); }

std::string EngineKeyPath() { return "Software\\Varnholt\\TAVO"; }

std::string GameKeyPath() {
  std::string key = "Software\\" + gGlobal.registryKeyName;
  // With the name "X" and the section "Y" the path is Software\X\Y; an empty section leaves out
  // the last part.
  if (!gGlobal.registrySection.empty()) key += "\\" + gGlobal.registrySection;
  return key;
}

// Returns 1 only when no settings file is found, and 0 otherwise. The block is zeroed first so
// that a short file reads as zeros beyond its end.
int LoadSettings() {
  EnterGameSetDir();
  uint8_t* const b = gGlobal.config.block;
  std::memset(b, 0, kConfigFileSize);
  if (!ReadConfigBlock(b)) return 1;

  // Clears every item, so indices that no step below sets stay absent.
  for (ConfigItem& it : gGlobal.configItems) it = ConfigItem{};
  ReadRecord(b);
  ReadConfigItems(b);
  ApplyScreenSize();
  CheckRanges();
  ApplyLoadRules();
  // The player names start as the defaults; the registry may override them below.
  for (int i = 0; i < kPlayerNames; ++i) gGlobal.playerNames[i] = gGlobal.config.defaultNames[i];

  gGlobal.dbgEditor = kit::RegReadText(EngineKeyPath(), kRegDbgEditor,
                                       kit::Sjis("c:\\Program Files\\Hidemaru\\hidemaru.exe /j行数 ファイルパス"));
  // These fallbacks must come before ReadGameKey, which builds its key path from both names.
  if (gGlobal.registryKeyName.empty()) gGlobal.registryKeyName = gGlobal.config.registryKeyDefault;
  if (gGlobal.registrySection.empty()) gGlobal.registrySection = gGlobal.gameTitle;

  ReadGameKey(b);
  // Uses the font size already limited by CheckRanges: a base of 20 with an adjustment of -2 gives
  // 18.
  gGlobal.textFontSize = gGlobal.config.baseFontSize + gGlobal.fontAdj;
  // Writes G default indices other than those ReadGameKey sets, so neither call overwrites the
  // other.
  ReadRemainingGDefaults(b);
  return 0;
}

// Assigns a default-constructed state, which drops the block, the items and every loaded name.
void ResetGlobal() { gGlobal = GlobalState{}; }
