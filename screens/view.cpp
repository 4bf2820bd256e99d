/*
 * Reads the "_view" data script into a ViewFile (a common block 0 plus numbered viewer blocks),
 * numbers the pictures of type 0 viewers into one gallery flag list, and runs the gallery viewer
 * on the shared gView state. OpenViewer picks a block, counts each entry's seen status, loads its
 * plates and strips and composes the page pictures. ViewerHitTest turns the pointer into one hit
 * id that ViewerClick, ViewerFrame and DrawViewer all read. Type 0 viewers run picture shows, type
 * 1 start recollections, type 3 is a music room and type 4 a character viewer with row selectors.
 * StartRecollection closes the viewer and jumps into a script; EndRecollection reopens the same
 * viewer at the saved position or opens the selection tree.
 */
#include "screens/view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/file.h"
#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "screens/save.h"
#include "screens/seltree.h"
#include "screens/system.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/win.h"

// The one viewer state every function here reads and writes; OpenViewer fills it and CloseViewer
// or ResetView empties it.
ViewState gView;

namespace {

// The pointer goes to a point of the game screen, wherever the screen sits
// in the window.
void WarpPointer(int x, int y) { kit::SetMousePos(gMakescr.screenOriginX + x, gMakescr.screenOriginY + y); }

// Reads flag n of the E bank through the variable reader; an n outside 0..kECount-1, including the
// -1 that SceneFlag gives for an entry without fields, reads as unset.
bool EFlag(int n) { return n >= 0 && n < kECount && ReadVariable(varref::kE + n) != 0; }
// Sets bit n&7 of byte n>>3 of the E bytes directly, e.g. n = 10 sets bit 2 of byte 1;
// out-of-range n changes nothing.
void SetEFlag(int n) {
  if (n >= 0 && n < kECount) gScript.vars.e[n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
}

// The show markers as Shift-JIS characters, in the order of their kinds 1..7.
const char* const kMarkers[7] = {"\x81\xAA", "\x81\xAB", "\x81\xA8", "\x81\xA9", "\x81\xA0", "\x81\x9D", "\x81\x9B"};
// Kind 7 is found and stripped like the others, but PlaceShowPicture turns it into marker 0, the
// whole-screen stretch.
constexpr int kMarkerCircle = 7;

// Index b of this table is both the button's slot in ViewerBlock::buttons and its hit id minus 51,
// e.g. "EXIT" at index 2 is id 53.
const char* const kButtonKeys[kViewButtons] = {"NEXT",  "PREV",    "EXIT",    "PAUSE", "PLAY", "HIDE",
                                              "BTN_SP1", "TR_PREV", "TR_NEXT", "STOP",  "HELP"};

// The four fields after the key are left, top, right and bottom; InRect treats right and bottom as
// outside.
ViewRect RectFields(const std::string& line) {
  return ViewRect{1, FieldNumber(line, 1), FieldNumber(line, 2), FieldNumber(line, 3), FieldNumber(line, 4)};
}

// Half-open on right and bottom, and a rect never given (present 0) never hits.
bool InRect(const ViewRect& r, int x, int y) {
  return r.present && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The fields of a line after its key, up to the table's limit.
std::vector<std::string> FieldsAfterKey(const std::string& line) {
  // TextFieldOrEnd returns "_EOL_" past the last field, so an empty field in the middle is kept
  // and only the line's end or kViewEntryFields stops the list.
  std::vector<std::string> out;
  for (int k = 1; k <= kViewEntryFields; ++k) {
    std::string f = TextFieldOrEnd(line, k);
    if (f == "_EOL_") break;
    out.push_back(f);
  }
  return out;
}

// Consecutive fields become label and value pairs; an odd last field is dropped, e.g. five fields
// give two pairs, and reading stops at limit pairs.
std::vector<ViewPair> Pairs(const std::string& line, int limit) {
  std::vector<ViewPair> out;
  const std::vector<std::string> f = FieldsAfterKey(line);
  for (size_t k = 0; k + 1 < f.size() && static_cast<int>(out.size()) < limit; k += 2) out.push_back({f[k], f[k + 1]});
  return out;
}

// An empty string is not a number here, so ":VIEW_" alone opens no block and an empty key is not
// taken for a slot.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Loads into slot 2 while a sub-script is active and slot 1 otherwise; the pointer refers to that
// slot's strings and holds only until the slot is loaded again.
const std::vector<std::string>* LoadDataScript(const char* name) {
  const int slot = gScript.subActive ? 2 : 1;
  if (LoadScriptIntoSlot(name, slot) != 0) return nullptr;
  return &gScript.slots[slot].strings;
}

// The pictures of a type 0 entry (the thumbnail field left out).
std::vector<std::string> EntryPictures(const ViewEntry& e, bool thumbnails) {
  // With thumbnails the first field is the thumbnail and is skipped, e.g. {thumb, a, b} gives {a,
  // b}; without them every field is a picture.
  std::vector<std::string> out;
  for (size_t k = thumbnails ? 1 : 0; k < e.fields.size(); ++k) out.push_back(e.fields[k]);
  return out;
}

// ---- Pictures ----------------------------------------------------------------------

void Free(ViewPicture* p) {
  // Deletes whichever of the two kit handles exists and puts the picture back to -1 handles and
  // zero size, so Free may be called on an empty picture.
  if (p->image >= 0) kit::DeleteImage(p->image);
  if (p->soft >= 0) kit::DeleteSoftImage(p->soft);
  *p = ViewPicture{};
}

// Takes ownership of soft after freeing what the picture held; a negative soft leaves it empty at
// size 0 x 0.
void Adopt(ViewPicture* p, int soft) {
  Free(p);
  p->soft = soft;
  if (soft >= 0) kit::GetSoftImageSize(soft, &p->width, &p->height);
}

// Builds the drawable image from the soft one, dropping any older image; it must follow every
// change to the soft picture, and with no soft picture the image stays -1.
void MakeImage(ViewPicture* p) {
  if (p->image >= 0) kit::DeleteImage(p->image);
  p->image = p->soft >= 0 ? kit::CreateImageFromSoftImage(p->soft) : -1;
}

int OriginX() { return gMakescr.screenOriginX; }
int OriginY() { return gMakescr.screenOriginY; }

// A picture for the show: "#" names are background rules, the first line
// the base and the rest pasted onto it.
int LoadShowPicture(const std::string& name) {
  // A rule name gives a base from its first line and pastes at most six more lines at their field
  // 1 and 2 offsets; a part that fails to load is skipped, but a missing base fails the whole
  // picture.
  if (name.empty() || name[0] != '#') return LoadImage(name);
  std::vector<std::string> lines;
  if (RuleLines(1, name, &lines) != 0 || lines.empty()) return -1;
  int base = LoadImage(TextField(lines[0], 0));
  if (base < 0) return -1;
  for (size_t i = 1; i < lines.size() && i <= 6; ++i) {
    int part = LoadImage(TextField(lines[i], 0));
    if (part < 0) continue;
    PasteWithAlphaClipped(base, FieldNumber(lines[i], 1), FieldNumber(lines[i], 2), part);
    kit::DeleteSoftImage(part);
  }
  return base;
}

}  // namespace

// Converted once and kept, so IsNone can compare labels against the same string.
const std::string& ViewNoneLabel() {
  static const std::string k = kit::Sjis("なし");
  return k;
}

// ---- Gallery flags ---------------------------------------------------------------------

std::string StripViewMarker(const std::string& name, int* marker) {
  // Steps over two-byte characters whole so a trail byte is never matched alone; only the first
  // marker found is removed, later ones stay in the name, and the result is upper-cased ASCII with
  // *marker 0 when none was found.
  std::string out;
  int found = 0;
  for (size_t i = 0; i < name.size();) {
    auto c = static_cast<unsigned char>(name[i]);
    if (IsSjisLead(c) && i + 1 < name.size()) {
      int kind = 0;
      for (int k = 0; k < 7; ++k)
        if (name.compare(i, 2, kMarkers[k]) == 0) kind = k + 1;
      if (kind != 0 && found == 0) {
        found = kind;
      } else {
        out.append(name, i, 2);
      }
      i += 2;
      continue;
    }
    out += name[i++];
  }
  if (marker) *marker = found;
  return UpperAscii(out);
}

// Parses line by line with a label, brace-depth state machine: a ":VIEW_n" label starts block n (0
// the common block), "{" opens it, a nested "{" opens a set, and "}" or an empty key at depth 1
// closes the block.
void ParseViewFile(const std::vector<std::string>& lines, ViewFile* out) {
  *out = ViewFile{};
  // -1 marks a track with no TR_LIMITED flag, which StepTrack always lets play.
  for (int& f : out->trackFlag) f = -1;
  int blockNumber = -1;     // -1 none, 0 common, n viewer
  int depth = 0;            // 0 before "{", 1 in the block, 2 in a set
  ViewerBlock* v = nullptr;
  ViewSet* set = nullptr;
  // Numbers the entries whose key starts with '0' within one set, from 1.
  int nextSlot = 1;
  for (const std::string& raw : lines) {
    size_t skip = raw.find_first_not_of(" \t");
    if (skip == std::string::npos) continue;
    std::string line = raw.substr(skip);
    // Leading blanks are already stripped, so an indented "#" line is a comment too.
    if (line[0] == '#') continue;
    if (line[0] == ':') {
      // A label begins the next block.
      std::string label = line.substr(1);
      blockNumber = -1;
      depth = 0;
      v = nullptr;
      set = nullptr;
      // ":VIEW_3" opens viewer 3 and ":VIEW_0" the common block, which gets no ViewerBlock; any
      // other label leaves blockNumber -1 so its lines are skipped up to the next label.
      if (label.compare(0, 5, "VIEW_") == 0 && AllDigits(label.substr(5))) {
        blockNumber = ParseNumber(label.substr(5));
        if (blockNumber > 0) {
          out->viewers.emplace_back();
          v = &out->viewers.back();
          v->number = blockNumber;
        }
      }
      continue;
    }
    if (blockNumber < 0) continue;
    // The first "{" only enters the block; a set is opened only inside a viewer block, and past
    // kViewSets sets one is still consumed so its closing brace keeps the depth right.
    if (line[0] == '{') {
      if (depth == 0) {
        depth = 1;
      } else if (depth == 1 && v && static_cast<int>(v->sets.size()) < kViewSets) {
        v->sets.emplace_back();
        set = &v->sets.back();
        nextSlot = 1;
        depth = 2;
      } else if (depth == 1) {
        set = nullptr;  // a set beyond the table is read and dropped
        nextSlot = 1;
        depth = 2;
      }
      continue;
    }
    // A "}" at set depth returns to the block; any other "}" ends the block, and lines until the
    // next label are then ignored.
    if (line[0] == '}') {
      if (depth == 2) {
        depth = 1;
        set = nullptr;
      } else {
        depth = 0;
        blockNumber = -1;
        v = nullptr;
      }
      continue;
    }
    // Lines between a label and its "{" are ignored.
    if (depth == 0) continue;
    const std::string key = TextField(line, 0);
    if (depth == 1 && key.empty()) {  // an empty key ends the block
      depth = 0;
      blockNumber = -1;
      v = nullptr;
      continue;
    }
    // Common block keys apply to the whole file and are shared by every viewer.
    if (blockNumber == 0) {
      // "M0" to "M9" are the switches between viewers, hit ids 70 to 79.
      if (key.size() == 2 && key[0] == 'M' && key[1] >= '0' && key[1] <= '9') {
        out->switches[key[1] - '0'] = RectFields(line);
      } else if (key == "TRACKS") {
        out->trackX = FieldNumber(line, 1);
        out->trackY = FieldNumber(line, 2);
        std::vector<std::string> f = FieldsAfterKey(line);
        // Fields 1 and 2 are the title position, so track titles start at the third field; track t
        // uses trackImages[t - 1].
        for (size_t k = 2; k < f.size() && out->trackImages.size() < kViewTracks; ++k) out->trackImages.push_back(f[k]);
      } else if (key == "TR_LIMITED") {
        const int t = FieldNumber(line, 1);
        const std::string e = TextField(line, 2);
        // The flag is given as "E12" or "12"; track numbers outside 1..kViewTracks are dropped.
        if (t >= 1 && t <= kViewTracks) out->trackFlag[t] = ParseNumber(!e.empty() && e[0] == 'E' ? e.substr(1) : e);
      } else {
        // Only PAUSE, PLAY, TR_PREV, TR_NEXT and STOP can be given in the common block; DrawViewer
        // and ViewerHitTest fall back to them where a viewer lacks its own.
        for (int b : {3, 4, 7, 8, 9})
          if (key == kButtonKeys[b]) out->buttons[b] = RectFields(line);
      }
      continue;
    }
    // A line inside the common block never reaches here, and neither does one of a dropped viewer.
    if (!v) continue;
    if (depth == 2) {
      // Lines of a set beyond kViewSets are read and thrown away.
      if (!set) continue;
      if (key == "GRA") {
        set->gra = FieldsAfterKey(line);
        continue;
      }
      if (key == "CONDITION") {
        const std::string f = TextField(line, 1);
        set->condition = ParseNumber(!f.empty() && f[0] == 'E' ? f.substr(1) : f);
        continue;
      }
      if (key == "BODY" || key == "FACE") {
        (key == "BODY" ? set->bodies : set->faces) = Pairs(line, 30);
        continue;
      }
      if (!AllDigits(key)) continue;
      // A key of zeros takes the next running slot, any other number is the slot itself; keys "0",
      // "0", "5", "0" fill slots 1, 2, 5 and 3.
      int slot = key[0] == '0' ? nextSlot++ : ParseNumber(key);
      if (slot < 1 || slot > kViewSlots) continue;
      ViewEntry& e = set->entries[slot];
      e.present = 1;
      e.fields = FieldsAfterKey(line);
      continue;
    }
    // In the block itself a numeric key places slot i at its fields 1 and 2; slots outside
    // 1..kViewSlots are dropped.
    if (AllDigits(key)) {
      int i = ParseNumber(key);
      if (i >= 1 && i <= kViewSlots) {
        v->slotX[i] = FieldNumber(line, 1);
        v->slotY[i] = FieldNumber(line, 2);
      }
    } else if (key == "TYPE") {
      v->type = FieldNumber(line, 1);
    } else if (key == "GRA") {
      v->gra = FieldsAfterKey(line);
      // The type is read when GRA is met, so only a TYPE line before GRA makes a type 0 to 2
      // viewer use thumbnails.
      if (v->type <= 2) v->thumbnails = true;
      // For type 4 the GRA fields double as background label and value pairs, used by the
      // background row.
      if (v->type == 4) v->backgrounds = Pairs(line, 30);
    } else if (key == "CHARA") {
      v->characters = Pairs(line, 40);
      // Only when AXIS_BTN came first does a "none" character get appended to the list.
      if (v->axisButtons) v->characters.push_back({ViewNoneLabel(), std::string()});
    } else if (key == "AXIS_BTN") {
      v->axisButtons = true;
      for (int k = 0; k < 3; ++k) v->axisX[k] = FieldNumber(line, 1 + k);
      v->axisY = FieldNumber(line, 4);
      v->axisW = FieldNumber(line, 5);
      v->axisH = FieldNumber(line, 6);
    } else if (key == "CHR_DARK") {
      v->darkGiven = true;
      // Red, green, blue and alpha, each held to 0..255 because they are shifted into one 32-bit
      // colour.
      for (int k = 0; k < 4; ++k) v->dark[k] = std::clamp(FieldNumber(line, 1 + k), 0, 255);
    } else if (key == "SCROLL") {
      v->scroll = FieldNumber(line, 1);
    } else if (key == "TEXTWIN") {
      v->textWin = RectFields(line);
    } else if (key == "CHR_PANEL") {
      v->panelX = FieldNumber(line, 1);
      v->panelY = FieldNumber(line, 2);
    } else if (key == "CHR_TXT_OFS") {
      v->labelDy = FieldNumber(line, 1);
    } else if (key == "CHR_FIX") {
      for (int r = 0; r < 4; ++r) v->fixed[r] = FieldNumber(line, 1 + r);
    } else if (key == "SEL_X") {
      v->arrowLeftX = FieldNumber(line, 1);
      v->itemX = FieldNumber(line, 2);
      v->arrowRightX = FieldNumber(line, 3);
      v->arrowW = FieldNumber(line, 4);
    } else if (key == "SEL_Y") {
      v->rowY = FieldNumber(line, 1);
      v->rowStep = FieldNumber(line, 2);
    } else if (key == "PLATE") {
      v->plate = TextField(line, 1);
    } else if (key == "PLATE2") {
      v->plate2 = TextField(line, 1);
    } else if (key == "SET") {
      v->setCount = FieldNumber(line, 1);
    } else if (key == "MUSIC") {
      v->music = FieldNumber(line, 1);
    } else if (key == "THM_SIZE") {
      v->thumbW = FieldNumber(line, 1);
      v->thumbH = FieldNumber(line, 2);
    } else if (key == "CAPTION") {
      v->caption = ViewRect{1, FieldNumber(line, 1), FieldNumber(line, 2), FieldNumber(line, 3), FieldNumber(line, 4)};
    } else if (key == "CAP_FONTSIZE") {
      v->captionSize = FieldNumber(line, 1);
    } else if (key == "PER_NUM") {
      v->perNum = TextField(line, 1);
    } else if (key == "PER_POS") {
      v->perX = FieldNumber(line, 1);
      v->perY = FieldNumber(line, 2);
    } else if (key == "PER_MPOS") {
      v->perM = true;
      v->perMX = FieldNumber(line, 1);
      v->perMY = FieldNumber(line, 2);
    } else if (key == "SABUN_TYPE") {
      v->sabunType = FieldNumber(line, 1);
    } else if (key == "SABUN_FONTSIZE") {
      v->sabunSize = FieldNumber(line, 1);
    } else if (key == "SABUN_FONT") {
      v->sabunFont = TextField(line, 1);
    } else if (key == "SABUN_POS") {
      v->sabunX = FieldNumber(line, 1);
      v->sabunY = FieldNumber(line, 2);
    } else if (key == "LOOP") {
      v->loop = FieldNumber(line, 1);
    } else if (key == "FADETYPE") {
      v->fadeType = FieldNumber(line, 1);
    } else if (key.size() >= 2 && key[0] == 'P' && AllDigits(key.substr(1))) {
      int p = ParseNumber(key.substr(1));
      if (p >= 1 && p <= kViewPageButtons) v->pages[p - 1] = RectFields(line);
    } else {
      // Any other key that names a button sets the viewer's own rect for it.
      for (int b = 0; b < kViewButtons; ++b)
        if (key == kButtonKeys[b]) v->buttons[b] = RectFields(line);
    }
  }
}

namespace {

// Walks the pictures of every type 0 viewer in file order, numbering them
// as the gallery list does: fn(flag, name without marker) for each.
template <typename Fn>
void ForEachGalleryPicture(const ViewFile& file, Fn fn) {
  // Flags count up from 0 across every type 0 block in file order, each present entry in slot
  // order, one flag per picture; the walk ends at kGalleryPictures.
  int flag = 0;
  // Once any earlier type 0 block had thumbnails, every later type 0 block also skips its first
  // field, so the numbering depends on block order.
  bool thumbnails = false;  // sticky once a type 0 block gave GRA
  for (const ViewerBlock& v : file.viewers) {
    if (v.type != 0) continue;
    if (v.thumbnails) thumbnails = true;
    for (const ViewSet& s : v.sets)
      for (int i = 1; i <= kViewSlots; ++i) {
        const ViewEntry& e = s.entries[i];
        if (!e.present) continue;
        for (const std::string& name : EntryPictures(e, thumbnails)) {
          if (flag >= kGalleryPictures) return;
          fn(flag++, StripViewMarker(name));
        }
      }
  }
}

// False when the data script will not load; the file is parsed afresh on each call.
bool ReadViewFile(ViewFile* out) {
  const std::vector<std::string>* lines = LoadDataScript("_view");
  if (!lines) return false;
  ParseViewFile(*lines, out);
  return true;
}

}  // namespace

// Bit n&7 of byte n>>3 of the saved gallery flags; any n outside 0..kGalleryPictures-1 reads as
// unseen.
bool GalleryFlag(int n) {
  return n >= 0 && n < kGalleryPictures && (gSave.galleryFlags[n >> 3] >> (n & 7)) & 1;
}

// Out-of-range n is ignored; on sets the bit and off clears it, leaving the other seven bits of
// the byte alone.
void SetGalleryFlag(int n, bool on) {
  if (n < 0 || n >= kGalleryPictures) return;
  if (on) gSave.galleryFlags[n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
  else gSave.galleryFlags[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7)));
}

// Fills galleryNames so index n is the name of gallery flag n, upper-cased and without markers; it
// must run before MarkImageSeen or SetSeenRange can match anything.
void RegisterGalleryImages() {
  gView.galleryNames.clear();
  ViewFile file;
  // A game without a gallery has nothing to register and is not told.
  std::vector<uint8_t> data;
  uint32_t lineBase = 0;
  if (ReadCompiledScriptEntry("_VIEW", &data, &lineBase) != 0) return;
  if (!ReadViewFile(&file)) return;
  ForEachGalleryPicture(file, [](int, const std::string& name) { gView.galleryNames.push_back(name); });
}

// The name is only upper-cased, not stripped, and compared whole; the first match sets its gallery
// flag and kSeenMarkerFlag, and a name not in the list changes nothing.
void MarkImageSeen(const std::string& name) {
  if (name.empty() || gView.galleryNames.empty()) return;
  const std::string upper = UpperAscii(name);
  const std::vector<std::string>& list = gView.galleryNames;
  for (size_t n = 0; n < list.size(); ++n) {
    if (list[n] != upper) continue;
    SetGalleryFlag(static_cast<int>(n), true);
    SetEFlag(kSeenMarkerFlag);
    return;
  }
}

// Both names are stripped and looked up in the registered list; the range is inclusive, so first
// at 4 and last at 7 sets flags 4 to 7, and a missing name or a reversed range returns false
// without touching any flag.
bool SetSeenRange(const std::string& first, const std::string& last, bool on) {
  const std::vector<std::string>& list = gView.galleryNames;
  auto find = [&](const std::string& name) {
    const std::string upper = StripViewMarker(name);
    for (size_t n = 0; n < list.size(); ++n)
      if (list[n] == upper) return static_cast<int>(n);
    return -1;
  };
  const int a = find(first), b = find(last);
  if (a < 0 || b < 0 || b < a) return false;
  for (int n = a; n <= b; ++n) SetGalleryFlag(n, on);
  return true;
}

// Reads the file itself, so it works even if RegisterGalleryImages never ran: every type 0
// picture's flag is set, and every type 1 entry's field 0 flag, with or without the leading "E",
// is set in the E bank.
void UnlockAllScenes() {
  ViewFile file;
  if (!ReadViewFile(&file)) return;
  ForEachGalleryPicture(file, [](int flag, const std::string&) {
    SetGalleryFlag(flag, true);
    SetEFlag(kSeenMarkerFlag);
  });
  for (const ViewerBlock& v : file.viewers) {
    if (v.type != 1) continue;
    for (const ViewSet& s : v.sets)
      for (int i = 1; i <= kViewSlots; ++i)
        if (s.entries[i].present && !s.entries[i].fields.empty())
          SetEFlag(ParseNumber(s.entries[i].fields[0][0] == 'E' ? s.entries[i].fields[0].substr(1)
                                                                  : s.entries[i].fields[0]));
  }
}

// ---- The viewer -------------------------------------------------------------------

namespace {

// Returns -1 for an entry without fields, which EFlag reads as unseen; "E12" and "12" both give
// 12.
int SceneFlag(const ViewEntry& e) {
  if (e.fields.empty()) return -1;
  const std::string& f = e.fields[0];
  return ParseNumber(!f.empty() && f[0] == 'E' ? f.substr(1) : f);
}

std::string Field(const ViewEntry& e, size_t k) { return k < e.fields.size() ? e.fields[k] : std::string(); }

// Statuses and counts of every entry; type 0 entries with one seen picture
// are unlocked whole unless PLATE2 is given. Flags count from the viewer's
// first picture in the gallery list.
void CountEntries(ViewerBlock& v, int firstFlag) {
  // Status 1 means nothing seen, 2 partly seen and 3 all seen; e.g. one of three pictures seen
  // gives status 2 with PLATE2 given, while without PLATE2 all three flags are set in the save and
  // the status becomes 3.
  gView.seenCount = gView.definedCount = 0;
  int flag = firstFlag;
  for (ViewSet& s : v.sets)
    for (int i = 1; i <= kViewSlots; ++i) {
      ViewEntry& e = s.entries[i];
      if (!e.present) continue;
      // Type 0 counts pictures through gallery flags from firstFlag, in the same order
      // ForEachGalleryPicture numbers them, and records each entry's first flag for StartShow.
      if (v.type == 0) {
        const int n = static_cast<int>(EntryPictures(e, v.thumbnails).size());
        e.firstFlag = flag;
        int seen = 0;
        for (int k = 0; k < n; ++k) seen += GalleryFlag(flag + k) ? 1 : 0;
        if (seen > 0 && v.plate2.empty()) {
          for (int k = 0; k < n; ++k) SetGalleryFlag(flag + k, true);
          seen = n;
        }
        flag += n;
        e.seen = seen;
        e.total = n;
        e.status = seen == 0 ? 1 : seen < n ? 2 : 3;
        gView.seenCount += seen;
        gView.definedCount += n;
      } else if (v.type == 1) {
        const bool seen = EFlag(SceneFlag(e));
        e.status = seen ? 3 : 1;
        e.seen = seen ? 1 : 0;
        e.total = 1;
        gView.seenCount += e.seen;
        gView.definedCount += 1;
      } else {
        // Other types are not counted and every entry is shown as partly seen, which keeps it
        // pointable.
        e.status = 2;
      }
    }
}

// The gallery flag of a type 0 viewer's first picture, as registered.
int FirstFlagOf(const ViewFile& file, int number) {
  // Sums the picture counts of the type 0 blocks before the one numbered number, with the same
  // sticky thumbnail rule; if no such block exists it returns the total.
  int flag = 0;
  bool thumbnails = false;
  for (const ViewerBlock& v : file.viewers) {
    if (v.type != 0) continue;
    if (v.number == number) return flag;
    if (v.thumbnails) thumbnails = true;
    for (const ViewSet& s : v.sets)
      for (int i = 1; i <= kViewSlots; ++i)
        if (s.entries[i].present) flag += static_cast<int>(EntryPictures(s.entries[i], thumbnails).size());
  }
  return flag;
}

// Null when no viewer is open or the set index is outside its sets.
ViewSet* CurrentSet() {
  ViewerBlock* v = gView.viewer;
  if (!v || gView.set < 0 || gView.set >= static_cast<int>(v->sets.size())) return nullptr;
  return &v->sets[gView.set];
}

// The viewer's set count, cut down to SET when that is given, and never below 1 so ChangeSet's
// modulo never divides by zero.
int SetCount() {
  ViewerBlock* v = gView.viewer;
  if (!v) return 0;
  int n = static_cast<int>(v->sets.size());
  if (v->setCount > 0) n = std::min(n, v->setCount);
  return std::max(n, 1);
}

// Frees every picture the viewer owns, including the character viewer's; the track titles are
// cleared too, since OpenViewer appends them.
void FreeViewerImages() {
  for (ViewPicture* p : {&gView.page, &gView.highlighted, &gView.pointed, &gView.caption, &gView.perStrip,
                         &gView.sabunStrip, &gView.plate, &gView.plate2})
    Free(p);
  Free(&gView.show.picture);
  for (ViewPicture& p : gView.trackTitles) Free(&p);
  gView.trackTitles.clear();
  for (ViewPicture& p : gView.labels) Free(&p);
  for (ViewPicture& p : gView.charview) Free(&p);
  Free(&gView.dark);
}

// Every slot has the viewer's thumbnail size; the position is its own.
void SlotRect(int i, int* x, int* y, int* w, int* h) {
  const ViewerBlock& v = *gView.viewer;
  *x = v.slotX[i];
  *y = v.slotY[i];
  *w = v.thumbW;
  *h = v.thumbH;
}

// The seen and total counts of a variant counter, pasted from the strip or
// drawn in the font.
void DrawVariantCounter(const ViewEntry& e, int slotX, int slotY, int page, int highlighted) {
  // With a digit strip the counter is "seen:total", each character a band of the strip's eleventh
  // height, digits 0 to 9 then the colon in band 10; e.g. "3:12" is four glyphs, ending at slotX +
  // sabunX unless SABUN_TYPE is 1, where it starts at slotX.
  const ViewerBlock& v = *gView.viewer;
  char text[32];
  if (gView.sabunStrip.soft >= 0) {
    std::snprintf(text, sizeof text, "%d:%d", e.seen, e.total);
    const int gw = gView.sabunStrip.width, gh = gView.sabunStrip.height / 11;
    const int len = static_cast<int>(std::strlen(text));
    int x = v.sabunType == 1 ? slotX : slotX + v.sabunX - len * gw;
    const int y = slotY + v.sabunY;
    for (int k = 0; k < len; ++k, x += gw) {
      const int band = text[k] == ':' ? 10 : text[k] - '0';
      for (int dst : {page, highlighted})
        if (dst >= 0) PasteWithAlphaRect(dst, x, y, gView.sabunStrip.soft, 0, band * gh, gw, gh);
    }
    return;
  }
  // Without a strip the counter is drawn in the font as "seen/total", right-aligned by assuming 8
  // pixels per character, white when complete and grey otherwise.
  std::snprintf(text, sizeof text, "%d/%d", e.seen, e.total);
  const int len = static_cast<int>(std::strlen(text));
  const int x = v.sabunType == 1 ? slotX : slotX + v.sabunX - 8 * len;
  const int size = v.sabunSize > 0 ? v.sabunSize : gText.fontSize;
  const uint32_t colour = e.seen == e.total ? 0xFFFFFF : 0xC0C0C0;
  for (int dst : {page, highlighted})
    if (dst >= 0) DrawSizedText(text, x, slotY + v.sabunY, size, size, colour, dst);
}

// Always drops the old caption; only types 0 and 1 with a CAPTION get a new one, which stays blank
// unless a slot is pointed at: type 0 shows "seen / total", type 1 the entry's field 2.
void RenderCaption() {
  const ViewerBlock& v = *gView.viewer;
  Free(&gView.caption);
  if (!v.caption.present || (v.type != 0 && v.type != 1)) return;
  int soft = kit::CreateSoftImage(kCaptionWidth, kCaptionHeight);
  if (soft < 0) return;
  std::string text;
  const ViewSet* s = CurrentSet();
  if (s && gView.hit >= 1 && gView.hit <= kViewSlots) {
    const ViewEntry& e = s->entries[gView.hit];
    if (v.type == 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d / %d", e.seen, e.total);
      text = buf;
    } else {
      text = Field(e, 2);
    }
  }
  const int size = v.captionSize > 0 ? v.captionSize : SystemScreenFontSize();
  if (!text.empty() && size > 0) DrawSizedText(text, 0, 0, size, size, 0xFFFFFF, soft);
  Adopt(&gView.caption, soft);
  MakeImage(&gView.caption);
}

// Wraps t into 1..n, e.g. n = 5 turns 6 into 1 and 0 into 5; with no tracks it gives 0.
int ClampTrack(int t, int n) { return n <= 0 ? 0 : (t - 1 + n) % n + 1; }


// ---- The character viewer (type 4) ---------------------------------------------------

const char* const kCharviewImages[] = {
    "charview_left",    "charview_left_on",  "charview_item",     "charview_right",  "charview_right_on",
    "charview_hide",    "charview_hide_on",  "charview_back",     "charview_back_on", "charview_panel",
    "charview_ax_l",    "charview_ax_l_on",  "charview_ax_c",     "charview_ax_c_on", "charview_ax_r",
    "charview_ax_r_on", "charview_text",     "charview_text_on",  "charview_text_onm", "charview_TW",
    "charview_TW2",     "charview_help",     "charview_help_on"};
// kCvAxis is followed by three plain and pointed-at pairs for the axis buttons, so button k uses
// kCvAxis + 2k and kCvAxis + 2k + 1.
enum {
  kCvLeft, kCvLeftOn, kCvItem, kCvRight, kCvRightOn, kCvHide, kCvHideOn, kCvBack, kCvBackOn, kCvPanel,
  kCvAxis, kCvText = kCvAxis + 6, kCvTextOn, kCvTextPointed, kCvTw, kCvTw2, kCvHelp, kCvHelpOn, kCvCount
};
// The enum and the name table must stay the same length, since the index into one is the index
// into the other.
static_assert(kCvCount == sizeof kCharviewImages / sizeof kCharviewImages[0]);
static_assert(kCvCount <= kCharviewPictures);
constexpr int kLabelWidth = 400;

const std::string& Locked() {
  static const std::string k = kit::Sjis("？？？");
  return k;
}

// A character is "none" by its label alone; a character index outside the list is not.
bool IsNone(int c) {
  const ViewerBlock* v = gView.viewer;
  return v && c >= 0 && c < static_cast<int>(v->characters.size()) && v->characters[c].label == ViewNoneLabel();
}

bool ThreeFigures() { return gView.viewer && gView.viewer->axisButtons; }

// The figure the selectors edit: the one at the axis position, or the only one.
ViewFigure& Edited() { return gView.figures[gView.axis >= 1 && gView.axis <= 3 ? gView.axis - 1 : 0]; }

// Character c uses set c, so sets must follow the CHARA order; "none" and indexes past the sets
// have none.
const ViewSet* CharacterSet(int c) {
  const ViewerBlock* v = gView.viewer;
  if (IsNone(c)) return nullptr;
  return v && c >= 0 && c < static_cast<int>(v->sets.size()) ? &v->sets[c] : nullptr;
}

// A character without a set, or whose set has a negative CONDITION, counts as unlocked.
bool CharacterUnlocked(int c) {
  const ViewSet* s = CharacterSet(c);
  return !s || s->condition < 0 || EFlag(s->condition);
}

// The figure's sprite name, or empty when it has none.
std::string FigureName(int c, int b, int f) {
  const ViewerBlock* v = gView.viewer;
  if (!v || c < 0 || c >= static_cast<int>(v->characters.size()) || IsNone(c) || !CharacterUnlocked(c))
    return std::string();
  std::string name = v->characters[c].value;
  if (const ViewSet* s = CharacterSet(c)) {
    if (b >= 0 && b < static_cast<int>(s->bodies.size())) name += s->bodies[b].value;
    if (f >= 0 && f < static_cast<int>(s->faces.size())) name += s->faces[f].value;
  }
  return UpperAscii(name);
}

// "なし" is a choice of its own; any other figure must name a sprite rule
// or an existing picture (ImageExists knows both).
bool FigureValid(int c, int b, int f) {
  if (IsNone(c)) return true;
  const std::string name = FigureName(c, b, f);
  return !name.empty() && ImageExists(name) != 0;
}

// Rows 0 to 3 are character, body, face and background; a locked character offers no body or face
// choices.
int RowCount(int row) {
  const ViewerBlock* v = gView.viewer;
  const int c = Edited().character;
  const ViewSet* s = CharacterSet(c);
  switch (row) {
    case 0: return static_cast<int>(v->characters.size());
    case 1: return s && CharacterUnlocked(c) ? static_cast<int>(s->bodies.size()) : 0;
    case 2: return s && CharacterUnlocked(c) ? static_cast<int>(s->faces.size()) : 0;
    default: return static_cast<int>(v->backgrounds.size());
  }
}

// A row fixed by CHR_FIX has no arrows; body and face need more than one choice to get them.
bool RowHasArrows(int row) {
  if (gView.viewer->fixed[row] != 0) return false;
  return row == 0 || row == 3 || RowCount(row) > 1;
}

// Builds four label images, 400 wide and font size plus 8 high, from the edited figure and the
// background; an empty text still yields a blank image, and the font size falls back to 24.
void RenderLabels() {
  ViewState& g = gView;
  const ViewerBlock* v = g.viewer;
  const ViewFigure& fig = Edited();
  const ViewSet* s = CharacterSet(fig.character);
  const bool open = CharacterUnlocked(fig.character);
  std::string text[4];
  if (fig.character < static_cast<int>(v->characters.size()))
    text[0] = open ? v->characters[fig.character].label : Locked();
  if (open && s && fig.body < static_cast<int>(s->bodies.size())) text[1] = s->bodies[fig.body].label;
  if (open && s && fig.face < static_cast<int>(s->faces.size())) text[2] = s->faces[fig.face].label;
  if (g.backgroundIndex < static_cast<int>(v->backgrounds.size())) text[3] = v->backgrounds[g.backgroundIndex].label;
  const int size = gText.fontSize > 0 ? gText.fontSize : 24;
  for (int r = 0; r < 4; ++r) {
    int soft = kit::CreateSoftImage(kLabelWidth, size + 8);
    if (soft >= 0 && !text[r].empty()) DrawSizedText(text[r], 0, 0, size, size, 0xFFFFFF, soft);
    Adopt(&g.labels[r], soft);
    MakeImage(&g.labels[r]);
  }
}

// The figures into their sprite slots: three with axis positions (an empty
// slot for "なし" and "？？？"), else one.
void ShowFigure() {
  // In three-figure mode the count stays 3 even with empty names, so each figure keeps its sprite
  // slot; a single figure with no name shows no sprite.
  const int n = ThreeFigures() ? 3 : 1;
  bool any = false;
  for (int k = 0; k < n; ++k) {
    const ViewFigure& fig = gView.figures[k];
    gGraph.spriteNames[k] = FigureName(fig.character, fig.body, fig.face);
    any = any || !gGraph.spriteNames[k].empty();
  }
  gGraph.spriteCount = n == 3 ? 3 : any ? 1 : 0;
  ShowSprites(0);
  RenderLabels();
}

// Steps row r by delta (wrapping) to the next entry that makes a figure.
void StepRow(int r, int delta) {
  // The background row simply wraps; a figure row tries offsets delta, 2 delta and so on up to n
  // steps until FigureValid accepts one, e.g. n = 4 from 1 going up tries 2, 3, 0 and 1, and if
  // none is valid the figure stays as it was.
  ViewState& g = gView;
  const ViewerBlock* v = g.viewer;
  const int n = RowCount(r);
  if (n <= 0) return;
  if (r == 3) {
    g.backgroundIndex = (g.backgroundIndex + delta + n) % n;
    SetBackground(v->backgrounds[g.backgroundIndex].value, 0);
    RenderLabels();
    return;
  }
  ViewFigure& fig = Edited();
  for (int tries = 1; tries <= n; ++tries) {
    ViewFigure next = fig;
    int* x = r == 0 ? &next.character : r == 1 ? &next.body : &next.face;
    *x = ((*x + delta * tries) % n + n) % n;
    // A new character starts from the fixed body and face when CHR_FIX gives them, else from the
    // first of each.
    if (r == 0) {  // a new character from its first body and face, or the fixed ones
      next.body = v->fixed[1] > 0 ? v->fixed[1] - 1 : 0;
      next.face = v->fixed[2] > 0 ? v->fixed[2] - 1 : 0;
    }
    if (!FigureValid(next.character, next.body, next.face)) continue;
    fig = next;
    break;
  }
  ShowFigure();
}

// Loads the interface pictures, with the axis and text sets only when their key picture exists and
// the big panel in scroll mode; it then builds the CHR_DARK overlay, chooses the first figures and
// shows the message file.
void OpenCharacterViewer() {
  ViewState& g = gView;
  ViewerBlock& v = *g.viewer;
  const bool axisImages = ImageExists("charview_ax_c") != 0, textImages = ImageExists("charview_text") != 0;
  for (int k = 0; k < kCvCount; ++k) {
    if (k >= kCvAxis && k < kCvText && !axisImages) continue;
    if (k >= kCvText && !textImages) continue;
    const bool bigPanel = k == kCvPanel && v.scroll != 0 && ImageExists("bigcv_panel") != 0;
    Adopt(&g.charview[k], LoadImageQuiet(bigPanel ? "bigcv_panel" : kCharviewImages[k]));
    MakeImage(&g.charview[k]);
  }
  if (v.darkGiven) {
    const int soft = kit::CreateSoftImage(ScreenW(), ScreenH());
    // The overlay colour is alpha, red, green, blue from CHR_DARK's fourth, first, second and
    // third fields.
    const uint32_t colour = static_cast<uint32_t>(v.dark[3]) << 24 | static_cast<uint32_t>(v.dark[0]) << 16 |
                            static_cast<uint32_t>(v.dark[1]) << 8 | static_cast<uint32_t>(v.dark[2]);
    if (soft >= 0) FillRect(soft, 0, 0, ScreenW(), ScreenH(), colour);
    Adopt(&g.dark, soft);
    MakeImage(&g.dark);
  }
  g.backgroundIndex = 0;
  g.hide = 0;
  g.axis = v.axisButtons ? 2 : 0;
  ViewFigure first;
  if (v.fixed[0] > 0) first.character = v.fixed[0] - 1;
  if (v.fixed[1] > 0) first.body = v.fixed[1] - 1;
  if (v.fixed[2] > 0) first.face = v.fixed[2] - 1;
  if (v.fixed[3] > 0) g.backgroundIndex = v.fixed[3] - 1;
  const int n = static_cast<int>(v.characters.size());
  // Moves past "none" and invalid characters, but stops at the last character even when that one
  // is invalid too.
  while (first.character < n - 1 && (IsNone(first.character) || !FigureValid(first.character, first.body, first.face)))
    ++first.character;
  // Three figures begin as the first character in the middle and nobody
  // beside it, when "なし" can be chosen.
  ViewFigure none = first;
  // With more than one "none" entry the last one is used; a fixed character suppresses it, so all
  // three figures start the same.
  for (int c = 0; c < n; ++c)
    if (IsNone(c) && v.fixed[0] == 0) none = ViewFigure{c, 0, 0};
  g.figures[0] = none;
  g.figures[1] = first;
  g.figures[2] = none;
  if (!v.axisButtons) g.figures[0] = first;
  if (!v.backgrounds.empty())
    SetBackground(v.backgrounds[std::min<int>(g.backgroundIndex, v.backgrounds.size() - 1)].value, 0);
  ShowFigure();
  g.scrollOffset = 0;  // the tall figure from its top
  g.drag = 0;
  g.textWindow = 0;
  // Overwritten at once by the stamp that ShowMessageFile records.
  g.messageStamp = -2;
  ShowMessageFile(false);
}

// Half-open box test in layout coordinates.
bool InBox(int mx, int my, int x, int y, int w, int h) { return mx >= x && mx < x + w && my >= y && my < y + h; }

// Row arrows come first, left 120 + 2r and right 121 + 2r, e.g. row 2's right arrow is 125; then
// the axis buttons 128 to 130, except the current one, outside scroll mode; then the text window
// button 131.
int CharacterHit(int mx, int my) {
  ViewState& g = gView;
  const ViewerBlock* v = g.viewer;
  const int ah = g.charview[kCvLeft].height > 0 ? g.charview[kCvLeft].height : v->arrowW;
  for (int r = 0; r < 4; ++r) {
    if (!RowHasArrows(r)) continue;
    const int y = v->rowY + r * v->rowStep;
    if (my < y || my >= y + ah) continue;
    if (mx >= v->arrowLeftX && mx < v->arrowLeftX + v->arrowW) return 120 + 2 * r;
    if (mx >= v->arrowRightX && mx < v->arrowRightX + v->arrowW) return 121 + 2 * r;
  }
  if (v->axisButtons && v->scroll == 0)
    for (int k = 0; k < 3; ++k)
      if (k + 1 != g.axis && InBox(mx, my, v->axisX[k], v->axisY, v->axisW, v->axisH)) return 128 + k;
  if (InRect(v->textWin, mx, my)) return 131;
  return 0;
}

// Scroll mode's screen: the top 100 pixels, the bottom 100, the rest.
int ScrollHit(int my) {
  const int h = ScreenH();
  return my < 100 ? 132 : my >= h - 100 ? 135 : 136;
}

// The lowest the tall figure's top goes: its bottom at the screen's.
int ScrollLowest() { return std::min(0, ScreenH() - gGraph.sprites[0].height); }

// Three figures: the edited one last, the others under the CHR_DARK
// overlay, all drawn nearer the left while the interface is shown.
void DrawThreeFigures() {
  ViewState& g = gView;
  static const int kOrder[3][3] = {{2, 1, 0}, {0, 2, 1}, {0, 1, 2}};
  const int w = ScreenW(), f = g.hide;
  const int* order = kOrder[std::clamp(g.axis, 1, 3) - 1];
  DrawBackgroundAlone();
  for (int p = 0; p < 3; ++p) {
    const int j = order[p];
    if (p == 2 && g.dark.image >= 0 && f < 100) {
      kit::SetBlendMode(kit::BlendAlpha, (100 - f) * 255 / 100);
      kit::DrawImage(OriginX(), OriginY(), g.dark.image, 1);
      kit::SetBlendMode(kit::BlendAlpha, 255);
    }
    const int x = gGraph.sprites[j].x;
    // At hide 0 each figure is pulled halfway towards the centre and moved left by a quarter of
    // the screen, e.g. x 640 on a 1280 screen draws at 320; at hide 100 it draws at its own x.
    const int drawnX = (x - w / 2) * (f + 100) / 200 + w / 2 - w * (100 - f) / 400;
    DrawSpriteMoved(j, drawnX - x, 0);
  }
}

// The figures first, then the text window when on, then the interface at alpha (100 - hide) * 255
// / 100, which reaches 0 after five frames of hiding.
void DrawCharacterViewer() {
  ViewState& g = gView;
  const ViewerBlock* v = g.viewer;
  const int ox = OriginX(), oy = OriginY();
  if (ThreeFigures()) {
    DrawThreeFigures();
  } else if (v->scroll != 0) {
    DrawBackgroundAlone();
    DrawSpriteMoved(0, 0, g.scrollOffset - gGraph.sprites[0].y);
  } else {
    DrawBackgroundAndSprites();
  }
  if (g.textWindow) {
    DrawWindowBack(255, 255);
    DrawWindowFront(255, 255);
    kit::SetBlendMode(kit::BlendAlpha, 255);
  }
  const int alpha = (100 - g.hide) * 255 / 100;
  if (alpha <= 0) return;
  kit::SetBlendMode(kit::BlendAlpha, alpha);
  auto draw = [&](int k, int x, int y) {
    if (g.charview[k].image >= 0) kit::DrawImage(ox + x, oy + y, g.charview[k].image, 1);
  };
  draw(kCvPanel, v->panelX, v->panelY);
  for (int r = 0; r < 4; ++r) {
    // Rows fixed by CHR_FIX are not drawn at all, not even their item plate.
    if (v->fixed[r] != 0) continue;
    const int y = v->rowY + r * v->rowStep;
    draw(kCvItem, v->itemX, y);
    if (g.labels[r].image >= 0) kit::DrawImage(ox + v->itemX, oy + y + v->labelDy, g.labels[r].image, 1);
    if (!RowHasArrows(r)) continue;
    draw(g.hit == 120 + 2 * r ? kCvLeftOn : kCvLeft, v->arrowLeftX, y);
    draw(g.hit == 121 + 2 * r ? kCvRightOn : kCvRight, v->arrowRightX, y);
  }
  const ViewRect& hide = v->buttons[5], &back = v->buttons[2], &help = v->buttons[10];
  if (hide.present) draw(g.hit == 56 ? kCvHideOn : kCvHide, hide.left, hide.top);
  if (back.present) draw(g.hit == 53 ? kCvBackOn : kCvBack, back.left, back.top);
  if (help.present) draw(g.hit == 61 ? kCvHelpOn : kCvHelp, help.left, help.top);
  if (v->axisButtons && v->scroll == 0)
    for (int k = 0; k < 3; ++k)
      draw(kCvAxis + 2 * k + (g.hit == 128 + k || g.axis == k + 1 ? 1 : 0), v->axisX[k], v->axisY);
  if (v->textWin.present)
    draw(g.hit == 131 ? kCvTextPointed : g.textWindow ? kCvTextOn : kCvText, v->textWin.left, v->textWin.top);
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

}  // namespace

// Rebuilds the page, highlighted and pointed-at pictures from GRA fields 0 to 2 and pastes each
// entry's thumbnail, plate and counter onto them; DrawViewer later copies regions of the latter
// two over the page.
void DrawViewerPage() {
  ViewerBlock* v = gView.viewer;
  if (!v || v->type == 4) return;
  ViewSet* s = CurrentSet();
  Free(&gView.page);
  Free(&gView.highlighted);
  Free(&gView.pointed);
  const std::vector<std::string>* gra = &v->gra;
  if (v->type == 3) gra = &v->gra;
  else if (v->thumbnails) gra = s && !s->gra.empty() ? &s->gra : &v->gra;
  else if (s) gra = &s->gra;
  if (gra->size() > 0) Adopt(&gView.page, LoadImageQuiet((*gra)[0]));
  if (gra->size() > 1) Adopt(&gView.highlighted, LoadImageQuiet((*gra)[1]));
  if (gra->size() > 2) Adopt(&gView.pointed, LoadImageQuiet((*gra)[2]));
  const int page = gView.page.soft, hi = gView.highlighted.soft, pt = gView.pointed.soft;

  // PER_NUM "100" pastes one picture per percentage, e.g. 45 of 120 seen gives 37 and
  // "percent037".
  if (v->perNum == "100" && page >= 0 && gView.definedCount > 0) {
    char name[32];
    std::snprintf(name, sizeof name, "percent%03d", gView.seenCount * 100 / gView.definedCount);
    int soft = LoadImageQuiet(name);
    if (soft >= 0) {
      PasteWithAlphaClipped(page, v->perX, v->perY, soft);
      kit::DeleteSoftImage(soft);
    }
  }
  if (s) {
    for (int i = 1; i <= kViewSlots; ++i) {
      const ViewEntry& e = s->entries[i];
      if (!e.present) continue;
      const int x = v->slotX[i], y = v->slotY[i];
      // Seen thumbnails go in colour onto the highlighted and pointed-at pictures but grey onto
      // the page, so pointing at a slot reveals its colours.
      if (v->thumbnails && (e.status == 2 || e.status == 3) && (v->type == 0 || v->type == 1)) {
        std::string thumb = v->type == 0 ? StripViewMarker(Field(e, 0)) : Field(e, 3);
        int soft = thumb.empty() ? -1 : LoadImageQuiet(thumb);
        if (soft >= 0) {
          for (int dst : {hi, pt})
            if (dst >= 0) PasteWithAlphaClipped(dst, x, y, soft);
          if (page >= 0) PasteGrey(page, x, y, soft);
          kit::DeleteSoftImage(soft);
        }
      }
      // The music room treats every slot as partly seen.
      const int status = v->type == 3 ? 2 : e.status;
      if (status == 1 && gView.plate.soft >= 0 && page >= 0) PasteWithAlphaClipped(page, x, y, gView.plate.soft);
      // The music room's slots count as partly seen, but PLATE2 frames CG
      // and scene entries only.
      if (status == 2 && v->type != 3 && gView.plate2.soft >= 0)
        for (int dst : {page, hi, pt})
          if (dst >= 0) PasteWithAlphaClipped(dst, x, y, gView.plate2.soft);
      if (v->sabunType != 0 && e.status != 0) DrawVariantCounter(e, x, y, page, hi);
    }
  }
  MakeImage(&gView.page);
  MakeImage(&gView.highlighted);
  MakeImage(&gView.pointed);
  // Remembers the set per viewer number, so OpenViewer reopens a viewer on the page it was left
  // at.
  if (gView.number >= 0 && gView.number < 256) gView.lastSet[gView.number] = gView.set;
}

// Opens viewer n, or the last one, or 1; the story's background and script are kept for
// CloseViewer and the replay. Returns 1 when the file or the block is missing, 0 once the viewer
// is open.
int OpenViewer(int n, int resumePosition) {
  ViewState& g = gView;
  if (g.open) FreeViewerImages();
  const int number = n != 0 ? n : (g.lastNumber != 0 ? g.lastNumber : 1);
  g.background = gGraph.bg.name;
  g.script = gScript.slots[0].name;
  g.position = resumePosition;
  if (!ReadViewFile(&g.file)) return 1;
  ViewerBlock* found = nullptr;
  for (ViewerBlock& v : g.file.viewers)
    if (v.number == number) found = &v;
  if (!found) return 1;
  ClearSprites(-1);
  BeginTransition(2);
  g.open = 1;
  g.number = number;
  g.lastNumber = number;
  g.viewer = found;
  g.hit = 0;
  std::fill(std::begin(g.highlightFade), std::end(g.highlightFade), 0);
  g.hidden = 0;
  g.show = PictureShow{};
  // Counts must come before the page is composed, since DrawViewerPage reads the statuses and
  // totals.
  CountEntries(*found, found->type == 0 ? FirstFlagOf(g.file, number) : 0);
  // The remembered set is clamped because SET or the file may have changed since it was stored.
  g.set = number < 256 ? std::clamp(g.lastSet[number], 0, SetCount() - 1) : 0;
  // A viewer's own MUSIC plays only when the file has no track player and it is not the music
  // room.
  if (found->type != 3 && g.file.trackImages.empty() && found->music > 0) PlayMusic(found->music);
  for (const std::string& name : g.file.trackImages) {
    g.trackTitles.emplace_back();
    Adopt(&g.trackTitles.back(), LoadImageQuiet(name));
    MakeImage(&g.trackTitles.back());
  }
  if (!found->plate.empty()) Adopt(&g.plate, LoadImageQuiet(found->plate));
  if (!found->plate2.empty()) Adopt(&g.plate2, LoadImageQuiet(found->plate2));
  if (!found->perNum.empty() && found->perNum != "100") {
    Adopt(&g.perStrip, LoadImageQuiet(found->perNum));
    MakeImage(&g.perStrip);
  }
  if (!found->sabunFont.empty()) Adopt(&g.sabunStrip, LoadImageQuiet(found->sabunFont));
  // The character viewer's figures and background are set up before the page is drawn and
  // hit-tested.
  if (found->type == 4) OpenCharacterViewer();
  DrawViewerPage();
  RenderCaption();
  gGamemain.gameState = gstate::kGallery;
  ViewerHitTest();
  return 0;
}

// Does nothing when closed; for the character viewer it also clears the figures and brings back
// the story's background, speaker plate and page.
void CloseViewer() {
  ViewState& g = gView;
  if (!g.open) return;
  const bool characters = g.viewer && g.viewer->type == 4;
  FreeViewerImages();
  if (characters) {
    // The story's own background comes back; the figures go.
    for (int k = 0; k < 3; ++k) gGraph.spriteNames[k].clear();
    ClearSprites(-1);
    if (!g.background.empty()) SetBackground(g.background, 0);
    ClosePage();
    SetSpeakerName(std::string(), 0);
  }
  g.open = 0;
  g.viewer = nullptr;
  g.show = PictureShow{};
  // The menu item is only ever added in screen mode setting 0, so it is only removed there.
  if (gGlobal.screenModeSetting == 0) kit::RemoveMenuItem(kit::Sjis("回想終了"));
  g.replayFromGallery = 0;
  S(0) = 2;
  UpdateMenuItems(0);
  SetBackground("S000", 1);
  gGamemain.gameState = gstate::kRunning;
  S(sreg::kPlayMode) = 0;
}

// Finds one hit id in priority order: slots, buttons (the viewer's or the common block's),
// switches, page buttons, character controls, then the scroll areas; it stays idle during a show
// and plays system sound 4 only when a new, non-zero id is hit.
void ViewerHitTest() {
  ViewState& g = gView;
  ViewerBlock* v = g.viewer;
  if (!g.open || !v || g.show.active) return;
  const int mx = gGamemain.mouseX, my = gGamemain.mouseY;
  int hit = 0;
  if (const ViewSet* s = CurrentSet()) {
    for (int i = 1; i <= kViewSlots && hit == 0; ++i) {
      const ViewEntry& e = s->entries[i];
      const int status = v->type == 3 ? 2 : e.status;
      // Only partly or fully seen slots can be pointed at; in the music room that is every present
      // slot.
      if (!e.present || (status != 2 && status != 3)) continue;
      if (mx >= v->slotX[i] && my >= v->slotY[i] && mx < v->slotX[i] + v->thumbW && my < v->slotY[i] + v->thumbH)
        hit = i;
    }
  }
  const bool scrolling = v->type == 4 && v->scroll != 0;
  // While the interface is hidden in scroll mode the buttons are left out, so clicks reach the
  // scroll areas.
  for (int b = 0; b < kViewButtons && hit == 0 && !(scrolling && g.hidden); ++b)
    if (InRect(v->buttons[b], mx, my) || InRect(g.file.buttons[b], mx, my)) hit = 51 + b;
  for (int k = 0; k < kViewSwitches && hit == 0; ++k)
    if (InRect(g.file.switches[k], mx, my)) hit = 70 + k;
  for (int p = 0; p < kViewPageButtons && hit == 0; ++p)
    if (InRect(v->pages[p], mx, my)) hit = 80 + p;
  if (hit == 0 && v->type == 4 && !g.hidden) hit = CharacterHit(mx, my);
  if (hit == 0 && scrolling) hit = ScrollHit(my);
  if (hit == g.hit) return;
  g.hit = hit;
  RenderCaption();
  if (hit != 0) PlaySystemSound(4);
}

namespace {

// The picture of the show's current name, placed by its marker.
void PlaceShowPicture(PictureShow& sh) {
  // Loads the current name and places it by its marker: 1 bottom-aligned and 4 right-aligned with
  // the pointer warped 50 pixels off centre, 2 and 3 at the top left with the pointer warped the
  // other way, 5 centred, and 6 zoomed to the screen width.
  Free(&sh.picture);
  int marker = 0;
  const std::string name = StripViewMarker(sh.names[sh.index], &marker);
  sh.marker = marker == kMarkerCircle ? 0 : marker;
  Adopt(&sh.picture, LoadShowPicture(name));
  MakeImage(&sh.picture);
  const int w = ScreenW(), h = ScreenH();
  const int pw = std::max(1, sh.picture.width), ph = std::max(1, sh.picture.height);
  // Zoom is in thousandths; 1000 is the picture's own size.
  sh.zoom = sh.minZoom = 1000;
  sh.x = sh.y = 0;
  switch (sh.marker) {
    case 1:  // bottom edge at the screen's bottom, pan up from there
      sh.y = h - ph;
      WarpPointer(w / 2, h / 2 - 50);
      break;
    case 2:
      WarpPointer(w / 2, h / 2 + 50);
      break;
    case 3:
      WarpPointer(w / 2 - 50, h / 2);
      break;
    case 4:
      sh.x = w - pw;
      WarpPointer(w / 2 + 50, h / 2);
      break;
    case 5:
      sh.x = (w - pw) / 2;
      sh.y = (h - ph) / 2;
      break;
    case 6:
      // E.g. a 1600 wide picture on a 1280 screen gives 800, which is also the least the wheel may
      // zoom out to.
      sh.zoom = sh.minZoom = w * 1000 / pw;
      break;
  }
}

// Where the picture lands on the screen: left, top, right, bottom.
void ShowRect(const PictureShow& sh, int* l, int* t, int* r, int* b) {
  // Marker 0 stretches the picture over the whole screen; marker 6 centres it at the zoom, e.g.
  // 1600 x 1200 at 800 covers 1280 x 960 with its top at -120 on a 720 screen.
  const int w = ScreenW(), h = ScreenH();
  if (sh.marker == 0) {
    *l = 0, *t = 0, *r = w, *b = h;
    return;
  }
  if (sh.marker == 6) {
    const int pw = sh.picture.width * sh.zoom / 1000, ph = sh.picture.height * sh.zoom / 1000;
    *l = (w - pw) / 2, *t = (h - ph) / 2, *r = *l + pw, *b = *t + ph;
    return;
  }
  *l = sh.x, *t = sh.y, *r = sh.x + sh.picture.width, *b = sh.y + sh.picture.height;
}

// Hit testing is paused while a show runs, so the pointer is tested again as soon as it ends.
void EndShow() {
  Free(&gView.show.picture);
  gView.show = PictureShow{};
  ViewerHitTest();
}

// Only pictures whose gallery flag is set are shown, e.g. flags 10 to 12 with 11 unset give two
// pictures; with none set no show starts.
void StartShow(int slot) {
  ViewerBlock* v = gView.viewer;
  ViewSet* s = CurrentSet();
  if (!v || !s) return;
  const ViewEntry& e = s->entries[slot];
  PictureShow& sh = gView.show;
  sh = PictureShow{};
  const std::vector<std::string> pictures = EntryPictures(e, v->thumbnails);
  for (size_t k = 0; k < pictures.size(); ++k)
    if (GalleryFlag(e.firstFlag + static_cast<int>(k))) sh.names.push_back(pictures[k]);
  if (sh.names.empty()) return;
  sh.active = 1;
  sh.slot = slot;
  sh.index = 0;
  sh.grow = 0;
  PlaceShowPicture(sh);
}

// After the last picture the show starts over when LOOP is set and ends otherwise.
void NextShowPicture() {
  PictureShow& sh = gView.show;
  if (sh.index + 1 >= static_cast<int>(sh.names.size())) {
    if (!gView.viewer->loop) {
      EndShow();
      return;
    }
    sh.index = 0;
  } else {
    sh.index += 1;
  }
  sh.grow = kViewShowGrowFrames;  // only the first picture grows
  PlaceShowPicture(sh);
}

// Wraps the set, e.g. set -1 of 3 gives 2; hit -1 matches no real id, so the next hit test always
// counts as a change and redraws the caption.
void ChangeSet(int set) {
  gView.set = (set + SetCount()) % SetCount();
  gView.hit = -1;
  // The new page's slots were never pointed at.
  std::fill(std::begin(gView.highlightFade), std::begin(gView.highlightFade) + kViewSlots + 1, 0);
  DrawViewerPage();
  ViewerHitTest();
}

// The viewer's resume position and script survive the switch so the return from the gallery still
// goes back to the VIEWER command; if viewer k will not open, the gallery stays closed.
void SwitchViewer(int k) {
  const int resume = gView.position;
  const std::string script = gView.script;
  CloseViewer();
  if (OpenViewer(k, resume) != 0) return;
  gView.script = script;
}

// PAUSE, PLAY and STOP go by what the music does now: the story, the
// other buttons or the end of a piece may have changed it.
void MusicButton(int id) {
  // State 1 is paused by PAUSE and state 2 resumed; PLAY starts the chosen track from a state of
  // 0, track 1 when none was chosen, and otherwise makes the same PlayMusic(0) call as STOP from
  // state 1 or resumes.
  ViewState& g = gView;
  const int state = MusicPlayState();
  switch (id) {
    case 54:
      if (state == 1) PauseMusic();
      else if (state == 2) ResumeMusic();
      break;
    case 55:
      if (state == 0) {
        if (g.track == 0) g.track = 1;
        PlayMusic(g.track);
      } else if (state == 1) {
        PlayMusic(0);
      } else {
        ResumeMusic();
      }
      break;
    case 60: PlayMusic(0); break;
  }
}

// The track player's previous or next track, wrapping over 1..the number of
// titles and passing over tracks whose TR_LIMITED flag is not set.
void StepTrack(int delta) {
  // E.g. 4 titles, track 4 and delta +1 give track 1; after n tries without an allowed track the
  // track stays the same.
  ViewState& g = gView;
  const int n = static_cast<int>(g.file.trackImages.size());
  if (n <= 0) return;
  int t = g.track;
  for (int tries = 0; tries < n; ++tries) {
    t = ((t - 1 + delta) % n + n) % n + 1;
    const int flag = g.file.trackFlag[t];
    if (flag < 0 || EFlag(flag)) {
      g.track = t;
      PlayMusic(t);
      return;
    }
  }
}

}  // namespace

// Bit 1 is the left button and bit 2 the right; a hidden interface, then a running show, then a
// right-button close take the click before any hit id is looked at.
void ViewerClick(int buttons) {
  ViewState& g = gView;
  ViewerBlock* v = g.viewer;
  if (!g.open || !v) return;
  const bool scrolling = v->type == 4 && v->scroll != 0;
  // In scroll mode a left click on a hidden interface is not taken up here, so the scroll areas
  // still work with the interface hidden.
  if (g.hidden && (!scrolling || (buttons & 2))) {
    g.hidden = 0;
    return;
  }
  if (g.show.active) {
    if (buttons & 2) EndShow();
    else if (buttons & 1) NextShowPicture();
    return;
  }
  if (buttons & 2) {
    FadeOutMusic(500);
    CloseViewer();
    return;
  }
  if (!(buttons & 1)) return;
  // Tested again because the pointer may have moved since the last frame's test.
  ViewerHitTest();
  const int id = g.hit;
  if (id >= 1 && id <= kViewSlots) {
    ViewSet* s = CurrentSet();
    if (!s) return;
    if (v->type == 0) StartShow(id);
    else if (v->type == 1) StartRecollection(Field(s->entries[id], 1), true);
    else if (v->type == 3) {
      g.track = id;
      PlayMusic(id);
    }
    return;
  }
  if (id >= 51 && id <= 61) {
    // In the music room NEXT and PREV wrap over 1 to the highest present slot, e.g. highest 8 and
    // track 8 with NEXT gives 1.
    if (v->type == 3) {
      int highest = 0;
      if (const ViewSet* s = CurrentSet())
        for (int i = 1; i <= kViewSlots; ++i)
          if (s->entries[i].present) highest = i;
      if (id == 51 || id == 52) {
        g.track = ClampTrack(g.track + (id == 51 ? 1 : -1), highest);
        PlayMusic(g.track);
      } else if (id == 53) {
        PlayMusic(0);
        CloseViewer();
      } else if (id == 54 || id == 55 || id == 60) {
        MusicButton(id);
      }
      return;
    }
    switch (id) {
      case 51: ChangeSet(g.set + 1); break;
      case 52: ChangeSet(g.set - 1); break;
      case 53:
        FadeOutMusic(500);
        CloseViewer();
        break;
      case 56: g.hidden = 1; break;
      case 54:
      case 55:
      case 60: MusicButton(id); break;
      case 58:
      case 59: StepTrack(id == 59 ? 1 : -1); break;
      default: break;
    }
    return;
  }
  // Switch k opens viewer number k.
  if (id >= 70 && id < 80) {
    SwitchViewer(id - 70);
    return;
  }
  if (v->type == 4 && id >= 120 && id < 128) {
    // The row is (id - 120) / 2 and an odd id steps forward, e.g. 125 moves row 2 on by one.
    StepRow((id - 120) / 2, (id & 1) ? 1 : -1);
    return;
  }
  if (v->type == 4 && id >= 128 && id <= 130) {
    // Axis buttons 128 to 130 become axis 1 to 3; the labels follow the newly edited figure.
    g.axis = id - 127;
    RenderLabels();
    ViewerHitTest();
    return;
  }
  if (v->type == 4 && id == 131) {
    g.textWindow = !g.textWindow;
    return;
  }
  if (scrolling && (id == 132 || id == 135)) {
    g.scrollOffset = id == 132 ? 0 : ScrollLowest();
    return;
  }
  if (scrolling && id == 136) {
    g.drag = 1;
    g.dragStartY = gGamemain.mouseY;
    return;
  }
  // Page button ids 80 and up pick the set with the same index.
  if (id >= 80 && id < 120) ChangeSet(id - 80);
}

// Returns 1 whenever the viewer is open, so the wheel does nothing else then. In scroll mode each
// turn moves the figure 100 pixels, held between ScrollLowest and 0.
int ViewerWheel(int notches) {
  PictureShow& sh = gView.show;
  if (gView.open && gView.viewer && gView.viewer->type == 4 && gView.viewer->scroll != 0) {
    gView.scrollOffset = std::clamp(gView.scrollOffset + (notches > 0 ? 100 : -100), ScrollLowest(), 0);
    return 1;
  }
  if (!gView.open || !sh.active || sh.marker != 6) return gView.open ? 1 : 0;
  // Turned towards the player (notches below 0) it grows, away it shrinks.
  sh.zoom = std::clamp(sh.zoom + (notches < 0 ? 100 : -100), sh.minZoom, std::max(1000, sh.minZoom));
  return 1;
}

void ViewerFrame() {
  // A highlight the pointer left fades out, unless FADETYPE drops it at once.
  if (gView.open && gView.viewer) {
    // The pointed-at id holds the full fade count and the others count down a frame at a time, or
    // drop to 0 at once with FADETYPE.
    for (int id = 0; id < kViewHitIds; ++id) {
      int& f = gView.highlightFade[id];
      if (id == gView.hit) f = kViewHighlightFadeFrames;
      else if (f > 0) f = gView.viewer->fadeType != 0 ? 0 : f - 1;
    }
  }
  if (gView.open && gView.viewer && gView.viewer->type == 4) {
    ViewState& g = gView;
    // Hiding and showing the character viewer's interface takes five frames of 20 each.
    g.hide = std::clamp(g.hide + (g.hidden ? 20 : -20), 0, 100);
    if (g.textWindow) ShowMessageFile(true);
    // A drag follows the pointer once it has gone more than 5 pixels up or
    // down, until the button is let go.
    if (g.drag != 0 && !(gGamemain.buttons & 1)) g.drag = 0;
    if (g.drag == 1 && std::abs(gGamemain.mouseY - g.dragStartY) > 5) g.drag = 2;
    if (g.drag == 2) {
      const int h = ScreenH(), y = std::clamp(gGamemain.mouseY, 0, h);
      // Pointer height maps onto the scroll range: at the bottom the figure's top, at the top its
      // lowest; e.g. height 720, y 360 and lowest -280 give -140.
      g.scrollOffset = (h - y) * 1000 / std::max(h, 1) * ScrollLowest() / 1000;
    }
  }
  PictureShow& sh = gView.show;
  if (!gView.open || !sh.active) return;
  if (sh.grow < kViewShowGrowFrames) sh.grow += 1;
  if (sh.marker == 1 || sh.marker == 2) {
    const int h = ScreenH();
    const int d = h / 2 - gGamemain.mouseY;
    const int a = d < 0 ? -d : d;
    // Speed grows with the pointer's distance from the screen's middle; 60 pixels above it moves
    // the picture down 4 pixels a frame, and the picture's top stays between min(0, h - height)
    // and 0.
    int speed = a < 30 ? 0 : a < 50 ? 2 : a < 70 ? 4 : a < 90 ? 8 : a < 110 ? 16 : 32;
    if (d < 0) speed = -speed;
    sh.y = std::clamp(sh.y + speed, std::min(0, h - sh.picture.height), 0);
  }
}

// The page comes first, then, unless hidden, the highlights, caption, track title and completion
// counter, then the show's picture on top.
void DrawViewer() {
  ViewState& g = gView;
  ViewerBlock* v = g.viewer;
  if (!g.open || !v) return;
  const int ox = OriginX(), oy = OriginY();
  kit::SetBlendMode(kit::BlendAlpha, 255);
  if (v->type == 4) {
    DrawCharacterViewer();
    return;
  }
  if (g.page.image >= 0) kit::DrawImage(ox, oy, g.page.image, 1);
  if (!g.hidden) {
    // Pointed-at parts come from the pointed-at page, or the highlighted one.
    const int hot = g.pointed.image >= 0 ? g.pointed.image : g.highlighted.image;
    auto copyRect = [&](int image, int l, int t, int r, int b) {
      if (image >= 0 && r > l && b > t) kit::DrawImageRect(ox + l, oy + t, l, t, r - l, b - t, image, 1, 0);
    };
    // The current set's page button is always drawn highlighted.
    if (g.set >= 0 && g.set < kViewPageButtons && v->pages[g.set].present) {
      const ViewRect& p = v->pages[g.set];
      copyRect(g.highlighted.image, p.left, p.top, p.right, p.bottom);
    }
    // The pointed-at element at full strength, those it left fading.
    for (int id = 1; id < kViewHitIds; ++id) {
      const int f = id == g.hit ? kViewHighlightFadeFrames : g.highlightFade[id];
      if (f <= 0) continue;
      // A fading highlight is drawn at f / kViewHighlightFadeFrames of full strength.
      kit::SetBlendMode(kit::BlendAlpha, f * 255 / kViewHighlightFadeFrames);
      if (id <= kViewSlots) {
        copyRect(hot, v->slotX[id], v->slotY[id], v->slotX[id] + v->thumbW, v->slotY[id] + v->thumbH);
      } else if (id >= 51 && id <= 61) {
        // The viewer's own button, or the common block's track player.
        const ViewRect& own = v->buttons[id - 51];
        const ViewRect& b = own.present ? own : g.file.buttons[id - 51];
        if (b.present) copyRect(hot, b.left, b.top, b.right, b.bottom);
      } else if (id >= 70 && id < 80) {
        const ViewRect& b = g.file.switches[id - 70];
        copyRect(hot, b.left, b.top, b.right, b.bottom);
      } else if (id >= 80) {
        const ViewRect& b = v->pages[id - 80];
        copyRect(hot, b.left, b.top, b.right, b.bottom);
      }
    }
    kit::SetBlendMode(kit::BlendAlpha, 255);
    if (g.caption.image >= 0) kit::DrawImage(ox + v->caption.left, oy + v->caption.top, g.caption.image, 1);
    if (g.track >= 1 && g.track <= static_cast<int>(g.trackTitles.size()) && g.trackTitles[g.track - 1].image >= 0)
      kit::DrawImage(ox + g.file.trackX, oy + g.file.trackY, g.trackTitles[g.track - 1].image, 1);
    // The completion from the digit strip, every frame.
    if (g.perStrip.image >= 0 && v->perX > 0 && (v->type == 0 || v->type == 1) && g.definedCount > 0) {
      // The strip holds the digits 0 to 9 in ten bands; digits draws count digits from the right
      // with leading zeros, e.g. value 7 with count 3 draws "007".
      const int dw = g.perStrip.width, dh = g.perStrip.height / 10;
      auto digits = [&](int value, int count, int x, int y) {
        for (int k = count - 1; k >= 0; --k, value /= 10)
          kit::DrawImageRect(ox + x + k * dw, oy + y, 0, (value % 10) * dh, dw, dh, g.perStrip.image, 1, 0);
      };
      if (!v->perM) {
        digits(g.seenCount * 100 / g.definedCount, 3, v->perX, v->perY);
      } else {
        // With PER_MPOS both counts get as many digits as the total has, e.g. 120 defined gives
        // three digits for both.
        const int count = std::clamp(g.definedCount >= 1000 ? 4 : g.definedCount >= 100 ? 3 : g.definedCount >= 10 ? 2 : 1, 1, 4);
        digits(g.seenCount, count, v->perX, v->perY);
        digits(g.definedCount, count, v->perMX, v->perMY);
      }
    }
  }
  PictureShow& sh = g.show;
  if (sh.active && sh.picture.image >= 0) {
    int l, t, r, b;
    ShowRect(sh, &l, &t, &r, &b);
    // The picture grows from its slot's thumbnail rect to its place, grow / kViewShowGrowFrames of
    // the way each frame.
    if (sh.grow < kViewShowGrowFrames) {
      // From the slot to its place, in sixteenths.
      int sx, sy, sw, shh;
      SlotRect(sh.slot, &sx, &sy, &sw, &shh);
      const int k = sh.grow, n = kViewShowGrowFrames;
      l = sx + (l - sx) * k / n;
      t = sy + (t - sy) * k / n;
      r = sx + sw + (r - sx - sw) * k / n;
      b = sy + shh + (b - sy - shh) * k / n;
    }
    kit::DrawImageStretched(ox + l, oy + t, ox + r, oy + b, sh.picture.image, 1);
  }
}

// ---- The message file -----------------------------------------------------------

bool ShowMessageFile(bool checkOnly) {
  // With checkOnly it returns false unless the file's time stamp is newer than the recorded one,
  // or, with no stamp, unless the recorded stamp is other than -1; otherwise it reads the file, or
  // uses help text when it is missing, and lays the lines out in the text window.
  ViewState& g = gView;
  const std::string name = kit::Sjis("メッセージ.txt");
  const int64_t stamp = kit::FileModifiedNs(kit::ResolveGamePath(name));
  // Every frame asks; the file is read and the window laid out again only
  // when its time stamp changed.
  if (checkOnly && (stamp >= 0 ? stamp <= g.messageStamp : g.messageStamp == -1)) return false;
  std::vector<uint8_t> bytes;
  const bool found = stamp >= 0 && kit::ReadGameFile(name, &bytes);
  std::vector<std::string> lines;
  std::string plate;
  if (found) {
    std::string line;
    // The loop runs one past the end to flush the last line; CR is dropped, and a final newline
    // adds no empty line, e.g. "A\r\nB\n" gives "A" and "B".
    for (size_t i = 0; i <= bytes.size(); ++i) {
      if (i < bytes.size() && bytes[i] != '\n') {
        line += static_cast<char>(bytes[i]);
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (i < bytes.size() || !line.empty()) lines.push_back(line);
      line.clear();
    }
    // The file's first line is the speaker plate, a full-width space when it is blank; the rest
    // become the window's lines.
    plate = lines.empty() || lines[0].empty() ? kit::Sjis("　") : lines[0];
    if (!lines.empty()) lines.erase(lines.begin());
    g.messageStamp = stamp;
  } else {
    plate = kit::Sjis("メッセージ機能の説明");
    lines = {kit::Sjis("インストールフォルダに以下のファイルを作成すると"), kit::Sjis("『メッセージ．ＴＸＴ 』（拡張子は半角）"),
             kit::Sjis("その内容が表示されます。")};
    // A file there that cannot be read is not read again until it changes.
    g.messageStamp = stamp;
  }
  // The text colour comes from system register 30.
  const uint32_t colour = static_cast<uint32_t>(S(30));
  LayoutLines(colour, lines);
  SetSpeakerName(plate, colour);
  return true;
}

// ---- Recollection -------------------------------------------------------------------

int StartRecollection(const std::string& target, bool fromGallery) {
  // "SCRIPT.LABEL" jumps to "SCRIPT:LABEL" and a name without a dot to the script alone; 1 is
  // returned for an empty script or a failed jump, with the play mode put back.
  std::string script = target, label;
  const size_t dot = target.find('.');
  if (dot != std::string::npos) {
    script = target.substr(0, dot);
    label = target.substr(dot + 1);
  }
  if (script.empty()) return 1;
  // The block depth before the viewer closes is what EndRecollection restores.
  const int blockDepth = gScript.blockDepth;
  if (fromGallery) {
    // The viewer goes first, and the slot 0 script is back at the VIEWER
    // command's resume position so that the call returns there.
    gPage.backlogCount = 0;
    const std::string resumeScript = gView.script;
    const int resume = gView.position;
    CloseViewer();
    gView.script = resumeScript;
    gView.position = resume;
    gScript.position[0] = resume;
  }
  const int savedMode = S(sreg::kPlayMode);
  // Play mode 2 marks a replay; AskEndRecollection only acts while it is set.
  S(sreg::kPlayMode) = 2;
  if (JumpToScript(label.empty() ? script : script + ":" + label, 1) != 0) {
    S(sreg::kPlayMode) = savedMode;
    return 1;
  }
  if (fromGallery) {
    gView.replayFromGallery = 1;
    gView.replayBlockDepth = blockDepth;
  } else {
    gPage.backlogCount = 0;
    FadeOutMusic(500);
  }
  S(14) = 0;
  SetBackground("S000", 3);
  if (gGlobal.screenModeSetting == 0) {
    // Under the top-level "Exit" the window menu is built with; an item
    // under a parent that is not there would never show.
    const std::string parent = "Exit";
    kit::AddMenuItem(&parent, kit::Sjis("回想終了"));
  }
  S(0) = 2;
  UpdateMenuItems(0);
  gGamemain.gameState = gstate::kRunning;
  gGamemain.waitKind = waitkind::kNone;
  return 0;
}

// Empties the call stack, then either rebuilds the gallery state (script, block depth, resume
// position) and reopens the same viewer, or ends the replay and opens the selection tree.
void EndRecollection() {
  gScript.callDepth = 0;
  for (CallLevel& level : gScript.callStack) level = CallLevel{};
  S(sreg::kCallDepth) = 0;
  gGamemain.gameState = gstate::kRunning;
  if (gGlobal.screenModeSetting == 0) kit::RemoveMenuItem(kit::Sjis("回想終了"));
  ClosePage();
  if (gView.replayFromGallery) {
    gView.replayFromGallery = 0;
    S(sreg::kPlayMode) = 0;
    SetBackground("S000", 0);
    ClearSprites(1);
    gGamemain.skipMode = 0;
    gGamemain.autoMode = 0;
    S(sreg::kSkip) = 0;
    JumpToScript(gView.script, 0);
    gScript.blockDepth = gView.replayBlockDepth;
    S(sreg::kBlockDepth) = gView.replayBlockDepth;
    gScript.position[0] = gView.position;
    gGamemain.waitKind = waitkind::kNone;
    S(14) = 0;
    // The viewer reopens on the set it was left at, through lastSet.
    OpenViewer(gView.number, gView.position);
    return;
  }
  // The replay is over here too: a story that goes on after the tree must
  // not end at its next JMP as a replay would.
  S(sreg::kPlayMode) = 0;
  gGamemain.skipMode = 0;
  gGamemain.autoMode = 0;
  S(sreg::kSkip) = 0;
  OpenSelectionTree("CONTINUE");
}

// Outside a replay nothing is asked.
void AskEndRecollection() {
  if (S(sreg::kPlayMode) != 2) return;
  ShowConfirm(ConfirmText(8), 8);
}

// ---- Script commands -----------------------------------------------------------

void ViewerCommand(int n, int resumePosition) { OpenViewer(n, resumePosition); }

void GraEntryCommand(const std::string& name) { MarkImageSeen(name); }

// System data is written only when the range was found and changed.
void SeenFlagCommand(int set, const std::string& first, const std::string& last) {
  if (SetSeenRange(first, last, set != 0)) RequestSystemDataWrite();
}

void UnlockWholeGallery() {
  UnlockAllScenes();
  RequestSystemDataWrite();
}

// Frees the pictures before the state is replaced, since the fresh state would otherwise lose the
// handles.
void ResetView() {
  FreeViewerImages();
  gView = ViewState{};
}
