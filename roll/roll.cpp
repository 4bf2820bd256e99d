#include "roll/roll.h"

#include <algorithm>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/win.h"

RollState gRoll;
RollHooks gRollHooks;

namespace {


void ReleaseLine(RollLineSlot* l) {
  if (l->image >= 0) kit::DeleteImage(l->image);
  if (l->soft >= 0) kit::DeleteSoftImage(l->soft);
  *l = RollLineSlot{};
}

void DropBackground(RollBackgroundSlot* b) {
  if (b->image >= 0) kit::DeleteImage(b->image);
  *b = RollBackgroundSlot{};
}

void LoadBackgroundImage(RollBackgroundSlot* b) {
  // The soft image belongs to the picture cache, which may drop it later:
  // only the kit image made from it now is kept.
  int soft = b->name.empty() ? -1 : LoadCachedImage(b->name);
  b->image = soft >= 0 ? kit::CreateImageFromSoftImage(soft) : -1;
}

void ReleaseAll() {
  for (RollLineSlot& l : gRoll.lines) ReleaseLine(&l);
  for (RollBackgroundSlot& b : gRoll.backgrounds) DropBackground(&b);
}

void RollStep(int stepTime) {
  RollState& r = gRoll;
  r.timer += stepTime;
  for (int i = 0; i < r.slotCount; ++i) {
    RollLineSlot& l = r.lines[i];
    if (l.image < 0) continue;
    if (!r.hold) l.y -= 1;
    if (l.opacity < 255) l.opacity += 2;
    if (l.y < 128) l.opacity = 2 * l.y;
    if (l.y <= 0) ReleaseLine(&l);
  }
  RollBackgroundSlot& newer = r.backgrounds[r.newer];
  RollBackgroundSlot& older = r.backgrounds[r.newer ^ 1];
  newer.opacity = std::min(newer.opacity + 1, 255);
  older.opacity = std::max(older.opacity - 1, 0);
  if (r.timer > r.interval) {
    r.due = 1;
    r.timer = 0;
  }
}

}  // namespace

void StartRoll(int x, int interval, int height) {
  RollState& r = gRoll;
  ReleaseAll();
  // The compiler writes 40 for a height of 0; a record made otherwise must
  // not divide by zero either.
  r.lineHeight = height > 0 ? height : 40;
  r.centreX = x;
  r.interval = interval * 10;
  r.slotCount = std::min(ScreenH() / r.lineHeight + 10, kRollSlotLimit);
  r.due = 1;
  r.cursor = r.timer = r.newer = r.fast = r.hold = r.ending = 0;
  gGamemain.gameState = gstate::kRoll;
  S(17) = 1;
  // The credits take the screen: the message window does not come back by
  // itself after them (an empty one would stand under the title's panels);
  // the next text opens it again.
  CloseWindow(0);
  // The window menu's screens would open behind the roll.
  if (gRollHooks.menuItemsChanged) gRollHooks.menuItemsChanged();
}

void RollLine(const std::string& text) {
  RollState& r = gRoll;
  r.due = 0;
  if (r.ending || r.slotCount <= 0) return;
  r.cursor = (r.cursor + 1) % r.slotCount;
  RollLineSlot& l = r.lines[r.cursor];
  ReleaseLine(&l);
  if (text.empty()) return;  // a blank line: the slot stays empty, a gap
  const int fontSize = SystemScreenFontSize();
  const int w = std::min(static_cast<int>(text.size()) * fontSize / 2 + 20, kRollLineMaxWidth);
  l.soft = kit::CreateSoftImage(w, r.lineHeight);
  if (l.soft < 0) return;
  if (fontSize > 2) DrawSizedText(text, 0, 0, fontSize, fontSize - 2, 0xFFFFFF, l.soft);
  l.image = kit::CreateImageFromSoftImage(l.soft);
  l.y = kRollStartY;
  l.x = r.centreX - w / 2;
  l.opacity = 1;
}

void RollBackground(const std::string& name) {
  RollState& r = gRoll;
  r.newer ^= 1;
  RollBackgroundSlot& b = r.backgrounds[r.newer];
  DropBackground(&b);
  b.name = name;
  LoadBackgroundImage(&b);
  b.opacity = 0;
}

void RollHold() { gRoll.hold = 1; }

void EndRoll() {
  RollState& r = gRoll;
  for (RollBackgroundSlot& b : r.backgrounds) DropBackground(&b);
  // The images stay so that the lines fade out with everything else.
  for (RollLineSlot& l : r.lines) {
    if (l.soft >= 0) kit::DeleteSoftImage(l.soft);
    l.soft = -1;
  }
  r.ending = 1;
  FadeOutMusic(4);
}

void RollClick() {
  if (ReadVariable(varref::kE + 999) != 0) gRoll.fast = 1;
}

int RollStepDue() { return gRoll.due; }

void AdvanceRoll() {
  RollState& r = gRoll;
  // S16 is the display's refresh rate; a script may have set it to 0.
  const int hz = S(16) > 0 ? S(16) : 60;
  const int stepTime = 10000 / hz;
  int steps = r.fast && !r.ending ? kRollFastSteps : 1;
  if (steps == 1) {
    // Catch up with the frames the main loop could not show.
    steps += std::max(gMain.frameSkip, 0);
    gMain.frameSkip = 0;
  }
  for (int i = 0; i < steps; ++i) RollStep(stepTime);
  if (r.ending) r.due = 0;
}

void DrawRoll() {
  RollState& r = gRoll;
  int b = 256;
  if (r.ending) {
    b = 256 - r.ending;
    r.ending += 1;
  }
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  for (int k = 0; k < 2; ++k) {
    const RollBackgroundSlot& bg = r.backgrounds[k];
    if (bg.image < 0) continue;
    kit::SetBlendMode(1, b * bg.opacity / 256);
    kit::DrawImage(ox, oy, bg.image, k);  // the second with its transparency
  }
  for (int i = 0; i < r.slotCount; ++i) {
    const RollLineSlot& l = r.lines[i];
    if (l.image < 0) continue;
    kit::SetBlendMode(1, b * l.opacity / 256);
    kit::DrawImage(l.x + ox, l.y + oy, l.image, 1);
  }
  kit::SetBlendMode(1, 255);
  if (b > 0) return;
  // The fade-out is over: back to the script.
  ReleaseAll();
  LoadCachedImage(std::string());  // empties the picture cache
  RebuildLayerImages(0);
  gGamemain.gameState = gstate::kRunning;
  S(17) = 0;
  r.ending = 0;
  gGamemain.waitKind = waitkind::kNone;
  if (gRollHooks.menuItemsChanged) gRollHooks.menuItemsChanged();
}

void RebuildRollImages() {
  // Every kit image is gone already; only the handles are left to forget.
  for (RollLineSlot& l : gRoll.lines) {
    l.image = l.soft >= 0 ? kit::CreateImageFromSoftImage(l.soft) : -1;
  }
  for (RollBackgroundSlot& b : gRoll.backgrounds) {
    b.image = -1;
    LoadBackgroundImage(&b);
  }
}

void ResetRoll() {
  ReleaseAll();
  gRoll.slotCount = 0;
  gRoll.cursor = gRoll.timer = gRoll.due = gRoll.newer = gRoll.fast = gRoll.hold = gRoll.ending = 0;
}

// ROLLMODE: on, the x of the lines, the interval between them and the line
// height; off ends the roll.
HandlerResult RollModeCommand(Step& w) {
  StopVoice();
  int on = w.U8();
  int x = w.S16();
  int interval = w.S16();
  int height = w.U8();
  if (on != 0) StartRoll(x, interval, height);
  else EndRoll();
  return kContinue;
}
