// Sprites (five by rule or forty by placement), the 32 screen objects and
// the face picture of the message window.
#include <algorithm>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"

namespace {

using namespace sreg_graph;

// n sprites use presets base..base+n-1: one sprite uses 0, two use 1-2, three use 3-5, four use
// 6-9 and five use 10-14. The x presets therefore run from S70 to S84 and the y presets from S55
// to S69.
constexpr int kPresetBase[6] = {0, 0, 1, 3, 6, 10};  // first preset of n sprites
const char kMissingTail[] = " \x82\xAA\x82\xC8\x82\xA2";  // " がない"

// The body's top by the alignment mode of the game's configuration.
int AlignedTop(int bodyHeight) {
  // In mode 1 the top is 0. In mode 2 it is the base minus a percentage of the height: base 600,
  // height 400 and 100 percent give 200. Otherwise the body sits on the bottom edge of the screen.
  const GameConfig& c = gGlobal.config;
  switch (c.spriteAlignMode) {
    case 1: return 0;
    case 2: return c.spriteAlignBase - bodyHeight * c.spriteAlignPercent / 100;
    default: return ScreenH() - bodyHeight;
  }
}

int EffectFrame() {
  // Without the hook, each frame is composed and flipped here and reports no frames to skip.
  if (gGraph.hooks.runEffectFrame) return gGraph.hooks.runEffectFrame();
  ComposeScreen();
  kit::FlipScreen();
  return 0;
}

int EffectFrames(int durationMs) {
  // One frame per 64 ms when skipping or when G(62) is set, otherwise one per 16 ms. So 1000 ms
  // gives 15 or 62 frames, and anything under 16 ms gives 0 frames, which jumps straight to the
  // end state.
  return (SkipMode() || G(62) != 0) ? durationMs / 64 : durationMs / 16;
}

// Resets the slot to its defaults: no images, opacity 255, zoom 0 and zero offsets.
void FreeSlot(SpriteSlot& slot) { slot = SpriteSlot{}; }

// The window's place for the face (the message window's geometry).
int WindowY() { return gGlobal.config.windowY; }
int WindowHeight() { return gGlobal.config.windowHeight; }

void NarrowText(int faceWidth) {
  const GameConfig& c = gGlobal.config;
  // A pitch of 0 or less counts as 1. For example, a text area of 600, a face of 120 and a pitch
  // of 24 give 480 / 24 - 1 = 19 characters.
  const int pitch = c.charPitch > 0 ? c.charPitch : 1;
  gGraph.face.faceWidth = faceWidth;
  gGraph.textLineChars = (c.textAreaWidth - faceWidth) / pitch - 1;
}

}  // namespace

void ShowSprites(int transition) {
  const ImageCacheState& cache = gGraph.cache;
  // When S15 or S26 differ from the values the cache last recorded, both the body and part caches
  // are emptied so the lookups load the pictures again.
  if (S(kColourEffect) != cache.lastColourEffect || S(kNegative) != cache.lastNegative) {
    ClearPictureCache(gGraph.bodies, kBodyCacheEntries);
    ClearPictureCache(gGraph.parts, kPartCacheEntries);
  }
  // Placement mode (-1) clamps to 0, so nothing is drawn here, and counts above five clamp to 5.
  const int n = std::clamp(gGraph.spriteCount, 0, kRuleModeSprites);
  const int k = kPresetBase[n];
  for (int q = 0; q < n; ++q) {
    SpriteSlot& slot = gGraph.sprites[q];
    const std::string name = UpperAscii(gGraph.spriteNames[q]);
    if (name.empty()) {
      slot.imageCount = 0;
      continue;
    }
    int x = S(kPresetX + k + q), y = S(kPresetY + k + q);
    slot.opacity = 255;
    slot.zoomPercent = 0;
    // Opacity is kept in 8.8 fixed point, starting from the slot's S170 value, and the movement
    // offsets are reset.
    S(kFadeOpacity + q) = S(kFadeStart + q) << 8;
    S(kOffsetX + q) = S(kOffsetY + q) = 0;
    if (name[0] == '#') {
      std::vector<std::string> lines;
      if (RuleLines(0, name, &lines) != 0) {
        ReportGraphicsError("GRA:" + name + kMissingTail);
        ReportMissingResource("picture", name);
        // The slot keeps its previous images and size, but its opacity, zoom, fade and offset have
        // already been reset above.
        continue;
      }
      lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }), lines.end());
      if (lines.empty()) {
        slot.imageCount = 0;
        continue;
      }
      const int body = LookupBody(TextField(lines[0], 0));
      if (body < 0) {
        slot.imageCount = 0;
        continue;
      }
      const CachedPicture& b = gGraph.bodies[body];
      const int lineX = FieldNumber(lines[0], 1), lineY = FieldNumber(lines[0], 2);
      // The preset x is the centre: preset 400, line x 10 and width 300 give 260. Each alignment
      // mode adds the preset y and the line's y offset.
      slot.x = x + lineX - b.width / 2;
      switch (gGlobal.config.spriteAlignMode) {
        case 1: slot.y = y + lineY; break;
        case 2:
          slot.y = y + lineY + gGlobal.config.spriteAlignBase - b.height * gGlobal.config.spriteAlignPercent / 100;
          break;
        default: slot.y = y + ScreenH() + lineY - b.height; break;
      }
      slot.imageCount = 1;
      slot.images[0] = body;
      slot.width = b.width;
      slot.height = b.height;
      for (int i = 1; i < kSpriteImages; ++i) slot.images[i] = -1;
      // Up to six part lines fill images[1..6]; any lines after them are ignored. A part that is
      // not found stores -1 but still counts toward imageCount.
      for (size_t line = 1; line < lines.size() && line <= 6; ++line) {
        const int part = LookupPart(TextField(lines[line], 0));
        slot.images[line] = part;
        slot.imageCount = static_cast<int>(line) + 1;
        slot.partX[line] = FieldNumber(lines[line], 1);
        slot.partY[line] = FieldNumber(lines[line], 2);
      }
    } else {
      // Plain names use the preset x as the centre and AlignedTop alone for the top, so the preset
      // y is not read in this branch.
      const int body = LookupBody(name);
      if (body < 0) {
        ReportMissingResource("picture", name);
        continue;
      }
      const CachedPicture& b = gGraph.bodies[body];
      // The half width and base are kept so SetSpritePosition can place the sprite again later.
      slot.halfWidth = b.width / 2;
      slot.centreX = x;
      slot.x = x - slot.halfWidth;
      slot.baseY = AlignedTop(b.height);
      slot.centreY = slot.baseY + b.height / 2;
      slot.y = slot.baseY;
      slot.width = b.width;
      slot.height = b.height;
      slot.imageCount = 1;
      slot.images[0] = body;
      for (int i = 1; i < kSpriteImages; ++i) slot.images[i] = -1;
    }
  }
  // A negative transition shows the sprites with no transition. If an effect is already running,
  // effectBusy becomes 3.
  if (transition >= 0) {
    BeginTransition(transition);
    if (gGamemain.effectBusy != 0) gGamemain.effectBusy = 3;
  }
}

void ClearSprites(int transition) {
  // Every slot is reset, but spriteNames is kept, so a later SPR with "-" still finds the old
  // name.
  ClearPictureCache(gGraph.bodies, kBodyCacheEntries);
  ClearPictureCache(gGraph.parts, kPartCacheEntries);
  for (SpriteSlot& slot : gGraph.sprites) FreeSlot(slot);
  gGraph.spriteCount = 0;
  if (transition >= 0) BeginTransition(transition);
}

void RemakeSpriteImages(const CachedPicture* oldBodies, const CachedPicture* oldParts) {
  // Placement mode covers all 40 slots; rule mode covers at most five.
  const int shown = gGraph.spriteCount < 0 ? kSpriteSlots : std::min(gGraph.spriteCount, kRuleModeSprites);
  int counts[kSpriteSlots] = {};
  // Hidden while they are looked up, so that no slot's stale entry numbers
  // hold on to entries that now belong to other pictures.
  for (int q = 0; q < shown; ++q) {
    counts[q] = gGraph.sprites[q].imageCount;
    gGraph.sprites[q].imageCount = 0;
  }
  for (int q = 0; q < shown; ++q) {
    SpriteSlot& slot = gGraph.sprites[q];
    // Slot indices point into the old arrays. A slot that is empty, out of range or whose body is
    // no longer found stays hidden with imageCount 0.
    if (counts[q] == 0 || slot.images[0] < 0 || slot.images[0] >= kBodyCacheEntries) continue;
    const int body = LookupBody(oldBodies[slot.images[0]].name);
    if (body < 0) continue;
    slot.images[0] = body;
    for (int k = 1; k < counts[q] && k < kSpriteImages; ++k) {
      const int old = slot.images[k];
      if (old < 0 || old >= kPartCacheEntries) continue;
      const int part = LookupPart(oldParts[old].name);
      // A part that is no longer found becomes -1, while the slot keeps its old image count.
      slot.images[k] = part;
    }
    slot.imageCount = counts[q];
  }
}

void PlaceCharacter(int slot, const std::string& rawName, int x, int y) {
  if (slot < 0 || slot >= kSpriteSlots) return;
  const std::string name = UpperAscii(rawName);
  const int body = LookupBody(name);
  if (body < 0) return;
  const CachedPicture& b = gGraph.bodies[body];
  SpriteSlot& s = gGraph.sprites[slot];
  gGraph.spriteNames[slot] = name;
  // The given x and y are stored as the slot's presets and indexed by slot.
  S(kPresetX + slot) = x;
  S(kPresetY + slot) = y;
  s.halfWidth = b.width / 2;
  s.x = x - s.halfWidth;
  s.centreX = x;
  s.baseY = AlignedTop(b.height);
  // Here y is an offset added to the aligned top, and SetSpritePosition follows the same rule.
  s.y = y + s.baseY;
  s.centreY = y + s.baseY + b.height / 2;
  s.width = b.width;
  s.height = b.height;
  s.imageCount = 1;
  s.images[0] = body;
  for (int i = 1; i < kSpriteImages; ++i) s.images[i] = -1;
  s.opacity = 255;
  s.zoomPercent = 0;
  // Switching to placement mode makes ShowSprites draw none of the rule slots and makes
  // RemakeSpriteImages cover all 40 slots.
  gGraph.spriteCount = -1;
}

void RemoveCharacter(int slot) {
  // 255 or -1 empties everything: ClearSprites empties the caches and slots, and this loop also
  // clears the names.
  if (slot == 255 || slot == -1) {
    ClearSprites(0);
    gGraph.spriteCount = 0;
    for (int i = 0; i < kSpriteSlots; ++i) {
      gGraph.spriteNames[i].clear();
      FreeSlot(gGraph.sprites[i]);
    }
    return;
  }
  if (slot < 0 || slot >= kSpriteSlots) return;
  gGraph.spriteNames[slot].clear();
  FreeSlot(gGraph.sprites[slot]);
}

void SetSpritePosition(int slot, int x, int y) {
  if (slot < 0 || slot >= kSpriteSlots) return;
  SpriteSlot& s = gGraph.sprites[slot];
  // x is the centre and y is an offset from the aligned top, the same as in PlaceCharacter.
  s.x = x - s.halfWidth;
  s.y = y + s.baseY;
}

void SetSpriteOpacity(int slot, int opacity) {
  if (slot >= 0 && slot < kSpriteSlots) gGraph.sprites[slot].opacity = std::clamp(opacity, 0, 255);
}

void SetSpriteZoom(int slot, int percent) {
  if (slot >= 0 && slot < kSpriteSlots) gGraph.sprites[slot].zoomPercent = percent;
}

void AnimateSprite(int kind, int slot, int durationMs, int x, int y) {
  // Only the five rule slots and kinds 0..2 are accepted, since the offset and fade registers are
  // per rule slot.
  if (slot < 0 || slot >= kRuleModeSprites || kind < 0 || kind > 2) return;
  int32_t& offX = S(kOffsetX + slot);
  int32_t& offY = S(kOffsetY + slot);
  int32_t& fade = S(kFadeOpacity + slot);
  int startX, startY, targetX, targetY;
  // Kind 0 moves from the given offset to 0 while fading in. Kind 1 moves from the current offset
  // to x, y while fading out. Kind 2 moves and keeps full opacity. The >> 8 turns the 8.8 offsets
  // into pixels.
  if (kind == 0) {
    startX = x, startY = y, targetX = 0, targetY = 0;
  } else {
    startX = offX >> 8, startY = offY >> 8, targetX = x, targetY = y;
  }
  const int frames = EffectFrames(durationMs);
  if (frames > 0) {
    gMain.frameSkip = 0;
    // The step is a whole number: 100 pixels over 15 frames gives dx 6, which reaches 84 before
    // the final snap below.
    const int dx = (targetX - startX) / frames, dy = (targetY - startY) / frames;
    // l jumps ahead by the number of frames the frame call reports as skipped.
    for (int l = 0; l < frames; l += gMain.frameSkip + 1) {
      offX = (dx * l + startX) * 256;
      offY = (dy * l + startY) * 256;
      // For kind 0 with 15 frames, l = 0 gives a fade of 17 << 8.
      fade = kind == 0 ? (l + 1) * 255 / frames << 8 : kind == 1 ? (frames - l) * 255 / frames << 8 : 255 << 8;
      gMain.frameSkip = std::max(EffectFrame(), 0);
    }
  }
  // The end state is written even when there are 0 frames, so short durations jump straight to it.
  offX = targetX << 8;
  offY = targetY << 8;
  fade = kind == 1 ? 0 : 255 << 8;
}

// ---- Objects -----------------------------------------------------------------

void SetObject(int slot, const std::string& rawName, int x, int y) {
  if (slot < 0 || slot >= kObjects) return;
  ObjectSlot& o = gGraph.objects[slot];
  // An object's registers are S200 + 8 * slot, so object 1 starts at S208. Register 7 is left
  // untouched.
  int32_t* reg = &S(kObjectRegs + 8 * slot);
  reg[0] = 2;
  reg[1] = x;
  reg[2] = y;
  reg[3] = 255;
  reg[4] = reg[5] = reg[6] = 0;
  o.name = UpperAscii(rawName);
  // Only the kit image is deleted; the soft image belongs to the picture cache.
  if (o.image >= 0) kit::DeleteImage(o.image);
  o.soft = LoadCachedImage(o.name);
  o.image = o.soft >= 0 ? kit::CreateImageFromSoftImage(o.soft) : -1;
}

void DeleteObject(int slot) {
  if (slot == 255 || slot == -1) {
    for (int k = 0; k < kObjects; ++k) DeleteObject(k);
    return;
  }
  if (slot < 0 || slot >= kObjects) return;
  ObjectSlot& o = gGraph.objects[slot];
  int32_t& layer = S(kObjectRegs + 8 * slot);
  if (layer != 0 && o.image >= 0) kit::DeleteImage(o.image);
  o.image = -1;
  o.soft = -1;
  // A layer register of 0 marks the slot as empty for the layer test above.
  layer = 0;
  o.name.clear();
}

void AnimateObject(int kind, int slot, int durationMs, int x, int y) {
  if (slot < 0 || slot >= kObjects || kind < 0 || kind > 2) return;
  int32_t* reg = &S(kObjectRegs + 8 * slot);
  int startX, startY, targetX, targetY;
  if (kind == 0) {
    // Kind 0 moves from x, y to the object's current place; kinds 1 and 2 move from the current
    // place to x, y.
    startX = x, startY = y, targetX = reg[1], targetY = reg[2];
  } else {
    startX = reg[1], startY = reg[2], targetX = x, targetY = y;
  }
  const int frames = EffectFrames(durationMs);
  if (frames > 0) {
    gMain.frameSkip = 0;
    const int dx = (targetX - startX) / frames, dy = (targetY - startY) / frames;
    for (int l = 0; l < frames; l += gMain.frameSkip + 1) {
      reg[1] = dx * l + startX;
      reg[2] = dy * l + startY;
      reg[3] = kind == 0 ? (l + 1) * 255 / frames : kind == 1 ? (frames - l) * 255 / frames : 255;
      gMain.frameSkip = std::max(EffectFrame(), 0);
    }
    // Opacity is given its final value only when at least one frame ran; with 0 frames it stays as
    // it was.
    reg[3] = kind == 1 ? 0 : 255;
  }
  reg[1] = targetX;
  reg[2] = targetY;
}

void SetObjectFields(int slot, const int* values, int count) {
  if (slot < 0 || slot >= kObjects) return;
  // values[0] goes to register 1 (x), so the layer register is never written here, and at most
  // seven values are stored.
  for (int i = 1; i <= count && i <= 7; ++i) S(kObjectRegs + 8 * slot + i) = values[i - 1];
}

// ---- Face ------------------------------------------------------------------------

void SetFace(const std::string& rawName, int transition) {
  FaceLayer& face = gGraph.face;
  const GameConfig& c = gGlobal.config;
  const std::string name = UpperAscii(rawName);
  face.name = name;
  // The old images are freed first. An empty name hides the face without calling NarrowText, so
  // the text width stays as it was.
  if (face.image >= 0) kit::DeleteImage(face.image);
  if (face.partImage >= 0) kit::DeleteImage(face.partImage);
  face.image = face.partImage = -1;
  if (name.empty()) {
    face.shown = 0;
    return;
  }
  const int ax = c.faceAnchorDx, ay = c.faceAnchorDy;
  int w = 0, h = 0;
  if (name[0] == '#') {
    std::vector<std::string> lines;
    if (RuleLines(0, name, &lines) != 0) {
      ReportGraphicsError("GRA:" + name + kMissingTail);
      ReportMissingResource("picture", name);
      return;
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }), lines.end());
    face.soft = lines.empty() ? -1 : LoadCachedImage(TextField(lines[0], 0), &w, &h);
    if (face.soft < 0) {
      face.shown = 0;
      face.name.clear();
      NarrowText(0);
      return;
    }
    face.image = kit::CreateImageFromSoftImage(face.soft);
    const int lx = FieldNumber(lines[0], 1), ly = FieldNumber(lines[0], 2);
    // Mode 1 centres the face on the anchor and mode 2 puts its right edge there: anchor 100, lx 0
    // and width 160 give 20 or -60. Otherwise the left edge sits on the anchor.
    face.faceX = c.faceAnchorModeX == 1 ? ax + lx - w / 2 : c.faceAnchorModeX == 2 ? ax + lx - w : ax + lx;
    switch (c.faceAnchorModeY) {
      case 1: face.faceY = WindowY() + ay + ly - h / 2; break;
      case 2: face.faceY = WindowY() + WindowHeight() - ay + ly; break;
      default: face.faceY = WindowY() + WindowHeight() + ay + ly - h; break;
    }
    // The text line is shortened by the face width only when the configuration asks for it.
    if (c.faceNarrowsText) NarrowText(w);
    face.shown = 1;
    // An optional second line adds a part picture. Its offsets are stored as given and not added
    // to the face position here.
    if (lines.size() > 1) {
      face.partSoft = LoadCachedImage(TextField(lines[1], 0));
      if (face.partSoft >= 0) {
        face.partImage = kit::CreateImageFromSoftImage(face.partSoft);
        face.shown = 2;
        face.partX = FieldNumber(lines[1], 1);
        face.partY = FieldNumber(lines[1], 2);
      }
    }
  } else {
    face.soft = LoadCachedImage(name, &w, &h);
    if (face.soft >= 0) {
      face.image = kit::CreateImageFromSoftImage(face.soft);
      face.faceX = c.faceAnchorModeX == 1 ? ax - w / 2 : c.faceAnchorModeX == 2 ? ax - w : ax;
      // Vertical mode 2 places a plain face as a "#" face with no line offset.
      switch (c.faceAnchorModeY) {
        case 1: face.faceY = WindowY() + WindowHeight() + ay; break;
        case 2: face.faceY = WindowY() + WindowHeight() - ay; break;
        default: face.faceY = WindowY() + WindowHeight() + ay - h; break;
      }
      if (c.faceNarrowsText) NarrowText(w);
      face.shown = 1;
    }
  }
  // A negative transition changes the face with no transition.
  if (transition >= 0) BeginTransition(transition);
}
