/*
 * Tests DecodePackedPicture and EncodePackedPicture in four ways. Hand-made streams pin each item
 * form, and encoded sprites and noise must round-trip under every option pair. Damaged inputs must
 * be refused with the output left empty. Headers claiming too large a picture must be refused with
 * kit::kOverBudget before any pixels exist. Packed wraps a raw stream in a 16-byte header, and
 * PixelBytes flattens a decoded picture for byte comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/bytes.h"
#include "archive/packed_picture.h"
#include "platform/budget.h"
#include "tests/unit/packed_amplifier.h"

namespace {

// A PackedPicture with the given header fields around a hand-made stream.
std::vector<uint8_t> Packed(uint8_t flags, int width, int height, const std::vector<uint8_t>& stream,
                            uint32_t afterFirst = 0) {
  // The header puts flags at byte 2 and 4 at byte 3 (the field the "3 bytes per pixel" case
  // changes). The stream size is at 4, afterFirst at 8, width at 12 and height at 14, all
  // little-endian; bytes 0 and 1 stay zero.
  std::vector<uint8_t> out(16 + stream.size());
  std::copy(stream.begin(), stream.end(), out.begin() + 16);
  out[2] = flags;
  out[3] = 4;
  PutLe32(out.data() + 4, static_cast<uint32_t>(stream.size()));
  PutLe32(out.data() + 8, afterFirst);
  PutLe16(out.data() + 12, static_cast<uint16_t>(width));
  PutLe16(out.data() + 14, static_cast<uint16_t>(height));
  return out;
}

std::vector<uint8_t> PixelBytes(const PixelPicture& p) {
  // Copies the pixel words in memory order, four bytes each.
  std::vector<uint8_t> b(p.pixels.size() * 4);
  std::memcpy(b.data(), p.pixels.data(), b.size());
  return b;
}

// Something like a sprite: transparent surround, shaded body, some noise.
std::vector<uint32_t> SpritePixels(int w, int h) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  // A fixed seed, so the picture is the same on every run.
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = x - w / 2, dy = y - h / 2;
      uint32_t v = 0;
      // Pixels inside the disc are opaque and shaded; the rest stay 0, alpha included.
      if (dx * dx + dy * dy < (w / 3) * (h / 3)) {
        const uint32_t shade = static_cast<uint32_t>(x + y) & 0xFF;
        v = 0xFF000000u | (shade << 16) | ((255 - shade) << 8) | ((shade / 2 + (rng() & 3)) & 0xFF);
      }
      px[static_cast<size_t>(y) * w + x] = v;
    }
  return px;
}

}  // namespace

// Item semantics on hand-made streams: expected bytes of the picture.
TEST(ArchivePackedPicture, DecodesEachItemForm) {
  // In the 4096 case a 1025 x 1 picture is exactly 4100 bytes: 4 literals plus 4096 copies of 4.
  // The same stream on 2 x 1 is cut at 8 bytes. In the delta case lane 0 reads 10, then 10 + 5 =
  // 15, and the other lanes go from 1, 2, 3 to 2, 3, 4.
  struct Case {
    const char* what;
    uint8_t flags;
    int width, height;
    std::vector<uint8_t> stream;
    uint32_t afterFirst;
    std::vector<uint8_t> expected;  // first bytes of the picture
    size_t repeatFrom;              // bytes from here on equal expected.back() (0: none)
  } cases[] = {
      {"literals", 0, 1, 1, {0x00, 1, 2, 3, 4}, 0, {1, 2, 3, 4}, 0},
      {"literal run of 9", 0, 3, 1, {0x80, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0},
      {"short reference overlapping its output, distance 2 length 4", 0, 2, 1,
       {0x20, 7, 8, (1 << 2) | 2, 9, 10}, 0, {7, 8, 7, 8, 7, 8, 9, 10}, 0},
      {"middle reference, distance 3 length 5", 0, 2, 1, {0x10, 1, 2, 3, 0x80, (2 << 4) | 2}, 0,
       {1, 2, 3, 1, 2, 3, 1, 2}, 0},
      {"distance 1, length 4096 repeats the last byte", 0, 1025, 1, {0x08, 1, 2, 3, 4, 0xC0, 0x00, 0xFF}, 0,
       {1, 2, 3, 4}, 4},
      {"an item running past the stage end is cut, not refused", 0, 2, 1, {0x08, 1, 2, 3, 4, 0xC0, 0x00, 0xFF}, 0,
       {1, 2, 3, 4, 4, 4, 4, 4}, 0},
      {"run-length unit 3, count 2", kPackedRunLengthFlag, 2, 1,
       {0x00, 0xC0, 0x01, 5, 6, 7, 0x01, 8, 9}, 8, {5, 6, 7, 5, 6, 7, 8, 9}, 0},
      {"run past the stage end is clipped to whole units", kPackedRunLengthFlag, 1, 1,
       {0x00, 0xC0, 0x09, 5, 6, 7, 0x00, 9}, 7, {5, 6, 7, 9}, 0},
      {"delta lanes: 1 x 2 picture, lane 0 gets 10 then 15", kPackedDeltaFlag, 1, 2, {0x00, 10, 1, 2, 3, 5, 1, 1, 1},
       0, {10, 1, 2, 3, 15, 2, 3, 4}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = Packed(c.flags, c.width, c.height, c.stream, c.afterFirst);
    PixelPicture pic;
    ASSERT_EQ(DecodePackedPicture(bytes.data(), bytes.size(), &pic), 0);
    ASSERT_EQ(pic.width, c.width);
    ASSERT_EQ(pic.height, c.height);
    std::vector<uint8_t> got = PixelBytes(pic);
    // The decoded picture must be width x height x 4 bytes.
    ASSERT_EQ(got.size(), static_cast<size_t>(c.width * c.height * 4));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + c.expected.size()), c.expected);
    // With repeatFrom set, only the given prefix and the repeated tail are checked; without it,
    // the expected bytes must be the whole picture.
    if (c.repeatFrom) {
      for (size_t i = c.repeatFrom; i < got.size(); ++i) ASSERT_EQ(got[i], c.expected.back()) << i;
    } else {
      EXPECT_EQ(got.size(), c.expected.size());
    }
  }
}

TEST(ArchivePackedPicture, EncoderRoundTripsAndReallyCompresses) {
  const int w = 320, h = 200;
  std::vector<uint32_t> px = SpritePixels(w, h);
  struct Case {
    PackOptions options;
    uint8_t flags;
  } cases[] = {{{false, false}, 0},
               {{true, false}, kPackedRunLengthFlag},
               {{false, true}, kPackedDeltaFlag},
               {{true, true}, kPackedRunLengthFlag | kPackedDeltaFlag}};
  // Each option pair must set exactly its flag bits at byte 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    std::vector<uint8_t> packed = EncodePackedPicture(px.data(), w, h, c.options);
    ASSERT_GE(packed.size(), 16u);
    EXPECT_EQ(packed[2], c.flags);
    // 320 x 200 = 64000 pixels, so the limit is 85333 bytes against 256000 raw, a third of the raw
    // size.
    EXPECT_LT(packed.size(), px.size() * 4 / 3) << "must compress well below the raw size";
    PixelPicture back;
    ASSERT_EQ(DecodePackedPicture(packed.data(), packed.size(), &back), 0);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_TRUE(back.pixels == px);
  }
  // Noise does not compress, but must still round-trip.
  std::mt19937 rng(1);
  std::vector<uint32_t> noise(97 * 13);
  for (uint32_t& v : noise) v = rng();
  for (bool rle : {false, true}) {
    // Runs run-length alone, then delta alone.
    std::vector<uint8_t> packed = EncodePackedPicture(noise.data(), 97, 13, {rle, !rle});
    PixelPicture back;
    ASSERT_EQ(DecodePackedPicture(packed.data(), packed.size(), &back), 0);
    EXPECT_TRUE(back.pixels == noise);
  }
}

TEST(ArchivePackedPicture, RefusesDamagedPictures) {
  std::vector<uint32_t> px = SpritePixels(64, 48);
  const std::vector<uint8_t> good = EncodePackedPicture(px.data(), 64, 48, {true, true});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Cases 3 to 5 start as copies of good and are patched below.
  std::vector<Case> cases = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)},
      {"stream cut", std::vector<uint8_t>(good.begin(), good.end() - 5)},
      {"3 bytes per pixel", good},
      {"packed size past the end", good},
      {"stage size larger than the stream gives", good},
      {"reference before the start", Packed(0, 1, 1, {0x80, 0x00})},
      {"far reference before the start", Packed(0, 1, 1, {0x40, 1, 0xC0, 0x10, 0x00})},
      {"run pattern cut", Packed(kPackedRunLengthFlag, 1, 1, {0x00, 0xE0}, 2)},
  };
  // Byte 3 becomes 3, the stream size claims one byte more than is there, and the field at 8 grows
  // by 4000.
  cases[3].bytes[3] = 3;
  PutLe32(cases[4].bytes.data() + 4, Le32(good.data() + 4) + 1);
  PutLe32(cases[5].bytes.data() + 8, Le32(good.data() + 8) + 4000);
  for (const Case& c : cases) {
    PixelPicture pic;
    // width is preset to 99 to show that a refusal resets it to 0 and leaves no pixels.
    pic.width = 99;
    EXPECT_EQ(DecodePackedPicture(c.bytes.data(), c.bytes.size(), &pic), -1) << c.what;
    EXPECT_EQ(pic.width, 0) << c.what;
    EXPECT_TRUE(pic.pixels.empty()) << c.what;
  }
}


// The picture budget: a header that claims more than 16384 pixels a side or
// 256 MiB is refused before anything is allocated, whatever its stream
// could make; the claim stays for the message.
TEST(ArchivePackedPicture, RefusesPicturesBeyondTheBudget) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int width, height;
  } cases[] = {
      {"32768 x 32768 that the stages would really make", PackedAmplifier(32768, 32768), 32768, 32768},
      {"65535 x 65535 from a tiny stream", Packed(0, 65535, 65535, {0x00, 1}), 65535, 65535},
      {"one side past 16384", PackedAmplifier(16385, 1), 16385, 1},
      {"16384 x 16384: sides allowed, 1 GiB not", PackedAmplifier(16384, 16384), 16384, 16384},
  };
  // The first stream is under 1500 bytes yet claims 32768 x 32768.
  EXPECT_LT(cases[0].bytes.size(), 1500u);
  for (const Case& c : cases) {
    PixelPicture pic;
    // Each case must be refused with kOverBudget rather than -1, with the claimed sides kept in
    // pic.
    EXPECT_EQ(DecodePackedPicture(c.bytes.data(), c.bytes.size(), &pic), kit::kOverBudget) << c.what;
    EXPECT_EQ(pic.width, c.width) << c.what;
    EXPECT_EQ(pic.height, c.height) << c.what;
    EXPECT_TRUE(pic.pixels.empty()) << c.what;
  }
  // Within the budget the same kind of stream decodes.
  const std::vector<uint8_t> wide = PackedAmplifier(16384, 2);
  PixelPicture pic;
  ASSERT_EQ(DecodePackedPicture(wide.data(), wide.size(), &pic), 0);
  EXPECT_EQ(pic.pixels.size(), 16384u * 2);
}
