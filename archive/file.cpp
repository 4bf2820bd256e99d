/*
 * Keeps one process-wide archive set, opened by OpenArchives, and answers requests by name:
 * compiled scripts, pictures, image existence, archived music and movie or Ogg extraction to
 * temporary files. Each search walks higher-numbered append archives and companions before lower
 * ones, so later archives override earlier ones. DataDirectory has to be set before OpenArchives,
 * which keeps it across its reset; the rule-name check, music player and movie opener are
 * callbacks other units install. Damaged pictures are reported on stderr once per name, and
 * ResetArchives clears everything, callbacks included.
 */
#include "archive/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "archive/picture_codec.h"
#include "platform/budget.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "platform/text_codec.h"
#include "util/sub.h"

namespace {

// Rebuilt by OpenArchives, which keeps only DataDirectory; every lookup below reads it.
ArchiveSetState g_set;
// Pictures already named as damaged: each is reported once a run.
std::set<std::string> g_reportedPictures;
// The three callbacks stay null until installed and are checked before each use.
bool (*g_isRuleName)(const std::string&) = nullptr;
int (*g_playMusic)(const std::string&, uint32_t) = nullptr;
int (*g_openMovie)(const std::string&) = nullptr;

// "tv_gra.tvo" for index 0, "tv_gra2.tvo" for index 1, ...
std::string CompanionName(const char* base, int index) {
  // Index 1 gives "tv_gra2.tvo": companions are numbered from 2, never 1.
  if (index == 0) return std::string(base) + ".tvo";
  return std::string(base) + std::to_string(index + 1) + ".tvo";
}

// The on-disk path of an archive file in the working directory, or with
// `useDataDirectory` in DataDirectory when it is not here. "" if in neither.
std::string LocateArchive(const std::string& fileName, bool useDataDirectory, bool* inDataDirectory = nullptr) {
  if (inDataDirectory) *inDataDirectory = false;
  std::string path = kit::ResolveGamePath(fileName);
  if (!path.empty() && kit::IsRegularFile(path)) return path;
  if (useDataDirectory && !g_set.DataDirectory.empty()) {
    // The data-directory candidate joins DataDirectory and the file name with a backslash before
    // resolving it.
    path = kit::ResolveGamePath(g_set.DataDirectory + "\\" + fileName);
    if (!path.empty() && kit::IsRegularFile(path)) {
      if (inDataDirectory) *inDataDirectory = true;
      return path;
    }
  }
  return "";
}

bool OpenContainer(const std::string& path, ContainerKind kind, OpenedContainer* slot) {
  *slot = OpenedContainer{};
  // An archive not located (empty path) and a foreign or damaged one both leave the slot reset and
  // not present.
  if (path.empty() || ReadContainerDirectory(path, kind, &slot->directory) != 0) return false;
  slot->present = true;
  slot->path = path;
  return true;
}

// Reads the named entry of an opened archive; false when it is not there or
// cannot be read (a damaged entry counts as missing).
bool ReadEntry(const OpenedContainer& c, const std::string& upperName, int wantKind, std::vector<uint8_t>* data,
               uint32_t* lineBase = nullptr) {
  if (!c.present) return false;
  for (const ContainerEntry& e : c.directory.entries) {
    // A negative wantKind matches any kind; entries outside append archives always have kind 0.
    if (e.name != upperName || (wantKind >= 0 && e.kind != wantKind)) continue;
    // The first matching entry decides: if it cannot be read, later entries with the same name are
    // not tried.
    if (ReadContainerEntry(c.path, c.directory, e, data) != 0) return false;
    if (lineBase) *lineBase = e.lineBase;
    return true;
  }
  return false;
}

const ContainerEntry* FindEntry(const OpenedContainer& c, const std::string& upperName, int wantKind) {
  if (!c.present) return nullptr;
  for (const ContainerEntry& e : c.directory.entries)
    if (e.name == upperName && (wantKind < 0 || e.kind == wantKind)) return &e;
  return nullptr;
}

// A file name in the temporary folder for an entry name: entry names carry
// no folders, and one that tries to (or is "." or "..") is refused rather
// than allowed to write outside the folder.
bool TempFileName(const std::string& upperName, const char* extension, std::string* path) {
  const std::string utf8 = kit::SjisToUtf8(upperName);
  // The check runs on the converted name, refusing empty, ".", "..", and any name holding a slash
  // or NUL.
  if (utf8.empty() || utf8 == "." || utf8 == ".." || utf8.find('/') != std::string::npos ||
      utf8.find('\0') != std::string::npos)
    return false;
  const std::string dir = kit::TempDirectory();
  if (dir.empty()) return false;
  *path = dir + utf8 + extension;
  return true;
}

// Copies an entry into `target` through a buffer of at most 16 MiB, via a
// temporary name and a rename, so an interrupted copy never looks complete.
bool CopyEntry(const std::string& archivePath, const ContainerEntry& e, const std::string& target) {
  int in = kit::OpenRegularFile(archivePath);
  if (in < 0) return false;
  struct stat st{};
  // The entry is checked against the file's size in 64 bits before any temporary file is made.
  if (::fstat(in, &st) != 0 || static_cast<uint64_t>(e.offset) + e.size > static_cast<uint64_t>(st.st_size)) {
    ::close(in);
    return false;
  }
  std::string tmp = target + ".part-XXXXXX";
  // mkstemp replaces the six X's in place, which is why tmp's own buffer is passed.
  int out = ::mkstemp(tmp.data());
  if (out < 0) {
    ::close(in);
    return false;
  }
  // The buffer is the entry's size capped at 16 MiB, at least 1 byte: a 40 MiB entry is copied in
  // reads of 16, 16 and 8 MiB.
  std::vector<uint8_t> buffer(std::min<size_t>(kMediaCopyChunk, std::max<uint32_t>(e.size, 1)));
  uint64_t done = 0;
  bool ok = true;
  while (ok && done < e.size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), e.size - done));
    const auto n = static_cast<ssize_t>(kit::ReadAt(in, e.offset + done, buffer.data(), want));
    // A read of zero bytes, such as a file that shrank, ends the copy as failed instead of looping
    // forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    // Short writes are continued and an interrupted write is retried.
    for (ssize_t w = 0; w < n;) {
      ssize_t m = ::write(out, buffer.data() + w, static_cast<size_t>(n - w));
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) {
        ok = false;
        break;
      }
      w += m;
    }
    done += static_cast<uint64_t>(n);
  }
  ::close(in);
  // A failing close counts as a failed copy.
  if (::close(out) != 0) ok = false;
  // The target appears only complete; on any failure the partial temporary file is removed.
  if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// A picture that cannot be shown is named on stderr, once a run, with the
// reason; the game goes on without it. `result` is the reader's or the
// decoder's: kit::kOverBudget for a claim beyond the budget, else damage.
void ReportDamagedPicture(const std::string& upperName, const std::string& where, int result,
                          const std::string& overBudgetWhy) {
  // A failed insert means this name was already reported; names are upper-cased, so one report
  // covers every place the picture is looked for.
  if (!g_reportedPictures.insert(upperName).second) return;
  std::string why = result == kit::kOverBudget ? overBudgetWhy : "its data cannot be decoded";
  std::fprintf(stderr, "tavo: picture %s in %s refused as damaged (%s); the game goes on without it\n",
               kit::SjisToUtf8(upperName).c_str(), kit::SjisToUtf8(where).c_str(), why.c_str());
}

std::string BaseName(const std::string& path) {
  // Only '/' is searched, since this is an on-disk path.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The picture named upperName from one container: 0 decoded, 1 not there,
// -1 there but damaged (reported; the search goes on elsewhere).
int PictureFromContainer(const OpenedContainer& c, const std::string& upperName, int wantKind,
                         int (*decode)(const uint8_t*, size_t, PixelPicture*), PixelPicture* out) {
  const ContainerEntry* e = FindEntry(c, upperName, wantKind);
  if (!e) return 1;
  std::vector<uint8_t> bytes;
  int r = ReadContainerEntry(c.path, c.directory, *e, &bytes);
  // The reader's over-budget text is prepared up front; a decoder over-budget result replaces it
  // with text built from the claimed width and height.
  std::string why = "an entry of " + std::to_string(e->size) + " bytes, beyond the limit of " +
                    std::to_string(kit::kMaxEntryBytes >> 20) + " MiB";
  if (r == 0) {
    r = decode(bytes.data(), bytes.size(), out);
    if (r == kit::kOverBudget) why = kit::PictureBudgetText(out->width, out->height);
  }
  if (r == 0) return 0;
  *out = PixelPicture{};
  ReportDamagedPicture(upperName, BaseName(c.path), r, why);
  return -1;
}

// A picture-folder PNG: 0 decoded, 1 not there, -1 damaged (reported).
int PictureFromFolder(const std::string& gamePath, const std::string& upperName, PixelPicture* out) {
  std::vector<uint8_t> bytes;
  std::string refused;
  if (!kit::ReadGameFile(gamePath, &bytes, &refused)) {
    // ReadGameFile failing with no refusal text means the file is missing; with text, it was
    // refused as over budget.
    if (refused.empty()) return 1;
    ReportDamagedPicture(upperName, gamePath, kit::kOverBudget, refused);
    return -1;
  }
  const int r = DecodePngPicture(bytes.data(), bytes.size(), out);
  if (r == 0) return 0;
  // Empty for plain damage, where ReportDamagedPicture uses its own wording.
  const std::string why = r == kit::kOverBudget ? kit::PictureBudgetText(out->width, out->height) : "";
  *out = PixelPicture{};
  ReportDamagedPicture(upperName, gamePath, r, why);
  return -1;
}

void RemoveFirst(std::string* s, const char* what) {
  const size_t at = s->find(what);
  // Only the first occurrence goes: "OP.MPG.MPG" becomes "OP.MPG".
  if (at != std::string::npos) s->erase(at, std::strlen(what));
}

}  // namespace

const ArchiveSetState& ArchiveSet() { return g_set; }

void ResetArchives() {
  g_set = ArchiveSetState{};
  g_reportedPictures.clear();
  g_isRuleName = nullptr;
  g_playMusic = nullptr;
  g_openMovie = nullptr;
}

void SetDataDirectory(const std::string& sjisPath) { g_set.DataDirectory = sjisPath; }

const char* DataDirectoryRefusal(bool isFolder, bool typeRead, int64_t type) {
  // Checked in order: not a folder, then unreadable file system, then a type other than ISO 9660
  // or UDF.
  if (!isFolder) return "it is not a folder";
  if (!typeRead) return "its file system cannot be read";
  // A copy of the disc on the ordinary disk is not what the installer
  // pointed at, and may be stale.
  if (type != kit::kIso9660FileSystem && type != kit::kUdfFileSystem) return "it is not on an optical disc";
  return nullptr;
}

const char* ApplyDataDirectorySetting(const std::string& sjisCdDir) {
  // Cleared first, so an empty or refused setting leaves no data directory.
  g_set.DataDirectory.clear();
  if (sjisCdDir.empty()) return nullptr;
  const std::string path = kit::ResolveGamePath(sjisCdDir);
  int64_t type = 0;
  const bool isFolder = !path.empty() && kit::IsDirectory(path);
  // The file-system type is asked for only when the path is a folder.
  const bool typeRead = isFolder && kit::FileSystemType(path, &type);
  const char* refusal = DataDirectoryRefusal(isFolder, typeRead, type);
  if (refusal == nullptr) g_set.DataDirectory = sjisCdDir;
  return refusal;
}

int OpenArchives() {
  const std::string dataDirectory = g_set.DataDirectory;
  g_set = ArchiveSetState{};
  g_set.DataDirectory = dataDirectory;

  // Append archives are sought only in the working directory; missing or foreign ones stay not
  // present.
  for (int n = 1; n <= kAppendArchiveCount; ++n)
    OpenContainer(LocateArchive("tv_apnd" + std::to_string(n) + ".tvo", false), ContainerKind::Append,
                  &g_set.append[n - 1]);

  for (int i = 0; i < kScriptArchiveCount; ++i) {
    const std::string path = LocateArchive(CompanionName("tv_scr", i), true);
    if (path.empty()) {
      // With a data directory a missing script archive only leaves its
      // index empty; start-up then fails on "_start" instead.
      if (i == 0 && dataDirectory.empty()) return 1;
      continue;
    }
    OpenContainer(path, ContainerKind::Script, &g_set.script[i]);  // a foreign file is skipped
  }

  for (int i = 0; i < kPictureArchiveCount; ++i) {
    const std::string path = LocateArchive(CompanionName("tv_gra", i), false);
    if (path.empty()) {
      // The first picture archive is required in the working directory, with or without a data
      // directory.
      if (i == 0) return 1;
      continue;
    }
    OpenContainer(path, ContainerKind::Picture, &g_set.picture[i]);
  }

  OpenContainer(LocateArchive("tv_jpg.tvo", false), ContainerKind::Jpeg, &g_set.jpeg);
  // UseWadyMusic is set when tv_bgm.tvo opens, but the mere presence of tv_ogm.tvo sets it back to
  // 0.
  if (OpenContainer(LocateArchive("tv_bgm.tvo", false), ContainerKind::Music, &g_set.music)) g_set.UseWadyMusic = 1;
  if (!LocateArchive("tv_ogm.tvo", false).empty()) g_set.UseWadyMusic = 0;

  for (int i = 0; i < kFolderArchiveCount; ++i) {
    // Drops ".tvo" and appends a backslash: "tv_se2.tvo" becomes "tv_se2\".
    auto prefix = [](const std::string& fileName) { return fileName.substr(0, fileName.size() - 4) + "\\"; };
    // Voice prefixes are always relative to the working directory and never checked.
    g_set.VoicePrefix[i] = prefix(CompanionName("tv_cv", i));
    for (int which = 0; which < 2; ++which) {
      const std::string name = CompanionName(which == 0 ? "tv_se" : "tv_pg", i);
      bool inDataDirectory = false;
      const std::string found = LocateArchive(name, true, &inDataDirectory);
      // Effect and picture-folder prefixes point into the data directory only when found there;
      // otherwise they stay relative even when nothing was found.
      const std::string full = inDataDirectory ? dataDirectory + "\\" + name : name;
      (which == 0 ? g_set.EffectPrefix : g_set.PicturePrefix)[i] = prefix(full);
      if (which == 1) g_set.pictureFolderPresent[i] = !found.empty();
    }
  }

  OpenContainer(LocateArchive("tv_anim.tvo", true), ContainerKind::Movie, &g_set.movie);
  return 0;
}

// The first archive that holds the name wins; lineBase is written only on success.
int ReadCompiledScriptEntry(const std::string& name, std::vector<uint8_t>* data, uint32_t* lineBase) {
  const std::string upper = UpperAscii(name);
  uint32_t base = 0;
  // Append archives yield only script entries (kind 0); script archives accept any entry.
  for (int n = kAppendArchiveCount - 1; n >= 0; --n)
    if (ReadEntry(g_set.append[n], upper, kAppendScript, data, &base)) {
      if (lineBase) *lineBase = base;
      return 0;
    }
  for (int i = kScriptArchiveCount - 1; i >= 0; --i)
    if (ReadEntry(g_set.script[i], upper, -1, data, &base)) {
      if (lineBase) *lineBase = base;
      return 0;
    }
  // The buffer is cleared on a miss so no stale bytes are returned.
  data->clear();
  return 1;
}

int LoadPngPixels(const std::string& gamePath, PixelPicture* out) {
  std::vector<uint8_t> bytes;
  if (!kit::ReadGameFile(gamePath, &bytes)) return -1;
  return DecodePngPicture(bytes.data(), bytes.size(), out);
}

int LoadPicturePixels(const std::string& name, PixelPicture* out) {
  *out = PixelPicture{};
  const std::string upper = UpperAscii(name);
  // The JPEG archive is searched first and accepts any entry kind.
  if (PictureFromContainer(g_set.jpeg, upper, -1, DecodeJpegPicture, out) == 0) return 0;
  for (int n = kAppendArchiveCount - 1; n >= 0; --n)
    if (PictureFromContainer(g_set.append[n], upper, kAppendPicture, DecodePackedPicture, out) == 0) return 0;
  for (int i = kFolderArchiveCount - 1; i >= 0; --i)
    if (g_set.pictureFolderPresent[i] && PictureFromFolder(g_set.PicturePrefix[i] + upper + ".png", upper, out) == 0)
      return 0;
  for (int i = kPictureArchiveCount - 1; i >= 0; --i)
    if (PictureFromContainer(g_set.picture[i], upper, -1, DecodePackedPicture, out) == 0) return 0;
  *out = PixelPicture{};
  return -1;
}

int ImageExists(const std::string& name) {
  if (name.empty()) return 0;
  // A "#" name counts as a rule name only when the check callback is installed.
  if (name[0] == '#' && g_isRuleName && g_isRuleName(name)) return 1;
  const std::string upper = UpperAscii(name);
  // Any four-character name starting with 'S' counts as present without a lookup.
  if (upper.size() == 4 && upper[0] == 'S') return 1;  // solid colours are made, not loaded
  if (FindEntry(g_set.jpeg, upper, -1)) return 1;
  for (int n = kAppendArchiveCount - 1; n >= 0; --n)
    if (FindEntry(g_set.append[n], upper, kAppendPicture)) return 1;
  // Picture folders are decoded fully here, so a damaged PNG counts as missing and is reported;
  // archives only need the entry to exist.
  PixelPicture trial;
  for (int i = kFolderArchiveCount - 1; i >= 0; --i)
    if (g_set.pictureFolderPresent[i] && PictureFromFolder(g_set.PicturePrefix[i] + upper + ".png", upper, &trial) == 0)
      return 1;
  for (int i = kPictureArchiveCount - 1; i >= 0; --i)
    if (FindEntry(g_set.picture[i], upper, -1)) return 1;
  return 0;
}

void SetImageRuleNameCheck(bool (*isRuleName)(const std::string&)) { g_isRuleName = isRuleName; }

int SavePixelsAsBmp(const std::string& path, const PixelPicture& picture) {
  // The pixel count must match width times height before encoding.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
    return -1;
  const std::vector<uint8_t> bmp = EncodeBmpPicture(picture);
  return kit::WriteFileAtomic(path, bmp.data(), bmp.size()) ? 0 : -1;
}

int FindArchivedMusic(int number, std::string* archivePath, uint32_t* offset, uint32_t* size) {
  char name[16];
  // 7 gives "M07"; larger numbers simply use more digits, such as "M123".
  std::snprintf(name, sizeof name, "M%02d", number);
  const ContainerEntry* e = FindEntry(g_set.music, name, -1);
  if (!e) return 1;
  if (archivePath) *archivePath = g_set.music.path;
  if (offset) *offset = e->offset;
  if (size) *size = e->size;
  return 0;
}

int PlayArchivedMusic(int number) {
  std::string path;
  uint32_t offset = 0;
  if (FindArchivedMusic(number, &path, &offset, nullptr) != 0) return 1;
  // Returns 0 once the entry is found, even with no player installed; the player's result is
  // ignored.
  if (g_playMusic) g_playMusic(path, offset);
  return 0;
}

void SetArchivedMusicPlayer(int (*play)(const std::string&, uint32_t)) { g_playMusic = play; }

std::string MovieFilePath(const std::string& name) {
  if (name.empty()) return "";
  std::string upper = UpperAscii(name);
  if (!upper.empty() && upper[0] == '!') upper.erase(0, 1);
  // ".MPG" anywhere in the name marks a path; "OP" is extracted from the movie archive, "OP.MPG"
  // is resolved, and the upper-cased name is returned when resolution gives nothing.
  if (upper.find(".MPG") == std::string::npos) return ExtractMedia(upper);
  const std::string onDisk = kit::ResolveGamePath(upper);
  return onDisk.empty() ? upper : onDisk;
}

int OpenMovieImage(const std::string& name) {
  const std::string path = MovieFilePath(name);
  if (path.empty() || !g_openMovie) return -1;
  return g_openMovie(path);
}

void SetMovieOpener(int (*open)(const std::string&)) { g_openMovie = open; }

std::string ExtractMedia(const std::string& name) {
  std::string upper = UpperAscii(name);
  RemoveFirst(&upper, ".MPG");
  const ContainerEntry* e = FindEntry(g_set.movie, upper, -1);
  std::string target;
  if (!e || !TempFileName(upper, ".mpg", &target)) return "";
  // An existing temporary file is reused as it is, without comparing it to the entry.
  if (!kit::IsRegularFile(target) && !CopyEntry(g_set.movie.path, *e, target)) return "";
  g_set.lastExtractedMedia = target;
  return target;
}

std::string ExtractAppendMedia(const std::string& name, int kind) {
  if (kind != 0 && kind != 1) return "";
  // Kind 0 maps to Ogg entries, kind 1 to movie entries; other kinds were refused above.
  const int entryKind = kind == 0 ? kAppendOgg : kAppendMovie;
  const char* extension = kind == 0 ? ".ogg" : ".mpg";
  std::string upper = UpperAscii(name);
  RemoveFirst(&upper, kind == 0 ? ".OGG" : ".MPG");
  for (int n = kAppendArchiveCount - 1; n >= 0; --n) {
    const ContainerEntry* e = FindEntry(g_set.append[n], upper, entryKind);
    if (!e) continue;
    std::string target;
    // Always copied afresh; the first archive holding the entry decides, and a failed copy returns
    // "" without trying lower archives.
    if (!TempFileName(upper, extension, &target) || !CopyEntry(g_set.append[n].path, *e, target)) return "";
    g_set.lastAppendMedia = target;
    return target;
  }
  return "";
}

void DeleteExtractedMedia() {
  if (g_set.lastExtractedMedia.empty()) return;
  // Up to two unlink attempts; a file already gone counts as deleted, and if both fail the path is
  // kept for a later call.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::unlink(g_set.lastExtractedMedia.c_str()) == 0 || errno == ENOENT) {
      g_set.lastExtractedMedia.clear();
      return;
    }
  }
}
