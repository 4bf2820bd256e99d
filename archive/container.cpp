/*
 * Reads and writes the archive container format: a 16-byte header, a directory of fixed-size
 * records, then entry data at absolute offsets. ReadContainerDirectory reads the header to learn
 * the directory's length and hands header plus directory to ParseContainerDirectory.
 * FindContainerEntry looks names up in upper case, and ReadContainerEntry reads one entry whole,
 * unscrambling script entries when the directory is flagged scrambled. BuildContainer lays a whole
 * archive out in memory, scrambling script data the same way, and WriteContainerFile stores it.
 */
#include "archive/container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/bytes.h"
#include "platform/budget.h"
#include "platform/fs.h"
#include "util/sub.h"

namespace {

// Our 14-letter key. Any 14 ASCII letters would do; the engine and the
// packing tools only have to agree.
constexpr char kScrambleKey[kScrambleKeyLength + 1] = "QUILLMARSHWOOD";

// False on error or end of file before `size` bytes.
bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t size) { return kit::ReadAt(fd, offset, buf, size) == size; }

}  // namespace

// Size of the fields counted back from a record's end: 8 for data size and offset, 12 adding the
// line base, 13 adding the append kind byte.
size_t ContainerRecordTail(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::Script: return 12;
    case ContainerKind::Append: return 13;
    default: return 8;
  }
}

// Byte 3 of the magic; ParseContainerDirectory compares it for every kind whose magic is checked.
char ContainerKindDigit(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::Script: return '0';
    case ContainerKind::Picture: return '1';
    case ContainerKind::Append: return '2';
    case ContainerKind::Jpeg: return '8';
    case ContainerKind::Music: return '3';
    case ContainerKind::Movie: return '7';
  }
  // Reached only for a value outside the listed enumerators.
  return '1';
}

int ParseContainerDirectory(const uint8_t* data, size_t size, uint64_t fileSize, ContainerKind kind,
                            ContainerDirectory* out) {
  *out = ContainerDirectory{};
  out->kind = kind;
  // The buffer must hold the header, and a buffer larger than the whole file is refused.
  if (size < kContainerHeaderSize || fileSize < size) return -1;
  // Music and movie archives skip every magic check, so their scrambled flag always stays false.
  const bool checkMagic = kind != ContainerKind::Music && kind != ContainerKind::Movie;
  if (checkMagic) {
    // Byte 2 is checked only for scripts; other kinds accept any byte there.
    if (data[0] != 'T' || data[1] != 'V' || data[3] != static_cast<uint8_t>(ContainerKindDigit(kind))) return -1;
    if (kind == ContainerKind::Script) {
      if (data[2] != 'E' && data[2] != 'N') return -1;
      out->scrambled = data[2] == 'E';
    }
  }
  const size_t recordSize = Le16(data + 4);
  const size_t count = Le16(data + 6);
  const size_t tail = ContainerRecordTail(kind);
  // For a script archive (tail 12), a record size of 12 leaves no byte for a name and is refused;
  // a count of 0 passes with any record size.
  if (count > 0 && recordSize <= tail) return -1;  // no room for even an empty name
  // In 64 bits: even 65535 records of 65535 bytes cannot wrap.
  const uint64_t dirBytes = static_cast<uint64_t>(recordSize) * count;
  if (kContainerHeaderSize + dirBytes > size) return -1;
  out->recordSize = static_cast<uint16_t>(recordSize);
  out->entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Record i starts at 16 + i * recordSize; with records of 25 bytes, record 2 starts at byte
    // 66.
    const uint8_t* rec = data + kContainerHeaderSize + i * recordSize;
    const uint8_t* end = rec + recordSize;
    const size_t nameArea = recordSize - tail;
    size_t nameLen = 0;
    while (nameLen < nameArea && rec[nameLen] != 0) ++nameLen;
    ContainerEntry& e = out->entries[i];
    e.storedName.assign(reinterpret_cast<const char*>(rec), nameLen);
    e.name = UpperAscii(e.storedName);
    // Fixed fields are found from the record's end, so a larger record only pads names. For a
    // 25-byte script record: name area 0..12, line base 13..16, size 17..20, offset 21..24.
    e.size = Le32(end - 8);
    e.offset = Le32(end - 4);
    if (tail >= 12) e.lineBase = Le32(end - 12);
    // The kind byte is read as signed, so values above 127 become negative.
    if (tail >= 13) e.kind = static_cast<int8_t>(end[-13]);
  }
  return 0;
}

int ReadContainerDirectory(const std::string& path, ContainerKind kind, ContainerDirectory* out) {
  *out = ContainerDirectory{};
  out->kind = kind;
  int fd = kit::OpenRegularFile(path);
  if (fd < 0) return -1;
  struct stat st{};
  int result = -1;
  // Files shorter than the header fail here, before any read.
  if (::fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(kContainerHeaderSize)) {
    uint8_t header[kContainerHeaderSize];
    if (ReadAt(fd, 0, header, sizeof header)) {
      // Header plus directory: record size 25 and 4 entries give 16 + 100 = 116 bytes.
      const uint64_t want = kContainerHeaderSize + static_cast<uint64_t>(Le16(header + 4)) * Le16(header + 6);
      const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
      // A directory that claims more than the file holds is refused before
      // anything is allocated for it.
      if (want <= fileSize && want <= kit::kMaxEntryBytes) {
        std::vector<uint8_t> buf(static_cast<size_t>(want));
        // The directory is read again from offset 0 with the header, so the parser sees one
        // contiguous buffer.
        if (ReadAt(fd, 0, buf.data(), buf.size()))
          result = ParseContainerDirectory(buf.data(), buf.size(), fileSize, kind, out);
      }
    }
  }
  ::close(fd);
  // Every failure path leaves an empty directory that still carries the requested kind.
  if (result != 0) {
    *out = ContainerDirectory{};
    out->kind = kind;
  }
  return result;
}

// Linear scan comparing against the already upper-cased names, so only ASCII case is ignored.
int FindContainerEntry(const ContainerDirectory& dir, std::string_view name) {
  const std::string wanted = UpperAscii(name);
  for (size_t i = 0; i < dir.entries.size(); ++i)
    if (dir.entries[i].name == wanted) return static_cast<int>(i);
  return -1;
}

int ReadContainerEntry(const std::string& path, const ContainerDirectory& dir, const ContainerEntry& entry,
                       std::vector<uint8_t>* out) {
  out->clear();
  // An entry is read whole: a size beyond the budget is refused before
  // anything is allocated for it.
  if (entry.size > kit::kMaxEntryBytes) return kit::kOverBudget;
  int fd = kit::OpenRegularFile(path);
  if (fd < 0) return -1;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 &&
            static_cast<uint64_t>(entry.offset) + entry.size <= static_cast<uint64_t>(st.st_size);
  if (ok) {
    try {
      out->resize(entry.size);
      // A zero-size entry skips the read entirely.
      ok = entry.size == 0 || ReadAt(fd, entry.offset, out->data(), out->size());
    } catch (const std::bad_alloc&) {
      ok = false;  // memory that cannot be had: the entry is as good as damaged
    }
  }
  ::close(fd);
  if (!ok) {
    out->clear();
    return -1;
  }
  // Unscrambling runs only after the whole entry was read; failures returned earlier with an empty
  // buffer.
  if (dir.kind == ContainerKind::Script && dir.scrambled) UnscrambleScript(out->data(), out->size());
  return 0;
}

// Subtracts a key byte chosen by position within the entry modulo 14, from byte 16 on;
// UnscrambleScript adds the same byte, undoing it modulo 256. Byte 20 uses key index 6. Entries of
// 16 bytes or fewer are left unchanged.
void ScrambleScript(uint8_t* data, size_t size) {
  for (size_t p = kScriptHeaderSize; p < size; ++p)
    data[p] = static_cast<uint8_t>(data[p] - static_cast<uint8_t>(kScrambleKey[p % kScrambleKeyLength]));
}

void UnscrambleScript(uint8_t* data, size_t size) {
  for (size_t p = kScriptHeaderSize; p < size; ++p)
    data[p] = static_cast<uint8_t>(data[p] + static_cast<uint8_t>(kScrambleKey[p % kScrambleKeyLength]));
}

int BuildContainer(const ContainerOptions& options, const std::vector<ContainerInput>& entries,
                   std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  // Every refusal clears the output, so a caller never receives a half-built archive.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    out->clear();
    return -1;
  };
  // The entry count is stored as a 16-bit field.
  if (entries.size() > 0xFFFF) return fail("more than 65535 entries");
  const size_t tail = ContainerRecordTail(options.kind);
  size_t longest = 0;
  for (const ContainerInput& e : entries) {
    if (e.name.empty()) return fail("an entry has an empty name");
    if (e.name.find('\0') != std::string::npos) return fail("entry name holds a zero byte: " + e.name);
    longest = std::max(longest, e.name.size());
  }
  size_t recordSize = options.recordSize;
  // Automatic size: longest name, its NUL and the tail; an 8-byte longest name in a script archive
  // gives 8 + 1 + 12 = 21.
  if (recordSize == 0) recordSize = longest + 1 + tail;
  if (recordSize > 0xFFFF) return fail("entry name too long");
  // Also refuses an explicit record size too small for the longest name plus its NUL.
  if (longest + 1 + tail > recordSize) return fail("entry name too long for the record size");

  uint64_t total = kContainerHeaderSize + static_cast<uint64_t>(recordSize) * entries.size();
  for (const ContainerInput& e : entries) total += e.data.size();
  // Offsets and sizes are 32-bit fields, so the whole archive must end within 0xFFFFFFFF bytes.
  if (total > 0xFFFFFFFFull) return fail("archive would pass 4 GiB");

  // Zero-filled, so name padding, the terminating NUL and header bytes 8..15 need no writing.
  out->assign(static_cast<size_t>(total), 0);
  uint8_t* h = out->data();
  h[0] = 'T';
  h[1] = 'V';
  // 'E' only for script archives with scramble set; the flag is ignored for other kinds.
  h[2] = options.kind == ContainerKind::Script && options.scramble ? 'E' : 'N';
  h[3] = static_cast<uint8_t>(ContainerKindDigit(options.kind));
  PutLe16(h + 4, static_cast<uint16_t>(recordSize));
  PutLe16(h + 6, static_cast<uint16_t>(entries.size()));

  // Data follows the directory directly; the value fits in 32 bits because the total was bounded
  // above.
  uint32_t offset = static_cast<uint32_t>(kContainerHeaderSize + recordSize * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ContainerInput& e = entries[i];
    uint8_t* rec = h + kContainerHeaderSize + i * recordSize;
    uint8_t* end = rec + recordSize;
    // The name is copied without its NUL; the zero fill supplies it, and the earlier length check
    // guarantees a byte for it.
    std::memcpy(rec, e.name.data(), e.name.size());
    PutLe32(end - 8, static_cast<uint32_t>(e.data.size()));
    PutLe32(end - 4, offset);
    if (tail >= 12) PutLe32(end - 12, e.lineBase);
    if (tail >= 13) end[-13] = static_cast<uint8_t>(static_cast<int8_t>(e.kind));
    uint8_t* dst = h + offset;
    if (!e.data.empty()) std::memcpy(dst, e.data.data(), e.data.size());
    // Scrambled in place per entry, with positions counted from the entry's start, matching what
    // ReadContainerEntry undoes.
    if (options.kind == ContainerKind::Script && options.scramble) ScrambleScript(dst, e.data.size());
    offset += static_cast<uint32_t>(e.data.size());
  }
  return 0;
}

int WriteContainerFile(const std::string& path, const ContainerOptions& options,
                       const std::vector<ContainerInput>& entries, std::string* error) {
  std::vector<uint8_t> bytes;
  if (BuildContainer(options, entries, &bytes, error) != 0) return -1;
  if (!kit::WriteFileAtomic(path, bytes.data(), bytes.size())) {
    // The error text adds errno's message to the path that could not be written.
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}
