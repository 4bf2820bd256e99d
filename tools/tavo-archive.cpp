// tavo-archive: lists, extracts and builds the engine's archives.
//
//   tavo-archive list [--kind K] ARCHIVE.tvo
//   tavo-archive extract [--kind K] ARCHIVE.tvo DIR
//   tavo-archive create --kind picture|jpeg|append|music|movie|script [--rle] [--delta] [--scramble]
//                       -o OUT.tvo FILE...
//   tavo-archive folder [--store] DIR OUT.tvo
//
// Argument errors print the usage and exit 2; unreadable or damaged input
// exits 1 with a message on stderr (extract after writing every entry it
// could).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/bytes.h"
#include "archive/container.h"
#include "archive/packed_picture.h"
#include "archive/picture_codec.h"
#include "platform/budget.h"
#include "platform/folder_archive.h"
#include "platform/fs.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage:\n"
    "  tavo-archive list [--kind KIND] ARCHIVE.tvo\n"
    "  tavo-archive extract [--kind KIND] ARCHIVE.tvo DIR\n"
    "  tavo-archive create --kind picture|jpeg|append|music|movie|script [--rle] [--delta] [--scramble]\n"
    "                      -o OUT.tvo FILE...\n"
    "  tavo-archive folder [--store] DIR OUT.tvo\n"
    "\n"
    "list and extract recognise the kind from the file (KIND: script, picture, append,\n"
    "jpeg, music, movie, folder); music and movie archives carry no reliable mark, so\n"
    "files not named tv_bgm / tv_anim need --kind. extract writes pictures as PNG with\n"
    "alpha, JPEG entries as .jpg, Ogg as .ogg, movies as .mpg, compiled scripts (plain)\n"
    "as .CMP, anything else as stored. create names entries after the files without\n"
    "their extension. folder packs a directory tree into a folder archive (compressed\n"
    "where that is smaller, unless --store).\n"
    "\n"
    "extract never follows a link inside DIR; it refuses archives whose entries share\n"
    "bytes or would unpack to far more than their size, writes only the entry the engine\n"
    "uses of several with the same name (and says so), and goes on past entries it\n"
    "cannot write, exiting 1 at the end.\n";

// Thrown for bad command lines; main prints the usage with it and exits 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Thrown for unreadable or damaged input; main prints only the message and exits 1.
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The order matters: List indexes its name table by this enum's value.
enum class Kind { Unknown, Script, Picture, Append, Jpeg, Music, Movie, Folder };

Kind ParseKind(const std::string& s) {
  if (s == "script") return Kind::Script;
  if (s == "picture") return Kind::Picture;
  if (s == "append") return Kind::Append;
  if (s == "jpeg") return Kind::Jpeg;
  if (s == "music") return Kind::Music;
  if (s == "movie") return Kind::Movie;
  if (s == "folder") return Kind::Folder;
  throw UsageError("unknown kind: " + s);
}

// Unknown and Picture both map to Picture. Folder never reaches here, because OpenArchive returns
// before parsing a container directory for it.
ContainerKind ToContainer(Kind k) {
  switch (k) {
    case Kind::Script: return ContainerKind::Script;
    case Kind::Append: return ContainerKind::Append;
    case Kind::Jpeg: return ContainerKind::Jpeg;
    case Kind::Music: return ContainerKind::Music;
    case Kind::Movie: return ContainerKind::Movie;
    default: return ContainerKind::Picture;
  }
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!kit::ReadFileBytes(path, &bytes)) throw DataError("cannot read " + path + ": " + std::strerror(errno));
  return bytes;
}

// The write goes through kit::WriteFileAtomic, and any failure becomes a DataError carrying
// errno's text.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!kit::WriteFileAtomic(path, bytes.data(), bytes.size()))
    throw DataError("cannot write " + path + ": " + std::strerror(errno));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Tries three tests in order: the "TV" mark with its kind byte at offset 3 (byte 2 is not
// checked), then a trial open as a folder archive, then the file name. Only the name can identify
// music and movie archives that lack the mark.
Kind DetectKind(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 4 && bytes[0] == 'T' && bytes[1] == 'V') {
    switch (bytes[3]) {
      case '0': return Kind::Script;
      case '1': return Kind::Picture;
      case '2': return Kind::Append;
      case '8': return Kind::Jpeg;
      case '3': return Kind::Music;  // as our writer marks them
      case '7': return Kind::Movie;
    }
  }
  kit::FolderArchive folder;
  if (kit::OpenFolderArchiveMemory(bytes.data(), bytes.size(), &folder) == 0) return Kind::Folder;
  // The stem is lower-cased first, so TV_BGM01.tvo and tv_bgm01.tvo both count as music.
  const std::string name = Lower(fs::path(path).stem().string());
  if (name.rfind("tv_bgm", 0) == 0) return Kind::Music;
  if (name.rfind("tv_anim", 0) == 0) return Kind::Movie;
  throw DataError(path + ": not a recognised archive (give --kind for music and movie archives)");
}

// An empty result means the entry is written under its stored name as it is. This covers music,
// folder, and append entries of a kind not listed.
std::string EntryExtension(Kind kind, int appendKind) {
  switch (kind) {
    case Kind::Picture: return ".png";
    case Kind::Jpeg: return ".jpg";
    case Kind::Script: return ".CMP";
    case Kind::Movie: return ".mpg";
    case Kind::Append:
      switch (appendKind) {
        case kAppendScript: return ".CMP";
        case kAppendPicture: return ".png";
        case kAppendOgg: return ".ogg";
        case kAppendMovie: return ".mpg";
      }
      return "";
    default: return "";
  }
}

// Only one of dir and folder is filled, depending on kind; bytes stays alive because both refer
// into it.
struct Archive {
  Kind kind = Kind::Unknown;
  std::vector<uint8_t> bytes;
  ContainerDirectory dir;
  kit::FolderArchive folder;
};

void OpenArchive(const std::string& path, Kind forced, Archive* a) {
  a->bytes = ReadAll(path);
  a->kind = forced != Kind::Unknown ? forced : DetectKind(path, a->bytes);
  if (a->kind == Kind::Folder) {
    if (kit::OpenFolderArchiveMemory(a->bytes.data(), a->bytes.size(), &a->folder) != 0)
      throw DataError(path + ": not a folder archive, or damaged");
    return;
  }
  // A nonzero result from the parser is reported without telling the causes apart; the message
  // names the two likely ones.
  if (ParseContainerDirectory(a->bytes.data(), a->bytes.size(), a->bytes.size(), ToContainer(a->kind), &a->dir) != 0)
    throw DataError(path + ": damaged or not an archive of this kind (bad magic, or directory past the end)");
}

std::vector<uint8_t> EntryBytes(const Archive& a, const ContainerEntry& e) {
  // The sum is taken in 64 bits so that an offset near 4 GiB plus a size cannot wrap around and
  // pass the check.
  if (static_cast<uint64_t>(e.offset) + e.size > a.bytes.size())
    throw DataError("entry " + kit::SjisToUtf8(e.name) + " lies past the end of the archive");
  std::vector<uint8_t> data(a.bytes.begin() + e.offset, a.bytes.begin() + e.offset + e.size);
  // Scrambled script archives are unscrambled per entry, so the caller always gets plain compiled
  // script bytes.
  if (a.dir.kind == ContainerKind::Script && a.dir.scrambled) UnscrambleScript(data.data(), data.size());
  return data;
}

int List(const std::string& path, Kind forced) {
  Archive a;
  OpenArchive(path, forced, &a);
  if (a.kind == Kind::Folder) {
    std::vector<kit::FolderListing> list;
    if (kit::ListFolderArchive(a.folder, &list) != 0) throw DataError(path + ": damaged folder tables");
    std::printf("folder archive, version %d, %zu files\n", a.folder.version, list.size());
    for (const kit::FolderListing& f : list)
      std::printf("%12llu %12llu %s %s\n", static_cast<unsigned long long>(f.file.size),
                  static_cast<unsigned long long>(f.file.storedSize), f.file.compressed ? "packed" : "stored",
                  kit::SjisToUtf8(f.path).c_str());
    return 0;
  }
  // Indexed by Kind: Unknown maps to "". Folder, the seventh value, is past the table's end, but
  // it returned above.
  static const char* kNames[] = {"", "script", "picture", "append", "jpeg", "music", "movie"};
  std::printf("%s archive%s, record size %u, %zu entries\n", kNames[static_cast<int>(a.kind)],
              a.dir.scrambled ? " (scrambled)" : "", a.dir.recordSize, a.dir.entries.size());
  for (const ContainerEntry& e : a.dir.entries) {
    std::printf("%12u %10u", e.size, e.offset);
    if (a.kind == Kind::Script || a.kind == Kind::Append) std::printf(" line %-8u", e.lineBase);
    if (a.kind == Kind::Append) std::printf(" kind %d", e.kind);
    std::printf(" %s\n", kit::SjisToUtf8(e.storedName).c_str());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Extraction. Archives come from anywhere, so writing is careful: nothing
// under the output folder is followed if it is a link (folders are made and
// opened here with O_NOFOLLOW, files are written to a fresh name and renamed
// over the target, which replaces a link instead of writing through it);
// entries whose bytes overlap are refused, as is a total beyond a budget;
// of two entries the engine would take for the same name only the one it
// uses is written; a bad entry is reported and the others still extracted.

// Folder-archive files may decode to more than they store; real archives
// never come near 64 times (their sounds and pictures are compressed
// already).
constexpr uint64_t kExtractRatio = 64;
// The budget is 64 times the archive's size plus 64 MiB. A 1 MiB archive, for example, may decode
// to at most 128 MiB in total.
constexpr uint64_t kExtractSlack = uint64_t{64} << 20;

// Shared by every entry written in one extract run; tempCounter keeps temporary names unique
// within the process.
struct Extraction {
  int root = -1;          // the output folder, as the user named it
  int problems = 0;       // entries not extracted because they are bad
  unsigned tempCounter = 0;
};

void Problem(Extraction* x, const std::string& what) {
  std::fprintf(stderr, "tavo-archive: %s\n", what.c_str());
  x->problems += 1;
}

void Note(const std::string& what) { std::fprintf(stderr, "tavo-archive: %s\n", what.c_str()); }

// Writes `data` to the file named by `parts` (UTF-8 components) under the
// output folder. "" or why not.
std::string WriteUnder(Extraction* x, const std::vector<std::string>& parts, const std::vector<uint8_t>& data) {
  // Works on a duplicate, so closing each folder as the walk goes down never closes root itself.
  int dir = ::dup(x->root);
  if (dir < 0) return std::strerror(errno);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    // An existing folder is reused. The openat that follows, with O_NOFOLLOW and O_DIRECTORY, then
    // refuses it if it is a link or a file.
    if (::mkdirat(dir, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      const std::string why = std::strerror(errno);
      ::close(dir);
      return "cannot make folder " + parts[i] + ": " + why;
    }
    const int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno is saved before close, which may change it.
    const int err = errno;
    ::close(dir);
    if (next < 0) return parts[i] + (err == ELOOP || err == ENOTDIR ? " is not a folder (a link or a file)" : ": " + std::string(std::strerror(err)));
    dir = next;
  }
  std::string temp;
  int fd = -1;
  // The name is made from the pid and a counter and created with O_EXCL. Up to 100 names are tried
  // while they already exist; any other error stops at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = ".tavo-archive-" + std::to_string(::getpid()) + "-" + std::to_string(x->tempCounter++);
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const std::string why = std::strerror(errno);
    ::close(dir);
    return "cannot write: " + why;
  }
  bool ok = true;
  // Loops over partial writes and retries on EINTR. A write of 0 bytes is treated as a failure, so
  // the loop cannot spin.
  for (size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  std::string why = ok ? "" : std::string("cannot write: ") + std::strerror(errno);
  // A failing close counts only when the writes succeeded, so the first error is the one reported.
  if (::close(fd) != 0 && ok) why = std::string("cannot write: ") + std::strerror(errno);
  // Renaming only after a full write means the target never holds a partial file. Because the
  // rename replaces whatever name is there, a link at the target is replaced rather than written
  // through.
  if (why.empty() && ::renameat(dir, temp.c_str(), dir, parts.back().c_str()) != 0)
    why = std::string("cannot write: ") + std::strerror(errno);
  // On any failure the temporary file is removed, so a failed entry leaves nothing behind.
  if (!why.empty()) ::unlinkat(dir, temp.c_str(), 0);
  ::close(dir);
  return why;
}

// A stored range of the archive file, for the overlap check.
struct Range {
  uint64_t start, size;
  std::string name;
};

// Refuses the archive when two entries share bytes: no archive writer makes
// that, and it lets a small file claim its size many times over.
void RefuseOverlaps(const std::string& path, std::vector<Range> ranges) {
  // Empty entries own no bytes, so they cannot overlap anything and are dropped first.
  std::erase_if(ranges, [](const Range& r) { return r.size == 0; });
  // Once the ranges are sorted by start, checking neighbours is enough. If an entry overlaps any
  // later one, the entry right after it must also start before its end. Example: 0+100 followed by
  // 50+10 is refused, since 50 < 100.
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
  for (size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].start < ranges[i - 1].start + ranges[i - 1].size)
      throw DataError(path + ": entries " + kit::SjisToUtf8(ranges[i - 1].name) + " and " +
                      kit::SjisToUtf8(ranges[i].name) +
                      " share bytes; the archive is damaged or made to multiply its data, nothing extracted");
  }
}

// A path component as it must be on disk, or "" when it cannot be one
// (empty, ".", "..", a "/" or a zero byte).
std::string DiskName(const std::string& sjis) {
  // The check is made on the UTF-8 form, which is what reaches the file system.
  std::string utf8 = kit::SjisToUtf8(sjis);
  if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.find('/') != std::string::npos ||
      utf8.find('\0') != std::string::npos)
    return "";
  return utf8;
}

// Splits a folder-archive path at "\" but never inside a double-byte character.
std::vector<std::string> SplitGamePath(const std::string& path) {
  // Starts with one empty part. A leading or doubled "\" therefore yields an empty component,
  // which DiskName later rejects. A "/" is not split here and stays inside its part, where
  // DiskName refuses it.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    // A lead byte takes the next byte with it, so a trail byte equal to "\" does not split the
    // path. A lead byte at the very end is kept alone.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < path.size()) {
      parts.back() += path.substr(i, 2);
      ++i;
    } else if (c == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(c);
    }
  }
  return parts;
}

// The name the engine looks an entry up by: ASCII letters upper-cased,
// double-byte characters kept.
std::string LookupKey(const std::string& sjis) {
  // Example: "bg\a.png" gives "BG\A.PNG". Trail bytes in the lower-case letter range are left as
  // they are, because they belong to a double-byte character.
  std::string key;
  for (size_t i = 0; i < sjis.size(); ++i) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < sjis.size()) {
      key += sjis.substr(i, 2);
      ++i;
    } else {
      key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  return key;
}

// All refusals happen before any file is written: damaged tables, overlapping stored ranges, and a
// total decoded size over the budget. After that, each entry fails or succeeds on its own.
void ExtractFolder(const Archive& a, const std::string& path, Extraction* x) {
  std::vector<kit::FolderListing> list;
  if (kit::ListFolderArchive(a.folder, &list) != 0) throw DataError(path + ": damaged folder tables");
  std::vector<Range> ranges;
  uint64_t total = 0;
  for (const kit::FolderListing& f : list) {
    // Stored ranges are placed from the archive's dataStart. The overlap test uses stored sizes,
    // while the budget uses decoded sizes.
    ranges.push_back({a.folder.dataStart + f.file.dataOffset, f.file.storedSize, f.path});
    total += f.file.size;
  }
  RefuseOverlaps(path, std::move(ranges));
  const uint64_t budget = kExtractRatio * a.bytes.size() + kExtractSlack;
  if (total > budget)
    throw DataError(path + ": its files would take " + std::to_string(total) + " bytes, more than " +
                    std::to_string(budget) + " for an archive of this size; nothing extracted");
  std::unordered_set<std::string> seen;
  for (const kit::FolderListing& f : list) {
    const std::string shown = kit::SjisToUtf8(f.path);
    // The key goes into the set before the name is validated. A later entry with the same key is
    // therefore skipped even when the first one had an unusable name.
    if (!seen.insert(LookupKey(f.path)).second) {
      Note("duplicate name " + shown + ": the engine uses the first of them, this one is not extracted");
      continue;
    }
    std::vector<std::string> parts;
    for (const std::string& p : SplitGamePath(f.path)) parts.push_back(DiskName(p));
    // A single bad component, such as "..", an empty part or a "/", skips the whole entry.
    if (std::find(parts.begin(), parts.end(), std::string()) != parts.end()) {
      Problem(x, "entry name not usable as a file name: \"" + shown + "\"; not extracted");
      continue;
    }
    std::vector<uint8_t> data;
    // kit::kOverBudget is told apart from other failures only so the message can say "too large"
    // instead of "damaged".
    const int r = kit::ReadFolderArchiveFile(a.folder, f.file, &data);
    if (r != 0) {
      Problem(x, path + ": " + (r == kit::kOverBudget ? "too large" : "damaged") + " data for " + shown +
                     "; not extracted");
      continue;
    }
    const std::string why = WriteUnder(x, parts, data);
    if (!why.empty()) Problem(x, shown + ": " + why);
  }
}

// Every entry's range is checked before anything is written, so a range past the end throws with
// nothing extracted. Because of this, the EntryBytes call below cannot throw for that reason.
void ExtractContainer(const Archive& a, const std::string& path, Extraction* x) {
  std::vector<Range> ranges;
  for (const ContainerEntry& e : a.dir.entries) {
    if (static_cast<uint64_t>(e.offset) + e.size > a.bytes.size())
      throw DataError("entry " + kit::SjisToUtf8(e.name) + " lies past the end of the archive; nothing extracted");
    ranges.push_back({e.offset, e.size, e.storedName});
  }
  // Without overlaps the entries hold no more than the archive's own bytes.
  RefuseOverlaps(path, std::move(ranges));
  std::unordered_set<std::string> seen;
  for (const ContainerEntry& e : a.dir.entries) {
    const std::string shown = kit::SjisToUtf8(e.storedName);
    // The engine looks names up upper-cased, append entries by kind too;
    // the first of equal names is the one it uses.
    if (!seen.insert(e.name + '\0' + std::to_string(e.kind)).second) {
      Note("duplicate name " + shown + ": the engine uses the first of them, this one is not extracted");
      continue;
    }
    // The disk name comes from storedName, while duplicates are keyed on name, the form the engine
    // looks up.
    const std::string name = DiskName(e.storedName);
    if (name.empty()) {
      Problem(x, "entry name not usable as a file name: \"" + shown + "\"; not extracted");
      continue;
    }
    std::vector<uint8_t> data = EntryBytes(a, e);
    const std::string ext = EntryExtension(a.kind, e.kind);
    // Pictures are decoded from the packed form and written as PNG. Every other entry is written
    // exactly as stored.
    if (ext == ".png") {
      PixelPicture picture;
      const int r = DecodePackedPicture(data.data(), data.size(), &picture);
      // kOverBudget leaves the decoded width and height in picture, and those go into the message.
      if (r == kit::kOverBudget) {
        Problem(x, "picture " + shown + " refused as damaged: " + kit::PictureBudgetText(picture.width, picture.height));
        continue;
      }
      if (r != 0) {
        Problem(x, "picture " + shown + " is damaged; not extracted");
        continue;
      }
      if (EncodePngPicture(picture, &data) != 0) {
        Problem(x, "cannot encode " + shown);
        continue;
      }
    }
    // Container entries are flat, so the path is a single component directly under the output
    // folder.
    const std::string why = WriteUnder(x, {name + ext}, data);
    if (!why.empty()) Problem(x, shown + ": " + why);
  }
}

// The archive is opened and checked before the output folder is made, so an unreadable archive
// creates no folder.
int Extract(const std::string& path, const std::string& outDir, Kind forced) {
  Archive a;
  OpenArchive(path, forced, &a);
  if (!kit::MakeDirectory(outDir)) throw DataError("cannot make folder " + outDir);
  Extraction x;
  // The folder the user named is opened as given, even if it is a link; only what lies beneath it
  // is walked without following links.
  x.root = ::open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (x.root < 0) throw DataError("cannot open folder " + outDir + ": " + std::strerror(errno));
  // On a throw, root is closed and the error passed on to main. Entries already written stay on
  // disk.
  try {
    if (a.kind == Kind::Folder) ExtractFolder(a, path, &x);
    else ExtractContainer(a, path, &x);
  } catch (...) {
    ::close(x.root);
    throw;
  }
  ::close(x.root);
  // Entries that were bad do not stop the run, but they turn the exit status into 1 at the end.
  if (x.problems > 0) {
    std::fprintf(stderr, "tavo-archive: %d entr%s of %s not extracted\n", x.problems, x.problems == 1 ? "y" : "ies",
                 path.c_str());
    return 1;
  }
  return 0;
}

// Entries keep the order of the files on the command line, and each takes its name from its file's
// stem converted to Shift-JIS.
int Create(Kind kind, const std::string& out, const std::vector<std::string>& files, PackOptions pack,
           bool scramble) {
  std::vector<ContainerInput> entries;
  uint32_t lineBase = 0;
  for (const std::string& file : files) {
    ContainerInput e;
    const fs::path p(file);
    if (!kit::Utf8ToSjis(p.stem().string(), &e.name))
      throw DataError(file + ": the name has no Shift-JIS form");
    std::vector<uint8_t> data = ReadAll(file);
    const std::string ext = Lower(p.extension().string());
    Kind entryKind = kind;
    if (kind == Kind::Append) {
      // In an append archive, a .png entry is packed like a picture while the archive itself stays
      // of the append kind.
      if (ext == ".png") e.kind = kAppendPicture, entryKind = Kind::Picture;
      else if (ext == ".ogg") e.kind = kAppendOgg;
      else if (ext == ".mpg" || ext == ".mpeg") e.kind = kAppendMovie;
      else if (ext == ".cmp") e.kind = kAppendScript;
      else throw DataError(file + ": append entries are .png, .ogg, .mpg or .cmp files");
    }
    if (entryKind == Kind::Picture) {
      PixelPicture picture;
      if (DecodePngPicture(data.data(), data.size(), &picture) != 0) throw DataError(file + ": not a readable PNG");
      if (picture.width > 0xFFFF || picture.height > 0xFFFF) throw DataError(file + ": larger than 65535 pixels");
      data = EncodePackedPicture(picture.pixels.data(), picture.width, picture.height, pack);
    } else if (kind == Kind::Jpeg) {
      if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8) throw DataError(file + ": not a JPEG file");
    }
    if (kind == Kind::Script || e.kind == kAppendScript) {
      // Engine-wide line numbers: each script starts after the lines of the
      // scripts before it.
      if (data.size() < 16) throw DataError(file + ": too short for a compiled script");
      e.lineBase = lineBase;
      // Line bases accumulate in file order. Example: scripts with 120 and 80 lines get bases 0
      // and 120, and a third script would start at 200.
      lineBase += Le16(data.data() + 12);
    }
    e.data = std::move(data);
    entries.push_back(std::move(e));
  }
  std::string error;
  if (WriteContainerFile(out, {ToContainer(kind), scramble, 0}, entries, &error) != 0) throw DataError(error);
  return 0;
}

int Folder(const std::string& dir, const std::string& out, bool compress) {
  if (!kit::IsDirectory(dir)) throw DataError(dir + ": not a folder");
  std::vector<std::string> paths;
  // Only regular files are packed, and they are sorted by relative path, so the same tree always
  // gives the same archive.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) paths.push_back(fs::relative(e.path(), dir).generic_string());
  std::sort(paths.begin(), paths.end());
  // The builder splits at "\" and "/" only outside double-byte characters,
  // so the generic "/" separators can stay as they are.
  std::vector<kit::FolderInput> files;
  for (const std::string& rel : paths) {
    kit::FolderInput f;
    if (!kit::Utf8ToSjis(rel, &f.path)) throw DataError(rel + ": the name has no Shift-JIS form");
    f.data = ReadAll(dir + "/" + rel);
    files.push_back(std::move(f));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (kit::BuildFolderArchive(files, compress, &bytes, &error) != 0) throw DataError(error);
  WriteAll(out, bytes);
  return 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) throw UsageError("no command");
  const std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  Kind kind = Kind::Unknown;
  PackOptions pack;
  bool scramble = false, store = false;
  std::string out;
  std::vector<std::string> args;
  // Options may appear anywhere after the command, and a later --kind or -o replaces an earlier
  // one. A lone "-" counts as a plain argument.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--kind") {
      if (++i >= argc) throw UsageError("--kind needs a value");
      kind = ParseKind(argv[i]);
    } else if (a == "-o") {
      if (++i >= argc) throw UsageError("-o needs a file");
      out = argv[i];
    } else if (a == "--rle") {
      pack.runLength = true;
    } else if (a == "--delta") {
      pack.delta = true;
    } else if (a == "--scramble") {
      scramble = true;
    } else if (a == "--store") {
      store = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else {
      args.push_back(a);
    }
  }
  if (cmd == "list") {
    if (args.size() != 1) throw UsageError("list takes one archive");
    return List(args[0], kind);
  }
  if (cmd == "extract") {
    if (args.size() != 2) throw UsageError("extract takes an archive and a folder");
    return Extract(args[0], args[1], kind);
  }
  if (cmd == "create") {
    if (kind == Kind::Unknown || kind == Kind::Folder) throw UsageError("create needs --kind");
    if (out.empty()) throw UsageError("create needs -o OUT.tvo");
    if (args.empty()) throw UsageError("create needs files");
    // Append archives accept --rle and --delta because their .png entries are packed as pictures.
    if ((pack.runLength || pack.delta) && kind != Kind::Picture && kind != Kind::Append)
      throw UsageError("--rle and --delta apply to pictures");
    if (scramble && kind != Kind::Script) throw UsageError("--scramble applies to script archives");
    return Create(kind, out, args, pack, scramble);
  }
  if (cmd == "folder") {
    if (args.size() != 2) throw UsageError("folder takes a folder and an output file");
    return Folder(args[0], args[1], !store);
  }
  throw UsageError("unknown command " + cmd);
}

}  // namespace

// Exit codes: 0 on success, 1 for data errors or entries not extracted, and 2 for usage errors.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tavo-archive: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavo-archive: %s\n", e.what());
    return 1;
  }
}
