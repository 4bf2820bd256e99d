// Sprite and background rule tables: the expansion of rule-script lines.
#include <gtest/gtest.h>

#include "compiler/compile.h"
#include "compiler/compiled_script.h"
#include "graphics/rules.h"

namespace {

using Lines = std::vector<std::string>;

// Prepends the "#RULE_SPR2" header, expands into gRules.lists[kind] and returns a copy of that
// list. Each test calls ResetRules first.
Lines Expand(const Lines& body, int kind = kRuleSprites) {
  Lines lines = {"#RULE_SPR2"};
  lines.insert(lines.end(), body.begin(), body.end());
  ExpandRuleScript(lines, kind);
  return gRules.lists[kind];
}

TEST(Rules, BlocksExpandEveryCombination) {
  // Two faces times two parts give four rules named prefix, body, face, part. The empty part X
  // adds no image line, and the offsets are written after commas.
  ResetRules();
  EXPECT_EQ(Expand({"PREFIX:A:CH_A_", "{", "BODY:01:BODY01", "FACE:N:FACE_N:120:40", "FACE:S:FACE_S:120:40",
                    "PARTS:X:", "PARTS:G:GLASS:100:30", "}"}),
            (Lines{"#A01NX", "CH_A_BODY01", "CH_A_FACE_N,120,40",                        //
                   "#A01NG", "CH_A_BODY01", "CH_A_FACE_N,120,40", "CH_A_GLASS,100,30",   //
                   "#A01SX", "CH_A_BODY01", "CH_A_FACE_S,120,40",                        //
                   "#A01SG", "CH_A_BODY01", "CH_A_FACE_S,120,40", "CH_A_GLASS,100,30"}));
}

TEST(Rules, EdgeCases) {
  struct Case { const char* what; Lines body; Lines expected; };
  const Case cases[] = {
      {"a body alone gives nothing", {"{", "BODY:1:B", "}"}, {}},
      {"without faces an empty part image still gives its line",
       {"PREFIX:P:I_", "{", "BODY:1:B", "PARTS:X:", "}"}, {"#P1X", "I_B", "I_"}},
      {"offsets 0,5 are written, 0,0 are not",
       {"{", "BODY:1:B:0:0", "FACE:F:FC:0:5", "}"}, {"#1F", "B", "FC,0,5"}},
      {"PARTS2 multiplies", {"{", "BODY:1:B", "FACE:F:FC", "PARTS:P:", "PARTS2:Q:QQ", "PARTS2:R:", "}"},
       {"#1FPQ", "B", "FC", "QQ", "#1FPR", "B", "FC"}},
      {"lower case, remarks and comments",
       {"{", "body:1:b", "face:f:fc", "; comment", "FACE:G:GG // remark", "}"}, {"#1F", "B", "FC"}},
      {"hand-written lines outside blocks keep their place",
       {"#HAND", "HANDIMG", "{", "BODY:1:B", "FACE:F:FC", "JUNK INSIDE", "}", "#END"},
       {"#HAND", "HANDIMG", "#1F", "B", "FC", "#END"}},
      {"the prefix survives the block", {"PREFIX:Z:Y", "{", "}", "{", "BODY:1:B", "FACE:F:C", "}"},
       {"#Z1F", "YB", "YC"}},
  };
  for (const Case& c : cases) {
    // Rules are reset for every case, so one case's lines never carry into the next.
    ResetRules();
    EXPECT_EQ(Expand(c.body), c.expected) << c.what;
  }
}

TEST(Rules, NamesAndLookup) {
  ResetRules();
  // Only "#HAND" and the generated "#1F" end up as names; "#RULE_SPR", "#END" and the lines after
  // "#END" do not.
  Expand({"#RULE_SPR", "#HAND", "H1", "H2", "{", "BODY:1:B", "FACE:F:FC", "}", "#END", "#AFTER", "X"});
  EXPECT_EQ(gRules.names[kRuleSprites], (Lines{"#HAND", "#1F"}));
  // The lookup ignores case: "#hand" finds "#HAND".
  int i = FindRule(kRuleSprites, "#hand");
  ASSERT_GE(i, 0);
  // The third argument caps the number of lines returned: 7 returns both, 1 only H1.
  EXPECT_EQ(RuleImageLines(kRuleSprites, i, 7), (Lines{"H1", "H2"}));
  EXPECT_EQ(RuleImageLines(kRuleSprites, i, 1), (Lines{"H1"}));
  EXPECT_EQ(FindRule(kRuleSprites, "#NONE"), -1);
  EXPECT_EQ(FindRule(kRuleBackgrounds, "#HAND"), -1);
  // An index of -1 gives an empty list rather than failing.
  EXPECT_TRUE(RuleImageLines(kRuleSprites, -1, 7).empty());
}

}  // namespace

namespace {

// The rule script as the compiler leaves it: its lines in the string table.
TEST(Rules, ExpandsACompiledRuleScript) {
  ResetCompiler();
  LoadGlobalDefines("");
  CompileSource("_sprset",
                "#RULE_SPR2\n"
                "prefix:a:ch_a_\n"
                "{\n"
                "\tBODY:01:BODY01 // the standing pose\n"
                "FACE:N:FACE_N:120:40\n"
                "}\n"
                "{\n"
                "BODY:02:BODY02\n"
                "FACE:N:FACE_N\n"
                "}\n");
  std::vector<uint8_t> bytes;
  BuildCompiledScript(&bytes);
  static ScriptSlot slot;
  ASSERT_EQ(LoadScriptSlot(bytes.data(), bytes.size(), &slot), kScriptLoaded);
  ResetRules();
  // Expands straight from the compiled string table. The compiler has already upper-cased the
  // lines and dropped the tab and the remark, so the result matches the hand-written case.
  ExpandRuleScript(slot.strings, kRuleSprites);
  EXPECT_EQ(gRules.lists[kRuleSprites],
            (std::vector<std::string>{"#A01N", "CH_A_BODY01", "CH_A_FACE_N,120,40", "#A02N", "CH_A_BODY02",
                                      "CH_A_FACE_N"}));
}

}  // namespace
