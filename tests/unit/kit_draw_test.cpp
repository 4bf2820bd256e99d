#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kit.h"

namespace {

class KitDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { kit::ResetKit(); }
  void TearDown() override { kit::ResetKit(); }

  // A kit image of w x h filled from pixels (row-major).
  static int MakeImage(int w, int h, const std::vector<uint32_t>& pixels) {
    int soft = kit::CreateSoftImage(w, h);
    EXPECT_GE(soft, 0);
    std::memcpy(kit::SoftImagePixels(soft), pixels.data(), pixels.size() * 4);
    int image = kit::CreateImageFromSoftImage(soft);
    EXPECT_GE(image, 0);
    kit::DeleteSoftImage(soft);
    return image;
  }

  static void FillScreen(int w, int h, uint32_t color) {
    kit::SetScreenMode(w, h, 32, 60);
    uint32_t* p = kit::BackBufferPixels();
    std::fill(p, p + w * h, color);
  }
};

uint32_t Channel(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }

// Straight-alpha "over" written out channel by channel, as the reference.
uint32_t ReferenceOver(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= ((Channel(s, c) * a + Channel(d, c) * (255 - a) + 127) / 255) << (8 * c);
  out |= ((255 * a + Channel(d, 3) * (255 - a) + 127) / 255) << 24;
  return out;
}

TEST_F(KitDrawTest, AlphaOverKnownValues) {
  struct Case {
    uint32_t src, dst;
    int mode, param, useAlpha;
    uint32_t want;
  };
  const Case cases[] = {
      // Alpha 0 leaves the screen, 255 replaces it, 128 mixes with rounding.
      {0x00FFFFFF, 0xFF102030, kit::BlendNone, 255, 1, 0xFF102030},
      {0xFF405060, 0xFF102030, kit::BlendNone, 255, 1, 0xFF405060},
      {0x80FF0000, 0xFF000000, kit::BlendAlpha, 255, 1, 0xFF800000},
      {0x80000000 | 0xC8643C, 0xFF0A141E, kit::BlendAlpha, 255, 1, 0xFF693C2D},
      // The blend parameter scales the pixel's own alpha: 128*128/255 = 64.
      {0x80FF00FF, 0xFF000000, kit::BlendAlpha, 128, 1, 0xFF400040},
      // Without useAlpha the parameter alone weighs the picture.
      {0x00FF00FF, 0xFF000000, kit::BlendAlpha, 128, 0, 0xFF800080},
      // A plain copy into the back buffer keeps it opaque.
      {0x12345678, 0xFF000000, kit::BlendNone, 255, 0, 0xFF345678},
      // Saturating add and subtract, weighted by the parameter.
      {0xFF808080, 0xFFA0A0A0, kit::BlendAdd, 255, 0, 0xFFFFFFFF},
      {0xFF808080, 0xFF101010, kit::BlendAdd, 128, 0, 0xFF505050},
      {0xFF808080, 0xFFA0A0A0, kit::BlendSub, 255, 0, 0xFF202020},
      {0xFF808080, 0xFF404040, kit::BlendSub, 255, 0, 0xFF000000},
      // Multiply at full weight: 0x80 * 0x80 / 255.
      {0xFF8080FF, 0xFF8080FF, kit::BlendMul, 255, 0, 0xFF4040FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "src " << c.src << " dst " << c.dst << " mode " << c.mode
                                      << " param " << std::dec << c.param);
    kit::ResetKit();
    FillScreen(2, 1, c.dst);
    int image = MakeImage(1, 1, {c.src});
    kit::SetBlendMode(c.mode, c.param);
    ASSERT_EQ(kit::DrawImage(1, 0, image, c.useAlpha), 0);
    EXPECT_EQ(kit::BackBufferPixels()[1], c.want);
    EXPECT_EQ(kit::BackBufferPixels()[0], c.dst);
  }
}

// Rows long enough for the block loops and their tails, with runs of clear,
// opaque and mixed pixels, against the reference pixel by pixel.
TEST_F(KitDrawTest, AlphaOverWideRowsMatchReference) {
  const int w = 133, h = 3;
  std::vector<uint32_t> src(w * h);
  uint32_t seed = 7;
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1103515245u + 12345u;
    uint32_t alpha = i < 40 ? 0 : i < 80 ? 255 : (seed >> 24);
    src[i] = (alpha << 24) | (seed & 0xFFFFFF);
  }
  for (int param : {255, 200, 1}) {
    SCOPED_TRACE(param);
    kit::ResetKit();
    kit::SetScreenMode(w, h, 32, 60);
    std::vector<uint32_t> before(w * h);
    for (int i = 0; i < w * h; ++i) before[i] = 0xFF000000u | (i * 0x010203u & 0xFFFFFF);
    std::memcpy(kit::BackBufferPixels(), before.data(), before.size() * 4);
    int image = MakeImage(w, h, src);
    kit::SetBlendMode(kit::BlendAlpha, param);
    ASSERT_EQ(kit::DrawImage(0, 0, image, 1), 0);
    for (int i = 0; i < w * h; ++i) {
      uint32_t a = (src[i] >> 24) * param / 255;
      ASSERT_EQ(kit::BackBufferPixels()[i], ReferenceOver(src[i], before[i], a)) << "pixel " << i;
    }
  }
}

// Every alpha against every kind of destination byte, through the vector
// path (whole rows) and the plain tail (the width is not a multiple of 8).
TEST_F(KitDrawTest, AlphaOverEveryAlphaMatchesReference) {
  const int w = 259, h = 8;
  std::vector<uint32_t> src(w * h), before(w * h);
  uint32_t seed = 99;
  for (int i = 0; i < w * h; ++i) {
    seed = seed * 1664525u + 1013904223u;
    src[i] = (static_cast<uint32_t>(i % w % 256) << 24) | (seed >> 8);
    seed = seed * 1664525u + 1013904223u;
    before[i] = seed;  // destination alpha varies too
  }
  kit::SetScreenMode(w, h, 32, 60);
  std::memcpy(kit::BackBufferPixels(), before.data(), before.size() * 4);
  int image = MakeImage(w, h, src);
  kit::SetBlendMode(kit::BlendAlpha, 255);
  ASSERT_EQ(kit::DrawImage(0, 0, image, 1), 0);
  for (int i = 0; i < w * h; ++i) {
    ASSERT_EQ(kit::BackBufferPixels()[i], ReferenceOver(src[i], before[i], src[i] >> 24)) << "pixel " << i;
  }
}

// Every source byte over every destination byte at every weight, through
// the three "over" paths: the pixel's own alpha, its alpha scaled by the
// blend parameter, and the parameter alone. The exact arithmetic must hold
// for all of them, not only for the values a test happens to pick.
TEST_F(KitDrawTest, AlphaOverEveryByteAtEveryWeight) {
  const int n = 256;
  kit::SetScreenMode(n, n, 32, 60);
  std::vector<uint32_t> before(n * n), src(n * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      before[y * n + x] = static_cast<uint32_t>(y) * 0x01000101u | static_cast<uint32_t>(255 - y) << 16;
      src[y * n + x] = static_cast<uint32_t>(x) | static_cast<uint32_t>(255 - x) << 8 | static_cast<uint32_t>(x * 7 & 255) << 16;
    }
  }
  struct Path {
    const char* name;
    int useAlpha;
    bool ownAlpha;  // the weight rides in the source alpha, else in the parameter
    uint32_t sourceAlpha;
  };
  const Path paths[] = {{"own alpha", 1, true, 0}, {"scaled alpha", 1, false, 255}, {"parameter", 0, false, 0x5A}};
  for (const Path& path : paths) {
    for (uint32_t a = 0; a < 256; ++a) {
      std::vector<uint32_t> pixels(src);
      for (uint32_t& p : pixels) p |= (path.ownAlpha ? a : path.sourceAlpha) << 24;
      std::memcpy(kit::BackBufferPixels(), before.data(), before.size() * 4);
      int image = MakeImage(n, n, pixels);
      kit::SetBlendMode(kit::BlendAlpha, path.ownAlpha ? 255 : static_cast<int>(a));
      ASSERT_EQ(kit::DrawImage(0, 0, image, path.useAlpha), 0);
      kit::DeleteImage(image);
      for (int i = 0; i < n * n; ++i) {
        ASSERT_EQ(kit::BackBufferPixels()[i], ReferenceOver(pixels[i], before[i], a))
            << path.name << ", weight " << a << ", pixel " << i;
      }
    }
  }
}

TEST_F(KitDrawTest, DrawingIsClippedAtEveryEdge) {
  const int sw = 6, sh = 5;
  std::vector<uint32_t> px(4 * 3);
  for (int i = 0; i < 12; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
  struct Case {
    int x, y;
  };
  for (Case c : {Case{-2, -1}, Case{4, 3}, Case{-3, 3}, Case{5, -2}, Case{-4, 0}, Case{6, 0}, Case{1, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    kit::ResetKit();
    FillScreen(sw, sh, 0xFF000000u);
    int image = MakeImage(4, 3, px);
    ASSERT_EQ(kit::DrawImage(c.x, c.y, image, 0), 0);
    for (int y = 0; y < sh; ++y) {
      for (int x = 0; x < sw; ++x) {
        int ix = x - c.x, iy = y - c.y;
        uint32_t want = (ix >= 0 && ix < 4 && iy >= 0 && iy < 3) ? px[iy * 4 + ix] : 0xFF000000u;
        ASSERT_EQ(kit::BackBufferPixels()[y * sw + x], want) << x << "," << y;
      }
    }
  }
}

TEST_F(KitDrawTest, BadHandlesAreRefused) {
  int soft = kit::CreateSoftImage(2, 2);
  int image = kit::CreateImageFromSoftImage(soft);
  int gone = kit::CreateImage(2, 2);
  ASSERT_GE(soft, 0);
  ASSERT_GE(image, 0);
  ASSERT_EQ(kit::DeleteImage(gone), 0);
  int w = 0, h = 0;
  for (int bad : {-1, 0x7FFFFFFF, soft, gone}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(kit::DrawImage(0, 0, bad, 1), -1);
    EXPECT_EQ(kit::DeleteImage(bad), -1);
    EXPECT_EQ(kit::GetImageSize(bad, &w, &h), -1);
    EXPECT_EQ(kit::ImagePixels(bad), nullptr);
    EXPECT_EQ(kit::SetDrawTarget(bad), -1);
    EXPECT_EQ(kit::UpdateImageFromSoftImage(bad, soft), -1);
  }
  for (int bad : {-1, 12345, image}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(kit::DeleteSoftImage(bad), -1);
    EXPECT_EQ(kit::SoftImagePixels(bad), nullptr);
    EXPECT_EQ(kit::GetSoftImageSize(bad, &w, &h), -1);
    EXPECT_EQ(kit::CreateImageFromSoftImage(bad), -1);
  }
  EXPECT_EQ(kit::CreateSoftImage(0, 5), -1);
  EXPECT_EQ(kit::CreateImage(-3, 5), -1);
  // A slot reused after a delete does not answer to the old handle.
  int reused = kit::CreateImage(3, 3);
  ASSERT_GE(reused, 0);
  EXPECT_EQ(kit::GetImageSize(gone, &w, &h), -1);
  EXPECT_EQ(kit::GetImageSize(reused, &w, &h), 0);
  EXPECT_EQ(w, 3);
}

TEST_F(KitDrawTest, KitImagesAreCopiesOfTheirSoftImage) {
  int soft = kit::CreateSoftImage(2, 1);
  kit::SoftImagePixels(soft)[0] = 0xFF112233;
  int image = kit::CreateImageFromSoftImage(soft);
  kit::SoftImagePixels(soft)[0] = 0xFF445566;
  EXPECT_EQ(kit::ImagePixels(image)[0], 0xFF112233u);
  ASSERT_EQ(kit::UpdateImageFromSoftImage(image, soft), 0);
  EXPECT_EQ(kit::ImagePixels(image)[0], 0xFF445566u);
}

TEST_F(KitDrawTest, RenderTargetTakesTheDrawingUntilDeleted) {
  FillScreen(4, 4, 0xFF000000u);
  int target = kit::CreateImage(3, 3);
  int dot = MakeImage(1, 1, {0x80FFFFFF});
  ASSERT_EQ(kit::SetDrawTarget(target), 0);
  ASSERT_EQ(kit::DrawImage(1, 1, dot, 0), 0);
  // Copies into an image keep the source alpha; the back buffer is untouched.
  EXPECT_EQ(kit::ImagePixels(target)[4], 0x80FFFFFFu);
  EXPECT_EQ(kit::ImagePixels(target)[0], 0u);
  EXPECT_EQ(kit::BackBufferPixels()[5], 0xFF000000u);
  // Over a clear image the result takes the source's alpha.
  ASSERT_EQ(kit::DrawImage(0, 0, dot, 1), 0);
  EXPECT_EQ(kit::ImagePixels(target)[0], 0x80FFFFFFu);

  ASSERT_EQ(kit::DeleteImage(target), 0);
  ASSERT_EQ(kit::DrawImage(1, 1, dot, 0), 0);
  EXPECT_EQ(kit::BackBufferPixels()[5], 0xFFFFFFFFu);
  EXPECT_EQ(kit::SetDrawTarget(-2), 0);
}

TEST_F(KitDrawTest, ClearAndBoxes) {
  FillScreen(5, 4, 0x00000000u);
  ASSERT_EQ(kit::ClearDrawTarget(), 0);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(kit::BackBufferPixels()[i], 0xFF000000u);

  // Filled box covers [x1, x2) x [y1, y2); the outline only its border.
  ASSERT_EQ(kit::DrawBox(1, 1, 4, 3, 0x00FF0000u, 1), 0);
  ASSERT_EQ(kit::DrawBox(0, 0, 5, 4, 0x000000FFu, 0), 0);
  const char* want[] = {"BBBBB", "BRRRB", "BRRRB", "BBBBB"};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      uint32_t expect = want[y][x] == 'B' ? 0xFF0000FFu : 0xFFFF0000u;
      EXPECT_EQ(kit::BackBufferPixels()[y * 5 + x], expect) << x << "," << y;
    }
  }
  // Half-weight box over black, clipped at the screen edge.
  kit::ClearDrawTarget();
  kit::SetBlendMode(kit::BlendAlpha, 128);
  ASSERT_EQ(kit::DrawBox(-10, 3, 2, 10, 0x00FFFFFFu, 1), 0);
  EXPECT_EQ(kit::BackBufferPixels()[15], 0xFF808080u);
  EXPECT_EQ(kit::BackBufferPixels()[16], 0xFF808080u);
  EXPECT_EQ(kit::BackBufferPixels()[17], 0xFF000000u);
}

}  // namespace

namespace {

// A recorded composition draws only when it differs from the last one
// drawn; whatever else touches pixels makes it draw.
TEST_F(KitDrawTest, RecordedCompositionDrawsOnlyWhatChanged) {
  FillScreen(4, 1, 0xFF000000u);
  const int red = MakeImage(2, 1, {0xFFFF0000u, 0xFFFF0000u});
  const int soft = kit::CreateSoftImage(2, 1);
  auto compose = [&](int x) {
    kit::BeginComposeRecord();
    kit::ClearDrawTarget();
    kit::SetBlendMode(kit::BlendAlpha, 255);
    EXPECT_EQ(kit::DrawImage(x, 0, red, 1), 0);
    EXPECT_EQ(kit::DrawImage(x, 0, -5, 1), -1);  // a bad handle still says so
    return kit::EndComposeRecord();
  };
  // Read through a pointer taken once: asking for the back buffer counts as
  // a write to it.
  uint32_t* raw = kit::BackBufferPixels();
  auto pixel = [&](int x) { return raw[x]; };
  EXPECT_TRUE(compose(0));
  EXPECT_EQ(pixel(1), 0xFFFF0000u);
  // Scribble behind the kit's back: the same composition is not drawn
  // again, so the scribble stays.
  raw[3] = 0xFF00FF00u;
  EXPECT_FALSE(compose(0));
  EXPECT_EQ(pixel(3), 0xFF00FF00u);
  // Asked for, the buffer may have been written: drawn again.
  kit::BackBufferPixels();
  EXPECT_TRUE(compose(0));
  EXPECT_EQ(pixel(3), 0xFF000000u);
  // Moved: drawn.
  EXPECT_TRUE(compose(1));
  EXPECT_EQ(pixel(0), 0xFF000000u);
  EXPECT_EQ(pixel(2), 0xFFFF0000u);
  // The same draws of an image whose pixels changed: drawn.
  EXPECT_FALSE(compose(1));
  std::fill(kit::SoftImagePixels(soft), kit::SoftImagePixels(soft) + 2, 0xFF0000FFu);
  kit::UpdateImageFromSoftImage(red, soft);
  EXPECT_TRUE(compose(1));
  EXPECT_EQ(pixel(1), 0xFF0000FFu);
  // A read of the back buffer in the middle sees what was drawn so far.
  kit::BeginComposeRecord();
  kit::ClearDrawTarget();
  kit::DrawImage(2, 0, red, 1);
  EXPECT_EQ(kit::BackBufferPixels()[3], 0xFF0000FFu);
  EXPECT_EQ(kit::BackBufferPixels()[1], 0xFF000000u);
  EXPECT_TRUE(kit::EndComposeRecord());
  kit::DeleteSoftImage(soft);
}

}  // namespace
