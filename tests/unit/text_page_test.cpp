// The page: names, the half-width grid and its line-start rules, appear
// counters and effects, pages into backlog records, text into soft images.
// Cells are made by hand (solid white with a full halo) so that every drawn
// rectangle is exact and no font is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "sound/sound_commands.h"
#include "text/text.h"
#include "text/win.h"

namespace {

std::string J(const char* utf8) { return kit::Sjis(utf8); }

struct Box {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // x1 <= x < x2; all 0 when nothing was drawn
  bool operator==(const Box&) const = default;
};

class TextPage : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ResetKit();
    ResetText();
    ResetPage();
    ResetWin();
    ResetScript();
    ResetGamemain();
    ResetGlobal();
    ResetMakescr();
    // Font size 8: cells of 20 x 30, every one solid.
    gText.fontSize = 8;
    CellSizeFor(8, &gText.cellWidth, &gText.cellHeight, &gText.glyphBytes);
    gText.fontset.assign(kFontsetHeaderBytes + static_cast<size_t>(kGlyphCells) * gText.glyphBytes, 255);
    PrepareHiragana(0);
    S(16) = 60;
    S(190) = 20;  // LineChars
    S(191) = 4;   // TextRows
    S(192) = 24;  // PitchX
    S(193) = 30;  // PitchY
    S(14) = 1;
    G(61) = 1;  // instant text unless a test sets a speed
    gGamemain.gameState = 1;
  }
  void TearDown() override {
    ResetPage();
    ResetWin();
    ResetText();
    kit::ResetKit();
  }
  static void Show(const std::string& line) {
    gPage.pendingLine = line;
    ShowTextLine();
  }
  static void Speed(int speed) {
    gGlobal.configItems[81].kind = 1;
    G(58) = speed;
  }
  static void Screen(int w, int h) {
    kit::SetScreenMode(w, h, 32, 60);
    kit::ClearDrawTarget();
  }
  // The rectangle of pixels that are not black.
  static Box Drawn() {
    const uint32_t* p = kit::BackBufferPixels();
    int w = kit::BackBufferWidth(), h = kit::BackBufferHeight();
    Box b{w, h, 0, 0};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if ((p[y * w + x] & 0xFFFFFF) == 0) continue;
        b.x1 = std::min(b.x1, x);
        b.y1 = std::min(b.y1, y);
        b.x2 = std::max(b.x2, x + 1);
        b.y2 = std::max(b.y2, y + 1);
      }
    }
    return b.x2 == 0 ? Box{} : b;
  }
  // Where the glyph of the n-th character went, in columns and rows.
  static std::pair<int, int> Place(int n) {
    const MessageGlyph& g = gPage.glyphs[n];
    return {g.x * 2 / S(192), (g.y - 12) / S(193)};
  }
};

TEST_F(TextPage, NamesReplaceBothPlaceholders) {
  gGlobal.playerNames[1] = J("太郎");
  gGlobal.playerNames[0] = "$0";  // a name that reads like a placeholder is put in once
  struct Case { const char* in; const char* out; };
  const Case cases[] = {
      {"＄１さん", "太郎さん"},
      {"$1さん", "太郎さん"},
      {"＄１と$1", "太郎と太郎"},
      {"$0!", "$0!"},
      {"＄２", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteNames(J(c.in)), J(c.out)) << c.in;
}

TEST_F(TextPage, LineStartRulesOnTheGrid) {
  gGlobal.config.continuationIndent = 1;
  struct Case {
    const char* what;
    std::string line;
    int index;                 // character to look at
    std::pair<int, int> place; // its column and row
  };
  const std::string i18 = [] {
    std::string s;
    for (int i = 0; i < 18; ++i) s += J("い");
    return s;
  }();
  const Case cases[] = {
      {"あ before 。 and more text goes to the next row", i18 + J("あ。うえ"), 18, {2, 1}},
      {"and the 。 follows it", i18 + J("あ。うえ"), 19, {4, 1}},
      {"a closing 。 at the very end hangs in column 40", i18 + J("い。"), 19, {40, 0}},
      {"any other last character wraps", i18 + J("いう"), 19, {2, 1}},
      {"a barred 。 in the row's last place stays there, though 」 follows", i18 + J("。」うえ"), 18, {38, 0}},
      {"and the 」 after it goes down, only the last character may hang", i18 + J("。」うえ"), 19, {2, 1}},
      {"。」 ending the text: the 」 hangs in column 40", i18 + J("。」"), 19, {40, 0}},
      {"a page opening with a bracket is not indented", J("「あ"), 0, {0, 0}},
      {"any other page is", J("あ"), 0, {2, 0}},
  };
  for (const Case& c : cases) {
    ClosePage();
    Show(c.line);
    ASSERT_GT(gPage.glyphCount, c.index) << c.what;
    EXPECT_EQ(Place(c.index), c.place) << c.what;
  }
}

TEST_F(TextPage, OneByteCharactersTakeOneColumnAndCodesLeaveTheBacklog) {
  S(sreg::kPlayMode) = 1;
  Show("AB[x]" + J("あ"));
  ASSERT_EQ(gPage.glyphCount, 6);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Place(i), std::make_pair(i, 0)) << i;
  EXPECT_EQ(Place(5), std::make_pair(5, 0));
  Show(J("い"));
  EXPECT_EQ(Place(6), std::make_pair(0, 1));  // the next line starts a row
  ClosePage();
  ASSERT_EQ(gPage.backlogCount, 1);
  EXPECT_EQ(gPage.backlog[0].text, "AB" + J("あ") + "\n" + J("い"));
  EXPECT_EQ(gPage.glyphCount, 0);
  EXPECT_TRUE(gPage.lines.empty());
}

TEST_F(TextPage, VoiceMarksBecomeTheRecordsVoices) {
  S(sreg::kPlayMode) = 1;
  SetSpeakerName(J("太郎"), 0xFFFFFF);
  gSoundCommands.pageVoiceName = "V";  // the CV command's voice comes first
  Show("[cv A]" + J("はい"));
  Show("[cv B]");
  Show(J("いいえ"));
  ClosePage();
  ASSERT_EQ(gPage.backlogCount, 1);
  EXPECT_EQ(gPage.backlog[0].text, J("はい") + "\n" + J("いいえ"));
  EXPECT_EQ(gPage.backlog[0].speaker, J("太郎") + ",V,A,B");
  // Outside play nothing is recorded.
  S(sreg::kPlayMode) = 0;
  Show(J("はい"));
  ClosePage();
  EXPECT_EQ(gPage.backlogCount, 1);
}

TEST_F(TextPage, RecordsKeepTheSceneBehindThePage) {
  ResetGraph();
  S(sreg::kPlayMode) = 1;
  gPage.sceneSource = BacklogScene;
  gGraph.bg.name = "BG01";
  Show("a");
  ClosePage();
  gGraph.spriteCount = 2;
  gGraph.spriteNames[0] = "#AYA";
  gGraph.spriteNames[1] = "#KEN";
  gPage.lastSprLine = 17;
  S(sreg_graph::kZoomState) = 2;
  S(sreg_graph::kZoomFactor) = 512;
  S(sreg_graph::kZoomTargetX) = 2560;
  S(sreg_graph::kZoomTargetY) = 1280;
  Show("b");
  ClosePage();
  ASSERT_EQ(gPage.backlogCount, 2);
  EXPECT_EQ(gPage.backlog[0].background, "BG01");
  EXPECT_EQ(gPage.backlog[0].sprites, "");
  EXPECT_EQ(gPage.backlog[1].background, "BG01,512,2560,1280");
  EXPECT_EQ(gPage.backlog[1].sprites, "#AYA,#KEN,17");
  ResetGraph();
}

TEST_F(TextPage, TheBacklogDropsFiftyAfterThreeHundred) {
  S(sreg::kPlayMode) = 1;
  for (int i = 0; i <= kBacklogLimit; ++i) {
    Show("p" + std::to_string(i));
    ClosePage();
  }
  EXPECT_EQ(gPage.backlogCount, kBacklogLimit + 1 - kBacklogDrop);
  EXPECT_EQ(gPage.backlog[0].text, "p50");
  EXPECT_EQ(gPage.backlog[gPage.backlogCount - 1].text, "p300");
}

TEST_F(TextPage, SpeakerStaysUntilTheNextLineUnlessThePlateHidesIt) {
  for (int plate = 0; plate <= 1; ++plate) {
    gGlobal.config.namePlate = plate;
    SetSpeakerName(J("花子"), 0xFFFFFF);
    Show(J("あ"));
    ClosePage();
    EXPECT_EQ(gPage.speakerShown, plate ? 0 : 2) << plate;
    Show(J("い"));
    EXPECT_EQ(gPage.speakerShown, 0) << plate;
  }
}

TEST_F(TextPage, SpeakerNameIsCentredWhenAsked) {
  gGlobal.config.speakerImageWidth = 140;
  gGlobal.config.speakerImageHeight = 30;
  for (int centred = 0; centred <= 1; ++centred) {
    gGlobal.config.speakerCentring = centred;
    SetSpeakerName(J("花子"), 0x00FF00);
    const uint32_t* px = kit::SoftImagePixels(gPage.speakerSoft);
    int first = -1;
    for (int x = 0; x < 140 && first < 0; ++x) {
      if (px[5 * 140 + x] != 0) first = x;
    }
    // 140 / 2 - 4 bytes x 24 / 4 - 24 / 2 = 34
    EXPECT_EQ(first, centred ? 34 : 0) << centred;
    EXPECT_EQ(px[5 * 140 + first], 0xFF00FF00u);
    EXPECT_GE(gPage.speakerImage, 0);
  }
}

TEST_F(TextPage, CountersRevealAtTheTextSpeed) {
  Speed(100);
  ClosePage();  // the clock starts at 255
  Show(J("漢字"));
  ASSERT_EQ(gPage.glyphCount, 2);
  // Speed 100: each glyph falls by 33 per frame and starts 53 after the last.
  EXPECT_EQ(gPage.glyphs[0].speed, 33);
  EXPECT_EQ(gPage.glyphs[0].counter, 308);
  EXPECT_EQ(gPage.glyphs[1].counter, 361);
  EXPECT_EQ(gPage.revealStep, 33);
  Screen(640, 200);
  for (int frame = 1; frame <= 10; ++frame) DrawGlyphs(255);
  EXPECT_EQ(gPage.glyphs[0].counter, 0);
  EXPECT_EQ(gPage.glyphs[1].counter, 31);
  EXPECT_EQ(gPage.revealing, 1);
  DrawGlyphs(255);
  EXPECT_EQ(gPage.revealing, 0);
  // The click completes a page at once.
  Show(J("漢"));
  EXPECT_GT(gPage.glyphs[2].counter, 0);
  CompleteReveal();
  DrawGlyphs(255);
  EXPECT_EQ(gPage.revealing, 0);
}

TEST_F(TextPage, EffectsDrawTheirRectangles) {
  // A 20 x 30 glyph at (50, 50), counter 127 (opacity 128), except where the
  // case says 0 or 255.
  struct Case {
    int effect, counter;
    Box box;
  };
  const Case cases[] = {
      {0, 127, {50, 50, 70, 80}}, {1, 127, {50, 64, 70, 80}}, {2, 127, {50, 50, 61, 80}},
      {3, 127, {55, 58, 65, 72}}, {4, 127, {46, 43, 74, 87}}, {5, 127, {41, 36, 79, 94}},
      {6, 127, {36, 28, 84, 102}}, {3, 0, {50, 50, 70, 80}}, {6, 0, {50, 50, 70, 80}},
      {3, 255, {}},               {7, 0, {}},
  };
  for (const Case& c : cases) {
    Screen(200, 200);
    FreeGlyphs();
    gPage.revealStep = 0;
    AddGlyph(0x8ABF, 0xFFFFFF, 50, 50, 255);
    gPage.glyphs[0].counter = c.counter;
    S(23) = c.effect;
    DrawGlyphs(255);
    EXPECT_EQ(Drawn(), c.box) << "effect " << c.effect << " counter " << c.counter;
  }
}

TEST_F(TextPage, GlyphsAreTintedAndPlacedInTheTextArea) {
  Screen(200, 200);
  gMakescr.screenOriginX = 3;  // the game screen inside a wider buffer
  gMakescr.screenOriginY = 4;
  S(184) = 10;
  S(185) = 20;
  S(186) = 5;
  S(187) = 6;
  AddGlyph(0x8ABF, 0xFF8000, 0, 0, 255);
  gPage.revealStep = 0;
  DrawGlyphs(255);
  EXPECT_EQ(Drawn(), (Box{18, 30, 38, 60}));
  EXPECT_EQ(kit::BackBufferPixels()[34 * 200 + 23], 0xFFFF8000u);
}

TEST_F(TextPage, TextIntoSoftImages) {
  EXPECT_EQ(VisibleLength("abc"), 3);
  EXPECT_EQ(VisibleLength("[C F00]" + J("あ")), 2);
  EXPECT_EQ(VisibleLength(J("あ") + "[x]" + J("い")), 4);

  int soft = kit::CreateSoftImage(200, 40);
  DrawTextCentred("[C F00]" + J("あ"), 5, 24, 0xFFFFFF, soft);
  const uint32_t* px = kit::SoftImagePixels(soft);
  // Two visible bytes at pitch 24: 24 pixels wide, from x 88.
  EXPECT_EQ(px[10 * 200 + 88], 0xFFF00000u);
  EXPECT_EQ(px[10 * 200 + 87], 0u);
  EXPECT_EQ(px[10 * 200 + 107], 0xFFF00000u);
  EXPECT_EQ(px[10 * 200 + 108], 0u);

  // DrawTextInto takes S30's colour and stops before the image's edge.
  std::fill(kit::SoftImagePixels(soft), kit::SoftImagePixels(soft) + 200 * 40, 0u);
  S(30) = static_cast<int32_t>(0xFF00FF00u);
  DrawTextInto(J("ああああああああああああああああ"), 0, 0, 24, soft);
  EXPECT_EQ(px[5 * 200 + 0], 0xFF00FF00u);
  // pitch * (col + 1) / 2 reaches 200 at column 16: 16 columns = 8 characters.
  EXPECT_EQ(px[5 * 200 + 7 * 24 + 19], 0xFF00FF00u);
  EXPECT_EQ(px[5 * 200 + 8 * 24 + 1], 0u);
  kit::DeleteSoftImage(soft);
}

TEST_F(TextPage, AutoWaitFollowsAutoMode) {
  EXPECT_EQ(AutoWaitFrames(30), 30);
  gGamemain.autoMode = 3;
  EXPECT_EQ(AutoWaitFrames(30), 28);  // (30 / 15 + 5) x (3 + 1)
  EXPECT_EQ(gGamemain.autoCountdown, 28);
  // A line ends with the wait for its length unless the waits come at page ends.
  Show(J("あい"));
  EXPECT_EQ(gGamemain.autoCountdown, 20);  // LayoutIndex 5: (0 + 5) x 4
  gGlobal.config.textWaitMode = 1;
  Show(J("うえお"));
  EXPECT_EQ(gPage.charsForAuto, 6);
}

TEST_F(TextPage, LayoutLinesShowsAPageAtOnceUpToTheLastRow) {
  Speed(10);
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) lines.push_back(J("漢"));
  LayoutLines(0x00FF00, lines);
  EXPECT_EQ(gPage.glyphCount, 4);  // four rows
  for (int i = 0; i < gPage.glyphCount; ++i) {
    EXPECT_EQ(gPage.glyphs[i].counter, 0);
    EXPECT_EQ(gPage.glyphs[i].colour, 0x00FF00u);
  }
}

}  // namespace
