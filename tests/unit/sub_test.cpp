/*
 * Checks the text helpers: splitting at commas and colons, parsing decimal and $-hex numbers,
 * upper-casing ASCII without touching double-byte characters, and cutting folder paths at an
 * embedded NUL.
 */
#include <gtest/gtest.h>

#include "util/sub.h"

TEST(FieldUtilities, TextFieldSplitsAtCommasAndColons) {
  struct Case { const char* text; int n; const char* field; const char* orEnd; };
  // TextFieldOrEnd returns "_EOL_" only when the index runs past the last field; an empty field
  // between two separators stays "".
  for (Case c : {Case{"  10, 20:30", 0, "10", "10"},
                 {"  10, 20:30", 1, " 20", " 20"},
                 {"  10, 20:30", 2, "30", "30"},
                 {"  10, 20:30", 3, "", "_EOL_"},
                 {"a,b,", 2, "", "_EOL_"},      // the separator ends the text
                 {"a,,c", 1, "", ""},           // an empty field is not the end
                 {"", 0, "", "_EOL_"},
                 {"\t x", 0, "x", "x"}}) {
    EXPECT_EQ(TextField(c.text, c.n), c.field) << c.text << " #" << c.n;
    EXPECT_EQ(TextFieldOrEnd(c.text, c.n), c.orEnd) << c.text << " #" << c.n;
  }
}

TEST(FieldUtilities, ParseNumberReadsDecimalAndHex) {
  struct Case { const char* text; int value; };
  // "$" marks hex and a "-" must come before it. Parsing stops at the first invalid character, so
  // "1F" gives 1 and "$1g" gives 1.
  for (Case c : {Case{"-$1F", -31}, {"$1g", 1}, {"x12", 0}, {"  007", 7}, {"12abc", 12}, {"", 0},
                 {"$ff", 255}, {"-5", -5}, {"-", 0}, {"$", 0}, {"1F", 1}, {"$-1", 0}}) {
    EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
  }
  // Field 1 is " $10 ", which gives 16 once the blanks are skipped; field 5 doesn't exist and
  // gives 0.
  EXPECT_EQ(FieldNumber("1, $10 ,x", 1), 16);
  EXPECT_EQ(FieldNumber("1,2", 5), 0);
}

TEST(FieldUtilities, UpperAsciiLeavesDoubleByteCharactersAlone) {
  // "ａ" is 0x82 0x81; "ソ" is 0x83 0x5C; a trail byte 0x61 ('a') must stay.
  EXPECT_EQ(UpperAscii("abc\x82\x61z"), "ABC\x82\x61Z");
  EXPECT_TRUE(SameName("tv_gra", "TV_GRA"));
  // The trail byte after a lead byte is not folded, so these two names differ.
  EXPECT_FALSE(SameName("\x82\x61", "\x82\x41"));
}

TEST(FieldUtilities, LongFolderPathCutsAtZero) {
  EXPECT_EQ(LongFolderPath(std::string_view("/tmp/\0rest", 10)), "/tmp/");
  EXPECT_EQ(LongFolderPath(""), "");
}
