/*
 * Drives the full-screen movie state machine through the headless kit. The suite writes one
 * generated movie, op.mpg, into a per-process temporary directory once. Each test resets every
 * global module, makes that directory the working directory so bare file names resolve, starts a
 * 160 by 120 headless screen and installs the kit movie opener. TearDown reverses this and
 * restores the working directory. Frame() composes one frame exactly as the main loop would and
 * then presents it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/file.h"
#include "graphics/movie_screen.h"
#include "interpreter/script.h"
#include "movie_test_util.h"
#include "platform/kit.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "shell/gamemain.h"
#include "state/global.h"

namespace {

namespace fs = std::filesystem;

// The game directory: one movie, op.mpg.
fs::path& GameDir() {
  // A function-local static, so the static suite setup and teardown share one path.
  static fs::path dir;
  return dir;
}

class MovieScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps concurrent test runs from sharing a directory.
    GameDir() = fs::temp_directory_path() / ("tavo-anim-" + std::to_string(getpid()));
    fs::create_directories(GameDir());
    std::string error;
    ASSERT_TRUE(movietest::WriteTestMovie((GameDir() / "op.mpg").string(), movietest::MovieSpec{}, &error)) << error;
  }
  static void TearDownTestSuite() { fs::remove_all(GameDir()); }

  void SetUp() override {
    kit::ResetSound();
    kit::ResetKit();
    ResetScript();
    ResetGlobal();
    ResetGamemain();
    ResetMovieScreen();
    gGlobal.screenWidth = 160;
    gGlobal.screenHeight = 120;
    gGlobal.animSafe = 1;
    cwd_ = fs::current_path();
    // The old directory is saved first so TearDown can restore it, since later tests depend on the
    // working directory.
    fs::current_path(GameDir());
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    kit::ConfigureKit(options);
    kit::SetScreenMode(160, 120, 32, 60);
    ASSERT_EQ(kit::StartKit(), 0);
    SetMovieOpener(OpenKitMovie);
  }
  void TearDown() override {
    ResetMovieScreen();
    SetMovieOpener(nullptr);
    kit::ResetSound();
    kit::ResetKit();
    ResetScript();
    ResetGlobal();
    ResetGamemain();
    fs::current_path(cwd_);
  }
  fs::path cwd_;
  // One composed and presented frame: what the composition does with the movie.
  static MovieScreenResult Frame() {
    // Clearing first keeps pixels from an earlier frame from passing the checks.
    kit::ClearDrawTarget();
    MovieScreenResult r = AdvanceFullScreenMovie(0, 0);
    kit::FlipScreen();
    return r;
  }
  // The index uses row-major order with the 160-pixel width set in SetUp.
  static uint32_t Pixel(int x, int y) { return kit::BackBufferPixels()[y * 160 + x]; }
};

TEST_F(MovieScreen, VolumeFollowsTheConfiguredLevels) {
  struct Case { int g90, g93, volume; };
  for (Case c : {Case{255, 255, 10000}, Case{64, 128, 6760}, Case{10, 10, 0}, Case{0, 255, 0}, Case{255, 9, 6400}}) {
    G(90) = c.g90;
    G(93) = c.g93;
    EXPECT_EQ(ComputeMovieVolume(), c.volume) << c.g90 << " x " << c.g93;
  }
  // Opening a movie records the level for the composition.
  G(90) = G(93) = 255;
  // Opening the movie image is enough to store the volume; the image handle is then deleted.
  const int movie = OpenMovieImage("op.mpg");
  ASSERT_GE(movie, 0);
  EXPECT_EQ(gMovieScreen.movieVolume, 10000);
  kit::DeleteImage(movie);
}

// With ANIM_SAFE 1: 3 frames before opening, 5 before playing, the 60 frames
// of the movie, then 3 and 5 frames of closing.
TEST_F(MovieScreen, AnimRunsThroughItsStatesAndDrawsTheMovieFullScreen) {
  // Set before starting so the end of the run can show that the lock is cleared.
  S(kMovieLockRegister) = 1;
  ASSERT_EQ(CommandANIM("op.mpg"), 1);
  EXPECT_EQ(gMovieScreen.movieState, 1);
  EXPECT_EQ(gMovieScreen.movieCounter, 3);
  std::vector<int> states;
  std::vector<MovieScreenResult> results;
  // 85 calls cover the whole cycle: 3 waiting frames, 5 opened frames, 60 playing frames from call
  // 10, 5 in state 5, 6 in state 6 ending at call 81, then one call with no movie.
  for (int call = 1; call <= 85; ++call) {
    results.push_back(Frame());
    states.push_back(gMovieScreen.movieState);
    if (call == 10) {
      EXPECT_EQ(movietest::FrameIndexOf(Pixel(80, 60)), 0);
    }
    if (call == 30) {
      // Frame 10 in both opposite corners shows the picture is stretched over the whole screen.
      EXPECT_EQ(movietest::FrameIndexOf(Pixel(0, 0)), 10) << "stretched over the whole screen";
      EXPECT_EQ(movietest::FrameIndexOf(Pixel(159, 119)), 10);
    }
  }
  auto stateAfter = [&](int call) { return states[static_cast<size_t>(call - 1)]; };
  auto resultOf = [&](int call) { return results[static_cast<size_t>(call - 1)]; };
  for (int call : {1, 2, 3}) EXPECT_EQ(resultOf(call), kMovieEndsFrame) << call;
  EXPECT_EQ(stateAfter(3), 1);
  EXPECT_EQ(stateAfter(4), 2) << "opened on the fourth frame";
  EXPECT_EQ(resultOf(4), kMovieEndsFrame);
  EXPECT_EQ(resultOf(9), kMovieEndsFrame);
  EXPECT_EQ(stateAfter(9), 2);
  EXPECT_EQ(stateAfter(10), 3) << "plays on the tenth";
  EXPECT_EQ(resultOf(10), kMovieDrawn);
  EXPECT_EQ(stateAfter(69), 3);
  EXPECT_EQ(stateAfter(70), 4) << "ends 60 frames later";
  EXPECT_EQ(stateAfter(71), 5);
  EXPECT_EQ(stateAfter(74), 5);
  // The movie handle is already released on entering state 6.
  EXPECT_EQ(stateAfter(75), 6);
  EXPECT_EQ(gMovieScreen.movie, -1);
  EXPECT_EQ(stateAfter(80), 6);
  EXPECT_EQ(stateAfter(81), 0);
  EXPECT_EQ(S(kMovieLockRegister), 0) << "the skip lock is cleared at the end";
  EXPECT_EQ(resultOf(82), kNoMovie);
}

TEST_F(MovieScreen, AMovieThatCannotOpenEndsTheStateAtOnce) {
  ASSERT_EQ(CommandANIM("bad.mpg"), 1);
  // After the three waiting frames, the failed open returns kMovieDrawn and goes straight to state
  // 0, skipping states 2 to 6.
  for (int call = 1; call <= 3; ++call) EXPECT_EQ(Frame(), kMovieEndsFrame);
  EXPECT_EQ(Frame(), kMovieDrawn);
  EXPECT_EQ(gMovieScreen.movieState, 0);
  EXPECT_EQ(gMovieScreen.movie, -1);
  EXPECT_EQ(Frame(), kNoMovie);
}

TEST_F(MovieScreen, AClickClosesThePlayingMovieUnlessS28LocksIt) {
  struct Case { int lock; int effectBusy; int state; int effectBusyAfter; };
  // Without the lock a click moves state 3 to 4 and leaves effectBusy alone; with the lock the
  // state stays 3 and a busy flag is cleared.
  for (Case c : {Case{0, 0, 4, 0}, Case{1, 0, 3, 0}, Case{0, 1, 4, 1}, Case{1, 1, 3, 0}}) {
    // Both modules are reset per case so no state carries over from the case before.
    ResetMovieScreen();
    ResetGamemain();
    gGamemain.gameState = 1;
    S(kMovieLockRegister) = c.lock;
    ASSERT_EQ(CommandANIM("op.mpg"), 1);
    while (gMovieScreen.movieState != 3) Frame();
    gGamemain.effectBusy = c.effectBusy;
    OnButtonDown(1);
    EXPECT_EQ(gMovieScreen.movieState, c.state) << "lock " << c.lock << " busy " << c.effectBusy;
    EXPECT_EQ(gGamemain.effectBusy, c.effectBusyAfter) << "lock " << c.lock << " busy " << c.effectBusy;
  }
}

TEST_F(MovieScreen, AnimByPlayTypeAndTheSkipSetting) {
  // G52 skips movies: no state, no yield.
  G(52) = 1;
  // A return of 0 means the command does not yield.
  EXPECT_EQ(CommandANIM("op.mpg"), 0);
  EXPECT_EQ(gMovieScreen.movieState, 0);
  G(52) = 0;
  // Any other play type plays nothing but still yields.
  gGlobal.animType = 2;
  EXPECT_EQ(CommandANIM("op.mpg"), 1);
  EXPECT_EQ(gMovieScreen.movieState, 0);
  EXPECT_EQ(kit::PresentedFrames(), 0);
  // Type 1 plays the file at once in its own frames, then clears S28.
  gGlobal.animType = 1;
  S(kMovieLockRegister) = 1;
  EXPECT_EQ(CommandANIM("!Op.mpg"), 1);
  // Type 1 presents all 60 movie frames inside the call itself and ends in state 0.
  EXPECT_EQ(kit::PresentedFrames(), 60);
  EXPECT_EQ(S(kMovieLockRegister), 0);
  EXPECT_EQ(gMovieScreen.movieState, 0);
}

}  // namespace
