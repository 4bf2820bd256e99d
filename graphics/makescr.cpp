// One frame of the game screen: background, overlay, objects, sprites,
// message window and face, then the screens in front, the transition and
// the letterbox bars.
#include "graphics/makescr.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/graph.h"
#include "graphics/manpu.h"
#include "graphics/mmx.h"
#include "graphics/movie_screen.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/movie.h"
#include "platform/text_codec.h"
#include "state/gamemain.h"
#include "util/sub.h"

MakescrState gMakescr;

namespace {

using namespace sreg_graph;

const char kDrawRetry[] = "\x95\x60\x89\xE6\x83\x8A\x83\x67\x83\x89\x83\x43:";  // "描画リトライ:"
const char kDrawError[] = "\x95\x60\x89\xE6\x83\x47\x83\x89\x81\x5B:";          // "描画エラー:"

// Rule-mode sprites: the slot drawn at each position, by sprite count and
// order mode S50. Later slots cover earlier ones.
constexpr int kSpriteDrawOrder[6][5][5] = {
    {},
    {{0}, {0}, {0}, {0}, {0}},
    {{0, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 1}},
    {{0, 2, 1}, {2, 1, 0}, {0, 1, 2}, {2, 1, 0}, {0, 1, 2}},
    {{0, 3, 1, 2}, {0, 3, 2, 1}, {0, 3, 1, 2}, {3, 2, 1, 0}, {0, 1, 2, 3}},
    {{0, 4, 1, 3, 2}, {0, 4, 3, 2, 1}, {0, 4, 1, 2, 3}, {4, 3, 2, 1, 0}, {0, 1, 2, 3, 4}},
};

// A cached part whose draw failed is loaded again and drawn once more.
void DrawCachedPart(CachedPicture& part, int x, int y) {
  if (kit::DrawImage(x, y, part.image, 1) == 0 || part.name.empty()) return;
  ReportGraphicsError(kDrawRetry + part.name);
  int w = 0, h = 0;
  part.soft = LoadCachedImage(part.name, &w, &h);
  part.age = 9;
  part.width = w;
  part.height = h;
  if (part.image >= 0) kit::DeleteImage(part.image);
  part.image = part.soft >= 0 ? kit::CreateImageFromSoftImage(part.soft) : -1;
  kit::DrawImage(x, y, part.image, 1);
}

void DrawObjects(int layer, int ox, int oy) {
  for (int k = 0; k < kObjects; ++k) {
    const int32_t* reg = &S(kObjectRegs + 8 * k);
    if (reg[0] != layer || gGraph.objects[k].image < 0) continue;
    kit::SetBlendMode(kit::BlendAlpha, reg[3]);
    kit::DrawImage(ox + gMakescr.shakeX + reg[1], oy + gMakescr.shakeY + reg[2], gGraph.objects[k].image, 1);
  }
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

void DrawBackground(int ox, int oy) {
  BackgroundLayer& bg = gGraph.bg;
  const MakescrState& m = gMakescr;
  const int state = S(kZoomState);
  if (state == 0 || state == 1) {
    const int bx = ox + m.shakeX + m.shakeBgX, by = oy + m.shakeY + m.shakeBgY;
    if (bg.image >= 0 && kit::DrawImage(bx, by, bg.image, 0) != 0) ReportGraphicsError(kDrawError + bg.name);
    for (int i = 0; i < bg.partCount; ++i) {
      DrawCachedPart(gGraph.bgParts[bg.partIndex[i]], bx + bg.partX[i], by + bg.partY[i]);
    }
  } else if (state == 2 || state == 3) {
    if (S(kZoomSteps) > 0) {
      S(kZoomCentreX) += S(kZoomStepX);
      S(kZoomCentreY) += S(kZoomStepY);
      S(kZoomFactor) += S(kZoomStepFactor);
      if (--S(kZoomSteps) == 0) {
        S(kZoomCentreX) = S(kZoomTargetX);
        S(kZoomCentreY) = S(kZoomTargetY);
      }
    }
    const int64_t cx = S(kZoomCentreX) >> 8, cy = S(kZoomCentreY) >> 8, f = S(kZoomFactor) >> 8;
    const int64_t midX = ox + m.shakeX + ScreenW() / 2, midY = oy + m.shakeY + ScreenH() / 2;
    kit::DrawImageStretched(static_cast<int>(midX - cx * f / 1000), static_cast<int>(midY - cy * f / 1000),
                            static_cast<int>(midX + (S(kZoomWidth) - cx) * f / 1000),
                            static_cast<int>(midY + (S(kZoomHeight) - cy) * f / 1000), bg.zoomImage, 0);
  } else if (state == 4 && bg.movie >= 0) {
    // A looping background starts over once it has ended. (No settling
    // waits around the restart: the kit's decoder works in step with us.)
    if (bg.movieLoop != 0 && kit::MovieImageState(bg.movie) == 0) {
      kit::SeekMovieImage(bg.movie, 0);
      kit::PlayMovieImage(bg.movie, 1, 0);
    }
    kit::DrawImageStretched(ox, oy, ox + ScreenW(), oy + ScreenH(), bg.movie, 0);
  }
}

// One rule-mode sprite slot, its body and parts, with (sx, sy) as the
// screen's top left.
void DrawRuleSprite(int j, int sx, int sy) {
  SpriteSlot& slot = gGraph.sprites[j];
  if (slot.imageCount == 0 || slot.images[0] < 0) return;
  kit::SetBlendMode(kit::BlendAlpha, S(kFadeOpacity + j) >> 8);
  CachedPicture& body = gGraph.bodies[slot.images[0]];
  if (body.age != 0) body.age = 4;
  const int bx = sx + slot.x + (S(kOffsetX + j) >> 8), by = sy + slot.y + (S(kOffsetY + j) >> 8);
  if (kit::DrawImage(bx, by, body.image, 1) != 0) return;
  for (int k = 1; k < slot.imageCount && k < kSpriteImages; ++k) {
    if (slot.images[k] < 0) continue;
    CachedPicture& part = gGraph.parts[slot.images[k]];
    if (part.age != 0) part.age = 8;
    DrawCachedPart(part, bx + slot.partX[k], by + slot.partY[k]);
  }
}

void DrawSprites(int ox, int oy) {
  const int sx = ox + gMakescr.shakeX, sy = oy + gMakescr.shakeY;
  const int count = gGraph.spriteCount;
  if (count > 0) {
    const int mode = S(kDrawOrder);
    // SPR may name six sprites; rule mode shows five, in the five-sprite order.
    const int shown = std::min(count, kRuleModeSprites);
    for (int p = 0; p < shown; ++p) DrawRuleSprite(mode >= 0 && mode < 5 ? kSpriteDrawOrder[shown][mode][p] : p, sx, sy);
  } else if (count < 0) {
    for (SpriteSlot& slot : gGraph.sprites) {
      if (slot.imageCount == 0 || slot.images[0] < 0) continue;
      kit::SetBlendMode(kit::BlendAlpha, slot.opacity);
      CachedPicture& body = gGraph.bodies[slot.images[0]];
      if (body.age != 0) body.age = 4;
      if (slot.zoomPercent == 0) {
        kit::DrawImage(sx + slot.x, sy + slot.y, body.image, 1);
      } else {
        const int w = slot.width * slot.zoomPercent / 100, h = slot.height * slot.zoomPercent / 100;
        const int left = slot.centreX - w / 2, top = slot.centreY - h / 2;
        kit::DrawImageStretched(sx + left, sy + top, sx + left + w, sy + top + h, body.image, 1);
      }
    }
  }
}

void DrawFace(int ox, int oy) {
  const FaceLayer& face = gGraph.face;
  if (face.shown == 0) return;
  const int x = ox + gMakescr.shakeX + face.faceX, y = oy + gMakescr.shakeY + face.faceY;
  kit::DrawImage(x, y, face.image, 1);
  if (face.shown == 2) kit::DrawImage(x + face.partX, y + face.partY, face.partImage, 1);
}

// The scene; false when the system screen 3 sends the composition straight
// to the bars.
bool DrawScene() {
  MakescrState& m = gMakescr;
  const ComposeHooks& hooks = m.hooks;
  const int ox = m.screenOriginX, oy = m.screenOriginY;
  AdvanceShake();
  // The clear is skipped when the opaque background covers every pixel of
  // the buffer anyway (a full-screen copy per frame saved).
  const BackgroundLayer& bg = gGraph.bg;
  const int state = S(kZoomState);
  int bw = 0, bh = 0;
  const bool covered = (state == 0 || state == 1) && kit::GetImageSize(bg.image, &bw, &bh) == 0 && ox == 0 &&
                       oy == 0 && m.shakeX == 0 && m.shakeY == 0 && m.shakeBgX == 0 && m.shakeBgY == 0 &&
                       bw >= kit::BackBufferWidth() && bh >= kit::BackBufferHeight();
  if (!covered) kit::ClearDrawTarget();
  DrawBackground(ox, oy);
  const int overlayDepth = S(kOverlayDepth);
  auto overlay = [&](int depth) {
    if (overlayDepth == depth && gGraph.overlay.image >= 0)
      kit::DrawImage(ox + m.shakeX, oy + m.shakeY, gGraph.overlay.image, 1);
  };
  overlay(1);
  DrawObjects(1, ox, oy);
  DrawMangaSymbols(0);
  DrawSprites(ox, oy);
  DrawMangaSymbols(1);
  kit::SetBlendMode(kit::BlendAlpha, 255);
  overlay(0);
  DrawObjects(2, ox, oy);
  if (gGamemain.systemScreen == sysscreen::kBacklog) return true;  // the backlog covers the rest

  int windowOpacity, textOpacity;
  const bool fading = m.windowFadeSteps != 0;
  if (!fading) {
    windowOpacity = G(67);
    textOpacity = 255;
  } else {
    m.windowFadeValue += m.windowFadeStep;
    if (--m.windowFadeSteps == 0) {
      m.windowFadeValue = m.windowFadeTarget;
      if (m.windowFadeTarget == 0xFFFF) S(kWindowShown) = 1;
    }
    windowOpacity = m.windowFadeValue * G(67) >> 16;
    textOpacity = m.windowFadeValue >> 8;
  }
  if (S(kWindowShown) != 0 || fading) {
    kit::SetBlendMode(kit::BlendAlpha, windowOpacity);
    if (hooks.windowBack) hooks.windowBack(windowOpacity, textOpacity);
    kit::SetBlendMode(kit::BlendAlpha, textOpacity);
    DrawFace(ox, oy);
    if (hooks.windowFront) hooks.windowFront(windowOpacity, textOpacity);
  }
  kit::SetBlendMode(kit::BlendAlpha, 255);
  if (hooks.clickWait) hooks.clickWait();
  DrawObjects(3, ox, oy);
  overlay(2);
  if (gGamemain.systemScreen == sysscreen::kBacklogInWindow) return false;
  if (gGamemain.gameState == gstate::kChoice && hooks.choices) hooks.choices();
  return true;
}

void DrawBars() {
  const MakescrState& m = gMakescr;
  const int bw = kit::BackBufferWidth(), bh = kit::BackBufferHeight();
  kit::SetBlendMode(kit::BlendAlpha, 255);
  if (m.letterboxBars & 1) {
    kit::DrawBox(0, 0, m.screenOriginX, bh, 0, 1);
    kit::DrawBox(bw - m.screenOriginX, 0, bw, bh, 0, 1);
  }
  if (m.letterboxBars & 2) {
    if (!m.menuOpen) kit::DrawBox(0, 0, bw, m.screenOriginY, 0, 1);
    kit::DrawBox(0, bh - m.screenOriginY, bw, bh, 0, 1);
  }
}

}  // namespace

void AdvanceShake() {
  MakescrState& m = gMakescr;
  m.shakeX = m.shakeY = m.shakeBgX = m.shakeBgY = 0;
  const int amp = m.shakeAmplitude, total = m.shakeTotal > 0 ? m.shakeTotal : 1;
  switch (m.shakeKind) {
    case 1:
    case 2: {
      int v = amp * m.shakeCount / total;
      if (m.shakeCount & 1) v = -v;
      (m.shakeKind == 1 ? m.shakeX : m.shakeY) = v;
      break;
    }
    case 3:
      if (amp > 0) {
        m.shakeX = (std::rand() % (2 * amp) - amp) * m.shakeCount / total;
        m.shakeY = (std::rand() % (2 * amp) - amp) * m.shakeCount / total;
      }
      break;
    case 4:
      if (amp > 0) {
        m.shakeBgX = std::rand() % (2 * amp) - amp;
        m.shakeBgY = std::rand() % (2 * amp) - amp;
      }
      break;
    default:
      break;
  }
  if (m.shakeCount != 0) {
    if (m.shakePhase >= 2) {
      m.shakePhase = 0;
      if (--m.shakeCount == 0) {
        m.shakeKind = 0;
        gGamemain.effectBusy = 0;
      }
    } else {
      ++m.shakePhase;
    }
  }
}

void DrawObjectLayer(int layer) { DrawObjects(layer, gMakescr.screenOriginX, gMakescr.screenOriginY); }

void StartShake(int kindByte, int amplitude, int durationMs) {
  MakescrState& m = gMakescr;
  // A negative count of steps never reaches 0: the shake, and the script
  // held behind it, would go on for good. The compiler warns of a duration
  // that does not fit (40000 arrives as -25536); here it is refused.
  if (durationMs < 0) {
    ReportGraphicsError("SHAKE:" + std::to_string(durationMs) + kit::Sjis(" ミリ秒では終わらない"));
    return;
  }
  m.shakeKind = kindByte + 1;
  m.shakeAmplitude = amplitude == 0 ? 10 : amplitude;
  int steps = (durationMs == 0 ? 80 : durationMs) / 10;
  if (SkipMode()) steps /= 2;
  if (steps == 0) steps = 2;
  m.shakeCount = m.shakeTotal = steps;
  m.shakePhase = 0;
  gGamemain.effectBusy = 1;
}

namespace {

// The frame is recorded and drawn only when it differs from the last one
// drawn; the logic (animations, fades, the movie's states) runs every frame.
struct ComposeTimer {
  int64_t start = kit::SteadyMicros();
  ComposeTimer() { kit::BeginComposeRecord(); }
  ~ComposeTimer() {
    if (!kit::EndComposeRecord()) return;
    ++gMakescr.composed;
    gMakescr.composeUs += kit::SteadyMicros() - start;
  }
};

}  // namespace

void ComposeScreen() {
  ComposeTimer timer;
  kit::SetBlendMode(kit::BlendAlpha, 255);
  // The full-screen movie of ANIM stands in for everything but the bars; a
  // state that is still waiting leaves the cleared buffer and nothing else.
  if (gMovieScreen.movieState != 0) {
    kit::ClearDrawTarget();
    if (AdvanceFullScreenMovie(gMakescr.screenOriginX, gMakescr.screenOriginY) == kMovieEndsFrame) return;
    DrawBars();
    gMain.frameSkip = 0;
    return;
  }
  const ComposeHooks& hooks = gMakescr.hooks;
  const int systemScreen = gGamemain.systemScreen, gameState = gGamemain.gameState;
  bool front = true;
  const bool scene = systemScreen != sysscreen::kPanic && gameState != gstate::kClickMap && gameState != gstate::kTitleMap && gameState != gstate::kGallery && gameState != gstate::kRoll &&
                     gameState != gstate::kState8 && gameState != gstate::kSelectionTree && gameState != gstate::kState10;
  if (!scene) kit::ClearDrawTarget();  // the scene clears for itself
  if (systemScreen == sysscreen::kPanic) {
    if (hooks.systemScreen) hooks.systemScreen(sysscreen::kPanic);
    front = false;
  } else if (gameState == gstate::kClickMap || gameState == gstate::kTitleMap || gameState == gstate::kGallery || gameState == gstate::kSelectionTree || gameState == gstate::kState10) {
    if (gameState != gstate::kState10 && hooks.gameStateScreen) hooks.gameStateScreen(gameState);
  } else if (gameState == gstate::kRoll || gameState == gstate::kState8) {
    if (gameState == gstate::kRoll && hooks.gameStateScreen) hooks.gameStateScreen(gstate::kRoll);
    front = false;
  } else {
    front = DrawScene() && systemScreen != sysscreen::kBacklogInWindow;
  }
  if (front) {
    if ((systemScreen == sysscreen::kBacklog || systemScreen == sysscreen::kConfig || systemScreen == sysscreen::kSaveLoad || systemScreen == sysscreen::kDictionary) && hooks.systemScreen)
      hooks.systemScreen(systemScreen);
    if (hooks.dialogAndMenu) hooks.dialogAndMenu();
    DrawTransition();
    kit::SetBlendMode(kit::BlendAlpha, 255);
  }
  DrawBars();
  gMain.frameSkip = 0;
}

namespace {

void PasteObjects(int soft, int layer) {
  for (int k = 0; k < kObjects; ++k) {
    const int32_t* reg = &S(kObjectRegs + 8 * k);
    const ObjectSlot& o = gGraph.objects[k];
    if (reg[0] != layer || o.name.empty()) continue;
    // Through the cache by name: the object's own handle may have been evicted.
    PasteWithAlphaClipped(soft, reg[1], reg[2], LoadCachedImage(o.name));
  }
}

bool IsColourName(const std::string& n) { return n.size() >= 4 && n.size() <= 5 && n[0] == 'S'; }

void PasteBackground(int soft) {
  const std::string& name = gGraph.bg.name;
  const int w = ScreenW(), h = ScreenH();
  if (name.empty()) return;
  if (name[0] == '#') {
    std::vector<std::string> lines;
    if (RuleLines(1, name, &lines) != 0) return;
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const std::string& l) { return l.empty(); }), lines.end());
    if (lines.empty()) return;
    CopyImageAt(soft, 0, 0, LoadCachedImage(TextField(lines[0], 0)));
    for (size_t k = 1; k < lines.size() && k < 10; ++k) {
      const int part = LoadPictureDirect(UpperAscii(TextField(lines[k], 0)));
      if (part < 0) continue;
      PasteWithAlphaClipped(soft, FieldNumber(lines[k], 1), FieldNumber(lines[k], 2), part);
      kit::DeleteSoftImage(part);
    }
  } else if (IsColourName(name)) {
    // The background's own colour rule, so the thumbnail shows what the
    // screen showed also for colours whose first character is a letter.
    const uint32_t colour = 0xFF000000u | ColourDigit(name[1]) << 16 | ColourDigit(name[2]) << 8 | ColourDigit(name[3]);
    FillRect(soft, 0, 0, w, h, colour);
  } else {
    CopyImageAt(soft, 0, 0, LoadCachedImage(name));
  }
}

void PasteOverlay(int soft) {
  const std::string& name = gGraph.overlay.name;
  if (name.empty() || name == "OFF") return;
  if (name.size() == 5 && name[0] == 'S') {
    const int w = ScreenW(), h = ScreenH();
    const int colour = kit::CreateSoftImage(w, h);
    FillRect(colour, 0, 0, w, h,
             static_cast<uint32_t>(ColourDigit(name[4])) << 24 | ColourDigit(name[1]) << 16 |
                 ColourDigit(name[2]) << 8 | ColourDigit(name[3]));
    PasteWithAlphaClipped(soft, 0, 0, colour);
    kit::DeleteSoftImage(colour);
  } else {
    PasteWithAlphaClipped(soft, 0, 0, LoadCachedImage(name));
  }
}

// The soft image of a body or part cache entry, through the picture cache by
// its name; -1 for no entry (an empty name would empty the picture cache).
int CachedByName(const CachedPicture* entries, int count, int index) {
  if (index < 0 || index >= count || entries[index].name.empty()) return -1;
  return LoadCachedImage(entries[index].name);
}

// The pictures come through the picture cache by name, since a body or part
// entry's soft image may have aged out of it. The live slots are only read:
// placing the sprites again (as the rule-mode SPR does) would take back
// their movement offsets and fades and bring back hidden ones on the screen.
void PasteSprites(int soft) {
  if (gGraph.spriteCount >= 0) {
    for (int q = 0; q < gGraph.spriteCount && q < kRuleModeSprites; ++q) {
      const SpriteSlot& s = gGraph.sprites[q];
      if (s.imageCount == 0) continue;
      if (PasteWithAlphaClipped(soft, s.x, s.y, CachedByName(gGraph.bodies, kBodyCacheEntries, s.images[0])) != 0) continue;
      for (int k = 1; k < s.imageCount && k < kSpriteImages; ++k)
        PasteWithAlphaClipped(soft, s.x + s.partX[k], s.y + s.partY[k], CachedByName(gGraph.parts, kPartCacheEntries, s.images[k]));
    }
  } else {
    for (const SpriteSlot& s : gGraph.sprites) {
      if (s.imageCount == 0) continue;
      PasteWithAlphaClipped(soft, s.x, s.y, CachedByName(gGraph.bodies, kBodyCacheEntries, s.images[0]));
    }
  }
}

}  // namespace

void CaptureThumbnail() {
  MakescrState& m = gMakescr;
  if (m.thumbnailSource >= 0) kit::DeleteSoftImage(m.thumbnailSource);
  const int soft = m.thumbnailSource = kit::CreateSoftImage(ScreenW(), ScreenH());
  if (soft < 0) return;
  const ComposeHooks& hooks = m.hooks;
  const int state = gGamemain.gameState;
  if (state == gstate::kClickMap) {
    if (hooks.thumbnailClickMap) hooks.thumbnailClickMap(soft);
    PasteObjects(soft, 1);
    PasteObjects(soft, 2);
    return;
  }
  if (state == gstate::kTitleMap) {
    if (hooks.thumbnailTitleScreen) hooks.thumbnailTitleScreen(soft);
    return;
  }
  PasteBackground(soft);
  PasteOverlay(soft);
  PasteObjects(soft, 1);
  PasteSprites(soft);
  if (hooks.thumbnailWindow) hooks.thumbnailWindow(soft);
  const FaceLayer& face = gGraph.face;
  if (face.shown != 0 && PasteWithAlphaClipped(soft, face.faceX, face.faceY, face.soft) == 0 && face.shown == 2)
    PasteWithAlphaClipped(soft, face.faceX + face.partX, face.faceY + face.partY, face.partSoft);
  if (state == gstate::kChoice && hooks.thumbnailChoices) hooks.thumbnailChoices(soft);
  PasteObjects(soft, 2);
}

void ResetMakescr() {
  if (gMakescr.thumbnailSource >= 0) kit::DeleteSoftImage(gMakescr.thumbnailSource);
  gMakescr = MakescrState{};
}

void DrawBackgroundAndSprites() {
  DrawBackground(gMakescr.screenOriginX, gMakescr.screenOriginY);
  DrawSprites(gMakescr.screenOriginX, gMakescr.screenOriginY);
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

void DrawBackgroundAlone() {
  DrawBackground(gMakescr.screenOriginX, gMakescr.screenOriginY);
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

void DrawSpriteMoved(int slot, int dx, int dy) {
  if (slot < 0 || slot >= kRuleModeSprites) return;
  DrawRuleSprite(slot, gMakescr.screenOriginX + gMakescr.shakeX + dx, gMakescr.screenOriginY + gMakescr.shakeY + dy);
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

bool PicturesHoldScript() {
  return gManpu.hold != 0 || gMovieScreen.movieState != 0 || gMakescr.windowFadeSteps != 0;
}
