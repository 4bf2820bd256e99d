/*
 * Reads each presentation command's operands from the Step reader in the order the compiler writes
 * them and passes them to the graph, makescr and manpu functions. The reads must keep that order,
 * and every operand is read even when it is not used, so the reader ends past the command. BG with
 * an effect, a BG in roll mode, MASK, UPDATE, the sprite moves and RULE fades return kYield; the
 * other handlers return kContinue. Commands that change a layer at once set the forced-step count,
 * and BG and SPR also clear the speaker that gScript holds.
 */
#include "graphics/graph_commands.h"

#include <string>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/manpu.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "state/gamemain.h"
#include "util/sub.h"

namespace {

// BG and SPR both call this, so a scene change clears the speaker name, resets the preset to -1
// and, through the hook, removes the name plate from the window.
void HideSpeaker() {
  gScript.speakerName.clear();
  gScript.speakerPreset = -1;
  if (gGraph.hooks.dropSpeakerName) gGraph.hooks.dropSpeakerName();  // the window drops the name plate too
}

// Sets gGamemain.forcedSteps to 1. The commands that change a layer without a transition call it:
// objects, characters, sprite position, opacity and zoom, FACE with effect 0, and a background
// zoom with no duration.
void ForceNextStep() { gGamemain.forcedSteps = 1; }

// BG and GRA (clearSprites) and BGKEEP.
HandlerResult Background(Step& w, bool clearSprites) {
  // A BG written without a name compiles to an empty body: nothing to show.
  if (w.end - w.pos < 3) return kContinue;
  // The operands are the effect byte followed by the name. The size check above guarantees there
  // are at least three bytes to read.
  int effect = w.U8();
  std::string name = NameAt(w);
  // In roll mode only the hook sees the name: the speaker, the sprites and the background stay as
  // they are.
  if (gGamemain.gameState == gstate::kRoll) {
    if (gGraph.hooks.rollBackground) gGraph.hooks.rollBackground(name);  // the roll shows its own backgrounds
    return kYield;
  }
  HideSpeaker();
  // When G(62) is set and S3 is 0, any nonzero effect is replaced by effect 4. Effect 0 stays
  // immediate.
  if (G(62) != 0 && effect != 0 && S(sreg::kSleepFull) == 0) effect = 4;
  // Only BG drops sprites, and only in rule mode. Placement mode keeps spriteCount at -1, so
  // characters placed with CHR survive a BG.
  if (clearSprites && gGraph.spriteCount > 0) ClearSprites(0);
  SetBackground(name, effect);
  return effect == 0 ? kContinue : kYield;
}

// BRING's zoom counts in 1/256 of the natural size (256 + 64 per step);
// the slot's zoom, shared with ZOOM_SPR, is a percentage with 0 for the
// natural size, so 256 must not become 256 percent.
int BringZoomPercent(int zoom256) { return zoom256 == 256 ? 0 : zoom256 * 100 / 256; }

}  // namespace

// MEMCLR, and JMP before it jumps.
void ClearPictureMemory() {
  LoadCachedImage(std::string());  // an empty name empties the picture cache
  RebuildLayerImages(1);
}

HandlerResult BackgroundCommand(Step& w) { return Background(w, true); }
HandlerResult BackgroundKeepCommand(Step& w) { return Background(w, false); }

HandlerResult SpritesCommand(Step& w) {
  int effect = w.U8();
  int count = w.U8();
  gScript.lastSprLine = w.line;
  if (gGraph.hooks.noteSpriteLine) gGraph.hooks.noteSpriteLine(w.line);  // the backlog page remembers where its sprites came from
  HideSpeaker();
  // A count of 7 stores 7, and ShowSprites later clamps that to five slots. Indices past slot 40
  // are still read so the reader stays aligned.
  gGraph.spriteCount = count < kSpriteSlots ? count : kSpriteSlots;
  for (int q = 0; q < count; ++q) {
    int index = w.U16();
    if (q >= kSpriteSlots) continue;
    // 0xFFFF empties the slot. A "-" name keeps whatever name that slot already had.
    if (index == 0xFFFF) {
      gGraph.spriteNames[q].clear();
      continue;
    }
    std::string name = w.Text(index);
    if (name != "-") gGraph.spriteNames[q] = name;
  }
  ShowSprites(effect);
  return kContinue;
}

HandlerResult ClearSpritesCommand(Step& w) {
  ClearSprites(w.U8());
  return kContinue;
}

HandlerResult ShakeCommand(Step& w) {
  int kind = w.U8();
  int amplitude = w.S16();
  StartShake(kind, amplitude, w.S16());
  return kContinue;
}

HandlerResult BringCommand(Step& w) {
  gGraph.zoomSpeed = w.U8();
  int count = w.U8();
  // A count of 0 sets the five rule slots back to natural size, which is a zoom of 0 percent.
  if (count == 0) {
    for (int k = 0; k < kRuleModeSprites; ++k) gGraph.sprites[k].zoomPercent = BringZoomPercent(256);
    return kContinue;
  }
  S(52) = count;
  for (int k = 0; k < count; ++k) {
    int value = w.U8();
    // A value of 2 gives 256 + 128 = 384, which is 150 percent. A value of 0 gives 256, which is
    // the natural size (0).
    if (k < kSpriteSlots) gGraph.sprites[k].zoomPercent = BringZoomPercent(256 + 64 * value);
  }
  return kContinue;
}

HandlerResult MaskCommand(Step& w) {
  SetRuleImage(NameAt(w));
  return kYield;
}

HandlerResult OverlayCommand(Step& w) {
  int effect = w.U8();
  SetOverlay(NameAt(w), effect);
  return kContinue;
}

HandlerResult ObjectSetCommand(Step& w) {
  int slot = w.U8();
  std::string name = UpperAscii(NameAt(w));
  int x = w.S16();
  int y = w.S16();
  w.U8();  // stored by the compiler, read by nobody
  SetObject(slot, name, x, y);
  ForceNextStep();
  return kContinue;
}

HandlerResult ObjectDeleteCommand(Step& w) {
  DeleteObject(w.U8());
  ForceNextStep();
  return kContinue;
}

HandlerResult ObjectMoveCommand(Step& w) {
  int kind = w.U8();
  int slot = w.U8();
  int duration = w.S16();
  int x = w.S16();
  int y = w.S16();
  AnimateObject(kind, slot, duration, x, y);
  return kContinue;
}

HandlerResult MakeMaskCommand(Step& w) {
  MakeMaskPattern(w.U8());
  return kContinue;
}

HandlerResult FaceCommand(Step& w) {
  int effect = w.U8();
  SetFace(NameAt(w), effect);
  if (effect == 0) ForceNextStep();
  return kContinue;
}

HandlerResult ObjectFieldsCommand(Step& w) {
  int count = w.U8();
  // The count includes the slot operand, so a count of 1 means a slot with no values.
  if (count < 1) return kContinue;
  int k = ReadOperand(w.U16());
  int values[8] = {};
  int n = 0;
  for (int i = 1; i < count; ++i) {
    int v = ReadOperand(w.U16());
    // Values after the eighth are read but dropped, so the reader still moves past every operand.
    if (n < 8) values[n++] = v;
  }
  SetObjectFields(k, values, n);
  return kContinue;
}

HandlerResult ScrollCommand(Step& w) {
  std::string name = NameAt(w);
  int direction = w.U8();
  ScrollBackground(name, direction, w.U8());
  return kContinue;
}

HandlerResult UpdateCommand(Step& w) {
  BeginTransition(w.U8());
  return kYield;
}

// IN_SPR, OUT_SPR and MOV_SPR: the kind is the distance from IN_SPR's kind.
HandlerResult SpriteMoveCommand(Step& w) {
  // The opcode byte minus 80 gives the kind: IN_SPR 0, OUT_SPR 1, MOV_SPR 2.
  int kind = w.slot->code[w.start + 3] - 80;
  int slot = w.U8();
  int duration = w.S16();
  int x = w.S16();
  AnimateSprite(kind, slot, duration, x, w.S16());
  return kYield;
}

HandlerResult SpritePositionCommand(Step& w) {
  int slot = w.U8();
  int x = w.S16();
  SetSpritePosition(slot, x, w.S16());
  ForceNextStep();
  return kContinue;
}

HandlerResult RuleFadeCommand(Step& w) {
  int ms = w.S16();
  std::string name = NameAt(w);
  // The operands have already been read, so when skipping the command is passed over with no fade.
  if (Skipping()) return kContinue;
  BeginRuleFade(ms, name);
  return kYield;
}

HandlerResult CharacterCommand(Step& w) {
  int slot = w.U8();
  std::string name = NameAt(w);
  int x = w.S16();
  PlaceCharacter(slot, name, x, w.S16());
  ForceNextStep();
  return kContinue;
}

HandlerResult DeleteCharacterCommand(Step& w) {
  RemoveCharacter(w.U8());
  ForceNextStep();
  return kContinue;
}

HandlerResult MemClearCommand(Step&) {
  ClearPictureMemory();
  return kContinue;
}

HandlerResult SpriteOpacityCommand(Step& w) {
  int slot = w.U8();
  SetSpriteOpacity(slot, w.U8());
  ForceNextStep();
  return kContinue;
}

HandlerResult SpriteZoomCommand(Step& w) {
  int slot = w.U8();
  SetSpriteZoom(slot, w.S16());
  ForceNextStep();
  return kContinue;
}

HandlerResult BackgroundZoomCommand(Step& w) {
  int factor = w.S16();
  int duration = w.S16();
  int x = w.S16();
  SetBackgroundZoom(factor, duration, x, w.S16());
  if (duration == 0) ForceNextStep();
  return kContinue;
}

HandlerResult SpritePlacementCommand(Step& w) {
  // For n sprites the presets start at kTriangle[n], the same table ShowSprites uses to find its
  // presets.
  static constexpr int kTriangle[6] = {0, 0, 1, 3, 6, 10};
  int mode = w.U8();
  if (mode == 3) {
    RestoreSpritePresets();
    return kContinue;
  }
  if (mode > 2) return kContinue;
  int count = w.U8();
  int n = count < 5 ? count : 5;
  // Mode 0 writes the x presets and mode 1 the y presets. For example, a count of 3 writes
  // S73..S75, or S58..S60. Mode 2 writes the fade-start opacities from S170.
  int start = mode == 0 ? 70 + kTriangle[n] : mode == 1 ? 55 + kTriangle[n] : 170;
  for (int i = 0; i < n; ++i) {
    int v = w.S16();
    // 0x7FFF leaves that register as it was. At most five values are read.
    if (v != 0x7FFF) S(start + i) = v;
  }
  return kContinue;
}

HandlerResult BackgroundMovieCommand(Step& w) {
  std::string name = NameAt(w);
  int effect = w.U8();
  // The loop flag is stored before the movie is set. The transition then starts without a yield.
  gGraph.bg.movieLoop = w.U8();
  SetBackgroundMovie(name);
  BeginTransition(effect);
  return kContinue;
}

HandlerResult MangaSymbolCommand(Step& w) {
  std::string name = NameAt(w);
  StartMangaSymbol(name, w.U8(), 0);
  return kContinue;
}
