/*
 * Reads and writes folder archives: a header, a data area and one table of names, file entries and
 * directory entries, all enciphered by XOR with a repeating key. OpenArchive picks whichever of
 * two keys turns the first bytes into "DX", reads the header of versions 1 to 6 and loads the
 * whole table into memory. FindFolderArchiveFile walks directory entries from the root, comparing
 * search forms and parities, and ReadFolderArchiveFile deciphers an entry's stored bytes and
 * undoes FolderCompress where needed. BuildFolderArchive writes version 6 only, with the first
 * key, the same name forms and the same compression, so what it builds opens here.
 */
#include "platform/folder_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <unordered_set>

#include "platform/budget.h"
#include "platform/bytes.h"
#include "platform/fs.h"

namespace kit {
namespace {

// ---------------------------------------------------------------------------
// Key. Ours to choose; builder and reader share this one definition.

constexpr uint8_t kKeyFill = 0xB5;

// n is 1 to 7 in every use here.
inline uint8_t Rotl(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }

// Each key position has its own transform; positions past the listed ones share the last.
uint8_t TransformKeyByte(size_t position, uint8_t b) {
  switch (position) {
    case 0: return static_cast<uint8_t>(~b);
    case 1: return Rotl(b, 4);
    case 2: return b ^ 0x8A;
    case 3: return static_cast<uint8_t>(~Rotl(b, 1));
    case 4: return Rotl(b, 3) ^ 0x5D;
    case 5: return b ^ 0xC4;
    case 6: return static_cast<uint8_t>(~(b ^ 0x17));
    case 7: return Rotl(b, 5);
    case 8: return Rotl(b, 2) ^ 0x9E;
    case 9: return static_cast<uint8_t>(~Rotl(b, 6));
    case 10: return b ^ 0x3B;
    default: return Rotl(b, 7) ^ 0x61;
  }
}

// The key stream starts at key byte position mod kFolderKeySize, so any range can be deciphered on
// its own, and applying this twice restores the input.
void Decipher(uint8_t* p, size_t n, uint64_t position, const FolderKey& key) {
  size_t k = static_cast<size_t>(position % kFolderKeySize);
  for (size_t i = 0; i < n; ++i) {
    p[i] ^= key.bytes[k];
    if (++k == kFolderKeySize) k = 0;
  }
}

// Little-endian into the low `bytes` bytes at `at`; v must already be large enough.
inline void Put(std::vector<uint8_t>& v, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Lead-byte ranges for Windows code pages 932, 936, 949 and 950; any other code page, 0 included,
// has no double-byte characters.
bool IsLead(unsigned char c, int codePage) {
  switch (codePage) {
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
  }
}

// Splits at "\" and "/", never inside a double-byte character (a trail
// byte may be 0x5C).
std::vector<std::string_view> SplitPath(std::string_view path, int codePage, bool* leadingSeparator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  *leadingSeparator = !path.empty() && (path[0] == '\\' || path[0] == '/');
  for (size_t i = 0; i < path.size();) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (IsLead(c, codePage)) {
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  // A lead byte as the last byte moves i past the end, hence the min. Example: "a\b\" gives "a",
  // "b", "".
  parts.push_back(path.substr(std::min(start, path.size())));
  return parts;
}

// Bounds are checked without overflow: offset first, then size against what remains. A file-backed
// archive is opened and closed on each read, so nothing stays open between reads.
bool ReadAt(const FolderArchive& a, uint64_t offset, uint8_t* buf, size_t size) {
  if (offset > a.fileSize || size > a.fileSize - offset) return false;
  if (a.memory) {
    std::memcpy(buf, a.memory + offset, size);
    return true;
  }
  int fd = OpenRegularFile(a.path);
  if (fd < 0) return false;
  const bool ok = kit::ReadAt(fd, offset, buf, size) == size;
  ::close(fd);
  return ok;
}

// Field widths by version.
struct Layout {
  size_t fileEntry;   // 64, 44 or 40
  size_t dirEntry;    // 32 or 16
  int width;          // 8 or 4
};
// Version 6 uses 8-byte fields. Versions 2 to 5 add a 4-byte compressed size to version 1's
// 40-byte entry.
Layout LayoutOf(int version) {
  if (version >= 6) return {64, 32, 8};
  return {version >= 2 ? size_t{44} : size_t{40}, 16, 4};
}

struct FileEntry {
  uint64_t nameOffset, attributes, dataOffset, dataSize, compressedSize;
  // The builder writes 0x10 for folders and 0x20 for files.
  bool isDirectory() const { return attributes & 0x10; }
};
// Offsets into the file table are relative to fileTableOffset; firstFile is the first of the
// folder's count entries, which lie together.
struct DirEntry {
  uint64_t ownFile, parent, count, firstFile;
};

bool TableField(const FolderArchive& a, uint64_t at, int width, uint64_t* v) {
  if (at > a.table.size() || a.table.size() - at < static_cast<uint64_t>(width)) return false;
  *v = width == 8 ? Le64(a.table.data() + at) : Le32(a.table.data() + at);
  return true;
}

bool ReadFileEntry(const FolderArchive& a, uint64_t fileOffset, FileEntry* e) {
  const Layout l = LayoutOf(a.version);
  const uint64_t base = a.fileTableOffset + fileOffset;
  // base < fileOffset catches a wrapped sum. Once the whole entry fits in the table, every field
  // below fits too, so TableField's answers need no check.
  if (base < fileOffset || base > a.table.size() || a.table.size() - base < l.fileEntry) return false;
  const int w = l.width;
  TableField(a, base, w, &e->nameOffset);
  TableField(a, base + w, w, &e->attributes);
  // Example with width 8: name at 0, attributes at 8, times at 16 to 39, data offset at 40, size
  // at 48, compressed size at 56.
  const uint64_t after = base + 2 * w + 24;  // the three times are 8 bytes each in every version
  TableField(a, after, w, &e->dataOffset);
  TableField(a, after + w, w, &e->dataSize);
  if (a.version >= 2) {
    TableField(a, after + 2 * w, w, &e->compressedSize);
    // A 4-byte all-ones value, and version 1 with no such field at all, both become the 64-bit
    // all-ones mark for an entry stored uncompressed.
    if (w == 4 && e->compressedSize == 0xFFFFFFFFu) e->compressedSize = ~uint64_t{0};
  } else {
    e->compressedSize = ~uint64_t{0};
  }
  return true;
}

bool ReadDirEntry(const FolderArchive& a, uint64_t dirOffset, DirEntry* d) {
  const Layout l = LayoutOf(a.version);
  const uint64_t base = a.directoryTableOffset + dirOffset;
  if (base < dirOffset || base > a.table.size() || a.table.size() - base < l.dirEntry) return false;
  const int w = l.width;
  TableField(a, base, w, &d->ownFile);
  TableField(a, base + w, w, &d->parent);
  TableField(a, base + 2 * w, w, &d->count);
  TableField(a, base + 3 * w, w, &d->firstFile);
  // The root's parent is all ones, and widening it keeps one mark for both widths.
  if (w == 4 && d->parent == 0xFFFFFFFFu) d->parent = ~uint64_t{0};
  return true;
}

// A name entry holds a 16-bit count of 4-byte units, a 16-bit parity, then the search form and the
// written name, each units*4 bytes. The count and parity are compared before memcmp runs.
bool NameMatches(const FolderArchive& a, uint64_t nameOffset, const std::string& form, uint16_t parity) {
  if (nameOffset > a.table.size() || a.table.size() - nameOffset < 4) return false;
  const uint8_t* p = a.table.data() + nameOffset;
  const size_t units = Le16(p);
  if (units * 4 != form.size() || Le16(p + 2) != parity) return false;
  if (a.table.size() - nameOffset - 4 < form.size()) return false;
  return std::memcmp(p + 4, form.data(), form.size()) == 0;
}

// The name as written (the second copy in the name entry), for listings.
std::string WrittenName(const FolderArchive& a, uint64_t nameOffset) {
  if (nameOffset > a.table.size() || a.table.size() - nameOffset < 4) return {};
  const uint8_t* p = a.table.data() + nameOffset;
  const size_t units = Le16(p);
  // Both copies must fit. The written name ends at its first zero byte, or after units*4 bytes.
  if (a.table.size() - nameOffset - 4 < units * 8) return {};
  const char* s = reinterpret_cast<const char*>(p + 4 + units * 4);
  return std::string(s, strnlen(s, units * 4));
}

// Searches the directory's entries; returns the entry's file-table offset.
bool SearchDirectory(const FolderArchive& a, const DirEntry& dir, std::string_view name, bool wantDirectory,
                     FileEntry* found) {
  uint16_t parity = 0;
  // The archive's code page decides which trail bytes escape upper-casing.
  const std::string form = FolderSearchForm(name, a.codePage, &parity);
  const size_t entrySize = LayoutOf(a.version).fileEntry;
  // A count larger than the table could hold is damaged; the loop stops at
  // the first entry that lies outside.
  for (uint64_t i = 0; i < dir.count; ++i) {
    FileEntry e;
    if (!ReadFileEntry(a, dir.firstFile + i * entrySize, &e)) return false;
    // Folders match only when a folder is wanted, and files only when a file is.
    if (e.isDirectory() != wantDirectory) continue;
    if (NameMatches(a, e.nameOffset, form, parity)) {
      *found = e;
      return true;
    }
  }
  return false;
}

FolderFile ToFolderFile(const FolderArchive& a, const FileEntry& e) {
  FolderFile f;
  f.dataOffset = e.dataOffset;
  f.size = e.dataSize;
  // storedSize is what lies in the data area; size is what the reader returns.
  f.compressed = a.version >= 2 && e.compressedSize != ~uint64_t{0};
  f.storedSize = f.compressed ? e.compressedSize : e.dataSize;
  return f;
}

int OpenArchive(FolderArchive* a) {
  uint8_t head[48];
  // Only 4 bytes are read until a key is known.
  if (!ReadAt(*a, 0, head, 4)) return -1;
  // The key made from no text is tried before FolderFallbackKey; the first one that gives "DX" is
  // kept for the whole archive.
  FolderKey keys[2] = {FolderKeyFromText(nullptr), FolderFallbackKey()};
  bool matched = false;
  for (const FolderKey& key : keys) {
    uint8_t magic[4];
    std::memcpy(magic, head, 4);
    Decipher(magic, 4, 0, key);
    if (magic[0] == 'D' && magic[1] == 'X') {
      a->key = key;
      std::memcpy(head, magic, 4);
      matched = true;
      break;
    }
  }
  if (!matched) return -1;
  a->version = Le16(head + 2);
  size_t headerSize;
  // Header size by version; any other version is refused.
  if (a->version == 6) headerSize = 48;
  else if (a->version == 4 || a->version == 5) headerSize = 28;
  else if (a->version >= 1 && a->version <= 3) headerSize = 24;
  else return -1;
  if (!ReadAt(*a, 4, head + 4, headerSize - 4)) return -1;
  // Continues the key stream from position 4, after the 4 bytes already deciphered.
  Decipher(head + 4, headerSize - 4, 4, a->key);
  // headSize holds the byte size of the table read below.
  uint64_t headSize, tableStart;
  if (a->version == 6) {
    headSize = Le32(head + 4);
    a->dataStart = Le64(head + 8);
    tableStart = Le64(head + 16);
    a->fileTableOffset = Le64(head + 24);
    a->directoryTableOffset = Le64(head + 32);
    const uint64_t cp = Le64(head + 40);
    // A code page that does not fit in 16 bits counts as none.
    a->codePage = cp <= 0xFFFF ? static_cast<int>(cp) : 0;
  } else {
    headSize = Le32(head + 4);
    a->dataStart = Le32(head + 8);
    tableStart = Le32(head + 12);
    a->fileTableOffset = Le32(head + 16);
    a->directoryTableOffset = Le32(head + 20);
    a->codePage = a->version >= 4 ? static_cast<int>(Le32(head + 24)) : 0;
  }
  // Other code pages become 0, so names are then compared with ASCII upper-casing only.
  if (a->codePage != 932 && a->codePage != 936 && a->codePage != 949 && a->codePage != 950) a->codePage = 0;
  // The table must lie inside the file, both table offsets inside the table, and the table within
  // kMaxEntryBytes before any memory is taken for it.
  if (tableStart > a->fileSize || headSize > a->fileSize - tableStart) return -1;
  if (a->fileTableOffset > headSize || a->directoryTableOffset > headSize) return -1;
  if (headSize > kMaxEntryBytes) return -1;
  a->table.resize(static_cast<size_t>(headSize));
  if (headSize > 0 && !ReadAt(*a, tableStart, a->table.data(), a->table.size())) return -1;
  // From version 5 the table's key stream starts at 0; in earlier versions it starts at the
  // table's file position.
  Decipher(a->table.data(), a->table.size(), a->version >= 5 ? 0 : tableStart, a->key);
  DirEntry root;
  // An archive whose root directory entry cannot be read is refused here, not at each lookup.
  if (!ReadDirEntry(*a, 0, &root)) return -1;
  return 0;
}

}  // namespace

// Texts shorter than 13 bytes repeat ("abc" gives a, b, c, a, ...), and longer ones are used byte
// by byte. Null or zero-length text uses kKeyFill at every position. Each byte is then transformed
// by its position.
FolderKey FolderKeyFromText(const char* text) {
  FolderKey key;
  const size_t n = text ? std::strlen(text) : 0;
  for (size_t i = 0; i < kFolderKeySize; ++i) {
    const uint8_t b = n == 0 ? kKeyFill : static_cast<uint8_t>(text[n < 13 ? i % n : i]);
    key.bytes[i] = TransformKeyByte(i, b);
  }
  return key;
}

FolderKey FolderFallbackKey() { return FolderKey{}; }

// The file's size comes from stat. On any failure *out is reset, so no half-opened archive is
// left.
int OpenFolderArchiveFile(const std::string& path, FolderArchive* out) {
  *out = FolderArchive{};
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  out->path = path;
  out->fileSize = static_cast<uint64_t>(st.st_size);
  if (OpenArchive(out) != 0) {
    *out = FolderArchive{};
    return -1;
  }
  return 0;
}

// data is read directly on every lookup and read, so it must outlive the archive's use.
int OpenFolderArchiveMemory(const uint8_t* data, size_t size, FolderArchive* out) {
  *out = FolderArchive{};
  out->memory = data;
  out->fileSize = size;
  if (OpenArchive(out) != 0) {
    *out = FolderArchive{};
    return -1;
  }
  return 0;
}

// Stops at the first separator and pads with zeros to a multiple of 4, always adding at least one
// zero. Example: "a.ogg" gives "A.OGG" and three zeros (8 bytes, 2 units), with parity
// 65+46+79+71+71 = 332, a byte sum modulo 65536.
std::string FolderSearchForm(std::string_view name, int codePage, uint16_t* parity) {
  std::string form;
  uint16_t sum = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '/') break;
    // A lead byte that is the last byte counts as a single byte.
    if (IsLead(c, codePage) && i + 1 < name.size()) {
      form.push_back(static_cast<char>(c));
      form.push_back(name[i + 1]);
      sum = static_cast<uint16_t>(sum + c + static_cast<unsigned char>(name[i + 1]));
      ++i;
      continue;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    form.push_back(static_cast<char>(c));
    sum = static_cast<uint16_t>(sum + c);
  }
  form.resize((form.size() + 4) / 4 * 4, '\0');
  if (parity) *parity = sum;
  return form;
}

int FindFolderArchiveFile(const FolderArchive& a, std::string_view path, FolderFile* out) {
  // A default or failed archive has an empty table.
  if (a.table.empty()) return -1;
  bool leading = false;
  std::vector<std::string_view> parts = SplitPath(path, a.codePage, &leading);
  (void)leading;  // lookups always start at the root of the archive
  uint64_t current = 0;
  DirEntry dir;
  if (!ReadDirEntry(a, current, &dir)) return -1;
  // Every part but the last must be a folder; ".." follows the directory entry's parent link.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (dir.parent == ~uint64_t{0}) return -1;
      current = dir.parent;
    } else {
      FileEntry e;
      if (!SearchDirectory(a, dir, part, true, &e)) return -1;
      // A folder's dataOffset is its offset in the directory table.
      current = e.dataOffset;
    }
    if (!ReadDirEntry(a, current, &dir)) return -1;
  }
  // A path ending in a separator names no file.
  if (parts.back().empty()) return -1;
  FileEntry e;
  if (!SearchDirectory(a, dir, parts.back(), false, &e)) return -1;
  *out = ToFolderFile(a, e);
  return 0;
}

int ReadFolderArchiveFile(const FolderArchive& a, const FolderFile& f, std::vector<uint8_t>* out) {
  out->clear();
  // Entry offsets are relative to dataStart; the sum is checked for wrap-around and for lying
  // inside the file.
  const uint64_t at = a.dataStart + f.dataOffset;
  if (at < a.dataStart || at > a.fileSize || f.storedSize > a.fileSize - at) return -1;
  // Refused before anything is allocated: a few bytes may claim gigabytes.
  if (f.size > kMaxEntryBytes || f.storedSize > kMaxEntryBytes) return kOverBudget;
  try {
    std::vector<uint8_t> stored(static_cast<size_t>(f.storedSize));
    if (!stored.empty() && !ReadAt(a, at, stored.data(), stored.size())) return -1;
    // From version 5 the key stream starts at the entry's decoded size; earlier versions start it
    // at the file position. The builder uses the same rule.
    Decipher(stored.data(), stored.size(), a.version >= 5 ? f.size : at, a.key);
    if (!f.compressed) {
      *out = std::move(stored);
      return 0;
    }
    return FolderDecompress(stored.data(), stored.size(), static_cast<size_t>(f.size), out);
  } catch (const std::bad_alloc&) {
    out->clear();  // memory that cannot be had: as good as damaged
    return -1;
  }
}

// Lists files only (not folders), with paths from the root joined by "\", built from the written
// names.
int ListFolderArchive(const FolderArchive& a, std::vector<FolderListing>* out) {
  out->clear();
  const size_t entrySize = LayoutOf(a.version).fileEntry;
  const size_t dirSize = LayoutOf(a.version).dirEntry;
  // Directory offsets already visited: a damaged table could loop.
  std::unordered_set<uint64_t> seen;
  // Folders met so far, each naming its parent; a file's path is made by
  // walking up from its folder, so a deep tree costs no more than its paths.
  struct Folder {
    size_t parent;
    std::string name;
  };
  std::vector<Folder> folders{{0, ""}};
  struct Pending {
    uint64_t dir;
    size_t folder;
  };
  std::vector<Pending> stack{{0, 0}};
  std::vector<const std::string*> chain;
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    // A directory met twice means the table loops.
    if (!seen.insert(p.dir).second) return -1;
    // There cannot be more distinct directories than the table's bytes allow.
    if (seen.size() > a.table.size() / dirSize + 1) return -1;
    DirEntry dir;
    if (!ReadDirEntry(a, p.dir, &dir)) return -1;
    // Anything pushed from here on is one of this folder's subfolders.
    const size_t pushedFrom = stack.size();
    for (uint64_t i = 0; i < dir.count; ++i) {
      FileEntry e;
      if (!ReadFileEntry(a, dir.firstFile + i * entrySize, &e)) return -1;
      std::string name = WrittenName(a, e.nameOffset);
      if (e.isDirectory()) {
        folders.push_back({p.folder, std::move(name)});
        stack.push_back({e.dataOffset, folders.size() - 1});
        continue;
      }
      chain.clear();
      // Follows parent links up to folder 0, the root, whose empty name is not used.
      for (size_t f = p.folder; f != 0; f = folders[f].parent) chain.push_back(&folders[f].name);
      std::string path;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += **it;
        path += '\\';
      }
      path += name;
      out->push_back({std::move(path), ToFolderFile(a, e)});
    }
    // Subfolders are visited in table order.
    std::reverse(stack.begin() + static_cast<long>(pushedFrom), stack.end());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Compression.

int FolderDecompress(const uint8_t* block, size_t size, size_t expectedSize, std::vector<uint8_t>* out) {
  // The 9-byte head holds the decoded size (4 bytes), the block size including the head (4 bytes)
  // and the escape byte; items follow it.
  out->clear();
  if (size < 9) return -1;
  const size_t decoded = Le32(block);
  const size_t blockSize = Le32(block + 4);
  const uint8_t keyCode = block[8];
  // The decoded size must be what the caller expects, and the block must fit in the bytes given.
  if (decoded != expectedSize || blockSize < 9 || blockSize > size) return -1;
  if (decoded > kMaxEntryBytes) return kOverBudget;
  // One 5-byte item yields at most 8195 bytes.
  if (decoded / 8195 > blockSize) return -1;
  out->resize(decoded);
  uint8_t* o = out->data();
  size_t op = 0;
  const uint8_t* in = block + 9;
  const size_t n = blockSize - 9;
  size_t ip = 0;
  while (ip < n) {
    const uint8_t b0 = in[ip++];
    if (b0 != keyCode) {
      if (op >= decoded) return out->clear(), -1;
      o[op++] = b0;
      continue;
    }
    if (ip >= n) return out->clear(), -1;
    const uint8_t b = in[ip++];
    // A doubled escape byte is a literal escape byte.
    if (b == keyCode) {
      if (op >= decoded) return out->clear(), -1;
      o[op++] = keyCode;
      continue;
    }
    // Code bytes at or above the escape were written one higher. Example: escape 0x00, code byte
    // 0x29: c = 0x28, length 5 + 4 = 9, no extra length byte, one distance byte; a distance byte
    // of 0x02 gives distance 3, copying 9 bytes that start 3 back.
    const unsigned c = b > keyCode ? b - 1u : b;
    size_t length = c >> 3;
    if (c & 4) {
      if (ip >= n) return out->clear(), -1;
      length += static_cast<size_t>(in[ip++]) << 5;
    }
    length += 4;
    const unsigned distBytes = (c & 3) + 1;
    if (distBytes == 4 || n - ip < distBytes) return out->clear(), -1;  // width code 3 is never written
    size_t dist = 0;
    for (unsigned k = 0; k < distBytes; ++k) dist |= static_cast<size_t>(in[ip++]) << (8 * k);
    dist += 1;
    // The copy must start inside what is already written and end inside the output. Copying byte
    // by byte lets a distance shorter than the length repeat a run.
    if (dist > op || length > decoded - op) return out->clear(), -1;
    for (size_t k = 0; k < length; ++k, ++op) o[op] = o[op - dist];
  }
  // The items must fill the output exactly.
  if (op != decoded) return out->clear(), -1;
  return 0;
}

// Greedy matching over hash chains, written in the format FolderDecompress reads.
std::vector<uint8_t> FolderCompress(const uint8_t* data, size_t size) {
  // The escape byte is the rarest byte, so literals rarely need doubling.
  size_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  // Among equally rare bytes, min_element picks the lowest.
  const uint8_t keyCode = static_cast<uint8_t>(std::min_element(counts, counts + 256) - counts);

  std::vector<uint8_t> out(9);
  out.reserve(size / 2 + 16);
  constexpr int kHashBits = 15;
  // Distances reach at most 131071, and 8195 is the longest length a code byte plus one extra
  // length byte can give.
  constexpr size_t kWindow = size_t{1} << 17;
  constexpr size_t kMaxLength = 4 + 31 + (255u << 5);
  std::vector<int64_t> head(size_t{1} << kHashBits, -1), prev(kWindow, -1);
  // Multiplicative hash of the 4 bytes at p into kHashBits bits; only called when 4 bytes remain.
  auto hash = [&](size_t p) {
    uint32_t v;
    std::memcpy(&v, data + p, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  // prev is a ring of kWindow slots, linking each position to the previous position with the same
  // hash.
  auto insert = [&](size_t p) {
    if (p + 4 > size) return;
    const uint32_t h = hash(p);
    prev[p % kWindow] = head[h];
    head[h] = static_cast<int64_t>(p);
  };
  size_t pos = 0;
  while (pos < size) {
    size_t bestLen = 0, bestDist = 0;
    if (pos + 4 <= size) {
      const size_t maxLen = std::min(kMaxLength, size - pos);
      int64_t cand = head[hash(pos)];
      for (int depth = 0; depth < 32 && cand >= 0; ++depth) {
        const size_t c = static_cast<size_t>(cand);
        // A candidate at or after pos, or beyond the window, ends the search.
        if (c >= pos || pos - c > kWindow - 1) break;
        size_t len = 0;
        while (len < maxLen && data[c + len] == data[pos + len]) ++len;
        if (len > bestLen) bestLen = len, bestDist = pos - c;
        if (len == maxLen) break;
        const int64_t next = prev[c % kWindow];
        // Chains run to earlier positions; a link that does not has a ring slot already reused by
        // a later position.
        if (next >= cand) break;
        cand = next;
      }
    }
    // distCode is the number of distance bytes minus one.
    const size_t d = bestDist - 1;
    const unsigned distCode = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
    // Bytes the item takes: escape, code byte, an extra length byte for lengths of 36 and up, and
    // distCode+1 distance bytes. Example: length 4 at distance 10 costs 3 and is taken; length 4
    // at distance 300 costs 4 and is not.
    const size_t cost = 2 + (bestLen - 4 >= 32 ? 1 : 0) + distCode + 1;
    if (bestLen >= 4 && bestLen > cost) {
      const size_t field = bestLen - 4;
      unsigned c = static_cast<unsigned>(((field & 31) << 3) | distCode);
      if (field >= 32) c |= 4;
      out.push_back(keyCode);
      // Raised by one at or above the escape, mirroring the decoder.
      out.push_back(static_cast<uint8_t>(c >= keyCode ? c + 1 : c));
      if (field >= 32) out.push_back(static_cast<uint8_t>(field >> 5));
      for (unsigned k = 0; k <= distCode; ++k) out.push_back(static_cast<uint8_t>(d >> (8 * k)));
      // Every position in the match is hashed, so later matches can reach into it.
      for (size_t k = 0; k < bestLen; ++k) insert(pos + k);
      pos += bestLen;
      continue;
    }
    out.push_back(data[pos]);
    if (data[pos] == keyCode) out.push_back(keyCode);
    insert(pos);
    ++pos;
  }
  // The head is filled last, when the block size is known.
  Put(out, 0, size, 4);
  Put(out, 4, out.size(), 4);
  out[8] = keyCode;
  return out;
}

// ---------------------------------------------------------------------------
// Builder.

namespace {

// Node 0 is the root folder; data points into the caller's inputs, which must outlive the build.
struct Node {
  std::string name;              // as written
  bool directory = false;
  const std::vector<uint8_t>* data = nullptr;
  std::vector<size_t> children;  // indexes into the node list
};

std::string UpperForm(std::string_view name) {
  uint16_t parity;
  return FolderSearchForm(name, 932, &parity);
}

}  // namespace

int BuildFolderArchive(const std::vector<FolderInput>& files, bool compress, std::vector<uint8_t>* out,
                       std::string* error) {
  out->clear();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return -1;
  };
  std::vector<Node> nodes(1);
  nodes[0].directory = true;
  // Keyed by search form, so names that differ only in ASCII case are the same name.
  std::map<std::pair<size_t, std::string>, size_t> byForm;  // (folder, search form) -> node
  for (const FolderInput& f : files) {
    bool leading;
    std::vector<std::string_view> parts = SplitPath(f.path, 932, &leading);
    // "a\\b" and ".\a\b" both name a\b.
    parts.erase(std::remove_if(parts.begin(), parts.end(), [](std::string_view p) { return p.empty() || p == "."; }),
                parts.end());
    if (parts.empty()) return fail("empty path");
    size_t dir = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i] == "..") return fail("\"..\" in path: " + f.path);
      // Keeps a name's unit count within 16 bits.
      if (parts[i].size() > 0xFFF0) return fail("name too long: " + f.path);
      const bool last = i + 1 == parts.size();
      const std::string form = UpperForm(parts[i]);
      auto it = byForm.find({dir, form});
      if (it != byForm.end()) {
        const size_t found = it->second;
        // A file's name may appear only once, and no folder may share a file's name; a folder met
        // again is entered.
        if (last || !nodes[found].directory) return fail("name used twice: " + f.path);
        dir = found;
        continue;
      }
      Node n;
      n.name = std::string(parts[i]);
      n.directory = !last;
      if (last) n.data = &f.data;
      nodes.push_back(std::move(n));
      nodes[dir].children.push_back(nodes.size() - 1);
      byForm[{dir, form}] = nodes.size() - 1;
      dir = nodes.size() - 1;
    }
  }

  // Folders in breadth-first order; each folder's entries lie together in
  // the file table, the root's own entry first.
  std::vector<size_t> dirs{0};
  for (size_t i = 0; i < dirs.size(); ++i)
    for (size_t child : nodes[dirs[i]].children)
      if (nodes[child].directory) dirs.push_back(child);
  std::vector<uint64_t> dirOffset(nodes.size()), fileOffset(nodes.size()), nameOffset(nodes.size());
  for (size_t i = 0; i < dirs.size(); ++i) dirOffset[dirs[i]] = i * 32;
  // File-table order: the root's own entry, then each folder's children together, folders in
  // breadth-first order; entries are 64 bytes.
  std::vector<size_t> order{0};
  for (size_t d : dirs)
    for (size_t child : nodes[d].children) order.push_back(child);
  for (size_t i = 0; i < order.size(); ++i) fileOffset[order[i]] = i * 64;

  std::vector<uint8_t> names;
  for (size_t idx : order) {
    uint16_t parity;
    const std::string form = FolderSearchForm(nodes[idx].name, 932, &parity);
    nameOffset[idx] = names.size();
    const size_t at = names.size();
    // The form is always at least one byte longer than the name, so the written copy in the same
    // space ends with a zero.
    names.resize(at + 4 + 2 * form.size());
    Put(names, at, form.size() / 4, 2);
    Put(names, at + 2, parity, 2);
    std::memcpy(names.data() + at + 4, form.data(), form.size());
    std::memcpy(names.data() + at + 4 + form.size(), nodes[idx].name.data(), nodes[idx].name.size());
  }
  while (names.size() % 8) names.push_back(0);

  // Data area, with each file's stored form.
  const FolderKey key = FolderKeyFromText(nullptr);
  std::vector<uint8_t> dataArea;
  std::vector<uint64_t> dataOffset(nodes.size()), compressedSize(nodes.size(), ~uint64_t{0});
  for (size_t idx : order) {
    const Node& n = nodes[idx];
    if (n.directory) continue;
    std::vector<uint8_t> stored;
    // Files too large for the 4-byte sizes in a compressed block's head are stored as they are.
    if (compress && !n.data->empty() && n.data->size() <= 0xFFFFFFF0u) {
      stored = FolderCompress(n.data->data(), n.data->size());
      // The compressed form is kept only when smaller; otherwise compressedSize stays all ones,
      // meaning stored.
      if (stored.size() < n.data->size()) compressedSize[idx] = stored.size();
    }
    if (compressedSize[idx] == ~uint64_t{0}) stored = *n.data;
    // The key stream starts at the original size, as ReadFolderArchiveFile expects for version 6.
    Decipher(stored.data(), stored.size(), n.data->size(), key);
    dataOffset[idx] = dataArea.size();
    dataArea.insert(dataArea.end(), stored.begin(), stored.end());
  }

  std::vector<uint8_t> fileTable(order.size() * 64);
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t idx = order[i];
    const Node& n = nodes[idx];
    const size_t at = i * 64;
    Put(fileTable, at, nameOffset[idx], 8);
    // The three time fields at 16 to 39 stay zero.
    Put(fileTable, at + 8, n.directory ? 0x10 : 0x20, 8);
    // A folder's entry points at its directory entry instead of data.
    Put(fileTable, at + 40, n.directory ? dirOffset[idx] : dataOffset[idx], 8);
    Put(fileTable, at + 48, n.directory ? 0 : n.data->size(), 8);
    Put(fileTable, at + 56, compressedSize[idx], 8);
  }
  std::vector<uint8_t> dirTable(dirs.size() * 32);
  // Only the root keeps the all-ones parent.
  std::vector<uint64_t> parentDir(nodes.size(), ~uint64_t{0});
  for (size_t d : dirs)
    for (size_t child : nodes[d].children) parentDir[child] = dirOffset[d];
  for (size_t i = 0; i < dirs.size(); ++i) {
    const size_t d = dirs[i];
    const size_t at = i * 32;
    Put(dirTable, at, fileOffset[d], 8);
    Put(dirTable, at + 8, parentDir[d], 8);
    Put(dirTable, at + 16, nodes[d].children.size(), 8);
    // An empty folder records first file 0 with a count of 0.
    Put(dirTable, at + 24, nodes[d].children.empty() ? 0 : fileOffset[nodes[d].children[0]], 8);
  }

  std::vector<uint8_t> table = names;
  table.insert(table.end(), fileTable.begin(), fileTable.end());
  table.insert(table.end(), dirTable.begin(), dirTable.end());
  // The table size must fit the 4-byte header field.
  if (table.size() > 0xFFFFFFFFu) return fail("too many files");
  Decipher(table.data(), table.size(), 0, key);

  std::vector<uint8_t> header(48);
  header[0] = 'D';
  header[1] = 'X';
  Put(header, 2, 6, 2);
  // Version 6, table size, data start 48, table after the data, file and directory tables after
  // the names, code page 932.
  Put(header, 4, table.size(), 4);
  Put(header, 8, 48, 8);
  Put(header, 16, 48 + dataArea.size(), 8);
  Put(header, 24, names.size(), 8);
  Put(header, 32, names.size() + fileTable.size(), 8);
  Put(header, 40, 932, 8);
  // Enciphered from position 0. The reader matches this by deciphering bytes 0 to 3, then the rest
  // from position 4.
  Decipher(header.data(), header.size(), 0, key);

  out->reserve(header.size() + dataArea.size() + table.size());
  out->insert(out->end(), header.begin(), header.end());
  out->insert(out->end(), dataArea.begin(), dataArea.end());
  out->insert(out->end(), table.begin(), table.end());
  return 0;
}

}  // namespace kit
