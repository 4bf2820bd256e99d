/*
 * Exercises the kit's movie images with a headless kit, where each FlipScreen advances the clock
 * by one sixtieth of a second. It uses generated MPEG-1, MPEG-2 and soundless test movies, written
 * once into a temporary folder the first time TestFiles runs. The folder is removed when a suite
 * that used it tears down, and the next suite to ask makes it again. The frame on screen is read
 * from the movie's centre pixel through FrameIndexOf. Sound is checked by mixing one present's
 * worth of samples and measuring its RMS. A parameterised suite restarts the kit with a scripted
 * input file to test the blocking player.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "movie_test_util.h"
#include "platform/kit.h"
#include "platform/movie.h"
#include "platform/sound.h"

namespace {

namespace fs = std::filesystem;
using movietest::FrameIndexOf;
using movietest::MovieSpec;

// Paths of the generated movies (the default one, an MPEG-2 one and one without sound), all inside
// dir.
struct Files {
  fs::path dir;
  std::string mpeg1, mpeg2, silent;
};

// Made on first use, removed after each suite that used them.
std::optional<Files>& MadeFiles() {
  // A function-local static, so the movies live across the tests of a suite; it is empty until
  // TestFiles first runs and again after RemoveTestFiles.
  static std::optional<Files> files;
  return files;
}

void RemoveTestFiles() {
  std::optional<Files>& files = MadeFiles();
  if (!files) return;
  // The error_code overload keeps a failed removal from throwing out of suite teardown; anything
  // left behind is ignored.
  std::error_code ec;
  fs::remove_all(files->dir, ec);
  // Resetting lets the next TestFiles call build the folder and movies again.
  files.reset();
}

Files& TestFiles() {
  std::optional<Files>& files = MadeFiles();
  if (!files) files = [] {
    Files f;
    // The process id keeps test processes running at the same time from sharing or deleting each
    // other's folder.
    f.dir = fs::temp_directory_path() / ("tavo-movie-" + std::to_string(getpid()));
    fs::create_directories(f.dir);
    f.mpeg1 = (f.dir / "one.mpg").string();
    f.mpeg2 = (f.dir / "two.mpg").string();
    f.silent = (f.dir / "silent.mpg").string();
    MovieSpec two;
    two.mpeg2 = true;
    MovieSpec silent;
    silent.sound = false;
    std::string error;
    // A failed write is reported, but the paths are still returned, so the tests then fail at
    // their own LoadMovieImage checks.
    if (!movietest::WriteTestMovie(f.mpeg1, MovieSpec{}, &error) || !movietest::WriteTestMovie(f.mpeg2, two, &error) ||
        !movietest::WriteTestMovie(f.silent, silent, &error)) {
      ADD_FAILURE() << "cannot make the test movies: " << error;
    }
    return f;
  }();
  return *files;
}

// Reads a whole file into memory so the tests can cut or damage a copy of it.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test starts on a freshly reset headless 320x240 kit with no input script. It ends with
// sound and kit reset, so movie handles and presented-frame counts never carry over between tests.
class KitMovie : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { RemoveTestFiles(); }
  void SetUp() override { Start(""); }
  void TearDown() override {
    kit::ResetSound();
    kit::ResetKit();
  }
  // Resets before configuring, so a second call (as the blocking suite makes with its script)
  // replaces the kit that SetUp started.
  static void Start(const std::string& inputScript) {
    kit::ResetSound();
    kit::ResetKit();
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    options.inputScript = inputScript;
    kit::ConfigureKit(options);
    kit::SetScreenMode(320, 240, 32, 60);
    ASSERT_EQ(kit::StartKit(), 0);
  }
  // The frame index the movie image shows now (its centre pixel).
  static int Shown(int movie) {
    int w = 0, h = 0;
    kit::GetImageSize(movie, &w, &h);
    const uint32_t* px = kit::ImagePixels(movie);
    // For a 64x48 movie the centre is row 24, column 32, index 24 * 64 + 32 = 1568; -1 stands for
    // an image without pixels.
    return px ? FrameIndexOf(px[(h / 2) * w + w / 2]) : -1;
  }
  static double Rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += double(v) * v;
    // An empty block counts as silence instead of dividing by zero.
    return s.empty() ? 0 : std::sqrt(sum / s.size());
  }
};

// Game frame k after PlayMovieImage shows the movie at k/60 s: each movie
// frame (30 a second) for two game frames, to the last, where it stops.
TEST_F(KitMovie, FrameShownFollowsTheVirtualClockForMpeg1AndMpeg2) {
  // Both encodings must give the same 64x48 picture and the same timing.
  for (const std::string& path : {TestFiles().mpeg1, TestFiles().mpeg2}) {
    SCOPED_TRACE(path);
    std::string error;
    const int movie = kit::LoadMovieImage(path, &error);
    ASSERT_GE(movie, 0) << error;
    int w = 0, h = 0;
    kit::GetImageSize(movie, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(Shown(movie), 0) << "the first frame shows before play";
    EXPECT_EQ(kit::MovieImageState(movie), 0);
    for (int f = 0; f < 5; ++f) kit::FlipScreen();  // a paused movie ignores the clock
    EXPECT_EQ(Shown(movie), 0);
    ASSERT_EQ(kit::PlayMovieImage(movie, kit::kPlayBack), 0);
    // Shows movie frame k / 2, since at 30 frames a second each frame holds for two 60 Hz game
    // frames; game frame 59 shows frame 29.
    for (int k = 0; k < 60; ++k) {
      ASSERT_EQ(Shown(movie), k / 2) << "game frame " << k;
      ASSERT_EQ(kit::MovieImageState(movie), 1) << "game frame " << k;
      kit::FlipScreen();
    }
    EXPECT_EQ(kit::MovieImageState(movie), 0) << "ended after its 30 frames";
    EXPECT_EQ(Shown(movie), 29) << "the last frame stays";
    kit::FlipScreen();
    EXPECT_EQ(Shown(movie), 29);
    kit::DeleteImage(movie);
    EXPECT_EQ(kit::IsMovieImage(movie), 0);
    EXPECT_EQ(kit::MovieImageState(movie), -1);
  }
}

TEST_F(KitMovie, LoopingStartsOverWithoutEnding) {
  const int movie = kit::LoadMovieImage(TestFiles().mpeg1);
  ASSERT_GE(movie, 0);
  ASSERT_EQ(kit::PlayMovieImage(movie, kit::kPlayLoop), 0);
  for (int k = 0; k < 200; ++k) {
    // (k / 2) % 30 wraps after the 30th frame; for example, k = 125 gives 62 % 30 = 2.
    ASSERT_EQ(Shown(movie), (k / 2) % 30) << "game frame " << k;
    ASSERT_EQ(kit::MovieImageState(movie), 1);
    kit::FlipScreen();
  }
  // An ended movie played again starts from the beginning.
  ASSERT_EQ(kit::PlayMovieImage(movie, kit::kPlayBack), 0);
  // Sixty presents are at least the one-second length, so the movie has ended whichever frame play
  // went on from.
  for (int k = 200; k < 260; ++k) kit::FlipScreen();
  EXPECT_EQ(kit::MovieImageState(movie), 0);
  ASSERT_EQ(kit::PlayMovieImage(movie, kit::kPlayBack), 0);
  EXPECT_EQ(Shown(movie), 0);
  EXPECT_EQ(kit::MovieImageState(movie), 1);
}

TEST_F(KitMovie, PauseHoldsTheFrameAndSeekShowsTheFrameAtItsTime) {
  const int movie = kit::LoadMovieImage(TestFiles().mpeg2);
  ASSERT_GE(movie, 0);
  kit::PlayMovieImage(movie, kit::kPlayBack);
  for (int k = 0; k < 10; ++k) kit::FlipScreen();
  // Ten presents are 1/6 s, which is movie frame 10 / 2 = 5.
  EXPECT_EQ(Shown(movie), 5);
  kit::PauseMovieImage(movie);
  EXPECT_EQ(kit::MovieImageState(movie), 0);
  for (int k = 0; k < 10; ++k) kit::FlipScreen();
  EXPECT_EQ(Shown(movie), 5);
  // The position in ms is truncated: 10 presents of 1000/60 ms are 166.67 ms, reported as 166. The
  // paused presents add nothing.
  EXPECT_EQ(kit::TellMovieImage(movie), 166);

  struct Case { int ms; int frame; };
  // Each seek shows frame ms * 30 / 1000, rounded down: 520 ms gives 15.6, so frame 15, and 900 ms
  // gives frame 27.
  for (Case c : {Case{500, 15}, Case{520, 15}, Case{100, 3}, Case{900, 27}, Case{0, 0}}) {
    ASSERT_EQ(kit::SeekMovieImage(movie, c.ms), 0);
    EXPECT_EQ(Shown(movie), c.frame) << "seek to " << c.ms;
    EXPECT_EQ(kit::MovieImageState(movie), 0) << "a paused movie stays paused";
  }
  // Playing on from a seek.
  kit::SeekMovieImage(movie, 500);
  kit::PlayMovieImage(movie, kit::kPlayBack);
  for (int k = 0; k < 4; ++k) kit::FlipScreen();
  // From 500 ms, four presents add 66.67 ms; 566.67 ms is frame 17.
  EXPECT_EQ(Shown(movie), 17);
  // A seek while playing goes on playing from there.
  kit::SeekMovieImage(movie, 100);
  EXPECT_EQ(Shown(movie), 3);
  for (int k = 0; k < 6; ++k) kit::FlipScreen();
  // 100 ms plus six presents (another 100 ms) is 200 ms, which is frame 6.
  EXPECT_EQ(Shown(movie), 6);
  EXPECT_EQ(kit::MovieImageState(movie), 1);
  kit::StopMovieImage(movie);
  // Stopping rewinds to the first frame as well as halting play.
  EXPECT_EQ(Shown(movie), 0);
  EXPECT_EQ(kit::MovieImageState(movie), 0);
}

// The tone (amplitude 8000, RMS 5657) reaches the mixer only while the
// movie plays, scaled by the movie volume in 1/100 dB below 10000.
TEST_F(KitMovie, SoundReachesTheMixerAtTheMovieVolume) {
  const int movie = kit::LoadMovieImage(TestFiles().mpeg1);
  ASSERT_GE(movie, 0);
  // Interleaved stereo, two samples per mixed frame.
  std::vector<int16_t> block(kit::kHeadlessFramesPerPresent * 2);
  auto present = [&] {
    kit::FlipScreen();  // the output is closed: the test mixes each frame itself
    kit::MixAudio(block.data(), kit::kHeadlessFramesPerPresent);
    return Rms(block);
  };
  EXPECT_EQ(present(), 0.0) << "silent before play";
  kit::PlayMovieImage(movie, kit::kPlayBack);
  present();  // the encoder's start-up delay makes the first block quieter
  struct Case { int volume; double rms; };
  // Volume 8000 is 2000 hundredths of a dB below full, that is -20 dB or a factor of 0.1, so 5657
  // * 0.1 = 566. Volume 0 is silent.
  for (Case c : {Case{10000, 5657}, Case{8000, 566}, Case{0, 0}}) {
    kit::SetMovieVolume(c.volume, movie);
    // The mean must be within 5 % and every single block within 10 %, so one silent or broken
    // block fails even when the average passes.
    double worst = 0, sum = 0;
    for (int k = 0; k < 8; ++k) {
      const double r = present();
      sum += r;
      worst = std::max(worst, std::abs(r - c.rms));
    }
    EXPECT_NEAR(sum / 8, c.rms, c.rms * 0.05 + 1) << "volume " << c.volume;
    EXPECT_LT(worst, c.rms * 0.1 + 1) << "volume " << c.volume << ": no gaps";
  }
  kit::SetMovieVolume(10000, movie);
  kit::PauseMovieImage(movie);
  EXPECT_EQ(present(), 0.0) << "a paused movie is silent";
  kit::PlayMovieImage(movie, kit::kPlayBack);
  EXPECT_NEAR(present(), 5657, 300) << "and sounds again when played on";
  // The movie is 1 s long; 26 frames played so far.
  for (int k = 0; k < 40; ++k) present();
  EXPECT_EQ(kit::MovieImageState(movie), 0);
  EXPECT_EQ(present(), 0.0) << "silent once ended";
  kit::DeleteImage(movie);
}

TEST_F(KitMovie, LoopedSoundKeepsPlayingAcrossTheJoin) {
  const int movie = kit::LoadMovieImage(TestFiles().mpeg1);
  ASSERT_GE(movie, 0);
  kit::PlayMovieImage(movie, kit::kPlayLoop);
  std::vector<int16_t> block(kit::kHeadlessFramesPerPresent * 2);
  for (int k = 0; k < 150; ++k) {
    kit::FlipScreen();
    kit::MixAudio(block.data(), kit::kHeadlessFramesPerPresent);
    // The encoder's start-up delay makes the first block quieter.
    if (k > 0) {
      // A tolerance of 800 around 5657 allows a small dip in the block holding the loop join, but
      // a gap of silence would pull the RMS far lower and fail.
      ASSERT_NEAR(Rms(block), 5657, 800) << "game frame " << k;
    }
  }
}

TEST_F(KitMovie, MissingOrDamagedFilesAreRefusedWithAReason) {
  const Files& f = TestFiles();
  const std::vector<uint8_t> good = ReadAll(f.mpeg1);
  ASSERT_GT(good.size(), 2000u);
  std::vector<uint8_t> noise(20000);
  uint32_t x = 12345;
  // A fixed-seed congruential sequence, keeping the top byte of each value, gives the same junk on
  // every run.
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  const std::string empty = (f.dir / "empty.mpg").string(), junk = (f.dir / "junk.mpg").string(),
                    head = (f.dir / "head.mpg").string();
  WriteAll(empty, {});
  WriteAll(junk, noise);
  // A valid movie start, cut after 40 bytes.
  WriteAll(head, std::vector<uint8_t>(good.begin(), good.begin() + 40));
  // The empty path is refused too. Each refusal must name the path in its error, and the blocking
  // player returns -1 for the same inputs.
  for (const std::string& path : {(f.dir / "missing.mpg").string(), empty, junk, head, std::string()}) {
    std::string error;
    EXPECT_EQ(kit::LoadMovieImage(path, &error), -1) << path;
    EXPECT_NE(error.find("cannot play the movie " + path), std::string::npos) << error;
    EXPECT_EQ(kit::PlayMovieBlocking(path, 1.0, 0), -1) << path;
  }
  // The blocking player must not present a single frame before refusing a movie.
  EXPECT_EQ(kit::PresentedFrames(), 0) << "a refused movie presents nothing";
}

// Damage after the start still plays, as far as it decodes, to its end.
TEST_F(KitMovie, DamagedMiddleOrTruncatedTailPlaysToAnEnd) {
  const Files& f = TestFiles();
  std::vector<uint8_t> bytes = ReadAll(f.mpeg2);
  std::vector<uint8_t> half(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
  // Flips every seventh byte in a 3000-byte window starting a third of the way in, stopping at the
  // end if the file is shorter.
  for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 3000 && i < bytes.size(); i += 7) bytes[i] ^= 0x5A;
  const std::string hurt = (f.dir / "hurt.mpg").string(), cut = (f.dir / "cut.mpg").string();
  WriteAll(hurt, bytes);
  WriteAll(cut, half);
  for (const std::string& path : {hurt, cut}) {
    const int movie = kit::LoadMovieImage(path);
    ASSERT_GE(movie, 0) << path;
    kit::PlayMovieImage(movie, kit::kPlayBack);
    int k = 0;
    // 200 presents bound the wait well past the 60 a full second needs, so a movie that never ends
    // fails instead of looping forever.
    while (kit::MovieImageState(movie) == 1 && k < 200) {
      kit::FlipScreen();
      ++k;
    }
    EXPECT_LT(k, 200) << path << " never ended";
    kit::DeleteImage(movie);
  }
}

TEST_F(KitMovie, DeletingEveryImageClosesMovies) {
  const int movie = kit::LoadMovieImage(TestFiles().silent);
  ASSERT_GE(movie, 0);
  kit::PlayMovieImage(movie, kit::kPlayBack);
  // Deleting all images also closes a playing movie. Its handle is then unknown, and the final
  // FlipScreen checks that presenting still runs afterwards.
  kit::DeleteAllImages();
  EXPECT_EQ(kit::IsMovieImage(movie), 0);
  EXPECT_EQ(kit::PlayMovieImage(movie, kit::kPlayBack), -1);
  kit::FlipScreen();
}

// noCancel is passed to PlayMovieBlocking. With 1, the scripted click and key do not end play, so
// all 60 frames of the one-second movie are presented.
struct BlockingCase {
  const char* name;
  const char* input;  // scripted input
  int noCancel;
  double scale;
  int presents;       // frames the blocking loop presented
};

// Inherits KitMovie's setup, teardown and shared movie files; each case restarts the kit with its
// own script.
class KitMovieBlocking : public KitMovie, public ::testing::WithParamInterface<BlockingCase> {};

TEST_P(KitMovieBlocking, PlaysInItsOwnLoopUntilTheEndOrAPress) {
  const BlockingCase& c = GetParam();
  // The script sits in the movie folder, so suite teardown removes it.
  const std::string script = (TestFiles().dir / (std::string(c.name) + ".txt")).string();
  {
    // The inner block closes the stream, so the file is complete before the kit is started with
    // it.
    std::ofstream(script) << c.input;
  }
  Start(script);
  ASSERT_EQ(kit::PlayMovieBlocking(TestFiles().mpeg1, c.scale, c.noCancel), 0);
  EXPECT_EQ(kit::PresentedFrames(), c.presents);
  // The last frame presented: the movie scaled in the middle of black.
  const int w = static_cast<int>(64 * c.scale), h = static_cast<int>(48 * c.scale);
  const int x = (320 - w) / 2, y = (240 - h) / 2;
  const uint32_t* back = kit::BackBufferPixels();
  // The last present shows movie frame (presents - 1) / 2: 60 presents end on frame 29, and a
  // press after 10 presents ends on frame 4.
  EXPECT_EQ(FrameIndexOf(back[(y + h / 2) * 320 + x + w / 2]), (c.presents - 1) / 2);
  // Opaque black just left of the picture and just below it, with picture pixels at its top-left
  // and bottom-right corners, pins the placement to the pixel.
  EXPECT_EQ(back[y * 320 + x - 1], 0xFF000000u);
  EXPECT_NE(back[y * 320 + x], 0xFF000000u);
  EXPECT_NE(back[(y + h - 1) * 320 + x + w - 1], 0xFF000000u);
  EXPECT_EQ(back[(y + h) * 320 + x + w - 1], 0xFF000000u);
}

// presents is the script frame of the first input that can end play, or 60 when no input can.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitMovieBlocking,
    ::testing::Values(BlockingCase{"to_the_end", "", 0, 1.0, 60}, BlockingCase{"click_ends", "10 click 5 5\n", 0, 2.0, 10},
                      BlockingCase{"key_ends", "20 key 28\n", 0, 1.0, 20},
                      BlockingCase{"locked", "10 click 5 5\n20 key 28\n", 1, 1.5, 60}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
