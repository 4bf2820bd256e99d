// The message window: fades, geometry of the modes, quick buttons with
// hover rules and pulse, system actions, the panic picture, the choice panel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/fs.h"
#include "platform/kit.h"
#include "script_asm.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "text/text.h"
#include "text/win.h"
#include "temp_folder.h"

namespace {

// Each test starts from the same reset of the kit, text, page, window, script, main-loop, global,
// screen-composition and graph state, with play mode on and the game state set to 1.
class TextWin : public ::testing::Test {
 protected:
  // The fade test calls this again for each of its cases, so everything a case reads must be set
  // here and not carried over from the case before.
  void SetUp() override {
    kit::ResetKit();
    ResetText();
    ResetPage();
    ResetWin();
    ResetScript();
    ResetGamemain();
    ResetGlobal();
    ResetMakescr();
    ResetGraph();
    S(16) = 60;
    S(sreg::kPlayMode) = 1;
    G(67) = 255;
    gGamemain.gameState = 1;
  }
  void TearDown() override {
    ResetWin();
    ResetPage();
    kit::ResetKit();
  }
  // Returns the handle of a new w x h soft image filled with one colour; whoever calls it owns the
  // image.
  static int Solid(int w, int h, uint32_t colour) {
    int soft = kit::CreateSoftImage(w, h);
    std::fill(kit::SoftImagePixels(soft), kit::SoftImagePixels(soft) + w * h, colour);
    return soft;
  }
  // Quick button i (1-based) of w x h at (x, y), images A and B.
  static void Button(int i, int x, int y, int w, int h) {
    QuickButtonState& b = gWin.buttons[i - 1];
    b.state = 0;
    for (int k = 0; k < 2; ++k) {
      b.soft[k] = Solid(w, h, 0xFFFFFFFF);
      b.image[k] = kit::CreateImageFromSoftImage(b.soft[k]);
    }
    b.width = w;
    b.height = h;
    gGlobal.config.quickButtonX[i - 1] = x;
    gGlobal.config.quickButtonY[i - 1] = y;
  }
  // gWin.hovered holds the 1-based button number under the pointer, or 0 when there is none.
  static int Hover(int x, int y) {
    gGamemain.mouseX = x;
    gGamemain.mouseY = y;
    UpdateQuickButtons();
    return gWin.hovered;
  }
  // Width and height of what is not black on the screen.
  static std::pair<int, int> DrawnSize() {
    const uint32_t* p = kit::BackBufferPixels();
    int w = kit::BackBufferWidth(), h = kit::BackBufferHeight();
    int x1 = w, y1 = h, x2 = 0, y2 = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if ((p[y * w + x] & 0xFFFFFF) == 0) continue;
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x + 1);
        y2 = std::max(y2, y + 1);
      }
    }
    return x2 == 0 ? std::make_pair(0, 0) : std::make_pair(x2 - x1, y2 - y1);
  }
};

TEST_F(TextWin, OpeningFadesOverFramesOfTheRefreshRate) {
  struct Case { int ms; int framesClosed; };
  const Case cases[] = {{500, 7}, {100, 0}, {119, 0}, {120, 1}};
  for (const Case& c : cases) {
    // The fixture's SetUp runs again here, so each case starts with the window shut and no fade in
    // progress.
    SetUp();
    OpenWindow(c.ms);
    int frames = 0;
    // The cap of 100 frames ends the loop even if S14 never turns to 1.
    while (S(14) == 0 && frames < 100) {
      ComposeScreen();
      ++frames;
    }
    // S14 comes with the fade's last frame; those before it keep it 0.
    EXPECT_EQ(frames == 0 ? 0 : frames - 1, c.framesClosed) << c.ms;
    EXPECT_EQ(gMakescr.windowFadeValue, 0xFFFF) << c.ms;
  }
  // Closing: S14 goes at once, the picture fades.
  CloseWindow(500);
  EXPECT_EQ(S(14), 0);
  EXPECT_EQ(gMakescr.windowFadeSteps, 8);
  for (int i = 0; i < 8; ++i) ComposeScreen();
  EXPECT_EQ(gMakescr.windowFadeValue, 0);
}

// The assignment after WIN_OPEN can only run once the interpreter is released, so v[1] equal to 1
// shows that the script went on after the hold.
TEST_F(TextWin, TheScriptWaitsForTheWindowToOpen) {
  using namespace asmx;
  Script s;
  s.Rec(36, U16(500));  // WIN_OPEN 500
  s.Assign(Expr({V(1), Op(EQ), Num(1), Op(END)}));
  Library()["MAIN"] = s.Finish();
  SetScriptSource(LibrarySource);
  gScriptHooks.unitsHoldStep = PicturesHoldScript;  // as ConnectUnits does
  ASSERT_EQ(LoadScriptIntoSlot("MAIN", 0), 0);
  EXPECT_EQ(InterpreterStep(0), 1);  // WIN_OPEN yields
  int held = 0;
  // A step that returns 1 means slot 0 is still held, and each ComposeScreen moves the fade on by
  // one frame.
  while (InterpreterStep(0) == 1 && held < 20) {
    ComposeScreen();
    ++held;
  }
  // Eight held steps match the eight fade steps that a 500 ms close also takes.
  EXPECT_EQ(held, 8);
  EXPECT_EQ(S(14), 1);
  EXPECT_EQ(gScript.vars.v[1], 1);
  // The script source and hooks are globals that TearDown does not reset, so they are put back
  // here.
  SetScriptSource(nullptr);
  gScriptHooks = ScriptHooks{};
}

TEST_F(TextWin, ModesTakeTheirGeometry) {
  GameConfig& c = gGlobal.config;
  c.charPitch = 24;
  c.rowPitch = 30;
  c.lineChars = 20;
  c.textRows = 3;
  c.windowX = 10;
  c.windowY = 400;
  c.fullCharPitch = 40;
  c.fullRowPitch = 50;
  c.fullLineChars = 15;
  c.fullTextRows = 9;
  c.fullTextAreaX = 30;
  c.fullTextAreaWidth = 700;
  c.fullTextAreaHeight = 500;
  // With S803 starting at -1, the check after ChangeWindow shows that the call itself set it to 2.
  S(803) = -1;
  SetWindowMode(0);
  EXPECT_EQ(S(184), 10);
  EXPECT_EQ(S(185), 400);
  EXPECT_EQ(S(190), 20);
  EXPECT_EQ(S(192), 24);
  SetWindowMode(1);
  EXPECT_EQ(S(184), 0);
  EXPECT_EQ(S(185), 0);
  EXPECT_EQ(S(186), 30);
  EXPECT_EQ(S(190), 15);
  EXPECT_EQ(S(193), 50);
  // The custom window keeps the normal pitches and the grid; a second one
  // still applies.
  const int values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ChangeWindow("custom", values);
  EXPECT_EQ(S(803), 2);
  EXPECT_EQ(S(192), 24);
  EXPECT_EQ(S(193), 30);
  EXPECT_EQ(S(190), 15);
  const int again[10] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // A second custom window overwrites the first: S184 takes values[0], S195 takes values[7] and
  // S183 takes values[9].
  ChangeWindow("other", again);
  EXPECT_EQ(gWin.customPicture, "other");
  EXPECT_EQ(S(184), 11);
  EXPECT_EQ(S(195), 18);
  EXPECT_EQ(S(183), 20);
  // The grid can come from the text area instead.
  c.textGridFromArea = 1;
  c.textAreaWidth = 500;
  c.textAreaHeight = 100;
  SetWindowMode(0);
  // 500 / 24 is 20, less one gives 19 columns; (100 - 10) / 30 gives 3 rows.
  EXPECT_EQ(S(190), 500 / 24 - 1);
  EXPECT_EQ(S(191), (100 - 10) / 30);
}

TEST_F(TextWin, HoverRules) {
  S(14) = 1;
  // Button i spans x from (i - 1) * 50 up to, but not including, (i - 1) * 50 + 40, and y from 0
  // up to, but not including, 20, so x 45 falls in the gap between buttons 1 and 2.
  for (int i = 1; i <= 8; ++i) Button(i, (i - 1) * 50, 0, 40, 20);
  // A value-initialised slot has no pictures, so button 3 is never reported as hovered.
  gWin.buttons[2] = QuickButtonState{};  // button 3 has no picture A
  S(sreg::kLineRead) = 1;
  struct Case {
    const char* what;
    int x, s0, s1, s20, g65, lineRead;
    int hovered;
    // Most cases use y 5; a ninth value in a case overrides it.
    int y = 5;
  };
  const Case cases[] = {
      {"inside button 2", 55, 0, 1, 0, 0, 1, 2},
      {"between buttons", 45, 0, 1, 0, 0, 1, 0},
      {"button 2's last column and row", 89, 0, 1, 0, 0, 1, 2, 19},
      {"button 2's right edge is outside", 90, 0, 1, 0, 0, 1, 0},
      {"button 2's bottom edge is outside", 55, 0, 1, 0, 0, 1, 0, 20},
      {"a button without its picture", 105, 0, 1, 0, 0, 1, 0},
      {"save in scene replay", 205, 0, 2, 0, 0, 1, 0},
      {"load in scene replay", 255, 0, 2, 0, 0, 1, 0},
      {"save while S0 is 2", 205, 2, 1, 0, 0, 1, 0},
      {"quick load while S0 is 1", 255, 1, 1, 0, 0, 1, 0},
      {"skip over unread text without the skip option", 5, 0, 1, 0, 0, 0, 0},
      {"skip over unread text with it", 5, 0, 1, 0, 1, 0, 1},
      {"nothing while the script forces auto mode", 55, 0, 1, 5, 0, 1, 0},
  };
  // Every register is set in every case, so no case inherits the previous case's values.
  for (const Case& c : cases) {
    S(0) = c.s0;
    S(1) = c.s1;
    S(sreg::kScriptAuto) = c.s20;
    G(65) = c.g65;
    S(sreg::kLineRead) = c.lineRead;
    EXPECT_EQ(Hover(c.x, c.y), c.hovered) << c.what;
  }
}

TEST_F(TextWin, HoveredButtonPulses) {
  kit::SetScreenMode(300, 200, 32, 60);
  S(14) = 1;
  gGlobal.config.quickButtonPulse = 20;
  Button(2, 50, 50, 100, 40);
  Hover(60, 60);
  std::vector<std::pair<int, int>> sizes;
  for (int frame = 0; frame < 4; ++frame) {
    // The pointer leaves at frame 2. The sizes grow to 120 x 48, which is 20 wider than the
    // 100-pixel button, the pulse setting, and then shrink back to the first frame's 110 x 44.
    if (frame == 2) Hover(0, 0);
    // The target is cleared each frame so that DrawnSize measures only that frame's drawing.
    kit::ClearDrawTarget();
    DrawWindowParts();
    sizes.push_back(DrawnSize());
  }
  const std::vector<std::pair<int, int>> want = {{110, 44}, {120, 48}, {114, 46}, {110, 44}};
  EXPECT_EQ(sizes, want);
}

TEST_F(TextWin, ClicksRunTheirActions) {
  S(14) = 1;
  Button(4, 0, 0, 40, 20);
  Button(2, 50, 0, 40, 20);
  Button(9, 100, 0, 40, 20);
  G(69) = 127;
  Hover(5, 5);
  EXPECT_EQ(ClickQuickButton(), 1);
  EXPECT_EQ(gGamemain.autoMode, 9);  // (255 - 127) / 16 + 1
  // With the pointer away from every button, the state seen is the one kept for active auto mode,
  // not the hover state.
  Hover(300, 5);
  EXPECT_EQ(gWin.buttons[3].state, 2);  // shown active while auto mode is on
  Hover(5, 5);
  ClickQuickButton();
  EXPECT_EQ(gGamemain.autoMode, 0);
  // The configuration screen is not part of this unit: the action is handed on.
  Hover(105, 5);
  ClickQuickButton();
  EXPECT_EQ(gWin.lastDeferred, 9);
  // No button was set up at x 200, so the click finds nothing and returns 0.
  Hover(200, 5);
  EXPECT_EQ(ClickQuickButton(), 0);
  // Hide: the window closes and a click brings it back.
  Hover(55, 5);
  ClickQuickButton();
  EXPECT_EQ(S(14), 0);
  EXPECT_EQ(gGamemain.systemScreen, 1);
}

TEST_F(TextWin, KeysRunTheirActions) {
  S(14) = 1;
  G(69) = 127;
  EXPECT_EQ(OnKeyDown(30), 1);  // A
  EXPECT_EQ(gGamemain.autoMode, 9);
  // Had key 30 still been enabled, a second press would have turned auto mode off as the second
  // click does; it stays at 9, so the press was ignored.
  gGlobal.config.keyDisable[2] = 1;
  EXPECT_EQ(OnKeyDown(30), 0);
  EXPECT_EQ(gGamemain.autoMode, 9);
  EXPECT_EQ(OnKeyDown(57), 1);  // Space hides ...
  EXPECT_EQ(S(14), 0);
  EXPECT_EQ(gGamemain.systemScreen, 1);
  EXPECT_EQ(OnKeyDown(57), 1);  // ... and shows again, fading in
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_EQ(gMakescr.windowFadeSteps, 8);
  EXPECT_EQ(OnKeyDown(14), 1);  // Backspace: the backlog, made elsewhere
  EXPECT_EQ(gWin.lastDeferred, 3);
  S(sreg::kPlayMode) = 0;
  EXPECT_EQ(OnKeyDown(14), 0);
}

TEST_F(TextWin, ClickWaitMarkTurnsThroughItsCells) {
  kit::SetScreenMode(8, 8, 32, 60);
  // Three 2 x 2 cells, blue levels 1, 2, 3; one frame each.
  gWin.clickWait.soft = kit::CreateSoftImage(6, 2);
  uint32_t* px = kit::SoftImagePixels(gWin.clickWait.soft);
  // Pixel i lies in column i % 6, so i % 6 / 2 is its cell, 0 to 2, and the cell's blue level is
  // one more than that.
  for (int i = 0; i < 12; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i % 6 / 2 + 1);
  gWin.clickWait.image = kit::CreateImageFromSoftImage(gWin.clickWait.soft);
  gWin.clickCellWidth = 2;
  gWin.clickCellHeight = 2;
  gGlobal.config.waitIconCells = 3;
  gGlobal.config.waitIconFramesPerCell = 1;
  gGamemain.waitKind = 1;
  for (int pingPong = 0; pingPong <= 1; ++pingPong) {
    gGlobal.config.waitIconPingPong = pingPong;
    gWin.clickAnimCell = gWin.clickAnimTick = 0;
    std::vector<int> cells;
    for (int frame = 0; frame < 6; ++frame) {
      kit::ClearDrawTarget();
      DrawClickWaitMark();
      // The blue channel of the buffer's first pixel, less one, gives the index of the cell drawn
      // there.
      cells.push_back(static_cast<int>(kit::BackBufferPixels()[0] & 0xFF) - 1);
    }
    // In both modes the first frame already shows cell 1. Looping wraps from 2 back to 0, while
    // ping-pong turns round at each end.
    EXPECT_EQ(cells, pingPong ? std::vector<int>({1, 2, 1, 0, 1, 2}) : std::vector<int>({1, 2, 0, 1, 2, 0}));
  }
  // Not while text is still appearing.
  gPage.revealing = 1;
  kit::ClearDrawTarget();
  DrawClickWaitMark();
  EXPECT_EQ(kit::BackBufferPixels()[0], 0xFF000000u);
}

TEST_F(TextWin, SkipFollowsTheSkipOption) {
  struct Case { int g65, read, skipBefore, pendingBefore, skipAfter, pendingAfter; };
  // With G65 at 0, skip starts only on a read line. At 1, a read line starts skip and also sets
  // pending, while an unread line toggles pending only. At 2, a pending unread line starts skip
  // and clears pending. Auto mode is cleared in every case.
  const Case cases[] = {
      {0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 1},
      {1, 0, 0, 0, 0, 1}, {1, 0, 0, 1, 0, 0}, {2, 0, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    G(65) = c.g65;
    S(sreg::kLineRead) = c.read;
    gGamemain.skipMode = c.skipBefore;
    gGamemain.pendingSkip = c.pendingBefore;
    gGamemain.autoMode = 4;
    SystemAction(1);
    EXPECT_EQ(gGamemain.skipMode, c.skipAfter) << c.g65 << c.read;
    EXPECT_EQ(gGamemain.pendingSkip, c.pendingAfter) << c.g65 << c.read;
    EXPECT_EQ(gGamemain.autoMode, 0);
  }
}

TEST_F(TextWin, PanicShowsThePictureFromTheGameFolder) {
  const TempFolder folder("tavo-panic");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  kit::SetScreenMode(4, 2, 32, 60);
  SystemAction(16);
  EXPECT_EQ(gGamemain.systemScreen, 0);  // no picture, no panic
  // A 2 x 2 bottom-up 24-bit bitmap: blue, green / red, white.
  std::vector<uint8_t> bmp(54 + 16, 0);
  auto put32 = [&](int at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, 2);
  bmp[26] = 1;
  bmp[28] = 24;
  // Rows are stored bottom up and each one is padded from 6 bytes to 8. The BGR triples give blue
  // and green for the bottom row, red and white for the top, so on the 4-pixel-wide screen p[0]
  // and p[1] are red and white and p[4] and p[5] are blue and green.
  const uint8_t rows[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  std::memcpy(&bmp[54], rows, 16);
  ASSERT_TRUE(kit::WriteFileAtomic("panic.bmp", bmp.data(), bmp.size()));
  SystemAction(16);
  EXPECT_EQ(gGamemain.systemScreen, 7);
  kit::ClearDrawTarget();
  DrawPanicPicture();
  const uint32_t* p = kit::BackBufferPixels();
  EXPECT_EQ(p[0], 0xFFFF0000u);
  EXPECT_EQ(p[1], 0xFFFFFFFFu);
  EXPECT_EQ(p[4], 0xFF0000FFu);
  EXPECT_EQ(p[5], 0xFF00FF00u);
  ClosePanicPicture();
  EXPECT_EQ(gGamemain.systemScreen, 0);
  EXPECT_EQ(gWin.panic.image, -1);
  std::filesystem::current_path(old);
}

TEST_F(TextWin, ChoicePanelIsANineSlice) {
  // Parts of 6 x 6: cells of 2 x 2, each its own colour 1..9.
  gWin.parts.soft = kit::CreateSoftImage(6, 6);
  uint32_t* parts = kit::SoftImagePixels(gWin.parts.soft);
  for (int y = 0; y < 6; ++y) {
    // Pixel (x, y) gets colour y / 2 * 3 + x / 2 + 1, so the nine 2 x 2 cells read 1 to 9, row by
    // row.
    for (int x = 0; x < 6; ++x) parts[y * 6 + x] = 0xFF000000u | static_cast<uint32_t>(y / 2 * 3 + x / 2 + 1);
  }
  int panel = MakeChoicePanel(9, 7);
  ASSERT_GE(panel, 0);
  const uint32_t* p = kit::SoftImagePixels(panel);
  std::string rows;
  for (int y = 0; y < 7; ++y) {
    // The low byte of each pixel, written as a digit, shows which cell it came from: the corners
    // stay 2 x 2, the edges stretch to 5 wide or 3 tall, and the centre fills 5 x 3.
    for (int x = 0; x < 9; ++x) rows += static_cast<char>('0' + (p[y * 9 + x] & 0xFF));
    rows += '\n';
  }
  EXPECT_EQ(rows,
            "112222233\n"
            "112222233\n"
            "445555566\n"
            "445555566\n"
            "445555566\n"
            "778888899\n"
            "778888899\n");
  kit::DeleteSoftImage(panel);
}

}  // namespace
