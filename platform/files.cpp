/*
 * Maps Shift-JIS game paths to files, either inside folder archives or on disk, matching names
 * without regard to ASCII case. FullPath first makes a game path full by putting the working
 * directory in front and dropping "." and "..". FindInArchives then tries each game folder, from
 * the left, as an archive file. Only when no archive covers the path does ResolveGamePath look for
 * a plain file, folder by folder, through FindInFolder. One process-wide FilesState holds the
 * extension, a cache of opened archives keyed by disk path, and the folder prefix of the archive
 * used last.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "platform/budget.h"
#include "platform/folder_archive.h"
#include "platform/fs.h"
#include "platform/text_codec.h"

namespace kit {
namespace {

// Cap on the cache of opened archives; reaching it with a new path empties the whole cache.
constexpr size_t kMaxOpenArchives = 4096;

// A cached archive with the modification time and size it had when opened; a later stat showing
// either one changed makes Archive open it again.
struct OpenedArchive {
  std::string diskPath;
  time_t mtime = 0;
  off_t size = 0;
  FolderArchive archive;
};

struct FilesState {
  std::string extension = "DXA";
  std::map<std::string, std::unique_ptr<OpenedArchive>> opened;  // by disk path
  // Set only when the scan in FindInArchives finds an archive; empty means there is no fast path.
  std::string lastPrefixKey;      // upper-cased full path of the last archive's folder
  std::string lastArchivePath;    // its disk path
};

FilesState& State() {
  static FilesState state;
  return state;
}

// Shift-JIS lead-byte ranges; the byte after a lead byte may equal '\' or a lower-case ASCII
// letter, so it must never be taken as either.
bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A path component: game components are Shift-JIS, those taken from the
// current directory are already on-disk UTF-8.
struct Part {
  std::string text;
  bool game = true;
};

// Empty parts are kept, so "\a\" gives "", "a", "". A lead byte that is the last byte is kept as
// an ordinary byte.
std::vector<std::string> SplitSjis(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (IsSjisLead(c) && i + 1 < path.size()) {
      cur.push_back(path[i]);
      cur.push_back(path[++i]);
    } else if (c == '\\' || c == '/') {
      parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(c));
    }
  }
  parts.push_back(std::move(cur));
  return parts;
}

// Game parts skip trail bytes so they are not upper-cased. UTF-8 parts have no ASCII bytes inside
// multi-byte characters, so every ASCII letter in them is folded.
std::string UpperKey(const Part& p) {
  std::string s = p.text;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (p.game && IsSjisLead(c)) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      s[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

std::string OnDisk(const Part& p) { return p.game ? SjisToUtf8(p.text) : p.text; }

// Only a-z are folded, so all other bytes must match exactly.
bool SameAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Finds `name` in folder `dir` ("" = current), exact spelling first, then
// ignoring ASCII case (the first match in name order, so the choice does
// not depend on the directory's order).
bool FindInFolder(const std::string& dir, const std::string& name, std::string* found) {
  // dir is "" or ends in '/', so joining the two gives the path, and "" alone stands for the
  // current directory.
  const std::string exact = dir + name;
  struct stat st{};
  if (::lstat(exact.empty() ? "." : exact.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  std::string best;
  bool any = false;
  // Example: looking for "bg.png" beside "BG.png" and "Bg.png" picks "BG.png", the smaller in byte
  // order.
  for (const std::string& n : ListDirectory(dir.empty() ? "." : dir)) {
    if (SameAsciiCase(n, name) && (!any || n < best)) {
      best = n;
      any = true;
    }
  }
  if (any) *found = best;
  return any;
}

// On-disk path for UTF-8 components, each matched case-blind; "" if any is missing.
std::string ResolveParts(const std::vector<std::string>& parts, bool absolute) {
  // Empty and "." parts are skipped, and ".." is appended without matching. Example: relative
  // parts "data", "bg.png" with Data/BG.PNG on disk give "Data/BG.PNG".
  std::string path = absolute ? "/" : "";
  bool any = false;
  for (const std::string& p : parts) {
    if (p.empty() || p == ".") continue;
    std::string name = p;
    if (p != "..") {
      if (!FindInFolder(path, p, &name)) return "";
    }
    path += name;
    path += '/';
    any = true;
  }
  // Only skipped parts: the root, or the current directory itself.
  if (!any) return absolute ? "/" : ".";
  path.pop_back();
  return path;
}

// The full form of a game path: the current directory in front of a
// relative path, "." and ".." resolved.
std::vector<Part> FullPath(const std::string& gamePath) {
  std::vector<std::string> game = SplitSjis(gamePath);
  std::vector<Part> full;
  // An absolute game path ignores the working directory.
  const bool absolute = !gamePath.empty() && (gamePath[0] == '\\' || gamePath[0] == '/');
  if (!absolute) {
    char buf[4096];
    // Working-directory parts are marked as not game texts, so they are neither converted from
    // Shift-JIS nor tried as archives. If getcwd fails, only the game parts are used.
    if (::getcwd(buf, sizeof buf)) {
      std::string cwd = buf;
      size_t start = 1;
      while (start <= cwd.size()) {
        size_t slash = cwd.find('/', start);
        if (slash == std::string::npos) slash = cwd.size();
        if (slash > start) full.push_back({cwd.substr(start, slash - start), false});
        start = slash + 1;
      }
    }
  }
  for (std::string& g : game) {
    if (g.empty() || g == ".") continue;
    // ".." removes the part before it, even a working-directory part; at the root it is dropped.
    if (g == "..") {
      if (!full.empty()) full.pop_back();
      continue;
    }
    full.push_back({std::move(g), true});
  }
  return full;
}

// Each part gets a leading '/': parts home, u, tv_cv with count 3 give "/HOME/U/TV_CV"; a count of
// 0 gives "".
std::string KeyOf(const std::vector<Part>& parts, size_t count) {
  std::string key;
  for (size_t i = 0; i < count; ++i) {
    key += '/';
    key += UpperKey(parts[i]);
  }
  return key;
}

// The opened archive at a disk path, opening (or reopening, when the file
// changed) as needed; nullptr when the file is not a readable archive.
const FolderArchive* Archive(const std::string& diskPath) {
  FilesState& s = State();
  struct stat st{};
  if (::stat(diskPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  auto it = s.opened.find(diskPath);
  // A cache hit needs both the same modification time and the same size.
  if (it != s.opened.end() && it->second->mtime == st.st_mtime && it->second->size == st.st_size)
    return &it->second->archive;
  auto entry = std::make_unique<OpenedArchive>();
  // On failure any cached entry for this path stays as it was.
  if (OpenFolderArchiveFile(diskPath, &entry->archive) != 0) return nullptr;
  entry->diskPath = diskPath;
  entry->mtime = st.st_mtime;
  entry->size = st.st_size;
  // Nothing stays open between reads, so a full table can simply be emptied.
  if (s.opened.size() >= kMaxOpenArchives && it == s.opened.end()) s.opened.clear();
  auto& slot = s.opened[diskPath];
  slot = std::move(entry);
  return &slot->archive;
}

// Text stays in the game encoding and is joined with '\', the separator FindFolderArchiveFile
// splits on.
std::string JoinGame(const std::vector<Part>& parts, size_t from) {
  std::string rest;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) rest += '\\';
    rest += parts[i].text;
  }
  return rest;
}

// NotInArchive sends the caller on to the disk. Missing does not, so an archive hides any plain
// file with the same path.
enum class Where { Archive, NotInArchive, Missing };

// Looks the path up in folder archives. Archive: *archive and *file are
// set. Missing: an archive holds the folder but not the file.
Where FindInArchives(const std::string& gamePath, const FolderArchive** archive, FolderFile* file) {
  FilesState& s = State();
  std::vector<Part> parts = FullPath(gamePath);
  // An archive needs at least a folder and a name to hold anything.
  if (parts.size() < 2) return Where::NotInArchive;

  if (!s.lastPrefixKey.empty()) {
    const std::string key = KeyOf(parts, parts.size());
    // The full key must be the remembered prefix, then '/', then more; so "/GAME/TV_CV2/X" does
    // not match the prefix "/GAME/TV_CV".
    if (key.size() > s.lastPrefixKey.size() + 1 && key.compare(0, s.lastPrefixKey.size(), s.lastPrefixKey) == 0 &&
        key[s.lastPrefixKey.size()] == '/') {
      // If the remembered archive no longer opens, the scan below runs instead.
      if (const FolderArchive* a = Archive(s.lastArchivePath)) {
        // Count the prefix's components to find where the rest begins.
        size_t count = 0;
        // With a prefix of k parts, the keys of 0 to k-1 parts are shorter than the prefix key, so
        // count ends at k, where the rest of the path begins.
        for (size_t n = 0; n < parts.size() && KeyOf(parts, n).size() < s.lastPrefixKey.size(); ++n) count = n + 1;
        *archive = a;
        return FindFolderArchiveFile(*a, JoinGame(parts, count), file) == 0 ? Where::Archive : Where::Missing;
      }
    }
  }

  std::vector<std::string> disk;
  for (const Part& p : parts) disk.push_back(OnDisk(p));
  // Example: working directory /home/u/game, game path tv_cv\A001.ogg, extension TVO. Parts are
  // home, u, game, tv_cv, A001.ogg; k = 1 to 3 are skipped, and k = 4 tries /home/u/game/tv_cv.TVO
  // and looks up A001.ogg inside it. The first archive that opens decides, even without the entry.
  for (size_t k = 1; k < parts.size(); ++k) {
    if (!parts[k - 1].game) continue;  // folders above the working directory are never archives
    std::vector<std::string> candidate(disk.begin(), disk.begin() + static_cast<long>(k));
    candidate.back() += "." + s.extension;
    // Every folder and the archive name itself are matched case-blind, starting from the root.
    const std::string diskPath = ResolveParts(candidate, true);
    if (diskPath.empty()) continue;
    const FolderArchive* a = Archive(diskPath);
    if (!a) continue;
    s.lastPrefixKey = KeyOf(parts, k);
    s.lastArchivePath = diskPath;
    *archive = a;
    return FindFolderArchiveFile(*a, JoinGame(parts, k), file) == 0 ? Where::Archive : Where::Missing;
  }
  return Where::NotInArchive;
}

}  // namespace

// Parts are converted but not normalized here, so "." and ".." reach ResolveParts as written.
std::string ResolveGamePath(const std::string& gamePath) {
  if (gamePath.empty()) return "";
  std::vector<std::string> parts;
  for (const std::string& p : SplitSjis(gamePath)) parts.push_back(SjisToUtf8(p));
  const bool absolute = gamePath[0] == '\\' || gamePath[0] == '/';
  return ResolveParts(parts, absolute);
}

bool GameFileExists(const std::string& gamePath) {
  const FolderArchive* archive = nullptr;
  FolderFile file;
  switch (FindInArchives(gamePath, &archive, &file)) {
    case Where::Archive: return true;
    // False even when a plain file of that path exists.
    case Where::Missing: return false;
    case Where::NotInArchive: break;
  }
  const std::string disk = ResolveGamePath(gamePath);
  return !disk.empty() && (IsRegularFile(disk) || IsDirectory(disk));
}

bool ReadGameFile(const std::string& gamePath, std::vector<uint8_t>* out, std::string* refused) {
  out->clear();
  if (refused) refused->clear();
  const std::string limit = "beyond the limit of " + std::to_string(kMaxEntryBytes >> 20) + " MiB";
  const FolderArchive* archive = nullptr;
  FolderFile file;
  switch (FindInArchives(gamePath, &archive, &file)) {
    case Where::Archive: {
      const int r = ReadFolderArchiveFile(*archive, file, out);
      // kOverBudget means the entry claims more than kMaxEntryBytes; any other failure is reported
      // as damage.
      if (r != 0 && refused) {
        *refused = r == kOverBudget ? "an entry of " + std::to_string(file.size) + " bytes, " + limit
                                    : "its data in the folder archive is damaged";
      }
      return r == 0;
    }
    // *refused stays empty: a missing entry is not a refusal.
    case Where::Missing: return false;
    case Where::NotInArchive: break;
  }
  const std::string disk = ResolveGamePath(gamePath);
  if (disk.empty()) return false;
  if (ReadFileBytes(disk, out, kMaxEntryBytes)) return true;
  // Saved first, because the stat below may change errno.
  const int err = errno;
  if (refused) {
    struct stat st{};
    // Files that are neither regular nor folders are refused by kind, and an EFBIG failure is
    // reported as too large; other failures leave *refused empty.
    if (::stat(disk.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      *refused = "not a regular file";
    else if (err == EFBIG)
      *refused = "a file of " + std::to_string(static_cast<long long>(st.st_size)) + " bytes, " + limit;
  }
  return false;
}

// The remembered prefix was found under the old extension, so it is forgotten; cached archives
// stay, since they are keyed by disk path.
void SetFolderArchiveExtension(const std::string& extension) {
  FilesState& s = State();
  s.extension = extension.empty() ? "DXA" : extension;
  s.lastPrefixKey.clear();
  s.lastArchivePath.clear();
}

std::string FolderArchiveExtension() { return State().extension; }

void ResetFiles() {
  FilesState& s = State();
  s.opened.clear();
  s.lastPrefixKey.clear();
  s.lastArchivePath.clear();
  s.extension = "DXA";
}

}  // namespace kit
