// Manga symbols: picture lists, command timing, loops, scale and turn.
#include "graphics/manpu.h"
#include "tests/unit/graphics_test_util.h"

namespace {

// The symbol script lives in one static vector. Tests assign it, and FeedLines copies it out
// whenever the graphics code asks for lines.
std::vector<std::string>& ManpuLines() {
  static std::vector<std::string> lines;
  return lines;
}

int FeedLines(std::vector<std::string>* out) {
  *out = ManpuLines();
  return 0;
}

class ManpuTest : public GraphicsTest {
 protected:
  // The lines hook is installed before each test and cleared in TearDown, so no later test reads
  // this fixture's script.
  void SetUp() override {
    GraphicsTest::SetUp();
    gManpu.lines = FeedLines;
    ManpuLines().clear();
  }
  void TearDown() override {
    GraphicsTest::TearDown();
    gManpu.lines = nullptr;
  }
  // The frame shown after each of n steps (0 once the symbol is gone).
  static std::vector<int> Frames(int slot, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      StepMangaSymbols();
      out.push_back(gManpu.slots[slot].state == 0 ? 0 : gManpu.slots[slot].frame);
    }
    return out;
  }
};

TEST_F(ManpuTest, NumberedPictureNamesFollowTheCount) {
  // When the count is 12, names below 10 are zero-padded ("SWEAT01".."SWEAT12"). A count of 5
  // gives unpadded "DROP1".."DROP5", and the command name is matched regardless of case.
  for (int i = 1; i <= 12; ++i) Picture("SWEAT" + std::string(i < 10 ? "0" : "") + std::to_string(i), 2, 2, 0xFFFFFFFF);
  for (int i = 1; i <= 5; ++i) Picture("DROP" + std::to_string(i), 2, 2, 0xFFFFFFFF);
  ManpuLines() = {":wide", "gra_c:sweat,12", "H", ":narrow", "GRA_C:DROP,5", "H"};
  StartMangaSymbol("WIDE", 0, 0);
  StartMangaSymbol("narrow", 1, 0);
  EXPECT_EQ(gManpu.slots[0].pictureCount, 12);
  EXPECT_EQ(gManpu.slots[1].pictureCount, 5);
  for (int i = 0; i < 12; ++i) EXPECT_GE(gManpu.slots[0].pictureImage[i], 0) << i;
  for (int i = 0; i < 5; ++i) EXPECT_GE(gManpu.slots[1].pictureImage[i], 0) << i;
  // An empty report means every numbered picture was found.
  EXPECT_EQ(gGraph.lastReport, "");
}

TEST_F(ManpuTest, CommandTiming) {
  Picture("A", 2, 2, 0xFFFFFFFF);
  ManpuLines() = {":one", "GRA:A,A", "P1, W4, P2, E", ":two", "GRA:A,A", "T5,P1,P2,E"};
  StartMangaSymbol("one", 2, 0);
  // In "one", W4 keeps frame 1 up for six steps, and E ends the symbol after two steps of frame 2.
  // In "two", T5 gives each P five steps.
  EXPECT_EQ(Frames(2, 9), (std::vector<int>{1, 1, 1, 1, 1, 1, 2, 2, 0}));
  StartMangaSymbol("two", 2, 0);
  EXPECT_EQ(Frames(2, 11), (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 0}));
}

TEST_F(ManpuTest, Loops) {
  Picture("A", 2, 2, 0xFFFFFFFF);
  ManpuLines() = {":three", "GRA:A", "[3,P+1,],H", ":forever", "GRA:A", "T0,[0,P+1,]"};
  StartMangaSymbol("three", 0, 0);
  // Three passes of P+1 leave frame 4, after which H holds the symbol.
  for (int i = 0; i < 30 && gManpu.slots[0].state == 1; ++i) StepMangaSymbols();
  EXPECT_EQ(gManpu.slots[0].state, 2);  // held
  EXPECT_EQ(gManpu.slots[0].frame, 4);
  StartMangaSymbol("forever", 1, 0);
  std::vector<int> frames = Frames(1, 20);
  // A loop count of 0 keeps the symbol running: frame 11 is still up after 20 steps and the state
  // is still 1.
  EXPECT_EQ(frames[18], 11);
  EXPECT_EQ(frames[19], 11);
  EXPECT_EQ(gManpu.slots[1].state, 1);
}

TEST_F(ManpuTest, ScaleAndQuarterTurn) {
  Picture("BAR", 4, 2, 0xFFFFFFFF);
  ManpuLines() = {":half", "GRA:BAR", "X20,Y20,M500,H", ":turn", "GRA:BAR", "X20,Y20,R64,H"};
  struct Case {
    const char* name;
    int width, height;
  };
  // M500 halves the 4 x 2 bar to 2 x 1. R64 turns it a quarter, so its sides swap and then halve
  // to 2 x 4.
  for (const Case& c : {Case{"half", 2, 1}, Case{"turn", 2, 4}}) {
    ClearMangaSymbol(-1);
    StartMangaSymbol(c.name, 0, 0);
    StepMangaSymbols();
    kit::ClearDrawTarget();
    DrawMangaSymbols(1);
    int minX = kW, maxX = -1, minY = kH, maxY = -1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (Screen(x, y) == 0xFFFFFFFFu) minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    EXPECT_EQ(maxX - minX + 1, c.width) << c.name;
    EXPECT_EQ(maxY - minY + 1, c.height) << c.name;
    EXPECT_LE(std::abs((minX + maxX + 1) / 2 - 20), 1) << c.name;  // about the point
  }
}

TEST_F(ManpuTest, BadCommandsAndBackLayer) {
  Picture("A", 2, 2, 0xFFFFFFFF);
  ManpuLines() = {":bad", "GRA:A", "TYPE:BACK", "P1,Z9", ":dev", "GRA:A", "TYPE:DEVOTE"};
  StartMangaSymbol("bad", 3, 0);
  // The unknown command Z9 is reported with the whole command line. TYPE:BACK still puts the
  // symbol on layer 0.
  EXPECT_EQ(gGraph.lastReport, "\x96\x9F\x95\x84\x83\x47\x83\x89\x81\x5B:P1,Z9");
  EXPECT_EQ(gManpu.slots[3].layer, 0);
  StartMangaSymbol("dev", 3, 0);
  EXPECT_EQ(gGraph.lastReport, "\x96\x9F\x95\x84\x83\x47\x83\x89\x81\x5B:DEVOTE");
  // An unknown type in slot 3 leaves hold at 0. In slot 0 the same symbol sets it, and clearing
  // slot 0 resets it.
  EXPECT_EQ(gManpu.hold, 0);
  StartMangaSymbol("dev", 0, 0);
  EXPECT_EQ(gManpu.hold, 1);
  ClearMangaSymbol(0);
  EXPECT_EQ(gManpu.hold, 0);
  StartMangaSymbol("missing", 4, 0);
  // A name with no section leaves the slot empty.
  EXPECT_EQ(gManpu.slots[4].state, 0);
}

}  // namespace
