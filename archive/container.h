// The engine's archive container (tv_scr.tvo, tv_gra.tvo, tv_apnd1.tvo,
// tv_jpg.tvo, tv_bgm.tvo, tv_anim.tvo): a 16-byte header, a directory of
// fixed-size records, then the entries' data at absolute offsets.
//
//   0  "TV"          2  'E' scrambled scripts / 'N'     3  kind digit
//   4  RecordSize    6  EntryCount (both uint16)        8  zero
//   16 directory: per record the name (NUL-ended) at the start and the fixed
//      fields at the end: [kind int8 (append)] [line base (script, append)]
//      data size, data offset (uint32 each).
//
// Reader and writer live here together so that both agree on the layout,
// and the script scrambling key is defined exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ContainerKind { Script, Picture, Append, Jpeg, Music, Movie };

// Kinds of entries inside an append archive.
constexpr int kAppendScript = 0;
constexpr int kAppendPicture = 1;
constexpr int kAppendOgg = 2;
constexpr int kAppendMovie = 7;

constexpr size_t kContainerHeaderSize = 16;
constexpr size_t kScriptHeaderSize = 16;   // compiled-script header, never scrambled
constexpr size_t kScrambleKeyLength = 14;

struct ContainerEntry {
  std::string name;        // upper-cased (ASCII letters only), as looked up
  std::string storedName;  // as the record holds it (for listings)
  uint32_t size = 0;
  uint32_t offset = 0;     // absolute file offset of the data
  uint32_t lineBase = 0;   // script and append archives
  int kind = 0;            // append archives: kAppend*
};

struct ContainerDirectory {
  ContainerKind kind = ContainerKind::Picture;
  bool scrambled = false;  // script archives whose magic reads "TVE0"
  uint16_t recordSize = 0;
  std::vector<ContainerEntry> entries;
};

// Bytes of fixed fields at the end of a record for this kind (8, 12 or 13).
size_t ContainerRecordTail(ContainerKind kind);
// The kind digit written in byte 3 ('0', '1', '2', '8'; ours for music and
// movie archives, which nothing reads back).
char ContainerKindDigit(ContainerKind kind);

// Parses header and directory from the first bytes of an archive file. The
// magic is checked as the kind requires (music and movie: not at all).
// Returns 0, or -1 for a foreign or damaged file: short header, bad magic,
// records shorter than their fixed tail, or a directory past `fileSize`
// (the size of the whole file, which may be more than `size`).
int ParseContainerDirectory(const uint8_t* data, size_t size, uint64_t fileSize, ContainerKind kind,
                            ContainerDirectory* out);
// Reads the directory from an on-disk file. 0 or -1 (missing, foreign or damaged).
int ReadContainerDirectory(const std::string& path, ContainerKind kind, ContainerDirectory* out);

// Index of the first entry whose name equals `name` with ASCII case ignored,
// or -1. Directory order, first of equal names wins.
int FindContainerEntry(const ContainerDirectory& dir, std::string_view name);

// Reads one entry's bytes (one open, seek and read). Scrambled script
// entries are unscrambled. -1 when the file is gone, is no regular file or
// the entry reaches past its end; kit::kOverBudget for an entry larger than
// kit::kMaxEntryBytes.
int ReadContainerEntry(const std::string& path, const ContainerDirectory& dir, const ContainerEntry& entry,
                       std::vector<uint8_t>* out);

// The additive scrambling of compiled scripts, from byte 16 of the entry on.
void ScrambleScript(uint8_t* data, size_t size);
void UnscrambleScript(uint8_t* data, size_t size);

// ---------------------------------------------------------------------------
// Writing.

struct ContainerInput {
  std::string name;        // Shift-JIS, no folder; stored as given
  std::vector<uint8_t> data;
  uint32_t lineBase = 0;   // script and append archives
  int kind = 0;            // append archives
};

struct ContainerOptions {
  ContainerKind kind = ContainerKind::Picture;
  bool scramble = false;   // script archives: "TVE0" and scrambled entries
  // 0: the smallest record that holds the longest name and its NUL (for a
  // script archive that is the longest name + 13). Larger values pad names.
  uint16_t recordSize = 0;
};

// Lays out header, directory and data (entries in input order, no gaps).
// Returns 0, or -1 with *error set (empty or NUL-containing name, name too
// long for the record, more than 65535 entries, data past 4 GiB).
int BuildContainer(const ContainerOptions& options, const std::vector<ContainerInput>& entries,
                   std::vector<uint8_t>* out, std::string* error);
// BuildContainer, then written atomically (temporary file, flush, rename).
int WriteContainerFile(const std::string& path, const ContainerOptions& options,
                       const std::vector<ContainerInput>& entries, std::string* error);
