/*
 * Exercises the archive container as a round trip. BuildContainer turns named inputs into bytes,
 * ParseContainerDirectory or ReadContainerDirectory turns the bytes back into a directory, and
 * FindContainerEntry and ReadContainerEntry look up and fetch entries from that directory. The
 * cases pin the per-kind name limits at record size 24, case-blind lookup, script scrambling, the
 * magic each kind accepts, and how damaged files and unstorable names are refused.
 */
#include <gtest/gtest.h>

#include "platform/bytes.h"
#include "archive/container.h"
#include "archive_test_util.h"

namespace {

// Options go in the order kind, scramble, record size. A record size of 0 leaves the choice to the
// writer, which picks 19 for one script entry named "_start", as a later test checks. A failed
// build is reported with the writer's error text, and whatever bytes were produced are still
// returned.
std::vector<uint8_t> Build(ContainerKind kind, const std::vector<ContainerInput>& in, uint16_t recordSize = 0,
                           bool scramble = false) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_EQ(BuildContainer({kind, scramble, recordSize}, in, &out, &error), 0) << error;
  return out;
}

// Passes the buffer length for both size arguments.
int Parse(const std::vector<uint8_t>& bytes, ContainerKind kind, ContainerDirectory* dir) {
  return ParseContainerDirectory(bytes.data(), bytes.size(), bytes.size(), kind, dir);
}

}  // namespace

// With RecordSize 24 the name area is what the fixed tail leaves: 15 name
// bytes in a picture archive, 11 in a script archive, 10 in an append archive.
TEST(ArchiveContainer, RecordSize24HoldsNamesUpToTheFixedTail) {
  struct Case {
    ContainerKind kind;
    size_t longestName;
  } cases[] = {{ContainerKind::Picture, 15}, {ContainerKind::Script, 11}, {ContainerKind::Append, 10},
               {ContainerKind::Jpeg, 15},    {ContainerKind::Music, 15},  {ContainerKind::Movie, 15}};
  for (const Case& c : cases) {
    // Each kind is traced by its enum number, so a failure names the kind.
    SCOPED_TRACE(static_cast<int>(c.kind));
    std::string fits(c.longestName, 'A');
    ContainerInput e{fits, {1, 2, 3}, 77, kAppendPicture};
    std::vector<uint8_t> bytes = Build(c.kind, {e}, 24);
    // The record size is the little-endian 16-bit field at byte 4 of the header.
    ASSERT_EQ(Le16(bytes.data() + 4), 24);
    ContainerDirectory dir;
    ASSERT_EQ(Parse(bytes, c.kind, &dir), 0);
    ASSERT_EQ(dir.entries.size(), 1u);
    EXPECT_EQ(dir.entries[0].name, fits);
    EXPECT_EQ(dir.entries[0].size, 3u);
    // The data starts after the 16-byte header and the single 24-byte record: 16 + 24 = 40.
    EXPECT_EQ(dir.entries[0].offset, 16u + 24u);
    // Only script and append records are checked for the line base, and only append records for
    // the entry kind.
    if (c.kind == ContainerKind::Script || c.kind == ContainerKind::Append) {
      EXPECT_EQ(dir.entries[0].lineBase, 77u);
    }
    if (c.kind == ContainerKind::Append) {
      EXPECT_EQ(dir.entries[0].kind, kAppendPicture);
    }

    std::vector<uint8_t> out;
    std::string error;
    e.name.push_back('B');
    // One byte more than longestName (for example 16 bytes in a picture archive) no longer fits a
    // 24-byte record, so the build returns -1.
    EXPECT_EQ(BuildContainer({c.kind, false, 24}, {e}, &out, &error), -1) << "one byte too long must not fit";
  }
}

TEST(ArchiveContainer, LookupIsCaseBlindAndTheFirstOfEqualNamesWins) {
  // The first two names differ only in case. The third has the byte 0x83 followed by a lowercase
  // 'a'.
  std::vector<uint8_t> bytes = Build(ContainerKind::Picture, {{"bg01", Bytes("first")}, {"BG01", Bytes("second")},
                                                              {"Ev\x83" "a", Bytes("sjis")}});
  ContainerDirectory dir;
  ASSERT_EQ(Parse(bytes, ContainerKind::Picture, &dir), 0);
  struct Case {
    const char* wanted;
    int index;
  } cases[] = {{"BG01", 0}, {"bg01", 0}, {"Bg01", 0}, {"EV\x83" "a", 2}, {"EV\x83" "A", -1}, {"BG0", -1}, {"", -1}};
  // "EV\x83a" finds index 2 through the folded 'v', but "EV\x83A" finds nothing, so the byte after
  // 0x83 is compared as is. A prefix or the empty string never matches.
  for (const Case& c : cases) EXPECT_EQ(FindContainerEntry(dir, c.wanted), c.index) << c.wanted;
}

// The script header stays plain; from byte 16 on each byte is shifted by the
// key, so a 20-byte entry differs in bytes 16 to 19 only.
TEST(ArchiveContainer, ScrambledScriptEntryChangesOnlyBytesAfterTheHeader) {
  std::vector<uint8_t> script(20);
  // A known, non-constant 20-byte pattern.
  for (size_t i = 0; i < script.size(); ++i) script[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> plain = Build(ContainerKind::Script, {{"_start", script}}, 0, false);
  std::vector<uint8_t> scrambled = Build(ContainerKind::Script, {{"_start", script}}, 0, true);
  // Whether the entry is scrambled shows in the magic.
  ASSERT_EQ(std::string(scrambled.begin(), scrambled.begin() + 4), "TVE0");
  ASSERT_EQ(std::string(plain.begin(), plain.begin() + 4), "TVN0");
  // Here the record size is 6 + 13 = 19.
  EXPECT_EQ(Le16(plain.data() + 4), 6 + 13) << "E is the longest name + 13";
  // The entry data begins after the header and the one record: 16 + 19 = 35.
  const size_t at = 16 + Le16(plain.data() + 4);
  for (size_t p = 0; p < 20; ++p) {
    if (p < 16) EXPECT_EQ(scrambled[at + p], script[p]) << p;
    else EXPECT_NE(scrambled[at + p], script[p]) << p;
  }

  // Read back through a file, the directory must report scrambling and the entry must come back as
  // the original 20 bytes.
  ScratchDir tmp;
  WriteBytes(tmp / "tv_scr.tvo", scrambled);
  ContainerDirectory dir;
  ASSERT_EQ(ReadContainerDirectory(tmp / "tv_scr.tvo", ContainerKind::Script, &dir), 0);
  EXPECT_TRUE(dir.scrambled);
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadContainerEntry(tmp / "tv_scr.tvo", dir, dir.entries[0], &back), 0);
  EXPECT_EQ(back, script);
}

TEST(ArchiveContainer, MagicIsCheckedAsTheKindSays) {
  std::vector<uint8_t> picture = Build(ContainerKind::Picture, {{"A", Bytes("x")}});
  struct Case {
    ContainerKind kind;
    int result;
  } cases[] = {{ContainerKind::Picture, 0}, {ContainerKind::Script, -1}, {ContainerKind::Append, -1},
               {ContainerKind::Jpeg, -1},   {ContainerKind::Music, 0},   {ContainerKind::Movie, 0}};
  // Bytes built as Picture also parse as Music and Movie. Script, Append and Jpeg refuse them by
  // their magic.
  for (const Case& c : cases) {
    ContainerDirectory dir;
    EXPECT_EQ(Parse(picture, c.kind, &dir), c.result) << static_cast<int>(c.kind);
  }
  std::vector<uint8_t> script = Build(ContainerKind::Script, {{"A", Bytes("x")}});
  // Byte 2 of a script magic must be 'E' or 'N'. Any other value makes the parse fail.
  script[2] = 'X';
  ContainerDirectory dir;
  EXPECT_EQ(Parse(script, ContainerKind::Script, &dir), -1) << "byte 2 must be E or N";
}

TEST(ArchiveContainer, DamagedFilesAreAbsentAndBadEntriesMissing) {
  ScratchDir tmp;
  // Two entries give two records after the 16-byte header.
  std::vector<uint8_t> good = Build(ContainerKind::Picture, {{"ONE", Bytes("1111")}, {"TWO", Bytes("22")}});
  struct Case {
    const char* what;
    size_t keep;         // bytes kept of the good file (0: all)
    int patchAt;         // -1: none
    uint16_t patchValue;
    int dirResult;
  } cases[] = {
      {"empty file", 1, -1, 0, -1},
      {"header cut", 15, -1, 0, -1},
      {"directory cut", 30, -1, 0, -1},
      {"count past the end", 0, 6, 60000, -1},
      {"record shorter than the tail", 0, 4, 8, -1},
      {"record size zero with entries", 0, 4, 0, -1},
      {"intact", 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    // A keep of 1 stands for an empty file, because 0 already means keep everything. Each patch
    // writes a 16-bit value at byte 4 (record size) or byte 6 (entry count).
    if (c.keep) bytes.resize(c.keep == 1 ? 0 : c.keep);
    if (c.patchAt >= 0) PutLe16(bytes.data() + c.patchAt, c.patchValue);
    WriteBytes(tmp / "a.tvo", bytes);
    ContainerDirectory dir;
    EXPECT_EQ(ReadContainerDirectory(tmp / "a.tvo", ContainerKind::Picture, &dir), c.dirResult);
    if (c.dirResult != 0) {
      // A refused file leaves the directory with no entries, never a partial list.
      EXPECT_TRUE(dir.entries.empty());
    }
  }

  // Entries whose data lies past the end of the file are missing, not garbage.
  std::vector<uint8_t> bytes = good;
  // rec1 is the start of the second record: the header plus one record.
  const size_t rec1 = 16 + Le16(good.data() + 4);
  // The last 4 bytes of a record hold the offset and the 4 bytes before them the size. These
  // writes move the second entry far past the end and stretch the first to 1000 bytes, beyond the
  // file.
  PutLe32(bytes.data() + rec1 + Le16(good.data() + 4) - 4, 0xFFFFFFF0u);  // second offset
  PutLe32(bytes.data() + rec1 - 8, 1000);                                  // first size
  WriteBytes(tmp / "b.tvo", bytes);
  ContainerDirectory dir;
  // The directory still reads; only fetching these entries fails.
  ASSERT_EQ(ReadContainerDirectory(tmp / "b.tvo", ContainerKind::Picture, &dir), 0);
  std::vector<uint8_t> data{9};
  // data starts as {9} to show that a failed read clears the output.
  EXPECT_EQ(ReadContainerEntry(tmp / "b.tvo", dir, dir.entries[0], &data), -1);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(ReadContainerEntry(tmp / "b.tvo", dir, dir.entries[1], &data), -1);
}

TEST(ArchiveContainer, WriterRejectsNamesItCannotStore) {
  std::vector<uint8_t> out;
  std::string error;
  // With default options, three names are each refused: an empty name, one with an embedded NUL,
  // and a 70000-byte name longer than any 16-bit record size can hold.
  EXPECT_EQ(BuildContainer({}, {{"", Bytes("x")}}, &out, &error), -1);
  EXPECT_EQ(BuildContainer({}, {{std::string("A\0B", 3), Bytes("x")}}, &out, &error), -1);
  EXPECT_EQ(BuildContainer({}, {{std::string(70000, 'A'), Bytes("x")}}, &out, &error), -1);
  EXPECT_FALSE(error.empty());
}
