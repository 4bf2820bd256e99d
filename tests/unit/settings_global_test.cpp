/*
 * These tests build config-file blocks through small writer closures, save them as _CONFIG.TVO in
 * the test's game directory, run LoadSettings and check what lands in gGlobal and its config. Each
 * Put helper returns a function that is applied to a Block later, so a table case pairs one write
 * with one getter. In the large table, every write goes into one shared zero-filled block,
 * registry values are set, and a single LoadSettings runs before all getters are checked. Cases
 * that use Nothing() check effects of another case's bytes, of the registry, or of zero bytes. The
 * other tests cover short and oversized files, letter case in the file name, the GAME_SET_DIR
 * redirect, and size limits.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "settings_env.h"
#include "state/global.h"

namespace {

using kit::Sjis;
using Block = std::vector<uint8_t>;
using Write = std::function<void(Block&)>;

// Keeps only the low byte, so Put8(557, 0xFE) stores 254. Offsets are not checked, so the block
// must be long enough.
Write Put8(int off, int v) {
  return [=](Block& b) { b[off] = static_cast<uint8_t>(v); };
}
// Little-endian. Put16(514, -1) writes FF FF.
Write Put16(int off, int v) {
  return [=](Block& b) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
  };
}
Write Put32(int off, uint32_t v) {
  return [=](Block& b) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
  };
}
// Writes left, top, right and bottom as four 16-bit values, 8 bytes in all.
Write PutRect(int off, int l, int t, int r, int btm) {
  return [=](Block& b) {
    const int v[4] = {l, t, r, btm};
    for (int i = 0; i < 4; ++i) Put16(off + 2 * i, v[i])(b);
  };
}
// Copies without a terminator and relies on the block being zero-filled. "0123456789abcdef" fills
// all 16 bytes between the names at 192 and 208.
Write PutText(int off, const std::string& s) {
  return [=](Block& b) { std::copy(s.begin(), s.end(), b.begin() + off); };
}
Write Nothing() {
  return [](Block&) {};
}

// long long lets unsigned 32-bit colours and negative values both print exactly.
std::string Str(long long v) { return std::to_string(v); }
std::string RectStr(const Rect16& r) {
  return Str(r.left) + "," + Str(r.top) + "," + Str(r.right) + "," + Str(r.bottom);
}
// Formats as "kind:left,top,right,bottom" so one string checks both the kind and the rectangle.
std::string Item(int i) { return Str(gGlobal.configItems[i].kind) + ":" + RectStr(gGlobal.configItems[i].rect); }
const GameConfig& C() { return gGlobal.config; }

class LoadSettingsTest : public SettingsEnv {
 protected:
  void WriteConfig(const Block& b, const std::string& name = "_CONFIG.TVO") { WriteBytes(name, b); }
};

TEST_F(LoadSettingsTest, ReadsEveryFieldAtItsOffset) {
  const std::string title = Sjis("ゲーム");
  struct Case {
    const char* what;
    Write write;
    std::function<std::string()> got;
    std::string want;
  };
  // Worked values. Size code 1 makes the screen 800 x 600 and overrides the 1234 at 512. The font
  // size is 16 + FONT_ADJ 2 = 18. The align base is 50 x 600 / 100 = 300. Percent presets scale by
  // the width: 50 x 800 / 100 = 400 and -10 x 800 / 100 = -80. 0x80112233 prints as 2148606515.
  // The registry key is "Software\ABC\" plus the title.
  const Case cases[] = {
      {"RegistryKeyDefault fills an empty RegistryKeyName", PutText(0, "ABC"), [] { return gGlobal.registryKeyName; }, "ABC"},
      {"the title is the caption", PutText(64, title), [] { return gGlobal.gameTitle; }, title},
      {"and the section when that is empty", Nothing(), [] { return GameKeyPath(); }, "Software\\ABC\\" + title},
      {"default name 1", PutText(192, Sjis("太郎")), [] { return C().defaultNames[0]; }, Sjis("太郎")},
      {"NAME1 not in the registry keeps it", Nothing(), [] { return gGlobal.playerNames[0]; }, Sjis("太郎")},
      {"a text filling its field has no zero", PutText(208, "0123456789abcdef"), [] { return C().defaultNames[1]; },
       "0123456789abcdef"},
      {"NAME2 from the registry", Nothing(), [] { return gGlobal.playerNames[1]; }, "Other"},
      {"names-changed flag", Nothing(), [] { return Str(gGlobal.namesChanged); }, "1"},
      {"ogg loop start is unsigned", Put16(384 + 62, 0xFFFF), [] { return Str(C().oggLoopStartMs[31]); }, "65535"},
      {"size code 1 overrides the width", [](Block& b) { Put16(512, 1234)(b); Put16(514, -1)(b); Put8(520, 1)(b); },
       [] { return Str(gGlobal.screenWidth); }, "800"},
      {"and the height", Nothing(), [] { return Str(gGlobal.screenHeight); }, "600"},
      {"text font size adds FONT_ADJ", Put8(518, 16), [] { return Str(gGlobal.textFontSize); }, "18"},
      {"window-size mode", Put8(527, 2), [] { return Str(gGlobal.windowSizeMode); }, "2"},
      {"int16 is signed", Put16(540, -5), [] { return Str(C().windowX); }, "-5"},
      {"sprite alignment base in pixels", Put8(554, 50), [] { return Str(C().spriteAlignBase); }, "300"},
      {"signed byte", Put8(557, 0xFE), [] { return Str(C().faceAnchorDx); }, "-2"},
      {"last quick button y", Put16(686, 77), [] { return Str(C().quickButtonY[15]); }, "77"},
      {"percent sprite preset", [](Block& b) { Put8(704, 1)(b); Put16(706, 50)(b); },
       [] { return Str(C().spritePresets[0]); }, "400"},
      {"last percent preset", Put16(734, -10), [] { return Str(C().spritePresets[14]); }, "-80"},
      {"item 72 needs all four above 0", PutRect(736, 5, -1, 10, 10), [] { return Item(72); }, "0:5,-1,10,10"},
      {"item 230 goes by its left", PutRect(744, 3, 0, 0, 0), [] { return Item(230); }, "1:3,0,0,0"},
      {"item 0", PutRect(760, 1, 2, 3, 4), [] { return Item(0); }, "1:1,2,3,4"},
      {"item 31 with a zero bottom", PutRect(1008, 1, 2, 3, 0), [] { return Item(31); }, "0:1,2,3,0"},
      {"item 71", PutRect(1016, 9, 9, 9, 9), [] { return Item(71); }, "1:9,9,9,9"},
      {"voice name with a bottom of 0", [](Block& b) { PutText(1024, "ab")(b); PutRect(1028, 1, 2, 3, 0)(b); },
       [] { return C().voiceNames[0]; }, ""},
      {"and its item 32", Nothing(), [] { return Item(32); }, "0:1,2,3,0"},
      {"voice name upper-cased, trail bytes kept",
       [](Block& b) { PutText(1036, "v\x83\x61x")(b); PutRect(1040, 10, 20, 30, 40)(b); },
       [] { return C().voiceNames[1]; }, "V\x83\x61X"},
      {"and its item 33", Nothing(), [] { return Item(33); }, "1:10,20,30,40"},
      {"linked option without a variable", PutRect(1218, 1, 1, 1, 1), [] { return Item(48); }, "0:1,1,1,1"},
      {"linked variable is unsigned", Put16(1250, 0xFFFF), [] { return Str(C().linkedVariables[1]); }, "65535"},
      {"its first item", PutRect(1252, 2, 2, 2, 2), [] { return Item(52); }, "1:2,2,2,2"},
      {"its second item, all zero", Nothing(), [] { return Item(53); }, "0:0,0,0,0"},
      {"item 88", PutRect(1400, 4, 4, 4, 4), [] { return Item(88); }, "1:4,4,4,4"},
      {"item 64", PutRect(1408, 5, 5, 5, 5), [] { return Item(64); }, "1:5,5,5,5"},
      {"item 81", PutRect(1664, 6, 6, 6, 6), [] { return Item(81); }, "1:6,6,6,6"},
      {"save panel step y", Put16(1482, 33), [] { return Str(C().savePanelStepY); }, "33"},
      {"save close rectangle", PutRect(1512, 1, -2, 3, -4), [] { return RectStr(C().saveCloseRect); }, "1,-2,3,-4"},
      {"save columns", Put8(1528, 3), [] { return Str(C().saveColumns); }, "3"},
      {"save rows 0 becomes 5", Nothing(), [] { return Str(C().saveRows); }, "5"},
      {"save pages 0 becomes 10", Nothing(), [] { return Str(C().savePages); }, "10"},
      {"G67", Put8(1544, 200), [] { return Str(gGlobal.gDefaults[67]); }, "200"},
      {"G90", Put8(1545, 11), [] { return Str(gGlobal.gDefaults[90]); }, "11"},
      {"G94", Put8(1549, 15), [] { return Str(gGlobal.gDefaults[94]); }, "15"},
      {"choice button text top", Put16(1560, -3), [] { return Str(C().choiceTextTop); }, "-3"},
      {"CFG_SCR default", Put8(1568, 2), [] { return Str(gGlobal.screenModeSetting); }, "2"},
      {"G66", Put8(1569, 3), [] { return Str(gGlobal.gDefaults[66]); }, "3"},
      {"G56", Put8(1573, 1), [] { return Str(gGlobal.gDefaults[56]); }, "1"},
      {"SOUND_GLOBAL from the registry", Put8(1574, 0), [] { return Str(gGlobal.soundGlobal); }, "1"},
      {"and G57 with it", Nothing(), [] { return Str(gGlobal.gDefaults[57]); }, "1"},
      {"G48", Put8(1576, 10), [] { return Str(gGlobal.gDefaults[48]); }, "10"},
      {"G46", Put8(1578, 30), [] { return Str(gGlobal.gDefaults[46]); }, "30"},
      {"G69 0 becomes 127", Put8(1579, 0), [] { return Str(gGlobal.gDefaults[69]); }, "127"},
      {"G58", Put8(1580, 60), [] { return Str(gGlobal.gDefaults[58]); }, "60"},
      {"G65", Put8(1581, 2), [] { return Str(gGlobal.gDefaults[65]); }, "2"},
      {"reserved 0 becomes 256", Nothing(), [] { return Str(C().reserved1584[0]); }, "256"},
      {"reserved kept otherwise", Put8(1599, 7), [] { return Str(C().reserved1584[15]); }, "7"},
      {"step button height", Put16(1682, 12), [] { return Str(C().stepButtonHeight); }, "12"},
      {"save mode load rectangle", PutRect(1736, 7, 8, 9, 10), [] { return RectStr(C().saveModeLoadRect); }, "7,8,9,10"},
      {"item 228 with a negative left", PutRect(1776, -3, 0, 0, 0), [] { return Item(228); }, "1:-3,0,0,0"},
      {"item 229 with a left of 0", PutRect(1784, 0, 5, 5, 5), [] { return Item(229); }, "0:0,5,5,5"},
      {"backlog voice x", Put16(1818, 321), [] { return Str(C().backlogVoiceX); }, "321"},
      {"backlog entry gap", Put8(1820, 4), [] { return Str(C().backlogEntryGap); }, "4"},
      {"text colour is 32 bits", Put32(1828, 0x80112233u), [] { return Str(C().textColours[1]); }, "2148606515"},
      {"last key-disable flag", Put8(1861, 1), [] { return Str(C().keyDisable[5]); }, "1"},
      {"choice centre y", Put16(1872, -100), [] { return Str(C().choiceCenterY); }, "-100"},
      {"choice gap", Put8(1876, 9), [] { return Str(C().choiceGap); }, "9"},
      {"item 231 by its left", PutRect(1888, 7, 0, 0, 0), [] { return Item(231); }, "1:7,0,0,0"},
      {"item 232 by the left of 231", Nothing(), [] { return Item(232); }, "1:0,0,0,0"},
      {"item 233 with a left of 0", PutRect(1904, 0, 5, 5, 5), [] { return Item(233); }, "0:0,5,5,5"},
      {"item 234 by the left of 233", PutRect(1912, 5, 5, 5, 5), [] { return Item(234); }, "0:5,5,5,5"},
      {"G10", Put8(2016, 70), [] { return Str(gGlobal.gDefaults[10]); }, "70"},
      {"G41", Put8(2047, 99), [] { return Str(gGlobal.gDefaults[41]); }, "99"},
      {"ANIM_SAFE default", Nothing(), [] { return Str(gGlobal.animSafe); }, "3"},
      {"dbg_editor default", Nothing(), [] { return gGlobal.dbgEditor; },
       Sjis("c:\\Program Files\\Hidemaru\\hidemaru.exe /j行数 ファイルパス")},
  };
  // Writes are applied in table order, so a later write to the same bytes would overwrite an
  // earlier one.
  Block block(kConfigFileSize);
  for (const Case& c : cases) c.write(block);
  WriteConfig(block);
  const std::string key = "Software\\ABC\\" + title;
  // The registry values go under the same key path that the loaded file yields, so NAME2,
  // SOUND_GLOBAL and FONT_ADJ are found.
  ASSERT_EQ(kit::RegWriteText(key, "NAME2", "Other"), 0);
  ASSERT_EQ(kit::RegWriteInt(key, "SOUND_GLOBAL", 1), 0);
  ASSERT_EQ(kit::RegWriteInt(key, "FONT_ADJ", 2), 0);
  kit::ResetSettingsStore();

  ASSERT_EQ(LoadSettings(), 0);
  for (const Case& c : cases) {
    // Labels any failure with the case text.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got(), c.want);
  }
}

TEST_F(LoadSettingsTest, ShortFileReadsZerosPastItsEnd) {
  // 519 bytes covers 512..518 but not the size code at 520. The width stays 640 x 480 despite the
  // 999, and the other fields read as if zero: save columns 2, G69 127, G58 100, and an empty key
  // and title.
  Block b(519);
  PutText(192, "A")(b);
  Put16(512, 999)(b);
  WriteConfig(b);
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(gGlobal.screenWidth, 640);  // the size code is past the end: 0
  EXPECT_EQ(gGlobal.screenHeight, 480);
  EXPECT_EQ(gGlobal.namesChanged, 0);
  EXPECT_EQ(gGlobal.playerNames[0], "A");
  EXPECT_EQ(C().saveColumns, 2);
  EXPECT_EQ(gGlobal.gDefaults[69], 127);
  EXPECT_EQ(gGlobal.gDefaults[58], 100);
  EXPECT_EQ(C().textColours[7], 0u);
  EXPECT_EQ(GameKeyPath(), "Software\\");
}

TEST_F(LoadSettingsTest, FileOfAllOnesLoadsWithoutHarm) {
  // Only kConfigFileSize bytes are kept. The key and title fill their 32 and 64 bytes with no
  // terminator, and the align base is 255 x 480 / 100 = 1224 by integer division.
  WriteConfig(Block(5000, 0xFF));  // longer than the block, no text ends, negative sizes
  ASSERT_EQ(LoadSettings(), 0);
  EXPECT_EQ(C().block[kConfigFileSize - 1], 0xFF);
  EXPECT_EQ(gGlobal.screenWidth, 640);  // size code 255 keeps 512/514: -1 is refused
  EXPECT_EQ(gGlobal.screenHeight, 480);
  EXPECT_EQ(gGlobal.registryKeyName, std::string(32, '\xFF'));
  EXPECT_EQ(gGlobal.gameTitle, std::string(64, '\xFF'));
  EXPECT_EQ(C().spritePresets[0], -1);  // mode 255: already pixels
  EXPECT_EQ(C().spriteAlignBase, 1224);  // 255 x 480 / 100
  EXPECT_EQ(C().voiceNames[0], "");  // its rectangle is all -1
  EXPECT_EQ(gGlobal.configItems[228].kind, 1);
  EXPECT_EQ(gGlobal.configItems[0].kind, 0);
  EXPECT_EQ(gGlobal.gDefaults[69], 255);
}

TEST_F(LoadSettingsTest, FindsTheFileInAnyLetterCase) {
  struct Case {
    const char* fileName;  // "" for none
    int want;
  } cases[] = {{"", 1}, {"_config.tvo", 0}, {"_Config.Tvo", 0}, {"_CONFIG.TVO.bak", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    // The case's index in the array names its own subdirectory, so a file from an earlier case
    // cannot be found by a later one.
    std::string dir = gameDir_ + "/case" + std::to_string(&c - cases);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    if (*c.fileName) WriteConfig(Block(kConfigFileSize), c.fileName);
    ResetGlobal();
    // A missing file gives 1. "_CONFIG.TVO.bak" is not accepted as a match.
    EXPECT_EQ(LoadSettings(), c.want);
  }
}

TEST_F(LoadSettingsTest, GameSetDirChangesDirectoryWhenTheFolderExists) {
  struct Case {
    const char* setting;  // UTF-8
    const char* folder;   // made under the start directory; "" for none
    bool entered;
  } cases[] = {
      {"sub", "sub", true},
      {"自動", "Qelt2完全版", true},
      {"a\\b", "a/b", true},
      {"missing", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string start = gameDir_ + "/start" + std::to_string(&c - cases);
    std::filesystem::create_directories(start);
    Block atStart(kConfigFileSize), inFolder(kConfigFileSize);
    // The start file has size code 1 (800 wide) and the folder's has size code 3 (1280 wide), so
    // the width shows which file was read.
    Put8(520, 1)(atStart);
    Put8(520, 3)(inFolder);
    WriteBytes(start + "/_CONFIG.TVO", atStart);
    std::string folder = start + "/" + c.folder;
    if (*c.folder) {
      std::filesystem::create_directories(folder);
      WriteBytes(folder + "/_CONFIG.TVO", inFolder);
    }
    // The setting is stored in Shift-JIS. A backslash in it reaches the nested folder "a/b".
    ASSERT_EQ(kit::RegWriteText(EngineKeyPath(), "GAME_SET_DIR", Sjis(c.setting)), 0);
    ASSERT_EQ(chdir(start.c_str()), 0);
    ResetGlobal();

    ASSERT_EQ(LoadSettings(), 0);
    std::string cwd = std::filesystem::current_path().string();
    // Compared through canonical because current_path gives the resolved path, while the temporary
    // root may pass through a link.
    EXPECT_EQ(cwd, std::filesystem::canonical(c.entered ? folder : start).string());
    EXPECT_EQ(gGlobal.screenWidth, c.entered ? 1280 : 800);
  }
}

}  // namespace

// Sizes no game has are refused before they size anything: a screen outside
// 64..4096 a side (or beyond 3840 x 2160 in all) becomes 640 x 480, a font
// size beyond 48 becomes 48, and the speaker's name image is never larger
// than the screen. What real games use passes unchanged.
TEST_F(LoadSettingsTest, ScreenAndFontSizesStayInSaneRanges) {
  struct Case {
    const char* what;
    int width, height, fontSize, speakerWidth, speakerHeight;
    const char* want;  // width x height, font size, speaker image
  } cases[] = {
      {"a game's own size", 1280, 720, 28, 300, 40, "1280x720 28 300x40"},
      {"a portrait screen", 1080, 1920, 48, 1080, 1920, "1080x1920 48 1080x1920"},
      {"32767 x 32767", 32767, 32767, 16, 200, 30, "640x480 16 200x30"},
      {"too narrow", 63, 480, 16, 200, 30, "640x480 16 200x30"},
      {"4096 x 4096 is more than 3840 x 2160", 4096, 4096, 16, 200, 30, "640x480 16 200x30"},
      {"negative", -800, 600, 16, 200, 30, "640x480 16 200x30"},
      {"font size 128", 800, 600, 128, 200, 30, "800x600 48 200x30"},
      {"a speaker image larger than the screen", 800, 600, 16, 32767, 32767, "800x600 16 800x600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block b(kConfigFileSize);
    // Size code 255 makes LoadSettings use the width and height at 512 and 514 as written, so the
    // limits below are what decide the result.
    Put8(520, 255)(b);
    Put16(512, c.width)(b);
    Put16(514, c.height)(b);
    Put8(518, c.fontSize)(b);
    // The speaker name image size sits at 600 and 602. It is cut down to the screen size when it
    // is larger.
    Put16(600, c.speakerWidth)(b);
    Put16(602, c.speakerHeight)(b);
    WriteConfig(b);
    ResetGlobal();
    ASSERT_EQ(LoadSettings(), 0);
    EXPECT_EQ(Str(gGlobal.screenWidth) + "x" + Str(gGlobal.screenHeight) + " " + Str(C().baseFontSize) + " " +
                  Str(C().speakerImageWidth) + "x" + Str(C().speakerImageHeight),
              c.want);
  }
}
