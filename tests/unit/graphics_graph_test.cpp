// The picture cache, backgrounds, overlay, rule image and rebuilding.
#include "tests/unit/graphics_test_util.h"
#include "interpreter/script.h"

namespace {

const std::string kMissing = " \x82\xAA\x82\xC8\x82\xA2";  // " がない"

using GraphTest = GraphicsTest;

// A lookup ignores case: "a" fills the slot and "A" returns the same handle without a second load.
// A name with no picture returns -1 and writes a report of "GRA:", the name as requested, then
// kMissing.
TEST_F(GraphTest, CachedPictureIsNotLoadedAgain) {
  Picture("A", 2, 2, 0xFF112233);
  int w = 0, h = 0;
  const int first = LoadCachedImage("a", &w, &h);
  ASSERT_GE(first, 0);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(LoadCachedImage("A"), first);
  EXPECT_EQ(FakeLoads(), 1);
  EXPECT_EQ(LoadCachedImage("NOPE"), -1);
  EXPECT_EQ(gGraph.lastReport, "GRA:NOPE" + kMissing);
}

// Fifty loads fill the cache. The cursor at 0 shows it has wrapped back to the start.
TEST_F(GraphTest, EvictionByCount) {
  for (int i = 0; i < 51; ++i) Picture("P" + std::to_string(i), 1, 1, 0xFF000000u + i);
  for (int i = 0; i < 50; ++i) LoadCachedImage("P" + std::to_string(i));
  EXPECT_EQ(gGraph.cache.count, 50);
  EXPECT_EQ(gGraph.cache.cursor, 0);
  // A 51st picture makes room by dropping an entry rather than growing past fifty.
  LoadCachedImage("P50");
  // The first entry is removed, the cursor's (formerly the second) replaced.
  EXPECT_EQ(gGraph.cache.count, 49);
  EXPECT_EQ(gGraph.cache.name[0], "P50");
  const int loads = FakeLoads();
  LoadCachedImage("P2");
  LoadCachedImage("P49");
  // There are no new loads, so P2 and P49 are still cached after the eviction.
  EXPECT_EQ(FakeLoads(), loads);
  LoadCachedImage("P1");
  LoadCachedImage("P0");
  // There are exactly two new loads, so both P0 and P1 left the cache when P50 arrived.
  EXPECT_EQ(FakeLoads(), loads + 2);
}

// A 2048 x 1024 picture at four bytes a pixel is 8192 KB.
TEST_F(GraphTest, EvictionByBudget) {
  G(64) = 1;  // 20000 KB
  ASSERT_EQ(ImageCacheBudgetKB(), 20000);
  for (int i = 0; i < 4; ++i) Picture("BIG" + std::to_string(i), 2048, 1024, 0xFF000000);  // 8192 KB each
  for (int i = 0; i < 3; ++i) LoadCachedImage("BIG" + std::to_string(i));
  // The total is 24576 KB, above the 20000 KB budget, yet all three pictures stay while they are
  // being loaded.
  EXPECT_EQ(gGraph.cache.totalKB, 3 * 8192);
  // The next load drops the oldest entry before BIG3 is added, so the count stays at three and
  // BIG1 becomes the first entry.
  LoadCachedImage("BIG3");
  EXPECT_EQ(gGraph.cache.count, 3);
  EXPECT_EQ(gGraph.cache.totalKB, 3 * 8192);
  EXPECT_EQ(gGraph.cache.name[0], "BIG1");
  EXPECT_EQ(gGraph.cache.name[2], "BIG3");
}

TEST_F(GraphTest, ColourAndNegativeEffects) {
  Picture("C", 1, 1, 0x80C86432);  // r 200, g 100, b 50
  struct Case {
    int32_t colour, negative;
    uint32_t want;
  };
  // The top byte picks the mode, and in filter mode each channel becomes channel * factor >> 8:
  // 200 * 255 >> 8 = 199 and 100 * 128 >> 8 = 50. With negative 1 each level is inverted, 255 -
  // 200 = 55 = 0x37, and the alpha byte 0x80 is kept in every case.
  const Case cases[] = {
      {0x01FF8080, 0, 0x80C73219},  // filter: 199, 50, 25
      {0x00FFE0C0, 0, 0x80736557},  // tinted grey 116: 115, 101, 87
      {0x05FF8080, 0, 0x80C86432},  // other modes leave the pixels
      {0, 1, 0x80379BCD},
      {0, 2, 0x80C86432},
  };
  for (const Case& c : cases) {
    S(15) = c.colour;
    S(26) = c.negative;
    const int soft = LoadCachedImage("C");
    ASSERT_GE(soft, 0);
    EXPECT_EQ(kit::SoftImagePixels(soft)[0], c.want) << std::hex << c.colour << " " << c.negative;
    // The effected copy is filed as the last entry under "$$$$$", not under "C".
    EXPECT_EQ(gGraph.cache.name[gGraph.cache.count - 1], "$$$$$");
  }
  // With an effect every request loads again; a change of effect flushes.
  const int loads = FakeLoads();
  LoadCachedImage("C");
  EXPECT_EQ(FakeLoads(), loads + 1);
  S(26) = 0;
  LoadCachedImage("C");
  // After the effect is switched off, only the plain "C" entry is left.
  EXPECT_EQ(gGraph.cache.count, 1);
}

TEST_F(GraphTest, ColourBackgrounds) {
  struct Case {
    std::string name;
    uint32_t want;
  };
  // Each hex digit d becomes d << 4, so "FFF" gives 0xF0 per channel. The lower-case prefix is
  // accepted. The fourth digit of "s80f1" has no visible effect on a background, which stays fully
  // opaque.
  const Case cases[] = {{"S000", 0xFF000000}, {"SFFF", 0xFFF0F0F0}, {"SXYZ", 0xFFFFFFFF},
                        {"s80f1", 0xFF8000F0}};
  for (const Case& c : cases) {
    SetBackground(c.name, -1);
    ComposeScreen();
    EXPECT_EQ(Screen(10, 10), c.want) << c.name;
  }
  // Three characters make an image name.
  SetBackground("SAB", -1);
  EXPECT_EQ(gGraph.lastReport, "GRA:SAB" + kMissing);
  ComposeScreen();
  EXPECT_EQ(Screen(10, 10), 0xFF000000u);
  // An empty name records the name, changes nothing else and starts nothing.
  SetBackground("SFFF", -1);
  SetBackground("", 1);
  EXPECT_EQ(gGraph.bg.name, "");
  EXPECT_EQ(gTransition.kind, 0);
  ComposeScreen();
  EXPECT_EQ(Screen(10, 10), 0xFFF0F0F0u);
}

// The rule lists the base, an empty entry and the part at (5, 6). The 2 x 2 part therefore covers
// x 5..6 and y 6..7, and the base shows at x 4.
TEST_F(GraphTest, ComposedBackgroundAndOverlay) {
  Picture("BASE", kW, kH, 0xFF0000FF);
  Picture("PART", 2, 2, 0xFF00FF00);
  Rule(1, "#ROOM", {"base", "", "part,5,6"});
  SetBackground("#room", -1);
  ComposeScreen();
  EXPECT_EQ(Screen(4, 6), 0xFF0000FFu);
  EXPECT_EQ(Screen(5, 6), 0xFF00FF00u);
  EXPECT_EQ(Screen(6, 7), 0xFF00FF00u);
  // Only the "part" entry is counted. The base and the empty entry are not.
  EXPECT_EQ(gGraph.bg.partCount, 1);

  SetBackground("#NONE", -1);
  EXPECT_EQ(gGraph.lastReport, "GRA:#NONE" + kMissing);

  SetBackground("S000", -1);
  SetOverlay("S8008", -1);  // (128, 0, 0) at alpha 128 over black
  ComposeScreen();
  // The overlay's red 128 at alpha 128 over black gives 128 * 128 >> 8 = 64, which is 0x40.
  EXPECT_EQ(Screen(1, 1), 0xFF400000u);
  SetOverlay("OFF", -1);
  ComposeScreen();
  EXPECT_EQ(Screen(1, 1), 0xFF000000u);
}

TEST_F(GraphTest, BackgroundZoomShowsItsPointAtTheCentre) {
  std::vector<uint32_t> px(32 * 24);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) px[y * 32 + x] = 0xFF000000u | (y << 8) | x;
  FakePictures()["WIDE"] = FakePicture{32, 24, px};
  SetBackgroundZoom(2000, 0, 16, 12);
  // S(150) tracks the zoom: 1 after the zoom command, 2 once a background takes it, 3 after zoom
  // 0, and 0 after the next background.
  EXPECT_EQ(S(150), 1);
  SetBackground("WIDE", -1);
  EXPECT_EQ(S(150), 2);
  ComposeScreen();
  // Twice the size with (16, 12) at (32, 24): screen (x, y) shows (x / 2, y / 2).
  EXPECT_EQ(Screen(0, 0), 0xFF000000u);
  // Screen (33, 25) maps to picture (16, 12), giving green 0x0C and blue 0x10. Screen (63, 47)
  // maps to (31, 23), giving 0x17 and 0x1F.
  EXPECT_EQ(Screen(33, 25), 0xFF000C10u);
  EXPECT_EQ(Screen(63, 47), 0xFF00171Fu);
  // BGZOOM 0 keeps the zoom until the next background command.
  SetBackgroundZoom(0, 0, 0, 0);
  EXPECT_EQ(S(150), 3);
  ComposeScreen();
  EXPECT_EQ(Screen(33, 25), 0xFF000C10u);
  SetBackground("WIDE", -1);
  EXPECT_EQ(S(150), 0);
  ComposeScreen();
  // With no zoom, screen (17, 13) shows picture pixel (17, 13) directly.
  EXPECT_EQ(Screen(17, 13), 0xFF000D11u);
}

// Rebuilding the layer images leaves the rule image handle valid, and the background still
// composes afterwards. An empty rule name resets both rule handles to -1.
TEST_F(GraphTest, RebuildKeepsTheSceneAndTheMask) {
  Picture("BG", kW, kH, 0xFF204060);
  Picture("MASK", kW, kH, 0xFF808080);
  SetBackground("BG", -1);
  SetRuleImage("mask");
  ASSERT_GE(gTransition.ruleImage, 0);
  RebuildLayerImages(1);
  EXPECT_GE(gTransition.ruleImage, 0);
  ComposeScreen();
  EXPECT_EQ(Screen(3, 3), 0xFF204060u);
  SetRuleImage("");
  EXPECT_EQ(gTransition.ruleSoft, -1);
  EXPECT_EQ(gTransition.ruleImage, -1);
}

}  // namespace

#include "graphics/rules.h"

namespace {

// Without a hook, "#" entries come from the rule tables built at start-up.
TEST_F(GraphTest, RuleTablesFeedComposedBackgrounds) {
  Picture("BASE", kW, kH, 0xFF0000FF);
  Picture("PART", 2, 2, 0xFF00FF00);
  ResetRules();
  // The block from "#RULE_BG" to "#END" defines "#HALL" as BASE with PART at (3, 4).
  ExpandRuleScript({"#RULE_BG", "#HALL", "BASE", "PART,3,4", "#END"}, kRuleBackgrounds);
  // With the hook cleared, the lookup has to use the tables built by ExpandRuleScript.
  gGraph.hooks.ruleLines = nullptr;
  SetBackground("#hall", -1);
  ComposeScreen();
  EXPECT_EQ(Screen(3, 4), 0xFF00FF00u);
  EXPECT_EQ(Screen(2, 4), 0xFF0000FFu);
  // The rules are reset again so that "#HALL" does not carry over into later tests.
  ResetRules();
}

}  // namespace
