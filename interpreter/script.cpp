#include "interpreter/script.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "compiler/command_table.h"
#include "interpreter/debug.h"
#include "interpreter/script_commands.h"
#include "interpreter/step.h"
#include "platform/bytes.h"
#include "platform/text_codec.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"

ScriptState gScript;
ScriptSaveHooks gScriptSaveHooks;
ScriptHooks gScriptHooks;

namespace {

ScriptSource gSource = nullptr;

// Slot 0's script is kept while it runs, and the script it came from is kept
// beside it: a JMP or CALL to the running script, or a RETURN to its caller,
// reads nothing again. Without this a script that jumps to itself reopens the
// archive at every step. Both copies belong to one script source; installing
// another source or resetting the interpreter forgets them.
struct KeptScripts {
  unsigned sourceGeneration = 1;  // moves with every SetScriptSource
  unsigned slot0Generation = 0;   // the source slot 0 was loaded from; 0: none
  unsigned asideGeneration = 0;
  ScriptSlot aside;               // the script slot 0 held before
};
KeptScripts gKept;

void ForgetKeptScripts() {
  gKept.slot0Generation = 0;
  gKept.asideGeneration = 0;
  ResetScriptSlot(&gKept.aside);
}

void (*gSystemDataWriter)() = nullptr;
bool gDebugReports = false;
bool gUnhandledReported[256] = {};  // kinds without a handler already named

// Expression token bytes.
enum : uint8_t {
  kTokByte = 235, kTokShort = 236, kTokLong = 237,
  kOpAdd = 238, kOpSub = 239, kOpMul = 240, kOpDiv = 241, kOpAnd = 242, kOpOr = 243, kOpRem = 244,
  kCmpEq = 245, kCmpNe = 246, kCmpGt = 247, kCmpGe = 248, kCmpLt = 249, kCmpLe = 250,
  kLogAnd = 251, kLogOr = 252, kBracketOpen = 253, kBracketClose = 254, kTokEnd = 255,
};

std::string Msg(const char* utf8) { return kit::Sjis(utf8); }

void ReportOutOfRange() { ReportScriptError(1, Msg("変数範囲外エラー")); }


// Arithmetic wraps like the 32-bit registers it models; division and
// remainder by zero give 0 so that a script error does not end the game.
inline int Combine(int acc, int op, int x) {
  switch (op) {
    case kOpAdd: return static_cast<int>(static_cast<uint32_t>(acc) + static_cast<uint32_t>(x));
    case kOpSub: return static_cast<int>(static_cast<uint32_t>(acc) - static_cast<uint32_t>(x));
    case kOpMul: return static_cast<int>(static_cast<uint32_t>(acc) * static_cast<uint32_t>(x));
    case kOpDiv: return x == 0 ? 0 : static_cast<int>(static_cast<int64_t>(acc) / x);
    case kOpRem: return x == 0 ? 0 : static_cast<int>(static_cast<int64_t>(acc) % x);
    case kOpAnd: return acc & x;
    case kOpOr: return acc | x;
  }
  return acc;
}

inline bool Compare(int cmp, int a, int b) {
  switch (cmp) {
    case kCmpEq: return a == b;
    case kCmpNe: return a != b;
    case kCmpGt: return a > b;
    case kCmpGe: return a >= b;
    case kCmpLt: return a < b;
    case kCmpLe: return a <= b;
  }
  return false;
}

uint64_t NextRandom() {
  // xorshift64*: uniform enough for dice, and cheap.
  uint64_t x = gScript.random;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  gScript.random = x;
  return x * 0x2545F4914F6CDD1Dull;
}

}  // namespace

// ---- Variables ---------------------------------------------------------------

void SeedRandom(uint64_t seed) {
  // Any seed, zero included, must give a live xorshift state.
  uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  gScript.random = z ? z : 1;
}

int ReadVariable(int ref) {
  const VariableBanks& b = gScript.vars;
  if (ref < 0) {
    ReportOutOfRange();
    return 0;
  }
  if (ref < varref::kB) return b.v[ref];
  if (ref < varref::kF) return b.b[ref - varref::kB];
  if (ref < varref::kE) {
    int n = ref - varref::kF;
    return (b.f[n >> 3] >> (n & 7)) & 1;
  }
  if (ref < varref::kD) {
    int n = ref - varref::kE;
    return (b.e[n >> 3] >> (n & 7)) & 1;
  }
  if (ref < varref::kR) return b.d[ref - varref::kD];
  if (ref < varref::kS) return b.r[ref - varref::kR];
  if (ref < varref::kL) return b.s[ref - varref::kS];
  if (ref < varref::kG) return b.l[ref - varref::kL];
  if (ref < varref::kQ) return b.g[ref - varref::kG];
  if (ref < varref::kQ + 1900) {
    int n = ref - varref::kQ;
    return n == 0 ? 0 : static_cast<int>(NextRandom() % static_cast<uint64_t>(n));
  }
  ReportOutOfRange();
  return 0;
}

int ReadOperand(int ref) {
  if (ref < varref::kQ) return ReadVariable(ref);
  if (ref < varref::kQ + 10000) return ref - varref::kQ;
  ReportOutOfRange();
  return 0;
}

int WriteVariable(int ref, int value) {
  VariableBanks& b = gScript.vars;
  if (ref < 0 || ref >= varref::kQ) {
    ReportOutOfRange();
    return 1;
  }
  if (ref < varref::kB) {
    b.v[ref] = static_cast<int16_t>(value);
  } else if (ref < varref::kF) {
    b.b[ref - varref::kB] = static_cast<uint8_t>(value);
  } else if (ref < varref::kE) {
    int n = ref - varref::kF;
    if (value) b.f[n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
    else b.f[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7)));
  } else if (ref < varref::kD) {
    // E flags record endings; an assignment can only set them.
    int n = ref - varref::kE;
    if (value) b.e[n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
  } else if (ref < varref::kR) {
    b.d[ref - varref::kD] = value;
  } else if (ref < varref::kS) {
    b.r[ref - varref::kR] = value;
  } else if (ref < varref::kL) {
    b.s[ref - varref::kS] = value;
  } else if (ref < varref::kG) {
    b.l[ref - varref::kL] = static_cast<int16_t>(value);
  } else {
    b.g[ref - varref::kG] = value;
  }
  return 0;
}

void ClearPerPlayBanks() {
  VariableBanks& b = gScript.vars;
  std::memset(b.v, 0, sizeof b.v);
  std::memset(b.b, 0, kBPerPlay);
  std::memset(b.f, 0, sizeof b.f);
  std::memset(b.d, 0, sizeof b.d);
  std::memset(b.r, 0, sizeof b.r);
  std::memset(b.s, 0, sizeof b.s);
  std::memset(b.l, 0, sizeof b.l);
}

bool EvaluateExpression(int mode, const uint8_t* code, int end, int* posInOut) {
  int pos = *posInOut;
  int left = 0, right = 0;
  int op = kOpAdd;
  int cmp = 0;           // none
  int decided = -1;      // none
  int target = -1;       // assignment target, -1 none yet
  bool assigned = false;
  for (int tokens = 0; tokens < 256; ++tokens) {
    if (pos >= end) break;  // a truncated expression ends where its record does
    int t = code[pos++];
    int operand;
    if (t <= 234) {
      if (pos >= end) break;
      int ref = (t << 8) | code[pos++];
      if (mode == 0 && target < 0) {
        target = ref;
        continue;
      }
      operand = ReadVariable(ref);
    } else if (t == kTokByte) {
      if (pos + 1 > end) break;
      operand = code[pos];
      pos += 1;
    } else if (t == kTokShort) {
      if (pos + 2 > end) break;
      operand = static_cast<int16_t>(code[pos] | (code[pos + 1] << 8));
      pos += 2;
    } else if (t == kTokLong) {
      if (pos + 4 > end) break;
      operand = static_cast<int32_t>(Le32(code + pos));
      pos += 4;
    } else if (t <= kOpRem) {
      op = t;
      continue;
    } else if (t <= kCmpLe) {
      if (t == kCmpEq && mode == 0) assigned = true;
      cmp = t;
      continue;
    } else if (t == kLogAnd || t == kLogOr) {
      bool so = Compare(cmp, left, right);
      if (t == kLogAnd && !so) decided = 0;
      if (t == kLogOr && so) decided = 1;
      left = right = 0;
      cmp = 0;
      target = -1;
      op = kOpAdd;
      continue;
    } else if (t == kBracketOpen || t == kBracketClose) {
      op = kOpAdd;
      continue;
    } else {
      break;  // end byte
    }
    if (cmp == 0) left = Combine(left, op, operand);
    else right = Combine(right, op, operand);
  }
  *posInOut = pos;
  if (mode == 0 && assigned) {
    if (target >= 0) WriteVariable(target, right);
    return false;
  }
  if (decided >= 0) return decided == 1;
  if (cmp == 0) {
    ReportScriptError(1, Msg("式がおかしい"));
    return false;
  }
  return Compare(cmp, left, right);
}

bool RunCondition(int mode, int slot) {
  if (slot < 0 || slot > 3) return false;
  return EvaluateExpression(mode, gScript.slots[slot].code, gScript.slots[slot].codeSize, &gScript.position[slot]);
}

// ---- Reports and small services ---------------------------------------------

void SetScriptDebug(bool on) { gDebugReports = on; }
bool ScriptDebug() { return gDebugReports; }

void ReportScriptError(int kind, const std::string& sjisMessage) {
  (void)kind;
  if (!gDebugReports) return;
  int k = gScript.runningSlot;
  const ScriptSlot& slot = gScript.slots[k];
  std::string text = kit::SjisToUtf8(sjisMessage);
  // Before any script runs (start-up) there is no place to name.
  if (slot.name.empty()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  // Editors count lines from 1; records keep them from 0.
  std::fprintf(stderr, "%s(%d): %s\n", kit::SjisToUtf8(slot.name).c_str(), gScript.currentLine[k] + 1, text.c_str());
}

void ReportMissingResource(const char* what, const std::string& sjisName) {
  if (gDebugReports) return;
  static std::set<std::string> told;
  if (!told.insert(std::string(what) + '\0' + UpperAscii(sjisName)).second) return;
  int k = gScript.runningSlot;
  const ScriptSlot& slot = gScript.slots[k];
  std::string name = kit::SjisToUtf8(sjisName);
  if (slot.name.empty()) {
    std::fprintf(stderr, "tavo: %s %s not found\n", what, name.c_str());
    return;
  }
  std::fprintf(stderr, "tavo: %s(%d): %s %s not found\n", kit::SjisToUtf8(slot.name).c_str(),
               gScript.currentLine[k] + 1, what, name.c_str());
}

void SetSystemDataWriter(void (*writer)()) { gSystemDataWriter = writer; }
void RequestSystemDataWrite() {
  gScript.systemDataWrites += 1;
  if (gSystemDataWriter) gSystemDataWriter();
}

void SetScriptSource(ScriptSource source) {
  gSource = source;
  ++gKept.sourceGeneration;
}

bool IsLineRead(int n) {
  if (n < 0 || n >= kReadLineBytes * 8) return false;
  return (gScript.readLineFlags[n >> 3] >> (n & 7)) & 1;
}

void SetLineRead(int n, bool read) {
  if (n < 0 || n >= kReadLineBytes * 8) return;
  if (read) gScript.readLineFlags[n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
  else gScript.readLineFlags[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7)));
}

void ResetScript() {
  uint64_t seed = gScript.random;
  // Field by field: the slots are large and most of their bytes need no reset.
  std::memset(&gScript.vars, 0, sizeof gScript.vars);
  for (int k = 0; k < 4; ++k) {
    ResetScriptSlot(&gScript.slots[k]);
    gScript.position[k] = 0;
    gScript.currentLine[k] = 0;
  }
  gScript.runningSlot = 0;
  gScript.recordStart = 0;
  gScript.subActive = 0;
  gScript.subName.clear();
  gScript.callDepth = 0;
  for (CallLevel& c : gScript.callStack) c = CallLevel{};
  gScript.blockDepth = 0;
  gScript.skipFlag = 0;
  std::memset(gScript.choiceClose, 0, sizeof gScript.choiceClose);
  std::memset(gScript.readLineFlags, 0, sizeof gScript.readLineFlags);
  gScript.lastLineRead = 0;
  gScript.messageText.clear();
  gScript.speakerName.clear();
  gScript.speakerPreset = -1;
  gScript.textColour = 0;
  gScript.saveThumbnail.clear();
  gScript.lastSprLine = 0;
  gScript.justLoaded = 0;
  gScript.debugMode = 0;
  std::memset(gScript.watch, 0, sizeof gScript.watch);
  gScript.watchOn = 0;
  gScript.systemDataWrites = 0;
  gScript.random = seed;
  ForgetKeptScripts();
  std::memset(gUnhandledReported, 0, sizeof gUnhandledReported);
}

// ---- Loading, jumping, labels -------------------------------------------------

namespace {

int FindLabel(const ScriptSlot& slot, const std::string& name) {
  int n = slot.labelCount < kSlotLabels ? slot.labelCount : kSlotLabels;
  for (int i = 0; i < n; ++i)
    if (SameName(slot.labelNames[i], name)) return slot.labelPos[i];
  return -1;
}

void SplitTarget(const std::string& target, std::string* script, std::string* label) {
  size_t colon = target.find(':');
  if (colon == std::string::npos) {
    *script = target;
    label->clear();
  } else {
    *script = target.substr(0, colon);
    *label = target.substr(colon + 1);
  }
}

void MirrorCallStack() {
  S(sreg::kCallDepth) = gScript.callDepth;
  for (int k = 0; k < kCallLevels; ++k) {
    S(sreg::kCallPositions + k) = k < gScript.callDepth ? gScript.callStack[k].position : 0;
  }
  // S830 + k holds the block depth saved by the call that made depth k; the
  // tenth level has no register of its own (S840 begins the choice ends).
  S(sreg::kCallBlockDepths) = 0;
  for (int k = 1; k < kCallLevels; ++k)
    S(sreg::kCallBlockDepths + k) = k <= gScript.callDepth ? gScript.callStack[k - 1].blockDepth : 0;
}

void SetBlockDepth(int depth) {
  gScript.blockDepth = depth;
  S(sreg::kBlockDepth) = depth;
}

// The block depth GO returns to: the one saved by the call that entered
// this script, 0 at the top level.
int EntryBlockDepth() {
  return gScript.callDepth > 0 ? gScript.callStack[gScript.callDepth - 1].blockDepth : 0;
}

}  // namespace

int LoadScriptIntoSlot(const std::string& name, int slotIndex) {
  if (slotIndex < 0 || slotIndex > 3) return 1;
  std::string upper = UpperAscii(name);
  ScriptSlot& slot = gScript.slots[slotIndex];
  bool kept = false;
  if (slotIndex == 0 && gSource && !upper.empty()) {
    if (gKept.slot0Generation == gKept.sourceGeneration && slot.name == upper) {
      kept = true;
    } else if (gKept.asideGeneration == gKept.sourceGeneration && gKept.aside.name == upper) {
      std::swap(slot, gKept.aside);
      std::swap(gKept.slot0Generation, gKept.asideGeneration);
      kept = true;
    }
  }
  if (!kept) {
    // Loaded aside first: a missing or damaged script must leave the running
    // one intact, since the caller goes on with it.
    static ScriptSlot scratch;
    ResetScriptSlot(&scratch);
    gGamemain.stepWork += kScriptLoadStepWork;  // counted by the frame's step loop
    scratch.name = upper;
    if (!gSource || gSource(upper, &scratch) != 0) {
      ReportScriptError(1, Msg("スクリプト") + upper + Msg("がない"));
      return 1;
    }
    if (slotIndex == 0) {
      std::swap(gKept.aside, slot);
      gKept.asideGeneration = gKept.slot0Generation;
      gKept.slot0Generation = gKept.sourceGeneration;
    }
    slot = std::move(scratch);
  }
  gScript.position[slotIndex] = 0;
  gScript.currentLine[slotIndex] = 0;
  slot.name = upper;
  if (slotIndex == 0) {
    std::string trace;
    for (int k = 0; k < gScript.callDepth; ++k) trace += gScript.callStack[k].name + Msg("→");
    trace += upper;
    AppendDebugLog(kDebugPaneSequence, trace);
  }
  return 0;
}

int JumpToScript(const std::string& target, int call) {
  std::string script, label;
  SplitTarget(target, &script, &label);
  int savedDepth = gScript.callDepth;
  int savedBlockDepth = gScript.blockDepth;
  if (call) {
    if (gScript.callDepth >= kCallLevels) {
      // An eleventh level has nowhere to go; refuse the call rather than
      // lose the way back.
      ReportScriptError(1, Msg("ネストエラーでコールできない"));
      return 1;
    }
    CallLevel& level = gScript.callStack[gScript.callDepth++];
    level.name = gScript.slots[0].name;
    level.position = gScript.position[0];
    level.blockDepth = gScript.blockDepth;
  } else {
    gScript.callDepth = 0;
    gScript.blockDepth = 0;
  }
  S(sreg::kImageEffect1) = 0;
  S(sreg::kImageEffect2) = 0;
  S(sreg::kScriptAuto) = 0;
  if (LoadScriptIntoSlot(script, 0) != 0) {
    // The script that asked goes on as it was, call stack and blocks included.
    gScript.callDepth = savedDepth;
    gScript.blockDepth = savedBlockDepth;
    ReportScriptError(1, Msg("スクリプト(") + script + Msg(")がない"));
    ReportMissingResource("script", script);
    return 1;
  }
  if (!label.empty()) {
    int pos = FindLabel(gScript.slots[0], label);
    if (pos < 0) ReportScriptError(1, Msg("ラベル:") + label);  // runs from the start instead
    else gScript.position[0] = pos;
  }
  S(sreg::kBlockDepth) = gScript.blockDepth;
  MirrorCallStack();
  gGamemain.waitKind = waitkind::kNone;
  return 0;
}

int GoToLabel(const std::string& name) {
  int pos = FindLabel(gScript.slots[0], name);
  if (pos < 0) {
    ReportScriptError(1, Msg("ラベル:") + name);
    return 1;
  }
  gScript.position[0] = pos;
  return 0;
}

void SeekLine(int line) {
  ScriptSlot& slot = gScript.slots[0];
  int pos = 0;
  while (pos + 4 <= slot.codeSize) {
    if ((slot.code[pos] | (slot.code[pos + 1] << 8)) >= line) break;
    pos += 3 + slot.code[pos + 2];  // an empty body (a nameless BG) is 3 bytes
  }
  gScript.position[0] = pos < slot.codeSize ? pos : slot.codeSize;
}

void StoreResumeRecord() {
  MirrorCallStack();
  int depth = gScript.blockDepth;
  if (gGamemain.gameState == gstate::kChoice || gGamemain.gameState == gstate::kClickMap) depth -= 1;
  S(sreg::kBlockDepth) = depth;
  S(sreg::kGameState) = gGamemain.gameState;
  S(sreg::kWaitKind) = gGamemain.waitKind;
  for (int k = 0; k < kChoiceDepths; ++k) S(sreg::kChoiceEnds + k) = gScript.choiceClose[k];
  S(sreg::kCurrentLine) = gScript.currentLine[0];
  S(sreg::kSubActive) = gScript.subActive;
}

void RestoreResumeRecord() {
  ScriptState& st = gScript;
  // Register values come from a file: out-of-range ones are clamped rather
  // than trusted as table indexes or positions.
  st.callDepth = std::clamp(S(sreg::kCallDepth), 0, kCallLevels);
  for (int k = 0; k < kCallLevels; ++k) {
    st.callStack[k].position = S(sreg::kCallPositions + k);
    // As MirrorCallStack keeps them: S830 + k is the block depth saved by
    // the call that made depth k.
    st.callStack[k].blockDepth = k + 1 < kCallLevels ? std::max(0, S(sreg::kCallBlockDepths + k + 1)) : 0;
  }
  for (int k = st.callDepth; k < kCallLevels; ++k) st.callStack[k] = CallLevel{};
  SetBlockDepth(std::max(0, S(sreg::kBlockDepth)));
  for (int k = 0; k < kChoiceDepths; ++k) st.choiceClose[k] = S(sreg::kChoiceEnds + k);
  st.skipFlag = 0;
  st.subActive = 0;  // the sub-script itself is not in the save
  st.subName.clear();
  S(sreg::kSubActive) = 0;

  const ScriptSlot& slot = st.slots[0];
  int pos = std::clamp(S(sreg::kRecordStart), 0, slot.codeSize);
  st.position[0] = pos;
  const int savedLine = S(sreg::kCurrentLine);
  if (savedLine != 0) {
    int line = pos + 2 <= slot.codeSize ? (slot.code[pos] | (slot.code[pos + 1] << 8)) : -1;
    if (line != savedLine) {
      // The script changed since the save. A save at a click wait or a
      // choice resumes by running that record again, and the wait after a
      // text line carries the next line's number: seeking past the saved
      // line would pass over that line's own records. Anything else goes on
      // after the saved line.
      const int waitKind = S(sreg::kWaitKind), state = S(sreg::kGameState);
      const bool again = waitKind == waitkind::kPageClick || waitKind == waitkind::kLineClick ||
                         state == gstate::kChoice || state == gstate::kClickMap;
      SeekLine(again ? savedLine : savedLine + 1);
    }
  }
  st.recordStart = st.position[0];
  st.currentLine[0] = savedLine;
}

// ---- The step -------------------------------------------------------------------

namespace {

// Sprite x positions around the middle of the screen, per layout of 1..5 sprites.
void DefaultPresetX(int width, int out[15]) {
  static const int k800[15] = {0, -150, 150, -250, 0, 250, -250, -100, 100, 250, -300, -150, 0, 150, 300};
  static const int kOther[15] = {0, -200, 200, -320, 0, 320, -450, -150, 150, 450, -500, -250, 0, 250, 500};
  const int* d = width == 800 ? k800 : kOther;
  int m = width / 2;
  for (int i = 0; i < 15; ++i) out[i] = m + d[i];
}

}  // namespace

void RestoreSpritePresets() {
  for (int i = 55; i <= 69; ++i) S(i) = 0;
  for (int i = 170; i <= 174; ++i) S(i) = 255;
  const GameConfig& c = gGlobal.config;
  if (c.spritePresetMode != 0) {
    for (int i = 0; i < kSpritePresets; ++i) S(70 + i) = c.spritePresets[i];
  } else {
    int x[15];
    DefaultPresetX(gGlobal.screenWidth, x);
    for (int i = 0; i < 15; ++i) S(70 + i) = x[i];
  }
}

bool Skipping() { return gGamemain.skipHeld || gGamemain.skipMode; }

namespace {

void StopSkipMode() {
  gGamemain.skipMode = 0;
  S(sreg::kSkip) = 0;
}

}  // namespace

// The read-line flags: colour of a text or speaker line, S809, and the
// skip rule over unread text.
int32_t ReadLineColour(int lineIndex) {
  int32_t colour = S(sreg::kUnreadColour);
  // The archive directory keeps the base unsigned; a negative one marks
  // scripts whose lines are not tracked.
  int base = static_cast<int32_t>(gScript.slots[0].lineBase);
  int n = base + lineIndex;
  if (S(sreg::kAllRead) != 0) SetLineRead(n, true);
  if (gGamemain.skipHeld) {
    S(sreg::kLineRead) = 0;
    if (IsLineRead(n)) {
      if (G(54)) colour = S(sreg::kReadColour);
    } else {
      SetLineRead(n, true);
    }
  } else if (base >= 0) {
    if (IsLineRead(n)) {
      if (G(54)) colour = S(sreg::kReadColour);
      S(sreg::kLineRead) = 1;
      if (G(65) == 1) {
        gGamemain.skipMode = gGamemain.pendingSkip;
        S(sreg::kSkip) = gGamemain.skipMode;
      }
    } else {
      S(sreg::kLineRead) = 0;
      if (G(65) < 2) StopSkipMode();
    }
    // The window's skip button follows S809; it is redrawn from this value.
    gScript.lastLineRead = S(sreg::kLineRead);
    SetLineRead(n, true);
  } else {
    S(sreg::kLineRead) = 1;
  }
  return colour;
}

HandlerResult Nothing(Step&) { return kContinue; }

// A command the engine does not carry out yet: passed over, and named in
// the --debug report the first time a script runs it.
HandlerResult NoHandler(Step& w) {
  if (!ScriptDebug()) return kContinue;
  int kind = w.slot->code[w.start + 3];
  if (gUnhandledReported[kind]) return kContinue;
  gUnhandledReported[kind] = true;
  const char* name = RecordKindName(kind, -1);
  ReportScriptError(1, std::string(name ? name : "?") + " (kind " + std::to_string(kind) + "): no handler, passed over");
  return kContinue;
}


HandlerResult Assignment(Step& w) {
  EvaluateExpression(0, w.slot->code, w.end, &w.pos);
  return kContinue;
}

HandlerResult BlockOpen(Step& w) {
  w.U8();  // block type
  int endPos = w.U16();
  if (gScript.skipFlag == 1) {
    gScript.skipFlag = 2;
    w.next = endPos;
    return kContinue;
  }
  // A block entered at this depth is no choice block (a choice head enters
  // its own): the close a finished choice left here must not serve BREAK.
  if (gScript.blockDepth >= 0 && gScript.blockDepth < kChoiceDepths) gScript.choiceClose[gScript.blockDepth] = 0;
  SetBlockDepth(gScript.blockDepth + 1);
  return kContinue;
}

HandlerResult BlockClose(Step& w) {
  int type = w.U8();
  int target = w.U16();
  if (gScript.blockDepth <= 0) {
    ReportScriptError(1, Msg("ブロックネストエラー。停止します。"));
    gGamemain.gameState = gstate::kNoScript;
    return kYield;
  }
  SetBlockDepth(gScript.blockDepth - 1);
  if (type == 2) w.next = target;
  return kContinue;
}

HandlerResult ChoiceOption(Step& w) {
  // Reaching the next option ends the chosen option's body.
  int d = gScript.blockDepth - 1;
  if (d >= 0 && d < kChoiceDepths && gScript.choiceClose[d] > 0) w.next = gScript.choiceClose[d];
  return kContinue;
}

HandlerResult BreakCommand(Step& w) {
  int depth = -1;
  int close = ChoiceBlockClose(&depth);
  if (close <= 0) return kContinue;
  // Blocks opened inside the option's body are left too: the close record
  // then ends the choice block itself.
  SetBlockDepth(depth + 1);
  w.next = close;
  return kContinue;
}

HandlerResult JumpCommand(Step& w) {
  int sub = w.U8();
  std::string target = w.Text(w.U16());
  if (S(sreg::kPlayMode) == 2) {  // a replayed scene ends instead
    if (gScriptHooks.endRecollection) gScriptHooks.endRecollection();
    w.result = 1;
    return kOwn;
  }
  if (sub == 0 && gScriptHooks.clearPictureMemory) gScriptHooks.clearPictureMemory();          // JMP; CHAIN keeps the pictures
  if (JumpToScript(target, 0) == 0 && w.slotIndex == 0) w.next = gScript.position[0];
  RestoreSpritePresets();
  return kContinue;
}

HandlerResult CallCommand(Step& w) {
  std::string target = w.Text(w.U16());
  // From a sub-script the main script's own position is what a RETURN resumes.
  if (w.slotIndex == 0) gScript.position[0] = w.end;
  if (JumpToScript(target, 1) == 0 && w.slotIndex == 0) w.next = gScript.position[0];
  RestoreSpritePresets();
  return kContinue;
}

HandlerResult GoCommand(Step& w) {
  std::string name = w.Text(w.U16());
  int pos = FindLabel(*w.slot, name);
  if (pos < 0) {
    ReportScriptError(1, Msg("ラベル:") + name);
    return kContinue;
  }
  w.next = pos;
  SetBlockDepth(EntryBlockDepth());
  return kContinue;
}

HandlerResult IfCommand(Step& w) {
  bool holds = EvaluateExpression(1, w.slot->code, w.end, &w.pos);
  gScript.skipFlag = holds ? 0 : 1;
  return kContinue;
}

HandlerResult ElseCommand(Step&) {
  gScript.skipFlag = gScript.skipFlag == 2 ? 0 : 1;
  return kContinue;
}

HandlerResult ReturnCommand(Step& w) {
  if (gScript.subActive) {
    gScript.subActive = 0;
    gScript.subName.clear();
    S(sreg::kSubActive) = 0;
    return kContinue;
  }
  if (S(sreg::kPlayMode) == 2 && gScript.callDepth == 1) {  // the replayed scene is over
    if (gScriptHooks.endRecollection) gScriptHooks.endRecollection();
    w.result = 1;
    return kOwn;
  }
  gScript.saveThumbnail.clear();
  if (gScript.callDepth == 0) {
    ReportScriptError(1, Msg("ネストエラーでリターンできない"));
    gGamemain.gameState = gstate::kNoScript;
    gScript.position[w.slotIndex] = w.next;
    w.result = 1;
    return kOwn;
  }
  CallLevel level = gScript.callStack[--gScript.callDepth];
  gScript.callStack[gScript.callDepth] = CallLevel{};
  SetBlockDepth(level.blockDepth);
  if (LoadScriptIntoSlot(level.name, 0) == 0) gScript.position[0] = level.position;
  MirrorCallStack();
  if (w.slotIndex != 0) gScript.position[w.slotIndex] = w.next;
  w.result = 1;
  return kOwn;
}

HandlerResult StopCommand(Step&) {
  gGamemain.pendingSkip = 0;
  StopSkipMode();
  return kYield;
}

HandlerResult SleepCommand(Step& w) {
  int ms = w.S16();
  if (S(sreg::kSleepFull) != 0 || !(Skipping() || G(62) != 0)) gGamemain.waitMs = ms;
  if (gGamemain.gameState == gstate::kRoll && gScriptHooks.rollHold) gScriptHooks.rollHold();
  return kYield;
}

HandlerResult YieldCommand(Step&) { return kYield; }

HandlerResult VsyncCommand(Step&) {
  gGamemain.forcedSteps = 0;
  return kYield;
}

HandlerResult DbgModeCommand(Step& w) {
  gScript.debugMode = w.U8();
  return kContinue;
}

HandlerResult WatchCommand(Step& w) {
  int k = w.U8();
  if (k == 255) {
    gScript.watchOn = 1;
  } else if (k == 254) {
    gScript.watchOn = 0;
  } else {
    int ref = w.U16();
    if (k < 10) gScript.watch[k] = ref + 1;
  }
  return kContinue;
}

HandlerResult Call2Command(Step& w) {
  std::string target = w.Text(w.U16());
  gScript.position[w.slotIndex] = w.end;
  std::string script, label;
  SplitTarget(target, &script, &label);
  gScript.subName = target;
  if (LoadScriptIntoSlot(script, 1) != 0) {
    ReportScriptError(1, Msg("スクリプト(") + script + Msg(")がない"));
    ReportMissingResource("script", script);
    gScript.subName.clear();
    // A failed CALL2 from inside a sub-script leaves that sub-script running.
    w.result = S(sreg::kYieldEveryRecord) != 0;
    return kOwn;
  }
  if (!label.empty()) {
    int pos = FindLabel(gScript.slots[1], label);
    if (pos < 0) ReportScriptError(1, Msg("ラベル:") + label);  // runs from the start instead
    else gScript.position[1] = pos;
  }
  gScript.subActive = 1;
  S(sreg::kSubActive) = 1;
  w.result = S(sreg::kYieldEveryRecord) != 0;
  return kOwn;
}

namespace {

void SetFlagBit(uint8_t* bits, int n, bool on) {
  if (on) bits[n >> 3] |= static_cast<uint8_t>(1u << (n & 7));
  else bits[n >> 3] &= static_cast<uint8_t>(~(1u << (n & 7)));
}

// One FLAGSET element; zeroOverwrites tells FLAGSET2 (which stores zeros)
// from FLAGSET (whose V and S zero means "leave alone").
void SetBankElement(int bank, int index, int value, bool zeroOverwrites) {
  VariableBanks& b = gScript.vars;
  switch (bank) {
    case 0:
      if (index < kECount) SetFlagBit(b.e, index, value != 0);
      break;
    case 1:
      if (index < kFCount) SetFlagBit(b.f, index, value != 0);
      break;
    case 2:
      if (index < kVCount && (value != 0 || zeroOverwrites)) b.v[index] = static_cast<int16_t>(value);
      break;
    case 3:
      if (value != 0 || zeroOverwrites) S(index) = value;
      break;
  }
}

}  // namespace

HandlerResult FlagSetCommand(Step& w) {
  int bank = w.U8();
  int first = w.U16();
  int last = w.U16();
  int value = w.U16();
  for (int i = first; i <= last; ++i) SetBankElement(bank, i, value, false);
  if (bank == 0) RequestSystemDataWrite();
  return kContinue;
}

HandlerResult FlagSet2Command(Step& w) {
  int bank = w.U8();
  int count = w.U8();
  int start = w.U16();
  for (int i = 0; i < count; ++i) SetBankElement(bank, start + i, w.S16(), true);
  if (bank == 0) RequestSystemDataWrite();
  return kContinue;
}

namespace {

// A step is held while the script must not advance.
bool StepHeld() {
  const GamemainState& m = gGamemain;
  if (m.waitKind != waitkind::kNone && m.gameState != gstate::kRoll) return true;
  if (m.effectBusy != 0) {
    int s12 = S(sreg::kEffectWait);
    if (s12 == 0) return true;
    if (s12 == 1 && (m.effectBusy == 1 || m.effectBusy == 2)) return true;
  }
  // A DEVOTE manga symbol, the full-screen movie of ANIM, the message window
  // opening or closing.
  if (gScriptHooks.unitsHoldStep && gScriptHooks.unitsHoldStep()) return true;
  return false;
}

// Running past the last record ends the script as END would.
int EndOfCode(ScriptSlot& slot, int slotIndex) {
  int at = gScript.position[slotIndex];
  Step w{&slot, slotIndex, at, gScript.currentLine[slotIndex], at, at, at, 0};
  HandlerResult r = ReturnCommand(w);
  if (r == kOwn) return w.result;
  return r == kYield ? 1 : 0;
}

}  // namespace

int ChoiceBlockClose(int* depth) {
  // Every block entered at a depth clears that depth's close, so the first
  // close found going outwards is the enclosing choice block's.
  for (int d = std::min(gScript.blockDepth, kChoiceDepths) - 1; d >= 0; --d) {
    if (gScript.choiceClose[d] <= 0) continue;
    if (depth) *depth = d;
    return gScript.choiceClose[d];
  }
  return -1;
}

int InterpreterStep(int slotIndex) {
  ScriptState& st = gScript;
  if (st.subActive) slotIndex = 1;
  if (slotIndex < 0 || slotIndex > 3) return 1;
  if (StepHeld()) return 1;
  ScriptSlot& slot = st.slots[slotIndex];
  st.runningSlot = slotIndex;
  int start = st.position[slotIndex];
  if (slotIndex == 0) {
    st.recordStart = start;
    S(sreg::kRecordStart) = start;
  }
  if (start < 0 || start + 4 > slot.codeSize) return EndOfCode(slot, slotIndex);
  const uint8_t* c = slot.code + start;
  int len = c[2];
  int end = start + 3 + len;
  if (end > slot.codeSize) return EndOfCode(slot, slotIndex);
  int line = c[0] | (c[1] << 8);
  // A BG, GRA or BGKEEP written without a picture name compiles to a record
  // with an empty body, not even a kind: it is passed over, not an end.
  int kind = len == 0 ? -1 : c[3];
  st.currentLine[slotIndex] = line;
  if (slotIndex == 0) S(sreg::kCurrentLine) = line;
  if (st.skipFlag == 1 && kind != 8) {
    st.skipFlag = 0;
    st.position[slotIndex] = end;
    return 0;
  }
  if (kind < 0) {
    ReportScriptError(1, Msg("パラメータ不正"));
    st.position[slotIndex] = end;
    st.justLoaded = 0;
    return S(sreg::kYieldEveryRecord) != 0 ? 1 : 0;
  }
  Step w{&slot, slotIndex, start, line, start + 4, end, end, 0};
  HandlerResult r = kCommandHandlers[kind](w);
  if (r == kOwn) return w.result;
  st.position[slotIndex] = w.next;
  if (r == kYield) return 1;
  st.justLoaded = 0;
  return S(sreg::kYieldEveryRecord) != 0 ? 1 : 0;
}
