// Pixel routines, mask patterns and transitions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/unit/graphics_test_util.h"
#include "interpreter/script.h"
#include "tests/unit/temp_folder.h"

namespace {

int SoftOf(int w, int h, const std::vector<uint32_t>& pixels) {
  int soft = kit::CreateSoftImage(w, h);
  // The vector must hold w * h values.
  std::memcpy(kit::SoftImagePixels(soft), pixels.data(), pixels.size() * 4);
  return soft;
}

std::vector<uint32_t> PixelsOf(int soft) {
  int w = 0, h = 0;
  kit::GetSoftImageSize(soft, &w, &h);
  const uint32_t* p = kit::SoftImagePixels(soft);
  return {p, p + w * h};
}

using MmxTest = GraphicsTest;

TEST_F(MmxTest, PasteArithmetic) {
  struct Case {
    uint32_t src, dst, want;
  };
  const Case cases[] = {
      {0xFFFFFFFF, 0x12000000, 0x12FEFEFE},  // opaque white gives 254; the alpha stays
      {0xFF010203, 0xFF000000, 0xFF000102},  // every level from 1 drops by one
      {0x00FFFFFF, 0x34102030, 0x34102030},  // alpha 0 leaves the destination
      // ((255 - 128) * 100 + 200 * 128) >> 8 = 149
      {0x80C8C8C8, 0xFF646464, 0xFF959595},
  };
  for (const Case& c : cases) {
    int dst = SoftOf(1, 1, {c.dst});
    int src = SoftOf(1, 1, {c.src});
    ASSERT_EQ(PasteWithAlpha(dst, 0, 0, src), 0);
    EXPECT_EQ(PixelsOf(dst)[0], c.want) << std::hex << c.src << " over " << c.dst;
  }
}

TEST_F(MmxTest, PastesClipAtEveryEdge) {
  const uint32_t a = 0xFF0000AA, b = 0xFF0000BB, c = 0xFF0000CC, d = 0xFF0000DD;
  struct Case {
    int x, y;
    std::vector<uint32_t> want;
  };
  const uint32_t z = 0xFF000000;
  const Case cases[] = {
      {-1, -1, {d - 1, z, z, z}},  // only the source's bottom right lands, at (0, 0)
      {1, 1, {z, z, z, a - 1}},
      {1, -1, {z, c - 1, z, z}},
      {2, 0, {z, z, z, z}},
  };
  for (const Case& k : cases) {
    int dst = SoftOf(2, 2, {z, z, z, z});
    int src = SoftOf(2, 2, {a, b, c, d});
    // Only the overlapping part is pasted. Each pixel that lands is one level lower, like any
    // opaque paste.
    ASSERT_EQ(PasteWithAlphaClipped(dst, k.x, k.y, src), 0);
    EXPECT_EQ(PixelsOf(dst), k.want) << k.x << "," << k.y;
  }
  // The rectangle form reads only its rectangle.
  int dst = SoftOf(2, 1, {z, z});
  int src = SoftOf(2, 2, {a, b, c, d});
  // The source rectangle (1, 1, 5, 5) is clipped to the 2 x 2 source, so only d is read.
  ASSERT_EQ(PasteWithAlphaRect(dst, 0, 0, src, 1, 1, 5, 5), 0);
  EXPECT_EQ(PixelsOf(dst), (std::vector<uint32_t>{d - 1, z}));
  // An invalid destination handle returns -1.
  EXPECT_EQ(PasteWithAlpha(-1, 0, 0, src), -1);
}

TEST_F(MmxTest, GreyCopiesFillsAndFrames) {
  int dst = SoftOf(2, 1, {0x7F000000, 0x7F000000});
  int src = SoftOf(1, 1, {0x005A3C1E});  // (90 + 60 + 30) / 3 = 60, no blending despite alpha 0
  ASSERT_EQ(PasteGrey(dst, 1, 0, src), 0);
  EXPECT_EQ(PixelsOf(dst), (std::vector<uint32_t>{0x7F000000, 0x7F3C3C3C}));

  int opaque = CopyToOpaqueImage(src);
  EXPECT_EQ(PixelsOf(opaque)[0], 0x005A3C1Eu);  // a raw copy
  // Turning the soft image into an image forces the alpha to 0xFF.
  EXPECT_EQ(kit::ImagePixels(kit::CreateImageFromSoftImage(opaque))[0], 0xFF5A3C1Eu);
  // A -1 source handle gives -1.
  EXPECT_EQ(CopyImageAt(dst, 0, 0, -1), -1);

  int box = SoftOf(4, 3, std::vector<uint32_t>(12, 0));
  ASSERT_EQ(FillRect(box, 9, 2, 2, -5, 7), 0);  // swapped corners, clipped: x 2..3, y 0..1
  EXPECT_EQ(PixelsOf(box), (std::vector<uint32_t>{0, 0, 7, 7, 0, 0, 7, 7, 0, 0, 0, 0}));
  int frame = SoftOf(4, 4, std::vector<uint32_t>(16, 0));
  // Draws a one-pixel border of value 1 around the 4 x 4 image.
  ASSERT_EQ(FrameRect(frame, 0, 0, 4, 4, 1), 0);
  EXPECT_EQ(PixelsOf(frame), (std::vector<uint32_t>{1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}));
}

// Reads the pattern's index plane, using its own width as the row length.
uint8_t PatternAt(int x, int y) {
  int w = 0;
  kit::GetSoftImageSize(gTransition.patternSoft, &w, nullptr);
  return kit::SoftImageIndices(gTransition.patternSoft)[y * w + x];
}

TEST_F(MmxTest, MaskPatterns) {
  MakeMaskPattern(0);  // 64 x 48: even rows i and mirrored rows 47 - i get i * 255 / 48
  EXPECT_EQ(PatternAt(5, 0), 0);
  // 2 * 255 / 48 = 10, truncated.
  EXPECT_EQ(PatternAt(5, 2), 10);
  EXPECT_EQ(PatternAt(5, 1), 244);  // from i = 46
  // Row 47 mirrors row 0, which holds 0.
  EXPECT_EQ(PatternAt(5, 47), 0);
  MakeMaskPattern(1);
  // Pattern 1 grades by column and mirrors about the middle, so columns 4 and 59 share 4 * 255 /
  // 64 = 15.
  EXPECT_EQ(PatternAt(4, 9), 4 * 255 / 64);
  EXPECT_EQ(PatternAt(63 - 4, 9), 4 * 255 / 64);

  gGlobal.screenWidth = 80;
  gGlobal.screenHeight = 80;
  MakeMaskPattern(8);  // n = 4: the diagonals of 40 x 40 blocks get 0, 63, 127
  EXPECT_EQ(PatternAt(10, 10), 0);
  EXPECT_EQ(PatternAt(50, 10), 63);
  EXPECT_EQ(PatternAt(10, 50), 63);
  EXPECT_EQ(PatternAt(79, 79), 127);

  gGlobal.screenWidth = 510;
  gGlobal.screenHeight = 2;
  MakeMaskPattern(9);  // stripes two wide: e * 255 / 510
  EXPECT_EQ(PatternAt(0, 1), 0);
  EXPECT_EQ(PatternAt(101, 1), 50);
  EXPECT_EQ(PatternAt(509, 0), 254);
  int rule = kit::BlendImageFromSoftImage(gTransition.patternSoft);
  // Index 50 becomes grey 0x32 in all three channels, with full alpha.
  EXPECT_EQ(kit::ImagePixels(rule)[101], 0xFF323232u);
}

// The old screen white, the new scene black.
class TransitionTest : public GraphicsTest {
 protected:
  void Start(int kind) {
    // The screen is filled white before the transition starts, so the captured old screen is
    // white.
    FillScreen(0xFFFFFFFF);
    BeginTransition(kind);
  }
  void Frame() {
    // Clearing to black before each draw gives the new scene.
    kit::ClearDrawTarget();
    DrawTransition();
  }
};

TEST_F(TransitionTest, FadeCountsDownAndEnds) {
  Start(2);
  ASSERT_EQ(gTransition.kind, 2);
  EXPECT_EQ(gGamemain.effectBusy, 2);
  EXPECT_EQ(gGamemain.stopAfterStep, 1);
  int frames = 0;
  while (gTransition.kind != 0 && frames < 100) {
    Frame();
    ++frames;
    if (frames == 1) {
      EXPECT_EQ(gTransition.progress, 239);
      EXPECT_EQ(Screen(3, 3), 0xFFEFEFEFu);  // the old screen at 239
    }
  }
  // Progress drops by 16 a frame from 255, so the sixteenth frame takes it below zero and the
  // effect ends.
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(gGamemain.effectBusy, 0);
  EXPECT_EQ(gTransition.capture, -1);

  Start(2);
  gMain.frameSkip = 2;
  Frame();
  // With frameSkip 2 the step is tripled, 16 * 3 = 48.
  EXPECT_EQ(gTransition.progress, 255 - 48);
}

TEST_F(TransitionTest, TimedCrossFadesAndRuleFade) {
  struct Case {
    int kind, frames;
  };
  for (const Case& c : {Case{128, 6}, Case{137, 59}}) {
    Start(c.kind);
    // Both timed kinds are recorded as kind 127. Only their frame counts differ.
    EXPECT_EQ(gTransition.kind, 127);
    int frames = 0;
    while (gTransition.kind != 0 && frames < 1000) Frame(), ++frames;
    EXPECT_EQ(frames, c.frames) << c.kind;
  }

  // MFADE through a left-to-right gradient: the left uncovers first.
  std::vector<uint32_t> gradient(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) gradient[y * kW + x] = 0xFF000000u | (x * 255 / (kW - 1)) * 0x010101u;
  FakePictures()["RULE"] = FakePicture{kW, kH, gradient};
  FillScreen(0xFFFFFFFF);
  BeginRuleFade(340, "rule");
  for (int i = 0; i < 10; ++i) Frame();
  // Left pixels have low rule values and right pixels high ones. After 10 frames the left already
  // shows the new black scene and the right still shows white.
  EXPECT_EQ(Screen(0, 5), 0xFF000000u);
  EXPECT_EQ(Screen(kW - 1, 5), 0xFFFFFFFFu);
  int frames = 10;
  while (gTransition.kind != 0 && frames < 100) Frame(), ++frames;
  EXPECT_EQ(frames, 20);
}

TEST_F(TransitionTest, SkipAndFastEffects) {
  struct Case {
    int skip, fast, sleepFull;
    int wantKind, wantBusy;
  };
  // Skip mode alone, or the fast flag G(62), cancels the transition. With S(3) set, skip mode
  // still runs it but with effectBusy 1 instead of 2.
  const Case cases[] = {
      {1, 0, 0, 0, 0},
      {0, 1, 0, 0, 0},
      {1, 0, 1, 1, 1},
      {0, 0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    gGamemain.effectBusy = 0;
    gGamemain.skipMode = c.skip;  // the skip switch
    G(62) = c.fast;
    S(3) = c.sleepFull;
    Start(1);
    EXPECT_EQ(gTransition.kind, c.wantKind);
    EXPECT_EQ(gGamemain.effectBusy, c.wantBusy);
    // Ending each transition resets the state before the next case.
    EndTransition();
  }
}

TEST_F(TransitionTest, BlindsAndIris) {
  gGlobal.screenWidth = 800;
  gGlobal.screenHeight = 24;
  kit::SetScreenMode(800, 24, 32, 60);
  Start(11);
  Frame();  // v = 1: column 0 keeps its left 31 pixels, column 1 all 32
  EXPECT_EQ(Screen(30, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Screen(31, 0), 0xFF000000u);
  EXPECT_EQ(Screen(63, 0), 0xFFFFFFFFu);
  int frames = 1;
  while (gTransition.kind != 0 && frames < 200) Frame(), ++frames;
  // 800 / 32 = 25 columns.
  EXPECT_EQ(frames, 58);  // 25 columns: ends when v exceeds 57

  gGlobal.screenWidth = kW;
  gGlobal.screenHeight = kH;
  kit::SetScreenMode(kW, kH, 32, 60);
  Start(17);
  Frame();  // radius 20: the centre is new, the corners old
  EXPECT_EQ(Screen(kW / 2, kH / 2), 0xFF000000u);
  EXPECT_EQ(Screen(kW / 2 + 19, kH / 2), 0xFF000000u);
  EXPECT_EQ(Screen(kW / 2 + 22, kH / 2), 0xFFFFFFFFu);
  EXPECT_EQ(Screen(0, 0), 0xFFFFFFFFu);
  Start(18);
  // Kind 18 runs the iris the other way round, so the old screen stays in the middle and the
  // corners turn black.
  Frame();  // radius 38 - 20 = 18 of old screen at the centre
  EXPECT_EQ(Screen(kW / 2, kH / 2), 0xFFFFFFFFu);
  EXPECT_EQ(Screen(0, 0), 0xFF000000u);
}

}  // namespace

namespace {

// SCROLL runs its own frames, so these run the headless kit with scripted input.
class ScrollTest : public GraphicsTest {
 protected:
  void StartKit(const std::string& script) {
    // The input script is written into the temporary folder so that the headless kit replays it as
    // input.
    const std::string path = folder_ / "input.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    options.inputScript = path;
    kit::ConfigureKit(options);
    kit::SetScreenMode(kW, kH, 32, 60);
    ASSERT_EQ(kit::StartKit(), 0);
  }
  // Rows coloured by their y, 600 rows more than the screen.
  static void TallPicture() {
    // Row y holds 0xFF000000 | y. Past row 255 the value runs into the green byte.
    FakePicture p{kW, kH + 600, std::vector<uint32_t>(static_cast<size_t>(kW) * (kH + 600))};
    for (int y = 0; y < kH + 600; ++y)
      std::fill_n(p.pixels.begin() + y * kW, kW, 0xFF000000u | static_cast<uint32_t>(y));
    FakePictures()["TALL"] = p;
  }
  TempFolder folder_{"tavo-scroll"};
};

TEST_F(ScrollTest, ScrollsUpEightPixelsAFrame) {
  StartKit("");
  TallPicture();
  ScrollBackground("tall", 2, 3);
  // 600 extra rows at 8 per frame take 75 frames.
  EXPECT_EQ(kit::PresentedFrames(), 75);
  // The last frame presented shows rows 592.. at the top.
  EXPECT_EQ(Screen(0, 0), 0xFF000000u | 592u);
  ComposeScreen();  // the background is now the picture's bottom
  // After the scroll the background stays at the picture's bottom, rows 600 onward.
  EXPECT_EQ(Screen(0, 0), 0xFF000000u | 600u);
}

TEST_F(ScrollTest, AClickEndsTheScroll) {
  StartKit("10 down left\n");
  TallPicture();
  ScrollBackground("tall", 2, 3);
  // The click stops the scroll after 10 frames.
  EXPECT_EQ(kit::PresentedFrames(), 10);
  ComposeScreen();
  // The background still ends at the picture's bottom, so the bottom screen row shows row 600 + kH
  // - 1.
  EXPECT_EQ(Screen(0, kH - 1), 0xFF000000u | (600u + kH - 1));
}

}  // namespace
