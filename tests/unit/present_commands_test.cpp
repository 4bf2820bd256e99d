// The presentation commands as the interpreter runs them: operands decoded
// from hand-assembled records, how each step ends, and what reaches the
// graphics state.
#include <gtest/gtest.h>

#include "graphics/graph.h"
#include "graphics/graph_commands.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "graphics_test_util.h"
#include "interpreter/script.h"
#include "script_asm.h"
#include "shell/gamemain.h"

using namespace asmx;

namespace {

// B gives a single-byte operand. I16 keeps the low 16 bits, so a negative value such as -5 is
// passed as 0xFFFB.
Bytes B(int v) { return {static_cast<uint8_t>(v)}; }
Bytes I16(int v) { return U16(v & 0xFFFF); }

// Several tests call SetUp again inside their loops, so each case starts with fresh graphics
// state, an empty library and the five pictures.
class PresentCommands : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // The library is cleared so that a MAIN left over from an earlier test is never loaded.
    Library().clear();
    SetScriptSource(LibrarySource);
    Picture("BGA", kW, kH, 0xFF102030);
    Picture("BGB", kW, kH, 0xFF405060);
    Picture("CH1", 10, 20, 0xFFFF0000);
    Picture("CH2", 10, 20, 0xFF00FF00);
    Picture("RULE", kW, kH, 0xFF808080);
  }
  void TearDown() override {
    SetScriptSource(nullptr);
    GraphicsTest::TearDown();
  }
  // Runs the script's records one by one; returns what each step returned.
  static std::vector<int> Steps(const Script& s, int n) {
    // The assembled records become the script MAIN in slot 0. Each InterpreterStep runs one record
    // and returns 0 or 1, and the results are collected in order.
    Library()["MAIN"] = s.Finish();
    EXPECT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(InterpreterStep(0));
    return out;
  }
  // A background record's operands: the effect byte, then the picture name as a string operand.
  static Bytes Bg(Script& s, int effect, const std::string& name) { return Expr({B(effect), s.StrOp(name)}); }
};

// Effect 0 returns 0; effect 1 returns 1 and starts transition kind 1. The empty third record
// returns 0 once effectBusy is cleared, and leaves BGB in place.
TEST_F(PresentCommands, BackgroundEffectZeroGoesOnAndOthersYield) {
  Script s;
  s.Rec(16, Bg(s, 0, "BGA"));
  s.Rec(16, Bg(s, 1, "BGB"));
  s.Rec(16, {});  // BG written without a name: an empty body
  EXPECT_EQ(Steps(s, 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(gGraph.bg.name, "BGB");
  EXPECT_EQ(gTransition.kind, 1);
  gGamemain.effectBusy = 0;
  EXPECT_EQ(InterpreterStep(0), 0);
  EXPECT_EQ(gGraph.bg.name, "BGB");
}

TEST_F(PresentCommands, BgClearsShownSpritesAndBgkeepKeepsThem) {
  for (int kind : {16, 17}) {
    SetUp();
    Script s;
    // Two sprite names are shown first, so that the effect of kind 16 or 17 on them can be seen.
    s.Rec(18, Expr({B(0), B(2), s.StrOp("CH1"), s.StrOp("CH2")}));
    s.Rec(kind, Bg(s, 0, "BGA"));
    Steps(s, 2);
    EXPECT_EQ(gGraph.spriteCount, kind == 16 ? 0 : 2) << kind;
    EXPECT_EQ(gGraph.sprites[0].imageCount, kind == 16 ? 0 : 1) << kind;
    EXPECT_EQ(gTransition.kind, 0) << "no transition for the clearing, kind " << kind;
  }
}

TEST_F(PresentCommands, FastEffectsTurnABackgroundEffectIntoAStepEnd) {
  // With G(62) set, effect 6 returns 1 with no transition, and asks for a stop after the step.
  G(62) = 1;
  Script s;
  s.Rec(16, Bg(s, 6, "BGA"));
  EXPECT_EQ(Steps(s, 1), (std::vector<int>{1}));
  EXPECT_EQ(gTransition.kind, 0);
  EXPECT_EQ(gGamemain.stopAfterStep, 1);
}

TEST_F(PresentCommands, SprNamesSetKeepAndEmptySlots) {
  gGraph.spriteNames[1] = "CH2";
  gGraph.spriteNames[2] = "CH2";
  Script s;
  s.line = 7;
  // Operands: mode 0, count 3, then the names. "-" keeps CH2 in slot 1, and 0xFFFF, the empty
  // name, clears slot 2.
  s.Rec(18, Expr({B(0), B(3), s.StrOp("CH1"), s.StrOp("-"), U16(0xFFFF)}));
  Steps(s, 1);
  EXPECT_EQ(gGraph.spriteCount, 3);
  EXPECT_EQ(gGraph.spriteNames[0], "CH1");
  EXPECT_EQ(gGraph.spriteNames[1], "CH2");
  EXPECT_EQ(gGraph.spriteNames[2], "");
  EXPECT_EQ(gScript.lastSprLine, 7);
}

TEST_F(PresentCommands, ShakeDurations) {
  // The expected shakeTotal for each duration, with and without skipping; skipping halves 30 to
  // 15.
  struct Case { int duration; bool skipping; int steps; };
  for (Case c : {Case{300, false, 30}, Case{300, true, 15}, Case{15, false, 1}, Case{5, false, 2},
                 Case{0, false, 8}}) {
    SetUp();
    gGamemain.skipMode = c.skipping ? 1 : 0;  // the skip switch
    Script s;
    // Whatever the duration, the record sets shake kind 2, amplitude 10 and effectBusy 1.
    s.Rec(35, Expr({B(1), I16(0), I16(c.duration)}));
    Steps(s, 1);
    EXPECT_EQ(gMakescr.shakeTotal, c.steps) << c.duration;
    EXPECT_EQ(gMakescr.shakeKind, 2);
    EXPECT_EQ(gMakescr.shakeAmplitude, 10);
    EXPECT_EQ(gGamemain.effectBusy, 1);
  }
}

TEST_F(PresentCommands, MaskSetsAndAnEmptyNameReleases) {
  Script s;
  s.Rec(46, s.StrOp("RULE"));
  // 0xFFFF is the empty string operand, which releases both rule handles to -1.
  s.Rec(46, U16(0xFFFF));
  EXPECT_EQ(Steps(s, 1), (std::vector<int>{1}));
  EXPECT_GE(gTransition.ruleSoft, 0);
  EXPECT_EQ(InterpreterStep(0), 1);
  EXPECT_EQ(gTransition.ruleSoft, -1);
  EXPECT_EQ(gTransition.ruleImage, -1);
}

TEST_F(PresentCommands, MfadeDoesNothingWhileSkipping) {
  for (int skipping : {0, 1}) {
    SetUp();
    gGamemain.skipMode = skipping;
    Script s;
    s.Rec(86, Expr({I16(500), s.StrOp("RULE")}));
    // While skipping, the record returns 0 and starts no transition; otherwise it returns 1 with
    // transition kind 126.
    EXPECT_EQ(Steps(s, 1), (std::vector<int>{skipping ? 0 : 1}));
    EXPECT_EQ(gTransition.kind, skipping ? 0 : 126);
  }
}

TEST_F(PresentCommands, SetSprModes) {
  // Each case gives the mode, the 16-bit values and the first S register written. Mode 0 starts at
  // S73 with three values but at S70 with one. A value of 0x7FFF is stored as -1.
  struct Case { int mode; std::vector<int> values; int first; };
  for (const Case& c : {Case{0, {1, 0x7FFF, 3}, 73}, Case{1, {4, 5}, 56}, Case{2, {9, 8, 7, 6, 5}, 170},
                        Case{0, {11}, 70}}) {
    SetUp();
    // Every register starts at -1, so the checks on either side of the written range catch any
    // stray write.
    for (int i = 0; i < 1000; ++i) S(i) = -1;
    Script s;
    // The mode byte and the count byte come first, then one 16-bit value for each count.
    Bytes ops = {static_cast<uint8_t>(c.mode), static_cast<uint8_t>(c.values.size())};
    for (int v : c.values) ops = Expr({ops, I16(v)});
    s.Rec(104, ops);
    Steps(s, 1);
    for (size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(S(c.first + static_cast<int>(i)), c.values[i] == 0x7FFF ? -1 : c.values[i]) << c.mode << " " << i;
    EXPECT_EQ(S(c.first - 1), -1);
    EXPECT_EQ(S(c.first + static_cast<int>(c.values.size())), -1);
  }
  // R brings back the presets; an unknown mode writes nothing.
  SetUp();
  S(57) = 99;
  S(171) = 3;
  Script s;
  // Mode 3 restores the presets checked below (S57 to 0, S171 to 255); the mode 7 record after it
  // changes nothing.
  s.Rec(104, {3});
  s.Rec(104, {7, 1, 5, 0});
  Steps(s, 2);
  EXPECT_EQ(S(57), 0);
  EXPECT_EQ(S(171), 255);
}

TEST_F(PresentCommands, CommandsThatForceTheNextStep) {
  Picture("OBJ", 4, 4, 0xFFFFFFFF);
  struct Case { const char* what; int kind; Bytes ops; int forced; };
  Script names;
  // The names are added to this script's string table; each case copies the script so that obj and
  // ch1 refer to valid strings.
  const Bytes obj = names.StrOp("OBJ"), ch1 = names.StrOp("CH1");
  const std::vector<Case> cases = {
      {"OBJ_SET", 59, Expr({B(3), obj, I16(5), I16(6), B(0)}), 1},
      {"OBJ_DEL", 60, {255}, 1},
      {"CHAR", 87, Expr({B(2), ch1, I16(30), I16(0)}), 1},
      {"DEL_CHAR", 88, {2}, 1},
      {"POS_SPR", 85, Expr({B(0), I16(1), I16(2), I16(3)}), 1},
      {"TRANS_SPR", 93, {0, 128}, 1},
      {"ZOOM_SPR", 94, Expr({B(0), I16(150), I16(0)}), 1},
      {"FACE 0", 71, Expr({B(0), U16(0xFFFF)}), 1},
      {"BGZOOM 0 ms", 99, Expr({I16(2000), I16(0), I16(10), I16(10)}), 1},
      {"BGZOOM 500 ms", 99, Expr({I16(2000), I16(500), I16(10), I16(10)}), 0},
  };
  for (const Case& c : cases) {
    SetUp();
    // SetUp creates only the five standard pictures, so OBJ has to be made again for each case.
    Picture("OBJ", 4, 4, 0xFFFFFFFF);
    Script s = names;
    s.Rec(c.kind, c.ops);
    // Every record returns 0. Only BGZOOM with a 500 ms duration leaves forcedSteps at 0.
    EXPECT_EQ(Steps(s, 1), (std::vector<int>{0})) << c.what;
    EXPECT_EQ(gGamemain.forcedSteps, c.forced) << c.what;
  }
}

TEST_F(PresentCommands, ObjectsFromRecordsAndVariables) {
  Picture("OBJ", 4, 4, 0xFFFFFFFF);
  gScript.vars.v[1] = 5;
  Script s;
  // The name "obj" is stored upper-cased. Object 3's slot gets 2, -5 and 6 in S224 to S226.
  s.Rec(59, Expr({B(3), s.StrOp("obj"), I16(-5), I16(6), B(9)}));
  // OBJ V1,21,S233 ; OBJ 40,1,2 (no such object)
  s.Rec(73, Expr({B(3), U16(varref::kV + 1), U16(55100 + 21), U16(varref::kS + 233)}));
  s.Rec(73, Expr({B(3), U16(55100 + 40), U16(55100 + 1), U16(55100 + 2)}));
  // S233 is set after the record is assembled but before it runs, so S242 is read as 77 when the
  // record executes.
  S(233) = 77;
  Steps(s, 3);
  EXPECT_EQ(gGraph.objects[3].name, "OBJ");
  EXPECT_EQ(S(200 + 24), 2);
  EXPECT_EQ(S(201 + 24), -5);
  EXPECT_EQ(S(202 + 24), 6);
  EXPECT_EQ(S(241), 21);
  EXPECT_EQ(S(242), 77);
  EXPECT_EQ(S(521), 0);
}

// JMP empties the picture cache first, as MEMCLR does, and the layers come
// back from their names; CHAIN keeps the cache.
TEST_F(PresentCommands, JmpEmptiesThePictureCacheAndChainKeepsIt) {
  // Searches the first count names of the picture cache for the given name.
  auto cached = [](const std::string& name) {
    const ImageCacheState& c = gGraph.cache;
    return std::find(c.name, c.name + c.count, name) != c.name + c.count;
  };
  for (int sub : {0, 1}) {
    SetUp();
    Script next;
    next.Rec(2);
    Library()["NEXT"] = next.Finish();
    Script s;
    s.Rec(16, Bg(s, 0, "BGB"));
    s.Rec(16, Bg(s, 0, "BGA"));
    // Sub 0 and sub 1 both load NEXT (the lower-case name finds it); the checks below differ in
    // whether BGB stays cached.
    s.Rec(26, Expr({B(sub), s.StrOp("next")}));
    gScriptHooks.clearPictureMemory = ClearPictureMemory;  // as ConnectUnits does
    Steps(s, 3);
    // The hooks are reset so later tests do not call ClearPictureMemory.
    gScriptHooks = ScriptHooks{};
    EXPECT_EQ(gScript.slots[0].name, "NEXT") << sub;
    EXPECT_EQ(cached("BGB"), sub == 1) << sub;
    EXPECT_TRUE(cached("BGA")) << sub;
    EXPECT_EQ(gGraph.bg.name, "BGA") << sub;
    EXPECT_GE(gGraph.bg.image, 0) << sub;
  }
}

// BRING counts 256 for the natural size and 64 a step; the slots keep it as
// ZOOM_SPR's percentage, the natural size as 0.
TEST_F(PresentCommands, BringSetsZoomsAndSpeed) {
  Script s;
  // Speed 2, S52 = 3, then steps 1, 3 and 0. 256 + 64 = 320 is 125%, 256 + 3 * 64 = 448 is 175%,
  // and 0 stays 0, the natural size.
  s.Rec(43, {2, 3, 1, 3, 0});
  // The second BRING sets speed 0 and puts every rule-mode sprite back to 0.
  s.Rec(43, {0, 0});
  Steps(s, 1);
  EXPECT_EQ(gGraph.zoomSpeed, 2);
  EXPECT_EQ(S(52), 3);
  EXPECT_EQ(gGraph.sprites[0].zoomPercent, 125);
  EXPECT_EQ(gGraph.sprites[1].zoomPercent, 175);
  EXPECT_EQ(gGraph.sprites[2].zoomPercent, 0);
  InterpreterStep(0);
  EXPECT_EQ(gGraph.zoomSpeed, 0);
  for (int k = 0; k < kRuleModeSprites; ++k) EXPECT_EQ(gGraph.sprites[k].zoomPercent, 0) << k;
}

}  // namespace

namespace {

// SPR takes up to six names; the sixth is stored but rule mode shows five,
// in the order of the five-sprite row.
TEST_F(PresentCommands, SixSprNamesDrawFiveInTheFiveSpriteOrder) {
  const uint32_t colours[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  Script s;
  Bytes ops = {0, 6};
  for (int i = 0; i < 6; ++i) {
    const std::string name = "P" + std::to_string(i);
    Picture(name, kW, 20, colours[i]);
    ops = Expr({ops, s.StrOp(name)});
  }
  for (int i = 0; i < 15; ++i) S(70 + i) = kW / 2;
  for (int i = 0; i < 5; ++i) S(170 + i) = 255;  // opaque from the start
  S(50) = 3;  // 4, 3, 2, 1, 0: slot 0 on top
  s.Rec(18, ops);
  Steps(s, 1);
  EXPECT_EQ(gGraph.spriteCount, 6);
  EXPECT_EQ(gGraph.spriteNames[5], "P5");
  ComposeScreen();
  // The bottom-centre pixel shows which sprite is on top; alpha is masked off before comparing.
  EXPECT_EQ(Screen(kW / 2, kH - 1) & 0xFFFFFF, colours[0] & 0xFFFFFF);
  S(50) = 4;  // natural order: slot 4 on top
  ComposeScreen();
  EXPECT_EQ(Screen(kW / 2, kH - 1) & 0xFFFFFF, colours[4] & 0xFFFFFF);
}

}  // namespace
