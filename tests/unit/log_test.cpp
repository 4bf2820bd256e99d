// The backlog: display lines from the records, the backlog screen's rows,
// voices, knob and scrolling, and stepping back through the records.
#include <gtest/gtest.h>

#include "graphics_test_util.h"
#include "platform/text_codec.h"
#include "screens/layout.h"
#include "screens/log.h"
#include "text/text.h"
#include "text/win.h"

namespace {

std::string J(const char* utf8) { return kit::Sjis(utf8); }

BacklogRecord Rec(const std::string& text, const std::string& speaker, const std::string& background = "",
                  const std::string& sprites = "") {
  BacklogRecord r;
  r.text = text;
  r.speaker = speaker;
  r.background = background;
  r.sprites = sprites;
  return r;
}

TEST(BuildBacklogLines, NamesGapsAndTheLineStartRule) {
  struct Case {
    const char* what;
    BacklogRecord record;
    int gap;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"exactly w bytes make one line", Rec(J("あいうえお"), ","), 0, {J("あいうえお")}},
      {"w + 1 bytes make two", Rec(J("あいうえお") + "a", ","), 0, {J("あいうえお"), "a"}},
      {"a barred character stays on the line before", Rec(J("あいうえお。か"), ","), 0,
       {J("あいうえお。"), J("か")}},
      {"no character is cut in two", Rec("a" + J("あいうえお"), ","), 0, {"a" + J("あいうえ"), J("お")}},
      {"LF ends a line", Rec(J("あい") + "\n" + J("う"), ","), 0, {J("あい"), J("う")}},
      {"codes go; an unclosed one stays", Rec("a[x]b[c", ","), 0, {"ab[c"}},
      {"gap lines, then the name and voices", Rec(J("あ"), J("太郎") + ",V1,V2"), 2,
       {"", "", ">" + J("太郎") + ",V1,V2", J("あ")}},
      {"a voice without a name", Rec(J("あ"), ",V1"), 0, {">,V1", J("あ")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildBacklogLines(&c.record, 1, 10, c.gap), c.lines) << c.what;
  }
}

class Log : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ResetPage();
    ResetWin();
    ResetLog();
    ResetLayout();
    gLayout.blogDarkAlpha = 128;  // no base picture needed
    gLayout.blogExit = Rect16{0, 40, 10, 48};
  }
  void TearDown() override {
    ResetLog();
    ResetLayout();
    ResetWin();
    ResetPage();
    GraphicsTest::TearDown();
  }
  static void Part(int index, int w, int h, uint32_t colour) {
    int soft = kit::CreateSoftImage(w, h);
    std::fill(kit::SoftImagePixels(soft), kit::SoftImagePixels(soft) + w * h, colour);
    gWin.backlogParts[index].soft = soft;
  }
  static void Add(const BacklogRecord& r) { gPage.backlog[gPage.backlogCount++] = r; }
  static void Pointer(int x, int y) {
    gGamemain.mouseX = x;
    gGamemain.mouseY = y;
    BacklogHitTest();
  }
  static uint32_t Text(int x, int y) {
    int w = 0, h = 0;
    kit::GetSoftImageSize(gLog.screen.text.soft, &w, &h);
    return kit::SoftImagePixels(gLog.screen.text.soft)[y * w + x];
  }
  static std::vector<std::string> Voices() { return gLog.screen.rowVoices; }
};

// Six display lines in four rows of 10: the knob runs from 5 to 35 in a
// column at x 40, the up button at y 0, the down button at 40.
TEST_F(Log, TheScreenScrollsByWheelButtonsAndKnob) {
  GameConfig& c = gGlobal.config;
  c.charPitch = 20;
  c.backlogTextWidth = 200;
  c.backlogTextHeight = 60;
  c.backlogLinePitch = 10;
  c.backlogBarX = 40;
  c.backlogKnobTop = 5;
  c.backlogKnobBottom = 35;
  c.backlogDownY = 40;
  c.backlogVoiceX = 50;
  Part(2, 8, 5, 0xFF00FF00);   // sys_bl_up1: the column width and button height
  Part(1, 8, 4, 0xFFFFFFFF);   // sys_bl_cur
  Part(6, 6, 6, 0xFF0000FF);   // sys_bl_vr1
  Part(10, 4, 2, 0xFFFF0000);  // sys_bl_line
  Add(Rec("a", "N1,VA,VB"));
  Add(Rec("b", ","));
  Add(Rec("c\nd", "N2,VC"));
  gScript.vars.s[sreg::kPlayMode] = 1;
  OpenBacklog();
  ASSERT_EQ(gGamemain.systemScreen, 2);
  EXPECT_EQ(gLog.screen.rows, 4);
  // Newest at the bottom: b, N2 on row 1 (no separator there), c, d.
  EXPECT_EQ(Voices(), (std::vector<std::string>{"", "VC", "", ""}));
  EXPECT_EQ(Text(0, 16), 0u);
  EXPECT_EQ(gLog.screen.knobOffset, 30);
  BacklogWheel(1);  // towards the screen: older
  EXPECT_EQ(gLog.screen.position, 2);
  EXPECT_EQ(Voices(), (std::vector<std::string>{"", "", "VC", ""}));
  EXPECT_EQ(Text(0, 26), 0xFFFF0000u);  // the name on row 2: the separator a row above
  BacklogWheel(10);
  EXPECT_EQ(gLog.screen.position, 3);  // the oldest line on top, no further
  EXPECT_EQ(Voices(), (std::vector<std::string>{"VA", "VB", "", "VC"}));
  EXPECT_EQ(gLog.screen.knobOffset, 0);
  BacklogWheel(-10);
  EXPECT_EQ(gLog.screen.position, 1);

  // The knob dragged to the top, then to the bottom.
  Pointer(42, 20);
  EXPECT_EQ(gLog.screen.hit, 3);
  BacklogClick(1);
  Pointer(42, 0);
  EXPECT_EQ(gLog.screen.position, 3);
  Pointer(42, 47);
  EXPECT_EQ(gLog.screen.position, 1);
  BacklogRelease(1);
  Pointer(42, 2);
  EXPECT_EQ(gLog.screen.hit, 1);

  // Held up and down buttons move a line a frame.
  gGamemain.buttons = 1;
  BacklogFrame();
  BacklogFrame();
  EXPECT_EQ(gLog.screen.position, 3);
  Pointer(42, 42);
  EXPECT_EQ(gLog.screen.hit, 2);
  for (int i = 0; i < 5; ++i) BacklogFrame();
  EXPECT_EQ(gLog.screen.position, 1);

  Pointer(52, 12);  // the voice button of row 1
  EXPECT_EQ(gLog.screen.hit, 11);
  Pointer(5, 44);
  EXPECT_EQ(gLog.screen.hit, 4);
  BacklogClick(2);
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_FALSE(gLog.screen.open);
}

TEST_F(Log, SteppingBackShowsEachRecordsSceneAndComesBackToThePresent) {
  for (const char* name : {"BG0", "BG1", "BG2", "NOW"}) Picture(name, kW, kH, 0xFF102030);
  Picture("CHA", 8, 8, 0xFFFFFFFF);
  Picture("CHB", 8, 8, 0xFFFFFFFF);
  // No records: stepping back starts, and the next turn forward ends it.
  gGamemain.waitKind = 1;
  SetBackground("NOW", -1);
  OpenWindowBacklog();
  EXPECT_EQ(gGamemain.systemScreen, 3);
  WindowBacklogWheel(-1);
  EXPECT_EQ(gGamemain.systemScreen, 0);

  Add(Rec("a", "N1,", "BG0", "CHA,CHB,17"));
  Add(Rec("b", "N2,", "BG1,512,2560,1280"));
  Add(Rec("c", "N3,", "BG2"));
  gPage.lastSprLine = 40;
  OpenWindowBacklog();
  EXPECT_EQ(gGraph.bg.name, "BG2");
  EXPECT_EQ(gPage.speakerName, "N3");
  WindowBacklogWheel(1);
  EXPECT_EQ(gGraph.bg.name, "BG1");
  EXPECT_EQ(S(sreg_graph::kZoomState), 2);
  EXPECT_EQ(S(sreg_graph::kZoomFactor), 512);
  WindowBacklogWheel(5);  // no further than the oldest
  EXPECT_EQ(gLog.window.step, 3);
  EXPECT_EQ(gGraph.bg.name, "BG0");
  EXPECT_EQ(S(sreg_graph::kZoomState), 0);
  EXPECT_EQ(gGraph.spriteCount, 2);
  EXPECT_EQ(gGraph.spriteNames[1], "CHB");
  EXPECT_EQ(gPage.lastSprLine, 17);
  WindowBacklogClick(1);
  WindowBacklogClick(1);
  EXPECT_EQ(gGraph.bg.name, "BG2");
  EXPECT_EQ(gGamemain.systemScreen, 3);
  WindowBacklogClick(1);  // past the newest: the present
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_EQ(gGraph.bg.name, "NOW");
  EXPECT_EQ(gGraph.spriteCount, 0);
  EXPECT_EQ(gPage.lastSprLine, 40);
  EXPECT_EQ(gPage.speakerShown, 0);
  EXPECT_EQ(gGamemain.waitKind, 1);
}

}  // namespace
