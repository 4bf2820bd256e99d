// The window backend, where a display is reachable (for example under
// Xvfb); skipped elsewhere. Events are fed through SDL's own queue.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/kit.h"

namespace {

class KitSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "no display";
    kit::ResetKit();
    kit::KitOptions options;
    options.backend = kit::BackendKind::Sdl;
    kit::ConfigureKit(options);
    kit::SetScreenMode(320, 240, 32, 60);
    kit::SetWindowTitle("tavo テスト");
    // The game sizes its window from this before the kit starts.
    workAreaBeforeStart_ = kit::WorkAreaHeight();
    ASSERT_EQ(kit::StartKit(), 0);
    ASSERT_EQ(kit::ActiveBackend(), kit::BackendKind::Sdl);
    kit::PumpMessages();
  }
  void TearDown() override { kit::ResetKit(); }

  int workAreaBeforeStart_ = 0;

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

  static void MoveTo(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
    kit::PumpMessages();
  }
};

TEST_F(KitSdlTest, KeysBecomeGameScanCodes) {
  const struct {
    SDL_Scancode sdl;
    int code;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},  {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_SPACE, 57},  {SDL_SCANCODE_UP, 200},     {SDL_SCANCODE_PAGEDOWN, 209},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = c.sdl;
    Push(e);
    kit::PumpMessages();
    EXPECT_EQ(kit::IsKeyHeld(c.code), 1);
    e.type = SDL_KEYUP;
    Push(e);
    kit::PumpMessages();
    EXPECT_EQ(kit::IsKeyHeld(c.code), 0);
  }
}

TEST_F(KitSdlTest, PointerIsInGamePixelsThroughScaleAndLetterbox) {
  ASSERT_EQ(kit::SetWindowScale(2.0, -1.0), 0);
  kit::PumpMessages();
  EXPECT_DOUBLE_EQ(kit::GetWindowScale(), 2.0);
  int x = 0, y = 0;
  MoveTo(100, 51);
  kit::GetMousePos(&x, &y);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 25);

  // A wider window: the picture is 640x480, centred with 80-pixel bars.
  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 1000 && !window; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_SetWindowSize(window, 800, 480);
  kit::PumpMessages();
  kit::FlipScreen();
  MoveTo(80, 0);
  kit::GetMousePos(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  MoveTo(78, 479);
  kit::GetMousePos(&x, &y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, 239);
}

TEST_F(KitSdlTest, ButtonsWheelDropsAndQuit) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  Push(e);
  e.button.button = SDL_BUTTON_MIDDLE;
  Push(e);
  kit::PumpMessages();
  EXPECT_EQ(kit::GetMouseButtons(), 6);
  e.type = SDL_MOUSEBUTTONUP;
  Push(e);
  kit::PumpMessages();
  EXPECT_EQ(kit::GetMouseButtons(), 2);

  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = 0;
  w.wheel.preciseY = 0.5f;
  Push(w);
  kit::PumpMessages();
  EXPECT_EQ(kit::GetWheelDelta(), 0);
  Push(w);
  kit::PumpMessages();
  EXPECT_EQ(kit::GetWheelDelta(), 1);

  SDL_Event d{};
  d.type = SDL_DROPFILE;
  d.drop.file = SDL_strdup("/tmp/scene01.txt");
  Push(d);
  EXPECT_EQ(kit::PumpMessages(), 0);
  std::string path;
  ASSERT_EQ(kit::PopDroppedFile(&path), 0);
  EXPECT_EQ(path, "/tmp/scene01.txt");

  SDL_Event q{};
  q.type = SDL_QUIT;
  Push(q);
  EXPECT_EQ(kit::PumpMessages(), -1);
}

// A tap: press and release arrive in one pump, as a quick click on a
// touchpad or a key struck fast does. The frame after it sees the press,
// the next one the release.
TEST_F(KitSdlTest, PressAndReleaseInOneFrameCountOnce) {
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  SDL_Event up = down;
  up.type = SDL_MOUSEBUTTONUP;
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_RETURN;
  SDL_Event keyUp = key;
  keyUp.type = SDL_KEYUP;
  Push(down);
  Push(up);
  Push(key);
  Push(keyUp);
  kit::PumpMessages();
  EXPECT_EQ(kit::GetMouseButtons(), 1);
  EXPECT_EQ(kit::IsKeyHeld(28), 1);
  kit::PumpMessages();
  EXPECT_EQ(kit::GetMouseButtons(), 0);
  EXPECT_EQ(kit::IsKeyHeld(28), 0);

  // Held, SDL repeats the key: still one press.
  Push(key);
  kit::PumpMessages();
  EXPECT_EQ(kit::IsKeyHeld(28), 1);
  SDL_Event repeat = key;
  repeat.key.repeat = 1;
  Push(repeat);
  Push(keyUp);
  kit::PumpMessages();
  EXPECT_EQ(kit::IsKeyHeld(28), 0);

  // A press the window never saw released is forgotten with the focus.
  Push(down);
  Push(up);
  SDL_Event blur{};
  blur.type = SDL_WINDOWEVENT;
  blur.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(blur);
  kit::PumpMessages();
  EXPECT_EQ(kit::GetMouseButtons(), 0);
}

TEST_F(KitSdlTest, PresentsAndAnswersWindowQueries) {
  kit::ClearDrawTarget();
  const int before = kit::NowMs();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(kit::FlipScreen(), 0);
  EXPECT_EQ(kit::PresentedFrames(), 3);
  // Three frames at 60 Hz take some time whatever paces them.
  EXPECT_GE(kit::NowMs() - before, 30);
  EXPECT_GT(kit::WorkAreaHeight(), 0);
  EXPECT_EQ(kit::WorkAreaHeight(), workAreaBeforeStart_);
  EXPECT_EQ(kit::SetWindowedMode(0), 0);
  kit::PumpMessages();
  EXPECT_EQ(kit::SetWindowedMode(1), 0);
  kit::PumpMessages();
  EXPECT_NEAR(kit::GetWindowScale(), 1.0, 0.01);
}

}  // namespace
