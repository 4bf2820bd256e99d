// The script interpreter: the variable banks, expression evaluation, the
// four script slots and the record-by-record step with its call stack,
// blocks and skip rule.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/compiled_script.h"

// VarRef bases: a 16-bit variable reference is the bank's base plus the index.
namespace varref {
constexpr int kV = 0;
constexpr int kB = 10000;
constexpr int kF = 40000;
constexpr int kE = 50000;
constexpr int kD = 51000;
constexpr int kR = 52000;
constexpr int kS = 53000;
constexpr int kL = 54000;
constexpr int kG = 55000;
constexpr int kQ = 55100;   // also the base of constants in command operands
}  // namespace varref

constexpr int kVCount = 10000;
constexpr int kBCount = 30000;
constexpr int kBPerPlay = 20000;       // B20000 and up live in the system data
constexpr int kFCount = 10000;
constexpr int kECount = 1000;
constexpr int kDCount = 1000;
constexpr int kRCount = 1000;
constexpr int kSCount = 1000;
constexpr int kLStorage = 1000;        // scripts name L0..L99, references reach L999
constexpr int kGCount = 100;
constexpr int kCallLevels = 10;
constexpr int kChoiceDepths = 10;
constexpr int kReadLineBytes = 65536;

struct VariableBanks {
  int16_t v[kVCount];
  uint8_t b[kBCount];
  uint8_t f[kFCount / 8];
  uint8_t e[kECount / 8];
  int32_t d[kDCount];
  int32_t r[kRCount];
  int32_t s[kSCount];
  int16_t l[kLStorage];
  int32_t g[kGCount];
};

struct CallLevel {
  std::string name;      // caller's script
  int position = 0;      // where the caller resumes
  int blockDepth = 0;    // caller's BlockDepth at the call
};

// Registers of the S bank with fixed interpreter meanings.
namespace sreg {
constexpr int kPlayMode = 1;
constexpr int kSleepFull = 3;        // SLEEP waits even while skipping
constexpr int kSkip = 8;             // mirrors skip mode
constexpr int kYieldEveryRecord = 10;
constexpr int kEffectWait = 12;
constexpr int kImageEffect1 = 15;
constexpr int kScriptAuto = 20;
constexpr int kAllRead = 22;
constexpr int kImageEffect2 = 26;
constexpr int kExtraSteps = 29;
constexpr int kUnreadColour = 30;
constexpr int kReadColour = 31;
constexpr int kCallDepth = 800;
constexpr int kBlockDepth = 801;
constexpr int kRecordStart = 802;
constexpr int kGameState = 805;
constexpr int kWaitKind = 806;
constexpr int kLineRead = 809;
constexpr int kCallPositions = 820;  // S820 + k: resume position of level k
constexpr int kCallBlockDepths = 830;
constexpr int kChoiceEnds = 840;
constexpr int kCurrentLine = 850;
constexpr int kSubActive = 852;
}  // namespace sreg

struct ScriptState {
  VariableBanks vars;
  uint64_t random = 0x9E3779B97F4A7C15ull;  // Q source

  ScriptSlot slots[4];
  int position[4] = {};         // per slot: code offset of the next record to run
  int currentLine[4] = {};      // per slot: line index of the record read last
  int runningSlot = 0;          // slot of the step in progress
  int recordStart = 0;          // slot 0 position at the start of the last step
  int subActive = 0;            // CALL2 sub-script runs in slot 1
  std::string subName;

  int callDepth = 0;
  CallLevel callStack[kCallLevels];
  int blockDepth = 0;
  int skipFlag = 0;             // 0 none, 1 skip the next record or block, 2 an IF block was skipped
  int choiceClose[kChoiceDepths] = {};  // close position of the choice block at each depth

  uint8_t readLineFlags[kReadLineBytes] = {};
  int lastLineRead = 0;         // S809 at the previous text or speaker line

  // What the text and window units pick up.
  std::string messageText;      // the text line shown last
  std::string speakerName;
  int speakerPreset = -1;       // 0..3 for the player-editable names, -1 a named speaker
  int32_t textColour = 0;
  std::string saveThumbnail;    // SAVE_THMB; END and RETURN clear it
  int lastSprLine = 0;          // line of the last SPR; each backlog page keeps it

  int justLoaded = 0;           // set by loading a save; AutoSave waits for one step
  int debugMode = 0;            // DBG_MODE
  int watch[10] = {};           // VarRef + 1 per watch slot, 0 empty
  int watchOn = 0;
  int systemDataWrites = 0;     // requests to rewrite the system data
};
extern ScriptState gScript;

// The one way to the S and G registers: an index outside the bank reads 0
// and a write to it goes nowhere.
inline int32_t& S(int n) {
  static int32_t outside;
  if (n >= 0 && n < kSCount) return gScript.vars.s[n];
  return outside = 0;
}
inline int32_t& G(int n) {
  static int32_t outside;
  if (n >= 0 && n < kGCount) return gScript.vars.g[n];
  return outside = 0;
}

// Clears everything, banks included. The Q source keeps its seed.
void ResetScript();
void SeedRandom(uint64_t seed);

// ---- Variables ------------------------------------------------------------
int ReadVariable(int ref);
// As ReadVariable, but 55100..65099 are the constants 0..9999.
int ReadOperand(int ref);
// Returns 1 (the error flag) when the reference is not writable.
int WriteVariable(int ref, int value);
// GAMEINIT's part: V, B0..B19999, F, D, R, S and L become 0.
void ClearPerPlayBanks();

// Evaluates the compiled expression at *pos (bytes up to end) and leaves *pos
// after its end byte. Mode 1 a condition, mode 0 an assignment (false).
bool EvaluateExpression(int mode, const uint8_t* code, int end, int* pos);
// The same at a slot's position, which it moves past the expression.
bool RunCondition(int mode, int slot);

// ---- Running ----------------------------------------------------------------
// One record of the slot (slot 1 while a sub-script runs). 1 yields the frame.
int InterpreterStep(int slot);
// "NAME" or "NAME:LABEL"; call pushes a CallStack level. 0 success, 1 failure.
int JumpToScript(const std::string& target, int call);
int LoadScriptIntoSlot(const std::string& name, int slot);
int GoToLabel(const std::string& name);
void SeekLine(int line);
// Writes the resume fields S800..S850 that are kept only at save time.
void StoreResumeRecord();
// The other way, after a save was read into the banks and its script loaded
// into slot 0: call depth, positions and block depths of the callers, block
// depth, choice ends, and slot 0's position from S802. When the script's
// lines no longer match the saved line (S850) the position moves to the
// record after that line, or, for a save at a click wait or a choice, to
// the saved line's first record, so that the wait or choice runs again.
void RestoreResumeRecord();

// What the save commands reach outside the interpreter; installed at
// start-up, each may stay unset (then the command only ends its step).
struct ScriptSaveHooks {
  void (*saveGame)(int slot) = nullptr;       // GAMECLR writes the system data
  void (*loadGame)(int slot) = nullptr;       // LOAD with a slot number
  void (*openLoadScreen)() = nullptr;         // LOAD 0
  void (*saveControlChanged)() = nullptr;     // SAVECTRL: the menu follows S0
  void (*noteUsedSlots)() = nullptr;          // GAMEINIT: is any slot saved?
};
extern ScriptSaveHooks gScriptSaveHooks;

// What the flow commands reach in the units above the interpreter;
// installed by ConnectUnits, each may stay unset (then nothing happens).
struct ScriptHooks {
  void (*endRecollection)() = nullptr;     // JMP or the last RETURN of a replayed scene
  void (*clearPictureMemory)() = nullptr;  // JMP (CHAIN keeps the pictures)
  void (*rollHold)() = nullptr;            // SLEEP in roll mode
  // True while a unit holds the script: a DEVOTE manga symbol, the
  // full-screen movie of ANIM, the message window opening or closing.
  bool (*unitsHoldStep)() = nullptr;
};
extern ScriptHooks gScriptHooks;

// The read-line flags of a text or speaker line (S809 and the skip rule
// over unread text); returns the line's colour.
int32_t ReadLineColour(int lineIndex);
// The close record of the innermost choice block around the running record,
// or -1 (BREAK); depth, when given, receives that block's depth index.
int ChoiceBlockClose(int* depth = nullptr);
// S55..S84 and S170..S174 back to the values a new game starts with: the
// sprite placement presets of the settings.
void RestoreSpritePresets();

// Where compiled scripts come from: fills the slot's code, tables and line
// base from the script named upperName. 0 found, 1 not found or unreadable;
// on 1 the slot may be left empty.
using ScriptSource = int (*)(const std::string& upperName, ScriptSlot* slot);
void SetScriptSource(ScriptSource source);

// Kind 1 run-time errors, 2 compile errors. Silent unless script debugging
// is on, then one line on stderr: "NAME(LINE): message" in UTF-8.
void ReportScriptError(int kind, const std::string& sjisMessage);
// A picture, sound, music track or script that a script asked for and the
// game lacks: without script debugging, said once per name for the whole
// run as "tavo: NAME(LINE): picture BG_ROOM not found"; with it, the full
// report of ReportScriptError says it instead. `what` is "picture", ...
void ReportMissingResource(const char* what, const std::string& sjisName);
void SetScriptDebug(bool on);
bool ScriptDebug();

// The system data (E flags and friends) must be written now. The save unit
// installs the writer; without one the request is only counted.
void SetSystemDataWriter(void (*writer)());
void RequestSystemDataWrite();

// Read-line flags by global line number.
bool IsLineRead(int globalLine);
void SetLineRead(int globalLine, bool read);
