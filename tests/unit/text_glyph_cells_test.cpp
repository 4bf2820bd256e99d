// Cell arithmetic of the glyph atlas: index, size, halo filter, grey levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/fonts.h"
#include "platform/text_codec.h"
#include "text/text.h"

TEST(TextGlyphCells, CellIndex) {
  struct Case {
    unsigned code;
    int index;
  };
  const Case cases[] = {
      {0x20, 0},      {0x41, 33},     {0x7F, 95},     {0xDF, 191},    {0x8140, 192},  {0x817F, 255},
      {0x81FC, 380},  {0x8240, 381},  {0x829F, 476},  {0x9FFC, 6050}, {0xE040, 6051}, {0xEFFC, 9074},
      // No cell: control codes, the one-byte range above 0xDF, trail bytes
      // outside 0x40..0xFC, lead bytes 0xA0..0xDF and 0xF0 up.
      {0x00, -1},     {0x1F, -1},     {0xE0, -1},     {0xFF, -1},     {0x813F, -1},   {0x81FD, -1},
      {0xA040, -1},   {0xDF40, -1},   {0xF040, -1},   {0xFA40, -1},   {0x10040, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CellIndex(c.code), c.index) << std::hex << c.code;
}

TEST(TextGlyphCells, CellSizeFollowsFontSize) {
  struct Case {
    int base, adj, width, height, bytes;
  };
  const Case cases[] = {{20, 2, 34, 44, 2992}, {16, 0, 28, 38, 2128}, {16, 2, 30, 40, 2400},
                        {56, 8, 76, 86, 13072},
                        // No atlas for sizes no font has or too large to keep
                        // (beyond 64 it would pass 121 MB).
                        {0, 0, 0, 0, 0}, {20, -25, 0, 0, 0}, {57, 8, 0, 0, 0}, {120, 8, 0, 0, 0},
                        {255, 100, 0, 0, 0}};
  for (const Case& c : cases) {
    ResetText();
    TextFontConfig config;
    config.baseSize = c.base;
    config.fontAdj = c.adj;
    SetTextFont(config);
    EXPECT_EQ(gText.fontSize, c.base + c.adj);
    if (c.bytes == 0) {
      EXPECT_EQ(LoadOrBuildAtlas(), -1);
      EXPECT_EQ(GlyphCell(0x8140), nullptr);
      EXPECT_EQ(RenderGlyph(0x8140, 0), -1);
    }
    EXPECT_EQ(gText.cellWidth, c.width);
    EXPECT_EQ(gText.cellHeight, c.height);
    EXPECT_EQ(gText.glyphBytes, c.bytes);
  }
  ResetText();
}

TEST(TextGlyphCells, DefaultFontName) {
  const std::string mincho = kit::Sjis("ＭＳ 明朝");
  const std::string gothic = kit::Sjis("ＭＳ ゴシック");
  const std::string meiryo = kit::Sjis("メイリオ");
  const std::vector<std::string> withMeiryo = {kit::Sjis("IPA明朝"), meiryo};
  const std::vector<std::string> without = {kit::Sjis("IPA明朝")};
  EXPECT_EQ(DefaultFontName(0, 0, withMeiryo), mincho);
  EXPECT_EQ(DefaultFontName(1, 0, withMeiryo), gothic);
  EXPECT_EQ(DefaultFontName(2, 0, withMeiryo), "");
  EXPECT_EQ(DefaultFontName(0, 1, withMeiryo), meiryo);
  EXPECT_EQ(DefaultFontName(1, 1, without), gothic);
  EXPECT_EQ(DefaultFontName(2, 1, withMeiryo), meiryo);
}

TEST(TextGlyphCells, FontNameSettingReplacesDefault) {
  ResetText();
  TextFontConfig config;
  config.defaultFont = 1;
  config.baseSize = 20;
  SetTextFont(config);
  EXPECT_EQ(gText.fontName, kit::Sjis("ＭＳ ゴシック"));
  config.fontNameSetting = kit::Sjis("IPA明朝");
  SetTextFont(config);
  EXPECT_EQ(gText.fontName, kit::Sjis("IPA明朝"));
  ResetText();
}

TEST(TextGlyphCells, HaloPassByHand) {
  // 5 x 4, k = 512 and 384. Interior pixel (x, y):
  //   sum = (sum of the four corners) / 2 + four edges + 2 x centre,
  //   out = min(k x sum >> 11, 255).
  const uint8_t in[4 * 5] = {
      9, 0,   0,   0, 7,  //
      0, 255, 3,   0, 0,  //
      0, 1,   100, 0, 0,  //
      0, 0,   0,   9, 8,
  };
  // (1,1): corners 9+0+0+100 = 109 -> 54;  edges 0+1+0+3 = 4;       centre 510; sum 568
  // (2,1): corners 0+0+1+0 = 1 -> 0;       edges 0+100+255+0 = 355; centre 6;   sum 361
  // (3,1): corners 0+7+100+0 = 107 -> 53;  edges 0+0+3+0 = 3;       centre 0;   sum 56
  // (1,2): corners 0+3+0+0 = 3 -> 1;       edges 255+0+0+100 = 355; centre 2;   sum 358
  // (2,2): corners 255+0+0+9 = 264 -> 132; edges 3+0+1+0 = 4;       centre 200; sum 336
  // (3,2): corners 3+0+0+8 = 11 -> 5;      edges 0+9+100+0 = 109;   centre 0;   sum 114
  const int sums[2][3] = {{568, 361, 56}, {358, 336, 114}};
  for (int k : {512, 384}) {
    uint8_t out[4 * 5];
    std::fill(std::begin(out), std::end(out), 0xAA);
    HaloPass(in, out, 5, 4, k);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        int want = 0;
        if (y >= 1 && y <= 2 && x >= 1 && x <= 3) want = std::min(k * sums[y - 1][x - 1] >> 11, 255);
        EXPECT_EQ(out[y * 5 + x], want) << "k " << k << " at " << x << "," << y;
      }
    }
  }
  // Spot values worked out by hand: 512 x 568 >> 11 = 142, 384 x 361 >> 11 = 67,
  // 512 x 336 >> 11 = 84.
  uint8_t out[4 * 5];
  HaloPass(in, out, 5, 4, 512);
  EXPECT_EQ(out[1 * 5 + 1], 142);
  EXPECT_EQ(out[2 * 5 + 2], 84);
  HaloPass(in, out, 5, 4, 384);
  EXPECT_EQ(out[1 * 5 + 2], 67);
}

TEST(TextGlyphCells, HaloPassWideRowsFollowTheFormula) {
  // Rows long enough for the vectorised runs, against the formula written
  // out pixel by pixel; k = 100 is not a multiple of 128 and takes the wide path.
  const int w = 53, h = 7;
  std::vector<uint8_t> in(w * h);
  for (int i = 0; i < w * h; ++i) in[i] = static_cast<uint8_t>((i * 97 + (i / w) * 31) % 256);
  auto at = [&](int x, int y) { return int(in[y * w + x]); };
  for (int k : {512, 384, 100, 2048}) {
    std::vector<uint8_t> out(w * h, 0xAA);
    HaloPass(in.data(), out.data(), w, h, k);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int want = 0;
        if (x > 0 && y > 0 && x < w - 1 && y < h - 1) {
          int sum = (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 2 + at(x, y - 1) +
                    at(x, y + 1) + at(x - 1, y) + at(x + 1, y) + 2 * at(x, y);
          want = std::min(k * sum / 2048, 255);
        }
        ASSERT_EQ(out[y * w + x], want) << "k " << k << " at " << x << "," << y;
      }
    }
  }
}

TEST(TextGlyphCells, HaloPassSaturates) {
  std::vector<uint8_t> in(6 * 6, 255), out(6 * 6);
  HaloPass(in.data(), out.data(), 6, 6, 512);  // 512 x 2040 >> 11 = 510
  EXPECT_EQ(out[2 * 6 + 2], 255);
  HaloPass(in.data(), out.data(), 6, 6, 384);  // 384 x 2040 >> 11 = 382
  EXPECT_EQ(out[3 * 6 + 3], 255);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[5 * 6 + 3], 0);
  EXPECT_EQ(out[3 * 6 + 5], 0);
}

TEST(TextGlyphCells, MakeHaloIsFourPassesOverTheWholeCell) {
  // The halo filters only the band around the character; it must equal
  // F384(F384(F384(F512))) over the whole cell, including near the edges.
  const int w = 34, h = 44;
  struct Blob {
    int x, y, w, h;
  };
  const Blob blobs[] = {{10, 20, 8, 6}, {1, 1, 5, 3}, {20, 39, 12, 4}, {0, 0, 34, 44}};
  std::vector<uint8_t> scratch;
  for (const Blob& b : blobs) {
    std::vector<uint8_t> cov(w * h, 0);
    for (int y = b.y; y < b.y + b.h; ++y) {
      for (int x = b.x; x < b.x + b.w; ++x) cov[y * w + x] = static_cast<uint8_t>((x * 37 + y * 11) % 256);
    }
    std::vector<uint8_t> a(w * h), c(w * h), want(w * h), got(w * h, 0x55);
    HaloPass(cov.data(), a.data(), w, h, 512);
    HaloPass(a.data(), c.data(), w, h, 384);
    HaloPass(c.data(), a.data(), w, h, 384);
    HaloPass(a.data(), want.data(), w, h, 384);
    MakeHalo(cov.data(), got.data(), w, h, &scratch);
    EXPECT_EQ(got, want) << "blob at " << b.x << "," << b.y;
  }
}

TEST(TextGlyphCells, CoverageToSixtyFiveLevels) {
  struct Case {
    int coverage, level;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {128, 32}, {130, 33}, {251, 63}, {253, 63}, {254, 64}, {255, 64}};
  for (const Case& c : cases) EXPECT_EQ(kit::CoverageToLevel(c.coverage), c.level) << c.coverage;
  // Every level is reachable.
  std::vector<bool> hit(65, false);
  for (int c = 0; c < 256; ++c) hit[kit::CoverageToLevel(c)] = true;
  EXPECT_EQ(std::count(hit.begin(), hit.end(), true), 65);
}

TEST(TextGlyphCells, HeartPicture) {
  const uint8_t* heart = HeartLevels();
  EXPECT_EQ(heart[0], 0);
  EXPECT_EQ(heart[63 * 64 + 63], 0);
  EXPECT_EQ(heart[32 * 64 + 32], 64);
  int partial = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_LE(heart[y * 64 + x], 64);
      EXPECT_EQ(heart[y * 64 + x], heart[y * 64 + 63 - x]) << x << "," << y;  // mirror symmetric
      partial += heart[y * 64 + x] > 0 && heart[y * 64 + x] < 64;
    }
  }
  EXPECT_GT(partial, 64);  // smooth edge, not two levels
  // Two lobes: the ink starts lower in the middle than over each lobe, and
  // the point at the bottom is in the middle.
  auto firstInk = [&](int x) {
    int y = 0;
    while (y < 64 && heart[y * 64 + x] == 0) ++y;
    return y;
  };
  EXPECT_GT(firstInk(31), firstInk(16) + 2);
  auto lastInk = [&](int x) {
    int y = 63;
    while (y >= 0 && heart[y * 64 + x] == 0) --y;
    return y;
  };
  EXPECT_GT(lastInk(31), lastInk(16) + 8);
}
