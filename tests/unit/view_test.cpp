// The gallery's reading of "_view": blocks, keys, sets and the slot numbers
// of entries; the show markers taken off picture names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "graphics_test_util.h"
#include "screens/system.h"
#include "screens/view.h"
#include "platform/text_codec.h"
#include "shell/init.h"
#include "text/text.h"

namespace {

TEST(View, ParsesCommonBlockViewersAndSets) {
  const std::vector<std::string> lines = {
      "#RULE_VIEWER", ":VIEW_0", "{", "M1,0,440,100,480", "}",
      ":VIEW_1", "{", "TYPE,0", "GRA,PAGE,PAGEH", "PLATE,PL", "PLATE2,PL2", "THM_SIZE,100,75", "3,50,60",
      "NEXT,1,2,3,4", "HELP,5,6,7,8", "P2,10,20,30,40", "LOOP,1",
      "{", "GRA,SETPAGE", "05:A,B", "0:C", "0:D", "51:E", "}",
      "{", "2:F", "}", "}",
      ":VIEW_2", "{", "TYPE,1", "{", "1:10,SCENE.L,CAP,TH", "}", "}"};
  ViewFile f;
  ParseViewFile(lines, &f);
  EXPECT_EQ(f.switches[1].present, 1);
  EXPECT_EQ(f.switches[1].bottom, 480);
  ASSERT_EQ(f.viewers.size(), 2u);
  const ViewerBlock& v = f.viewers[0];
  EXPECT_EQ(v.number, 1);
  EXPECT_TRUE(v.thumbnails);
  EXPECT_EQ(v.gra, (std::vector<std::string>{"PAGE", "PAGEH"}));
  EXPECT_EQ(v.plate2, "PL2");
  EXPECT_EQ(v.slotX[3], 50);
  EXPECT_EQ(v.slotY[3], 60);
  EXPECT_EQ(v.buttons[0].right, 3);   // NEXT, hit id 51
  EXPECT_EQ(v.buttons[10].left, 5);   // HELP, hit id 61
  EXPECT_EQ(v.pages[1].top, 20);      // P2
  EXPECT_EQ(v.loop, 1);
  ASSERT_EQ(v.sets.size(), 2u);
  // Slot numbers beginning with 0 take the next slot in order; 51 is
  // beyond the table.
  const ViewSet& s = v.sets[0];
  EXPECT_EQ(s.gra, (std::vector<std::string>{"SETPAGE"}));
  EXPECT_EQ(s.entries[1].fields, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(s.entries[2].fields, (std::vector<std::string>{"C"}));
  EXPECT_EQ(s.entries[3].fields, (std::vector<std::string>{"D"}));
  EXPECT_EQ(v.sets[1].entries[2].fields, (std::vector<std::string>{"F"}));
  EXPECT_EQ(f.viewers[1].type, 1);
  EXPECT_EQ(f.viewers[1].sets[0].entries[1].fields, (std::vector<std::string>{"10", "SCENE.L", "CAP", "TH"}));
}

TEST(View, StripsShowMarkers) {
  struct Case {
    std::string name, stripped;
    int marker;
  };
  const Case cases[] = {
      {"cg01", "CG01", 0},
      {"\x81\xAA" "cg01", "CG01", 1},        // up
      {"cg01\x81\xAB", "CG01", 2},          // down, written after the name
      {"\x81\xA0" "cg01", "CG01", 5},        // own size
      {"\x81\x9D" "cg01", "CG01", 6},        // fit width
      {"\x81\x9B" "cg01", "CG01", 7},        // the plain circle
      {"\x82\xA0" "cg", "\x82\xA0" "CG", 0},  // other double-byte characters stay
  };
  for (const Case& c : cases) {
    int marker = -1;
    EXPECT_EQ(StripViewMarker(c.name, &marker), c.stripped) << c.name;
    EXPECT_EQ(marker, c.marker) << c.name;
  }
}

TEST(View, SeenRangeNeedsBothNamesInOrder) {
  ResetView();
  gView.galleryNames = {"A", "B", "C", "D"};
  for (int n = 0; n < 4; ++n) SetGalleryFlag(n, false);
  SetSeenRange("C", "A", true);
  SetSeenRange("A", "X", true);
  for (int n = 0; n < 4; ++n) EXPECT_FALSE(GalleryFlag(n)) << n;
  SetSeenRange("B", "C", true);
  EXPECT_FALSE(GalleryFlag(0));
  EXPECT_TRUE(GalleryFlag(1));
  EXPECT_TRUE(GalleryFlag(2));
  EXPECT_FALSE(GalleryFlag(3));
  for (int n = 0; n < 4; ++n) SetGalleryFlag(n, false);
  ResetView();
}

// "回想終了" asks the type 8 question; its yes ends the replay (here one
// started from the tree, which is not there to come back to).
class ViewReplay : public GraphicsTest {
 protected:
  void TearDown() override {
    ResetSystem();
    ResetView();
    GraphicsTest::TearDown();
  }
};

TEST_F(ViewReplay, TheTypeEightYesEndsTheReplay) {
  ConnectUnits();  // the panel's yes reaches the gallery as in the engine
  S(1) = 2;
  gScript.callDepth = 1;
  gScript.callStack[0].name = "STORY";
  AskEndRecollection();
  ASSERT_EQ(gConfirm.type, 8);
  gGamemain.mouseX = gConfirm.yesX + 1;
  gGamemain.mouseY = gConfirm.yesY + 1;
  ConfirmClick(1);
  EXPECT_EQ(S(1), 0);
  EXPECT_EQ(gScript.callDepth, 0);
  for (int i = 0; i < 30 && gConfirm.type != 0; ++i) ConfirmFrame();
  EXPECT_EQ(gConfirm.type, 0);
}

TEST_F(ViewReplay, NoQuestionOutsideAReplay) {
  AskEndRecollection();
  EXPECT_EQ(gConfirm.type, 0);
}

// The text window asks every frame; "メッセージ.txt" is laid out again only
// when it was written after the text shown, and the explanation comes back
// once when it is gone.
TEST_F(ViewReplay, MessageFileShownAgainOnlyWhenNewer) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavo-msgXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::string file = "\xE3\x83\xA1\xE3\x83\x83\xE3\x82\xBB\xE3\x83\xBC\xE3\x82\xB8.txt";  // メッセージ.txt
  auto write = [&](const char* text, time_t when) {
    std::ofstream(file, std::ios::binary) << text;
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, file.c_str(), times, 0);
  };
  write("ALICE\r\nHELLO\r\n", 1000000);
  EXPECT_TRUE(ShowMessageFile(false));
  EXPECT_EQ(gPage.speakerName, "ALICE");
  EXPECT_FALSE(ShowMessageFile(true));
  write("BOB\r\n", 1000010);
  EXPECT_TRUE(ShowMessageFile(true));
  EXPECT_EQ(gPage.speakerName, "BOB");
  EXPECT_FALSE(ShowMessageFile(true));
  std::remove(file.c_str());
  EXPECT_TRUE(ShowMessageFile(true));
  EXPECT_EQ(gPage.speakerName, kit::Sjis("メッセージ機能の説明"));
  EXPECT_FALSE(ShowMessageFile(true));
  EXPECT_EQ(chdir(old), 0);
  rmdir(dir.c_str());
}

}  // namespace
