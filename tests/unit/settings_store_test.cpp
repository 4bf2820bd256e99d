/*
 * Checks the settings store, which keeps registry-style key paths and value names as sections and
 * name=value lines of registry.ini in the config directory. Each test writes raw bytes or values,
 * then calls ResetSettingsStore so the next read comes from the file and not from what the store
 * already held. Texts go in and come out as Shift JIS through Sjis, while the file itself is
 * expected to hold UTF-8. The tests also cover how a damaged file is reported, how it is set aside
 * on the next write, and the order in which the config directory is chosen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "settings_env.h"

namespace {

using kit::Sjis;
using namespace std::string_literals;

class SettingsStore : public SettingsEnv {
 protected:
  // The path follows configDir_ from SettingsEnv, so every test works inside that fixture's
  // directory.
  std::string FilePath() const { return configDir_ + "/registry.ini"; }
  void WriteFile(const std::string& text) {
    WriteBytes(FilePath(), std::vector<uint8_t>(text.begin(), text.end()));
    // Without the reset, the store could answer from content it loaded before these bytes were
    // written.
    kit::ResetSettingsStore();
  }
};

TEST_F(SettingsStore, ReadsHandWrittenValuesWithDefaults) {
  WriteFile(
      "; written by hand\n"
      "[Software\\Game]\n"
      "A=42\n"
      "B=-7\n"
      "C=abc\n"
      "D=12x\n"
      "E=\n"
      "F=99999999999\n"
      "G =  +5  \n"
      "NAME1 = \xE5\xA4\xAA\xE9\x83\x8E\n");  // 太郎
  // D has trailing letters, F overflows int and E is empty, so each falls back to the default. For
  // G, the spaces around the name and value are dropped and the plus sign is accepted, which gives
  // 5.
  struct Case {
    const char* name;
    int want;  // -1 is the default
  } cases[] = {{"A", 42}, {"B", -7}, {"C", -1}, {"D", -1}, {"E", -1}, {"F", -1}, {"G", 5}, {"missing", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::RegReadInt("Software\\Game", c.name, -1), c.want);
  }
  // Key paths and names match whatever the letter case.
  EXPECT_EQ(kit::RegReadText("SOFTWARE\\game", "c", "def"), "abc");
  // The file holds UTF-8 bytes, and the read hands them back converted to Shift JIS.
  EXPECT_EQ(kit::RegReadText("Software\\Game", "NAME1", ""), Sjis("太郎"));
  EXPECT_EQ(kit::RegReadText("Software\\Game", "NAME2", "def"), "def");
  EXPECT_EQ(kit::RegReadText("Software\\Other", "A", "def"), "def");
  // An empty value still counts as present, even though RegReadInt treated it as absent and
  // returned the default.
  EXPECT_TRUE(kit::RegHasValue("Software\\Game", "E"));
  EXPECT_FALSE(kit::RegHasValue("Software\\Game", "H"));
}

TEST_F(SettingsStore, TextsRoundTripThroughTheFile) {
  std::string longText;
  // Sixty copies of a piece that holds ';', '=', a backslash and a space test escaping over a long
  // value.
  for (int i = 0; i < 60; ++i) longText += Sjis("長い値;") + "=x\\ ";
  // Splitting this key on byte 0x5C would cut a character in two.
  const std::string key = Sjis("Software\\遊戯\\表示");  // 表 has 0x5C as its trail byte
  struct Case {
    const char* what;
    std::string name, value;
  } cases[] = {
      {"Japanese", Sjis("名前"), Sjis("日本語")},
      {"spaces at both ends", "SPACES", "  lead and trail \t"},
      {"separators", "SEP", "a=b:c#d[e]f"},
      {"semicolon after a space", "SEMI", "x ;not a comment"},
      {"line breaks", "LINES", "one\ntwo\r\nthree"},
      {"quotes and backslashes", "QUOTES", "\"q\" C:\\Games\\" + Sjis("表")},
      {"empty", "EMPTY", ""},
      {"control byte", "CTRL", std::string("a\x01" "b")},
      {"bytes with no exact Unicode form", "RAW", std::string("\xED\x40\x85\x40z\x82")},
      {"longer than a line", "LONG", longText},
      {"name with separators", "N=a:b;c", "v"},
  };
  // ASSERT stops the test at the first failed write, because every later read would fail for that
  // reason alone.
  for (const Case& c : cases) ASSERT_EQ(kit::RegWriteText(key, c.name, c.value), 0) << c.what;

  // Dropping the loaded state makes each read below parse the file just written.
  kit::ResetSettingsStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(kit::RegHasValue(key, c.name));
    EXPECT_EQ(kit::RegReadText(key, c.name, "missing"), c.value);
  }
  // Plain texts stay readable in the file.
  std::string file = ReadText(FilePath());
  // The raw file must show the key as a plain section line and the Japanese name and value
  // unescaped.
  EXPECT_NE(file.find("[Software\\\xE9\x81\x8A\xE6\x88\xAF\\\xE8\xA1\xA8\xE7\xA4\xBA]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\n\xE5\x90\x8D\xE5\x89\x8D=\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n"), std::string::npos) << file;
}

TEST_F(SettingsStore, WriteKeepsOtherValuesAndLeavesNoTemporaryFiles) {
  // The target section comes after another section and a comment, and it already holds A in upper
  // case.
  WriteFile("[Other\\Key]\nx=1\n; a comment\n[Software\\Game]\nA=old\nB=kept\n");
  // The name "a" is matched to the existing "A" regardless of case.
  EXPECT_EQ(kit::RegWriteInt("Software\\Game", "a", 5), 0);
  EXPECT_EQ(kit::RegWriteText("Software\\New", "N", "v"), 0);

  kit::ResetSettingsStore();
  EXPECT_EQ(kit::RegReadInt("Other\\Key", "x", 0), 1);
  EXPECT_EQ(kit::RegReadInt("Software\\Game", "A", 0), 5);
  EXPECT_EQ(kit::RegReadText("Software\\Game", "B", ""), "kept");
  EXPECT_EQ(kit::RegReadText("Software\\New", "N", ""), "v");
  // The existing spelling of a name is kept.
  EXPECT_NE(ReadText(FilePath()).find("\nA=5\n"), std::string::npos);

  // After the writes, registry.ini must be the only entry, so any temporary file used while
  // writing is gone.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(configDir_)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"registry.ini"});
}

// The three damaged files have, in order, a line without '=', an unclosed section header, and a
// NUL byte inside a line. The s suffix keeps the NUL in the std::string. The where field is
// ":line:" as it appears after the path in the report.
TEST_F(SettingsStore, DamagedFileIsReportedReadAsEmptyAndKeptUntilAWrite) {
  struct Case {
    std::string text;
    const char* where;
  } cases[] = {
      {"[Software\\Game]\nA=1\nno separator on this line\nB=2\n", ":3:"},
      {"[Software\\Game\nA=1\n", ":1:"},
      {"[Software\\Game]\nA=1\nB=2\0C=3\n"s, ":3:"},
  };
  // Each damaged file is kept under a name of its own: none replaces another.
  auto keptAside = [&] {
    std::vector<std::string> kept;
    for (const auto& e : std::filesystem::directory_iterator(configDir_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("registry.ini.damaged-", 0) == 0) kept.push_back(e.path().string());
    }
    return kept;
  };
  // Each earlier round leaves exactly one damaged copy behind, so the count before round n is n.
  size_t round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::vector<std::string> before = keptAside();
    EXPECT_EQ(before.size(), round++);
    WriteFile(c.text);

    // Two reads happen here, but the report must be a single stderr line, and the file on disk
    // must stay untouched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kit::RegReadInt("Software\\Game", "A", -1), -1);
    EXPECT_FALSE(kit::RegHasValue("Software\\Game", "B"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(FilePath() + c.where), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ReadText(FilePath()), c.text);

    // A write replaces the damaged content, moves the old file to a new registry.ini.damaged- name
    // and names that copy in its report.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kit::RegWriteInt("Software\\Game", "C", 3), 0);
    err = testing::internal::GetCapturedStderr();
    std::vector<std::string> after = keptAside();
    ASSERT_EQ(after.size(), before.size() + 1);
    // The kept copy is the one path present after the write but not before it.
    std::string kept;
    for (const std::string& a : after)
      if (std::find(before.begin(), before.end(), a) == before.end()) kept = a;
    EXPECT_EQ(ReadText(kept), c.text);
    EXPECT_NE(err.find("kept as " + kept), std::string::npos) << err;
    kit::ResetSettingsStore();
    // Only the newly written C survives, because nothing of the damaged content is carried over.
    EXPECT_EQ(kit::RegReadInt("Software\\Game", "C", -1), 3);
    EXPECT_FALSE(kit::RegHasValue("Software\\Game", "A"));
  }
}

TEST_F(SettingsStore, ConfigDirFollowsItsOrder) {
  const char* vars[] = {"TAVO_CONFIG_HOME", "XDG_CONFIG_HOME", "HOME"};
  // The three variables are saved here and restored after the cases, so later tests see the
  // environment as it was.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(vars[i])) saved[i] = v;
  }
  struct Case {
    // The expected order is an explicit directory first, then TAVO_CONFIG_HOME, then
    // XDG_CONFIG_HOME plus "/tavo" but only when that path is absolute, then HOME plus
    // "/.config/tavo". An empty set string means no explicit directory.
    const char *set, *tavo, *xdg, *home, *want;
  } cases[] = {
      {"/o", "/t", "/x", "/h", "/o"},
      {"", "/t", "/x", "/h", "/t"},
      {"", "", "/x", "/h", "/x/tavo"},
      {"", "", "relative", "/h", "/h/.config/tavo"},
      {"", "", "", "/h", "/h/.config/tavo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    kit::SetConfigDir(c.set);
    setenv("TAVO_CONFIG_HOME", c.tavo, 1);
    setenv("XDG_CONFIG_HOME", c.xdg, 1);
    setenv("HOME", c.home, 1);
    EXPECT_EQ(kit::SettingsFilePath(), std::string(c.want) + "/registry.ini");
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(vars[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(vars[i]);
    }
  }
  // SetConfigDir creates every missing level of the path.
  const std::string deeper = root_ + "/made/on/demand";
  kit::SetConfigDir(deeper);
  EXPECT_EQ(kit::ConfigDir(), deeper);
  EXPECT_TRUE(std::filesystem::is_directory(deeper));
}

}  // namespace
