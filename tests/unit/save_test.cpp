// The save files byte for byte: the checksum, the global file's areas and
// its merge, the caption line, the slot header with its backlog cut, the
// slot file's blocks and length; and what LoadGame refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiled_script.h"
#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/fs.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "screens/save.h"
#include "screens/system.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "shell/init.h"
#include "text/text.h"
#include "text/win.h"
#include "compiled_scripts.h"
#include "settings_env.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

BacklogRecord Entry(const std::string& sprites, const std::string& background, const std::string& speaker,
                    const std::string& text) {
  BacklogRecord r;
  r.sprites = sprites;
  r.background = background;
  r.speaker = speaker;
  r.text = text;
  return r;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

TEST(SaveLayout, CrcStartsFromZeroWithoutFinalInversion) {
  // By hand: one byte 0x80 is table entry 0x80, the polynomial itself;
  // 0x80 0x00 is table[0x20] ^ (0xEDB88320 >> 8) = 0x3B6E20C8 ^ 0x00EDB883.
  const std::vector<uint8_t> one = {0x80}, two = {0x80, 0x00}, digits = Bytes("123456789");
  EXPECT_EQ(SaveFileCrc(one.data(), one.size()), 0xEDB88320u);
  EXPECT_EQ(SaveFileCrc(two.data(), two.size()), 0x3B83984Bu);
  // The common CRC-32 of these digits is 0xCBF43926; from 0 without the
  // final inversion it is this.
  EXPECT_EQ(SaveFileCrc(digits.data(), digits.size()), 0x2DFD2D88u);
  EXPECT_EQ(SaveFileCrc(nullptr, 0), 0u);
}

TEST(SaveLayout, CaptionLineHasTheFixedPrefixAndDropsACaptionOfZero) {
  kit::LocalDateTime t{2024, 3, 5, 7, 8, 9};
  EXPECT_EQ(CaptionLine(t, "Chapter 1"), "2024/03/05 07:08:09\nChapter 1");
  EXPECT_EQ(CaptionLine(t, "0"), "2024/03/05 07:08:09\n");
  EXPECT_EQ(CaptionLine(t, "00"), "2024/03/05 07:08:09\n00");
  EXPECT_EQ(CaptionLine(t, "").size(), static_cast<size_t>(kCaptionPrefixBytes));
}

SlotHeader SmallHeader() {
  SlotHeader h;
  h.caption = "C";
  h.script = "S";
  h.pageLines = "L";
  return h;
}

// 114 strings; with "C", "S" and six copies of "L" they fill 122 bytes from
// offset 2, so the backlog begins at 124.
constexpr size_t kBacklogStart = 124;

TEST(SaveLayout, HeaderStringsAreSetOutInTheirOrder) {
  SlotHeader h = SmallHeader();
  h.background = "BG";
  h.backlog.push_back(Entry("OLDSPR,3", "OLDBG", "OLDNAME,", "old text"));
  h.backlog.push_back(Entry("", "NEWBG", "NEWNAME,V1", "new text"));
  std::vector<uint8_t> block(kSlotHeaderBytes, 0xEE);
  EXPECT_EQ(BuildSlotHeader(h, block.data()), 2);
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[2])), "C");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[4])), "S");
  // 10 empty callers at 6..15, then the background.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[16])), "BG");
  // Newest entry first: sprites, background, name and voice, text.
  const size_t start = kBacklogStart + 2;  // "BG" is two bytes more
  const char* at = reinterpret_cast<char*>(&block[start]);
  EXPECT_STREQ(at, "");
  EXPECT_STREQ(at + 1, "NEWBG");
  EXPECT_STREQ(at + 7, "NEWNAME,V1");
  EXPECT_STREQ(at + 18, "new text");
  EXPECT_STREQ(at + 27, "OLDSPR,3");
  EXPECT_STREQ(at + 36, "OLDBG");
  EXPECT_STREQ(at + 42, "OLDNAME,");
  EXPECT_STREQ(at + 51, "old text");
  // The rest of the block is zero.
  for (size_t i = start + 60; i < block.size(); ++i) ASSERT_EQ(block[i], 0) << i;

  SlotHeader back;
  ParseSlotHeader(block.data(), &back);
  EXPECT_EQ(back.caption, "C");
  EXPECT_EQ(back.background, "BG");
  EXPECT_EQ(back.pageLines, "L");
  ASSERT_EQ(back.backlog.size(), 2u);
  EXPECT_EQ(back.backlog[0].text, "old text");  // oldest first again
  EXPECT_EQ(back.backlog[0].sprites, "OLDSPR,3");
  EXPECT_EQ(back.backlog[1].speaker, "NEWNAME,V1");
}

TEST(SaveLayout, ABacklogEntryIsKeptOnlyWhenItEndsWithinByte32767) {
  // Entry bytes: "a", "b", "c" and a text of n bytes, terminators included:
  // n + 7.
  struct Case {
    size_t textBytes;
    int kept;
  };
  // The newest entry starts at 124 and ends (one past its last byte) at
  // 124 + n + 7: 32767 is the last position that keeps it.
  for (Case c : {Case{32767 - 131, 1}, Case{32768 - 131, 0}}) {
    SlotHeader h = SmallHeader();
    h.backlog.push_back(Entry("x", "y", "z", "older"));
    h.backlog.push_back(Entry("a", "b", "c", std::string(c.textBytes, 'T')));
    std::vector<uint8_t> block(kSlotHeaderBytes);
    EXPECT_EQ(BuildSlotHeader(h, block.data()), c.kept) << c.textBytes;
    SlotHeader back;
    ParseSlotHeader(block.data(), &back);
    ASSERT_EQ(back.backlog.size(), static_cast<size_t>(c.kept));
    if (c.kept) {
      EXPECT_EQ(back.backlog[0].text.size(), c.textBytes);
    }
  }
  // Many small entries: the newest that fit are kept, the oldest dropped.
  SlotHeader h = SmallHeader();
  for (int i = 0; i < 300; ++i) h.backlog.push_back(Entry("S", "B", "N,", std::string(200, 'a' + i % 26)));
  std::vector<uint8_t> block(kSlotHeaderBytes);
  const int kept = BuildSlotHeader(h, block.data());
  EXPECT_EQ(kept, static_cast<int>((32767 - kBacklogStart) / (201 + 2 + 3 + 2)));
  SlotHeader back;
  ParseSlotHeader(block.data(), &back);
  ASSERT_EQ(back.backlog.size(), static_cast<size_t>(kept));
  EXPECT_EQ(back.backlog.back().text, h.backlog.back().text);
  EXPECT_EQ(back.backlog.front().text, h.backlog[300 - kept].text);
}

TEST(SaveLayout, AHeaderWithoutTerminatorsReadsToTheBlockEnd) {
  std::vector<uint8_t> block(kSlotHeaderBytes, 'A');
  block[0] = 0xFF;  // with block[1] 0x41: 16895 entries claimed, none there
  SlotHeader h;
  ParseSlotHeader(block.data(), &h);
  EXPECT_EQ(h.caption.size(), static_cast<size_t>(kSlotHeaderBytes - 2));
  EXPECT_TRUE(h.script.empty());
  EXPECT_TRUE(h.backlog.empty());
}

TEST(SaveLayout, SlotFileBlocksAndLength) {
  EXPECT_EQ(SlotFileSize(160, 120), 176818u);
  EXPECT_EQ(SlotFileSize(0, 0), 100018u);
  auto banks = std::make_unique<VariableBanks>();
  std::memset(banks.get(), 0, sizeof *banks);
  banks->v[1] = -2;
  banks->b[29999] = 9;
  banks->f[1249] = 0x80;
  banks->d[0] = 0x11223344;
  banks->r[999] = -1;
  banks->l[2] = 300;
  banks->s[3] = 0x01020304;
  banks->s[999] = 77;
  std::vector<uint32_t> thumb(160 * 120, 0);
  thumb[0] = 0xAABBCCDD;
  std::vector<uint8_t> file = BuildSlotFile(SmallHeader(), thumb.data(), 160, 120, *banks);
  ASSERT_EQ(file.size(), 176818u);
  const size_t thumbAt = 32768, v = thumbAt + 4 * 160 * 120, b = v + 20000, f = b + 30000, d = f + 1250,
               r = d + 4000, l = r + 4000, s8 = l + 2000, s = s8 + 2000;
  EXPECT_EQ(Le32(file, thumbAt), 0xAABBCCDDu);
  EXPECT_EQ(file[v + 2], 0xFE);
  EXPECT_EQ(file[v + 3], 0xFF);
  EXPECT_EQ(file[b + 29999], 9);
  EXPECT_EQ(file[f + 1249], 0x80);
  EXPECT_EQ(Le32(file, d), 0x11223344u);
  EXPECT_EQ(Le32(file, r + 4 * 999), 0xFFFFFFFFu);
  EXPECT_EQ(file[l + 4], 44);  // 300 = 0x012C
  EXPECT_EQ(file[l + 5], 1);
  EXPECT_EQ(Le32(file, s8 + 12), 0x01020304u);  // S0..S499 in the second half of block 8
  EXPECT_EQ(Le32(file, s + 12), 0x01020304u);
  EXPECT_EQ(Le32(file, s + 4 * 999), 77u);
  EXPECT_EQ(s + 4000, file.size());

  auto back = std::make_unique<VariableBanks>();
  std::memset(back.get(), 0, sizeof *back);
  SlotHeader h;
  ASSERT_TRUE(ParseSlotFile(file.data(), file.size(), 160, 120, &h, back.get()));
  EXPECT_EQ(std::memcmp(back.get(), banks.get(), sizeof *banks), 0);
  // Block 9 is where S is read from.
  file[s8 + 12] = 0x55;
  ASSERT_TRUE(ParseSlotFile(file.data(), file.size(), 160, 120, &h, back.get()));
  EXPECT_EQ(back->s[3], 0x01020304);
  // One byte short, or written with another thumbnail size: refused.
  EXPECT_FALSE(ParseSlotFile(file.data(), 176817, 160, 120, &h, back.get()));
  EXPECT_FALSE(ParseSlotFile(file.data(), file.size(), 160, 121, &h, back.get()));
}

// ---- Files -----------------------------------------------------------------

class SaveFiles : public SettingsEnv {
 protected:
  void SetUp() override {
    SettingsEnv::SetUp();
    kit::ResetKit();
    ResetScript();
    ResetGamemain();
    ResetGraph();
    ResetMakescr();
    ResetWin();
    ResetPage();
    ResetSave();
    ResetSystem();
    ResetInit();
    gGlobal.screenWidth = 640;
    gGlobal.screenHeight = 480;
    gGlobal.registryKeyName = "Test";
    gGlobal.registrySection = "Saves";
    gGlobal.config.saveColumns = 2;
    gGlobal.config.saveRows = 5;
    gGlobal.config.savePages = 10;
    PrepareSaveDirectory();
    ASSERT_EQ(gSave.directory, "save");
  }
  void TearDown() override {
    ResetSave();
    ResetSystem();
    SetScriptSource(nullptr);
    SettingsEnv::TearDown();
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::vector<uint8_t> d;
    kit::ReadFileBytes(path, &d);
    return d;
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& d) {
    ASSERT_TRUE(kit::WriteFileAtomic(path, d.data(), d.size()));
  }
  static std::vector<std::string> Aside() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("save")) {
      std::string n = e.path().filename().string();
      if (n.rfind("save00.sav.damaged-", 0) == 0) names.push_back(n);
    }
    return names;
  }
};

TEST_F(SaveFiles, GlobalFileAreasAndChecksum) {
  SetLineRead(9, true);               // byte 4 + 1, bit 1
  gSave.galleryFlags[0] = 0x81;
  gSave.reservedFlags[511] = 0x40;
  gScript.vars.e[124] = 0x80;         // E999
  G(5) = 0x01020304;
  G(99) = -1;
  gScript.vars.b[20000] = 7;
  gScript.vars.b[29999] = 8;
  gScript.vars.b[19999] = 99;         // per play: not in the global file
  ASSERT_EQ(SaveGame(0), 0);
  std::vector<uint8_t> d = Read("save/save00.sav");
  ASSERT_EQ(d.size(), 78629u);
  std::vector<uint8_t> expected(78629, 0);
  expected[5] = 0x02;
  expected[65540] = 0x81;
  expected[67588 + 511] = 0x40;
  expected[68100 + 124] = 0x80;
  expected[68225 + 20] = 0x04;
  expected[68225 + 21] = 0x03;
  expected[68225 + 22] = 0x02;
  expected[68225 + 23] = 0x01;
  for (int i = 0; i < 4; ++i) expected[68225 + 396 + i] = 0xFF;
  const uint32_t crc = SaveFileCrc(expected.data(), 68625);
  for (int i = 0; i < 4; ++i) expected[68625 + i] = static_cast<uint8_t>(crc >> (8 * i));
  expected[68629] = 7;
  expected[68629 + 9999] = 8;
  EXPECT_EQ(d, expected);
  EXPECT_TRUE(GlobalFileValid(d.data(), d.size()));
}

TEST_F(SaveFiles, FlagsMergeUntilRewriteGlobalFileCopiesThem) {
  gScript.vars.e[0] = 0x01;  // E0
  G(1) = 5;
  ASSERT_EQ(SaveGame(0), 0);
  gScript.vars.e[0] = 0x02;  // E0 cleared, E1 set
  G(1) = 6;
  ASSERT_EQ(SaveGame(0), 0);
  std::vector<uint8_t> d = Read("save/save00.sav");
  EXPECT_EQ(d[68100], 0x03);               // merged: E0 stays in the file
  EXPECT_EQ(Le32(d, 68225 + 4), 6u);       // G is copied
  ASSERT_EQ(RewriteGlobalFile(), 0);
  d = Read("save/save00.sav");
  EXPECT_EQ(d[68100], 0x02);               // copied: the clearing persists
  EXPECT_TRUE(GlobalFileValid(d.data(), d.size()));
  // The generation before the last write is kept.
  std::vector<uint8_t> bak = Read("save/save00.sav.bak");
  EXPECT_TRUE(GlobalFileValid(bak.data(), bak.size()));
  EXPECT_EQ(bak[68100], 0x03);
}

TEST_F(SaveFiles, StartUpReadsTheGlobalFileOrFallsBackToItsPreviousGeneration) {
  gGlobal.gDefaults[69] = 123;
  // No file: a new installation gets the defaults.
  EXPECT_EQ(LoadGame(0), 1);
  EXPECT_EQ(G(69), 123);

  gScript.vars.e[3] = 0x10;
  G(7) = 70;
  gScript.vars.b[20005] = 5;
  ASSERT_EQ(SaveGame(0), 0);        // first generation
  G(7) = 71;
  ASSERT_EQ(SaveGame(0), 0);        // second; the first is the .bak

  ResetScript();
  ASSERT_EQ(LoadGame(0), 0);
  EXPECT_EQ(G(7), 71);
  EXPECT_EQ(gScript.vars.e[3], 0x10);
  EXPECT_EQ(gScript.vars.b[20005], 5);

  // One damaged byte: the previous generation is used, the damaged file
  // is kept aside under a name of its own.
  std::vector<uint8_t> d = Read("save/save00.sav");
  d[1000] ^= 0x20;
  Write("save/save00.sav", d);
  ResetScript();
  EXPECT_EQ(LoadGame(0), 0);
  EXPECT_EQ(G(7), 70);
  EXPECT_EQ(gScript.vars.e[3], 0x10);
  EXPECT_FALSE(kit::IsRegularFile("save/save00.sav"));
  ASSERT_EQ(Aside().size(), 1u);
  EXPECT_EQ(Read("save/" + Aside()[0]), d);

  // Both damaged: flags and B start from zero, G from the defaults; nothing
  // is overwritten.
  Write("save/save00.sav", d);
  std::vector<uint8_t> bak = Read("save/save00.sav.bak");
  bak.pop_back();
  Write("save/save00.sav.bak", bak);
  ResetScript();
  gScript.vars.e[3] = 0x01;
  EXPECT_EQ(LoadGame(0), -1);
  EXPECT_EQ(gScript.vars.e[3], 0);
  EXPECT_EQ(G(7), 0);
  EXPECT_EQ(G(69), 123);
  EXPECT_EQ(gScript.vars.b[20005], 0);
  EXPECT_EQ(Aside().size(), 2u);
  EXPECT_EQ(Read("save/save00.sav.bak"), bak);
}

TEST_F(SaveFiles, SlotSavesOnlyWhileAStoryIsPlayed) {
  S(sreg::kPlayMode) = 0;
  EXPECT_EQ(SaveGame(4), 1);
  S(sreg::kPlayMode) = 2;  // a replay
  EXPECT_EQ(SaveGame(4), 1);
  // Nothing at all is written, the global file neither.
  EXPECT_FALSE(kit::IsRegularFile("save/save04.sav"));
  EXPECT_FALSE(kit::IsRegularFile("save/save00.sav"));
  EXPECT_EQ(SlotFilePath(7), "save/save07.sav");
  EXPECT_EQ(SlotFilePath(123), "save/save123.sav");
}

class SaveRoundTrip : public SaveFiles {
 protected:
  void SetUp() override {
    SaveFiles::SetUp();
    ResetCompiler();
    LoadGlobalDefines("");
    testscripts::Compiled().clear();
    SetScriptSource(testscripts::CompiledSource);
  }
  static void Compile(const std::string& name, const std::string& source) {
    CompileSource(name, source);
    ASSERT_TRUE(gCompile.diagnostics.empty()) << FormatDiagnostic(gCompile.diagnostics.front());
    std::vector<uint8_t> bytes;
    BuildCompiledScript(&bytes);
    testscripts::Compiled()[name] = bytes;
  }
  static void Run() {
    for (int n = 0; gGamemain.gameState == 1 && gGamemain.waitKind == 0 && n < 10000; ++n) InterpreterStep(0);
  }
};

TEST_F(SaveRoundTrip, LoadResumesAtTheSavedRecordWithTheBanksButKeepsTheGlobalOnes) {
  Compile("MAIN", "!S1=1\n!V5=42\n!B20=7\n!B20001=1\n@CLICK\n!V6=V6+1\n@CLICK\n");
  ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  gGamemain.gameState = 1;
  Run();
  ASSERT_EQ(gGamemain.waitKind, 2);
  ASSERT_EQ(SaveGame(12), 0);
  EXPECT_EQ(gSave.latestSaveSlot, 12);
  EXPECT_EQ(kit::RegReadInt(GameKeyPath(), kRegLatestSave, 0), 12);
  const std::vector<uint8_t> file = Read("save/save12.sav");
  EXPECT_EQ(file.size(), 100018u);

  gGamemain.waitKind = 0;
  Run();  // V6 becomes 1
  gScript.vars.v[5] = 0;
  gScript.vars.b[20001] = 9;   // the global range keeps the system data's value
  S(6) = 1;
  ASSERT_EQ(LoadGame(12), 0);
  EXPECT_EQ(gScript.vars.v[5], 42);
  EXPECT_EQ(gScript.vars.v[6], 0);
  EXPECT_EQ(gScript.vars.b[20], 7);
  EXPECT_EQ(gScript.vars.b[20001], 9);
  EXPECT_EQ(S(6), 1);
  EXPECT_EQ(gScript.justLoaded, 1);
  EXPECT_EQ(gGamemain.gameState, 1);
  EXPECT_EQ(gGamemain.waitKind, 0);
  EndTransition();  // the load's screen transition, which frames would run
  Run();            // the CLICK again, then on
  EXPECT_EQ(gGamemain.waitKind, 2);
  EXPECT_EQ(gScript.vars.v[6], 0);
  gGamemain.waitKind = 0;
  Run();
  EXPECT_EQ(gScript.vars.v[6], 1);
}

TEST_F(SaveRoundTrip, ADamagedOrUnusableSlotIsRefusedAndKept) {
  Compile("MAIN", "!S1=1\n!V5=42\n@CLICK\n");
  ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  gGamemain.gameState = 1;
  Run();
  ASSERT_EQ(SaveGame(3), 0);
  std::vector<uint8_t> file = Read("save/save03.sav");
  file.pop_back();
  Write("save/save03.sav", file);
  gScript.vars.v[5] = 1;
  EXPECT_EQ(LoadGame(3), -1);
  EXPECT_EQ(gScript.vars.v[5], 1);
  EXPECT_EQ(Read("save/save03.sav"), file);
  EXPECT_EQ(gConfirm.type, 10);  // the player is told
  EXPECT_EQ(gGamemain.dialogActive, 1);
  CloseConfirm();

  // A script the game no longer has: refused before anything changes.
  ASSERT_EQ(SaveGame(4), 0);
  testscripts::Compiled().erase("MAIN");
  SetScriptSource(testscripts::CompiledSource);  // a new source: no copy of MAIN is kept
  gScript.vars.v[5] = 2;
  EXPECT_EQ(LoadGame(4), -1);
  EXPECT_EQ(gScript.vars.v[5], 2);
  EXPECT_TRUE(kit::IsRegularFile("save/save04.sav"));
  EXPECT_EQ(LoadGame(5), 1);  // no file: nothing happens
}

TEST_F(SaveRoundTrip, RotationKeepsTenAndPutsTheNewestFirst) {
  gGlobal.config.quickSavePage = 2;  // slots 11..20
  Compile("MAIN", "!S1=1\n@CLICK\n");
  ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  gGamemain.gameState = 1;
  Run();
  for (int i = 0; i < 11; ++i) {
    gScript.vars.v[1] = i;
    ASSERT_EQ(QuickSave(), 0);
  }
  auto vOf = [&](int slot) {
    std::vector<uint8_t> d = Read(SlotFilePath(slot));
    return d.size() == 100018 ? static_cast<int>(d[32768 + 2] | (d[32768 + 3] << 8)) : -1;
  };
  for (int k = 0; k < 10; ++k) EXPECT_EQ(vOf(11 + k), 10 - k) << k;  // save 0 was dropped
  EXPECT_FALSE(kit::IsRegularFile(SlotFilePath(21)));
  EXPECT_EQ(gSave.latestSaveSlot, 0);  // a reserved page is never the latest save
}

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

TEST_F(SaveRoundTrip, SaveCommandsReachTheSaveUnit) {
  Calls().clear();
  gScriptSaveHooks.saveGame = [](int slot) { Calls().push_back("save " + std::to_string(slot)); };
  gScriptSaveHooks.loadGame = [](int slot) { Calls().push_back("load " + std::to_string(slot)); };
  gScriptSaveHooks.openLoadScreen = [] { Calls().push_back("load screen"); };
  gScriptSaveHooks.saveControlChanged = [] { Calls().push_back("menu " + std::to_string(S(0))); };
  SetSystemDataWriter([] { Calls().push_back("system data"); });
  Compile("MAIN",
          "@TITLE Chapter 2\n@SAVECTRL 2\n@SAVE_THMB thumb1\n@READFLAG 1,0,99\n@READFLAG 1,524280,600000\n"
          "@READFLAG 0,50,59\n@FLAGSET E,3,3,1\n@FULLOPEN\n@LOAD 0\n@LOAD 7\n@GAMECLR\n");
  ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  gGamemain.gameState = 1;
  for (int n = 0; n < 11; ++n) InterpreterStep(0);
  EXPECT_EQ(gInit.saveCaption, "CHAPTER2");  // the compiler upper-cases and drops blanks
  EXPECT_EQ(S(0), 2);
  EXPECT_EQ(gScript.saveThumbnail, "THUMB1");
  EXPECT_TRUE(IsLineRead(0));
  EXPECT_TRUE(IsLineRead(49));
  EXPECT_FALSE(IsLineRead(50));  // cleared again
  EXPECT_FALSE(IsLineRead(59));
  EXPECT_TRUE(IsLineRead(99));
  EXPECT_FALSE(IsLineRead(100));
  EXPECT_FALSE(IsLineRead(524279));
  EXPECT_TRUE(IsLineRead(524287));  // the last flag; numbers beyond change nothing
  EXPECT_TRUE(gScript.vars.e[124] & 0x80);  // GAMECLR: E999
  const std::vector<std::string> expected = {"menu 2",      "system data", "system data", "system data",
                                             "system data", "system data", "load screen", "load 7",
                                             "save 0"};
  EXPECT_EQ(Calls(), expected);
  gScriptSaveHooks = ScriptSaveHooks{};
  SetSystemDataWriter(nullptr);
}

TEST(SaveCaption, PanelLinesSplitAtBackslashNAndWrap) {
  const std::string prefix = "2024/03/05 07:08:09\n";
  ResetGlobal();
  EXPECT_EQ(SaveCaptionLines(prefix + "ONE\\NTWO"), (std::vector<std::string>{"ONE", "TWO"}));
  EXPECT_TRUE(SaveCaptionLines(prefix).empty());
  gGlobal.config.saveWrapBytes = 3;
  // A long line is cut; its rest is split on, what followed it is dropped.
  EXPECT_EQ(SaveCaptionLines(prefix + "ABCDEFG\\NXYZ"), (std::vector<std::string>{"ABC", "DEF", "G"}));
  // Not inside a double-byte character (0x82 0xA0), nor at its second byte
  // (0x5C, a backslash, is a trail byte here, not a line break).
  EXPECT_EQ(SaveCaptionLines(prefix + "AA\x82\xA0"), (std::vector<std::string>{"AA", "\x82\xA0"}));
  gGlobal.config.saveWrapBytes = 0;
  EXPECT_EQ(SaveCaptionLines(prefix + "\x95\x5CN"), (std::vector<std::string>{"\x95\x5CN"}));
  std::string many;
  for (int i = 0; i < 12; ++i) many += "L\\N";
  EXPECT_EQ(SaveCaptionLines(prefix + many).size(), 10u);
  ResetGlobal();
}

class SaveScreen : public SaveFiles {
 protected:
  void SetUp() override {
    SaveFiles::SetUp();
    GameConfig& c = gGlobal.config;
    c.savePanelWidth = 200;
    c.savePanelHeight = 60;
    c.savePanelX = 20;
    c.savePanelY = 60;
    c.savePanelStepX = 210;
    c.savePanelStepY = 70;
    c.savePageTabWidth = 40;
    c.savePageTabHeight = 20;
    c.savePageTabX = 20;
    c.savePageTabY = 20;
    c.savePageTabStepX = 45;
    c.savePages = 3;
    c.quickSavePage = 2;
    c.saveDeleteRect = {480, 440, 540, 470};
    c.saveCloseRect = {560, 440, 620, 470};
    c.savePrevRect = {20, 440, 80, 470};
    c.saveNextRect = {100, 440, 160, 470};
    S(sreg::kPlayMode) = 1;
  }
  static void Click(int x, int y, int buttons = 1) {
    gGamemain.mouseX = x;
    gGamemain.mouseY = y;
    SaveScreenHitTest();
    SaveScreenClick(buttons);
  }
};

TEST_F(SaveScreen, TabsPagesAndTheReservedPageNotice) {
  OpenSaveScreen(true, true);
  ASSERT_EQ(gGamemain.systemScreen, 5);
  EXPECT_EQ(gSaveScreen.page, 0);
  Click(40, 30);  // tab 1: page 0; an empty panel saves at once
  Click(100, 90);
  EXPECT_TRUE(kit::IsRegularFile("save/save01.sav"));
  EXPECT_EQ(gConfirm.type, 0);
  Click(100, 90);  // used now: asked first
  EXPECT_EQ(gConfirm.type, 4);
  CloseConfirm();
  Click(85, 30);  // tab 2: the quick-save page
  EXPECT_EQ(gSaveScreen.page, 1);
  Click(100, 90);
  EXPECT_EQ(gConfirm.type, 10);
  EXPECT_EQ(gConfirm.text, kit::Sjis("通常セーブ不可ページです"));
  EXPECT_FALSE(kit::IsRegularFile("save/save11.sav"));
  CloseConfirm();
  Click(40, 30);
  Click(50, 455);  // previous from the first page: the last
  EXPECT_EQ(gSaveScreen.page, 2);
  Click(130, 455);  // next from the last: the first
  EXPECT_EQ(gSaveScreen.page, 0);
  // A save on page 3 is the latest, and page 3 the page to come back to.
  Click(130, 30);
  Click(100, 90);
  EXPECT_TRUE(kit::IsRegularFile("save/save21.sav"));
  EXPECT_EQ(kit::RegReadInt(GameKeyPath(), kRegLatestSave, 0), 21);
  EXPECT_EQ(kit::RegReadInt(GameKeyPath(), kRegLatestSavePage, 0), 2);
}

TEST_F(SaveScreen, RightClickLeavesDeleteModeThenCloses) {
  OpenSaveScreen(false, true);
  Click(500, 455);
  EXPECT_EQ(gSaveScreen.mode, 1);
  Click(300, 300, 2);
  EXPECT_EQ(gSaveScreen.mode, 0);
  EXPECT_EQ(gGamemain.systemScreen, 5);
  Click(300, 300, 2);
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_FALSE(gSaveScreen.open);
}

TEST_F(SaveScreen, ARememberedPageBeyondThePagesOpensTheFirst) {
  kit::RegWriteInt(GameKeyPath(), kRegLatestSavePage, 15);
  OpenSaveScreen(false, true);
  EXPECT_EQ(gSaveScreen.page, 0);
  CloseSaveScreen();
  ResetSave();
  kit::RegWriteInt(GameKeyPath(), kRegLatestSavePage, 2);
  OpenSaveScreen(false, true);
  EXPECT_EQ(gSaveScreen.page, 2);
}

TEST_F(SaveScreen, InLoadModeEmptyPanelsCannotBeChosen) {
  OpenSaveScreen(false, true);
  gGamemain.mouseX = 100;
  gGamemain.mouseY = 90;
  SaveScreenHitTest();
  EXPECT_EQ(gSaveScreen.hit, 0);
  CloseSaveScreen();
  ASSERT_EQ(SaveGame(1), 0);
  OpenSaveScreen(false, true);
  SaveScreenHitTest();
  EXPECT_EQ(gSaveScreen.hit, 100);
  SaveScreenClick(1);
  EXPECT_EQ(gConfirm.type, 7);
}

TEST_F(SaveScreen, FailedFileOperationsSaySoAndLoseNothing) {
  gGlobal.config.saveCopyRect = {460, 200, 540, 230};
  gGlobal.config.saveMoveRect = {550, 200, 630, 230};
  ASSERT_EQ(SaveGame(1), 0);
  ASSERT_EQ(SaveGame(2), 0);
  const std::vector<uint8_t> first = Read("save/save01.sav");
  OpenSaveScreen(true, true);
  // Slot 2 disappears behind the screen's back: a copy from it fails.
  ASSERT_TRUE(kit::RemoveFile("save/save02.sav"));
  Click(500, 215);
  Click(330, 90);   // source: slot 2, still shown as used
  Click(330, 160);  // destination: slot 4
  EXPECT_EQ(gConfirm.type, 10);
  EXPECT_EQ(gConfirm.text, "The save could not be copied.");
  EXPECT_FALSE(kit::IsRegularFile("save/save04.sav"));
  CloseConfirm();
  // A swap whose other file vanished: the first stays where it was and the
  // temporary file is gone.
  ASSERT_EQ(SaveGame(2), 0);
  RefreshSlotPage(0);
  ASSERT_TRUE(kit::RemoveFile("save/save02.sav"));
  Click(590, 215);
  Click(100, 90);   // source: slot 1
  Click(330, 90);   // onto slot 2, shown as used
  EXPECT_EQ(gConfirm.type, 10);
  EXPECT_EQ(gConfirm.text, "The saves could not be swapped.");
  EXPECT_EQ(Read("save/save01.sav"), first);
  for (const std::string& name : kit::ListDirectory("save")) EXPECT_NE(name.rfind("swap-", 0), 0u) << name;
}

TEST_F(SaveFiles, AZoomedBackgroundIsSampledFromItsCameraWithBlackOutside) {
  // A 100 x 50 background whose pixel (x, y) is 0xFF000000 + y * 100 + x.
  const int bg = kit::CreateSoftImage(100, 50);
  uint32_t* px = kit::SoftImagePixels(bg);
  ASSERT_NE(px, nullptr);
  for (int i = 0; i < 100 * 50; ++i) px[i] = 0xFF000000u + static_cast<uint32_t>(i);
  gGraph.bg.soft = bg;
  gGraph.bg.width = 100;
  gGraph.bg.height = 50;
  gGlobal.config.thumbWidth = 10;
  gGlobal.config.thumbHeight = 5;
  S(sreg::kPlayMode) = 1;
  int32_t* s = gScript.vars.s;
  auto thumbAt = [](const std::vector<uint8_t>& f, int x, int y) { return Le32(f, 32768 + 4 * (y * 10 + x)); };
  // Zoom 500 shows the whole width: step 160 sixteenths = 10 pixels.
  s[sreg_graph::kZoomState] = 2;
  s[sreg_graph::kZoomFactor] = 500 << 8;
  s[sreg_graph::kZoomCentreX] = 50 << 8;
  s[sreg_graph::kZoomCentreY] = 25 << 8;
  ASSERT_EQ(SaveGame(1), 0);
  std::vector<uint8_t> f = Read("save/save01.sav");
  ASSERT_EQ(f.size(), 100018u + 200);
  EXPECT_EQ(thumbAt(f, 0, 0), 0xFF000000u);
  EXPECT_EQ(thumbAt(f, 3, 2), 0xFF000000u + 20 * 100 + 30);
  EXPECT_EQ(thumbAt(f, 9, 4), 0xFF000000u + 40 * 100 + 90);
  // Zoom 1000 around (90, 10): half the width from x 65, y -2; above the
  // background the thumbnail is opaque black.
  s[sreg_graph::kZoomFactor] = 1000 << 8;
  s[sreg_graph::kZoomCentreX] = 90 << 8;
  s[sreg_graph::kZoomCentreY] = 10 << 8;
  ASSERT_EQ(SaveGame(1), 0);
  f = Read("save/save01.sav");
  EXPECT_EQ(thumbAt(f, 0, 0), 0xFF000000u);           // y -2: outside
  EXPECT_EQ(thumbAt(f, 1, 1), 0xFF000000u + 3 * 100 + 70);
  EXPECT_EQ(thumbAt(f, 9, 4), 0xFF000000u);           // x 110: outside
  gGraph.bg.soft = -1;
  kit::DeleteSoftImage(bg);
}

TEST_F(SaveFiles, LinkingOverASecondNameOfTheSameFileLeavesNoExtraName) {
  // A crash between keeping the previous generation and writing the new one
  // leaves save00.sav.bak and save00.sav as one file; the next write links
  // again onto it.
  Write("save/a", Bytes("x"));
  ASSERT_TRUE(kit::LinkFile("save/a", "save/b"));
  ASSERT_TRUE(kit::LinkFile("save/a", "save/b"));
  std::vector<std::string> names = kit::ListDirectory("save");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
