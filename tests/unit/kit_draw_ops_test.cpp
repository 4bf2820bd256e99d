// Rectangles, mirroring, stretching, turning, rule-image drawing, tint,
// screen capture and the soft-image formats, on pictures of a few pixels
// whose results are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/kit.h"

namespace {

// Opaque colours that differ only in the low byte, so each source pixel can be told apart in a
// result. K is the value ClearDrawTarget leaves.
constexpr uint32_t A = 0xFF0000AA, B = 0xFF0000BB, C = 0xFF0000CC, D = 0xFF0000DD;
constexpr uint32_t K = 0xFF000000;  // the cleared screen

// ResetKit runs both before and after each test, so no test relies on what an earlier one created.
class KitDrawOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { kit::ResetKit(); }
  void TearDown() override { kit::ResetKit(); }

  // Builds a colour soft image and fills it row by row. pixels should hold exactly w * h entries,
  // since pixels.size() * 4 bytes go into a buffer of w * h pixels.
  static int Soft(int w, int h, const std::vector<uint32_t>& pixels) {
    int soft = kit::CreateSoftImage(w, h);
    EXPECT_GE(soft, 0);
    std::memcpy(kit::SoftImagePixels(soft), pixels.data(), pixels.size() * 4);
    return soft;
  }
  // Makes a drawable image by way of a soft image, which is then deleted. The image holds its own
  // pixels, so later draws do not need the soft image.
  static int Image(int w, int h, const std::vector<uint32_t>& pixels) {
    int soft = Soft(w, h, pixels);
    int image = kit::CreateImageFromSoftImage(soft);
    kit::DeleteSoftImage(soft);
    EXPECT_GE(image, 0);
    return image;
  }
  // Clearing after the mode change gives every case the same all-K screen, so expected rows list K
  // for each untouched pixel.
  static void Screen(int w, int h) {
    kit::SetScreenMode(w, h, 32, 60);
    kit::ClearDrawTarget();
  }
  // Copies the whole back buffer, row-major, so a result compares against one literal vector.
  static std::vector<uint32_t> Pixels() {
    const uint32_t* p = kit::BackBufferPixels();
    return {p, p + kit::BackBufferWidth() * kit::BackBufferHeight()};
  }
};

TEST_F(KitDrawOpsTest, RectanglesAndMirror) {
  struct Case {
    int x, srcX, width, mirror;
    std::vector<uint32_t> want;
  };
  // The picture is A B C D on a 5 x 1 screen. Mirroring reverses the rectangle before it is
  // clipped. With srcX -1 and mirror 1, the rectangle holds columns -1, 0 and 1, reversed to 1, 0,
  // -1: B lands at x 0, A at x 1, and the missing column -1 leaves x 2 black. At x 3 mirrored, D C
  // B A would cover x 3 to 6, and only D and C fit.
  const Case cases[] = {
      {0, 1, 3, 0, {B, C, D, K, K}},
      {0, 1, 3, 1, {D, C, B, K, K}},
      // The part of the rectangle left of the picture is dropped in place.
      {0, -1, 3, 0, {K, A, B, K, K}},
      {0, -1, 3, 1, {B, A, K, K, K}},
      // Clipped by the screen's left edge: the rest keeps its place.
      {-1, 0, 4, 0, {B, C, D, K, K}},
      {-1, 0, 4, 1, {C, B, A, K, K}},
      {3, 0, 4, 1, {K, K, K, D, C}},
  };
  for (const Case& c : cases) {
    Screen(5, 1);
    int image = Image(4, 1, {A, B, C, D});
    // A rectangle that is partly clipped or partly outside the picture still returns 0.
    EXPECT_EQ(kit::DrawImageRect(c.x, 0, c.srcX, 0, c.width, 1, image, 0, c.mirror), 0);
    EXPECT_EQ(Pixels(), c.want) << "x " << c.x << " srcX " << c.srcX << " mirror " << c.mirror;
  }
}

// Destination pixel i of a stretch n wide over a source m wide takes source column (2i + 1) * m /
// (2n), the column under its centre. For the 2-wide picture over 4 columns that is 2/8, 6/8, 10/8
// and 14/8, giving A A B B. The end coordinates are exclusive.
TEST_F(KitDrawOpsTest, StretchedSamplesPixelCentres) {
  Screen(4, 2);
  int wide = Image(2, 1, {A, B});
  ASSERT_EQ(kit::DrawImageStretched(0, 0, 4, 2, wide, 0), 0);
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{A, A, B, B, A, A, B, B}));

  Screen(4, 2);
  int four = Image(4, 1, {A, B, C, D});
  ASSERT_EQ(kit::DrawImageStretched(1, 0, 3, 1, four, 0), 0);  // halved: columns 1 and 3
  // The end x of 3 is exclusive, so only x 1 and 2 change and the second row stays black.
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{K, B, D, K, K, K, K, K}));

  Screen(4, 2);
  // Drawing nothing still returns 0. The screen this leaves is checked together with the next
  // draw.
  EXPECT_EQ(kit::DrawImageStretched(3, 0, 1, 2, four, 0), 0);  // inverted: nothing
  // Off the top left, 6 x 4: columns (2i + 1) * 4 / 12 of i = 4, 5 show.
  EXPECT_EQ(kit::DrawImageStretched(-4, -2, 2, 2, four, 0), 0);
  // Rows follow the same rule. The one-row picture fills all four stretched rows, of which rows 2
  // and 3 land on the screen, so both screen rows read D D.
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{D, D, K, K, D, D, K, K}));
}

TEST_F(KitDrawOpsTest, RotoZoomTurnsClockwiseAndScales) {
  struct Case {
    double scale, angle;
    int mirror;
    std::vector<uint32_t> want;
  };
  // Half of pi, a quarter turn in radians.
  const double quarter = std::acos(-1.0) / 2;
  // The picture's point (1, 1), the corner its four pixels share, goes to screen point (2, 2). So
  // at scale 1 with no turn it fills columns and rows 1 to 2. Scale 2 fills the whole 4 x 4
  // screen, each pixel doubled both ways, and scale 0 draws nothing.
  const Case cases[] = {
      {1.0, 0.0, 0, {K, K, K, K, K, A, B, K, K, C, D, K, K, K, K, K}},
      {1.0, 0.0, 1, {K, K, K, K, K, B, A, K, K, D, C, K, K, K, K, K}},
      // A quarter turn clockwise: the left column becomes the top row.
      {1.0, quarter, 0, {K, K, K, K, K, C, A, K, K, D, B, K, K, K, K, K}},
      {2.0, 0.0, 0, {A, A, B, B, A, A, B, B, C, C, D, D, C, C, D, D}},
      {0.0, 0.0, 0, std::vector<uint32_t>(16, K)},
  };
  for (const Case& c : cases) {
    Screen(4, 4);
    int image = Image(2, 2, {A, B, C, D});
    // The call returns 0 even at scale 0, when nothing is drawn.
    EXPECT_EQ(kit::DrawImageRotoZoom(2, 2, 1, 1, c.scale, c.angle, image, 0, c.mirror), 0);
    EXPECT_EQ(Pixels(), c.want) << "scale " << c.scale << " angle " << c.angle;
  }
}

// A 2 x 2 opaque picture turned by 0.7 radians covers only pixels near (3, 3). The screen corners,
// well outside the turned square, must keep their fill.
TEST_F(KitDrawOpsTest, RotoZoomLeavesTheOutsideOfAnOpaquePictureAlone) {
  Screen(6, 6);
  uint32_t* p = kit::BackBufferPixels();
  std::fill(p, p + 36, 0xFF123456u);
  int image = Image(2, 2, {A, A, A, A});
  ASSERT_EQ(kit::DrawImageRotoZoom(3, 3, 1, 1, 1.0, 0.7, image, 0, 0), 0);
  EXPECT_EQ(p[0], 0xFF123456u);
  EXPECT_EQ(p[35], 0xFF123456u);
  EXPECT_EQ(p[3 * 6 + 3], A);
}

// A white picture over black through a rule: each pixel's grey is its
// coverage, so the row reads the coverage directly.
TEST_F(KitDrawOpsTest, BlendImageBorderAndSoftEdge) {
  struct Case {
    int border, range;
    std::vector<uint8_t> want;
  };
  // The rule's levels are 100, 128, 150 and 200. At border 0 with range 1, t = 0 * 256 / 255 - 1 =
  // -1, which every level exceeds. In the soft case, level 200 gives (200 - 96) * 255 / 64 = 414,
  // held at 255.
  const Case cases[] = {
      {0, 64, {255, 255, 255, 255}},
      {255, 64, {0, 0, 0, 0}},
      {0, 1, {255, 255, 255, 255}},
      {255, 1, {0, 0, 0, 0}},
      // Hard edge at 128: t = 128 * 256 / 255 - 1 = 127, drawn where v > t.
      {128, 1, {0, 255, 255, 255}},
      // Soft edge 64 at 128: t = 128 * 319 / 255 - 64 = 96, (v - 96) * 255 / 64.
      {128, 64, {15, 127, 215, 255}},
  };
  for (const Case& c : cases) {
    Screen(4, 1);
    int pattern = kit::CreatePaletteSoftImage(4, 1);
    // Palette entry i is grey i in every byte, so each index doubles as its level.
    for (int i = 0; i < 256; ++i) kit::SetSoftImagePalette(pattern, i, static_cast<uint32_t>(i) * 0x01010101u);
    const uint8_t levels[4] = {100, 128, 150, 200};
    std::memcpy(kit::SoftImageIndices(pattern), levels, 4);
    // The rule is built from the palette soft image, so its four pixels carry levels 100, 128, 150
    // and 200.
    int rule = kit::BlendImageFromSoftImage(pattern);
    ASSERT_GE(rule, 0);
    int white = Image(4, 1, std::vector<uint32_t>(4, 0xFFFFFFFF));
    // Full weight, so only the rule's coverage scales the white.
    kit::SetBlendMode(kit::BlendAlpha, 255);
    ASSERT_EQ(kit::DrawBlendImage(0, 0, white, 0, rule, c.border, c.range), 0);
    // Building a uint8_t vector from uint32_t pixels keeps each pixel's low byte. White over black
    // makes the three colour bytes equal, so one is enough.
    const uint32_t* screen = kit::BackBufferPixels();
    std::vector<uint8_t> got(screen, screen + 4);  // the blue byte of each pixel
    EXPECT_EQ(got, c.want) << "border " << c.border << " range " << c.range;
  }
}

TEST_F(KitDrawOpsTest, BlendImageLevelsAndMissingRule) {
  Screen(3, 1);
  int soft = Soft(3, 1, {0xFF404040, 0xFFFF0000, 0x00000000});
  // A rule can also come from a colour soft image. Each pixel becomes an opaque grey level: 0x4C
  // (19635 >> 8 = 76) for pure red, and 0 for the fully clear pixel.
  int rule = kit::BlendImageFromSoftImage(soft);
  const uint32_t* levels = kit::ImagePixels(rule);
  EXPECT_EQ(levels[0], 0xFF404040u);
  EXPECT_EQ(levels[1], 0xFF4C4C4Cu);  // 77 * 255 >> 8
  EXPECT_EQ(levels[2], 0xFF000000u);

  int white = Image(3, 1, std::vector<uint32_t>(3, 0xFFFFFFFF));
  // Rule handle -1 is refused with -1, and the screen stays black.
  EXPECT_EQ(kit::DrawBlendImage(0, 0, white, 0, -1, 0, 64), -1);
  EXPECT_EQ(Pixels(), std::vector<uint32_t>(3, K));
}

TEST_F(KitDrawOpsTest, BrightnessTintsWhatIsDrawn) {
  Screen(2, 1);
  int white = Image(2, 1, {0xFFFFFFFF, 0x80FFFFFF});
  // Red at full, green at half, blue cut off, so opaque white comes out as 0xFFFF8000.
  kit::SetDrawBrightness(255, 128, 0);
  kit::DrawImage(0, 0, white, 1);
  // Half-clear pixel: 128 * 128 / 255 = 64 green, 255 -> (255*128+127)/255 = 128 red.
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFFFF8000, 0xFF804000}));
  // Back at full brightness, a plain copy makes both pixels opaque white, the half-clear one
  // included, since a copy into the back buffer stays opaque.
  kit::SetDrawBrightness(255, 255, 255);
  kit::DrawImage(0, 0, white, 0);
  EXPECT_EQ(Pixels(), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(KitDrawOpsTest, CaptureCopiesTheBackBufferWhateverTheTarget) {
  Screen(3, 3);
  uint32_t* p = kit::BackBufferPixels();
  // Pixel i holds i in its low byte, so each captured value names its screen position.
  for (uint32_t i = 0; i < 9; ++i) p[i] = 0xFF000000u | i;
  int target = kit::CreateRenderTarget(2, 2, 0);
  ASSERT_EQ(kit::SetDrawTarget(target), 0);
  // The rectangle runs from (1, 1) to (3, 3) with the end exclusive, so it takes screen pixels 4,
  // 5, 7 and 8. They are read from the back buffer even though the target is the one being drawn
  // to.
  ASSERT_EQ(kit::CaptureScreenToImage(1, 1, 3, 3, target), 0);
  const uint32_t* t = kit::ImagePixels(target);
  EXPECT_EQ(std::vector<uint32_t>(t, t + 4), (std::vector<uint32_t>{0xFF000004, 0xFF000005, 0xFF000007, 0xFF000008}));
  // Partly off the screen: the rest of the image keeps what it held.
  int other = kit::CreateRenderTarget(2, 2, 1);
  // Only screen pixel (0, 0) lies inside (-1, -1)-(1, 1). It lands at image position (1, 1), index
  // 3, and the other three keep the zeros the new target held.
  ASSERT_EQ(kit::CaptureScreenToImage(-1, -1, 1, 1, other), 0);
  t = kit::ImagePixels(other);
  EXPECT_EQ(std::vector<uint32_t>(t, t + 4), (std::vector<uint32_t>{0, 0, 0, 0xFF000000}));
  EXPECT_EQ(kit::CaptureScreenToImage(0, 0, 2, 2, -1), -1);
  // A rectangle of zero width is refused.
  EXPECT_EQ(kit::CaptureScreenToImage(1, 1, 1, 2, target), -1);
}

TEST_F(KitDrawOpsTest, SoftImageFormatsConvertOnCopy) {
  // An opaque soft image ignores its stored alpha when copied out, giving alpha 255 here and for
  // both pixels in the copy below.
  int opaque = kit::CreateOpaqueSoftImage(2, 1);
  kit::SoftImagePixels(opaque)[0] = 0x00123456;
  kit::SoftImagePixels(opaque)[1] = 0x80ABCDEF;
  EXPECT_EQ(kit::ImagePixels(kit::CreateImageFromSoftImage(opaque))[0], 0xFF123456u);

  int colour = Soft(3, 1, {0, 0, 0});
  // The arguments are source x, y, width, height and image, then destination x, y and image. The
  // two opaque pixels land at colour x 1 and 2.
  ASSERT_EQ(kit::CopySoftImageRect(0, 0, 2, 1, opaque, 1, 0, colour), 0);
  EXPECT_EQ(kit::SoftImagePixels(colour)[1], 0xFF123456u);
  EXPECT_EQ(kit::SoftImagePixels(colour)[2], 0xFFABCDEFu);

  int palette = kit::CreatePaletteSoftImage(2, 1);
  // A palette soft image holds indices and has no colour pixel buffer.
  EXPECT_EQ(kit::SoftImagePixels(palette), nullptr);
  kit::SetSoftImagePalette(palette, 7, 0x11223344);
  kit::SoftImageIndices(palette)[1] = 7;
  ASSERT_EQ(kit::CopySoftImageRect(1, 0, 1, 1, palette, 0, 0, colour), 0);
  // Copied out of a palette image, index 7 becomes its palette colour, and a colour destination
  // keeps its alpha 0x11.
  EXPECT_EQ(kit::SoftImagePixels(colour)[0], 0x11223344u);
  // Into an opaque image the alpha becomes 255.
  ASSERT_EQ(kit::CopySoftImageRect(0, 0, 1, 1, colour, 1, 0, opaque), 0);
  EXPECT_EQ(kit::SoftImagePixels(opaque)[1], 0xFF223344u);
  // Copying into a palette image returns -1.
  EXPECT_EQ(kit::CopySoftImageRect(0, 0, 1, 1, colour, 0, 0, palette), -1);
}

TEST_F(KitDrawOpsTest, CopySoftImageRectClipsAndOverlaps) {
  int s = Soft(4, 1, {1, 2, 3, 4});
  // A negative source x moves the destination along; the right edge clips.
  ASSERT_EQ(kit::CopySoftImageRect(-1, 0, 3, 1, s, 0, 0, s), 0);
  // Source column -1 is dropped and the destination moves along by one as well. Columns 0 and 1 go
  // to x 1 and 2, and pixel 3 keeps 4.
  EXPECT_EQ(std::vector<uint32_t>(kit::SoftImagePixels(s), kit::SoftImagePixels(s) + 4),
            (std::vector<uint32_t>{1, 1, 2, 4}));
  // Overlapping within one image reads the pixels as they were.
  ASSERT_EQ(kit::CopySoftImageRect(0, 0, 3, 1, s, 1, 0, s), 0);
  // Copying column by column from the left would read values already overwritten and give 1 1 1 1.
  // The result 1 1 1 2 is the old row shifted right.
  EXPECT_EQ(std::vector<uint32_t>(kit::SoftImagePixels(s), kit::SoftImagePixels(s) + 4),
            (std::vector<uint32_t>{1, 1, 1, 2}));
}

TEST_F(KitDrawOpsTest, DeleteAllImagesKeepsSoftImages) {
  int soft = Soft(1, 1, {A});
  int image = kit::CreateImageFromSoftImage(soft);
  // Making the render target the draw target checks that DeleteAllImages removes it even while in
  // use.
  int target = kit::CreateRenderTarget(1, 1, 1);
  kit::SetDrawTarget(target);
  ASSERT_EQ(kit::DeleteAllImages(), 0);
  EXPECT_EQ(kit::DrawImage(0, 0, image, 0), -1);
  // With its handle gone, GetImageSize refuses the target even with null size outputs.
  EXPECT_EQ(kit::GetImageSize(target, nullptr, nullptr), -1);
  EXPECT_EQ(kit::SoftImagePixels(soft)[0], A);
  // Drawing goes to the back buffer again.
  Screen(1, 1);
  int again = kit::CreateImageFromSoftImage(soft);
  EXPECT_EQ(kit::DrawImage(0, 0, again, 0), 0);
  EXPECT_EQ(kit::BackBufferPixels()[0], A);
}

}  // namespace
