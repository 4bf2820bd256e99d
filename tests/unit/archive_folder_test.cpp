/*
 * Tests the folder archive: the search form and parity kept per name, the decompressor, cipher
 * positions, path lookup through nested folders, older versions, damaged archives and clashing
 * names. It also covers the file layer, which prefers an archive over a plain folder of the same
 * name. Archives come from BuildFolderArchive, or from OldArchive, which lays out versions 1 to 5
 * by hand. Each is opened from memory with OpenFolderArchiveMemory and then queried with
 * FindFolderArchiveFile, ReadFolderArchiveFile and ListFolderArchive.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "archive_test_util.h"
#include "platform/files.h"
#include "platform/folder_archive.h"

using namespace kit;

namespace {

// compress asks the builder to compress each file; files that do not shrink are stored, as the
// 3-byte file below shows.
std::vector<uint8_t> Build(const std::vector<FolderInput>& files, bool compress) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_EQ(BuildFolderArchive(files, compress, &out, &error), 0) << error;
  return out;
}

std::vector<uint8_t> Text(size_t n, char seed) {
  std::vector<uint8_t> v(n);
  // (i % 7) * (i % 3) repeats every 21 bytes, so the text compresses well.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + (i % 7) * (i % 3));
  return v;
}

// A one-file archive of an older version (32-bit fields), stored data, with
// the cipher positions of that version.
std::vector<uint8_t> OldArchive(int version, const std::string& name, const std::vector<uint8_t>& data) {
  // From version 4 the header gains a 4-byte code page at 24. From version 2 each file entry gains
  // a 4-byte field at 40, filled here with all ones.
  const size_t headerSize = version >= 4 ? 28 : 24;
  const size_t fileEntry = version >= 2 ? 44 : 40;
  uint16_t parity;
  // Versions before 4 have no code page, so the form is made with 0.
  const std::string form = FolderSearchForm(name, version >= 4 ? 932 : 0, &parity);
  std::vector<uint8_t> names;
  auto put = [](std::vector<uint8_t>& v, size_t at, uint64_t x, int n) {
    if (v.size() < at + n) v.resize(at + n);
    for (int i = 0; i < n; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
  };
  // The root's name record sits at 0. The file's record at 8 holds the form length in 4-byte
  // units, the parity, the search form, and then the original name in a slot of the same size.
  put(names, 0, 1, 2);  // root: empty name
  put(names, 8, form.size() / 4, 2);
  put(names, 10, parity, 2);
  // "voice.ogg" is 9 bytes and its form 12, so the name fits the second 12-byte slot.
  names.resize(12 + 2 * form.size());
  std::memcpy(names.data() + 12, form.data(), form.size());
  std::memcpy(names.data() + 12 + form.size(), name.data(), name.size());
  // There are two file entries. The root has attribute 0x10; the file has attribute 0x20, its name
  // record at 8, data at offset 0 of the data area and size data.size().
  std::vector<uint8_t> files(2 * fileEntry);
  put(files, 4, 0x10, 4);                                   // root entry: directory
  put(files, fileEntry, 8, 4);                              // file: name at 8
  put(files, fileEntry + 4, 0x20, 4);
  put(files, fileEntry + 32, 0, 4);                         // data offset
  put(files, fileEntry + 36, data.size(), 4);
  if (version >= 2) put(files, fileEntry + 40, 0xFFFFFFFFu, 4);
  // One directory record; the value at 12 is the file entry's offset within the file table.
  std::vector<uint8_t> dirs(16);
  put(dirs, 4, 0xFFFFFFFFu, 4);
  put(dirs, 8, 1, 4);
  put(dirs, 12, fileEntry, 4);
  std::vector<uint8_t> table = names;
  table.insert(table.end(), files.begin(), files.end());
  table.insert(table.end(), dirs.begin(), dirs.end());
  // The header holds "DX", the version, the table size, the data start and the table start. Then
  // come the file table and directory table offsets, both counted from the table's start.
  std::vector<uint8_t> out(headerSize);
  out[0] = 'D';
  out[1] = 'X';
  put(out, 2, version, 2);
  put(out, 4, table.size(), 4);
  put(out, 8, headerSize, 4);
  put(out, 12, headerSize + data.size(), 4);
  put(out, 16, names.size(), 4);
  put(out, 20, names.size() + files.size(), 4);
  if (version >= 4) put(out, 24, 932, 4);
  out.insert(out.end(), data.begin(), data.end());
  const size_t tableAt = out.size();
  out.insert(out.end(), table.begin(), table.end());
  const FolderKey key = FolderKeyFromText(nullptr);
  // XORs n bytes from out[from] with the key stream starting at position pos; the key repeats
  // every 12 bytes.
  auto cipher = [&](size_t from, size_t n, uint64_t pos) {
    for (size_t i = 0; i < n; ++i) out[from + i] ^= key.bytes[(pos + i) % 12];
  };
  // The header is ciphered from position 0 in every version.
  cipher(0, headerSize, 0);
  // Version 5 starts the data at position data.size() and the table at 0, while older versions use
  // their file offsets. In version 3, for example, the table sits at 24 + 30 = 54 and starts with
  // key[6].
  cipher(headerSize, data.size(), version >= 5 ? data.size() : headerSize);
  cipher(tableAt, table.size(), version >= 5 ? 0 : tableAt);
  return out;
}

}  // namespace

// The form upper-cases ASCII letters, stops at the first backslash and pads with at least one NUL
// to a multiple of 4. The byte after 0x83 keeps its case. The parity is the byte sum, for example
// 'A' + 'B' + 'C' = 198 = 0xC6, or 198 + 'D' = 0x10A.
TEST(ArchiveFolder, SearchFormUnitsAndParity) {
  struct Case {
    std::string name;
    std::string form;
    uint16_t parity;
  } cases[] = {
      {"abc", std::string("ABC\0", 4), 0xC6},
      {"abcd", std::string("ABCD\0\0\0\0", 8), 0x10A},
      {"a\\b", std::string("A\0\0\0", 4), 0x41},
      {"\x83" "a.ogg", std::string("\x83" "a.OGG\0\0", 8), static_cast<uint16_t>(0x83 + 'a' + '.' + 'O' + 'G' + 'G')},
  };
  for (const Case& c : cases) {
    uint16_t parity = 0;
    EXPECT_EQ(FolderSearchForm(c.name, 932, &parity), c.form) << c.name;
    EXPECT_EQ(parity, c.parity) << c.name;
  }
}

// The pattern repeated up to n bytes.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& pattern, size_t n) {
  std::vector<uint8_t> v;
  // Cycles through pattern until n bytes are made; an empty pattern would divide by zero.
  for (size_t i = 0; i < n; ++i) v.push_back(pattern[i % pattern.size()]);
  return v;
}

TEST(ArchiveFolder, DecompressesItems) {
  // K is the escape byte written at block[8]. In the second case the code 2 << 3 gives length 2 +
  // 4 = 6 and the distance byte 0 gives distance 1, so one 7 becomes seven.
  const uint8_t K = 0xF0;
  struct Case {
    const char* what;
    std::vector<uint8_t> items;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"escape pair gives one escape byte", {1, K, K, 2}, {1, K, 2}},
      {"distance 1, length 6", {7, K, (2 << 3) | 0, 0}, {7, 7, 7, 7, 7, 7, 7}},
      // 0xF9 is above the escape byte, so C = 0xF8: length 31 + 4, one distance byte (2 -> 3).
      {"code above the escape byte counts one less", {1, 2, 3, K, 0xF9, 2}, Repeat({1, 2, 3}, 38)},
      // C = 5: bit 4 asks for X = 1 (length 0 + 32 + 4), two distance bytes (0 -> 1).
      {"extended length and two distance bytes", {9, K, 0x05, 1, 0, 0}, std::vector<uint8_t>(37, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block(9);
    // Each block has a 4-byte decoded size, a 4-byte block size that counts the 9-byte head, the
    // escape byte, and then the items.
    const uint32_t size = static_cast<uint32_t>(9 + c.items.size());
    const uint32_t decoded = static_cast<uint32_t>(c.expected.size());
    std::memcpy(block.data(), &decoded, 4);
    std::memcpy(block.data() + 4, &size, 4);
    block[8] = K;
    block.insert(block.end(), c.items.begin(), c.items.end());
    std::vector<uint8_t> out;
    ASSERT_EQ(FolderDecompress(block.data(), block.size(), c.expected.size(), &out), 0);
    EXPECT_EQ(out, c.expected);
    // Asking for one byte more than the block decodes to fails, so the decoded size must match the
    // caller's expectation exactly.
    EXPECT_EQ(FolderDecompress(block.data(), block.size(), c.expected.size() + 1, &out), -1);
  }
  std::vector<uint8_t> data = Text(20000, 'a');
  std::vector<uint8_t> packed = FolderCompress(data.data(), data.size());
  // 20000 bytes of the 21-byte cycle must pack into under 5000.
  EXPECT_LT(packed.size(), data.size() / 4);
  std::vector<uint8_t> back;
  ASSERT_EQ(FolderDecompress(packed.data(), packed.size(), data.size(), &back), 0);
  EXPECT_EQ(back, data);
}

// Stored file bytes start at cipher position = data size: the first byte of
// a 100-byte file is XOR-ed with key[100 mod 12] = key[4].
TEST(ArchiveFolder, StoredDataCipherStartsAtTheDataSize) {
  std::vector<uint8_t> data = Text(100, 'x');
  std::vector<uint8_t> bytes = Build({{"a.ogg", data}}, false);
  const FolderKey key = FolderKeyFromText(nullptr);
  // In the built archive stored data starts at byte 48, and undoing the XOR from position 100 + i
  // gives the file back.
  for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(bytes[48 + i] ^ key.bytes[(100 + i) % 12], data[i]) << i;
  // A nonzero key[4] means byte 0 really was changed by the cipher.
  EXPECT_NE(key.bytes[4], 0);
}

TEST(ArchiveFolder, LooksUpPathsInNestedFolders) {
  // The 5000 bytes of a compress; the 3 bytes of b do not.
  std::vector<uint8_t> a = Text(5000, 'a'), b = Text(3, 'b'), c = Text(700, 'c'), d = Text(64, 'd');
  const std::string sjisFolder = "\x83" "a";  // katakana, trail byte 'a'
  // The inputs mix backslashes and slashes, and the last file name has the trail byte 0x5C after
  // 0x95.
  std::vector<uint8_t> bytes = Build({{"A001.ogg", a}, {"sub\\b.png", b}, {"sub/deep/c.txt", c},
                                      {sjisFolder + "\\\x95\x5C.bin", d}},
                                     true);
  FolderArchive ar;
  ASSERT_EQ(OpenFolderArchiveMemory(bytes.data(), bytes.size(), &ar), 0);
  // The builder writes version 6 with code page 932.
  EXPECT_EQ(ar.version, 6);
  EXPECT_EQ(ar.codePage, 932);
  // Lookup is case-blind, ignores a leading backslash, accepts slashes and resolves "." and "..".
  // Each of these fails: climbing above the root, naming a folder, treating a file as a folder, or
  // leaving out the folder.
  struct Case {
    std::string path;
    const std::vector<uint8_t>* expected;  // nullptr: not found
  } cases[] = {
      {"A001.ogg", &a},
      {"a001.OGG", &a},
      {"\\A001.ogg", &a},
      {"sub\\b.png", &b},
      {"SUB/B.PNG", &b},
      {"sub\\.\\deep\\c.txt", &c},
      {"sub\\deep\\..\\b.png", &b},
      {"sub\\deep\\..\\..\\A001.ogg", &a},
      {"..\\A001.ogg", nullptr},
      {"sub", nullptr},
      {"sub\\", nullptr},
      {"A001.ogg\\x", nullptr},
      {"b.png", nullptr},
      {sjisFolder + "\\\x95\x5C.bin", &d},   // trail byte 0x5C is not a separator
      {"\x83" "A\\\x95\x5C.bin", nullptr},   // the trail byte keeps its case
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    FolderFile f;
    // Returns 0 and fills f when found, -1 otherwise.
    const int found = FindFolderArchiveFile(ar, t.path, &f);
    ASSERT_EQ(found, t.expected ? 0 : -1);
    if (!t.expected) continue;
    std::vector<uint8_t> out;
    ASSERT_EQ(ReadFolderArchiveFile(ar, f, &out), 0);
    EXPECT_EQ(out, *t.expected);
  }
  FolderFile f;
  ASSERT_EQ(FindFolderArchiveFile(ar, "A001.ogg", &f), 0);
  EXPECT_TRUE(f.compressed);
  ASSERT_EQ(FindFolderArchiveFile(ar, "sub\\b.png", &f), 0);
  EXPECT_FALSE(f.compressed) << "3 bytes do not compress and are stored";

  std::vector<FolderListing> list;
  // Listed paths use backslashes whatever separator the input had; the first three come in input
  // order.
  ASSERT_EQ(ListFolderArchive(ar, &list), 0);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].path, "A001.ogg");
  EXPECT_EQ(list[1].path, "sub\\b.png");
  EXPECT_EQ(list[2].path, "sub\\deep\\c.txt");
}

TEST(ArchiveFolder, ReadsOlderVersions) {
  std::vector<uint8_t> data = Text(30, 'q');
  // Each hand-made older layout must open, find "voice.ogg" under upper case, and read back the 30
  // stored bytes.
  for (int version : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> bytes = OldArchive(version, "voice.ogg", data);
    FolderArchive ar;
    ASSERT_EQ(OpenFolderArchiveMemory(bytes.data(), bytes.size(), &ar), 0);
    FolderFile f;
    ASSERT_EQ(FindFolderArchiveFile(ar, "VOICE.OGG", &f), 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(ReadFolderArchiveFile(ar, f, &out), 0);
    EXPECT_EQ(out, data);
  }
}

TEST(ArchiveFolder, DamagedArchivesAreRefused) {
  // 4000 bytes of the repeating text, so the file is stored compressed.
  std::vector<uint8_t> good = Build({{"x\\a.ogg", Text(4000, 'a')}}, true);
  FolderArchive ar;
  ASSERT_EQ(OpenFolderArchiveMemory(good.data(), good.size(), &ar), 0);
  const FolderKey key = FolderKeyFromText(nullptr);
  struct Case {
    const char* what;
    size_t keep;
    int patchAt;
    uint8_t plainValue;  // written under the cipher
  } cases[] = {
      {"empty", 1, -1, 0},
      {"header cut", 20, -1, 0},
      {"table cut", 0, -1, 0},
      {"version 7", 0, 2, 7},
      {"version 0", 0, 2, 0},
      {"bad magic", 0, 0, 'Q'},
      {"table size past the end", 0, 7, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    // A keep of 1 means empty. A case with neither keep nor patch drops the last 10 bytes, cutting
    // the table. A patch replaces one header byte.
    if (c.keep) bytes.resize(c.keep == 1 ? 0 : c.keep);
    if (!c.keep && c.patchAt < 0) bytes.resize(bytes.size() - 10);
    // The header is ciphered from position 0, so the plain value is XORed with key[patchAt % 12].
    // Versions 7 and 0 fall outside those accepted, and byte 7 is the high byte of the table size
    // at 4.
    if (c.patchAt >= 0) bytes[c.patchAt] = c.plainValue ^ key.bytes[c.patchAt % 12];
    EXPECT_EQ(OpenFolderArchiveMemory(bytes.data(), bytes.size(), &ar), -1);
  }
  // Damaged compressed data: the archive opens, the file read fails.
  std::vector<uint8_t> bytes = good;
  // Flipping a data byte and the low bit of the block size at 48 + 4 leaves the header and table
  // intact, so only the file read can notice.
  bytes[48 + 20] ^= 0x55;
  bytes[48 + 4] ^= 0x01;  // block size
  ASSERT_EQ(OpenFolderArchiveMemory(bytes.data(), bytes.size(), &ar), 0);
  FolderFile f;
  ASSERT_EQ(FindFolderArchiveFile(ar, "x\\a.ogg", &f), 0);
  std::vector<uint8_t> out;
  // The failed read leaves out empty.
  EXPECT_EQ(ReadFolderArchiveFile(ar, f, &out), -1);
  EXPECT_TRUE(out.empty());
}

TEST(ArchiveFolder, BuilderRejectsClashingNames) {
  std::vector<uint8_t> out;
  std::string error;
  // Four builds are each refused: names equal but for case, a file name also used as a folder, an
  // empty name, and a path climbing above the root.
  EXPECT_EQ(BuildFolderArchive({{"a.ogg", {1}}, {"A.OGG", {2}}}, false, &out, &error), -1);
  EXPECT_EQ(BuildFolderArchive({{"a", {1}}, {"a\\b", {2}}}, false, &out, &error), -1);
  EXPECT_EQ(BuildFolderArchive({{"", {1}}}, false, &out, &error), -1);
  EXPECT_EQ(BuildFolderArchive({{"..\\x", {1}}}, false, &out, &error), -1);
}

// The file layer: archive first, plain folder otherwise; case-blind names.
TEST(ArchiveFolder, FileLayerResolvesArchivesBeforeFolders) {
  ScratchDir tmp;
  // Runs in a scratch folder. ResetFiles clears state left by earlier tests, and "TVO" is set as
  // the archive extension before any path is resolved.
  ChangeDir cd(tmp.path);
  ResetFiles();
  SetFolderArchiveExtension("TVO");
  std::vector<uint8_t> packed = Build({{"A001.ogg", Bytes("from archive")}, {"sub\\B.ogg", Bytes("nested")}}, true);
  // tv_cv.TVO stands for the folder tv_cv and shadows the plain tv_cv folder beside it.
  WriteBytes(tmp / "tv_cv.TVO", packed);
  WriteBytes(tmp / "tv_cv/A001.ogg", Bytes("plain file shadowed by the archive"));
  WriteBytes(tmp / "tv_cv/only_plain.ogg", Bytes("not in archive"));
  WriteBytes(tmp / "Tv_Se/Hit.OGG", Bytes("plain effect"));
  // tv_bad.tvo is not an archive, so paths under tv_bad fall back to the plain folder.
  WriteBytes(tmp / "tv_bad.tvo", Bytes("not an archive at all"));
  WriteBytes(tmp / "tv_bad/x.ogg", Bytes("behind a foreign file"));
  struct Case {
    std::string path;
    const char* expected;  // nullptr: not found
  } cases[] = {
      {"tv_cv\\A001.ogg", "from archive"},
      {"TV_CV\\a001.ogg", "from archive"},
      {"tv_cv/sub/b.ogg", "nested"},
      {".\\tv_cv\\sub\\..\\A001.ogg", "from archive"},
      {"tv_cv\\only_plain.ogg", nullptr},  // the archive holds the folder
      {"tv_se\\hit.ogg", "plain effect"},
      {"tv_bad\\x.ogg", "behind a foreign file"},
      {"tv_se\\none.ogg", nullptr},
      {tmp.path + "/tv_cv/A001.ogg", "from archive"},
  };
  for (int round = 0; round < 2; ++round) {  // the second round runs on the last-archive shortcut
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      std::vector<uint8_t> out;
      // ReadGameFile and GameFileExists must agree on every path.
      EXPECT_EQ(ReadGameFile(c.path, &out), c.expected != nullptr);
      EXPECT_EQ(GameFileExists(c.path), c.expected != nullptr);
      if (c.expected) {
        EXPECT_EQ(std::string(out.begin(), out.end()), c.expected);
      }
    }
  }
  SetFolderArchiveExtension("");
  std::vector<uint8_t> out;
  ASSERT_TRUE(ReadGameFile("tv_cv\\A001.ogg", &out)) << "with the default extension the plain folder is read";
  EXPECT_EQ(std::string(out.begin(), out.end()), "plain file shadowed by the archive");
  // Resolving gives the path as it exists on disk, in its own case and with slashes.
  EXPECT_EQ(ResolveGamePath("TV_SE\\HIT.ogg"), "Tv_Se/Hit.OGG");
  // Clears the file layer so later tests start without this archive state.
  ResetFiles();
}
