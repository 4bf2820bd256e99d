// Graph: the picture cache, the background, overlay and rule-image layers,
// the sprites, objects and face, and the rebuilding of every kit image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kImageCacheEntries = 50;
constexpr int kImageCacheBudgetKB = 40000;
constexpr int kImageCacheLowMemoryKB = 20000;  // with G64
constexpr int kBackgroundParts = 9;
constexpr int kBackgroundPartCacheEntries = 10;
constexpr int kZoomSources = 4;
constexpr int kSpriteSlots = 40;
constexpr int kRuleModeSprites = 5;
constexpr int kSpriteImages = 8;
constexpr int kBodyCacheEntries = 40;
constexpr int kPartCacheEntries = 40;
constexpr int kObjects = 32;

// S registers the graphics read or keep.
namespace sreg_graph {
constexpr int kNoSave = 0;
constexpr int kSleepFull = 3;       // transitions run in full and cannot be cut
constexpr int kTransitionSpeed = 11;
constexpr int kWindowShown = 14;
constexpr int kColourEffect = 15;
constexpr int kRefreshRate = 16;
constexpr int kOverlayDepth = 18;
constexpr int kTransitionCut = 19;
constexpr int kNegative = 26;
constexpr int kDrawOrder = 50;
constexpr int kPresetY = 55;
constexpr int kPresetX = 70;
constexpr int kZoomState = 150;
constexpr int kZoomFactor = 151;
constexpr int kZoomSteps = 152;
constexpr int kZoomCentreX = 153;
constexpr int kZoomCentreY = 154;
constexpr int kZoomWidth = 155;
constexpr int kZoomHeight = 156;
constexpr int kZoomTargetX = 157;
constexpr int kZoomTargetY = 158;
constexpr int kZoomStepX = 159;
constexpr int kZoomStepY = 160;
constexpr int kZoomStepFactor = 161;
constexpr int kFadeStart = 170;
constexpr int kFadeOpacity = 95;    // S95..S99
constexpr int kOffsetX = 100;       // S100..S104
constexpr int kOffsetY = 105;       // S105..S109
constexpr int kObjectRegs = 200;     // S200 + 8k: layer, x, y, opacity
}  // namespace sreg_graph

struct ImageCacheState {
  std::string name[kImageCacheEntries];
  int soft[kImageCacheEntries];
  int sizeKB[kImageCacheEntries] = {};
  int width[kImageCacheEntries] = {};
  int height[kImageCacheEntries] = {};
  int count = 0;
  int cursor = 0;
  int totalKB = 0;
  int lastColourEffect = 0;
  int lastNegative = 0;
  ImageCacheState() {
    for (int& s : soft) s = -1;
  }
};

// BackgroundPartCache, BodyCache and PartCache entries.
struct CachedPicture {
  std::string name;
  int image = -1;
  int soft = -1;
  int width = 0, height = 0;
  int x = 0, y = 0;  // background part: its place on the background
  int age = 0;       // 0 free
};

struct ZoomSource {
  std::string name;
  int soft = -1;
  int width = 0, height = 0;
};

struct BackgroundLayer {
  std::string name;
  int soft = -1;         // the cache's, or colourSoft
  int width = 0, height = 0;
  int image = -1;
  int colourSoft = -1;
  int partCount = 0;
  int partIndex[kBackgroundParts] = {};
  // Each part's place from its own rule line: one cached picture may be
  // used by two lines at two places.
  int partX[kBackgroundParts] = {}, partY[kBackgroundParts] = {};
  int zoomSoft = -1, zoomImage = -1;
  std::string movieName;
  int movie = -1;
  int movieLoop = 0;
};

struct OverlayLayer {
  std::string name;
  int image = -1;
};

struct SpriteSlot {
  int imageCount = 0;
  int images[kSpriteImages] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int x = 0, y = 0;
  int centreX = 0, centreY = 0;
  int halfWidth = 0, baseY = 0;
  int width = 0, height = 0;
  int opacity = 255;
  int zoomPercent = 0;
  // Each part's offset from the body, from its own rule line: one cached
  // part picture may be used by two rules at two places.
  int partX[kSpriteImages] = {}, partY[kSpriteImages] = {};
};

struct ObjectSlot {
  std::string name;
  int soft = -1;
  int image = -1;
};

struct FaceLayer {
  std::string name;
  int shown = 0;  // 0 none, 1 face, 2 face and part
  int soft = -1, image = -1;
  int partSoft = -1, partImage = -1;
  int faceX = 0, faceY = 0, partX = 0, partY = 0;
  int faceWidth = 0;
};

// What the graphics need from units that are wired in at start-up. Unset,
// pictures come from the archive
// set's LoadImage, "#" entries from the rule tables (rules.h) and errors go
// to ReportScriptError; the gallery has no default yet.
struct GraphHooks {
  int (*loadPicture)(const std::string& name) = nullptr;  // a new soft image, or -1
  // Image lines of a "#" entry: list 0 the sprite rules, 1 the backgrounds.
  // 0 when found.
  int (*ruleLines)(int list, const std::string& name, std::vector<std::string>* lines) = nullptr;
  void (*report)(const std::string& sjisText) = nullptr;
  void (*markSeen)(const std::string& name) = nullptr;  // gallery
  // Blocking effects present their frames through the frame dispatcher;
  // returns FrameSkip. Without it: compose and flip.
  int (*runEffectFrame)() = nullptr;
  // RebuildLayerImages' share of other units (window, glyphs, choices,
  // system screens).
  void (*rebuildOtherImages)(int restoreScreens) = nullptr;
  // The presentation commands' share of other units: BG in roll mode shows
  // the roll's own background; BG and SPR take the speaker's name plate
  // off the window; SPR's line is kept for the backlog page.
  void (*rollBackground)(const std::string& name) = nullptr;
  void (*dropSpeakerName)() = nullptr;
  void (*noteSpriteLine)(int line) = nullptr;
};

struct GraphState {
  GraphHooks hooks;
  ImageCacheState cache;
  CachedPicture bgParts[kBackgroundPartCacheEntries];
  ZoomSource zoomSources[kZoomSources];
  BackgroundLayer bg;
  OverlayLayer overlay;

  int spriteCount = 0;  // 0..5 rule mode, -1 placement
  int zoomSpeed = 1;    // BRING: 0 fast, 1 normal, 2 slow
  std::string spriteNames[kSpriteSlots];
  SpriteSlot sprites[kSpriteSlots];
  CachedPicture bodies[kBodyCacheEntries];
  CachedPicture parts[kPartCacheEntries];
  ObjectSlot objects[kObjects];
  FaceLayer face;
  int textLineChars = 0;  // the text line length the face leaves (used by the text layout)
  std::string lastReport;
};
extern GraphState gGraph;

// ---- Variables and hooks ----------------------------------------------------
bool SkipMode();
// The picture source without the cache (the archive set's LoadImage unless a
// hook replaces it): a new soft image the caller owns, or -1.
int LoadPictureDirect(const std::string& name);
// The image lines of a "#" entry (list 0 sprites, 1 backgrounds); 0 when found.
int RuleLines(int list, const std::string& name, std::vector<std::string>* lines);
void ReportGraphicsError(const std::string& sjisText);
int ScreenW();
int ScreenH();

// ---- Picture cache ------------------------------------------------------------
// The soft image of an archive picture through ImageCache (owned by the
// cache), or -1; width and height may be null.
int LoadCachedImage(const std::string& name, int* width = nullptr, int* height = nullptr);
int ImageCacheBudgetKB();
// Background part, body and part lookups: the index of the entry, or -1.
int LookupBackgroundPart(const std::string& name);
int LookupBody(const std::string& name);
int LookupPart(const std::string& name);
void ClearPictureCache(CachedPicture* entries, int count);

// ---- Layers ---------------------------------------------------------------------
void SetBackground(const std::string& name, int transition);
void SetBackgroundZoom(int factor, int durationMs, int x, int y);
void SetBackgroundMovie(const std::string& name);
void SetOverlay(const std::string& name, int transition);
void SetRuleImage(const std::string& name);
void ResetZoom();
// Colour of one character of an "S" name: hex digit x 16, anything else 255.
int ColourDigit(char c);
void RebuildLayerImages(int restoreScreens);
// Empties every layer a scene is made of: background (with its movie and
// zoom), overlay, sprites and characters, objects and the face.
void ClearPictureLayers();

// ---- Sprites, objects, face ---------------------------------------------------
void ShowSprites(int transition);
void ClearSprites(int transition);
void PlaceCharacter(int slot, const std::string& name, int x, int y);
void RemoveCharacter(int slot);
void SetSpritePosition(int slot, int x, int y);
void SetSpriteOpacity(int slot, int opacity);
void SetSpriteZoom(int slot, int percent);
void AnimateSprite(int kind, int slot, int durationMs, int x, int y);
void SetObject(int slot, const std::string& name, int x, int y);
void DeleteObject(int slot);
void AnimateObject(int kind, int slot, int durationMs, int x, int y);
void SetObjectFields(int slot, const int* values, int count);
void SetFace(const std::string& name, int transition);
// After the body and part caches were emptied: every drawn sprite's pictures
// are looked up again by the names the old entries held, and the sprite
// keeps its place, fade, offset, opacity and zoom.
void RemakeSpriteImages(const CachedPicture* oldBodies, const CachedPicture* oldParts);

void ResetGraph();
