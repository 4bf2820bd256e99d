// The script compiler: script sources (Shift-JIS, or UTF-8 converted as they
// are read) to compiled scripts, one at a time, with the global defines of
// "_DEF" kept from the first compile on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/expression.h"

inline constexpr int kCodeBufferSize = 60000;
inline constexpr int kMaxLabels = 256;
inline constexpr int kMaxBlockDepth = 9;
// The length byte of a record holds its body length.
inline constexpr int kMaxRecordBody = 255;
// String indices are 16 bits and 0xFFFF means "none".
inline constexpr int kMaxStrings = 65535;
inline constexpr int kNoString = 0xFFFF;

struct DefineEntry {
  std::string name;  // "#" included
  std::string value;
};

struct CompileDiagnostic {
  std::string script;
  int line = 0;         // 0-based line index; FormatDiagnostic prints it 1-based
  std::string message;  // Shift-JIS
  bool warning = false;  // the script compiled as written, perhaps not as meant
  std::string english;   // the same said plainly in English; may be empty
};

// A script or label named by GO, JMP, CHAIN, CALL or CALL2, checked once
// every source has been compiled (CheckTargets).
struct TargetReference {
  std::string script;     // where it stands
  int line = 0;
  std::string command;    // "GO", "JMP", ...
  std::string target;     // upper-cased: the script (empty for GO)
  std::string label;      // upper-cased; may be empty
  std::string sourceDir;  // where the referring source was found
};

struct PendingFixup {
  int line;   // source line whose record start goes into the field
  int field;  // code position of a 16-bit field
};

// Why CompileScript or CompileLines failed (no diagnostic is reported for these).
enum class CompileFailure { kNone, kNoSource, kNoDef, kWriteFailed };

struct StringKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

struct CompileState {
  // Settings of the game (_CONFIG.TVO bytes 524 and 526) and of the build.
  int textWaitMode = 0;
  int speakerBracketMode = 0;
  bool assumeUtf8 = false;  // sources without a BOM are UTF-8 too
  std::string sourceDir;    // where CompileScript looks for NAME.S
  std::string outputDir;    // empty: the compiled file goes beside its source
  std::string defPath;      // empty: "_DEF.S" in sourceDir

  bool globalDefinesLoaded = false;
  std::vector<DefineEntry> globalDefines;

  // The script being compiled.
  std::string scriptName;
  std::string source;                   // Shift-JIS text of the script
  std::vector<std::string_view> lines;  // into `source`, "@end" appended unless a rule script
  std::vector<uint8_t> headScanClass;   // per line: first character after tabs, for choice heads
  int sourceLineCount = 0;
  uint8_t code[kCodeBufferSize];
  CodeWriter out;  // writes into `code`; one byte kept back for the final 0
  std::vector<std::string> strings;
  std::unordered_map<std::string, int, StringKeyHash, std::equal_to<>> stringIndex;  // exact spelling
  int labelCount = 0;
  uint16_t labelPos[kMaxLabels];
  std::string labelNames[kMaxLabels];
  std::string labelKeys[kMaxLabels];  // upper-cased
  std::vector<DefineEntry> localDefines;
  int blockDepth = 0;
  // One level more than blocks can open: commands inside the ninth block
  // still set a type there.
  uint8_t blockType[kMaxBlockDepth + 1];
  int blockBodyStart[kMaxBlockDepth + 1];  // just after the "{" record
  int blockOpenLine[kMaxBlockDepth + 1];   // line of the "{"
  std::vector<std::pair<int, int>> unclosedHeads;  // choice head line, its "{" line
  int loopStart[kMaxBlockDepth + 1];
  std::vector<PendingFixup> fixups;
  bool previousWasText = false;
  bool previousAsksWait = false;
  int insertedWaitKind = -1;  // code position of the kind byte of a wait inserted before this line
  int lineIndex = 0;
  int recordStart = 0;
  bool overflowReported = false;
  int deferredPatchField = -1;  // "{" end field patched once the "}" line is kept
  bool lineRefused = false;
  std::vector<std::string> expressionErrors;  // range errors of the line being compiled

  std::vector<CompileDiagnostic> diagnostics;  // every script since the last reset
  // Across the scripts compiled since the last reset: the labels each one
  // defines (by upper-cased script name) and the jumps they make.
  std::unordered_map<std::string, std::vector<std::string>> scriptLabels;
  std::vector<TargetReference> targets;
  CompileFailure failure = CompileFailure::kNone;
  bool upToDate = false;  // the last CompileScript in mode 1 found nothing to do
};

extern CompileState gCompile;

// Back to a fresh compiler: settings, global defines and diagnostics too.
void ResetCompiler();
void SetCompileSettings(int textWaitMode, int speakerBracketMode);

// Reads global defines from the text of "_DEF" (Shift-JIS, or UTF-8 with a
// BOM or under assumeUtf8). Marks them loaded.
void LoadGlobalDefines(std::string_view defSource);

// `name` is the script's name in Shift-JIS (its file on disk is named in
// UTF-8). Mode 1: only when the compiled file is missing or not newer than the
// source; mode 2: always. 0 on success (also when up to date), 1 on failure
// (see gCompile.failure). Problems inside the script are diagnostics and
// still produce output.
int CompileScript(std::string_view name, int mode);
// Loads _DEF on the first call and the script's source, then compiles it.
// 0, or 1 when _DEF or the script is missing.
int CompileLines(std::string_view name);
// The pass over one source given as bytes; the global defines must have
// been loaded (or deliberately left empty).
void CompileSource(std::string_view name, std::string_view bytes);

// Body of the record already opened for the current line: `line` starts
// with "@" or "*".
void CompileCommand(std::string_view line);
// Appends the compiled expression to the code; returns where reading stopped.
int CompileExpression(std::string_view text);
// Upper-cases `text` and returns its string index, adding it when new;
// an empty text gives 0xFFFF.
int InternText(std::string_view text);

// The compiled form of the script just compiled.
void BuildCompiledScript(std::vector<uint8_t>* out);
bool WriteCompiledScript(const std::string& path);

// Writes the script archive from compiled files, in the order given; each
// entry is named after its file (in Shift-JIS, upper-cased, without the
// extension; a name with no Shift-JIS form is refused) and
// gets the sum of the earlier entries' source line counts as its line base.
// "TVE0" with scrambled entries when `scramble`. Damaged compiled files are
// refused. 0, or 1 with *error set.
int PackScripts(const std::vector<std::string>& compiledPaths, const std::string& archivePath, bool scramble,
                std::string* error);

// "NAME.S(LINE): message", Shift-JIS; warnings say so before the message.
std::string FormatDiagnostic(const CompileDiagnostic& d);
// The English line that follows it ("NAME.S(LINE): ..."), or "" when none.
std::string FormatDiagnosticEnglish(const CompileDiagnostic& d);

// Checks the GO, JMP, CHAIN, CALL and CALL2 targets of every script compiled
// since the last reset: a label missing from its script is an error; a
// script that was neither compiled nor has a source beside the referring one
// is a warning. Appends diagnostics; returns how many.
int CheckTargets();
// The same check over compiled files as packed into one archive (all the
// scripts the game has). Messages in UTF-8 go to `messages`; returns the
// number of errors (missing labels); missing scripts are warnings.
int CheckPackedTargets(const std::vector<std::string>& compiledPaths, std::vector<std::string>* messages);
// Records the labels of a compiled script that was up to date and not
// compiled again, so that CheckTargets knows them.
void NoteCompiledLabels(std::string_view name, const std::string& compiledPath);
// Where CompileScript writes the script's compiled file.
std::string CompiledPathFor(const std::string& sourcePath);
// The source of `name` (Shift-JIS) in `dir` (letter case ignored), or "".
std::string FindScriptSource(const std::string& dir, std::string_view name);
