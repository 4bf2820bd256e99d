// The picture cache and the background, overlay and rule-image layers.
// Sprites, objects and the face are in graph_sprites.cpp.
#include "graphics/graph.h"

#include <algorithm>
#include <cstring>

#include "archive/file.h"
#include "graphics/makescr.h"
#include "graphics/manpu.h"
#include "graphics/mmx.h"
#include "platform/movie.h"
#include "graphics/rules.h"
#include "interpreter/script.h"
#include "interpreter/step.h"
#include "platform/kit.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"

// The one graphics state that every function here reads and writes; ResetGraph replaces it
// wholesale but carries the hooks over.
GraphState gGraph;

namespace {

using namespace sreg_graph;


const char kMissingTail[] = " \x82\xAA\x82\xC8\x82\xA2";  // " がない"

// Installed by ResetGraph as the loadPicture hook whenever no loader hook has been set.
int DefaultLoader(const std::string& name) { return LoadImage(name); }

// The rule tables built at start-up from "_sprset" and "_bgset".
int DefaultRuleLines(int list, const std::string& name, std::vector<std::string>* lines) {
  // Returns 1 when FindRule has no such entry, otherwise 0 with the entry's lines; RuleLines falls
  // back to this only when no ruleLines hook is set.
  const int index = FindRule(list, name);
  if (index < 0) return 1;
  *lines = RuleImageLines(list, index, 1 << 20);
  return 0;
}

// Goes straight to the loader hook, past the picture cache, so the caller owns the soft image it
// gets.
int LoadDirect(const std::string& name) { return LoadPictureDirect(name); }

// The whole rule line goes into the graphics error; only the picture name is reported as a missing
// resource, e.g. "BG01,10,20" gives "BG01", and a name without a comma is kept whole since find
// yields npos.
void ReportMissing(const std::string& name) {
  ReportGraphicsError("GRA:" + name + kMissingTail);
  // A rule line names its picture before the first ",".
  ReportMissingResource("picture", name.substr(0, name.find(',')));
}

// Deletes every soft image in the ring and empties it; count, cursor and the KB total all go back
// to 0.
void FreeImageCache() {
  ImageCacheState& c = gGraph.cache;
  for (int i = 0; i < kImageCacheEntries; ++i) {
    if (c.soft[i] >= 0) kit::DeleteSoftImage(c.soft[i]);
    c.soft[i] = -1;
    c.name[i].clear();
    c.sizeKB[i] = c.width[i] = c.height[i] = 0;
  }
  c.count = c.cursor = c.totalKB = 0;
}

// Shifts the later entries down one place, so entries 0..count-1 stay filled; the cursor is
// clamped so that, e.g., with count 5 and cursor 5, removing entry 2 leaves count 4 and cursor 4,
// and the next insert appends.
void RemoveCacheEntry(int at) {
  ImageCacheState& c = gGraph.cache;
  if (c.soft[at] >= 0) kit::DeleteSoftImage(c.soft[at]);
  c.totalKB -= c.sizeKB[at];
  for (int i = at; i + 1 < c.count; ++i) {
    c.name[i] = std::move(c.name[i + 1]);
    c.soft[i] = c.soft[i + 1];
    c.sizeKB[i] = c.sizeKB[i + 1];
    c.width[i] = c.width[i + 1];
    c.height[i] = c.height[i + 1];
  }
  --c.count;
  c.name[c.count].clear();
  c.soft[c.count] = -1;
  c.sizeKB[c.count] = c.width[c.count] = c.height[c.count] = 0;
  c.cursor = std::min(c.cursor, c.count);
}

// Colour effect S15: mode in bits 24..26, then R, G, B multipliers.
void ApplyColourEffect(uint32_t* px, size_t n, int32_t effect) {
  // Example: effect 0x00FF8040 is mode 0 with R=255, G=128, B=64; a grey pixel of 200 becomes
  // r=199, g=100, b=50. Mode 1 multiplies the colours without greying them; modes 2..7 leave the
  // pixels untouched. Alpha is always kept, and since a multiplier tops out at 255, even full
  // strength darkens slightly.
  const uint32_t mode = (static_cast<uint32_t>(effect) >> 24) & 7;
  const uint32_t R = (effect >> 16) & 0xFF, G = (effect >> 8) & 0xFF, B = effect & 0xFF;
  if (mode > 1) return;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t p = px[i];
    uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
    if (mode == 0) b = g = r = (b + g + r) / 3;
    px[i] = (p & 0xFF000000u) | ((r * R >> 8) << 16) | ((g * G >> 8) << 8) | (b * B >> 8);
  }
}

// A 4- or 5-character name starting with S is a plain colour: SetBackground reads digits 1..3, and
// SetOverlay also needs the fifth character, which it uses as alpha.
bool IsColourBackgroundName(const std::string& n) { return n.size() >= 4 && n.size() <= 5 && n[0] == 'S'; }

// Image line "image" or "image,x,y".
struct ImageLine {
  std::string image;
  int x = 0, y = 0;
};

// Splits "image,x,y" into the upper-cased picture name and the two numbers from fields 1 and 2.
ImageLine ParseImageLine(const std::string& line) {
  ImageLine out;
  out.image = UpperAscii(TextField(line, 0));
  out.x = FieldNumber(line, 1);
  out.y = FieldNumber(line, 2);
  return out;
}

// The non-empty image lines of a rule entry, or false when it is missing.
bool RuleEntry(int list, const std::string& name, std::vector<std::string>* lines) {
  // Empty lines are dropped, so lines[0] is the base picture whenever this returns true.
  lines->clear();
  if (RuleLines(list, name, lines) != 0) return false;
  lines->erase(std::remove_if(lines->begin(), lines->end(), [](const std::string& l) { return l.empty(); }),
               lines->end());
  return !lines->empty();
}

// Only the kit image is deleted; the soft image belongs to the picture cache that LoadCachedImage
// filled.
void FreeCachedPicture(CachedPicture& e) {
  if (e.image >= 0) kit::DeleteImage(e.image);
  e = CachedPicture{};
}

// Whether a sprite on screen draws body entry i.
bool BodyDrawn(int i) {
  // A negative spriteCount means every slot is checked; otherwise at most kRuleModeSprites are.
  // Only a slot's first image counts as drawing a body.
  const int shown = gGraph.spriteCount < 0 ? kSpriteSlots : std::min(gGraph.spriteCount, kRuleModeSprites);
  for (int q = 0; q < shown; ++q) {
    const SpriteSlot& slot = gGraph.sprites[q];
    if (slot.imageCount > 0 && slot.images[0] == i) return true;
  }
  return false;
}

// The shared lookup of the background part and body caches: age every
// entry, find the name (age 10), or load into the youngest entry. With
// `drawn`, an entry that something on screen still draws neither ages out
// nor takes the new picture (several CHAR commands within one frame would
// otherwise swap an earlier character's picture).
int AgedLookup(CachedPicture* entries, int n, const std::string& rawName, bool (*drawn)(int) = nullptr) {
  // An empty name frees every entry and returns -1.
  const std::string name = UpperAscii(rawName);
  if (name.empty()) {
    ClearPictureCache(entries, n);
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    // Each call ages every live entry by one. An entry reaching 0 is freed, unless it is still
    // drawn: then it is held at age 1, so it comes up for expiry again on the next call.
    if (entries[i].age != 0 && --entries[i].age == 0) {
      if (drawn && drawn(i)) entries[i].age = 1;
      else FreeCachedPicture(entries[i]);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (entries[i].age != 0 && entries[i].name == name) {
      // A hit is refreshed to age 10, so an entry that goes unasked for ten lookups expires.
      entries[i].age = 10;
      return i;
    }
  }
  // The lowest age wins, so free entries (age 0) are used first; e.g. ages 0, 7, 3 pick entry 0,
  // and ages 5, 7, 3 pick entry 2.
  int pick = -1;
  for (int i = 0; i < n; ++i) {
    if (drawn && drawn(i)) continue;
    if (pick < 0 || entries[i].age < entries[pick].age) pick = i;
  }
  if (pick < 0) {
    // Everything is on screen: the youngest entry gives way after all.
    pick = 0;
    for (int i = 1; i < n; ++i) {
      if (entries[i].age < entries[pick].age) pick = i;
    }
  }
  CachedPicture& e = entries[pick];
  // The chosen entry is emptied before the load, so on failure it stays free and -1 is returned.
  FreeCachedPicture(e);
  int w = 0, h = 0;
  const int soft = LoadCachedImage(name, &w, &h);
  if (soft < 0) return -1;
  e.name = name;
  e.soft = soft;
  e.image = kit::CreateImageFromSoftImage(soft);
  e.width = w;
  e.height = h;
  e.age = 10;
  return pick;
}

void FreeZoomSource(ZoomSource& z) {
  if (z.soft >= 0) kit::DeleteSoftImage(z.soft);
  z = ZoomSource{};
}


// SoftWidth and SoftHeight read one side of a soft image; they give 0 if the size query leaves it
// unset.
int SoftWidth(int soft) {
  int w = 0;
  kit::GetSoftImageSize(soft, &w, nullptr);
  return w;
}

int SoftHeight(int soft) {
  int h = 0;
  kit::GetSoftImageSize(soft, nullptr, &h);
  return h;
}

// While zooming, a new background replaces only the zoom source. False
// when the background command should go on as without a zoom.
bool ReplaceZoomSource(const std::string& name, int transition, bool* ended) {
  // Returns true with ended set when the command is finished here (SetBackground then stops), or
  // false to let SetBackground carry on as if no zoom were running. The old zoom kit image is
  // always dropped first and made again at the end.
  BackgroundLayer& bg = gGraph.bg;
  *ended = false;
  if (bg.zoomImage >= 0) kit::DeleteImage(bg.zoomImage);
  bg.zoomImage = -1;
  // A colour background ends the zoom and is drawn normally.
  if (IsColourBackgroundName(name)) {
    ResetZoom();
    return false;
  }
  // name is never empty here, since SetBackground returns early on an empty name.
  if (name[0] == '#') {
    std::vector<std::string> lines;
    // A missing rule entry is reported, and the command ends with the picture unchanged.
    if (!RuleEntry(1, name, &lines)) {
      ReportMissing(name);
      *ended = true;
      return true;
    }
    const ImageLine base = ParseImageLine(lines[0]);
    // With no zoom picture yet, the base is loaded directly to give one; if that fails, the
    // background falls back to its normal path.
    if (bg.zoomSoft < 0) {
      bg.zoomSoft = LoadDirect(base.image);
      if (bg.zoomSoft < 0) return false;
    }
    ZoomSource* z = gGraph.zoomSources;
    int found = -1;
    // Searches the recent zoom sources for the base picture so that a repeat does not reload it.
    for (int j = 0; j < kZoomSources; ++j) {
      if (z[j].soft >= 0 && z[j].name == base.image) found = j;
    }
    if (found >= 0) {
      CopyImageAt(bg.zoomSoft, 0, 0, z[found].soft);
      S(kZoomWidth) = z[found].width;
      S(kZoomHeight) = z[found].height;
      // A hit moves to the front, so slot 0 always holds the source last used.
      std::swap(z[found], z[0]);
    } else {
      // On a miss the oldest source, in the last slot, is freed, the rest move down one, and the
      // new base is loaded into slot 0.
      FreeZoomSource(z[kZoomSources - 1]);
      for (int j = kZoomSources - 1; j > 0; --j) z[j] = z[j - 1];
      z[0] = ZoomSource{};
      z[0].soft = LoadDirect(base.image);
      if (z[0].soft >= 0) {
        z[0].name = base.image;
        z[0].width = SoftWidth(z[0].soft);
        z[0].height = SoftHeight(z[0].soft);
        // When the size matches, the existing zoom picture is overwritten in place; otherwise it
        // is replaced by an opaque copy of the new size.
        if (z[0].width == S(kZoomWidth) && z[0].height == S(kZoomHeight)) {
          CopyImageAt(bg.zoomSoft, 0, 0, z[0].soft);
        } else {
          kit::DeleteSoftImage(bg.zoomSoft);
          bg.zoomSoft = CopyToOpaqueImage(z[0].soft);
        }
        S(kZoomWidth) = z[0].width;
        S(kZoomHeight) = z[0].height;
      }
    }
    // Up to nine part lines after the base are pasted with alpha from the picture cache; missing
    // parts are skipped silently here.
    for (size_t k = 1; k < lines.size() && k < 10; ++k) {
      const ImageLine part = ParseImageLine(lines[k]);
      const int soft = LoadCachedImage(part.image);
      if (soft >= 0) PasteWithAlpha(bg.zoomSoft, part.x, part.y, soft);
    }
  } else {
    // A plain name replaces the zoom picture; if it fails to load, the existing zoom picture is
    // kept when there is one.
    const int soft = LoadDirect(name);
    if (soft < 0) {
      if (bg.zoomSoft < 0) return false;
    } else {
      if (bg.zoomSoft >= 0) kit::DeleteSoftImage(bg.zoomSoft);
      bg.zoomSoft = soft;
      S(kZoomWidth) = SoftWidth(soft);
      S(kZoomHeight) = SoftHeight(soft);
    }
  }
  // The kit image is always made again from zoomSoft, because it was deleted at the top.
  bg.zoomImage = kit::CreateImageFromSoftImage(bg.zoomSoft);
  if (transition >= 0) BeginTransition(transition);
  *ended = true;
  return true;
}

// bg.image always mirrors bg.soft; with no soft image it becomes -1.
void RemakeBackgroundImage() {
  BackgroundLayer& bg = gGraph.bg;
  if (bg.image >= 0) kit::DeleteImage(bg.image);
  bg.image = bg.soft >= 0 ? kit::CreateImageFromSoftImage(bg.soft) : -1;
}

}  // namespace

// ---- Variables and hooks -------------------------------------------------------

int RuleLines(int list, const std::string& name, std::vector<std::string>* lines) {
  // The hook, when set, takes over rule lookups entirely (e.g. for tests).
  return gGraph.hooks.ruleLines ? gGraph.hooks.ruleLines(list, name, lines) : DefaultRuleLines(list, name, lines);
}

int LoadPictureDirect(const std::string& name) {
  return gGraph.hooks.loadPicture ? gGraph.hooks.loadPicture(name) : LoadImage(name);
}

// The same skip as the text, SLEEP and the voices see: the skip switch or a
// held Ctrl (S8 mirrors only the switch).
bool SkipMode() { return Skipping(); }

// The text is kept in lastReport before being passed to the report hook, or to the script error
// report when no hook is set.
void ReportGraphicsError(const std::string& sjisText) {
  gGraph.lastReport = sjisText;
  if (gGraph.hooks.report) gGraph.hooks.report(sjisText);
  else ReportScriptError(1, sjisText);
}

// Falls back to 640x480 until the global screen size is set.
int ScreenW() { return gGlobal.screenWidth > 0 ? gGlobal.screenWidth : 640; }
int ScreenH() { return gGlobal.screenHeight > 0 ? gGlobal.screenHeight : 480; }

// One hex digit scaled by 16: '0' gives 0, 'A' gives 160, 'F' gives 240; anything else, lowercase
// included, gives 255. E.g. "SF80" gives the colour 0xFFF08000.
int ColourDigit(char c) {
  if (c >= '0' && c <= '9') return (c - '0') * 16;
  if (c >= 'A' && c <= 'F') return (c - 'A' + 10) * 16;
  return 255;
}

// ---- Picture cache ----------------------------------------------------------------

int ImageCacheBudgetKB() { return G(64) != 0 ? kImageCacheLowMemoryKB : kImageCacheBudgetKB; }

int LoadCachedImage(const std::string& rawName, int* width, int* height) {
  ImageCacheState& c = gGraph.cache;
  const int32_t colour = S(kColourEffect), negative = S(kNegative);
  // A change of colour effect or negative makes every cached pixel stale, so this cache and the
  // three picture caches built on it are all emptied.
  if (colour != c.lastColourEffect || negative != c.lastNegative) {
    c.lastColourEffect = colour;
    c.lastNegative = negative;
    FreeImageCache();
    ClearPictureCache(gGraph.bodies, kBodyCacheEntries);
    ClearPictureCache(gGraph.parts, kPartCacheEntries);
    ClearPictureCache(gGraph.bgParts, kBackgroundPartCacheEntries);
  }
  const std::string name = UpperAscii(rawName);
  // An empty name empties the cache and returns -1.
  if (name.empty()) {
    FreeImageCache();
    return -1;
  }
  // Pictures stored under an effect carry the name "$$$$$", so they never match here.
  if (colour == 0 || negative != 0) {
    for (int i = 0; i < c.count; ++i) {
      if (c.name[i] == name) {
        if (width) *width = c.width[i];
        if (height) *height = c.height[i];
        return c.soft[i];
      }
    }
  }
  // Entries are evicted at the cursor (or at 0 when the cursor has run past the end) until the
  // total is within budget and a slot is free.
  while (c.count > 0 && (c.totalKB > ImageCacheBudgetKB() || c.count >= kImageCacheEntries)) {
    RemoveCacheEntry(c.cursor >= c.count ? 0 : c.cursor);
  }
  const int soft = LoadDirect(name);
  int w = 0, h = 0;
  uint32_t* px = soft >= 0 ? kit::SoftImagePixels(soft) : nullptr;
  // On any load failure, nothing is inserted, the name is reported, and -1 is returned.
  if (!px || kit::GetSoftImageSize(soft, &w, &h) != 0) {
    if (soft >= 0) kit::DeleteSoftImage(soft);
    ReportMissing(name);
    return -1;
  }
  std::string stored = name;
  if (colour != 0) {
    ApplyColourEffect(px, static_cast<size_t>(w) * h, colour);
    stored = "$$$$$";  // an effect result is never found again
  }
  if (negative != 0) {
    // An odd negative value inverts RGB and keeps alpha; an even nonzero value only keeps the
    // result from being found again.
    if (negative & 1) {
      for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) px[i] ^= 0x00FFFFFFu;
    }
    stored = "$$$$$";
  }
  // Inserts at the cursor: it overwrites the entry there, or appends when the cursor equals count.
  const int at = c.cursor;
  if (c.soft[at] >= 0) {
    kit::DeleteSoftImage(c.soft[at]);
    c.totalKB -= c.sizeKB[at];
  }
  c.name[at] = stored;
  c.soft[at] = soft;
  // Size in KB at 4 bytes per pixel: 640x480 gives 1228800 bytes, or 1200 KB.
  c.sizeKB[at] = static_cast<int>(static_cast<int64_t>(w) * h * 4 >> 10);
  c.width[at] = w;
  c.height[at] = h;
  c.totalKB += c.sizeKB[at];
  if (at == c.count) ++c.count;
  // The returned soft image stays owned by the cache, which deletes it on a later eviction;
  // callers keep it only as long as the entry lasts.
  if (++c.cursor >= kImageCacheEntries) c.cursor = 0;
  if (width) *width = w;
  if (height) *height = h;
  return soft;
}

// Frees only the kit images; the soft images stay with the picture cache.
void ClearPictureCache(CachedPicture* entries, int count) {
  for (int i = 0; i < count; ++i) FreeCachedPicture(entries[i]);
}

// Background parts age without a drawn check; bodies pass BodyDrawn, so a body on screen is
// neither expired nor replaced.
int LookupBackgroundPart(const std::string& name) { return AgedLookup(gGraph.bgParts, kBackgroundPartCacheEntries, name); }
int LookupBody(const std::string& name) { return AgedLookup(gGraph.bodies, kBodyCacheEntries, name, BodyDrawn); }

// Another policy than AgedLookup: entries live 39 lookups and must have a free slot (age 0) before
// the name is even matched; with none free, the engine error is reported and -1 is returned.
int LookupPart(const std::string& rawName) {
  CachedPicture* e = gGraph.parts;
  const std::string name = UpperAscii(rawName);
  if (name.empty()) {
    // An empty name frees every live part entry.
    for (int i = 0; i < kPartCacheEntries; ++i) {
      if (e[i].age != 0) FreeCachedPicture(e[i]);
    }
    return -1;
  }
  for (int i = 0; i < kPartCacheEntries; ++i) {
    if (e[i].age != 0 && --e[i].age == 0) FreeCachedPicture(e[i]);
  }
  int free = -1;
  for (int i = 0; i < kPartCacheEntries && free < 0; ++i) {
    if (e[i].age == 0) free = i;
  }
  if (free < 0) {
    ReportGraphicsError("\x83\x47\x83\x93\x83\x57\x83\x93\x82\xCC\x90\xDD\x8C\x76\x83\x7E\x83\x58");  // エンジンの設計ミス
    return -1;
  }
  for (int i = 0; i < kPartCacheEntries; ++i) {
    if (e[i].age != 0 && e[i].name == name) {
      e[i].age = 39;
      return i;
    }
  }
  int w = 0, h = 0;
  const int soft = LoadCachedImage(name, &w, &h);
  if (soft < 0) return -1;
  FreeCachedPicture(e[free]);
  e[free].name = name;
  e[free].soft = soft;
  e[free].image = kit::CreateImageFromSoftImage(soft);
  e[free].width = w;
  e[free].height = h;
  e[free].age = 39;
  return free;
}

// ---- Background ---------------------------------------------------------------------

void ResetZoom() {
  // Frees the zoom picture, its kit image and all remembered sources, and zeroes steps, state,
  // factor and centre; the targets and step sizes are left as they are.
  BackgroundLayer& bg = gGraph.bg;
  if (bg.zoomSoft >= 0) kit::DeleteSoftImage(bg.zoomSoft);
  if (bg.zoomImage >= 0) kit::DeleteImage(bg.zoomImage);
  bg.zoomSoft = bg.zoomImage = -1;
  for (ZoomSource& z : gGraph.zoomSources) FreeZoomSource(z);
  S(kZoomSteps) = S(kZoomState) = S(kZoomFactor) = 0;
  S(kZoomCentreX) = S(kZoomCentreY) = 0;
}

void SetBackground(const std::string& rawName, int transition) {
  BackgroundLayer& bg = gGraph.bg;
  const std::string name = UpperAscii(rawName);
  // The name is stored even when empty, so a rebuild restores exactly what was last asked for.
  bg.name = name;
  if (name.empty()) return;
  if (bg.colourSoft >= 0) kit::DeleteSoftImage(bg.colourSoft);
  bg.colourSoft = -1;
  if (gGraph.hooks.markSeen) gGraph.hooks.markSeen(name);
  // Zoom state 4 is a background movie; stopping it sets the state back to 0.
  if (S(kZoomState) == 4) SetBackgroundMovie("");
  // Zoom state 2 is an active zoom: a new picture may only replace the zoom source.
  if (S(kZoomState) == 2) {
    bool ended = false;
    if (ReplaceZoomSource(name, transition, &ended) && ended) return;
  }

  // The parts are rebuilt from scratch below; a '#' entry that stops at a missing part keeps the
  // parts placed before it.
  bg.partCount = 0;
  if (IsColourBackgroundName(name)) {
    const int w = ScreenW(), h = ScreenH();
    const int soft = kit::CreateOpaqueSoftImage(w, h);
    // Opaque colour from digits 1..3 of the name; e.g. "S0F0" gives 0xFF00F000.
    const uint32_t colour = 0xFF000000u | ColourDigit(name[1]) << 16 | ColourDigit(name[2]) << 8 | ColourDigit(name[3]);
    if (uint32_t* px = kit::SoftImagePixels(soft)) std::fill(px, px + static_cast<size_t>(w) * h, colour);
    bg.colourSoft = soft;
    if (soft != bg.soft) {
      bg.soft = soft;
      ClearPictureCache(gGraph.bgParts, kBackgroundPartCacheEntries);
      RemakeBackgroundImage();
    }
    bg.width = w;
    bg.height = h;
  } else if (name[0] == '#') {
    std::vector<std::string> lines;
    if (!RuleEntry(1, name, &lines)) {
      ReportMissing(name);
      return;
    }
    int w = 0, h = 0;
    const ImageLine base = ParseImageLine(lines[0]);
    const int soft = LoadCachedImage(base.image, &w, &h);
    if (soft < 0) {
      ReportMissing(lines[0]);
      return;
    }
    // With an effect on, the remake is forced, since the cached picture was made under that
    // effect.
    if (soft != bg.soft || S(kColourEffect) != 0 || S(kNegative) != 0) {
      bg.soft = soft;
      RemakeBackgroundImage();
    }
    bg.width = w;
    bg.height = h;
    // Up to nine parts; each one's position is stored both on its cache entry and in the layer's
    // part list.
    for (size_t k = 1; k < lines.size() && k < 10; ++k) {
      const ImageLine line = ParseImageLine(lines[k]);
      const int index = LookupBackgroundPart(line.image);
      if (index < 0) {
        ReportMissing(lines[k]);
        return;
      }
      gGraph.bgParts[index].x = line.x;
      gGraph.bgParts[index].y = line.y;
      bg.partX[bg.partCount] = line.x;
      bg.partY[bg.partCount] = line.y;
      bg.partIndex[bg.partCount++] = index;
    }
  } else {
    int w = 0, h = 0;
    const int soft = LoadCachedImage(name, &w, &h);
    // A missing picture leaves bg.soft and bg.image at -1, and the size at 0.
    if (soft != bg.soft || soft < 0) {
      bg.soft = soft;
      ClearPictureCache(gGraph.bgParts, kBackgroundPartCacheEntries);
      RemakeBackgroundImage();
    }
    bg.width = w;
    bg.height = h;
    // A missing picture while zooming sets state 3, which ResetZoom ends below.
    if (soft < 0 && S(kZoomState) != 0) S(kZoomState) = 3;
  }

  const int zoom = S(kZoomState);
  // State 1 (armed by SetBackgroundZoom with no duration) or 2 becomes an active zoom over this
  // background.
  if (zoom == 1 || zoom == 2) {
    S(kZoomState) = 2;
    if (S(kZoomCentreX) == 0 && S(kZoomCentreY) == 0) {
      // An unset centre defaults to the middle in 1/256 units: 640 wide gives 320<<8 = 81920.
      S(kZoomCentreX) = (bg.width / 2) << 8;
      S(kZoomCentreY) = (bg.height / 2) << 8;
    }
    S(kZoomWidth) = bg.width;
    S(kZoomHeight) = bg.height;
    S(kZoomSteps) = 0;
    if (bg.zoomSoft >= 0) kit::DeleteSoftImage(bg.zoomSoft);
    if (bg.zoomImage >= 0) kit::DeleteImage(bg.zoomImage);
    bg.zoomSoft = bg.zoomImage = -1;
    if (bg.soft >= 0) {
      // The zoom picture is an opaque copy with the parts pasted on; zoomSources[0] keeps the bare
      // base, named by its picture (the rule's first line for '#'), so that ReplaceZoomSource can
      // reuse it.
      bg.zoomSoft = CopyToOpaqueImage(bg.soft);
      ZoomSource& first = gGraph.zoomSources[0];
      FreeZoomSource(first);
      first.soft = CopyToOpaqueImage(bg.soft);
      first.name = name[0] == '#' ? "" : name;
      first.width = bg.width;
      first.height = bg.height;
      if (name[0] == '#') {
        std::vector<std::string> lines;
        if (RuleEntry(1, name, &lines)) first.name = ParseImageLine(lines[0]).image;
      }
      for (int i = 0; i < bg.partCount; ++i) {
        const CachedPicture& part = gGraph.bgParts[bg.partIndex[i]];
        PasteWithAlpha(bg.zoomSoft, bg.partX[i], bg.partY[i], part.soft);
      }
      bg.zoomImage = kit::CreateImageFromSoftImage(bg.zoomSoft);
    }
  } else if (zoom == 3) {
    ResetZoom();
  }
  if (transition >= 0) BeginTransition(transition);
}

void SetBackgroundZoom(int factor, int durationMs, int x, int y) {
  int32_t& state = S(kZoomState);
  // Factor 0 asks for the zoom to end: state 3 lets the next SetBackground reset it, and the
  // sources are freed at once.
  if (factor == 0) {
    if (state != 0) state = 3;
    for (ZoomSource& z : gGraph.zoomSources) FreeZoomSource(z);
    return;
  }
  // No duration while not zooming: centre, target and factor are set at once and the zoom is armed
  // (state 1) for the next background.
  if (durationMs == 0 && state != 2) {
    S(kZoomCentreX) = S(kZoomTargetX) = x << 8;
    S(kZoomCentreY) = S(kZoomTargetY) = y << 8;
    S(kZoomFactor) = factor << 8;
    state = 1;
    return;
  }
  // With an active zoom, 0,0 keeps the current centre.
  if (x == 0 && y == 0 && state == 2) {
    x = S(kZoomCentreX) >> 8;
    y = S(kZoomCentreY) >> 8;
  }
  // An animation still running jumps to its target first, so the new one starts from there.
  if (S(kZoomSteps) > 0) {
    S(kZoomCentreX) = S(kZoomTargetX);
    S(kZoomCentreY) = S(kZoomTargetY);
  }
  const int rate = S(kRefreshRate) > 0 ? S(kRefreshRate) : 60;
  // At the default 60 Hz the period is 16 ms, so 1000 ms gives 62 steps.
  const int period = std::max(1000 / rate, 1);
  const int steps = durationMs / period;
  S(kZoomTargetX) = x << 8;
  S(kZoomTargetY) = y << 8;
  if (!SkipMode() && steps > 1) {
    // Per-step deltas in 1/256 units: moving from centre 320 to x=420 over 62 steps gives
    // (107520-81920)/62 = 412 each.
    S(kZoomStepX) = (x * 256 - S(kZoomCentreX)) / steps;
    S(kZoomStepY) = (y * 256 - S(kZoomCentreY)) / steps;
    S(kZoomStepFactor) = (factor * 256 - S(kZoomFactor)) / steps;
    S(kZoomSteps) = steps;
    return;
  }
  // In skip mode, or with at most one step, the zoom lands on its values at once.
  S(kZoomCentreX) = x << 8;
  S(kZoomCentreY) = y << 8;
  S(kZoomFactor) = factor << 8;
  S(kZoomSteps) = 0;
}

void SetBackgroundMovie(const std::string& name) {
  BackgroundLayer& bg = gGraph.bg;
  // Stopping a movie also clears the zoom state and the no-save flag, and deletes the extracted
  // media.
  if (bg.movie >= 0) {
    kit::DeleteImage(bg.movie);
    bg.movie = -1;
    S(kZoomState) = 0;
    S(kNoSave) = 0;
    DeleteExtractedMedia();
  }
  bg.movieName = UpperAscii(name);
  // An empty name only stops the movie.
  if (bg.movieName.empty()) return;
  bg.movie = OpenMovieImage(bg.movieName);
  if (bg.movie >= 0) {
    // Shown as it plays; the composition restarts a looping one.
    kit::PlayMovieImage(bg.movie, 1, 0);
    // State 4 marks a background movie, and saving stays off while it plays.
    S(kZoomState) = 4;
    S(kNoSave) = 1;
  }
}

void SetOverlay(const std::string& rawName, int transition) {
  OverlayLayer& ov = gGraph.overlay;
  const std::string name = UpperAscii(rawName);
  ov.name = name;
  // An empty name or "OFF" removes the overlay; the name is still stored.
  if (name.empty() || name == "OFF") {
    if (ov.image >= 0) kit::DeleteImage(ov.image);
    ov.image = -1;
  } else if (name.size() == 5 && name[0] == 'S') {
    const int w = ScreenW(), h = ScreenH();
    const int soft = kit::CreateSoftImage(w, h);
    const uint32_t colour = static_cast<uint32_t>(ColourDigit(name[4])) << 24 | ColourDigit(name[1]) << 16 |
                            ColourDigit(name[2]) << 8 | ColourDigit(name[3]);
    if (uint32_t* px = kit::SoftImagePixels(soft)) std::fill(px, px + static_cast<size_t>(w) * h, colour);
    if (ov.image >= 0) kit::DeleteImage(ov.image);
    ov.image = kit::CreateImageFromSoftImage(soft);
    kit::DeleteSoftImage(soft);
  } else {
    const int soft = LoadCachedImage(name);
    // A missing picture leaves the current overlay shown, though the new name is stored.
    if (soft < 0) return;
    if (ov.image >= 0) kit::DeleteImage(ov.image);
    ov.image = kit::CreateImageFromSoftImage(soft);
  }
  if (transition >= 0) BeginTransition(transition);
}

void SetRuleImage(const std::string& rawName) {
  TransitionState& t = gTransition;
  // The previous rule is always dropped first, so an empty or missing name leaves no rule image.
  if (t.ruleSoft >= 0) kit::DeleteSoftImage(t.ruleSoft);
  if (t.ruleImage >= 0) kit::DeleteImage(t.ruleImage);
  t.ruleSoft = t.ruleImage = -1;
  const std::string name = UpperAscii(rawName);
  if (name.empty()) return;
  t.ruleSoft = LoadDirect(name);
  if (t.ruleSoft < 0) {
    ReportMissing(name);
    return;
  }
  t.ruleImage = kit::BlendImageFromSoftImage(t.ruleSoft);
}

void RebuildLayerImages(int restoreScreens) {
  // Far dearer than a step: the frame's step loop counts it so.
  gGamemain.stepWork += kRebuildStepWork;
  // Every kit image handle is invalid from here on.
  kit::DeleteAllImages();
  RemakeMangaImages();
  // Every handle below died with the kit images; forget them before
  // anything is made again.
  BackgroundLayer& bg = gGraph.bg;
  bg.image = bg.zoomImage = -1;
  gGraph.overlay.image = -1;
  gGraph.face.image = gGraph.face.partImage = -1;
  gTransition.capture = -1;
  // The rule and pattern images come back from their soft images, so a
  // rule set by MASK still works after a rebuild.
  gTransition.ruleImage = gTransition.ruleSoft >= 0 ? kit::BlendImageFromSoftImage(gTransition.ruleSoft) : -1;
  gTransition.patternImage =
      gTransition.patternSoft >= 0 ? kit::BlendImageFromSoftImage(gTransition.patternSoft) : -1;
  // The sprites' picture names, to find their pictures again below.
  static CachedPicture oldBodies[kBodyCacheEntries], oldParts[kPartCacheEntries];
  std::copy(gGraph.bodies, gGraph.bodies + kBodyCacheEntries, oldBodies);
  std::copy(gGraph.parts, gGraph.parts + kPartCacheEntries, oldParts);
  for (CachedPicture* cache : {gGraph.bodies, gGraph.parts}) {
    for (int i = 0; i < kBodyCacheEntries; ++i) cache[i] = CachedPicture{};
  }
  for (CachedPicture& e : gGraph.bgParts) e = CachedPicture{};
  for (ObjectSlot& o : gGraph.objects) {
    o.image = -1;
    if (o.name.empty()) continue;
    // Objects are reloaded by name through the picture cache.
    o.soft = LoadCachedImage(o.name);
    o.image = o.soft >= 0 ? kit::CreateImageFromSoftImage(o.soft) : -1;
  }
  if (gGraph.hooks.rebuildOtherImages) gGraph.hooks.rebuildOtherImages(restoreScreens);
  // Without restoreScreens, only the dead handles are forgotten and the layers are not drawn
  // again.
  if (!restoreScreens) return;
  const int state = gGamemain.gameState;
  if (state == gstate::kRunning || state == gstate::kChoice) {
    // The layer's soft image is forgotten too, so that the background's
    // kit image is made again even when the cache still holds the picture.
    bg.soft = -1;
    // Kept aside, since SetBackground may stop the movie and clear movieName.
    const std::string movie = bg.movieName;
    SetBackground(bg.name, -1);
    // Not placed again from their names and presets: a sprite moved, faded
    // or zoomed since (or whose presets a jump has reset) stays as it is.
    RemakeSpriteImages(oldBodies, oldParts);
    // The face and the movie come back only while running, not while a choice is shown.
    SetOverlay(gGraph.overlay.name, -1);
    if (state == gstate::kRunning) {
      if (!gGraph.face.name.empty()) SetFace(gGraph.face.name, -1);
      if (!movie.empty()) {
        // The old handle died with the kit images, so it is dropped rather than deleted.
        bg.movie = -1;
        SetBackgroundMovie(movie);
      }
    }
  }
}

void ClearPictureLayers() {
  BackgroundLayer& bg = gGraph.bg;
  // The movie is stopped before ResetZoom, since stopping it clears the zoom state.
  SetBackgroundMovie("");
  ResetZoom();
  if (bg.image >= 0) kit::DeleteImage(bg.image);
  if (bg.colourSoft >= 0) kit::DeleteSoftImage(bg.colourSoft);
  bg.image = bg.colourSoft = bg.soft = -1;  // the cache keeps its own soft image
  bg.name.clear();
  bg.width = bg.height = bg.partCount = 0;
  ClearPictureCache(gGraph.bgParts, kBackgroundPartCacheEntries);
  SetOverlay("", -1);
  ClearSprites(-1);
  for (std::string& n : gGraph.spriteNames) n.clear();
  // 255 is passed to DeleteObject, and "" to SetFace, to clear their layers.
  DeleteObject(255);
  SetFace("", -1);
}

void ResetGraph() {
  ResetManpu();
  ResetTransition();
  ResetMakescr();
  kit::DeleteAllImages();
  FreeImageCache();
  // The hooks outlive the reset; the loader falls back to DefaultLoader when none is set.
  GraphHooks hooks = gGraph.hooks;
  for (ZoomSource& z : gGraph.zoomSources) FreeZoomSource(z);
  // These soft images are freed one by one, because GraphState{} only forgets their handles.
  if (gGraph.bg.colourSoft >= 0) kit::DeleteSoftImage(gGraph.bg.colourSoft);
  if (gGraph.bg.zoomSoft >= 0) kit::DeleteSoftImage(gGraph.bg.zoomSoft);
  gGraph = GraphState{};
  gGraph.hooks = hooks;
  if (!gGraph.hooks.loadPicture) gGraph.hooks.loadPicture = DefaultLoader;
}
