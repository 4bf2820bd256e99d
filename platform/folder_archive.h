// Folder archives (tv_cv.tvo, tv_se.tvo, tv_pg.tvo, tv_ogm.tvo): a whole
// directory tree in one file, read by path through the file layer
// (platform/files.h). Versions 1 to 6 are read; the builder writes version 6.
//
// Every byte is XOR-ed with a 12-byte key. Cipher positions: the header by
// file offset; versions 5 and 6 start the table block at 0 and each file's
// stored bytes at its decoded size; versions 1 to 4 use the absolute file
// offset throughout. The key comes from a fixed fill byte put through twelve
// per-position transformations; a second key (all zero bytes) is tried when
// the magic does not match, so archives written without a cipher read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

constexpr size_t kFolderKeySize = 12;

struct FolderKey {
  uint8_t bytes[kFolderKeySize] = {};
};

// The key from a key text; nullptr or "" gives the engine's default key.
FolderKey FolderKeyFromText(const char* text);
// The second key tried when the magic does not match under the first.
FolderKey FolderFallbackKey();

struct FolderArchive {
  std::string path;                  // on-disk file; "" when read from memory
  const uint8_t* memory = nullptr;   // in-memory archive (tests, fuzzing)
  uint64_t fileSize = 0;
  int version = 0;
  uint64_t dataStart = 0;
  int codePage = 0;                  // 0: the default character rules
  std::vector<uint8_t> table;        // the table block, deciphered
  uint64_t fileTableOffset = 0;
  uint64_t directoryTableOffset = 0;
  FolderKey key;
};

// A file found by FindFolderArchiveFile.
struct FolderFile {
  uint64_t dataOffset = 0;           // from dataStart
  uint64_t size = 0;                 // decoded size
  uint64_t storedSize = 0;           // bytes in the archive
  bool compressed = false;
};

// Opens an archive: reads and checks the header, reads and deciphers the
// table block. 0, or -1 when the file is missing, not an archive (magic
// under neither key, version 0 or above 6) or damaged (tables past the end).
int OpenFolderArchiveFile(const std::string& path, FolderArchive* out);
// The same on bytes in memory, which must outlive *out.
int OpenFolderArchiveMemory(const uint8_t* data, size_t size, FolderArchive* out);

// Looks a Shift-JIS path up inside the archive: "\" or "/" separate
// folders, "." stays, ".." goes up (failing at the root), names compare
// with ASCII case ignored. 0 or -1.
int FindFolderArchiveFile(const FolderArchive& archive, std::string_view path, FolderFile* out);
// Reads and deciphers (and decodes) a whole file. 0, -1 for damaged data, or
// kOverBudget (platform/budget.h) for a file larger than kMaxEntryBytes.
int ReadFolderArchiveFile(const FolderArchive& archive, const FolderFile& file, std::vector<uint8_t>* out);

struct FolderListing {
  std::string path;                  // Shift-JIS, "\" between folders
  FolderFile file;
};
// Every file of the archive, depth first in table order, in time linear in
// the number of entries (plus the length of the paths). -1 on damaged tables.
int ListFolderArchive(const FolderArchive& archive, std::vector<FolderListing>* out);

// The search form of one name: ASCII letters upper-cased, double-byte
// characters (under the code page's rules) copied unchanged, zero-padded to
// a multiple of 4 with at least one zero. *parity gets the 16-bit byte sum.
std::string FolderSearchForm(std::string_view name, int codePage, uint16_t* parity);

// The compression of stored blocks (9-byte header: decoded size, block
// size, escape byte; then items). 0, -1, or kOverBudget for a decoded size
// beyond kMaxEntryBytes.
int FolderDecompress(const uint8_t* block, size_t size, size_t expectedSize, std::vector<uint8_t>* out);
std::vector<uint8_t> FolderCompress(const uint8_t* data, size_t size);

// Builds a version-6 archive (code page 932) with the default key. Paths
// are Shift-JIS with "\" or "/" between folders; folders are made as the
// paths need them. With `compress`, each file is stored compressed when
// that is smaller. -1 with *error on an empty or clashing path (the same
// name twice, ignoring ASCII case; a name used as both file and folder).
struct FolderInput {
  std::string path;
  std::vector<uint8_t> data;
};
int BuildFolderArchive(const std::vector<FolderInput>& files, bool compress, std::vector<uint8_t>* out,
                       std::string* error);

}  // namespace kit
