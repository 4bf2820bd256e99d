// Manga symbols. Each effect's command lines are compiled once, when the
// effect starts, into a small byte code: a letter, then for commands with
// an operand a mode byte (0 absolute, 1 added, 3 subtracted, 2 default) and
// one or two value bytes holding the unsigned amount, so that "+200" in one
// byte stays 200.
#include "graphics/manpu.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "state/gamemain.h"
#include "util/sub.h"

// Holds every manga symbol slot, the DEVOTE hold flag and two hooks: `lines` supplies the script
// text and `playSound` plays sounds. ResetManpu keeps the two hooks.
ManpuState gManpu;

namespace {

const char kMangaError[] = "\x96\x9F\x95\x84\x83\x47\x83\x89\x81\x5B:";  // "漫符エラー:"

// Byte of the end command. CompileCommand emits it in place of an unknown command, and
// StartMangaSymbol appends one after the last command. Running it clears the slot.
constexpr uint8_t kEnd = 'E';

// Operand width in bytes by command letter; 0 for commands without one,
// -1 for letters that are not commands.
int OperandBytes(char c) {
  // Both compiling and running use this table, so the counter step in RunCommand matches the bytes
  // CompileCommand emitted.
  switch (c) {
    case 'P': case 'F': case 'R': case 'T': case 'W': case 'U': case 'S': case 'Q': return 1;
    case 'X': case 'Y': case 'M': case '[': case '{': return 2;
    case 'E': case 'H': case ']': case '}': case '~': return 0;
    default: return -1;
  }
}

// Used with mode 2, which Apply treats as absolute. A bare "M" resets the scale to 1000 (drawn at
// 1.0). A bare "P" sets frame 0, which DrawMangaSymbols skips, so the symbol hides.
int DefaultOperand(char c) {
  switch (c) {
    case 'M': return 1000;
    case 'T': return 2;
    default: return 0;
  }
}

int LoadLines(std::vector<std::string>* out) {
  // An installed hook replaces the script read. A nonzero return makes StartMangaSymbol leave the
  // slot untouched.
  if (gManpu.lines) return gManpu.lines(out);
  // Slot 1 holds a running sub-script while one is active; the data script
  // is read into the unused slot 2 then, so the sub-script survives.
  const int slot = gScript.subActive ? 2 : 1;
  if (LoadScriptIntoSlot("_MANPU", slot) != 0) return 1;
  *out = gScript.slots[slot].strings;
  return 0;
}

void FreePictures(MangaSlot& s) {
  for (int i = 0; i < s.pictureCount; ++i) {
    if (s.pictureSoft[i] >= 0) kit::DeleteSoftImage(s.pictureSoft[i]);
    if (s.pictureImage[i] >= 0) kit::DeleteImage(s.pictureImage[i]);
    // Handles become -1 so a second call deletes nothing twice. A count of 0 makes
    // DrawMangaSymbols skip the slot, since any frame is then above pictureCount.
    s.pictureSoft[i] = s.pictureImage[i] = -1;
  }
  s.pictureCount = 0;
}

// Frame 1 is the first picture. Layer 1 draws after the sprites, because DrawScene calls
// DrawMangaSymbols(1) after DrawSprites.
void ResetSlot(MangaSlot& s) {
  FreePictures(s);
  s.state = 1;
  s.frame = 1;
  s.x = s.y = 0;
  s.rotation = 0;
  s.opacity = 255;
  s.wait = 0;
  s.defaultWait = 2;
  s.scale = 1000;
  s.layer = 1;
}

void AddPicture(MangaSlot& s, const std::string& name) {
  if (s.pictureCount >= kMangaPictures) return;
  const int i = s.pictureCount++;
  s.pictureSoft[i] = LoadPictureDirect(name);
  // A picture that fails to load still takes its number, so later pictures keep their frame
  // numbers.
  if (s.pictureSoft[i] < 0) {
    ReportGraphicsError("GRA:" + name + " \x82\xAA\x82\xC8\x82\xA2");
    ReportMissingResource("picture", name);
    return;
  }
  kit::GetSoftImageSize(s.pictureSoft[i], &s.pictureWidth[i], &s.pictureHeight[i]);
  s.pictureImage[i] = kit::CreateImageFromSoftImage(s.pictureSoft[i]);
}

// Once the buffer is full, later bytes are dropped. This leaves room for the end byte written
// after compiling.
void Emit(MangaSlot& s, uint8_t b) {
  // The last byte is kept for the end command appended at the finish.
  if (s.codeLength < kMangaCodeBytes - 1) s.code[s.codeLength++] = b;
}

// One command such as "P1", "X+20", "M", "[3" or "12" (a picture number).
void CompileCommand(MangaSlot& s, const std::string& line, std::string cmd) {
  // Empty pieces, such as the one after a trailing comma, compile to nothing.
  if (cmd.empty()) return;
  char letter = cmd[0];
  std::string operand = cmd.substr(1);
  // A bare number is a picture command: "12" becomes P, mode 0, value 12, and "+1" becomes P, mode
  // 1, value 1.
  if (std::isdigit(static_cast<unsigned char>(letter)) || letter == '+' || letter == '-' || letter == '=') {
    letter = 'P';
    operand = cmd;
  }
  const int bytes = OperandBytes(letter);
  // The effect ends at this point when it runs.
  if (bytes < 0) {
    ReportGraphicsError(kMangaError + line);
    Emit(s, kEnd);
    return;
  }
  Emit(s, static_cast<uint8_t>(letter));
  if (bytes == 0) return;
  int mode = 0, value = 0;
  if (operand.empty()) {
    mode = 2;
    value = DefaultOperand(letter);
  } else {
    if (operand[0] == '+') mode = 1;
    if (operand[0] == '-') mode = 3;
    // "=" is skipped but leaves mode 0, so "X=20" sets X like "X20".
    const size_t start = operand[0] == '+' || operand[0] == '-' || operand[0] == '=' ? 1 : 0;
    const std::string digits = operand.substr(start);
    // An amount too large for the operand's bytes is refused rather than cut.
    const long limit = bytes == 1 ? 0xFF : 0xFFFF;
    // An amount out of range still emits the command, as an absolute 0. For example, "X+70000"
    // sets X to 0, and "F300" sets the opacity to 0.
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::atol(digits.c_str()) > limit) {
      ReportGraphicsError(kMangaError + line);
      mode = 0;
      value = 0;
    } else {
      value = static_cast<int>(std::atol(digits.c_str()));
    }
  }
  // For example, "X-20" becomes 'X', 3, 20, 0.
  Emit(s, static_cast<uint8_t>(mode));
  Emit(s, static_cast<uint8_t>(value & 0xFF));
  if (bytes == 2) Emit(s, static_cast<uint8_t>((value >> 8) & 0xFF));
}

// The operand of the command at `at` (the letter): a subtracted amount
// comes out negative.
int Operand(const MangaSlot& s, int at, int* mode) {
  *mode = s.code[at + 1];
  const int bytes = OperandBytes(static_cast<char>(s.code[at]));
  int v = s.code[at + 2];
  if (bytes == 2) v |= s.code[at + 3] << 8;
  // A subtracted amount comes out negative, so Apply adds it. With X at 50, "X-20" gives 30.
  return *mode == 3 ? -v : v;
}

// Modes 0 (absolute) and 2 (default) replace the current value.
int Apply(int current, int value, int mode) { return mode == 1 || mode == 3 ? current + value : value; }

// Runs one command; true when it ends the slot's frame.
bool RunCommand(int index, MangaSlot& s) {
  const int at = s.counter;
  const char c = static_cast<char>(s.code[at]);
  const int bytes = OperandBytes(c);
  // The counter moves before the command runs. 'X' moves it by 4: letter, mode and two value
  // bytes. So '[' records the position of the first command after it.
  s.counter += 1 + (bytes > 0 ? 1 + bytes : 0);
  int mode = 0;
  const int v = bytes > 0 ? Operand(s, at, &mode) : 0;
  switch (c) {
    case 'E': ClearMangaSymbol(index); return true;
    // The frame wraps to 0..255. The command waits defaultWait frames and ends this step.
    case 'P': s.frame = Apply(s.frame, v, mode) & 0xFF; s.wait = s.defaultWait; return true;
    case 'F': s.opacity = std::clamp(Apply(s.opacity, v, mode), 0, 255); return false;
    case 'X': s.x = Apply(s.x, v, mode); return false;
    case 'Y': s.y = Apply(s.y, v, mode); return false;
    case 'M': s.scale = Apply(s.scale, v, mode); return false;
    // The angle is in 256ths of a turn and wraps: 250 plus 10 gives 4. DrawMangaSymbols converts
    // it to radians with pi/128.
    case 'R': s.rotation = Apply(s.rotation, v, mode) & 0xFF; return false;
    case 'T': s.defaultWait = v & 0xFF; return false;
    // The operand's mode is ignored. W0 waits the default; the command always ends the step.
    case 'W': s.wait = v == 0 ? s.defaultWait : v & 0xFF; return true;
    case 'U': s.layer = v; return false;
    case 'S':
      // Only sounds 1 to 9 that the SE line named are played.
      if (v >= 1 && v <= 9 && gManpu.playSound && !s.sounds[v].empty()) gManpu.playSound(s.sounds[v]);
      return false;
    case 'Q':
      // Operands other than 0 and 1 do nothing. Q0 zeroes the offsets at once.
      if (v == 0) {
        gMakescr.shakeKind = 0;
      } else if (v == 1) {
        // Lasts until stopped: no count, so the composition never ends it.
        gMakescr.shakeKind = 4;
        // AdvanceShake gives background offsets of rand() % 10 - 5, that is -5 to 4.
        gMakescr.shakeAmplitude = 5;
        gMakescr.shakeCount = gMakescr.shakeTotal = 0;
      }
      return false;
    // State 2 is still drawn, but StepMangaSymbols runs commands only in state 1. The symbol
    // freezes on its current picture until it is cleared.
    case 'H': s.state = 2; return true;
    case '[': s.loopA = v; s.loopAStart = s.counter; return false;
    case '{': s.loopB = v; s.loopBStart = s.counter; return false;
    case ']':
    case '}': {
      // For example, "[3 ... ]" counts 3, then 2, then 1, so the body runs three times. '{' and
      // '}' give a second, independent loop.
      int& count = c == ']' ? s.loopA : s.loopB;
      const int start = c == ']' ? s.loopAStart : s.loopBStart;
      // A count of 0, including a bare "[", loops forever, one pass per step.
      if (count == 0) {
        s.counter = start;
        return true;
      }
      if (count != 1) {
        --count;
        s.counter = start;
      }
      return false;
    }
    // Ends this step without setting a wait, so the next frame goes on from here.
    case '~': return true;
    default: ClearMangaSymbol(index); return true;
  }
}

}  // namespace

void StartMangaSymbol(const std::string& rawName, int slotIndex, int /*restoring: starts from the beginning too*/) {
  // A bad slot, a failed read or a missing label leaves the slot as it was. Labels match without
  // regard to case.
  if (slotIndex < 0 || slotIndex >= kMangaSlots) return;
  std::vector<std::string> lines;
  if (LoadLines(&lines) != 0) return;
  const std::string name = UpperAscii(rawName);
  auto find = [&](const std::string& label) -> int {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (UpperAscii(lines[i]) == label) return static_cast<int>(i);
    }
    return -1;
  };
  int at = -1;
  // While skipping, a ":$NAME" section is preferred over ":NAME".
  if (SkipMode()) at = find(":$" + name);
  if (at < 0) at = find(":" + name);
  if (at < 0) return;

  MangaSlot& s = gManpu.slots[slotIndex];
  s.name = name;
  s.codeLength = 0;
  s.counter = 0;
  bool pictures = false;
  // The slot is reset only on the first GRA or GRA_C line, so a second such line adds pictures
  // instead of replacing them.
  auto startPictures = [&]() {
    if (!pictures) ResetSlot(s);
    pictures = true;
  };
  for (size_t i = static_cast<size_t>(at) + 1; i < lines.size(); ++i) {
    const std::string line = UpperAscii(lines[i]);
    if (!line.empty() && line[0] == ':') break;
    if (line.empty()) continue;
    const std::string key = TextField(line, 0);
    if (key == "GRA_C") {
      startPictures();
      const std::string prefix = TextField(line, 1);
      const int count = std::clamp(FieldNumber(line, 2), 0, kMangaPictures);
      for (int n = 1; n <= count; ++n) {
        char number[8];
        // The digit count follows the picture count: 5 pictures give "1" to "5", 12 give "01" to
        // "12", and more than 99 give three digits.
        std::snprintf(number, sizeof number, count <= 9 ? "%d" : count <= 99 ? "%02d" : "%03d", n);
        AddPicture(s, prefix + number);
      }
      s.state = 1;
    } else if (key == "GRA") {
      startPictures();
      for (int f = 1; f <= kMangaPictures; ++f) {
        const std::string picture = TextField(line, f);
        if (picture.empty()) break;
        AddPicture(s, picture);
      }
      s.state = 1;
    } else if (key == "TYPE") {
      for (int f = 1; f <= 3; ++f) {
        const std::string word = TextField(line, f);
        // Anchors are read from the sprite slot with the same index, once, when the effect starts.
        // FACE uses the centre of part 1; TOP uses the sprite's top centre.
        const SpriteSlot& sprite = gGraph.sprites[slotIndex];
        if (word == "ABS") {
          s.anchorX = s.anchorY = 0;
        } else if (word == "FACE" && sprite.imageCount > 1 && sprite.images[1] >= 0) {
          const CachedPicture& part = gGraph.parts[sprite.images[1]];
          s.anchorX = sprite.x + sprite.partX[1] + part.width / 2;
          s.anchorY = sprite.y + sprite.partY[1] + part.height / 2;
        } else if (word == "TOP") {
          s.anchorX = sprite.x + sprite.width / 2;
          s.anchorY = sprite.y;
        } else if (word == "BACK") {
          s.layer = 0;
        } else if (word == "DEVOTE") {
          // The hold is released by ClearMangaSymbol(0), or at the end of this function when no
          // pictures were given.
          if (slotIndex == 0) {
            gManpu.hold = 1;
            gGamemain.stopAfterStep = 1;
          } else {
            ReportGraphicsError(std::string(kMangaError) + "DEVOTE");
          }
        }
      }
    } else if (key == "SE") {
      // The n-th name is sound n, the one "S n" plays (1..9).
      for (int f = 1; f < kMangaSounds; ++f) s.sounds[f] = TextField(line, f);
    } else {
      // Commands are separated by commas, with spaces removed: "X+20, W5" compiles "X+20" and then
      // "W5".
      size_t from = 0;
      while (from <= line.size()) {
        size_t comma = line.find(',', from);
        if (comma == std::string::npos) comma = line.size();
        std::string cmd = line.substr(from, comma - from);
        cmd.erase(std::remove(cmd.begin(), cmd.end(), ' '), cmd.end());
        CompileCommand(s, line, cmd);
        from = comma + 1;
      }
    }
  }
  // This byte always fits, because Emit keeps the last byte free.
  s.code[s.codeLength++] = kEnd;
  s.counter = 0;
  // A DEVOTE effect without pictures never runs, so it would hold the
  // script for good.
  if (slotIndex == 0 && s.state == 0) gManpu.hold = 0;
}

void StepMangaSymbols() {
  for (int i = 0; i < kMangaSlots; ++i) {
    MangaSlot& s = gManpu.slots[i];
    if (s.state != 1 && s.state != 2) continue;
    if (s.wait != 0) {
      // The wait counts skipped frames too: a wait of 2 with one frame skipped runs commands in
      // this same call.
      s.wait = std::max(s.wait - (gMain.frameSkip + 1), 0);
      if (s.wait > 0) continue;
    }
    // At most 10 commands run per slot per frame, so a loop without a frame-ending command cannot
    // hang the game. Running past the end of the code clears the slot.
    for (int n = 0; n < 10 && s.state == 1; ++n) {
      if (s.counter >= s.codeLength) {
        ClearMangaSymbol(i);
        break;
      }
      if (RunCommand(i, s)) break;
    }
  }
}

void DrawMangaSymbols(int layer) {
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  for (MangaSlot& s : gManpu.slots) {
    if ((s.state != 1 && s.state != 2) || s.layer != layer || s.frame == 0 || s.frame > s.pictureCount) continue;
    const int p = s.frame - 1;
    kit::SetBlendMode(kit::BlendAlpha, s.opacity);
    // The offset plus the anchor gives the picture's centre; the screen shake is not applied.
    const int px = ox + s.x + s.anchorX, py = oy + s.y + s.anchorY;
    const int w = s.pictureWidth[p], h = s.pictureHeight[p];
    if (s.scale == 1000 && s.rotation == 0) {
      kit::DrawImage(px - w / 2, py - h / 2, s.pictureImage[p], 1);
    } else {
      kit::DrawImageRotoZoom(px, py, w / 2, h / 2, s.scale * 0.001, s.rotation * std::acos(-1.0) / 128,
                             s.pictureImage[p], 1, 0);
    }
  }
  kit::SetBlendMode(kit::BlendAlpha, 255);
}

void ClearMangaSymbol(int slot) {
  // -1 clears every slot. Any clear also sets the shake kind to 0 and, for slot 0, releases the
  // DEVOTE hold.
  if (slot == -1) {
    for (int i = 0; i < kMangaSlots; ++i) ClearMangaSymbol(i);
    return;
  }
  if (slot < 0 || slot >= kMangaSlots) return;
  MangaSlot& s = gManpu.slots[slot];
  FreePictures(s);
  s.state = 0;
  s.name.clear();
  if (slot == 0) gManpu.hold = 0;
  gMakescr.shakeKind = 0;
}

void RemakeMangaImages() {
  for (MangaSlot& s : gManpu.slots) {
    // A picture whose load failed stays at -1.
    for (int i = 0; i < s.pictureCount; ++i)
      s.pictureImage[i] = s.pictureSoft[i] >= 0 ? kit::CreateImageFromSoftImage(s.pictureSoft[i]) : -1;
  }
}

void ResetManpu() {
  for (MangaSlot& s : gManpu.slots) FreePictures(s);
  auto lines = gManpu.lines;
  auto sound = gManpu.playSound;
  // The two hooks are installed once, so they are carried over the reset.
  gManpu = ManpuState{};
  gManpu.lines = lines;
  gManpu.playSound = sound;
}
