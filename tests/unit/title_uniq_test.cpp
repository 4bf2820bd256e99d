// The title-specific screens: meetings and the dictionary's first monster,
// its scrolling; the course screen's rules, its fade and its place on other
// screen sizes; the map screen's lines and page buttons.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics_test_util.h"
#include "interpreter/script.h"
#include "screens/title_uniq.h"
#include "script_asm.h"

using namespace asmx;

namespace {

int gAutoSaves = 0;
void CountAutoSave() { ++gAutoSaves; }

class TitleUniq : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Resize(1280, 720);
    ResetTitleUniq();
    Library().clear();
    SetScriptSource(LibrarySource);
    gAutoSaves = 0;
    gTitleUniqHooks.autoSave = CountAutoSave;
    for (const char* name : {"sys_cs_base", "sys_mp_base", "map_base1", "map_base2", "page01", "page02"})
      Picture(name, 1280, 720, 0xFF101010);
  }
  void TearDown() override {
    ResetTitleUniq();
    gTitleUniqHooks = TitleUniqHooks{};
    SetScriptSource(nullptr);
    GraphicsTest::TearDown();
  }
  static void Resize(int w, int h) {
    gGlobal.screenWidth = w;
    gGlobal.screenHeight = h;
    kit::SetScreenMode(w, h, 32, 60);
  }
  // A data script: its lines as the compiler keeps them, in the string table.
  static void Data(const std::string& name, std::vector<std::string> lines) {
    Image img;
    img.code = {0};
    img.strings = std::move(lines);
    Library()[name] = img;
  }
  static void Pointer(int x, int y) {
    gGamemain.mouseX = x;
    gGamemain.mouseY = y;
  }
  static void Click(int x, int y, int buttons = 1) {
    Pointer(x, y);
    TitleScreenClick(buttons);
  }
  static int16_t& Vr(int n) { return gScript.vars.v[n]; }
  static bool E(int n) { return ReadVariable(varref::kE + n) != 0; }
};

// ---- Dictionary ------------------------------------------------------------------

TEST_F(TitleUniq, MeetingsSetV100AndTheFlagAndAskForTheMonster) {
  Data("MON_DIC", {"#RULE_DIC", "MAX,50", ":007", "A", ":023", "B"});
  OpenMonsterDictionary(7);
  EXPECT_EQ(Vr(100), 2);
  EXPECT_TRUE(E(507));
  EXPECT_EQ(gGamemain.systemScreen, 0);
  OpenMonsterDictionary(7);
  EXPECT_EQ(Vr(100), 1);
  WriteVariable(varref::kE + 523, 1);
  OpenMonsterDictionary(0);
  EXPECT_EQ(gGamemain.systemScreen, 6);
  EXPECT_EQ(gTitleUniq.dictionary.shown, 7);  // the meeting's monster, not the fixed order's first
  // A monster whose flag would lie outside the E bank is refused: it must
  // not reach the D bank behind it.
  CloseMonsterDictionary();
  OpenMonsterDictionary(600);
  EXPECT_EQ(gScript.vars.d[100], 0);
  EXPECT_EQ(Vr(100), 1);
}

TEST_F(TitleUniq, WithoutAMeetingTheFixedOrderPicksTheFirst) {
  Data("MON_DIC", {"#RULE_DIC", "MAX,50"});
  struct Case { std::vector<int> met; int first; };
  const Case cases[] = {{{1, 10, 23}, 23}, {{1, 10}, 10}, {{50, 1}, 1}, {{}, 0}};
  for (const Case& c : cases) {
    std::memset(gScript.vars.e, 0, sizeof gScript.vars.e);  // E flags can only be set by scripts
    for (int m : c.met) WriteVariable(varref::kE + 500 + m, 1);
    OpenMonsterDictionary(0);
    EXPECT_EQ(gTitleUniq.dictionary.shown, c.first) << c.first;
    CloseMonsterDictionary();
    EXPECT_EQ(gGamemain.systemScreen, 0);
  }
}

TEST_F(TitleUniq, TheDescriptionScrollsWithinItsHeight) {
  std::vector<std::string> lines = {"#RULE_DIC", "MAX,3", ":002"};
  for (int i = 0; i < 25; ++i) lines.push_back(i == 3 ? "" : "X");  // blank lines count
  lines.push_back(":003");
  lines.push_back("Y");
  Data("MON_DIC", lines);
  OpenMonsterDictionary(2);
  OpenMonsterDictionary(0);
  DictionaryState& d = gTitleUniq.dictionary;
  EXPECT_EQ(d.textHeight, 25 * 30);
  EXPECT_EQ(DictionaryWheel(-1), 1);
  EXPECT_EQ(d.offset, 30);
  for (int i = 0; i < 6; ++i) DictionaryWheel(-1);
  EXPECT_EQ(d.offset, 750 - 570);  // no further than the end
  DictionaryWheel(1);
  EXPECT_EQ(d.offset, 150);
  // The bar: the pointer's place along its 510 pixels.
  Pointer(1090, 68 + 255);
  DictionaryClick(1);
  EXPECT_EQ(d.offset, 90);
  EXPECT_EQ(d.dragging, 1);
  Pointer(1090, 0);
  DictionaryFrame();
  EXPECT_EQ(d.offset, 0);
  DictionaryRelease(1);
  // The down button, held: 8 a frame.
  Pointer(1090, 650);
  DictionaryClick(1);
  DictionaryFrame();
  DictionaryFrame();
  EXPECT_EQ(d.offset, 16);
  DictionaryRelease(1);
  DictionaryFrame();
  EXPECT_EQ(d.offset, 16);
  // Previous and next skip monsters never met and wrap within 1..MAX.
  Pointer(1150, 350);
  DictionaryClick(1);
  EXPECT_EQ(d.shown, 2);  // the only one met: it comes round again
  WriteVariable(varref::kE + 501, 1);
  DictionaryClick(1);
  EXPECT_EQ(d.shown, 1);
  Pointer(110, 350);
  DictionaryClick(1);
  EXPECT_EQ(d.shown, 2);
  DictionaryClick(2);  // a right click closes
  EXPECT_EQ(gGamemain.systemScreen, 0);
}

// ---- Course screen -----------------------------------------------------------------

TEST_F(TitleUniq, CourseThreeOpensWhenBothOthersArePastFive) {
  struct Case { int v201, v202, v200; };
  const Case cases[] = {{6, 6, 1}, {6, 5, 0}, {5, 6, 0}};
  for (const Case& c : cases) {
    Vr(200) = 0;
    Vr(201) = static_cast<int16_t>(c.v201);
    Vr(202) = static_cast<int16_t>(c.v202);
    S(14) = 1;
    OpenCourseOrMap("");
    EXPECT_EQ(Vr(200), c.v200) << c.v201 << c.v202;
    EXPECT_EQ(gGamemain.gameState, 4);
    EXPECT_EQ(S(14), 0);
    Click(640, 500);
    EXPECT_EQ(gTitleUniq.course.chosen, c.v200 ? 3 : 0);
    CloseTitleScreen();
    EXPECT_EQ(gGamemain.gameState, 1);
  }
  EXPECT_EQ(gAutoSaves, 3);  // one automatic save per opening
}

TEST_F(TitleUniq, AChoiceFadesOverFortyEightFramesThenTheCourseAdvances) {
  Vr(202) = 3;
  OpenCourseOrMap("");
  // Area edges: x bounds exclusive, y from 100 up to 331.
  Click(643, 200);
  EXPECT_EQ(gTitleUniq.course.fade, -1);
  Click(644, 331);
  EXPECT_EQ(gTitleUniq.course.fade, 0);
  EXPECT_EQ(Vr(204), 2);
  Click(300, 200);  // during the fade nothing more is taken
  EXPECT_EQ(Vr(204), 2);
  for (int frame = 1; frame < 48; ++frame) {
    TitleScreenFrame();
    ASSERT_EQ(gGamemain.gameState, 4) << frame;
  }
  TitleScreenFrame();
  EXPECT_EQ(gGamemain.gameState, 1);
  EXPECT_EQ(Vr(202), 4);
  EXPECT_EQ(gTitleUniq.course.open, 0);
}

TEST_F(TitleUniq, OnALargerScreenTheLayoutIsCentred) {
  Resize(1920, 1080);  // the layout moves by (320, 180)
  Picture("sys_cs_base", 1280, 720, 0xFF101010);
  Picture("sys_cs_a1", 424, 232, 0xFF2040A0);
  OpenCourseOrMap("");
  Click(212, 200);
  EXPECT_EQ(gTitleUniq.course.fade, -1);
  Click(212 + 320, 100 + 180);
  EXPECT_EQ(gTitleUniq.course.chosen, 1);
  // The course picture is composed at its moved place.
  const uint32_t* px = kit::SoftImagePixels(gTitleUniq.course.base.soft);
  EXPECT_NE(px[(100 + 180) * 1920 + 212 + 320], px[(100 + 180) * 1920 + 211 + 320]);
  CloseTitleScreen();
  // The dictionary's elements likewise.
  Data("MON_DIC", {"#RULE_DIC", "MAX,50"});
  OpenMonsterDictionary(0);
  Pointer(1167 + 320, 643 + 180);
  DictionaryHover();
  EXPECT_EQ(gTitleUniq.dictionary.hovered, 4);
  Pointer(1167, 643);
  DictionaryHover();
  EXPECT_EQ(gTitleUniq.dictionary.hovered, 0);
}

// ---- Map screen ---------------------------------------------------------------------

TEST_F(TitleUniq, TheMapReadsItsLinesAndPagesGoRound) {
  Data("MAPCTRL", {"#RULE_ETC", "SIZE,100,80", "BACK,20,640,59,704", "EXIT,580,640,657,700",
                   "NEXT,1160,640,1199,704", "EXIT2,1160,20,1237,80", "NEXT2,20,20,59,84", "1,300,200",
                   "2,700,300"});
  OpenCourseOrMap("TOWN");
  const MapScreenState& m = gTitleUniq.map;
  EXPECT_EQ(gGamemain.gameState, 4);
  EXPECT_EQ(gAutoSaves, 0);  // only the course screen saves
  Pointer(399, 279);
  TitleScreenHover();
  EXPECT_EQ(m.hovered, 1);
  Pointer(400, 279);  // the SIZE area's right edge is outside
  TitleScreenHover();
  EXPECT_EQ(m.hovered, 0);
  struct Step { int x, y, buttons; int page, state; };
  const Step steps[] = {
      {20, 20, 1, 1, 4},      // NEXT2: page 1
      {1160, 640, 1, 2, 4},   // NEXT: point 2 exists
      {1160, 640, 1, 0, 4},   // NEXT: no point 3, the map
      {310, 210, 1, 1, 4},    // point 1
      {20, 640, 1, 0, 4},     // BACK from page 1: the map
      {710, 310, 1, 2, 4},    // point 2
      {20, 640, 1, 1, 4},     // BACK: page 1
      {580, 640, 1, 0, 4},    // EXIT: the map
      {710, 310, 1, 2, 4},
      {0, 0, 2, 0, 4},        // a right click on a page: the map
      {1160, 640, 1, 0, 4},   // page buttons do nothing on the map
      {0, 0, 2, 0, 1},        // a right click on the map closes it
  };
  for (const Step& s : steps) {
    Click(s.x, s.y, s.buttons);
    EXPECT_EQ(m.page, s.page) << s.x << "," << s.y;
    EXPECT_EQ(gGamemain.gameState, s.state) << s.x << "," << s.y;
  }
  OpenCourseOrMap("TOWN");
  Click(1200, 50);  // EXIT2
  EXPECT_EQ(gGamemain.gameState, 1);
}

// ---- What other units reach -------------------------------------------------------

TEST_F(TitleUniq, ThumbnailRebuildAndResetReachTheOpenScreens) {
  Picture("sys_cs_base", 1280, 720, 0xFF123456);
  Picture("page01", 1280, 720, 0xFF654321);
  Data("MAPCTRL", {"#RULE_ETC", "SIZE,10,10", "1,0,0"});
  // The save thumbnail of GameState 4 is the screen's composed picture.
  gMakescr.hooks.thumbnailTitleScreen = PasteTitleScreenIntoThumbnail;
  OpenCourseOrMap("");
  CaptureThumbnail();
  EXPECT_EQ(kit::SoftImagePixels(gMakescr.thumbnailSource)[5] & 0xFFFFFF, 0x123456u);
  CloseTitleScreen();
  OpenCourseOrMap("TOWN");
  Click(5, 5);
  CaptureThumbnail();
  EXPECT_EQ(kit::SoftImagePixels(gMakescr.thumbnailSource)[5] & 0xFFFFFF, 0x654321u);
  gMakescr.hooks = ComposeHooks{};
  // Every kit image dies in a rebuild; the open screens make theirs again.
  Data("MON_DIC", {"#RULE_DIC", "MAX,50"});
  OpenMonsterDictionary(0);
  kit::DeleteAllImages();
  RebuildTitleImages();
  int w = 0, h = 0;
  EXPECT_EQ(kit::GetImageSize(gTitleUniq.map.pagePicture.image, &w, &h), 0);
  EXPECT_EQ(kit::GetImageSize(gTitleUniq.dictionary.base.image, &w, &h), 0);
  EXPECT_EQ(w, 1280);
  // A script dropped on the window closes both.
  ResetToScript();
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_EQ(gGamemain.gameState, 1);
  EXPECT_EQ(gTitleUniq.map.open, 0);
  EXPECT_EQ(gTitleUniq.dictionary.open, 0);
}

}  // namespace
