// Transitions: the old screen is captured when a layer command starts one,
// and drawn over the new scene with less and less coverage each frame.
// Pixel routines: integer loops over 32-bit soft images.
#include "graphics/mmx.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "state/gamemain.h"
#include "util/sub.h"
#include "sound/sound.h"

// The one transition in progress. The capture, rule and pattern handles it holds are deleted only
// by the functions below.
TransitionState gTransition;

namespace {

using namespace sreg_graph;

void FreePattern() {
  // Both handles are set back to -1 afterwards, so a repeated call deletes nothing twice.
  if (gTransition.patternSoft >= 0) kit::DeleteSoftImage(gTransition.patternSoft);
  if (gTransition.patternImage >= 0) kit::DeleteImage(gTransition.patternImage);
  gTransition.patternSoft = gTransition.patternImage = -1;
}

// The old screen into a fresh render target; -1 when that fails.
int CaptureOldScreen() {
  const int w = ScreenW(), h = ScreenH();
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  int target = kit::CreateRenderTarget(w, h, 0);
  if (target < 0) return -1;
  // The capture starts at the screen origin, so only the game area is taken and not the letterbox
  // bars. On failure the target is deleted before -1 is returned.
  if (kit::CaptureScreenToImage(ox, oy, ox + w, oy + h, target) != 0) {
    kit::DeleteImage(target);
    return -1;
  }
  return target;
}

int PatternFor(int kind) {
  // Maps the pattern transition kinds to MakeMaskPattern numbers. Patterns 4 and 6 are never
  // chosen here, and every other kind gives -1, so no mask is built.
  switch (kind) {
    case 15: return 0;
    case 16: return 1;
    case 19: return 2;
    case 20: return 3;
    case 21: return 5;
    case 22: return 8;
    case 23: return 9;
    case 24: return 7;
    default: return -1;
  }
}

// Rule and pattern kinds advance by the speed register S11. A speed
// outside 0..4 has no step: such a dissolve would never end by itself and,
// with S3 set, no click could end it either, so it ends at once.
int DissolveStep(int f) {
  static const int kStep[5] = {8, 16, 4, 2, 1};
  int speed = S(kTransitionSpeed);
  // Example: speed 0 with one skipped frame (f = 2) gives 16 per call, and 255 reaches 0 in 16
  // calls. Speed 4 at f = 1 takes 256 frames.
  return speed >= 0 && speed <= 4 ? kStep[speed] * f : 256;
}

// Blinds: v from the progress by S11 (values outside 0..4 go as 0).
int BlindValue(int progress) {
  // Example: speed 2 with progress 10 gives v = 5, so the blinds move at half the rate of speed 0.
  switch (S(kTransitionSpeed)) {
    case 1: return progress * 3;
    case 2: return progress / 2;
    case 3: return progress / 3;
    case 4: return progress / 4;
    default: return progress;
  }
}

int IrisRadius(int progress) {
  // Radius in pixels: at the default of 20 per unit, progress 10 gives 200. Speed 1 grows twice as
  // fast.
  switch (S(kTransitionSpeed)) {
    case 1: return progress * 40;
    case 2: return progress * 10;
    case 3: return progress * 5;
    case 4: return progress * 3;
    default: return progress * 20;
  }
}

// One row strip of the old screen, drawn where it was.
void OldStrip(int x, int y, int width, int height) {
  // Callers pass widths such as 32 - v + i without checking, so zero and negative sizes are
  // dropped here.
  if (width <= 0 || height <= 0) return;
  kit::DrawImageRect(gMakescr.screenOriginX + x, gMakescr.screenOriginY + y, x, y, width, height,
                     gTransition.capture, 0, 0);
}

// When fromCentre is set, the old screen is drawn outside a circle of radius r, so the new scene
// shows through a growing hole. Otherwise only the inside is drawn.
void DrawIris(bool fromCentre, int r) {
  const int w = ScreenW(), h = ScreenH();
  const int cx = w / 2, cy = h / 2;
  // Rows wholly above or below the circle are drawn as two strips instead of going through the
  // circle loop.
  if (fromCentre && cy - r > 0) {
    OldStrip(0, 0, w, cy - r);
    OldStrip(0, h - (cy - r), w, cy - r);
  }
  // Midpoint circle: for each step, the rows cy +- y span x, the rows cy +- x span y.
  auto rows = [&](int row, int span) {
    // The span is clamped to half the width, so a circle wider than the screen never gives
    // negative strip widths.
    const int m = std::min(span, cx);
    if (fromCentre) {
      OldStrip(0, row, cx - m, 1);
      OldStrip(w - (cx - m), row, cx - m, 1);
    } else {
      OldStrip(cx - m, row, 2 * m, 1);
    }
  };
  // d is the midpoint error term. Each step moves y down one row, and x moves in by one whenever d
  // goes negative, so the (x, y) pairs trace one octant, which the four calls mirror.
  int x = r, y = 0, d = r;
  while (y <= x) {
    if (y <= cy) {
      rows(cy - y, x);
      // Skipped at y = 0 so the centre row is not drawn twice.
      if (y != 0) rows(cy + y, x);
    }
    if (x <= cy) {
      rows(cy - x, y);
      rows(cy + x, y);
    }
    d -= 2 * y - 1;
    ++y;
    if (d < 0) {
      d += 2 * (x - 1);
      --x;
    }
  }
}

}  // namespace

void ResetTransition() {
  // Unlike EndTransition, this also frees the rule images and puts every field back to its
  // default.
  if (gTransition.capture >= 0) kit::DeleteImage(gTransition.capture);
  if (gTransition.ruleSoft >= 0) kit::DeleteSoftImage(gTransition.ruleSoft);
  if (gTransition.ruleImage >= 0) kit::DeleteImage(gTransition.ruleImage);
  FreePattern();
  gTransition = TransitionState{};
}

void EndTransition() {
  gTransition.kind = 0;
  // Clearing effectBusy releases WaitForTransition. The rule image is kept, so a MASK picture
  // serves later rule kinds.
  gGamemain.effectBusy = 0;
  if (gTransition.capture >= 0) kit::DeleteImage(gTransition.capture);
  gTransition.capture = -1;
  // The speed register is reset here, so a speed set in S11 lasts for one transition only.
  S(kTransitionSpeed) = 0;
  FreePattern();
}

void BeginTransition(int kind) {
  // Kinds 4 and 0 draw nothing: 4 makes the interpreter stop after the step, and 0 forces one
  // step.
  if (kind == 4) {
    gGamemain.forcedSteps = 0;
    gGamemain.stopAfterStep = 1;
    return;
  }
  if (kind == 0) {
    gGamemain.stopAfterStep = 0;
    gGamemain.forcedSteps = 1;
    return;
  }
  if (kind < 0) return;
  // While skipping or with G(62) set, and S(kSleepFull) at 0, the change shows at once without a
  // transition.
  if (S(kSleepFull) == 0 && (SkipMode() || G(62) != 0)) return;

  S(kTransitionCut) = 0;
  if (gTransition.capture >= 0) kit::DeleteImage(gTransition.capture);
  gTransition.capture = CaptureOldScreen();
  // One retry if the capture fails.
  if (gTransition.capture < 0) gTransition.capture = CaptureOldScreen();
  gGamemain.forcedSteps = 0;
  gGamemain.stopAfterStep = 1;
  gTransition.kind = kind;

  if (kind >= 128) {
    gTransition.kind = 127;
    // Example: kind 130 becomes a cross-fade lasting 300, which DrawTransition counts down by 17
    // per frame, so 18 frames.
    gTransition.progress = gTransition.total = (kind - 127) * 100;
  } else if (kind == 126 || kind == 127) {
    // Only reachable with a total of 0, which ends at the first frame.
    gTransition.progress = gTransition.total = 0;
  } else if ((kind >= 11 && kind <= 13) || kind == 17 || kind == 18) {
    // Wipes and the iris count up from 0; all other kinds count down from 255.
    gTransition.progress = 0;
  } else {
    gTransition.progress = 255;
    int pattern = PatternFor(kind);
    if (pattern >= 0) {
      MakeMaskPattern(pattern);
      // Only the pattern kinds get a mask; the rule kinds use the ruleImage left by MASK.
      gTransition.patternImage = kit::BlendImageFromSoftImage(gTransition.patternSoft);
    }
  }
  // 2 when S(kSleepFull) is 0 and 1 when it is 1; any nonzero value keeps WaitForTransition
  // looping.
  gGamemain.effectBusy = 2 - S(kSleepFull);
}

void BeginRuleFade(int durationMs, const std::string& ruleName) {
  if (gTransition.ruleSoft >= 0) kit::DeleteSoftImage(gTransition.ruleSoft);
  if (gTransition.ruleImage >= 0) kit::DeleteImage(gTransition.ruleImage);
  // If the picture can't be loaded, ruleImage stays -1 while the fade still runs for its time.
  gTransition.ruleSoft = LoadPictureDirect(UpperAscii(ruleName));
  gTransition.ruleImage = gTransition.ruleSoft >= 0 ? kit::BlendImageFromSoftImage(gTransition.ruleSoft) : -1;
  if (gTransition.capture >= 0) kit::DeleteImage(gTransition.capture);
  gTransition.capture = CaptureOldScreen();
  gTransition.kind = 126;
  gTransition.progress = gTransition.total = durationMs;
  gGamemain.effectBusy = 2 - S(kSleepFull);
}

void MakeMaskPattern(int pattern) {
  FreePattern();
  const int w = ScreenW(), h = ScreenH();
  gTransition.patternSoft = kit::CreatePaletteSoftImage(w, h);
  if (gTransition.patternSoft < 0) return;
  // Entry i gets i in all four bytes, for example 128 becomes 0x80808080, so a pixel's index is
  // its grey level.
  for (int i = 0; i < 256; ++i) kit::SetSoftImagePalette(gTransition.patternSoft, i, static_cast<uint32_t>(i) * 0x01010101u);
  uint8_t* px = kit::SoftImageIndices(gTransition.patternSoft);
  auto at = [&](int x, int y) -> uint8_t& { return px[static_cast<size_t>(y) * w + x]; };
  auto block = [&](int bx, int by, int size, int value) {
    for (int y = by; y < std::min(by + size, h); ++y)
      for (int x = bx; x < std::min(bx + size, w); ++x) at(x, y) = static_cast<uint8_t>(value);
  };
  switch (pattern) {
    case 0:
      for (int i = 0; i < h; i += 2) {
        // Each even row i and its mirror row h - 1 - i take i * 255 / h, and later values of i
        // overwrite earlier ones. With h = 480, row 240 gets 127.
        const int v = i * 255 / h;
        for (int x = 0; x < w; ++x) at(x, i) = at(x, h - 1 - i) = static_cast<uint8_t>(v);
      }
      break;
    case 1:
      for (int i = 0; i < w; i += 2) {
        const int v = i * 255 / w;
        for (int y = 0; y < h; ++y) at(i, y) = at(w - 1 - i, y) = static_cast<uint8_t>(v);
      }
      break;
    case 2:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) at(x, y) = static_cast<uint8_t>(std::rand());
      break;
    case 3:
    case 4:
    case 5: {
      // Pattern 3 uses 4-pixel blocks, 4 uses 16 and 5 uses 64; block clips the last ones at the
      // right and bottom edges.
      const int size = pattern == 3 ? 4 : pattern == 4 ? 16 : 64;
      for (int by = 0; by < h; by += size)
        for (int bx = 0; bx < w; bx += size) block(bx, by, size, std::rand() & 0xFF);
      break;
    }
    case 6:
    case 7:
      // One random grey for each whole row.
      for (int y = 0; y < h; ++y) std::fill(px + static_cast<size_t>(y) * w, px + static_cast<size_t>(y + 1) * w, static_cast<uint8_t>(std::rand()));
      break;
    case 8: {
      // Example: 640 x 480 gives n = 28. The block at column i - j and row j takes i * 255 / n, so
      // every anti-diagonal shares one value. Blocks past the right edge clip to nothing.
      const int n = (w + h) / 40;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < h / 40 && j <= i; ++j) block((i - j) * 40, j * 40, 40, i * 255 / n);
      break;
    }
    case 9: {
      // A narrower screen than 255 pixels gets stripes of one pixel.
      const int stripe = std::max(w / 255, 1);
      for (int y = 0; y < h; ++y)
        for (int e = 0; e < w; e += stripe)
          for (int x = e; x < std::min(e + stripe, w); ++x) at(x, y) = static_cast<uint8_t>(e * 255 / w);
      break;
    }
    default:
      break;
  }
}

void DrawTransition() {
  TransitionState& t = gTransition;
  if (t.kind == 0) return;
  // f counts the frames since the last call, so speeds stay per real frame when frames are
  // skipped.
  const int f = gMain.frameSkip + 1;
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  const int w = ScreenW(), h = ScreenH();
  bool end = false;
  // Counting down: below 0 is drawn as 0 and ends the transition.
  auto down = [&](int step) {
    t.progress -= step;
    if (t.progress < 0) {
      t.progress = 0;
      end = true;
    }
  };
  auto fade = [&]() {
    kit::SetBlendMode(kit::BlendAlpha, t.progress);
    // Opacity follows progress, so the old screen fades out over the new scene composed beneath
    // it.
    return kit::DrawImage(ox, oy, t.capture, 0);
  };
  auto dissolve = [&](int blend, int range) {
    kit::SetBlendMode(kit::BlendAlpha, 255);
    // The threshold 255 - progress rises as progress falls. Range 64 gives the rule kinds a soft
    // edge, and 1 gives a hard one.
    kit::DrawBlendImage(ox, oy, t.capture, 0, blend, 255 - t.progress, range);
  };

  switch (t.kind) {
    case 1:
    case 2:
    case 3:
      // Kind 1 takes 8 frames, kind 2 takes 16 and kind 3 takes 64. A failed draw ends kinds 1 and
      // 3 early but not kind 2.
      down((t.kind == 1 ? 32 : t.kind == 2 ? 16 : 4) * f);
      if (fade() != 0 && t.kind != 2) end = true;
      break;
    case 5: down(16 * f); dissolve(t.ruleImage, 64); break;
    case 6: down(8 * f); dissolve(t.ruleImage, 64); break;
    case 7: down(4 * f); dissolve(t.ruleImage, 64); break;
    case 8: down(16 * f); dissolve(t.ruleImage, 1); break;
    case 9: down(8 * f); dissolve(t.ruleImage, 1); break;
    case 10:
      // Skipped frames count double here. For example, frameSkip 2 takes off 20. The global
      // frameSkip is then cleared.
      down(4 * f + 4 * std::max(gMain.frameSkip, 0));
      gMain.frameSkip = 0;
      dissolve(t.ruleImage, 1);
      break;
    case 11:
    case 13: {
      t.progress += f;
      int v = BlindValue(t.progress);
      // Column i of 32 pixels keeps 32 - v + i pixels of the old screen, so it starts shrinking
      // once v passes i. Kind 11 keeps the left part of each column, and kind 13 mirrors this from
      // the right edge.
      const int columns = w / 32;
      // By v = columns + 31 the last column has width 0, so the transition ends.
      if (v > columns + 32) {
        end = true;
        v = columns + 31;
      }
      for (int i = 0; i < columns; ++i) {
        const int width = std::min(32, 32 - v + i);
        if (width <= 0) continue;
        OldStrip(t.kind == 11 ? 32 * i : w - 32 * i - width, 0, width, h);
      }
      break;
    }
    case 12: {
      t.progress += f;
      int v = BlindValue(t.progress);
      // Same scheme in rows of 24 pixels; OldStrip drops the heights that fall to zero or below.
      const int rows = h / 24;
      if (v > rows + 24) {
        end = true;
        v = rows + 23;
      }
      for (int i = 0; i < rows; ++i) OldStrip(0, 24 * i, w, std::min(24, 24 - v + i));
      break;
    }
    case 14: down(DissolveStep(f)); dissolve(t.ruleImage, 64); break;
    // Same stepping as kind 14, but through the mask built by MakeMaskPattern.
    case 15: case 16: case 19: case 20: case 21: case 22: case 23: case 24:
      down(DissolveStep(f));
      dissolve(t.patternImage, 64);
      break;
    case 17:
    case 18: {
      t.progress += f;
      // The circle ends at three fifths of the width, for example radius 384 on a 640-wide screen.
      // Kind 17 opens a hole, and kind 18 closes the old scene to a point.
      const int r = IrisRadius(t.progress), full = w * 3 / 5;
      if (r > full) {
        end = true;
        break;
      }
      kit::SetBlendMode(kit::BlendAlpha, 255);
      DrawIris(t.kind == 17, t.kind == 17 ? r : full - r);
      break;
    }
    case 126:
    case 127:
      // A total of 0 ends at once, before the divisions below could divide by zero.
      if (t.total <= 0) {
        end = true;
        break;
      }
      // 17 is taken off per frame whatever f is, and then scaled to 0..255 of total.
      t.progress = std::max(t.progress - 17, 0);
      if (t.kind == 126) {
        kit::SetBlendMode(kit::BlendAlpha, 255);
        kit::DrawBlendImage(ox, oy, t.capture, 0, t.ruleImage, 255 - t.progress * 255 / t.total, 64);
      } else {
        kit::SetBlendMode(kit::BlendAlpha, t.progress * 255 / t.total);
        kit::DrawImage(ox, oy, t.capture, 0);
      }
      // The last frame, at progress 0, is drawn before the end.
      end = t.progress == 0;
      break;
    default:
      // 25..125 draw nothing. Waiting for a click would hold the script
      // for ever when S3 keeps clicks from cutting it: the change shows now.
      end = true;
      break;
  }
  // Later drawing in the frame starts opaque again.
  kit::SetBlendMode(kit::BlendAlpha, 255);
  if (end) EndTransition();
}

void WaitForTransition() {
  // Runs whole frames on its own, and ComposeScreen calls DrawTransition, until EndTransition
  // clears effectBusy.
  while (gGamemain.effectBusy != 0) {
    UpdateSound();
    ComposeScreen();
    kit::FlipScreen();
    ++gMain.frameCount;
    if (kit::PumpMessages() < 0) break;  // a closed window must not hang here
  }
}

// Sets the background to the final view first, so when the loop stops, by a click or at the end,
// the screen already holds the resting picture.
void ScrollBackground(const std::string& name, int direction, int speed) {
  const std::string upper = UpperAscii(name);
  if (gGraph.hooks.markSeen) gGraph.hooks.markSeen(upper);
  int pw = 0, ph = 0;
  const int soft = LoadCachedImage(upper, &pw, &ph);
  if (soft < 0) return;
  const int picture = kit::CreateImageFromSoftImage(soft);
  const int w = ScreenW(), h = ScreenH();
  // The background becomes the part that shows at the end.
  int endX = 0, endY = 0;
  // Direction 0 scrolls down from the bottom part to the top, 1 goes from the right part to the
  // left, 2 ends at the bottom and 3 at the right.
  if (direction == 2) endY = ph - h;
  if (direction == 3) endX = pw - w;
  const int copy = kit::CreateSoftImage(w, h);
  kit::CopySoftImageRect(endX, endY, w, h, soft, 0, 0, copy);
  if (gGraph.bg.image >= 0) kit::DeleteImage(gGraph.bg.image);
  gGraph.bg.image = kit::CreateImageFromSoftImage(copy);
  kit::DeleteSoftImage(copy);

  int startX = 0, startY = 0, dirX = 0, dirY = 0, distance = 0;
  switch (direction) {
    case 0: startY = h - ph; dirY = 1; distance = ph - h; break;
    case 1: startX = w - pw; dirX = 1; distance = pw - w; break;
    case 2: dirY = -1; distance = ph - h; break;
    case 3: dirX = -1; distance = pw - w; break;
    default: break;
  }
  // Example: speed 3 moves 8 pixels a frame, so a distance of 480 takes 60 frames. A picture no
  // larger than the screen gives no frames.
  const int step = 1 << std::clamp(speed, 0, 5);
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  for (int pos = 0; pos < distance; pos += step) {
    if (kit::GetMouseButtons() != 0) break;
    kit::ClearDrawTarget();
    kit::SetBlendMode(kit::BlendAlpha, 255);
    kit::DrawImage(ox + startX + dirX * pos, oy + startY + dirY * pos, picture, 0);
    kit::FlipScreen();
    if (kit::PumpMessages() < 0) break;
  }
  kit::DeleteImage(picture);
}

// ---- Pixel routines ---------------------------------------------------------

namespace {

// px is null for a palette image or a bad handle, and then w and h stay 0.
struct SoftView {
  uint32_t* px = nullptr;
  int w = 0, h = 0;
};

SoftView View(int soft) {
  SoftView v;
  v.px = kit::SoftImagePixels(soft);
  if (v.px) kit::GetSoftImageSize(soft, &v.w, &v.h);
  return v;
}

// d = ((255 - a) d + s a) >> 8 on blue, green and red, the two channel
// pairs side by side; the destination keeps its alpha. Clear source pixels
// are skipped: the formula would take one level off the destination there.
__attribute__((target_clones("avx2", "default")))
void PasteRow(uint32_t* __restrict dst, const uint32_t* __restrict src, int n) {
  // ia + a is 255, so each lane's sum is at most 255 * 255 = 65025. It fits in 16 bits, so red and
  // blue share one multiply with no carry between them.
  for (int i = 0; i < n; ++i) {
    const uint32_t s = src[i], d = dst[i];
    const uint32_t a = s >> 24, ia = 255 - a;
    const uint32_t rb = (((d & 0x00FF00FFu) * ia + (s & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
    const uint32_t g = ((((d >> 8) & 0xFFu) * ia + ((s >> 8) & 0xFFu) * a) >> 8) & 0xFFu;
    dst[i] = a == 0 ? d : (d & 0xFF000000u) | rb | (g << 8);
  }
}

// Clips the source rectangle to the source and then its place to dst.
bool ClipPaste(const SoftView& d, const SoftView& s, int* x, int* y, int* sx, int* sy, int* w, int* h) {
  // A negative source offset moves the destination by the same amount. Example: sx = -10 with w =
  // 50 gives x + 10, w = 40 and sx = 0.
  if (*sx < 0) { *x -= *sx; *w += *sx; *sx = 0; }
  if (*sy < 0) { *y -= *sy; *h += *sy; *sy = 0; }
  *w = std::min(*w, s.w - *sx);
  *h = std::min(*h, s.h - *sy);
  // A negative destination position likewise cuts the source: x = -10 gives sx + 10, w - 10 and x
  // = 0.
  if (*x < 0) { *sx -= *x; *w += *x; *x = 0; }
  if (*y < 0) { *sy -= *y; *h += *y; *y = 0; }
  *w = std::min(*w, d.w - *x);
  *h = std::min(*h, d.h - *y);
  return *w > 0 && *h > 0;
}

template <class Row>
int PasteWith(int dst, int x, int y, int src, int sx, int sy, int w, int h, Row row) {
  SoftView d = View(dst), s = View(src);
  // A bad handle returns -1, and a rectangle clipped to nothing returns 0.
  if (!d.px || !s.px) return -1;
  if (!ClipPaste(d, s, &x, &y, &sx, &sy, &w, &h)) return 0;
  for (int j = 0; j < h; ++j) {
    // The row pointers use each image's own width, because the strides of source and destination
    // differ.
    row(d.px + static_cast<size_t>(y + j) * d.w + x, s.px + static_cast<size_t>(sy + j) * s.w + sx, w);
  }
  return 0;
}

}  // namespace

int PasteWithAlphaRect(int dst, int x, int y, int src, int srcX, int srcY, int width, int height) {
  return PasteWith(dst, x, y, src, srcX, srcY, width, height, PasteRow);
}

// Callers keep the source inside dst; it is clipped all the same, since a
// picture of an unexpected size would otherwise write past the buffer.
int PasteWithAlpha(int dst, int x, int y, int src) {
  int w = 0, h = 0;
  if (kit::GetSoftImageSize(src, &w, &h) != 0) return -1;
  return PasteWithAlphaRect(dst, x, y, src, 0, 0, w, h);
}

// Identical to PasteWithAlpha, since every paste clips.
int PasteWithAlphaClipped(int dst, int x, int y, int src) { return PasteWithAlpha(dst, x, y, src); }

int PasteGrey(int dst, int x, int y, int src) {
  int w = 0, h = 0;
  if (kit::GetSoftImageSize(src, &w, &h) != 0) return -1;
  return PasteWith(dst, x, y, src, 0, 0, w, h, [](uint32_t* d, const uint32_t* s, int n) {
    for (int i = 0; i < n; ++i) {
      // Integer average: (30, 60, 90) gives 60. The source alpha is ignored, and the destination
      // alpha stays.
      const uint32_t grey = ((s[i] & 0xFFu) + ((s[i] >> 8) & 0xFFu) + ((s[i] >> 16) & 0xFFu)) / 3;
      d[i] = (d[i] & 0xFF000000u) | grey * 0x010101u;
    }
  });
}

int CopyToOpaqueImage(int src) {
  int w = 0, h = 0;
  if (kit::GetSoftImageSize(src, &w, &h) != 0) return -1;
  const int out = kit::CreateOpaqueSoftImage(w, h);
  if (out < 0) return -1;
  const uint32_t* s = kit::SoftImagePixels(src);
  // A source with no 32-bit pixels, such as a palette image, is converted through its colours; any
  // other source is copied raw, alpha bytes included.
  if (!s) {
    kit::CopySoftImageRect(0, 0, w, h, src, 0, 0, out);  // a palette source goes through its colours
  } else {
    std::copy(s, s + static_cast<size_t>(w) * h, kit::SoftImagePixels(out));
  }
  return out;
}

int CopyImageAt(int dst, int x, int y, int src) {
  int w = 0, h = 0;
  // Negative handles are refused before the size is asked for.
  if (dst < 0 || src < 0 || kit::GetSoftImageSize(src, &w, &h) != 0) return -1;
  return kit::CopySoftImageRect(0, 0, w, h, src, x, y, dst);
}

int CopyImageRect(int dst, int x, int y, int src, int srcLeft, int srcTop, int srcRight, int srcBottom) {
  // Right and bottom are exclusive: for example 10..30 copies 20 pixels.
  return kit::CopySoftImageRect(srcLeft, srcTop, srcRight - srcLeft, srcBottom - srcTop, src, x, y, dst);
}

namespace {

// Swaps the corners into order and then clips to the image; false means nothing is left to fill.
bool OrderAndClip(const SoftView& d, int* x1, int* y1, int* x2, int* y2) {
  if (*x2 < *x1) std::swap(*x1, *x2);
  if (*y2 < *y1) std::swap(*y1, *y2);
  *x1 = std::max(*x1, 0);
  *y1 = std::max(*y1, 0);
  *x2 = std::min(*x2, d.w);
  *y2 = std::min(*y2, d.h);
  return *x1 < *x2 && *y1 < *y2;
}

}  // namespace

int FillRect(int dst, int x1, int y1, int x2, int y2, uint32_t colour) {
  SoftView d = View(dst);
  if (!d.px) return -1;
  if (!OrderAndClip(d, &x1, &y1, &x2, &y2)) return 0;
  for (int y = y1; y < y2; ++y) std::fill(d.px + static_cast<size_t>(y) * d.w + x1, d.px + static_cast<size_t>(y) * d.w + x2, colour);
  return 0;
}

int FrameRect(int dst, int x1, int y1, int x2, int y2, uint32_t colour) {
  SoftView d = View(dst);
  if (!d.px) return -1;
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  auto put = [&](int x, int y) {
    // Each pixel is checked separately, so an edge that lies off the image is skipped while the
    // others still draw. For example, x1 = -5 drops the left edge.
    if (x >= 0 && x < d.w && y >= 0 && y < d.h) d.px[static_cast<size_t>(y) * d.w + x] = colour;
  };
  if (x1 >= x2 || y1 >= y2) return 0;
  for (int x = std::max(x1, 0); x < std::min(x2, d.w); ++x) {
    put(x, y1);
    put(x, y2 - 1);
  }
  for (int y = std::max(y1, 0); y < std::min(y2, d.h); ++y) {
    put(x1, y);
    put(x2 - 1, y);
  }
  return 0;
}
