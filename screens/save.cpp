/*
 * Saves and loads the game: the system data in save00.sav, and one file per slot from save01.sav
 * up, in a save folder chosen at start. A slot file holds a fixed-size header block of
 * zero-terminated strings (the scene's names, the page text and the newest backlog records), then
 * the thumbnail's 32-bit pixels, then the variable banks. SaveGame first merges the flags into the
 * system data, then gathers the scene into a SlotHeader, builds the bytes and writes them
 * atomically. LoadGame checks the file's size and its script before ApplySlot clears the running
 * scene and rebuilds it from the banks and the header. The system file is checked by a CRC and
 * kept with a .bak generation, and a damaged one is moved aside rather than overwritten; quick and
 * auto saves rotate the slots of their page so that each new save goes into the page's first slot.
 */
#include "screens/save.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "archive/file.h"
#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/manpu.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "screens/select.h"
#include "platform/bytes.h"
#include "platform/fs.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "screens/system.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "text/win.h"

// Shared by every function here: the save folder, the flag arrays, the slot captions and used
// flags, and the latest-save slot.
SaveState gSave;

namespace {


// ---- Little-endian fields --------------------------------------------------

void Put16(uint8_t* p, int v) { PutLe16(p, static_cast<uint16_t>(v)); }
void Put32(uint8_t* p, uint32_t v) { PutLe32(p, v); }
// Get16 reads the two bytes as signed, so a stored 0xFFFF comes back as -1 in the V and L banks
// and in the header's backlog count.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }
uint32_t Get32(const uint8_t* p) { return Le32(p); }

// ---- Header strings -----------------------------------------------------------

// Appends a zero-terminated string; bytes past the block are left out but
// still move the position, so the caller sees what did not fit.
struct HeaderWriter {
  uint8_t* block;
  // Starts at 2 because the first two bytes of the block hold the backlog record count, which
  // BuildSlotHeader writes last.
  size_t pos = 2;
  void Put(const std::string& s) {
    // Example: a 10-character string with a zero at index 4 writes 4 bytes and one terminator, and
    // pos advances by 5.
    size_t n = std::min(std::strlen(s.c_str()), s.size());  // a stray zero would split the string
    // Writes n bytes and the terminator. With three bytes left for "abcd", only "abc" lands, the
    // block ends without a zero, and pos ends two past the block.
    for (size_t i = 0; i <= n; ++i, ++pos)
      if (pos < static_cast<size_t>(kSlotHeaderBytes)) block[pos] = i < n ? static_cast<uint8_t>(s[i]) : 0;
  }
};

// Reads the strings back in the order the writer put them. A string that runs to the block end
// without a zero is taken whole, and every Get after pos passes the end returns an empty string.
struct HeaderReader {
  const uint8_t* block;
  size_t pos = 2;
  std::string Get() {
    const size_t end = kSlotHeaderBytes;
    if (pos >= end) return std::string();
    const uint8_t* start = block + pos;
    const void* zero = std::memchr(start, 0, end - pos);
    size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - start) : end - pos;
    pos += n + 1;
    return std::string(reinterpret_cast<const char*>(start), n);
  }
};

// One table entry for the reflected polynomial 0xEDB88320: eight shift steps, each XORing in the
// polynomial when the bit shifted out is 1.
uint32_t CrcTableEntry(uint32_t n) {
  for (int k = 0; k < 8; ++k) n = (n & 1) ? 0xEDB88320u ^ (n >> 1) : n >> 1;
  return n;
}

}  // namespace

// ---- Byte layout -------------------------------------------------------------

uint32_t SaveFileCrc(const uint8_t* data, size_t size) {
  // The 256-entry table is built once, on the first call, by a function-local static.
  static const auto kTable = [] {
    std::vector<uint32_t> t(256);
    for (uint32_t i = 0; i < 256; ++i) t[i] = CrcTableEntry(i);
    return t;
  }();
  // Starts at 0 and ends with no final inversion. GlobalFileValid compares the result with the
  // value this same function wrote.
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Only a file of exactly kGlobalFileSize bytes is valid, and its CRC of the bytes before
// kGlobalCrcAt must equal the value stored there. A file of any other length fails before the CRC
// is taken.
bool GlobalFileValid(const uint8_t* data, size_t size) {
  return size == static_cast<size_t>(kGlobalFileSize) &&
         SaveFileCrc(data, kGlobalCrcAt) == Get32(data + kGlobalCrcAt);
}

// The date and time with a trailing LF, then the caption. The caption text "0" counts as no
// caption, which leaves only the date line.
std::string CaptionLine(const kit::LocalDateTime& t, const std::string& caption) {
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%d/%02d/%02d %02d:%02d:%02d\n", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return std::string(prefix) + (caption == "0" ? std::string() : caption);
}

int BuildSlotHeader(const SlotHeader& h, uint8_t* block) {
  // The block is zeroed first, so every byte after the last string written is zero.
  std::memset(block, 0, kSlotHeaderBytes);
  HeaderWriter w{block};
  w.Put(h.caption);
  w.Put(h.script);
  for (const std::string& s : h.callers) w.Put(s);
  w.Put(h.background);
  w.Put(h.overlay);
  w.Put(h.auxImage);
  for (const std::string& s : h.sprites) w.Put(s);
  w.Put(h.speakerName);
  w.Put(h.lastVoice);
  w.Put(h.thumbnailName);
  w.Put(h.pageLines);
  for (const std::string& s : h.names) w.Put(s);
  w.Put(h.loopEffect);
  for (const std::string& s : h.objects) w.Put(s);
  w.Put(h.face);
  w.Put(h.customWindow);
  w.Put(h.pageSpeaker);
  w.Put(h.pageVoices);
  w.Put(h.backgroundMovie);
  w.Put(h.backgroundVoice);
  for (const std::string& s : h.manga) w.Put(s);
  // The reserved strings are filled with copies of pageLines. ParseSlotHeader reads and drops the
  // same number, so the count must match on both sides.
  for (int i = 0; i < kReservedHeaderStrings; ++i) w.Put(h.pageLines);
  // Newest first; an entry counts only when it ends inside the block.
  int count = 0;
  // A record whose four strings overrun the block leaves partial bytes behind. The count written
  // below leaves it out, so ParseSlotHeader never reads it.
  for (auto it = h.backlog.rbegin(); it != h.backlog.rend() && w.pos < static_cast<size_t>(kSlotHeaderBytes);
       ++it) {
    w.Put(it->sprites);
    w.Put(it->background);
    w.Put(it->speaker);
    w.Put(it->text);
    if (w.pos >= static_cast<size_t>(kSlotHeaderBytes)) break;
    ++count;
  }
  // The count goes into the two bytes that HeaderWriter skipped.
  Put16(block, count);
  return count;
}

void ParseSlotHeader(const uint8_t* block, SlotHeader* h) {
  HeaderReader r{block};
  h->caption = r.Get();
  h->script = r.Get();
  for (std::string& s : h->callers) s = r.Get();
  h->background = r.Get();
  h->overlay = r.Get();
  h->auxImage = r.Get();
  for (std::string& s : h->sprites) s = r.Get();
  h->speakerName = r.Get();
  h->lastVoice = r.Get();
  h->thumbnailName = r.Get();
  h->pageLines = r.Get();
  for (std::string& s : h->names) s = r.Get();
  h->loopEffect = r.Get();
  for (std::string& s : h->objects) s = r.Get();
  h->face = r.Get();
  h->customWindow = r.Get();
  h->pageSpeaker = r.Get();
  h->pageVoices = r.Get();
  h->backgroundMovie = r.Get();
  h->backgroundVoice = r.Get();
  for (std::string& s : h->manga) s = r.Get();
  for (int i = 0; i < kReservedHeaderStrings; ++i) r.Get();
  h->backlog.clear();
  // The count is signed, so a negative value reads no records. The position test also stops before
  // the block end if the count is larger than the strings the block holds.
  const int n = Get16(block);
  for (int i = 0; i < n && r.pos <= static_cast<size_t>(kSlotHeaderBytes - 1); ++i) {
    BacklogRecord e;
    e.sprites = r.Get();
    e.background = r.Get();
    e.speaker = r.Get();
    e.text = r.Get();
    h->backlog.push_back(std::move(e));
  }
  std::reverse(h->backlog.begin(), h->backlog.end());  // stored newest first
}

// Negative thumbnail sizes count as 0. Example: a 160 by 120 thumbnail adds 4 * 160 * 120 = 76800
// bytes to kSlotFixedBytes.
size_t SlotFileSize(int thumbWidth, int thumbHeight) {
  return static_cast<size_t>(kSlotFixedBytes) + 4 * static_cast<size_t>(std::max(thumbWidth, 0)) *
                                                    static_cast<size_t>(std::max(thumbHeight, 0));
}

std::vector<uint8_t> BuildSlotFile(const SlotHeader& header, const uint32_t* thumbnail, int thumbWidth,
                                   int thumbHeight, const VariableBanks& b) {
  std::vector<uint8_t> out(SlotFileSize(thumbWidth, thumbHeight), 0);
  uint8_t* p = out.data();
  BuildSlotHeader(header, p);
  p += kSlotHeaderBytes;
  // The pixel count comes from the file size, so it is 0 when either thumbnail size is 0 or below.
  // A null thumbnail writes zero pixels.
  const size_t pixels = (out.size() - kSlotFixedBytes) / 4;
  for (size_t i = 0; i < pixels; ++i, p += 4) Put32(p, thumbnail ? thumbnail[i] : 0);
  for (int i = 0; i < kVCount; ++i, p += 2) Put16(p, b.v[i]);
  std::memcpy(p, b.b, kBCount);
  p += kBCount;
  std::memcpy(p, b.f, kFCount / 8);
  p += kFCount / 8;
  for (int i = 0; i < kDCount; ++i, p += 4) Put32(p, static_cast<uint32_t>(b.d[i]));
  for (int i = 0; i < kRCount; ++i, p += 4) Put32(p, static_cast<uint32_t>(b.r[i]));
  for (int i = 0; i < kLStorage; ++i, p += 2) Put16(p, b.l[i]);
  // S0..S499 are written here and again as part of the whole S bank below. ParseSlotFile skips
  // this first copy by its 2000 bytes, so both functions must keep this layout.
  for (int i = 0; i < 500; ++i, p += 4) Put32(p, static_cast<uint32_t>(b.s[i]));
  for (int i = 0; i < kSCount; ++i, p += 4) Put32(p, static_cast<uint32_t>(b.s[i]));
  return out;
}

bool ParseSlotFile(const uint8_t* data, size_t size, int thumbWidth, int thumbHeight, SlotHeader* header,
                   VariableBanks* b) {
  // The size must be exactly what the present thumbnail settings give. A save made with a
  // different thumbnail size is therefore refused as damaged.
  if (size != SlotFileSize(thumbWidth, thumbHeight)) return false;
  ParseSlotHeader(data, header);
  // The banks are found from the end of the file, so this relies on kSlotBankBytes equalling the
  // bytes BuildSlotFile writes after the thumbnail.
  const uint8_t* p = data + (size - kSlotBankBytes);  // the thumbnail is skipped
  for (int i = 0; i < kVCount; ++i, p += 2) b->v[i] = Get16(p);
  std::memcpy(b->b, p, kBCount);
  p += kBCount;
  std::memcpy(b->f, p, kFCount / 8);
  p += kFCount / 8;
  for (int i = 0; i < kDCount; ++i, p += 4) b->d[i] = static_cast<int32_t>(Get32(p));
  for (int i = 0; i < kRCount; ++i, p += 4) b->r[i] = static_cast<int32_t>(Get32(p));
  for (int i = 0; i < kLStorage; ++i, p += 2) b->l[i] = Get16(p);
  p += 2000;  // S0..S499 again: block 9 supersedes them
  for (int i = 0; i < kSCount; ++i, p += 4) b->s[i] = static_cast<int32_t>(Get32(p));
  return true;
}

// ---- Folder and paths ------------------------------------------------------------

namespace {

// A folder name from a game text: printable UTF-8 without separators.
std::string FolderName(const std::string& sjis) {
  // Only control bytes and path separators become '_'. UTF-8 multibyte sequences pass through byte
  // by byte.
  std::string utf8 = kit::SjisToUtf8(sjis);
  std::string out;
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    out += (u < 0x20 || c == '/' || c == '\\' || c == ':') ? '_' : c;
  }
  if (out.empty() || out == "." || out == "..") {
    // A game without a key name or title: the name of its folder.
    const std::string cwd = kit::CurrentDirectory();
    // Takes the last path component of the working directory. With no '/', npos + 1 wraps to 0 and
    // the whole string is taken; for "/" the result is empty and "game" is used.
    out = cwd.substr(cwd.find_last_of('/') + 1);
    if (out.empty()) out = "game";
  }
  return out;
}

// Messages for the terminal go to standard error, one line each.
void Tell(const std::string& utf8) { std::fprintf(stderr, "tavo: %s\n", utf8.c_str()); }

}  // namespace

namespace {

// What a crash in the middle of a write leaves: temporary files that never
// became a save. The saves themselves are whole by construction.
void RemoveStaleTemporaries() {
  // Only names that start with "save" and contain ".sav" are looked at, and of those only
  // temporaries and link leftovers are removed. Files set aside with ".damaged-" are kept.
  for (const std::string& name : kit::ListDirectory(gSave.directory)) {
    // saveNN.sav.tmp-XXXXXX, save00.sav.bak.tmp-XXXXXX, save00.sav.bak.lnk-XXXXXX
    if (name.rfind("save", 0) != 0 || name.find(".sav") == std::string::npos) continue;
    if (name.find(".tmp-") != std::string::npos || name.find(".lnk-") != std::string::npos)
      kit::RemoveFile(gSave.directory + "/" + name);
  }
}

}  // namespace

void PrepareSaveDirectory() {
  // The game folder's own "save" folder, as the games expect; an installed
  // game's folder cannot be written, so its saves go to the user's data.
  kit::MakeDirectory("save");
  // The result of MakeDirectory is not checked here, since a folder that already exists is fine;
  // the writability test decides.
  if (kit::IsWritableDirectory("save")) {
    gSave.directory = "save";
    RemoveStaleTemporaries();
    return;
  }
  // The fallback path is the data home, then the key name, then the section, then "save", each
  // name made usable as a folder by FolderName.
  std::string dir = kit::DataHomeDir() + "/" + FolderName(gGlobal.registryKeyName) + "/" +
                    FolderName(gGlobal.registrySection) + "/save";
  if (kit::MakeDirectory(dir) && kit::IsWritableDirectory(dir)) {
    gSave.directory = dir;
    Tell("the game folder cannot be written; saves go to " + dir);
    RemoveStaleTemporaries();
    return;
  }
  // With neither folder writable, the game folder's "save" is still used, so saves that already
  // exist there can still be read.
  gSave.directory = "save";
  Tell("no folder for saves can be written (tried the game's save folder and " + dir + ")");
}

// Slot 0 is the system data. Slot 7 gives save07.sav and slot 123 gives save123.sav, since %02d
// only pads.
std::string SlotFilePath(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "save%02d.sav", slot);
  return (gSave.directory.empty() ? std::string("save") : gSave.directory) + "/" + name;
}

std::string GlobalFilePath() { return SlotFilePath(0); }

// Stops at the first slot file found; it only records whether any save from 1 to kSaveSlots
// exists.
void NoteUsedSlots() {
  gSave.anySlotUsed = false;
  for (int s = 1; s <= kSaveSlots && !gSave.anySlotUsed; ++s) gSave.anySlotUsed = kit::IsRegularFile(SlotFilePath(s));
}

// At least 1, so page arithmetic never divides by zero when the columns or rows are 0.
int SlotsPerPage() { return std::max(1, gGlobal.config.saveColumns * gGlobal.config.saveRows); }

namespace {

// A thumbnail beyond any screen is taken as none, so a damaged settings
// file cannot make every save gigabytes long.
constexpr int kMaxThumbPixels = 4096 * 4096;
bool ThumbSizeUsable() {
  const int w = gGlobal.config.thumbWidth, h = gGlobal.config.thumbHeight;
  // The product is taken in 64 bits so that large sizes cannot overflow. Example: 5000 by 4000 is
  // 20,000,000 pixels, over the 16,777,216 limit, so the save gets no thumbnail.
  return w > 0 && h > 0 && static_cast<int64_t>(w) * h <= kMaxThumbPixels;
}

}  // namespace

// Both sizes become 0 together, so SlotFileSize and the thumbnail agree on a save with no pixels.
int ThumbWidth() { return ThumbSizeUsable() ? gGlobal.config.thumbWidth : 0; }
int ThumbHeight() { return ThumbSizeUsable() ? gGlobal.config.thumbHeight : 0; }

// ---- The global file ---------------------------------------------------------------

namespace {

// Flags are ORed in (merge) or copied; G and the global B range are copied.
void ComposeGlobalImage(std::vector<uint8_t>* image, bool merge) {
  // With merge, the image is the valid current file and its flag bytes are ORed with the ones in
  // memory; without it, memory replaces them. G is copied either way.
  image->resize(kGlobalFileSize, 0);
  uint8_t* d = image->data();
  auto area = [&](int at, const uint8_t* bits, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + i] = merge ? static_cast<uint8_t>(d[at + i] | bits[i]) : bits[i];
  };
  area(kGlobalReadFlagsAt, gScript.readLineFlags, kReadLineBytes);
  area(kGlobalGalleryAt, gSave.galleryFlags, kGalleryFlagBytes);
  area(kGlobalReservedFlagsAt, gSave.reservedFlags, kReservedFlagBytes);
  area(kGlobalEFlagsAt, gScript.vars.e, kECount / 8);
  for (int i = 0; i < kGCount; ++i) Put32(d + kGlobalGAt + 4 * i, static_cast<uint32_t>(G(i)));
  // The CRC is taken once the flags and G are in place, and it covers the bytes before
  // kGlobalCrcAt.
  Put32(d + kGlobalCrcAt, SaveFileCrc(d, kGlobalCrcAt));
  std::memcpy(d + kGlobalBAt, gScript.vars.b + kBPerPlay, kGlobalBCount);
}

// Loading only ORs flags into memory, so a flag set in this session is never cleared by reading
// the file. G and the global B range are overwritten.
void ApplyGlobalImage(const uint8_t* d) {
  auto orInto = [&](uint8_t* bits, int at, int bytes) {
    for (int i = 0; i < bytes; ++i) bits[i] |= d[at + i];
  };
  orInto(gScript.readLineFlags, kGlobalReadFlagsAt, kReadLineBytes);
  orInto(gSave.galleryFlags, kGlobalGalleryAt, kGalleryFlagBytes);
  orInto(gSave.reservedFlags, kGlobalReservedFlagsAt, kReservedFlagBytes);
  orInto(gScript.vars.e, kGlobalEFlagsAt, kECount / 8);
  for (int i = 0; i < kGCount; ++i) G(i) = static_cast<int32_t>(Get32(d + kGlobalGAt + 4 * i));
  std::memcpy(gScript.vars.b + kBPerPlay, d + kGlobalBAt, kGlobalBCount);
}

// A new installation: no flags, the configuration's defaults in G.
void FreshSystemData() {
  // Clears only the per-installation data: the flag arrays and B from kBPerPlay on. G takes the
  // configuration's defaults.
  std::memset(gScript.readLineFlags, 0, sizeof gScript.readLineFlags);
  std::memset(gSave.galleryFlags, 0, sizeof gSave.galleryFlags);
  std::memset(gSave.reservedFlags, 0, sizeof gSave.reservedFlags);
  std::memset(gScript.vars.e, 0, sizeof gScript.vars.e);
  std::memset(gScript.vars.b + kBPerPlay, 0, kGlobalBCount);
  for (int i = 0; i < kGCount; ++i) G(i) = gGlobal.gDefaults[i];
}

// A damaged file is moved to a name of its own beside it, so what is left
// of it can still be rescued; nothing overwrites it.
void KeepAside(const std::string& path) {
  // MakeUniqueFile creates the new name first. When the rename fails, that placeholder is removed
  // and only a message is printed.
  std::string aside = kit::MakeUniqueFile(gSave.directory, "save00.sav.damaged-");
  if (aside.empty() || !kit::RenameFile(path, aside)) {
    if (!aside.empty()) kit::RemoveFile(aside);
    Tell("cannot move the damaged " + path + " aside");
    return;
  }
  Tell("the damaged " + path + " is kept as " + aside);
}

int WriteGlobalFile(bool merge) {
  const std::string path = GlobalFilePath();
  std::vector<uint8_t> current;
  const bool exists = kit::ReadFileBytes(path, &current);
  const bool valid = exists && GlobalFileValid(current.data(), current.size());
  // An existing file that fails the size or CRC check is moved aside before anything is written.
  if (kit::IsRegularFile(path) && !valid) KeepAside(path);
  // A damaged file's bits would be garbage to merge: it is not merged.
  std::vector<uint8_t> image = valid ? current : std::vector<uint8_t>(kGlobalFileSize, 0);
  ComposeGlobalImage(&image, merge);
  // The generation being replaced stays as save00.sav.bak.
  if (valid && !kit::LinkFile(path, path + ".bak")) kit::WriteFileAtomic(path + ".bak", current.data(), current.size());
  // Returns 0 on success and -1 when the new image could not be written.
  if (!kit::WriteFileAtomic(path, image.data(), image.size())) {
    Tell("cannot write " + path);
    return -1;
  }
  return 0;
}

// Returns 1 when there is no file (the data starts fresh) and 0 when the file or its .bak was
// applied. It returns -1 when both are unusable and the data starts fresh.
int LoadGlobalFile() {
  const std::string path = GlobalFilePath();
  if (!kit::IsRegularFile(path)) {
    FreshSystemData();
    return 1;
  }
  std::vector<uint8_t> data;
  if (kit::ReadFileBytes(path, &data) && GlobalFileValid(data.data(), data.size())) {
    ApplyGlobalImage(data.data());
    return 0;
  }
  // The damaged file is moved aside before the backup is tried, so the next WriteGlobalFile finds
  // no file and does not merge its bits.
  KeepAside(path);
  std::vector<uint8_t> previous;
  if (kit::ReadFileBytes(path + ".bak", &previous) && GlobalFileValid(previous.data(), previous.size())) {
    ApplyGlobalImage(previous.data());
    ShowBlockingNotice(kit::Sjis("The system data (save00.sav) was damaged; its previous copy is used."));
    return 0;
  }
  FreshSystemData();
  ShowBlockingNotice(kit::Sjis("The system data (save00.sav) was damaged and has no usable copy; "
                               "read-text flags and settings start afresh."));
  return -1;
}

}  // namespace

// Does not merge: the flags in memory replace the file's, so flags cleared in memory stay cleared
// on disk.
int RewriteGlobalFile() { return WriteGlobalFile(false); }

// ---- Thumbnail ---------------------------------------------------------------------

namespace {

// Any soft image as 32-bit pixels; false for a bad or empty one.
bool SoftPixels(int soft, std::vector<uint32_t>* out, int* w, int* h) {
  *w = *h = 0;
  // The pixels come from a temporary full-size copy, which is deleted again. The caller keeps
  // ownership of soft.
  if (soft < 0 || kit::GetSoftImageSize(soft, w, h) != 0 || *w <= 0 || *h <= 0) return false;
  int copy = kit::CreateSoftImage(*w, *h);
  if (copy < 0) return false;
  kit::CopySoftImageRect(0, 0, *w, *h, soft, 0, 0, copy);
  const uint32_t* px = kit::SoftImagePixels(copy);
  if (px) out->assign(px, px + static_cast<size_t>(*w) * *h);
  kit::DeleteSoftImage(copy);
  return px != nullptr;
}

// Nearest neighbour with `bits` fractional bits.
void ScaleInto(const std::vector<uint32_t>& src, int sw, int sh, int bits, std::vector<uint32_t>* out, int w,
               int h) {
  // The steps are fixed-point with `bits` fractional bits. Example: sw 640, w 160, bits 8 gives a
  // step of (640 << 8) / 160 = 1024, so x 3 samples (3 * 1024) >> 8 = 12. Indices are clamped to
  // the last column and row, and w and h must be above 0.
  const int64_t stepX = (static_cast<int64_t>(sw) << bits) / w, stepY = (static_cast<int64_t>(sh) << bits) / h;
  for (int y = 0; y < h; ++y) {
    const int64_t sy = std::min<int64_t>((y * stepY) >> bits, sh - 1);
    for (int x = 0; x < w; ++x) {
      const int64_t sx = std::min<int64_t>((x * stepX) >> bits, sw - 1);
      (*out)[static_cast<size_t>(y) * w + x] = src[static_cast<size_t>(sy) * sw + sx];
    }
  }
}

bool ScaledPicture(const std::string& name, std::vector<uint32_t>* out, int w, int h) {
  if (name.empty()) return false;
  int soft = LoadImageQuiet(name);
  std::vector<uint32_t> px;
  int sw = 0, sh = 0;
  bool ok = SoftPixels(soft, &px, &sw, &sh);
  // The loaded image is deleted whether or not its pixels could be read.
  if (soft >= 0) kit::DeleteSoftImage(soft);
  if (ok) ScaleInto(px, sw, sh, 8, out, w, h);
  return ok;
}

bool ZoomedBackground(std::vector<uint32_t>* out, int w, int h) {
  using namespace sreg_graph;
  // Applies only in zoom states 2 and 3, with a zoom factor whose integer part (the register
  // shifted right by 8) is above 0.
  const int state = S(kZoomState);
  const int z = S(kZoomFactor) >> 8;
  std::vector<uint32_t> px;
  int bw = 0, bh = 0;
  if ((state != 2 && state != 3) || z <= 0 || !SoftPixels(gGraph.bg.soft, &px, &bw, &bh)) return false;
  // Each output pixel maps to a background pixel through a step made from the background size, the
  // thumbnail size and z. The mapping is offset from the zoom-centre registers.
  const int64_t stepX = static_cast<int64_t>(bw) * 8000 / w / z, stepY = static_cast<int64_t>(bh) * 8000 / h / z;
  const int64_t originX = (S(kZoomCentreX) >> 8) - static_cast<int64_t>(bw) * 250 / z;
  const int64_t originY = (S(kZoomCentreY) >> 8) - static_cast<int64_t>(bh) * 250 / z;
  for (int y = 0; y < h; ++y) {
    const int64_t sy = y * stepY / 16 + originY;
    for (int x = 0; x < w; ++x) {
      const int64_t sx = x * stepX / 16 + originX;
      // Outside the background: opaque black.
      const bool inside = sx >= 0 && sy >= 0 && sx < bw && sy < bh;
      (*out)[static_cast<size_t>(y) * w + x] = inside ? px[static_cast<size_t>(sy) * bw + sx] : 0xFF000000u;
    }
  }
  return true;
}

// Tries in order a "thm1_" picture named after the background, the script's chosen thumbnail
// picture, the zoomed background, and then a capture of the screen; the first that works fills
// out. When all of them fail, the pixels stay 0.
std::vector<uint32_t> MakeThumbnail(int w, int h) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
  if (w <= 0 || h <= 0) return out;
  if (!gGraph.bg.name.empty() && ScaledPicture("thm1_" + gGraph.bg.name, &out, w, h)) return out;
  if (ScaledPicture(gScript.saveThumbnail, &out, w, h)) return out;
  if (ZoomedBackground(&out, w, h)) return out;
  // CaptureThumbnail leaves its soft image in gMakescr.thumbnailSource. It is deleted here and the
  // handle reset to -1, whether or not its pixels could be read.
  CaptureThumbnail();
  std::vector<uint32_t> px;
  int sw = 0, sh = 0;
  if (SoftPixels(gMakescr.thumbnailSource, &px, &sw, &sh)) ScaleInto(px, sw, sh, 4, &out, w, h);
  if (gMakescr.thumbnailSource >= 0) kit::DeleteSoftImage(gMakescr.thumbnailSource);
  gMakescr.thumbnailSource = -1;
  return out;
}

// ---- Slot files: from the engine and back ----------------------------------------

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  // Lines are joined with LF and get no trailing LF.
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  // A text ending in LF gives no empty last line, and an empty text gives no lines. "a", LF, LF,
  // "b" splits into three lines, but joining ["a", ""] and splitting it again gives only ["a"].
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void GatherHeader(SlotHeader* h) {
  h->script = gScript.slots[0].name;
  // Callers past callDepth are stored empty. Later, the last name slot carries the save caption
  // instead of a player name, and manga slots are stored only when their state is nonzero.
  for (int k = 0; k < kSavedCallers; ++k) h->callers[k] = k < gScript.callDepth ? gScript.callStack[k].name : "";
  h->background = gGraph.bg.name;
  h->overlay = gGraph.overlay.name;
  h->auxImage = gSave.auxImage;
  for (int k = 0; k < kSavedSprites; ++k) h->sprites[k] = gGraph.spriteNames[k];
  h->speakerName = gPage.speakerName;
  h->lastVoice = gSoundCommands.voiceName;
  h->thumbnailName = gScript.saveThumbnail;
  h->pageLines = JoinLines(gPage.lines);
  for (int k = 0; k < kSavedNameSlots - 1; ++k) h->names[k] = gSave.playerNames[k];
  h->names[kSavedNameSlots - 1] = gInit.saveCaption;
  h->loopEffect = gSound.loopEffectName;
  for (int k = 0; k < kSavedObjects; ++k) h->objects[k] = gGraph.objects[k].name;
  h->face = gGraph.face.name;
  h->customWindow = gWin.customPicture;
  h->pageSpeaker = gPage.pageSpeaker;
  h->pageVoices = gPage.pageVoices;
  h->backgroundMovie = gGraph.bg.movieName;
  h->backgroundVoice = gSound.backgroundVoiceName;
  for (int k = 0; k < kSavedMangaSlots; ++k) h->manga[k] = gManpu.slots[k].state != 0 ? gManpu.slots[k].name : "";
  // Up to kBacklogLimit + 1 records are stored. ApplySlot keeps at most kBacklogLimit of them, the
  // newest.
  h->backlog.assign(gPage.backlog, gPage.backlog + std::clamp(gPage.backlogCount, 0, kBacklogLimit + 1));
}

void FillResumeRecord() {
  // Puts the page position, the speaker flag and the sprite count into S registers so that they
  // travel inside the S bank. ApplySlot reads S196, S197, S804 and S807 back, so SaveGame calls
  // this before BuildSlotFile copies the banks.
  S(196) = gPage.column;
  S(197) = gPage.row;
  StoreResumeRecord();
  S(804) = gPage.speakerShown;
  S(807) = gGraph.spriteCount;
}

bool ReservedPage(int pageIndex) {
  const GameConfig& c = gGlobal.config;
  // Config pages count from 1 and pageIndex from 0. A config value of 0 becomes -1, which no page
  // matches.
  return pageIndex == c.quickSavePage - 1 || pageIndex == c.autoSavePage - 1;
}

// The details go to the terminal; the player reads a short notice.
void Refuse(int slot, const std::string& why, const char* notice) {
  const std::string path = SlotFilePath(slot);
  Tell("save " + std::to_string(slot) + " (" + path + ") " + why + "; it is kept as it is and not loaded");
  ShowNotice(kit::Sjis(notice));
}

constexpr const char* kDamagedNotice = "This save cannot be loaded:\nits file is damaged.";

// Clears the running scene before a saved one is put in its place.
void ClearScene() {
  // Removes sprites, objects, manga symbols, choice images, the voice and the effect, then drops
  // any pending wait and empties the page text. This way nothing of the old play waits or draws
  // over the loaded one.
  ClearSprites(-1);
  DeleteObject(255);
  ClearMangaSymbol(-1);
  ReleaseChoiceImages();
  StopVoice();
  StopEffect();
  GamemainState& m = gGamemain;
  m.waitKind = waitkind::kNone;
  m.waitMs = 0;
  m.effectBusy = 0;
  m.forcedSteps = 0;
  m.stopAfterStep = 0;
  FreeGlyphs();
  gPage.lines.clear();
  gPage.pendingLine.clear();
  gPage.revealing = 0;
  gPage.pageSpeaker.clear();
  gPage.pageVoices.clear();
}

void ApplySlot(const SlotHeader& h, const VariableBanks& banks) {
  ClearScene();
  // The banks, but S6 and the global B range stay as the system data has them.
  VariableBanks& v = gScript.vars;
  // S6 and B from kBPerPlay on belong to the system data. They are kept before the banks are
  // copied and put back afterwards, so loading a save never rolls them back.
  const int32_t namesChanged = S(6);
  std::vector<uint8_t> globalB(v.b + kBPerPlay, v.b + kBCount);
  std::memcpy(v.v, banks.v, sizeof v.v);
  std::memcpy(v.b, banks.b, sizeof v.b);
  std::memcpy(v.f, banks.f, sizeof v.f);
  std::memcpy(v.d, banks.d, sizeof v.d);
  std::memcpy(v.r, banks.r, sizeof v.r);
  std::memcpy(v.l, banks.l, sizeof v.l);
  std::memcpy(v.s, banks.s, sizeof v.s);
  S(6) = namesChanged;
  std::memcpy(v.b + kBPerPlay, globalB.data(), globalB.size());

  for (int k = 0; k < kSavedCallers; ++k) gScript.callStack[k].name = h.callers[k];
  for (int k = 0; k < kSavedSprites; ++k) gGraph.spriteNames[k] = h.sprites[k];
  gSoundCommands.voiceName = h.lastVoice;
  gScript.saveThumbnail = h.thumbnailName;
  gPage.lines = SplitLines(h.pageLines);
  for (int k = 0; k < kSavedNameSlots - 1; ++k) gSave.playerNames[k] = h.names[k];
  gInit.saveCaption = h.names[kSavedNameSlots - 1];
  for (int k = 0; k < kSavedObjects; ++k) gGraph.objects[k].name = h.objects[k];
  gWin.customPicture = h.customWindow;
  gPage.pageSpeaker = h.pageSpeaker;
  gPage.pageVoices = h.pageVoices;
  // Also when empty: a background voice of the play left behind must stop.
  CommandBGCV(h.backgroundVoice);

  // Example: with 3 records saved, all 3 are copied; with kBacklogLimit + 1, the oldest is
  // dropped.
  gPage.backlogCount = static_cast<int>(std::min<size_t>(h.backlog.size(), kBacklogLimit));
  std::copy(h.backlog.end() - gPage.backlogCount, h.backlog.end(), gPage.backlog);

  // The scene, in the order the layers expect.
  SetBackground(h.background, -1);
  if (!h.backgroundMovie.empty()) SetBackgroundMovie(h.backgroundMovie);
  SetOverlay(h.overlay, -1);
  // S807 came back with the banks. With -1, each named sprite is placed using its registers S70+k
  // and S55+k; any other value is clamped to the rule-mode count and shown through ShowSprites.
  const int spriteCount = S(807);
  if (spriteCount == -1) {
    for (int k = 0; k < kSpriteSlots; ++k)
      if (!h.sprites[k].empty()) PlaceCharacter(k, h.sprites[k], S(70 + k), S(55 + k));
  } else {
    gGraph.spriteCount = std::clamp(spriteCount, 0, kRuleModeSprites);
    ShowSprites(-1);
  }
  for (int k = 0; k < kSavedMangaSlots; ++k)
    if (!h.manga[k].empty()) StartMangaSymbol(h.manga[k], k, 1);
  for (int k = 0; k < kSavedObjects; ++k) {
    ObjectSlot& o = gGraph.objects[k];
    // An object is reloaded only when its first register is nonzero and it has a name. Its kit
    // image is made from the cached soft image, or set to -1 when loading fails.
    if (S(sreg_graph::kObjectRegs + 8 * k) == 0 || o.name.empty()) continue;
    o.soft = LoadCachedImage(o.name);
    o.image = o.soft >= 0 ? kit::CreateImageFromSoftImage(o.soft) : -1;
  }
  // The saved mode is read from S803, the register is set to -1, and then the mode is applied
  // through SetWindowMode.
  const int windowMode = S(803);
  S(803) = -1;
  SetWindowMode(windowMode);
  SetFace(h.face, 0);
  if (h.face.empty()) gGraph.face.faceWidth = 0;  // the text has the full width again

  // The interpreter (slot 0 already holds the saved script).
  RestoreResumeRecord();
  gPage.speakerShown = S(804);
  gGamemain.waitKind = waitkind::kNone;
  gGamemain.gameState = gstate::kRunning;
  // The sprite count is set again after the resume record: -1 stays -1, and other values are
  // clamped as above.
  gGraph.spriteCount = spriteCount < 0 ? -1 : std::clamp(spriteCount, 0, kRuleModeSprites);

  // Music and text.
  const int track = S(808);
  PlayMusic(0);
  PlayMusic(track);
  // G54 chooses whether S31 or S30 is the text colour, for both the laid-out page and the speaker
  // name.
  const uint32_t colour = static_cast<uint32_t>(G(54) != 0 ? S(31) : S(30));
  LayoutLines(colour, gPage.lines);
  if (!h.speakerName.empty()) SetSpeakerName(h.speakerName, colour);
  // An empty loop-effect name stops any loop effect left over from the previous play.
  if (!h.loopEffect.empty()) PlayLoopEffect(h.loopEffect, 0);
  else StopLoopEffect(0);

  gPage.column = S(196);
  gPage.row = S(197);
  // While justLoaded is set, AutoSave does not rotate the slots.
  gScript.justLoaded = 1;
  UpdateMenuItems(0);
  BeginTransition(15);
  gSave.auxImage = h.auxImage;
}

}  // namespace

// ---- SaveGame, LoadGame -------------------------------------------------------

int SaveGame(int slot) {
  // Slot 0 writes only the system data. Slots 1 to kSaveSlots also need play mode 1; otherwise 1
  // is returned and nothing is written.
  if (slot < 0 || slot > kSaveSlots) return 1;
  if (slot > 0 && S(sreg::kPlayMode) != 1) return 1;
  // The latest-save slot and page are remembered in the settings store, except for slots on the
  // quick-save and auto-save pages.
  if (slot > 0 && !ReservedPage((slot - 1) / SlotsPerPage())) {
    gSave.latestSaveSlot = slot;
    kit::RegWriteInt(GameKeyPath(), kRegLatestSave, slot);
    kit::RegWriteInt(GameKeyPath(), kRegLatestSavePage, gSave.savePage);
  }
  // The system data is merged and written before the slot. Its result is what a successful slot
  // write returns.
  int result = WriteGlobalFile(true);
  if (slot == 0) return result;

  auto header = std::make_unique<SlotHeader>();
  kit::LocalDateTime now;
  kit::GetLocalDateTime(&now);
  header->caption = CaptionLine(now, gInit.saveCaption);
  GatherHeader(header.get());
  FillResumeRecord();
  const int w = ThumbWidth(), h = ThumbHeight();
  std::vector<uint32_t> thumbnail = MakeThumbnail(w, h);
  std::vector<uint8_t> bytes = BuildSlotFile(*header, thumbnail.data(), w, h, gScript.vars);
  const std::string path = SlotFilePath(slot);
  if (!kit::WriteFileAtomic(path, bytes.data(), bytes.size())) {
    Tell("cannot write " + path);
    ShowNotice(kit::Sjis("The game could not be saved."));  // the reason is on the terminal
    return -1;
  }
  // The slot list's caption and used flag change only after a successful write.
  gSave.slotCaption[slot] = header->caption;
  gSave.slotUsed[slot] = true;
  return result;
}

int LoadGame(int slot) {
  // Returns 1 for a bad slot or a missing file and -1 for a damaged or unusable file (after a
  // notice). It returns 0 once the save is applied, and slot 0 goes to LoadGlobalFile.
  if (slot == 0) return LoadGlobalFile();
  if (slot < 1 || slot > kSaveSlots) return 1;
  const std::string path = SlotFilePath(slot);
  if (!kit::IsRegularFile(path)) return 1;
  std::vector<uint8_t> data;
  if (!kit::ReadFileBytes(path, &data)) {
    Refuse(slot, "cannot be read", kDamagedNotice);
    return -1;
  }
  auto header = std::make_unique<SlotHeader>();
  // The banks start as a copy of the running ones and ParseSlotFile overwrites them. Nothing in
  // the running game changes before the script check below.
  auto banks = std::make_unique<VariableBanks>(gScript.vars);
  if (!ParseSlotFile(data.data(), data.size(), ThumbWidth(), ThumbHeight(), header.get(), banks.get())) {
    Refuse(slot,
           "is " + std::to_string(data.size()) + " bytes long instead of " +
               std::to_string(SlotFileSize(ThumbWidth(), ThumbHeight())),
           kDamagedNotice);
    return -1;
  }
  // The saved script first: when the game no longer has it, nothing changes.
  CallLevel callers[kCallLevels];
  // The stack and depth are kept so they can be put back if the script fails to load; a refused
  // save leaves the call stack as it was.
  std::copy(gScript.callStack, gScript.callStack + kCallLevels, callers);
  const int depth = gScript.callDepth;
  // The depth comes from the saved S bank, clamped to 0..kCallLevels.
  gScript.callDepth = std::clamp(banks->s[sreg::kCallDepth], 0, kCallLevels);
  for (int k = 0; k < kCallLevels; ++k) gScript.callStack[k].name = header->callers[k];
  if (header->script.empty() || LoadScriptIntoSlot(header->script, 0) != 0) {
    gScript.callDepth = depth;
    std::copy(callers, callers + kCallLevels, gScript.callStack);
    Refuse(slot, "names the script \"" + kit::SjisToUtf8(header->script) + "\", which the game does not have",
           "This save cannot be loaded:\nthe game has no script of that name.");
    return -1;
  }
  ApplySlot(*header, *banks);
  return 0;
}

// ---- Rotations -----------------------------------------------------------------

int RotateAndSave(int page) {
  // first is the page's first slot; with 6 slots a page, page 3 starts at slot 13. The whole
  // rotation must fit within kSaveSlots, or 1 is returned.
  const int first = (page - 1) * SlotsPerPage() + 1;
  if (page < 1 || first < 1 || first + kRotationSlots - 1 > kSaveSlots) return 1;
  // Outside a story nothing would be written: the saves there stay as they are.
  if (S(sreg::kPlayMode) != 1) return 1;
  // free is the first empty slot of the rotation; when all are used, the last one is deleted and
  // becomes free. Example with a rotation of at least 3: slots 13 and 14 used and 15 empty renames
  // 14 to 15, then 13 to 14, and then saves into 13.
  int free = first;
  while (free < first + kRotationSlots && kit::IsRegularFile(SlotFilePath(free))) ++free;
  if (free == first + kRotationSlots) {
    free = first + kRotationSlots - 1;
    kit::RemoveFile(SlotFilePath(free));
  }
  // Each step is one rename: a crash leaves whole files, at worst one save
  // under two numbers.
  for (int d = free; d > first; --d) kit::RenameFile(SlotFilePath(d - 1), SlotFilePath(d));
  return SaveGame(first);
}

int QuickSave() {
  if (gGlobal.config.quickSavePage == 0) return 1;
  return RotateAndSave(gGlobal.config.quickSavePage);
}

void QuickLoad() {
  const int page = gGlobal.config.quickSavePage;
  if (page == 0) return;
  // Loads the page's first slot, which is the one RotateAndSave saves into.
  LoadGame((page - 1) * SlotsPerPage() + 1);
}

void AutoSave() {
  const GameConfig& c = gGlobal.config;
  // Only while a story is played: in a replay the rotation would move the
  // saves along (and drop the tenth) with nothing new saved.
  if (S(sreg::kPlayMode) != 1 || S(0) > 0 || c.autoSavePage == 0 || gScript.justLoaded) return;
  RotateAndSave(c.autoSavePage);
}

int SaveScreenAction(int action) {
  // Returns 1 for actions 5 to 8, which it handles, and 0 for any other. Confirm text 6 is shown
  // only when the quick save returned 0.
  switch (action) {
    case 5:
      if (QuickSave() == 0) ShowConfirm(ConfirmText(6), 6);
      return 1;
    case 6:
      QuickLoad();
      return 1;
    case 7:
      OpenSaveScreen(true, false);
      return 1;
    case 8:
      OpenSaveScreen(false, false);
      return 1;
  }
  return 0;
}

void ResetSave() {
  // Closes the save screen, then puts the whole state back to its defaults, folder path included.
  // After that, SlotFilePath falls back to "save" until PrepareSaveDirectory runs again.
  CloseSaveScreen();
  gSave = SaveState{};
}
