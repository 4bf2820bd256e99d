/*
 * Exercises the compiled-script format end to end. The compiler's bytes are checked exactly and by
 * header sums. LoadScriptSlot reads them back and refuses each damaged form with its own result
 * code. PackScripts bundles compiled files into an archive that OpenArchives and
 * ReadCompiledScriptEntry read back, and CompileScript finds, names and skips source files. Each
 * test calls Compile or ResetCompiler first, because Built and the comparisons read the shared
 * gCompile state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "archive/container.h"
#include "archive/file.h"
#include "archive_test_util.h"
#include "compiler/compile.h"
#include "compiler/compiled_script.h"
#include "compiler_test_util.h"
#include "platform/fs.h"

using namespace compiler_test;

namespace {

std::vector<uint8_t> Built() {
  std::vector<uint8_t> out;
  BuildCompiledScript(&out);
  return out;
}

// Reads four bytes little-endian; the top byte is widened to uint32_t first so shifting it by 24
// cannot overflow a signed int.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(CompiledScript, HeaderAndTablesOfASmallScript) {
  Compile(":top\nHi\\\n@GO top");
  // The 16-byte header holds the body size 0x23 (35), the code size 0x16 (22), the string count 2,
  // the label count 1 and the line count 3; the body is 22 code bytes, 2 label bytes, 7 string
  // bytes and 4 label-name bytes, which sum to 35.
  EXPECT_EQ(Built(), Hex("23 00 00 00  16 00 00 00  02 00  01 00  03 00  00 00"  // header
                         "00 00 02 07 00  01 00 03 01 00 00  02 00 03 1C 01 00  03 00 01 1F  00"
                         "05 00"                   // label table: top -> 5
                         "48 69 00  54 4F 50 00"   // "Hi", "TOP"
                         "74 6F 70 00"));          // label name "top"
}

TEST(CompiledScript, NoLabelsNoStringsMeansBodyIsCode) {
  Compile("=\n");
  std::vector<uint8_t> b = Built();
  // With no labels or strings, the body size at offset 0 equals the code size at offset 4, and the
  // file is only the header plus the code.
  EXPECT_EQ(Le32At(b, 0), Le32At(b, 4));
  EXPECT_EQ(b.size(), 16 + Le32At(b, 4));
}

TEST(ScriptSlotLoad, LoadsWhatTheCompilerWrote) {
  Compile(":top\nHi\\\n:second\n@GO top");
  std::vector<uint8_t> b = Built();
  static ScriptSlot slot;
  ASSERT_EQ(LoadScriptSlot(b.data(), b.size(), &slot), kScriptLoaded);
  EXPECT_EQ(slot.codeSize, gCompile.out.pos);
  EXPECT_EQ(0, std::memcmp(slot.code, gCompile.code, slot.codeSize));
  EXPECT_EQ(slot.strings, gCompile.strings);
  ASSERT_EQ(slot.labelCount, 2);
  EXPECT_EQ(slot.labelNames[1], "second");
  EXPECT_EQ(slot.labelPos[1], gCompile.labelPos[1]);
  EXPECT_EQ(slot.lineCount, 4);
}

TEST(ScriptSlotLoad, DamagedScriptsAreRefusedWithTheReason) {
  Compile(":top\nHi\\\n@GO top");
  const std::vector<uint8_t> good = Built();
  // Copies the good script and overwrites bytes from the given offset, so each case damages one
  // header field or table entry.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // Raising the body size by one and appending one byte keeps the sizes consistent, so only the
  // extra byte after the tables is left to refuse.
  std::vector<uint8_t> trailing = with(0, {static_cast<uint8_t>(good[0] + 1)});
  trailing.push_back('x');
  // In the cases, 10 bytes cut the 16-byte header and offset 4 is the code size: 255 exceeds the
  // body and 0xEA61 (60001) exceeds the slot. Offset 10 is the label count (257) and offset 8 the
  // string count, raised to 3 where only 2 exist. Offset 16 + 22 is the first label position, set
  // to 64, past the 22 code bytes.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10), kScriptTooShort},
      {"one byte more than the body", longer, kScriptBadBodySize},
      {"code past the body", with(4, {0xFF, 0, 0, 0}), kScriptCodeTooLarge},
      {"code past the slot", with(4, {0x61, 0xEA, 0, 0}), kScriptCodeTooLarge},
      {"257 labels", with(10, {0x01, 0x01}), kScriptTooManyLabels},
      {"one string too many", with(8, {3, 0}), kScriptTruncated},
      {"a text left over", trailing, kScriptTrailingBytes},
      {"label beyond the code", with(16 + 22, {0x40, 0}), kScriptBadLabel},
  };
  static ScriptSlot slot;
  for (const auto& c : cases) {
    // A stale non-zero codeSize before each load shows that a refused load resets it to 0.
    slot.codeSize = 99;
    EXPECT_EQ(LoadScriptSlot(c.bytes.data(), c.bytes.size(), &slot), c.result) << c.what;
    EXPECT_EQ(slot.codeSize, 0) << c.what;
  }
  // Every prefix of a good script is refused without reading past it.
  for (size_t n = 0; n < good.size(); ++n) {
    // Covers every length from the empty input up to one byte short of the whole file.
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    EXPECT_NE(LoadScriptSlot(cut.data(), cut.size(), &slot), kScriptLoaded) << n;
  }
}

TEST(PackScripts, ArchiveLoadsBackThroughTheArchiveSet) {
  ScratchDir dir;
  const char* sources[] = {"Hello\n:a\n@GO a", "#RULE_SPR\nx,1", "@SE boom\n;note\n\n\n"};
  const char* names[] = {"_start", "_sprset", "scene01"};
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> compiled;
  for (int i = 0; i < 3; ++i) {
    Compile(sources[i]);
    compiled.push_back(Built());
    paths.push_back(dir / (std::string(names[i]) + ".CMP"));
    ASSERT_TRUE(WriteCompiledScript(paths.back()));
  }
  for (bool scramble : {false, true}) {
    std::string error;
    // The same three files are packed plain and scrambled; the magic tells them apart, while the
    // entries still read back byte-identical.
    ASSERT_EQ(PackScripts(paths, dir / "tv_scr.tvo", scramble, &error), 0) << error;
    std::vector<uint8_t> raw;
    ASSERT_TRUE(kit::ReadFileBytes(dir / "tv_scr.tvo", &raw));
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), scramble ? "TVE0" : "TVN0");
    EXPECT_EQ(raw[4], 7 + 13);  // longest name "_SPRSET" + 13
    // The engine needs a picture archive to open the set.
    ASSERT_EQ(WriteContainerFile(dir / "tv_gra.tvo", ContainerOptions{}, {}, &error), 0) << error;

    ChangeDir cd(dir.path);
    ResetArchives();
    ASSERT_EQ(OpenArchives(), 0);
    // Each entry's line base is the total line count of the scripts packed before it: the first
    // source has 3 lines and the second 2, giving 0, 3 and 5.
    const uint32_t lineBases[] = {0, 3, 3 + 2};
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> entry;
      // The 99 shows that the read sets lineBase rather than leaving it.
      uint32_t lineBase = 99;
      ASSERT_EQ(ReadCompiledScriptEntry(names[i], &entry, &lineBase), 0) << names[i];
      EXPECT_EQ(entry, compiled[i]) << names[i];
      EXPECT_EQ(lineBase, lineBases[i]) << names[i];
      static ScriptSlot slot;
      ASSERT_EQ(LoadScriptSlot(entry.data(), entry.size(), &slot), kScriptLoaded);
      static ScriptSlot direct;
      // The archived entry and the compiler's own bytes, loaded into separate slots, must give the
      // same code, strings and labels.
      ASSERT_EQ(LoadScriptSlot(compiled[i].data(), compiled[i].size(), &direct), kScriptLoaded);
      EXPECT_EQ(slot.codeSize, direct.codeSize);
      EXPECT_EQ(0, std::memcmp(slot.code, direct.code, slot.codeSize));
      EXPECT_EQ(slot.strings, direct.strings);
      EXPECT_EQ(slot.labelCount, direct.labelCount);
    }
    ResetArchives();
  }
}

TEST(PackScripts, RefusesADamagedCompiledFile) {
  ScratchDir dir;
  WriteBytes(dir / "bad.CMP", {1, 2, 3});
  std::string error;
  // Three bytes are shorter than the 16-byte header, so PackScripts returns 1, puts "damaged" in
  // the error and leaves no archive file behind.
  EXPECT_EQ(PackScripts({dir / "bad.CMP"}, dir / "tv_scr.tvo", false, &error), 1);
  EXPECT_NE(error.find("damaged"), std::string::npos);
  EXPECT_FALSE(kit::IsRegularFile(dir / "tv_scr.tvo"));
}

TEST(CompileScript, MissingDefFailsTheFirstCompileOnlyAndModeOneSkipsUpToDate) {
  ScratchDir dir;
  WriteBytes(dir / "a.S", Bytes("Hi\\\n"));
  WriteBytes(dir / "B.s", Bytes("=\n"));
  ResetCompiler();
  gCompile.sourceDir = dir.path;
  // With no _DEF source, mode 2 fails with kNoDef and writes nothing; the repeat call succeeds, so
  // the missing defines fail only the first compile.
  EXPECT_EQ(CompileScript("a", 2), 1);
  EXPECT_EQ(gCompile.failure, CompileFailure::kNoDef);
  EXPECT_FALSE(kit::IsRegularFile(dir / "a.CMP"));
  EXPECT_EQ(CompileScript("a", 2), 0);  // later compiles go on without global defines
  EXPECT_TRUE(kit::IsRegularFile(dir / "a.CMP"));
  EXPECT_EQ(CompileScript("b", 1), 0);  // names are case-blind: B.s, written as B.CMP
  EXPECT_TRUE(kit::IsRegularFile(dir / "B.CMP"));
  EXPECT_FALSE(gCompile.upToDate);
  // The first mode-1 compile wrote B.CMP and left upToDate false; on the unchanged source, mode 1
  // now sets it.
  EXPECT_EQ(CompileScript("b", 1), 0);
  EXPECT_TRUE(gCompile.upToDate);
  EXPECT_EQ(CompileScript("nothing", 2), 1);
  EXPECT_EQ(gCompile.failure, CompileFailure::kNoSource);
}

TEST(CompileScript, ShiftJisNameFindsItsUtf8FileWhateverTheLetterCase) {
  ScratchDir dir;
  WriteBytes(dir / "_DEF.S", Bytes("_DEF\n"));
  WriteBytes(dir / "あa.S", Bytes("@NOPE\n"));  // あ ends in a byte that reads as a Shift-JIS lead
  ResetCompiler();
  gCompile.sourceDir = dir.path;
  // The name is given in Shift-JIS with an upper-case A. The UTF-8 file "あa.S" is still found, the
  // output takes the file's own spelling, and the diagnostic reports the name as given.
  const std::string name = kit::Sjis("あA");
  ASSERT_EQ(CompileScript(name, 2), 0);
  EXPECT_TRUE(kit::IsRegularFile(dir / "あa.CMP"));
  ASSERT_EQ(gCompile.diagnostics.size(), 1u);
  EXPECT_EQ(kit::SjisToUtf8(FormatDiagnostic(gCompile.diagnostics[0])), "あA.S(1): Syntax: NOPE");
}

}  // namespace
