#include <gtest/gtest.h>

#include "platform/text_codec.h"

TEST(TextCodec, RoundTripsJapaneseAndExtensions) {
  // 日本語, the NEC circled one (0x8740) and the wave dash as CP932 maps it.
  const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE2\x91\xA0\xEF\xBD\x9E";
  std::string sjis;
  ASSERT_TRUE(kit::Utf8ToSjis(utf8, &sjis));
  EXPECT_EQ(sjis, std::string("\x93\xFA\x96\x7B\x8C\xEA\x87\x40\x81\x60"));
  EXPECT_EQ(kit::SjisToUtf8(sjis), utf8);
}

TEST(TextCodec, BadBytesBecomeReplacementAndUnmappableFails) {
  EXPECT_EQ(kit::SjisToUtf8(std::string("A\x81\x20" "B", 4)), "A\xEF\xBF\xBD" "B");
  std::string out;
  EXPECT_FALSE(kit::Utf8ToSjis("\xF0\x9F\x98\x80", &out));  // an emoji has no CP932 form
}
