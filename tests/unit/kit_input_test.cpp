/*
 * Checks the input-script layer and the headless backend it drives. ParseInputLine turns one line
 * of frame number, verb and arguments into an InputEvent. ExpandInputEvents turns click and key
 * shorthands into press and release pairs in frame order. The headless tests write a script, start
 * the kit on it and step frames with PumpMessages and FlipScreen, reading mouse, keys, wheel,
 * dropped files, clock, screenshots and text fields between steps. Events of frame f are visible
 * to reads made before the f-th present, and presses stay latched until a read sees them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "temp_folder.h"

namespace {

using kit::InputEvent;
using kit::InputVerb;

TEST(KitInputScript, LinesBecomeEvents) {
  struct Case {
    const char* line;
    int result;
    int frame;
    InputVerb verb;
    int x, y;
    const char* text;
  };
  // ParseInputLine returns 1 with an event, 0 for a blank or comment-only line, and -1 with a
  // message. Button names map to x 1 for left and 2 for right. Wheel notches count 120 each, so -3
  // gives -360 and 0.25 gives 30. Key codes must stay below 256. Verbs that take text keep the
  // rest of the line, inner spaces included, up to a # comment, and refuse an empty rest. The
  // frame must be a non-negative number that fits an int.
  const Case cases[] = {
      {"0 click 10 20", 1, 0, InputVerb::Click, 10, 20, ""},
      {"  12\trclick -3 7  # right", 1, 12, InputVerb::RightClick, -3, 7, ""},
      {"5 move 640 360", 1, 5, InputVerb::Move, 640, 360, ""},
      {"1 down left", 1, 1, InputVerb::Down, 1, 0, ""},
      {"1 up right", 1, 1, InputVerb::Up, 2, 0, ""},
      {"2 wheel -3", 1, 2, InputVerb::Wheel, 0, -360, ""},
      {"2 wheel 0.25", 1, 2, InputVerb::Wheel, 0, 30, ""},
      {"3 key 28", 1, 3, InputVerb::Key, 28, 0, ""},
      {"3 keydown 157", 1, 3, InputVerb::KeyDown, 157, 0, ""},
      {"4 keyup 29\r", 1, 4, InputVerb::KeyUp, 29, 0, ""},
      {"6 drop /tmp/my scene01.txt", 1, 6, InputVerb::Drop, 0, 0, "/tmp/my scene01.txt"},
      {"7 screenshot out/a.png # after the fade", 1, 7, InputVerb::Screenshot, 0, 0, "out/a.png"},
      {"9 quit", 1, 9, InputVerb::Quit, 0, 0, ""},
      {"8 text 太郎 and Bob # typed", 1, 8, InputVerb::Text, 0, 0, "太郎 and Bob"},
      {"8 compose たろう", 1, 8, InputVerb::Compose, 0, 0, "たろう"},
      {"60 menu 回想終了", 1, 60, InputVerb::Menu, 0, 0, "回想終了"},
      {"60 menu", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"8 text", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"", 0, 0, InputVerb::Quit, 0, 0, ""},
      {"   # only a comment", 0, 0, InputVerb::Quit, 0, 0, ""},
      {"x click 1 2", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"-1 quit", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 jump 1 2", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 click 1", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 click 1 2 3", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 click one 2", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 down both", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 key 256", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 key", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 wheel lots", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 drop", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"3 quit now", -1, 0, InputVerb::Quit, 0, 0, ""},
      {"99999999999999 quit", -1, 0, InputVerb::Quit, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InputEvent ev;
    std::string error;
    int r = kit::ParseInputLine(c.line, &ev, &error);
    ASSERT_EQ(r, c.result) << error;
    // Every refusal must explain itself. The message is also printed when the ASSERT above fails.
    if (r < 0) {
      EXPECT_FALSE(error.empty());
    }
    // Blank and comment lines leave the event unread.
    if (r != 1) continue;
    EXPECT_EQ(ev.frame, c.frame);
    EXPECT_EQ(ev.verb, c.verb);
    EXPECT_EQ(ev.x, c.x);
    EXPECT_EQ(ev.y, c.y);
    EXPECT_EQ(ev.text, c.text);
  }
}

TEST(KitInputScript, ShorthandsPressAndReleaseInFrameOrder) {
  std::vector<InputEvent> raw = {
      {4, InputVerb::Click, 10, 20, ""},
      {2, InputVerb::Key, 57, 0, ""},
      {5, InputVerb::Quit, 0, 0, ""},
  };
  // The raw events are out of frame order. The click at frame 4 becomes a move to its point, a
  // left press at 4 and a release at 5. The key at 2 becomes a key down at 2 and a key up at 3.
  // The output is sorted by frame, and the click's release comes before the quit in frame 5.
  std::vector<InputEvent> ev = kit::ExpandInputEvents(raw);
  struct Want {
    int frame;
    InputVerb verb;
    int x;
  };
  const Want want[] = {
      {2, InputVerb::KeyDown, 57}, {3, InputVerb::KeyUp, 57}, {4, InputVerb::Move, 10},
      {4, InputVerb::Down, 1},     {5, InputVerb::Up, 1},     {5, InputVerb::Quit, 0},
  };
  ASSERT_EQ(ev.size(), std::size(want));
  for (size_t i = 0; i < ev.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ev[i].frame, want[i].frame);
    EXPECT_EQ(ev[i].verb, want[i].verb);
    EXPECT_EQ(ev[i].x, want[i].x);
  }
}

// Headless runs driven frame by frame, as the main loop does: read input,
// pump, present.
class KitHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::ResetKit();
    // dir_ ends with a slash so file names can be appended directly.
    dir_ = folder_.path() + "/";
  }
  void TearDown() override { kit::ResetKit(); }

  void Start(const std::string& script) {
    std::string path = dir_ + "input.txt";
    // The ofstream is a temporary that is closed at the end of this statement, so the script is
    // complete on disk before StartKit reads it.
    std::ofstream(path) << script;
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    options.inputScript = path;
    kit::ConfigureKit(options);
    kit::SetScreenMode(8, 6, 32, 60);
    ASSERT_EQ(kit::StartKit(), 0);
    ASSERT_TRUE(kit::IsHeadless());
  }

  TempFolder folder_{"tavo-kit-input"};
  std::string dir_;
};

TEST_F(KitHeadlessTest, EventsArriveInTheirFrame) {
  Start(
      "# a short session\n"
      "0 move 3 4\n"
      "1 click 5 2\n"
      "2 keydown 29\n"
      "2 key 28\n"
      "3 wheel 2\n"
      "3 down right\n"
      "4 up right\n"
      "4 keyup 29\n"
      "4 drop /games/a.txt\n"
      "4 drop /games/b.txt\n"
      "6 quit\n");
  // These are the values reads must see before each frame's pump and present. The click shorthand
  // releases in the next frame, as does key 28. Wheel 2 reads back as 2, so the delta is in
  // notches. Buttons form a mask, with left 1 and right 2, and the position holds between moves.
  struct Frame {
    int x, y, buttons;
    bool ctrl, enter;
    int wheel;
  };
  const Frame frames[] = {
      {3, 4, 0, false, false, 0},  // 0
      {5, 2, 1, false, false, 0},  // 1: click pressed
      {5, 2, 0, true, true, 0},    // 2: click released, keys down
      {5, 2, 2, true, false, 2},   // 3
      {5, 2, 0, false, false, 0},  // 4
      {5, 2, 0, false, false, 0},  // 5
  };
  uint8_t keys[256];
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    // PresentedFrames counts FlipScreen calls, so frame f's reads happen before its present.
    ASSERT_EQ(kit::PresentedFrames(), f);
    int x = -1, y = -1;
    kit::GetMousePos(&x, &y);
    EXPECT_EQ(x, frames[f].x);
    EXPECT_EQ(y, frames[f].y);
    EXPECT_EQ(kit::GetMouseButtons(), frames[f].buttons);
    kit::GetKeyStates(keys);
    EXPECT_EQ(keys[29] != 0, frames[f].ctrl);
    EXPECT_EQ(keys[28] != 0, frames[f].enter);
    EXPECT_EQ(kit::GetWheelDelta(), frames[f].wheel);
    // The two drops of frame 4 come back newest first, and then the queue is empty.
    if (f == 4) {
      std::string path;
      EXPECT_EQ(kit::DroppedFileCount(), 2);
      ASSERT_EQ(kit::PopDroppedFile(&path), 0);
      EXPECT_EQ(path, "/games/b.txt");
      ASSERT_EQ(kit::PopDroppedFile(&path), 0);
      EXPECT_EQ(path, "/games/a.txt");
      EXPECT_EQ(kit::PopDroppedFile(&path), -1);
    } else {
      EXPECT_EQ(kit::DroppedFileCount(), 0);
    }
    ASSERT_EQ(kit::PumpMessages(), 0);
    ASSERT_EQ(kit::FlipScreen(), 0);
  }
  // The quit line at frame 6 makes the next pump return -1.
  EXPECT_EQ(kit::PumpMessages(), -1);
}

// Presses are latched: whatever happens between two frames' reads, each
// press is seen down for one frame at least, and each release between two
// presses for one frame, in order.
TEST_F(KitHeadlessTest, EveryPressIsSeenOnceHoweverShort) {
  Start(
      "1 down left\n1 up left\n"                                      // a tap
      "3 keydown 28\n3 keyup 28\n3 keydown 28\n3 keyup 28\n"          // two taps
      "6 down right\n8 up right\n8 down right\n11 up right\n"        // held, let go and pressed again
      "10 keydown 57\n11 keydown 57\n13 keyup 57\n");                // a held key repeats
  struct Frame {
    int buttons;
    bool enter, space;
  };
  // Enter's two taps in frame 3 spread over frames 3, 4 and 5. The right button's release and
  // press in frame 8 show as up at 8 and down at 9. Space, pressed at 10 and again at 11 with no
  // release between, stays held until its release at 13.
  const Frame frames[] = {
      {0, false, false},  // 0
      {1, false, false},  // 1: the tap, shown down
      {0, false, false},  // 2: and released
      {0, true, false},   // 3: the first tap of Enter
      {0, false, false},  // 4: its release
      {0, true, false},   // 5: the second tap
      {2, false, false},  // 6
      {2, false, false},  // 7
      {0, false, false},  // 8: the release between the two presses
      {2, false, false},  // 9: the second press
      {2, false, true},   // 10
      {0, false, true},   // 11
      {0, false, true},   // 12
      {0, false, false},  // 13
  };
  uint8_t keys[256];
  for (int f = 0; f < static_cast<int>(std::size(frames)); ++f) {
    SCOPED_TRACE(f);
    // Reads within a frame agree.
    for (int read = 0; read < 2; ++read) {
      EXPECT_EQ(kit::GetMouseButtons(), frames[f].buttons);
      kit::GetKeyStates(keys);
      EXPECT_EQ(keys[28] != 0, frames[f].enter);
      EXPECT_EQ(kit::IsKeyHeld(57) != 0, frames[f].space);
    }
    kit::PumpMessages();
    kit::FlipScreen();
  }
}

TEST_F(KitHeadlessTest, PressesWaitForAFrameThatReadsThem) {
  Start("1 down left\n1 up left\n");
  // Four frames pass with no read. The tap of frame 1 still shows pressed at the first read, and
  // its release shows one present later.
  for (int f = 0; f < 4; ++f) {  // frames that do not read input
    kit::PumpMessages();
    kit::FlipScreen();
  }
  EXPECT_EQ(kit::GetMouseButtons(), 1);
  kit::FlipScreen();
  EXPECT_EQ(kit::GetMouseButtons(), 0);
}

TEST_F(KitHeadlessTest, ClockAdvancesOneFramePerPresent) {
  Start("");
  for (int f = 0; f <= 120; ++f) {
    // NowMs is presents times 1000 / 60 in integer arithmetic: 16 after one present, 33 after two
    // and 2000 after 120.
    ASSERT_EQ(kit::NowMs(), f * 1000 / 60) << f;
    ASSERT_EQ(kit::NowMs(), f * 1000 / 60) << "reading the clock does not move it";
    kit::PumpMessages();
    kit::FlipScreen();
  }
}

TEST_F(KitHeadlessTest, PartialWheelNotchesCarryOver) {
  Start(
      "0 wheel 0.5\n"
      "1 wheel 0.75\n"
      "2 wheel -1.5\n"
      "3 wheel -0.25\n"
      "4 wheel -0.5\n");
  // Pending after each read, in notches: 0.5, 0.25, -0.25, -0.5, 0.
  const int want[] = {0, 1, -1, 0, -1};
  // Whole notches are returned and the rest carried, rounding toward zero. At frame 2 the pending
  // -1.25 gives -1, not -2, leaving -0.25.
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(kit::GetWheelDelta(), want[f]) << f;
    kit::FlipScreen();
  }
  EXPECT_EQ(kit::GetWheelDelta(), 0);
}

TEST_F(KitHeadlessTest, ScreenshotShowsTheFramePresented) {
  // The screenshot line of frame 1 must capture the frame shown by the second FlipScreen, the one
  // with the red dot at (2, 3).
  Start("1 screenshot " + dir_ + "frame1.png\n");
  const int image = kit::CreateImage(1, 1);
  kit::ImagePixels(image)[0] = 0xFFFF0000u;
  kit::ClearDrawTarget();
  kit::FlipScreen();  // frame 0: black
  kit::DrawImage(2, 3, image, 0);
  kit::FlipScreen();  // frame 1: a red dot
  kit::ClearDrawTarget();
  kit::FlipScreen();  // frame 2: black again

  std::vector<uint32_t> shot;
  int w = 0, h = 0;
  ASSERT_TRUE(kit::ReadPng(dir_ + "frame1.png", &shot, &w, &h));
  ASSERT_EQ(w, 8);
  ASSERT_EQ(h, 6);
  // Row-major, so the dot is pixel 26 and every other pixel is black.
  for (int i = 0; i < w * h; ++i) {
    EXPECT_EQ(shot[i], i == 3 * 8 + 2 ? 0xFFFF0000u : 0xFF000000u) << i;
  }
}

TEST_F(KitHeadlessTest, BadLinesAreReportedOnceAndSkipped) {
  ::testing::internal::CaptureStderr();
  // Bad lines are reported while StartKit loads the script, one line each, tagged with the file
  // name and 1-based line number. The good lines around them still play, so one present later the
  // mouse is at (2, 2).
  Start(
      "0 move 1 1\n"
      "0 teleport 5 5\n"
      "banana\n"
      "1 move 2 2\n");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("input.txt:2:"), std::string::npos) << err;
  EXPECT_NE(err.find("input.txt:3:"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  kit::FlipScreen();
  int x = 0, y = 0;
  kit::GetMousePos(&x, &y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
}

// The focused field takes the committed text within its byte limit, whole
// characters only; Backspace, Enter and Escape work on it; the composition
// is shown until text is committed.
TEST_F(KitHeadlessTest, TextInputTakesCommittedTextAndKeys) {
  // The field's text is Shift JIS, two bytes per kanji. 太郎abc fills 7 of the 8 bytes, and
  // Backspace (key 14) leaves 6. Of 一二三四五, only 一 fits, and the rest is dropped whole. Enter (key
  // 28) at frame 5 turns the state to 1.
  Start("1 compose たろ\n2 text 太郎abc\n3 key 14\n4 text 一二三四五\n5 key 28\n");
  int field = kit::CreateTextInput(8, 1, 0, 0);
  int other = kit::CreateTextInput(8, 1, 0, 0);
  ASSERT_GE(field, 0);
  // Only the activated field takes the script's text.
  ASSERT_EQ(kit::ActivateTextInput(field), 0);
  std::string text;
  std::vector<std::string> seen;
  for (int frame = 0; frame < 7; ++frame) {
    kit::GetTextInputText(field, &text);
    // Each entry joins the field's text, the composition and the state.
    seen.push_back(kit::SjisToUtf8(text) + "|" + kit::TextInputComposition() + "|" +
                   std::to_string(kit::TextInputState(field)));
    kit::PumpMessages();
    kit::FlipScreen();
  }
  const std::vector<std::string> want = {"||0", "|たろ|0", "太郎abc||0", "太郎ab||0", "太郎ab一||0", "太郎ab一||1", "太郎ab一||1"};
  EXPECT_EQ(seen, want);
  kit::GetTextInputText(other, &text);
  EXPECT_EQ(text, "");  // only the focused field takes text
  EXPECT_EQ(kit::DeleteAllTextInputs(), 0);
  // After DeleteAllTextInputs, the old handle answers -1.
  EXPECT_EQ(kit::TextInputState(field), -1);
}

TEST_F(KitHeadlessTest, EscapeCancelsOnlyWhereAllowed) {
  // Key 1 arrives at frame 1. This field, made with second argument 0, keeps state 0.
  Start("1 key 1\n");
  int field = kit::CreateTextInput(12, 0, 0, 0);
  kit::ActivateTextInput(field);
  for (int frame = 0; frame < 3; ++frame) {
    kit::PumpMessages();
    kit::FlipScreen();
  }
  EXPECT_EQ(kit::TextInputState(field), 0);
  kit::DeleteTextInput(field);
  // Restarting on an empty script must still succeed after the field is deleted.
  Start("");
}

TEST_F(KitHeadlessTest, MissingScriptFailsStart) {
  kit::KitOptions options;
  options.backend = kit::BackendKind::Headless;
  options.inputScript = dir_ + "absent.txt";
  kit::ConfigureKit(options);
  ::testing::internal::CaptureStderr();
  // A script that cannot be read fails StartKit, which names the file on stderr.
  EXPECT_EQ(kit::StartKit(), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("absent.txt"), std::string::npos);
}

TEST(KitWindowState, HeadlessAnswersAndMenuBookkeeping) {
  // With no fixture, this test resets the kit itself at both ends.
  kit::ResetKit();
  kit::KitOptions options;
  options.backend = kit::BackendKind::Headless;
  kit::ConfigureKit(options);
  kit::SetScreenMode(320, 200, 32, 60);
  ASSERT_EQ(kit::StartKit(), 0);
  EXPECT_EQ(kit::IsWindowActive(), 1);
  EXPECT_GT(kit::WorkAreaHeight(), 0);
  EXPECT_EQ(kit::ScreenWidth(), 320);
  EXPECT_EQ(kit::BackBufferHeight(), 200);
  // Headless, SetWindowScale succeeds and GetWindowScale returns the scale set.
  EXPECT_EQ(kit::SetWindowScale(1.5, -1.0), 0);
  EXPECT_DOUBLE_EQ(kit::GetWindowScale(), 1.5);

  const std::string file = "File", save = "Save";
  // A null parent adds a top-level item.
  EXPECT_EQ(kit::AddMenuItem(nullptr, file), 0);
  EXPECT_EQ(kit::AddMenuItem(&file, save), 0);
  // The same item twice under one parent is refused, as is an unknown parent.
  EXPECT_EQ(kit::AddMenuItem(&file, save), -1);
  const std::string nowhere = "Nowhere";
  EXPECT_EQ(kit::AddMenuItem(&nowhere, "Item"), -1);
  EXPECT_TRUE(kit::HasMenuItem(save));
  // An item never chosen reads 0.
  EXPECT_EQ(kit::MenuItemChosen(save), 0);
  // Removing the parent takes its children with it, and a second removal finds nothing.
  EXPECT_EQ(kit::RemoveMenuItem(file), 0);
  EXPECT_FALSE(kit::HasMenuItem(save));
  EXPECT_EQ(kit::RemoveMenuItem(file), -1);
  kit::ResetKit();
}

}  // namespace
