/*
 * Checks the kit's PNG writing and reading: a pixel-exact round trip with and without alpha,
 * refusal of cut, corrupted, missing or unwritable files, and a screenshot of the back buffer.
 * Each test works in its own TempFolder. The screenshot test resets the shared kit before and
 * after so its screen mode does not reach other tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/kit.h"
#include "temp_folder.h"

namespace {

// Multiplying the index spreads it over all four bytes, so pixels differ and alpha varies too,
// which catches a dropped or swapped channel.
std::vector<uint32_t> Pattern(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int i = 0; i < w * h; ++i) px[i] = static_cast<uint32_t>(i * 2654435761u);
  return px;
}

TEST(KitPng, RoundTripKeepsEveryPixel) {
  const TempFolder folder("tavo-kit-png");
  const std::string dir = folder.path() + "/";
  // A non-square 37x11 image fails if width and height are swapped.
  const int w = 37, h = 11;
  const std::vector<uint32_t> px = Pattern(w, h);
  for (bool withAlpha : {true, false}) {
    SCOPED_TRACE(withAlpha);
    const std::string path = dir + (withAlpha ? "rgba.png" : "rgb.png");
    ASSERT_TRUE(kit::WritePng(path, px.data(), w, h, withAlpha));
    std::vector<uint32_t> back;
    int rw = 0, rh = 0;
    ASSERT_TRUE(kit::ReadPng(path, &back, &rw, &rh));
    ASSERT_EQ(rw, w);
    ASSERT_EQ(rh, h);
    for (size_t i = 0; i < px.size(); ++i) {
      // Without alpha the file is RGB and reads back opaque.
      uint32_t want = withAlpha ? px[i] : (px[i] | 0xFF000000u);
      ASSERT_EQ(back[i], want) << "pixel " << i;
    }
  }
}

TEST(KitPng, DamagedDataIsRefused) {
  const TempFolder folder("tavo-kit-png");
  const std::string dir = folder.path() + "/";
  const std::vector<uint32_t> px = Pattern(16, 16);
  ASSERT_TRUE(kit::WritePng(dir + "good.png", px.data(), 16, 16, true));
  std::vector<uint8_t> file;
  ASSERT_TRUE(kit::ReadFileBytes(dir + "good.png", &file));

  std::vector<uint32_t> out;
  int w = 0, h = 0;
  ASSERT_TRUE(kit::DecodePng(file.data(), file.size(), &out, &w, &h));
  // Cuts range from no bytes at all, through 7 bytes (inside the 8-byte PNG signature), to 13
  // bytes short of the end; each must be refused.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{40}, file.size() / 2, file.size() - 13}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(kit::DecodePng(file.data(), cut, &out, &w, &h));
  }
  std::vector<uint8_t> flipped = file;
  flipped[flipped.size() / 2] ^= 0x55;  // the compressed pixels fail their checks
  EXPECT_FALSE(kit::DecodePng(flipped.data(), flipped.size(), &out, &w, &h));
  EXPECT_FALSE(kit::ReadPng(dir + "missing.png", &out, &w, &h));
  // Writing fails when the target folder does not exist.
  EXPECT_FALSE(kit::WritePng(dir + "no-such-dir/x.png", px.data(), 16, 16, true));
}

TEST(KitPng, ScreenshotIsTheOpaqueBackBuffer) {
  kit::ResetKit();
  const TempFolder folder("tavo-kit-png");
  const std::string path = folder / "shot.png";
  kit::SetScreenMode(3, 2, 32, 60);
  // Every pixel is already opaque, so the saved image must read back equal to the buffer.
  const uint32_t frame[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF123456, 0xFFFFFFFF, 0xFF000000};
  std::copy(frame, frame + 6, kit::BackBufferPixels());
  ASSERT_TRUE(kit::SaveScreenshot(path));
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(kit::ReadPng(path, &back, &w, &h));
  EXPECT_EQ(back, std::vector<uint32_t>(frame, frame + 6));
  // Resets again so the 3x2 mode does not reach later tests.
  kit::ResetKit();
}

}  // namespace
