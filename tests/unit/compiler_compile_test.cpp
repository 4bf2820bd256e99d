/*
 * Compiles script sources through the test helpers and checks the emitted record bytes, the string
 * table, labels and diagnostics against hand-worked values. Compile compiles one source into the
 * shared gCompile state, and CodeBeforeEnd, Code and Messages read that state back, so each check
 * reads the results of the Compile call just before it. Messages show 0-based line numbers, while
 * formatted diagnostics such as "A.S(2)" count from 1. The tests cover line kinds, expressions,
 * command names and operands, blocks and their jump fixups, waits, speaker names, defines, labels,
 * string sharing, size limits and source encodings.
 */
#include <gtest/gtest.h>

#include "compiler/compile.h"
#include "compiler/expression.h"
#include "compiler_test_util.h"
#include "platform/text_codec.h"

using namespace compiler_test;

namespace {

// One source line and the bytes it must compile to, in the hex form Hex reads.
struct LineCase {
  const char* source;
  const char* bytes;  // every record of the source, before the END of "@end"
};

// Expected bytes worked out by hand: records are line16, length, kind, operands.
const LineCase kLineCases[] = {
    // line kinds
    {"abc", "00 00 03 01 00 00  01 00 01 04"},  // text, then its click wait
    {"abc\\", "00 00 03 01 00 00"},
    {"abc\x81\x8F", "00 00 03 01 00 00"},       // full-width yen also ends without a wait
    {"\n", "00 00 01 03"},
    {"  \t//x", "00 00 01 03"},
    {"\t \tX\\", "00 00 03 01 00 00"},  // blanks go before tabs: the text keeps " \tX"
    {"; note", "00 00 03 02 00 00"},
    {"=", "00 00 01 05"},
    {"\\", "00 00 01 04"},
    {":start", "00 00 02 07 00"},
    {">$2", "00 00 02 0C 02"},
    {">\x81\x90\x82\x50", "00 00 02 0C 01"},   // ＄１
    {">taro", "00 00 03 0D 00 00"},
    {"<Yes", "00 00 09 0A 00 00 00 00 F5 00 00 FF"},
    {"<(V1=1)Go", "00 00 09 0A 00 00 00 01 F5 EB 01 FF"},
    {"\x81\x9CYes", "00 00 09 0A 00 00 00 00 F5 00 00 FF"},  // ● reads as <
    // expressions
    {"!V1=5", "00 00 07 06 00 01 F5 EB 05 FF"},
    {"!V1=300", "00 00 08 06 00 01 F5 EC 2C 01 FF"},
    {"!V1=70000", "00 00 0A 06 00 01 F5 ED 70 11 01 00 FF"},
    {"!V1=-5", "00 00 08 06 00 01 F5 EF EB 05 FF"},
    {"!V1=$FF", "00 00 07 06 00 01 F5 EB FF FF"},
    {"!B29999=D999+$FF*Q1900", "00 00 0D 06 9C 3F F5 CB 1F EE EB FF F0 DE A8 FF"},
    {"!s0 = e999 / g99 - l99 % r5 ;; gone",
     "00 00 10 06 CF 08 F5 C7 37 F1 D7 3B EF D3 53 F4 CB 25 FF"},
    {"!V1>=2&&V2=>3||V3<=4|V4=<5&V5<6",
     "00 00 1F 06 00 01 F8 EB 02 FB 00 02 F8 EB 03 FC 00 03 FA EB 04 FC 00 04 FA EB 05 FB 00 05 F9 EB 06 FF"},
    {"!V1<>F2[V3>E4]", "00 00 0E 06 00 01 F6 9C 42 FD 00 03 F7 C3 54 FE FF"},
    // command names that share a prefix
    {"@BG room", "00 00 04 10 01 00 00"},
    {"@BGKEEP room,150", "00 00 04 11 80 00 00"},
    {"@BGZOOM 1,2,3,-1", "00 00 09 63 01 00 02 00 03 00 FF FF"},
    {"@bg  room,20000", "00 00 04 10 FF 00 00"},
    {"*BG room:1000", "00 00 04 10 89 00 00"},
    {"@SE hit", "00 00 03 15 00 00"},
    {"@SEOFF 2", "00 00 02 17 02"},
    {"@FLAGSET V,1,$1F,-1", "00 00 08 6F 02 01 00 1F 00 FF FF"},
    {"@FLAGSET2 F,10,1,2,3", "00 00 0B 70 01 03 0A 00 01 00 02 00 03 00"},
    // operand layouts
    {"@SPR -,A,,5", "00 00 09 12 05 03 00 00 01 00 FF FF"},
    {"@SET_SPR X,1,,3", "00 00 09 68 00 03 01 00 FF 7F 03 00"},
    {"@SET_SPR Y,5", "00 00 05 68 01 01 05 00"},
    {"@SET_SPR A", "00 00 03 68 02 00"},
    {"@SET_SPR R,1", "00 00 02 68 03"},
    {"@SET_SPR 7,8", "00 00 07 68 00 02 07 00 08 00"},
    {"@JMP scene:lbl", "00 00 04 1A 00 00 00"},
    {"@CHAIN x", "00 00 04 1A 01 00 00"},
    {"@CV v01", "00 00 03 14 00 00"},
    {"@OBJ_MOV 3,10,-20,300,5", "00 00 0B 3D 02 03 0A 00 EC FF 2C 01 05 00"},
    {"@OBJ_DEL -1", "00 00 02 3C FF"},
    {"@WATCH 2,B7", "00 00 04 39 02 17 27"},
    {"@WATCH ON", "00 00 02 39 FF"},
    {"@OBJ 1,V2,3", "00 00 08 49 03 3D D7 02 00 3F D7"},
    {"@UNTIL SE", "00 00 02 27 02"},
    {"@LOOP", "00 00 07 29 00 00 F5 00 00 FF"},
    {"@WEB Example.com/A", "00 00 03 46 00 00"},
    {"@FACE taro,-3", "00 00 04 47 01 00 00"},
    {"@FACE ,150", "00 00 04 47 96 FF FF"},
    {"@SCROLL bg,1,3", "00 00 05 4B 00 00 01 03"},
    {"@SCROLL bg,1", "00 00 05 4B 00 00 01 01"},
    {"@ROLLMODE 1,2,3", "00 00 07 4C 01 02 00 03 00 28"},
    {"@READFLAG 1,100000,-1", "00 00 0A 66 01 A0 86 01 00 FF FF FF FF"},
    {"@BG_ANIM !rain,2", "00 00 05 69 00 00 02 00"},
    {"@BRING FAST,120,80", "00 00 05 2B 00 02 78 50"},
    {"@MUSIC -1", "00 00 03 19 FF FF"},
    {"@SETNAME ,1", "00 00 04 35 00 00 01"},
    {"@UPDATE", "00 00 02 4F 00"},
    {"@CLRS", "00 00 02 13 01"},
    {"@SHAKE 1,2,3", "00 00 06 23 01 02 00 03 00"},
    {"@CHG_TW w,1,2,3,4,5,6,7,8,9,10",
     "00 00 17 5B 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00"},
    {"@MAINTENANCE 3", "00 00 02 42 03"},
    {"@END", "00 00 01 1F"},
    // IF with an inline command or assignment: two records on one line
    {"@IF V1=1 @GO top", "00 00 07 1D 00 01 F5 EB 01 FF  00 00 03 1C 00 00"},
    {"@IF V1<>2 !V3=4", "00 00 07 1D 00 01 F6 EB 02 FF  00 00 07 06 00 03 F5 EB 04 FF"},
    {"@IF (V1=1) @IF V2=2 @END",
     "00 00 07 1D 00 01 F5 EB 01 FF  00 00 07 1D 00 02 F5 EB 02 FF  00 00 01 1F"},
    // unknown command
    {"@XYZ 1", "00 00 03 0E 00 00"},
    // BG without an image name: reported, empty body
    {"@BG ,1", "00 00 00"},
};

// Each row is compiled on its own, and a failure shows its source.
TEST(CompileLine, BytesMatchTheHandDerivedTable) {
  for (const LineCase& c : kLineCases) {
    Compile(c.source);
    EXPECT_EQ(CodeBeforeEnd(), Hex(c.bytes)) << "source: " << c.source;
  }
}

// Text and option lines keep their case, while names, labels, jump targets and comments are stored
// upper-cased; an unknown command keeps its whole line as written. The last Compile of "ok" shows
// that Messages holds only the latest compile's reports.
TEST(CompileLine, StringsAndMessagesOfTableRows) {
  Compile("\t \tX\\");
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{" \tX"});
  Compile("@WEB Example.com/A");
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"Example.com/A"});
  Compile("@JMP scene:lbl");
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"SCENE:LBL"});
  Compile("@SPR -,A,,5");
  EXPECT_EQ(gCompile.strings, (std::vector<std::string>{"-", "A"}));
  Compile("<(V1=1)Go");
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"Go"});
  Compile("; note");
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"; NOTE"});
  Compile("@SETNAME ,1");
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{""});
  Compile("@xyz 1");
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"@xyz 1"});
  EXPECT_EQ(Messages(), std::vector<std::string>{"0:Syntax: XYZ 1"});
  Compile("@BG ,1");
  EXPECT_EQ(Messages(), std::vector<std::string>{"0:パラメータ不正"});
  Compile("ok");
  EXPECT_TRUE(Messages().empty());
}

// Each variable outside its bank is reported and still compiled, using the number as written
// rather than adding the bank's base.
TEST(CompileExpression, OutOfRangeVariablesAreReportedAndWrittenWithoutBase) {
  const struct {
    const char* source;
    const char* bytes;
    const char* message;
  } cases[] = {
      {"!V10000=1", "00 00 07 06 27 10 F5 EB 01 FF", "0:変数範囲外 V10000"},
      {"!Q0=1", "00 00 07 06 00 00 F5 EB 01 FF", "0:変数範囲外 Q0"},
      {"!L100=1", "00 00 07 06 00 64 F5 EB 01 FF", "0:変数範囲外 L100"},
      {"!B30000=1", "00 00 07 06 75 30 F5 EB 01 FF", "0:変数範囲外 B30000"},
  };
  for (const auto& c : cases) {
    Compile(c.source);
    EXPECT_EQ(CodeBeforeEnd(), Hex(c.bytes)) << c.source;
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << c.source;
  }
}

TEST(CompileExpression, StopsAtCommandAssignmentOrParenthesis) {
  // Compile("") sets up compiler state; out.pos is reset before each expression so Code() holds
  // only that expression's bytes.
  Compile("");
  for (const auto& [text, stop] : std::vector<std::pair<std::string, int>>{
           {"V1=1@GO A", 4}, {"V1=1!V2=3", 4}, {"V1=1)X", 4}, {"V1=1", 4}}) {
    gCompile.out.pos = 0;
    // CompileExpression returns the index where it stopped: 4 in every case, just after "V1=1",
    // whether a command, an assignment, a closing parenthesis or the end follows.
    EXPECT_EQ(CompileExpression(text), stop) << text;
    EXPECT_EQ(Code(), Hex("00 01 F5 EB 01 FF")) << text;
  }
}

TEST(CompileExpression, WarnsWhenTextIsLeftAfterTheClosingParenthesis) {
  const struct {
    const char* source;
    const char* message;  // "" when nothing is said
  } cases[] = {
      {"!V1=(V2+3)*2", "0:式が ) で終わる。読まれない部分: )*2"},
      {"@IF (V1=1) & (V2=2) @GO x", "0:式が ) で終わる。読まれない部分: )&(V2=2)"},
      {"@IF V1=1 !V2=(V3)+1", "0:式が ) で終わる。読まれない部分: )+1"},
      {"@LOOP (V1<3) | V2=0", "0:式が ) で終わる。読まれない部分: )|V2=0"},
      {"!V1=(V2+3)", ""},
      {"!V1=((V2+3)) ;; note", ""},
      {"@IF (V1=1) @GO x", ""},
      {"@IF (V1=1) !V2=3", ""},
  };
  // Each message is a warning, never an error, and its formatted line begins with "T.S(1)", the
  // name and line Compile gives the source.
  for (const auto& c : cases) {
    Compile(c.source);
    std::vector<std::string> expected;
    if (*c.message) expected.push_back(c.message);
    EXPECT_EQ(Messages(), expected) << c.source;
    for (const CompileDiagnostic& d : gCompile.diagnostics) {
      EXPECT_TRUE(d.warning) << c.source;
      EXPECT_EQ(kit::SjisToUtf8(FormatDiagnostic(d)).rfind("T.S(1): 警告: 式が", 0), 0u) << c.source;
    }
  }
  // The expression is compiled as the rules read it despite the warning.
  Compile("!V1=(V2+3)*2");
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 0A 06 00 01 F5 00 02 EE EB 03 FF"));  // compiled as the rules read it
}

TEST(CompileCommands, WebKeepsTheWholeAddressOtherLinesEndAtSlashes) {
  const struct {
    const char* source;
    std::vector<std::string> strings;
  } cases[] = {
      {"@WEB http://Example.com/A // home page", {"http://Example.com/A"}},
      {"*WEB https://x.jp/a?b=1;;note", {"https://x.jp/a?b=1"}},
      {"@WEB file:///home/Docs//old", {"file:///home/Docs"}},
      {"@IF V1=1 @WEB http://a.jp/X", {"http://a.jp/X"}},
      {"@JMP s://x", {"S:"}},
      {"see http://a.jp\\", {"see http:"}},
  };
  for (const auto& c : cases) {
    Compile(c.source);
    EXPECT_EQ(gCompile.strings, c.strings) << c.source;
    EXPECT_TRUE(Messages().empty()) << c.source;
  }
}

TEST(CompileBlocks, ChoiceHeadOptionTableAndFixups) {
  // SELECT after a text line: the wait becomes inert. The blank-indented
  // option is compiled but missing from the table; the tab-indented one is in.
  Compile("text\n@SELECT V5\n{\n<A\n  <B\n\t<C\n}");
  // Adjacent literals join without a space, so Hex reads pairs of hex digits and ignores blanks.
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 03 01 00 00"
                                 "01 00 01 00"
                                 "01 00 0A 21 05 00 02 1E 00 36 00 42 00"
                                 "02 00 04 08 00 49 00"
                                 "03 00 09 0A 01 00 00 00 F5 00 00 FF"
                                 "04 00 09 0A 02 00 00 00 F5 00 00 FF"
                                 "05 00 09 0A 03 00 00 00 F5 00 00 FF"
                                 "06 00 04 09 00 1E 00"));
  EXPECT_TRUE(Messages().empty());
}

TEST(CompileBlocks, OptionAfterTextPointsPastTheInsertedWait) {
  Compile("@SWITCH\n{\nhi\n<X\n}");
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 06 2A 01 1A 00 26 00"
                                 "01 00 04 08 00 2D 00"
                                 "02 00 03 01 00 00"
                                 "03 00 01 04"
                                 "03 00 09 0A 01 00 00 00 F5 00 00 FF"
                                 "04 00 04 09 00 10 00"));
}

TEST(CompileBlocks, HeadOperandsOfCjmpAndClickmap) {
  Compile("@CJMP\n{\n}");
  // CJMP and CLICKMAP get the same block shape: a head record, then the open and close records;
  // CLICKMAP also stores its name upper-cased.
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 06 34 0E CF 00 10 00  01 00 04 08 00 17 00  02 00 04 09 00 10 00"));
  Compile("@CLICKMAP town\n{\n}");
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 06 22 00 00 00 10 00  01 00 04 08 00 17 00  02 00 04 09 00 10 00"));
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"TOWN"});
}

TEST(CompileBlocks, LoopBlockJumpsBackToTheLoopRecord) {
  // The closing record's operand points back to the LOOP record at the start, so the loop body
  // repeats.
  Compile("@LOOP V1<3\n{\n!V1=V1+1\n}");
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 07 29 00 01 F9 EB 03 FF"
                                 "01 00 04 08 02 25 00"
                                 "02 00 0A 06 00 01 F5 00 01 EE EB 01 FF"
                                 "03 00 04 09 02 00 00"));
}

TEST(CompileBlocks, IfAndElseBlocks) {
  // IF and ELSE each get their own open and close records, with ELSE as a record between the two
  // blocks.
  Compile("@IF V1=1\n{\n}\n@ELSE\n{\n}");
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 07 1D 00 01 F5 EB 01 FF"
                                 "01 00 04 08 01 18 00"
                                 "02 00 04 09 01 11 00"
                                 "03 00 01 1E"
                                 "04 00 04 08 01 2A 00"
                                 "05 00 04 09 01 23 00"));
}

TEST(CompileBlocks, NineLevelsNestAndTheTenthIsRefused) {
  // Nine opening braces and nine closing ones, one per line, compile without a report.
  std::string nine = std::string(9, '{') + std::string(9, '}');
  std::string src;
  for (char c : nine) src += std::string(1, c) + "\n";
  Compile(src);
  EXPECT_TRUE(Messages().empty());

  src.clear();
  for (int i = 0; i < 10; ++i) src += "{\n";
  for (int i = 0; i < 10; ++i) src += "}\n";
  Compile(src);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"9:ブロックネストが10段を超えた。{",
                                                  "19:ブロック { } がおかしい。}"}));
  // The tenth "{" is a record of one 0 byte.
  EXPECT_EQ(std::vector<uint8_t>(gCompile.code + 9 * 7, gCompile.code + 9 * 7 + 4), Hex("09 00 01 00"));
}

TEST(CompileBlocks, UnclosedBlockIsReportedOnceAtItsOpeningLine) {
  Compile("{");
  EXPECT_EQ(Messages(), std::vector<std::string>{"0:ブロック { } がおかしい。"});
}

// The mistakes authors make most, each told at its line, in the engine's
// words and then in English. Scripts of one case are compiled together, as
// tavoc compiles all the sources it is given, and their jumps checked.
TEST(CompileMistakes, EachIsToldWithItsLine) {
  const struct {
    std::vector<std::pair<const char*, std::string>> scripts;
    bool utf8;
    std::vector<std::string> lines;  // what tavoc prints, in UTF-8
    bool error;                      // an error among them (else warnings only)
  } cases[] = {
      {{{"A", "ok\\\n@BGG BG_ROOM,2"}}, false,
       {"A.S(2): Syntax: BGG BG_ROOM,2", "A.S(2): unknown command BGG (nearest known command: BG)"}, true},
      {{{"A", "@bgkep room"}}, false,
       {"A.S(1): Syntax: BGKEP ROOM", "A.S(1): unknown command BGKEP (nearest known command: BGKEEP)"}, true},
      {{{"A", ":here\n@GO nolabel\n@GO Here\n@IF V1=1 @GO there"}}, false,
       {"A.S(2): GO NOLABEL: no label NOLABEL in this script", "A.S(4): GO THERE: no label THERE in this script"},
       true},
      {{{"A", "@JMP B:ok\n@JMP b:gone\n@CALL B\n@CALL2 B:OK\n@JMP NOWHERE"}, {"B", ":ok"}}, false,
       {"A.S(2): JMP B:GONE: no label GONE in B", "A.S(5): 警告: JMP NOWHERE: no script NOWHERE found"}, true},
      {{{"A", "@IF (V1=1\n@IF (V1=1) @GO x\n:x"}}, false,
       {"A.S(1): 警告: unbalanced parentheses in the expression (V1=1"}, false},
      {{{"A", "!V1=[V2+1\n<(V1=1 Go\n!V1=(V2)"}}, false,
       {"A.S(1): 警告: unbalanced brackets [ ] in the expression V1=[V2+1",
        "A.S(2): 警告: unbalanced parentheses in the expression (V1=1 Go",
        "A.S(2): 警告: 'GO' is not a variable: a variable is one of the letters V B F E D R S L G Q and a number"},
       false},
      {{{"A", "!X1=5\n!V1=$FF+Q3"}}, false,
       {"A.S(1): 警告: 'X1' is not a variable: a variable is one of the letters V B F E D R S L G Q and a number"},
       false},
      {{{"A", "!V10000=1"}}, false,
       {"A.S(1): 変数範囲外 V10000", "A.S(1): variable number outside its bank"}, true},
      {{{"A", "ok\\\n\xE6\x97\xA5\xE6\x9C\xAC\\"}}, false,
       {"A.S(2): this source is UTF-8 but is read as Shift-JIS: compile it with --utf8"}, true},
      {{{"A", "ok\\\n\x93\xFA\x96\x7B\\"}}, true,
       {"A.S(2): this source is not UTF-8 (Shift-JIS?) but is read as UTF-8: compile it without --utf8"}, true},
      {{{"A", "ok\n{\nx\n"}}, false,
       {"A.S(2): ブロック { } がおかしい。", "A.S(2): this { is never closed by a }"}, true},
      {{{"A", "@SELECT\n{\n<a\nx\n"}}, false,
       {"A.S(2): ブロック { } がおかしい。", "A.S(2): this { is never closed by a }"}, true},
      {{{"A", "ok\n}"}}, false,
       {"A.S(2): ブロック { } がおかしい。}", "A.S(2): this } closes no open {"}, true},
      {{{"A", ":a\n:A"}}, false,
       {"A.S(2): 重複定義A", "A.S(2): label A is defined twice; jumps go to the first"}, true},
  };
  // Every script of a case is compiled before CheckTargets, so jumps into another script can be
  // checked; assumeUtf8 is set before any source is read.
  for (const auto& c : cases) {
    ResetCompiler();
    gCompile.assumeUtf8 = c.utf8;
    LoadGlobalDefines("");
    for (const auto& [name, source] : c.scripts) CompileSource(name, source);
    CheckTargets();
    std::vector<std::string> lines;
    bool error = false;
    for (const CompileDiagnostic& d : gCompile.diagnostics) {
      lines.push_back(kit::SjisToUtf8(FormatDiagnostic(d)));
      std::string english = FormatDiagnosticEnglish(d);
      // Not every diagnostic has an English line, so only those that do add one.
      if (!english.empty()) lines.push_back(kit::SjisToUtf8(english));
      error = error || !d.warning;
    }
    // Warnings carry "warning: " on their English line; compare the rest.
    std::vector<std::string> shown;
    // English warning lines are dropped, so the expected lines list each diagnostic's engine line
    // plus the English line of errors only.
    for (const std::string& l : lines)
      if (l.find("): warning: ") == std::string::npos) shown.push_back(l);
    EXPECT_EQ(shown, c.lines) << c.scripts[0].second;
    EXPECT_EQ(error, c.error) << c.scripts[0].second;
  }
}

TEST(CompileMistakes, ASjisSourceUnderUtf8IsReadAsShiftJis) {
  ResetCompiler();
  gCompile.assumeUtf8 = true;
  LoadGlobalDefines("");
  // Shift-JIS bytes read with assumeUtf8 are kept as they are, with one diagnostic.
  CompileSource("T", "\x93\xFA\x96\x7B\\");  // 日本 in Shift-JIS
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"\x93\xFA\x96\x7B"});
  EXPECT_EQ(gCompile.diagnostics.size(), 1u);
}

TEST(CompileWaits, AutoWaitsUnderEachTextWaitMode) {
  const char* expected[] = {
      "00 00 03 01 00 00  01 00 01 04  01 00 01 03  02 00 03 01 01 00",
      "00 00 03 01 00 00  01 00 01 00  01 00 01 03  02 00 03 01 01 00",
      "00 00 03 01 00 00  01 00 01 00  01 00 01 04  02 00 03 01 01 00",
  };
  for (int mode = 0; mode < 3; ++mode) {
    // The second argument picks the text wait mode; the three modes differ only in the wait record
    // after the text line and the one for the blank line.
    Compile("a\n\nb\\", mode);
    EXPECT_EQ(CodeBeforeEnd(), Hex(expected[mode])) << "TextWaitMode " << mode;
  }
}

TEST(CompileWaits, SpeakerBracketModes) {
  const std::string line = kit::Sjis("【太郎】こんにちは");
  // The third argument picks the speaker mode: 0 compiles the line as plain text with its wait, 1
  // as a name record holding only the bracketed name, 2 as a name record holding the whole line.
  Compile(line, 0, 0);
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 03 01 00 00  01 00 01 04"));
  Compile(line, 0, 1);
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 03 0D 00 00"));
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{kit::Sjis("太郎")});
  Compile(line, 0, 2);
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 03 0D 00 00"));
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{line});
}

TEST(CompileDefines, GlobalThenLocalInOrderFirstOccurrenceOnly) {
  const char* def = "this first line is never read\n#A\tone\n#B two\n#A\tdup\n";
  // The define file's first line is skipped and duplicate defines are kept, each define replacing
  // only the first occurrence not yet replaced, in order: "x#A y#A z#B" becomes "xone ydup ztwo".
  // A local #C applies to the lines after it and likewise replaces only its first occurrence,
  // giving "local #C".
  Compile("x#A y#A z#B\\\n#C\tlocal\n#C #C\\", 0, 0, def);
  ASSERT_EQ(gCompile.globalDefines.size(), 3u);
  EXPECT_EQ(gCompile.globalDefines[1].name, "#B");
  EXPECT_EQ(gCompile.globalDefines[1].value, "two");
  ASSERT_EQ(gCompile.strings.size(), 3u);
  EXPECT_EQ(gCompile.strings[0], "xone ydup ztwo");
  EXPECT_EQ(gCompile.strings[1], "#C\tLOCAL");
  EXPECT_EQ(gCompile.strings[2], "local #C");
}

TEST(CompileDefines, ValueKeepsItsBlanksWhateverSeparatesIt) {
  const char* def = "_DEF\n#A\tone  two\n#B three\tfour five\n";
  // A define's value runs to the end of its line, inner blanks and tabs kept, whether a tab or a
  // space separates it from the name.
  Compile("#C\tsix seven\n#A/#B/#C\\", 0, 0, def);
  EXPECT_EQ(gCompile.globalDefines[0].value, "one  two");
  EXPECT_EQ(gCompile.globalDefines[1].value, "three\tfour five");
  ASSERT_EQ(gCompile.strings.size(), 2u);
  EXPECT_EQ(gCompile.strings[1], "one  two/three\tfour five/six seven");
}

TEST(CompileLabels, DuplicateKeepsTheFirstAndCaseIsIgnored) {
  // Both label records are emitted, but only one label is kept, at 5, just past the first 5-byte
  // record, so @GO a goes to the first.
  Compile(":a\n:A\n@GO a");
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 02 07 00  01 00 02 07 00  02 00 03 1C 00 00"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"1:重複定義A"});
  ASSERT_EQ(gCompile.labelCount, 1);
  EXPECT_EQ(gCompile.labelPos[0], 5);
}

TEST(CompileStrings, OnlyExactSpellingsShareSoMessageTextsKeepTheirCase) {
  // Strings share a table entry only when their bytes match: the fourth "Hello" reuses entry 0,
  // and "@SE hello", upper-cased to HELLO, reuses entry 1.
  Compile("Hello\\\nHELLO\\\n@SE hello\nHello\\");
  EXPECT_EQ(gCompile.strings, (std::vector<std::string>{"Hello", "HELLO"}));
  EXPECT_EQ(CodeBeforeEnd(), Hex("00 00 03 01 00 00  01 00 03 01 01 00  02 00 03 15 01 00  03 00 03 01 00 00"));
  const struct {
    const char* source;
    std::vector<std::string> strings;
  } cases[] = {
      {">Taro\nTaro\\", {"TARO", "Taro"}},           // a name does not recase a text line
      {"@SE yes\n<Yes", {"YES", "Yes"}},               // nor an option's text
      {"@GRA example.com/a\n@WEB Example.com/A", {"EXAMPLE.COM/A", "Example.com/A"}},  // nor an address
      {"Taro\\\n>Taro", {"Taro", "TARO"}},           // nor does a text line give a name its case
      {"@SE taro\n>Taro\nTARO\\", {"TARO"}},         // the same bytes are one text
  };
  for (const auto& c : cases) {
    Compile(c.source);
    EXPECT_EQ(gCompile.strings, c.strings) << c.source;
  }
}

TEST(CompileRules, RuleSectionKeepsDataLinesAndOneZeroByteOfCode) {
  // Rule sections compile to a single 0 byte of code; data lines go to the string table
  // upper-cased, without "//" comments, and the given lines show the comment and blank line of
  // RULE_SPR dropped, while the RULE_DIC header and its blank line are kept.
  Compile("#RULE_SPR\na,1,2\t//x\n;comment\n\n#RULE_DIC\n\nk:v");
  EXPECT_EQ(Code(), Hex("00"));
  EXPECT_EQ(gCompile.strings, (std::vector<std::string>{"A,1,2", "#RULE_DIC", "", "K:V"}));
}

TEST(CompileRefusals, RecordBodyOver255BytesIsRefused) {
  auto flagset2 = [](int values) {
    std::string s = "@FLAGSET2 V,0";
    for (int i = 0; i < values; ++i) s += ",1";
    return s + "\n=";
  };
  // Each value adds 2 bytes, so 125 values give 5 + 250 = 255, which still fits the length byte at
  // code[2].
  Compile(flagset2(125));  // 5 + 250 = 255 bytes of body: the most a record holds
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(gCompile.code[2], 255);
  // 126 values would need 257 bytes; the whole line is refused and only the next line's record
  // remains.
  Compile(flagset2(126));
  EXPECT_EQ(Messages(), std::vector<std::string>{"0:コマンドが長すぎる"});
  EXPECT_EQ(CodeBeforeEnd(), Hex("01 00 01 05"));  // nothing of line 0 is left
}

TEST(CompileRefusals, FlagSet2CountByteKeepsTheLow8Bits) {
  Compile("#RULE_ETC");
  std::string line = "@FLAGSET2 V,0";
  for (int i = 0; i < 300; ++i) line += ",1";
  int at = gCompile.out.pos;
  // CompileCommand writes the record's kind byte at at (112 for FLAGSET2) without the line and
  // length fields and does not refuse long bodies; 300 values keep a count of 300 mod 256 = 44 yet
  // write all 600 value bytes.
  CompileCommand(line);
  EXPECT_EQ(gCompile.code[at], 112);
  EXPECT_EQ(gCompile.code[at + 2], 44);
  EXPECT_EQ(gCompile.out.pos - at, 5 + 600);
}

TEST(CompileRefusals, The257thLabelIsRefused) {
  std::string src;
  for (int i = 0; i < 257; ++i) src += ":L" + std::to_string(i) + "\n";
  Compile(src);
  EXPECT_EQ(Messages(), std::vector<std::string>{"256:ラベル数が256超L256"});
  EXPECT_EQ(gCompile.labelCount, 256);
  // 256 label records of 5 bytes, then the END of line 257.
  EXPECT_EQ(gCompile.out.pos, 256 * 5 + 4 + 1);
}

TEST(CompileRefusals, CodeBeyond60000BytesIsRefusedLineByLine) {
  std::string src;
  for (int i = 0; i < 7000; ++i) src += "!V1=1\n";  // 10 bytes each
  Compile(src);
  // Every line from 5999 on is refused, yet the overflow is reported once; the 5999 kept lines
  // hold 5999 * 10 = 59,990 bytes.
  EXPECT_EQ(Messages(), std::vector<std::string>{"5999:コードが60000バイトを超えた"});
  // Lines 5999 on are refused; the END of "@end" still fits after them.
  EXPECT_EQ(gCompile.out.pos, 5999 * 10 + 4 + 1);
  EXPECT_EQ(gCompile.code[gCompile.out.pos - 1], 0);
}

TEST(CompileRefusals, ScrollSpeedThatIsNoNumberIsRefused) {
  Compile("@SCROLL bg,1,fast\n=");
  // A speed that is not a number refuses the whole line, leaving only the next line's record.
  EXPECT_EQ(Messages(), std::vector<std::string>{"0:パラメータ不正"});
  EXPECT_EQ(CodeBeforeEnd(), Hex("01 00 01 05"));
}

TEST(CompileSources, Utf8WithBomOrFlagAndUnmappableCharacters) {
  // A UTF-8 byte order mark makes the source read as UTF-8 without the flag, and its text is
  // stored in Shift-JIS.
  Compile("\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\\");  // BOM, 日本
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"\x93\xFA\x96\x7B"});
  EXPECT_TRUE(Messages().empty());

  ResetCompiler();
  gCompile.assumeUtf8 = true;
  LoadGlobalDefines("");
  // A character with no Shift-JIS form becomes '?' and is reported at its line.
  CompileSource("T", "ok\\\n\xE6\x97\xA5\xF0\x9F\x98\x80\\");  // 日 and an emoji
  EXPECT_EQ(Messages(), std::vector<std::string>{"1:Shift-JISにない文字"});
  EXPECT_EQ(gCompile.strings, (std::vector<std::string>{"ok", "\x93\xFA?"}));
}

TEST(CompileSources, ZeroBytesAreDroppedAndReported) {
  // A zero byte is removed from its line and reported; the rest of the line compiles.
  Compile(std::string("a\0b\\", 4));
  EXPECT_EQ(Messages(), std::vector<std::string>{"0:0バイトを含む行"});
  EXPECT_EQ(gCompile.strings, std::vector<std::string>{"ab"});
}

TEST(CompileSources, LineBreaksOfEveryKind) {
  // CRLF, CR and LF each end a line, so the source has three lines.
  Compile("a\\\r\nb\\\rc\\\n");
  EXPECT_EQ(gCompile.sourceLineCount, 3);
  EXPECT_EQ(gCompile.strings, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
