/*
 * Turns script source into compiled code, a string table and labels, all held in the shared
 * gCompile. CompileSource decodes the bytes into Shift-JIS lines, classes the lines a choice head
 * must scan, then sends code lines through CompileCodeLine, which writes one record per line
 * (16-bit line index, body length byte, kind, operands), while rule sections become plain strings.
 * Positions not yet known are left as zero fields: choice entries and block ends go on a fixup
 * list filled when their line is reached, and a "{" field is filled right after its "}" record.
 * Each line is snapshotted so a refused line can be rolled back. BuildCompiledScript lays the
 * parts out, and CheckTargets and CheckPackedTargets test jump targets against known labels.
 */
#include "compiler/compile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "archive/container.h"
#include "compiler/command_table.h"
#include "compiler/compiled_script.h"
#include "platform/fs.h"
#include "platform/text_codec.h"
#include "util/sub.h"

// The single compile state; every helper below reaches it through the alias C, so all of them read
// and write the same buffers and counters.
CompileState gCompile;

namespace {

CompileState& C = gCompile;

// Messages are kept in Shift-JIS like every other engine text.
struct Messages {
  std::string duplicateLabel = kit::Sjis("重複定義");
  std::string tooManyLabels = kit::Sjis("ラベル数が256超");
  std::string nestTooDeep = kit::Sjis("ブロックネストが10段を超えた。");
  std::string badBlock = kit::Sjis("ブロック { } がおかしい。");
  std::string tooLong = kit::Sjis("コマンドが長すぎる");
  std::string badParameter = kit::Sjis("パラメータ不正");
  std::string codeFull = kit::Sjis("コードが60000バイトを超えた");
  std::string tooManyStrings = kit::Sjis("文字列数が65535超");
  std::string noSjis = kit::Sjis("Shift-JISにない文字");
  std::string zeroByte = kit::Sjis("0バイトを含む行");
  std::string cutShort = kit::Sjis("式が ) で終わる。読まれない部分: ");
  std::string warning = kit::Sjis("警告: ");
  std::string tooWide = kit::Sjis("値がオペランドに収まらない: ");
};

// Built on first use and kept for the rest of the run, so each message is converted to Shift-JIS
// once.
const Messages& M() {
  static const Messages m;
  return m;
}

// Appended to every source that is not a rule file, so compiled code ends with an @end record.
const std::string kEndLine = "@end";
constexpr std::string_view kBullet = "\x81\x9C";       // ●
constexpr std::string_view kOpenBracket = "\x81\x79";  // 【
constexpr std::string_view kCloseBracket = "\x81\x7A"; // 】
constexpr std::string_view kYen = "\x81\x8F";          // ￥

// Each message in the engine's own words, then in plain English.
void Report(std::string message, std::string english = "") {
  // An error; Warn below differs only in the warning flag. The line reported is whatever lineIndex
  // holds at the time.
  C.diagnostics.push_back({C.scriptName, C.lineIndex, std::move(message), false, std::move(english)});
}

void Warn(std::string message, std::string english = "") {
  C.diagnostics.push_back({C.scriptName, C.lineIndex, std::move(message), true, std::move(english)});
}

// Besides reporting, marks the line so CompileCodeLine rolls back everything it wrote.
void Refuse(std::string message, std::string english = "") {
  Report(std::move(message), std::move(english));
  C.lineRefused = true;
}

const char kUnclosedBlock[] = "this { is never closed by a }";
const char kBadParameter[] = "bad operand for this command";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Shift-JIS aware search for a single-byte character.
size_t FindChar(std::string_view s, char c) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(s[i]))) {
      ++i;
      continue;
    }
    if (s[i] == c) return i;
  }
  return std::string_view::npos;
}

std::string Without(std::string_view s, char c) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s)
    if (ch != c) out += ch;
  return out;
}

// With `address`, a "//" right after ":" belongs to an address ("http://")
// and starts no comment.
std::string_view CutComments(std::string_view s, size_t from, bool address = false) {
  size_t slash = s.find("//", from);
  while (address && slash != std::string_view::npos && slash > 0 && s[slash - 1] == ':')
    slash = s.find("//", slash + 2);
  size_t cut = std::min(s.find(";;", from), slash);
  return cut == std::string_view::npos ? s : s.substr(0, cut);
}

// A WEB command line, also one behind an IF: its operand is an address.
bool CarriesAddress(std::string_view line) {
  if (line.empty() || (line[0] != '@' && line[0] != '*')) return false;
  if (line.find("//") == std::string_view::npos) return false;
  std::string up = UpperAscii(Without(line.substr(1), '\t'));
  if (StartsWith(up, "WEB ")) return true;
  return StartsWith(up, "IF ") && up.find("@WEB ") != std::string::npos;
}

// ---- code output ----

void Put8(int v) { C.out.Put8(v); }
void Put16(int v) { C.out.Put16(v); }
void Put32(int v) { C.out.Put32(v); }

// The length byte is a placeholder that CloseRecord fills; recordStart is where it will look.
void OpenRecord() {
  C.recordStart = C.out.pos;
  Put16(C.lineIndex);
  Put8(0);
}

// Overflow is reported once per script but refuses every line that meets it. Body is everything
// after the 3-byte header: header at 100 and pos 106 give a body of 3.
void CloseRecord() {
  if (C.out.overflow) {
    if (!C.overflowReported) Report(M().codeFull, "the compiled script is over 60000 bytes; split it");
    C.overflowReported = true;
    C.lineRefused = true;
    return;
  }
  int body = C.out.pos - C.recordStart - 3;
  if (body > kMaxRecordBody) {
    Refuse(M().tooLong, "this line compiles to more than 255 bytes; it is left out");
    return;
  }
  C.code[C.recordStart + 2] = static_cast<uint8_t>(body);
}

// ---- string table ----

// Texts are shared only when spelled exactly alike. Names reach the table
// upper-cased, so they still meet whatever their written case; message texts
// (text lines, option texts, WEB addresses) keep theirs: a speaker ">Taro"
// must not turn a later text line "Taro" into "TARO".
int AddString(std::string text) {
  if (static_cast<int>(C.strings.size()) >= kMaxStrings) {
    Refuse(M().tooManyStrings, "more than 65535 texts in one script");
    return kNoString;
  }
  int index = static_cast<int>(C.strings.size());
  C.stringIndex.try_emplace(text, index);  // the first copy keeps the key
  C.strings.push_back(std::move(text));
  return index;
}

// Looked up as written, added when new.
int InternAsWritten(std::string_view text) {
  // Empty text never enters the table.
  if (text.empty()) return kNoString;
  auto it = C.stringIndex.find(text);
  if (it != C.stringIndex.end()) return it->second;
  return AddString(std::string(text));
}

// Added without lookup (rule lines, SETNAME, unknown commands).
int AppendText(std::string_view text) { return AddString(std::string(text)); }

// ---- operands ----

struct Fields {
  std::vector<std::string_view> items;
  // "A,,3" gives "A", "" and "3"; "A," gives only "A". Reading past the last item yields an empty
  // view.
  void Split(std::string_view op) {
    items.clear();
    size_t start = 0;
    for (size_t i = 0; i < op.size(); ++i) {
      if (op[i] == ',' || op[i] == ':') {
        items.push_back(op.substr(start, i - start));
        start = i + 1;
      }
    }
    // A separator at the very end opens no field.
    if (start < op.size()) items.push_back(op.substr(start));
  }
  bool Has(size_t n) const { return n < items.size(); }
  std::string_view operator[](size_t n) const { return n < items.size() ? items[n] : std::string_view(); }
  int Number(size_t n) const { return ParseNumber((*this)[n]); }
  // Numbers for byte and int16 operands; see Fit.
  int Byte(size_t n) const { return Fit((*this)[n], Number(n), 8); }
  int Int16(size_t n) const { return Fit((*this)[n], Number(n), 16); }
  // The record keeps the low bits of a number too wide for its operand, as it
  // always has; the author is told, since the command then does something
  // else (SHAKE's 40000 ms arrives as -25536, a shake that never ends). A
  // byte also takes -128..-1 (scripts write -1 for 255); int16 operands are
  // signed; a "$" number is a bit pattern and fits when its bits do.
  static int Fit(std::string_view field, int value, int bits) {
    // Decimal bytes accept -128..255 and decimal int16 -32768..32767; a "$" field accepts 0..255
    // or 0..65535. The value goes back unchanged, and only the Put call keeps its low bits.
    const bool hex = field.find('$') != std::string_view::npos;
    const int top = (1 << bits) - 1;
    const int lo = hex ? 0 : -(1 << (bits - 1));
    const int hi = hex || bits == 8 ? top : top >> 1;
    if (value < lo || value > hi)
      Warn(M().tooWide + std::to_string(value) + " (" + std::to_string(lo) + ".." + std::to_string(hi) + ")",
           "the number " + std::to_string(value) + " does not fit this operand; only its low bits are kept");
    return value;
  }
};

// Up to 128 the low byte is kept, so -1 becomes 255. Above it, hundreds plus 127, capped at 255:
// 129 gives 128, 500 gives 132, 20000 gives 255.
int Effect(int n) {
  if (n <= 128) return n & 0xFF;
  int q = n / 100;
  return q > 128 ? 255 : q + 127;
}

// Bank base plus number, masked to 16 bits: "V5" is kBankV + 5, and a leading digit means bank Q.
// Empty or an unknown letter gives 0xFFFF. The letters must already be upper case.
int VariableOperand(std::string_view f) {
  if (f.empty()) return 0xFFFF;
  char c = f[0];
  if (IsDigit(c)) return (kBankQ + ParseNumber(f)) & 0xFFFF;
  int base;
  switch (c) {
    case 'B': base = kBankB; break;
    case 'D': base = kBankD; break;
    case 'E': base = kBankE; break;
    case 'F': base = kBankF; break;
    case 'G': base = kBankG; break;
    case 'L': base = kBankL; break;
    case 'R': base = kBankR; break;
    case 'S': base = kBankS; break;
    case 'V': base = kBankV; break;
    default: return 0xFFFF;
  }
  return (base + ParseNumber(f.substr(1))) & 0xFFFF;
}

int FlagBank(std::string_view f) {
  switch (f.empty() ? 0 : f[0]) {
    case 'F': return 1;
    case 'V': return 2;
    case 'S': return 3;
    default: return 0;  // "E" and anything else
  }
}

// A plain decimal number: optional "-", then digits only, within int range.
bool PlainDecimal(std::string_view f, int* value) {
  size_t i = (!f.empty() && f[0] == '-') ? 1 : 0;
  if (i >= f.size()) return false;
  long long v = 0;
  for (; i < f.size(); ++i) {
    if (!IsDigit(f[i])) return false;
    v = v * 10 + (f[i] - '0');
    if (v > 2147483647LL) return false;
  }
  *value = static_cast<int>(f[0] == '-' ? -v : v);
  return true;
}

void CheckExpressionText(std::string_view text);

// The reader ends an expression at its first ")", so "(V1+2)*3" would lose
// "*3" without a word: say so when anything but ")" and blanks is left
// before an IF's inline command or assignment.
void EncodeChecked(std::string_view text) {
  // Only the part before an inline command or assignment is checked.
  CheckExpressionText(text.substr(0, std::min(FindChar(text, '@'), FindChar(text, '!'))));
  // EncodeExpression returns the offset where reading stopped; a warning is due only when that is
  // a ")" followed by more than ")" and blanks. "(V1+2)*3" stops at index 5 and leaves ")*3", so
  // it warns.
  size_t stop = static_cast<size_t>(EncodeExpression(text, &C.out, &C.expressionErrors));
  if (stop >= text.size() || text[stop] != ')') return;
  std::string_view rest = CutComments(text.substr(stop), 0);
  rest = rest.substr(0, std::min(FindChar(rest, '@'), FindChar(rest, '!')));
  if (rest.find_first_not_of(") \t") == std::string_view::npos) return;
  Warn(M().cutShort + std::string(rest), "the expression ends at its first ')'; what follows is not read");
}

// Edit distance, for naming the command a misspelt one was probably meant to be.
int Distance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The word ends at the first blank, comma or colon. Names are compared without their trailing
// blank, and with the strict "<" a tie keeps the earlier table entry.
std::string UnknownCommandText(std::string_view upperLine) {
  size_t end = 0;
  while (end < upperLine.size() && upperLine[end] != ' ' && upperLine[end] != ',' && upperLine[end] != ':') ++end;
  std::string_view word = upperLine.substr(0, end);
  std::string best;
  int bestDistance = 1 << 30;
  for (int i = 0; i < kCommandCount; ++i) {
    std::string_view name = kCommandTable[i].name;
    if (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    int d = Distance(word, name);
    if (d < bestDistance) {
      bestDistance = d;
      best.assign(name);
    }
  }
  return "unknown command " + std::string(word) + " (nearest known command: " + best + ")";
}

// Parentheses and brackets of an expression as written; the reader passes
// over "(" and stops at the first ")", so a missing or extra one is easy to
// write and goes unnoticed.
void CheckExpressionText(std::string_view text) {
  text = CutComments(text, 0);
  int paren = 0, bracket = 0;
  bool parenOff = false, bracketOff = false;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(c)) {
      ++i;
      continue;
    }
    if (c == '(') ++paren;
    else if (c == ')' && --paren < 0) parenOff = true;
    else if (c == '[') ++bracket;
    else if (c == ']' && --bracket < 0) bracketOff = true;
  }
  if (paren != 0 || parenOff) Warn("unbalanced parentheses in the expression " + std::string(text));
  if (bracket != 0 || bracketOff) Warn("unbalanced brackets [ ] in the expression " + std::string(text));
  // Letters name variables: one bank letter and its number. Any other word
  // is passed over by the reader, so "X1=5" silently becomes "1=5".
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsSjisLead(c)) {
      i += 2;
      continue;
    }
    if (c == '$') {  // a hexadecimal number: its letters are digits
      ++i;
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      continue;
    }
    if (!std::isalpha(c)) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
    std::string word = UpperAscii(std::string(text.substr(start, i - start)));
    bool bank = std::string_view("VBFEDRSLGQ").find(word[0]) != std::string_view::npos;
    bool digits = word.size() > 1 && word.find_first_not_of("0123456789", 1) == std::string::npos;
    if (!(bank && digits))
      Warn("'" + word + "' is not a variable: a variable is one of the letters V B F E D R S L G Q and a number");
  }
}

// Looks at up to eight characters after the leading mark, upper-cased, so the case of the name
// does not matter.
bool IsChoiceHead(std::string_view line) {
  std::string up = UpperAscii(line.substr(1, 8));
  return StartsWith(up, "SELECT") || StartsWith(up, "CLICKMAP") || StartsWith(up, "SWITCH") ||
         StartsWith(up, "CJMP");
}

// Writes kind 52 (CJMP), 33 (SELECT), 42 (SWITCH) or 34 otherwise, then a count byte, a 16-bit
// field per "<" line at level 1 of the next block, and a last field for the line of its closing
// "}". These fields start at zero and are fixups, filled when those lines are compiled. blockType
// 0 is what the following "{" records.
void CompileChoiceHead(std::string_view line) {
  std::string up = UpperAscii(line.substr(1));
  int depth = std::min(C.blockDepth, kMaxBlockDepth);
  C.blockType[depth] = 0;
  auto operandAfter = [&](size_t nameLen) {
    // Blanks and tabs are removed and comments cut; CJMP with no operand reads S6.
    std::string op = Without(Without(up.substr(std::min(nameLen, up.size())), ' '), '\t');
    return std::string(CutComments(op, 0));
  };
  if (StartsWith(up, "CJMP")) {
    std::string op = operandAfter(4);
    Put8(52);
    Put16(VariableOperand(op.empty() ? "S6" : op));
  } else if (StartsWith(up, "SELECT")) {
    // The text before the choices stays up: its click wait becomes inert.
    if (C.insertedWaitKind >= 0) C.code[C.insertedWaitKind] = 0;
    Put8(33);
    Put16(VariableOperand(operandAfter(6)));
  } else if (StartsWith(up, "SWITCH")) {
    Put8(42);
  } else {
    Put8(34);
    Put16(InternText(operandAfter(8)));
  }
  int countPos = C.out.pos;
  Put8(0);
  int count = 0, level = 0, closeLine = -1, opened = -1;
  const int lineTotal = static_cast<int>(C.lines.size());
  // Only headScanClass is read, so no later line is parsed here.
  for (int j = C.lineIndex + 1; j < lineTotal && !C.out.overflow; ++j) {
    uint8_t k = C.headScanClass[j];
    if (k == '{') {
      if (level == 0 && opened < 0) opened = j;
      ++level;
    } else if (k == '}') {
      // A "}" met at level 0 also ends the scan and counts as the close.
      if (--level <= 0) {
        closeLine = j;
        break;
      }
    } else if (k == '<' && level == 1) {
      C.fixups.push_back({j, C.out.pos});
      Put16(0);
      ++count;
    }
  }
  if (countPos < C.out.limit) C.code[countPos] = static_cast<uint8_t>(count);
  // With no "}", an opened block is reported once at the end, and only if its "{" is not reported
  // already; with no block at all the error is reported now.
  if (closeLine >= 0) C.fixups.push_back({closeLine, C.out.pos});
  else if (opened >= 0) C.unclosedHeads.emplace_back(C.lineIndex, opened);  // said once, at the end
  else Report(M().badBlock, "this choice has no { } block after it");
  Put16(0);
}

// JMP, CHAIN, CALL and CALL2 name a script and maybe ":" and a label of
// it; GO names a label of this script.
void NoteTarget(std::string_view name, std::string_view op) {
  TargetReference t;
  t.script = C.scriptName;
  t.line = C.lineIndex;
  t.command.assign(name.substr(0, name.find(' ')));
  t.sourceDir = C.sourceDir;
  std::string target(CutComments(op, 0));
  if (t.command == "GO") {
    t.label = target;
  } else {
    size_t colon = target.find(':');
    t.target = target.substr(0, colon);
    if (colon != std::string::npos) t.label = target.substr(colon + 1);
  }
  C.targets.push_back(std::move(t));
}

// One command record; returns true with `next` set when an IF carries an
// inline command that goes into the next record.
bool CompileCommandOnce(std::string_view line, std::string* next) {
  std::string s = Without(line.substr(1), '\t');
  s.resize(CutComments(s, 0, CarriesAddress(line)).size());
  std::string upper = UpperAscii(s);
  int entry = FindCommand(upper);
  if (entry < 0) {
    // An unknown command still yields a kind 14 record holding the whole line as written, so the
    // line keeps a record.
    Report("Syntax: " + upper, UnknownCommandText(upper));
    Put8(14);
    Put16(AppendText(line));
    return false;
  }
  const CommandEntry& cmd = kCommandTable[entry];
  std::string_view name = cmd.name;
  std::string withBlanks = s.substr(name.size());
  std::string asWritten = Without(withBlanks, ' ');
  std::string op = UpperAscii(asWritten);
  // Reused between calls; its items point into this call's op.
  static Fields f;
  f.Split(op);
  int depth = std::min(C.blockDepth, kMaxBlockDepth);
  const int code = cmd.opcode;
  auto text = [&](size_t n) { return InternText(f[n]); };
  auto effectOr1 = [&](size_t n) { return f[n].empty() ? 1 : Effect(f.Number(n)); };

  // Reported but not refused: the record stays, holding only its header.
  if (code == 16 || code == 17) {
    if (f[0].empty()) {
      Report(M().badParameter, kBadParameter);  // the body stays empty
      return false;
    }
  }
  if (code == 52) {  // CJMP reached through an IF
    CompileChoiceHead("@" + s);
    return false;
  }
  // JMP/CHAIN, CALL, GO and CALL2 are collected for CheckTargets.
  if (code == 26 || code == 27 || code == 28 || code == 108) NoteTarget(name, op);
  Put8(code);
  switch (code) {
    case 16: case 17: case 56:
      Put8(effectOr1(1));
      Put16(text(0));
      break;
    // Up to six fields; one starting with a digit sets the effect (the last such wins), the others
    // are names. "A,B,500" gives effect 132 and two names.
    case 18: {
      int effect = 1;
      int names[6];
      int count = 0;
      for (size_t i = 0; i < 6 && f.Has(i); ++i) {
        if (!f[i].empty() && IsDigit(f[i][0])) effect = Effect(f.Number(i));
        else names[count++] = text(i);
      }
      Put8(effect);
      Put8(count);
      for (int i = 0; i < count; ++i) Put16(names[i]);
      break;
    }
    case 19: Put8(effectOr1(0)); break;
    case 20: case 27: case 28: case 44: case 46: case 47: case 65: case 77: case 106: case 108:
    case 110:
      Put16(InternText(op));
      break;
    case 21: case 90: case 96: Put16(text(0)); break;
    case 22: Put16(text(0)); Put8(f.Byte(1)); break;
    case 23: case 45: case 48: case 51: case 55: case 74: case 92: Put8(f.Byte(0)); break;
    case 25: case 36: case 37: case 38: case 95: Put16(f.Int16(0)); break;
    case 26:
      Put8(name == "CHAIN " ? 1 : 0);
      Put16(InternText(op));
      break;
    // An IF always records its condition. An inline "@" command closes this record and opens the
    // next one under the same line index; the caller gets the text from "@" in withBlanks, which
    // still has the blank the table name needs. An inline "!" assignment becomes a kind 6 record.
    case 29: {
      C.blockType[depth] = 1;
      EncodeChecked(op);
      size_t at = FindChar(op, '@');
      if (at != std::string::npos) {
        CloseRecord();
        OpenRecord();
        *next = withBlanks.substr(FindChar(withBlanks, '@'));
        return true;
      }
      size_t bang = FindChar(op, '!');
      if (bang != std::string::npos) {
        CloseRecord();
        OpenRecord();
        Put8(6);
        EncodeChecked(std::string_view(op).substr(bang + 1));
      }
      break;
    }
    case 30: C.blockType[depth] = 1; break;
    case 35: Put8(f.Byte(0)); Put16(f.Int16(1)); Put16(f.Int16(2)); break;
    case 39: Put8(op == "CV" ? 1 : op == "SE" ? 2 : 0); break;
    // LOOP remembers its own record start so the closing "}" can point back to it; without a
    // condition kAlwaysTrue is written.
    case 41:
      C.blockType[depth] = 2;
      C.loopStart[depth] = C.recordStart;
      if (op.empty()) {
        for (uint8_t b : kAlwaysTrue) Put8(b);
      } else {
        EncodeChecked(op);
      }
      break;
    // FAST and SLOW set the speed byte; other fields become values, up to four, reading stops at
    // the first empty field.
    case 43: {
      int speed = 1, count = 0, values[4];
      for (size_t i = 0; i < 4 && !f[i].empty(); ++i) {
        if (f[i] == "FAST") speed = 0;
        else if (f[i] == "SLOW") speed = 2;
        else values[count++] = f.Byte(i);
      }
      Put8(speed);
      Put8(count);
      for (int i = 0; i < count; ++i) Put8(values[i]);
      break;
    }
    case 53: Put16(AppendText(f[0])); Put8(f.Byte(1)); break;
    case 57:
      if (op == "ON") Put8(255);
      else if (op == "OFF") Put8(254);
      else {
        Put8(f.Byte(0));
        Put16(VariableOperand(f[1]));
      }
      break;
    case 59:
      Put8(f.Byte(0));
      Put16(text(1));
      Put16(f.Int16(2));
      Put16(f.Int16(3));
      Put8(f.Byte(4));
      break;
    // Negative numbers are written as 255; others keep their low byte.
    case 60: case 88: {
      int n = f.Number(0);
      Put8(n < 0 ? 255 : n);
      break;
    }
    // The sub-code comes from the matched name: OBJ_IN 0, OBJ_OUT 1, any other 2.
    case 61:
      Put8(name == "OBJ_IN " ? 0 : name == "OBJ_OUT " ? 1 : 2);
      Put8(f.Byte(0));
      for (size_t i = 1; i <= 4; ++i) Put16(f.Int16(i));
      break;
    case 66: case 68: case 69: Put8(ParseNumber(op)); break;
    case 70: Put16(InternAsWritten(asWritten)); break;
    case 71:
      Put8(!f[1].empty() && IsDigit(f[1][0]) ? f.Byte(1) : 1);
      Put16(text(0));
      break;
    // At least three variables, up to six, counted while fields are not empty: "V1,V2,V3,V4" gives
    // 4.
    case 73: {
      size_t n = 3;
      while (n < 6 && !f[n].empty()) ++n;
      Put8(static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) Put16(VariableOperand(f[i]));
      break;
    }
    // A third field must be a plain decimal or the whole line is refused; without one the speed is
    // 1.
    case 75: {
      int speed = 1;
      if (!f[2].empty() && !PlainDecimal(f[2], &speed)) {
        Refuse(M().badParameter, kBadParameter);
        break;
      }
      Put16(text(0));
      Put8(f.Byte(1));
      Put8(speed);
      break;
    }
    case 76: {
      Put8(f.Byte(0));
      Put16(f.Int16(1));
      Put16(f.Int16(2));
      int v = f.Byte(3);
      // A zero last field is written as 40.
      Put8(v == 0 ? 40 : v);
      break;
    }
    case 79: Put8(Effect(f.Number(0))); break;
    case 80: case 81: case 82: case 85:
      Put8(f.Byte(0));
      for (size_t i = 1; i <= 3; ++i) Put16(f.Int16(i));
      break;
    case 86: Put16(f.Int16(0)); Put16(text(1)); break;
    case 87: Put8(f.Byte(0)); Put16(text(1)); Put16(f.Int16(2)); Put16(f.Int16(3)); break;
    case 91:
      Put16(text(0));
      for (size_t i = 1; i <= 10; ++i) Put16(f.Int16(i));
      break;
    case 93: Put8(f.Byte(0)); Put8(f.Byte(1)); break;
    case 94: Put8(f.Byte(0)); Put16(f.Int16(1)); Put16(f.Int16(2)); break;
    case 97: Put16(f.Int16(0)); Put8(f.Byte(1)); break;
    case 99: for (size_t i = 0; i < 4; ++i) Put16(f.Int16(i)); break;
    case 100: Put16(text(0)); Put16(f.Int16(1)); Put8(f.Byte(2)); break;
    case 101: Put16(text(0)); Put16(f.Int16(1)); break;
    case 102: Put8(f.Byte(0)); Put32(f.Number(1)); Put32(f.Number(2)); break;
    case 103: Put8(f.Byte(0)); Put16(text(1)); Put16(text(2)); break;
    // "R" writes mode 3 only. A leading X, Y or A selects mode 0, 1 or 2 and drops one separator
    // after it; up to five values follow, empty ones as 0x7FFF. "Y,10,,30" gives mode 1, count 3:
    // 10, 0x7FFF, 30.
    case 104: {
      std::string_view rest = op;
      int mode = 0;
      char first = rest.empty() ? 0 : rest[0];
      if (first == 'R') {
        Put8(3);
        break;
      }
      if (first == 'X' || first == 'Y' || first == 'A') {
        mode = first == 'X' ? 0 : first == 'Y' ? 1 : 2;
        rest.remove_prefix(1);
        if (!rest.empty() && (rest[0] == ',' || rest[0] == ':')) rest.remove_prefix(1);
      }
      Fields values;
      values.Split(rest);
      size_t n = std::min<size_t>(values.items.size(), 5);
      Put8(mode);
      Put8(static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) Put16(values[i].empty() ? 0x7FFF : values.Int16(i));
      break;
    }
    case 105: {
      // A leading "!" is taken off the name and written as a last byte of 0 instead of 1.
      bool bang = !op.empty() && op[0] == '!';
      std::string_view anim = f[0];
      if (!anim.empty() && anim[0] == '!') anim.remove_prefix(1);
      Put16(InternText(anim));
      Put8(effectOr1(1));
      Put8(bang ? 0 : 1);
      break;
    }
    case 109: Put16(text(0)); Put8(f.Byte(1)); break;
    case 111:
      Put8(FlagBank(f[0]));
      for (size_t i = 1; i <= 3; ++i) Put16(f.Int16(i));
      break;
    case 112: {
      // Values are counted from field 2 up to the first empty one.
      size_t n = 0;
      while (!f[2 + n].empty()) ++n;
      Put8(FlagBank(f[0]));
      Put8(static_cast<int>(n & 0xFF));  // more than 255 values cannot fit a record anyway
      Put16(f.Int16(1));
      for (size_t i = 0; i < n; ++i) Put16(f.Int16(2 + i));
      break;
    }
    default: break;  // commands without operands
  }
  return false;
}

// ---- lines ----

std::string_view ApplyDefines(std::string_view raw, std::string* buf) {
  // Every define name starts with "#", so a line without one is left alone.
  if (std::memchr(raw.data(), '#', raw.size()) == nullptr) return raw;
  if (C.globalDefines.empty() && C.localDefines.empty()) return raw;
  buf->assign(raw);
  auto apply = [&](const std::vector<DefineEntry>& defines) {
    for (const DefineEntry& d : defines) {
      size_t at = buf->find(d.name);
      if (at != std::string::npos) buf->replace(at, d.name.size(), d.value);
    }
  };
  apply(C.globalDefines);
  apply(C.localDefines);
  return *buf;
}

// "#NAME\tTaro" gives name "#NAME" and value "Taro"; a line with no blank or tab defines nothing.
bool SplitDefine(std::string_view line, DefineEntry* out) {
  // A blank separates like a tab, whichever comes first; the value after the
  // separator is kept as written, blanks and all.
  size_t sep = line.find_first_of(" \t");
  if (sep == std::string_view::npos) return false;
  out->name.assign(line.substr(0, sep));
  out->value.assign(line.substr(sep + 1));
  return true;
}

// What compiling one line may change and Restore must put back. The string table, diagnostics and
// local defines are not part of it.
struct LineSnapshot {
  int pos;
  int depth;
  uint8_t types[kMaxBlockDepth + 1];
  int bodyStart[kMaxBlockDepth + 1];
  int loopStart[kMaxBlockDepth + 1];
  int labelCount;
  size_t fixups;
  int waitByte;
};

LineSnapshot TakeSnapshot() {
  LineSnapshot s;
  s.pos = C.out.pos;
  s.depth = C.blockDepth;
  std::memcpy(s.types, C.blockType, sizeof s.types);
  std::memcpy(s.bodyStart, C.blockBodyStart, sizeof s.bodyStart);
  std::memcpy(s.loopStart, C.loopStart, sizeof s.loopStart);
  s.labelCount = C.labelCount;
  s.fixups = C.fixups.size();
  // The inserted wait's kind byte is saved because a choice head on this line may have zeroed it.
  s.waitByte = C.insertedWaitKind >= 0 ? C.code[C.insertedWaitKind] : -1;
  return s;
}

void Restore(const LineSnapshot& s) {
  C.out.pos = s.pos;
  // Clearing overflow lets later lines try again, while overflowReported keeps the message to one
  // per script.
  C.out.overflow = false;
  C.blockDepth = s.depth;
  std::memcpy(C.blockType, s.types, sizeof s.types);
  std::memcpy(C.blockBodyStart, s.bodyStart, sizeof s.bodyStart);
  std::memcpy(C.loopStart, s.loopStart, sizeof s.loopStart);
  C.labelCount = s.labelCount;
  C.fixups.resize(s.fixups);
  if (s.waitByte >= 0) C.code[C.insertedWaitKind] = static_cast<uint8_t>(s.waitByte);
}

// Blanks and tabs are removed; the key is upper-cased. A duplicate is reported but still writes a
// kind 7 record with the first label's index.
void CompileLabel(std::string_view line) {
  std::string name = Without(Without(line.substr(1), ' '), '\t');
  std::string key = UpperAscii(name);
  for (int i = 0; i < C.labelCount; ++i) {
    if (C.labelKeys[i] == key) {
      Report(M().duplicateLabel + name, "label " + name + " is defined twice; jumps go to the first");  // the first definition stays the target
      Put8(7);
      Put8(i);
      return;
    }
  }
  if (C.labelCount >= kMaxLabels) {
    Refuse(M().tooManyLabels + name, "more than 256 labels in one script");
    return;
  }
  int index = C.labelCount++;
  C.labelNames[index] = name;
  C.labelKeys[index] = key;
  Put8(7);
  Put8(index);
  // Taken after the 2-byte body, so the label's position is where the next record starts.
  C.labelPos[index] = static_cast<uint16_t>(C.out.pos);
}

// Kind 8 carries the block type and a 16-bit field that the matching "}" line fills with the
// position after its own record. Past the depth limit a kind 0 record is written instead.
void CompileBlockOpen(std::string_view line) {
  if (C.blockDepth >= kMaxBlockDepth) {
    Report(M().nestTooDeep + std::string(line), "blocks nest deeper than 9 levels");
    Put8(0);
    return;
  }
  Put8(8);
  Put8(C.blockType[C.blockDepth]);
  Put16(0);
  C.blockBodyStart[C.blockDepth] = C.out.pos;
  C.blockOpenLine[C.blockDepth] = C.lineIndex;
  ++C.blockDepth;
}

// Kind 9 carries the type and a position back: the LOOP record for type 2, otherwise the block's
// body start.
void CompileBlockClose(std::string_view line) {
  if (C.blockDepth == 0) {
    Report(M().badBlock + std::string(line), "this } closes no open {");
    Put8(0);
    return;
  }
  int d = --C.blockDepth;
  int type = C.blockType[d];
  Put8(9);
  Put8(type);
  Put16(type == 2 ? C.loopStart[d] : C.blockBodyStart[d]);
  C.deferredPatchField = C.blockBodyStart[d] - 2;
}

// Walking by characters means a double-byte character's trail byte 0x5C is never read as the
// no-wait mark.
void CompileTextLine(std::string_view line) {
  // Find where the last character starts, so a trail byte 0x5C is not a mark.
  size_t last = 0;
  for (size_t i = 0; i < line.size();) {
    last = i;
    i += IsSjisLead(static_cast<unsigned char>(line[i])) ? 2 : 1;
  }
  bool noWait = false;
  std::string_view tail = line.substr(last);
  if (tail == "\\" || tail == kYen) {
    line = line.substr(0, last);
    noWait = true;
  }
  Put8(1);
  Put16(InternAsWritten(line));
  // A text line without the mark makes the next code line start with an inserted wait record.
  C.previousAsksWait = !noWait;
}

// The inserted wait has its own snapshot, so it is dropped only when it cannot fit itself, never
// because the line after it is refused; kind 4 in textWaitMode 0, kind 0 otherwise.
void CompileCodeLine(std::string_view raw) {
  static std::string substituted, work;
  std::string_view line = ApplyDefines(raw, &substituted);

  C.insertedWaitKind = -1;
  if (C.previousAsksWait) {
    C.previousAsksWait = false;
    LineSnapshot before = TakeSnapshot();
    OpenRecord();
    int kindPos = C.out.pos;
    Put8(C.textWaitMode == 0 ? 4 : 0);
    C.lineRefused = false;
    CloseRecord();
    if (C.lineRefused) Restore(before);
    else C.insertedWaitKind = kindPos;
  }
  // Fixups aimed at this line get the position after the inserted wait, so a jump here skips it.
  // Swap-with-last removal is fine since the list's order does not matter.
  for (size_t i = 0; i < C.fixups.size();) {
    if (C.fixups[i].line == C.lineIndex) {
      int field = C.fixups[i].field;
      C.code[field] = static_cast<uint8_t>(C.out.pos & 0xFF);
      C.code[field + 1] = static_cast<uint8_t>(C.out.pos >> 8);
      C.fixups[i] = C.fixups.back();
      C.fixups.pop_back();
    } else {
      ++i;
    }
  }

  const bool wasText = C.previousWasText;
  C.previousWasText = false;
  LineSnapshot snapshot = TakeSnapshot();
  C.lineRefused = false;
  C.deferredPatchField = -1;

  // Blanks first, then tabs: " \tX" loses both, but "\t X" keeps its blank.
  size_t b = 0;
  while (b < line.size() && line[b] == ' ') ++b;
  while (b < line.size() && line[b] == '\t') ++b;
  line.remove_prefix(b);
  if (StartsWith(line, "//")) line = {};

  OpenRecord();
  if (line.empty()) {
    // In textWaitMode 2 a blank line right after a text line becomes a wait (kind 4); any other
    // blank line is kind 3.
    Put8(C.textWaitMode == 2 && wasText ? 4 : 3);
  } else {
    // The search starts at the second character, so ";; note" stays whole (its first ";;" begins
    // at 0) and is kept as a comment record.
    work.assign(CutComments(line, 1, CarriesAddress(line)));
    if (StartsWith(work, kBullet)) work.replace(0, 2, "<");
    // Mode 1 keeps only what lies between the brackets behind a ">"; mode 2 puts ">" before the
    // line, brackets and all; mode 0 leaves a text line.
    if (StartsWith(work, kOpenBracket)) {
      if (C.speakerBracketMode == 1) {
        size_t close = std::string::npos;
        for (size_t i = 2; i + 1 < work.size(); i += IsSjisLead(static_cast<unsigned char>(work[i])) ? 2 : 1) {
          if (std::string_view(work).substr(i, 2) == kCloseBracket) {
            close = i;
            break;
          }
        }
        work = ">" + work.substr(2, close == std::string::npos ? std::string::npos : close - 2);
      } else if (C.speakerBracketMode == 2) {
        work.insert(0, ">");
      }
    }
    std::string_view w = work;
    if (w.empty()) {
      Put8(3);
    } else {
      switch (w[0]) {
        case '!':
          Put8(6);
          EncodeChecked(w.substr(1));
          break;
        case '#': {
          Put8(2);
          Put16(InternText(w));
          DefineEntry d;
          if (SplitDefine(w, &d)) C.localDefines.push_back(std::move(d));
          break;
        }
        case '/': case ';':
          Put8(2);
          Put16(InternText(w));
          break;
        case ':': CompileLabel(w); break;
        // "<(cond)label" stores the label as written and encodes the condition; plain "<label"
        // gets the always-true condition.
        case '<': {
          Put8(10);
          if (w.size() > 1 && w[1] == '(') {
            size_t close = w.find(')', 2);
            std::string_view cond = w.substr(2, close == std::string_view::npos ? std::string_view::npos : close - 2);
            std::string_view label = close == std::string_view::npos ? std::string_view() : w.substr(close + 1);
            CheckExpressionText(w.substr(1, close == std::string_view::npos ? std::string_view::npos : close));
            Put16(InternAsWritten(label));
            EncodeExpression(cond, &C.out, &C.expressionErrors);
          } else {
            Put16(InternAsWritten(w.substr(1)));
            for (uint8_t v : kAlwaysTrue) Put8(v);
          }
          break;
        }
        case '=': Put8(5); break;
        case '\\': Put8(4); break;
        case '>': {
          static const std::string_view kPresets[4][2] = {
              {"$0", "\x81\x90\x82\x4F"}, {"$1", "\x81\x90\x82\x50"},
              {"$2", "\x81\x90\x82\x51"}, {"$3", "\x81\x90\x82\x52"}};
          std::string_view rest = w.substr(1);
          int preset = -1;
          for (int i = 0; i < 4; ++i)
            if (rest == kPresets[i][0] || rest == kPresets[i][1]) preset = i;
          // The four presets, in either spelling, become kind 12 with their index; any other
          // speaker is kind 13 with the upper-cased name.
          if (preset >= 0) {
            Put8(12);
            Put8(preset);
          } else {
            Put8(13);
            Put16(InternText(rest));
          }
          break;
        }
        case '{': CompileBlockOpen(w); break;
        case '}': CompileBlockClose(w); break;
        case '@': case '*':
          if (IsChoiceHead(w)) CompileChoiceHead(w);
          else CompileCommand(w);
          break;
        default:
          CompileTextLine(w);
          C.previousWasText = true;
          break;
      }
    }
  }
  // Expression errors gathered while encoding are reported now, against this line, without
  // refusing it.
  for (std::string& e : C.expressionErrors) Report(std::move(e), "variable number outside its bank");
  C.expressionErrors.clear();
  CloseRecord();
  if (C.lineRefused) {
    // Rolls back the record, its fixups and any block or label change, leaving no trace of the
    // line in the code.
    Restore(snapshot);
    return;
  }
  // Fills the "{" field of the block just closed with the position after this "}" record.
  if (C.deferredPatchField >= 0) {
    C.code[C.deferredPatchField] = static_cast<uint8_t>(C.out.pos & 0xFF);
    C.code[C.deferredPatchField + 1] = static_cast<uint8_t>(C.out.pos >> 8);
  }
}

enum class Section { kCode, kSprite, kClickMap, kOther, kViewer, kDictionary };

// Each rule line becomes one appended string and no record. Lines starting with ";" are skipped,
// and empty lines too except in the dictionary section, where they stay as empty strings.
void CompileRuleLine(std::string_view raw, bool dictionary) {
  std::string s = UpperAscii(Without(raw, '\t'));
  s.resize(CutComments(s, 0).size());
  if (!s.empty() && s[0] == ';') return;
  if (s.empty() && !dictionary) return;
  C.lineRefused = false;
  AppendText(s);
}

// Splits at CR LF, LF or CR; a break at the very end opens no line.
void SplitLines(std::string& text, std::vector<std::string_view>* lines) {
  lines->clear();
  size_t start = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines->emplace_back(text.data() + start, i - start);
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines->emplace_back(text.data() + start, n - start);
}

// A line of UTF-8 with what has no Shift-JIS form replaced by "?".
std::string ConvertLineLossy(std::string_view line) {
  std::string out, piece;
  for (size_t i = 0; i < line.size();) {
    auto c = static_cast<unsigned char>(line[i]);
    // A lead byte that starts no sequence is taken as one byte and usually becomes "?".
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    len = std::min(len, line.size() - i);
    if (kit::Utf8ToSjis(std::string(line.substr(i, len)), &piece)) out += piece;
    else out += '?';
    i += len;
  }
  return out;
}

// Where `bytes` stops being UTF-8 (npos: all of it is); `*wide` tells
// whether any character took more than one byte.
size_t Utf8Break(std::string_view bytes, bool* wide) {
  *wide = false;
  for (size_t i = 0; i < bytes.size();) {
    auto c = static_cast<unsigned char>(bytes[i]);
    // C0, C1 and F5 or higher are never leads; each continuation byte must have the form 10xxxxxx.
    size_t len = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : (c >> 4) == 0xE ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > bytes.size()) return i;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return i;
    if (len > 1) *wide = true;
    i += len;
  }
  return std::string_view::npos;
}

int LineOf(std::string_view bytes, size_t at) {
  int line = 0;
  for (size_t i = 0; i < at && i < bytes.size(); ++i) {
    // A CR LF counts once, at its LF.
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++line;
  }
  return line;
}

// Source bytes to Shift-JIS lines in C.source / C.lines; reports lines that
// cannot be represented.
void DecodeSource(std::string_view bytes, std::string* text, std::vector<std::string_view>* lines,
                  bool report) {
  bool utf8 = C.assumeUtf8;
  bool bomSeen = false;
  // A BOM forces UTF-8 and is dropped.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    utf8 = true;
    bomSeen = true;
    bytes.remove_prefix(3);
  }
  // A source in the other encoding would compile to garbled texts without a
  // word: say which option reads it right. Shift-JIS text is never valid
  // UTF-8 in practice (its lead bytes are UTF-8 continuation bytes).
  bool wide = false;
  const size_t broken = Utf8Break(bytes, &wide);
  if (report && !utf8 && broken == std::string_view::npos && wide) {
    size_t first = 0;
    while (static_cast<unsigned char>(bytes[first]) < 0x80) ++first;
    C.lineIndex = LineOf(bytes, first);
    Report("this source is UTF-8 but is read as Shift-JIS: compile it with --utf8");
  }
  // With a BOM the text is still converted, and lines that fail get "?" for each character that
  // has no Shift-JIS form.
  if (utf8 && !bomSeen && broken != std::string_view::npos) {
    if (report) {
      C.lineIndex = LineOf(bytes, broken);
      Report("this source is not UTF-8 (Shift-JIS?) but is read as UTF-8: compile it without --utf8");
    }
    utf8 = false;  // read as Shift-JIS rather than as a line of "?" per character
  }
  text->assign(bytes);
  if (utf8) {
    std::string converted;
    if (kit::Utf8ToSjis(*text, &converted)) {
      text->swap(converted);
    } else {
      std::string original;
      original.swap(*text);
      std::vector<std::string_view> raw;
      SplitLines(original, &raw);
      for (size_t i = 0; i < raw.size(); ++i) {
        std::string line;
        if (!kit::Utf8ToSjis(std::string(raw[i]), &line)) {
          if (report) {
            C.lineIndex = static_cast<int>(i);
            Report(M().noSjis, "a character on this line has no Shift-JIS form");
          }
          line = ConvertLineLossy(raw[i]);
        }
        *text += line;
        *text += '\n';
      }
    }
  }
  SplitLines(*text, lines);
  if (std::memchr(text->data(), 0, text->size()) == nullptr) return;
  // Texts end at a zero byte in the compiled form, so one inside a line
  // would shift every later string: drop it and say so.
  for (size_t i = 0; i < lines->size(); ++i) {
    std::string_view l = (*lines)[i];
    if (std::memchr(l.data(), 0, l.size()) == nullptr) continue;
    if (report) {
      C.lineIndex = static_cast<int>(i);
      Report(M().zeroByte, "this line holds a 0 byte; it is dropped");
    }
    // The views point into *text, so each line is compacted in place, inside the text buffer.
    char* p = const_cast<char*>(l.data());
    size_t w = 0;
    for (size_t k = 0; k < l.size(); ++k)
      if (p[k] != 0) p[w++] = p[k];
    (*lines)[i] = std::string_view(p, w);
  }
}

// Only per-script state; settings, global defines, diagnostics, collected labels and targets carry
// on to the next script.
void ResetScript(std::string_view name) {
  C.scriptName.assign(name);
  C.out.data = C.code;
  C.out.limit = kCodeBufferSize - 1;  // room for the final 0
  C.out.pos = 0;
  C.out.overflow = false;
  C.strings.clear();
  C.stringIndex.clear();
  C.labelCount = 0;
  C.localDefines.clear();
  C.blockDepth = 0;
  std::memset(C.blockType, 0, sizeof C.blockType);
  std::memset(C.blockBodyStart, 0, sizeof C.blockBodyStart);
  std::memset(C.blockOpenLine, 0, sizeof C.blockOpenLine);
  C.unclosedHeads.clear();
  std::memset(C.loopStart, 0, sizeof C.loopStart);
  C.fixups.clear();
  C.previousWasText = false;
  C.previousAsksWait = false;
  C.insertedWaitKind = -1;
  C.lineIndex = 0;
  C.recordStart = 0;
  C.overflowReported = false;
  C.deferredPatchField = -1;
  C.lineRefused = false;
  C.expressionErrors.clear();
}

bool ReadFile(const std::string& path, std::string* out) {
  std::vector<uint8_t> bytes;
  if (path.empty() || !kit::ReadFileBytes(path, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace

// Clears everything, settings included; call it before a run.
void ResetCompiler() {
  C.textWaitMode = 0;
  C.speakerBracketMode = 0;
  C.assumeUtf8 = false;
  C.sourceDir.clear();
  C.outputDir.clear();
  C.defPath.clear();
  C.globalDefinesLoaded = false;
  C.globalDefines.clear();
  C.source.clear();
  C.lines.clear();
  C.headScanClass.clear();
  C.sourceLineCount = 0;
  ResetScript("");
  C.diagnostics.clear();
  C.scriptLabels.clear();
  C.targets.clear();
  C.failure = CompileFailure::kNone;
  C.upToDate = false;
}

void SetCompileSettings(int textWaitMode, int speakerBracketMode) {
  C.textWaitMode = textWaitMode;
  C.speakerBracketMode = speakerBracketMode;
}

void LoadGlobalDefines(std::string_view defSource) {
  std::string text;
  std::vector<std::string_view> lines;
  DecodeSource(defSource, &text, &lines, false);
  C.globalDefines.clear();
  // Only "#" lines with a separator become defines.
  for (size_t i = 1; i < lines.size(); ++i) {  // the first line is not read
    if (lines[i].empty() || lines[i][0] != '#') continue;
    DefineEntry d;
    if (SplitDefine(lines[i], &d)) C.globalDefines.push_back(std::move(d));
  }
  C.globalDefinesLoaded = true;
}

void CompileSource(std::string_view name, std::string_view bytes) {
  ResetScript(name);
  DecodeSource(bytes, &C.source, &C.lines, true);
  // Counted before "@end" is added, so the header reports source lines only.
  C.sourceLineCount = static_cast<int>(C.lines.size());
  if (C.lines.empty() || !StartsWith(C.lines[0], "#RULE")) C.lines.push_back(kEndLine);

  const size_t n = C.lines.size();
  C.headScanClass.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    std::string_view l = C.lines[i];
    size_t k = 0;
    while (k < l.size() && l[k] == '\t') ++k;
    // Leading tabs are skipped (blanks are not); a line starting "{", "}", "<" or the bullet is
    // classed for the choice-head scan.
    if (k >= l.size()) continue;
    char c = l[k];
    if (c == '{' || c == '}' || c == '<') C.headScanClass[i] = static_cast<uint8_t>(c);
    else if (l.substr(k, 2) == kBullet) C.headScanClass[i] = '<';
  }

  Section section = Section::kCode;
  for (size_t i = 0; i < n; ++i) {
    C.lineIndex = static_cast<int>(i);
    std::string_view line = C.lines[i];
    if (!line.empty() && line[0] == '#') {
      bool append = true;
      // The "#RULE_SPR" and "#RULE_BG" heads are not stored; other section heads are appended as
      // rule strings, and an unknown "#" line stays in the current section.
      if (line == "#RULE_SPR" || line == "#RULE_BG") { section = Section::kSprite; append = false; }
      else if (line == "#RULE_SPR2" || line == "#RULE_BG2") section = Section::kSprite;
      else if (line == "#RULE_MAP_OLD") section = Section::kClickMap;
      else if (line == "#RULE_ETC") section = Section::kOther;
      else if (line == "#RULE_VIEWER") section = Section::kViewer;
      else if (line == "#RULE_DIC") section = Section::kDictionary;
      if (!append) continue;
    }
    if (section != Section::kCode) {
      CompileRuleLine(line, section == Section::kDictionary);
      continue;
    }
    CompileCodeLine(line);
  }
  // Each block left open is told once, at its "{"; a choice head whose
  // block that is needs no word of its own.
  std::vector<int> openLines(C.blockOpenLine, C.blockOpenLine + std::min(C.blockDepth, kMaxBlockDepth));
  for (int line : openLines) {
    C.lineIndex = line;
    Report(M().badBlock, kUnclosedBlock);
  }
  for (const auto& [head, brace] : C.unclosedHeads) {
    if (std::find(openLines.begin(), openLines.end(), brace) != openLines.end()) continue;
    C.lineIndex = head;
    Report(M().badBlock, "the { } block of this choice is not closed");
  }
  C.lineIndex = static_cast<int>(n) - 1;
  // Kept under the upper-cased script name, for CheckTargets.
  std::vector<std::string>& labels = C.scriptLabels[UpperAscii(std::string(name))];
  labels.assign(C.labelKeys, C.labelKeys + C.labelCount);
  // The limit reserved one byte, so this final 0 always fits.
  C.code[C.out.pos++] = 0;
}

int CompileLines(std::string_view name) {
  C.failure = CompileFailure::kNone;
  if (!C.globalDefinesLoaded) {
    std::string path = C.defPath.empty() ? FindScriptSource(C.sourceDir, "_DEF") : C.defPath;
    std::string def;
    // Set before reading, so a missing define file fails only the first compile.
    C.globalDefinesLoaded = true;  // later compiles go on without them
    if (!ReadFile(path, &def)) {
      C.failure = CompileFailure::kNoDef;
      return 1;
    }
    LoadGlobalDefines(def);
  }
  std::string bytes;
  if (!ReadFile(FindScriptSource(C.sourceDir, name), &bytes)) {
    C.failure = CompileFailure::kNoSource;
    return 1;
  }
  CompileSource(name, bytes);
  return 0;
}

int CompileScript(std::string_view name, int mode) {
  C.failure = CompileFailure::kNone;
  C.upToDate = false;
  std::string source = FindScriptSource(C.sourceDir, name);
  if (source.empty()) {
    C.failure = CompileFailure::kNoSource;
    return 1;
  }
  std::string compiled = CompiledPathFor(source);
  // Mode 1 skips a script whose source is strictly older than its compiled file; equal times
  // recompile.
  if (mode == 1) {
    struct stat s{}, c{};
    if (::stat(compiled.c_str(), &c) == 0 && ::stat(source.c_str(), &s) == 0) {
      bool older = s.st_mtim.tv_sec < c.st_mtim.tv_sec ||
                   (s.st_mtim.tv_sec == c.st_mtim.tv_sec && s.st_mtim.tv_nsec < c.st_mtim.tv_nsec);
      if (older) {
        C.upToDate = true;
        return 0;
      }
    }
  }
  if (CompileLines(name) != 0) return 1;
  if (!WriteCompiledScript(compiled)) {
    C.failure = CompileFailure::kWriteFailed;
    return 1;
  }
  return 0;
}

// Each IF with an inline command adds a record: "@IF a @IF b @GO L" makes three.
void CompileCommand(std::string_view line) {
  std::string current(line), next;
  while (CompileCommandOnce(current, &next)) {
    if (C.lineRefused) return;  // an over-long IF: the whole line goes anyway
    current.swap(next);
    if (IsChoiceHead(current)) {
      CompileChoiceHead(current);
      return;
    }
  }
}

int CompileExpression(std::string_view text) {
  int read = EncodeExpression(text, &C.out, &C.expressionErrors);
  return read;
}

// Upper-cased before lookup, so names in any case share one entry.
int InternText(std::string_view text) {
  if (text.empty()) return kNoString;
  return InternAsWritten(UpperAscii(text));
}

// A 16-byte header (4 bytes: size after the header, 4: code size, 2: strings, 2: labels, 2: source
// lines, 2 zero), then code, 2-byte label positions, zero-ended strings and label names, all
// little-endian. 100 code bytes, two labels "L1" "L2" and strings "A" "BC" give 100 + 4 + 5 + 6 =
// 115.
void BuildCompiledScript(std::vector<uint8_t>* out) {
  const int codeSize = C.out.pos;
  out->assign(16, 0);
  out->insert(out->end(), C.code, C.code + codeSize);
  for (int i = 0; i < C.labelCount; ++i) {
    out->push_back(static_cast<uint8_t>(C.labelPos[i] & 0xFF));
    out->push_back(static_cast<uint8_t>(C.labelPos[i] >> 8));
  }
  for (const std::string& s : C.strings) {
    out->insert(out->end(), s.begin(), s.end());
    out->push_back(0);
  }
  for (int i = 0; i < C.labelCount; ++i) {
    out->insert(out->end(), C.labelNames[i].begin(), C.labelNames[i].end());
    out->push_back(0);
  }
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, static_cast<uint32_t>(out->size() - 16), 4);
  put(4, static_cast<uint32_t>(codeSize), 4);
  put(8, static_cast<uint32_t>(C.strings.size()), 2);
  put(10, static_cast<uint32_t>(C.labelCount), 2);
  put(12, static_cast<uint32_t>(C.sourceLineCount), 2);
}

bool WriteCompiledScript(const std::string& path) {
  std::vector<uint8_t> bytes;
  BuildCompiledScript(&bytes);
  return kit::WriteFileAtomic(path, bytes.data(), bytes.size());
}

// Line numbers are shown 1-based: "NAME.S(12): ".
std::string FormatDiagnostic(const CompileDiagnostic& d) {
  return d.script + ".S(" + std::to_string(d.line + 1) + "): " + (d.warning ? M().warning : "") + d.message;
}

std::string CompiledPathFor(const std::string& sourcePath) {
  // The last character is swapped for "CMP": "A.S" becomes "A.CMP". With an output folder only the
  // file name is kept.
  std::string path = sourcePath.empty() ? sourcePath : sourcePath.substr(0, sourcePath.size() - 1) + "CMP";
  if (C.outputDir.empty()) return path;
  return (std::filesystem::path(C.outputDir) / std::filesystem::path(path).filename()).string();
}

std::string FindScriptSource(const std::string& dir, std::string_view name) {
  namespace fs = std::filesystem;
  // Script names are Shift-JIS; the files on disk are named in UTF-8.
  fs::path base = dir.empty() ? fs::path(".") : fs::path(dir);
  fs::path exact = base / (kit::SjisToUtf8(std::string(name)) + ".S");
  // An exact name is tried first; otherwise the folder is scanned without regard to case, and ""
  // returned when nothing matches or the scan fails.
  if (kit::IsRegularFile(exact.string())) return exact.string();
  std::error_code ec;
  std::string wanted = UpperAscii(std::string(name) + ".S");
  std::string sjis;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    // Compared in Shift-JIS: upper-casing must not touch the bytes of a
    // double-byte character.
    if (!kit::Utf8ToSjis(it->path().filename().string(), &sjis)) continue;
    if (UpperAscii(sjis) == wanted && kit::IsRegularFile(it->path().string())) return it->path().string();
  }
  return "";
}

// Each file must load as a compiled script and have a Shift-JIS name; the first failure stops the
// pack. lineBase numbers lines across entries: scripts of 120 and 80 lines get bases 0 and 120.
int PackScripts(const std::vector<std::string>& compiledPaths, const std::string& archivePath, bool scramble,
                std::string* error) {
  std::vector<ContainerInput> entries;
  static ScriptSlot check;  // 60000 bytes of code: not for the stack
  uint32_t lineBase = 0;
  for (const std::string& path : compiledPaths) {
    ContainerInput in;
    if (!kit::ReadFileBytes(path, &in.data)) {
      *error = path + ": cannot read";
      return 1;
    }
    int r = LoadScriptSlot(in.data.data(), in.data.size(), &check);
    if (r != kScriptLoaded) {
      *error = path + ": damaged compiled script: " + ScriptLoadResultText(r);
      return 1;
    }
    // Entries are named in Shift-JIS, like the names that JMP and CALL carry.
    if (!kit::Utf8ToSjis(std::filesystem::path(path).stem().string(), &in.name)) {
      *error = path + ": the name has no Shift-JIS form";
      return 1;
    }
    in.name = UpperAscii(in.name);
    in.lineBase = lineBase;
    lineBase += static_cast<uint32_t>(check.lineCount);
    entries.push_back(std::move(in));
  }
  ContainerOptions options;
  options.kind = ContainerKind::Script;
  options.scramble = scramble;
  return WriteContainerFile(archivePath, options, entries, error) == 0 ? 0 : 1;
}

std::string FormatDiagnosticEnglish(const CompileDiagnostic& d) {
  // Empty when no English text was given.
  if (d.english.empty()) return "";
  return d.script + ".S(" + std::to_string(d.line + 1) + "): " + (d.warning ? "warning: " : "") + d.english;
}

namespace {

bool HasLabel(const std::vector<std::string>& labels, const std::string& label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// What is wrong with one reference, or "" when nothing; `*error` tells an
// error (a label its script lacks) from a warning (a script not found).
std::string TargetProblem(const TargetReference& t,
                          const std::unordered_map<std::string, std::vector<std::string>>& labels,
                          bool scriptMayBeElsewhere, bool* error) {
  *error = true;
  if (t.command == "GO") {
    auto own = labels.find(UpperAscii(t.script));
    if (own == labels.end() || t.label.empty() || HasLabel(own->second, t.label)) return "";
    return "GO " + t.label + ": no label " + t.label + " in this script";
  }
  if (t.target.empty()) return "";
  auto it = labels.find(t.target);
  if (it == labels.end()) {
    *error = false;
    if (scriptMayBeElsewhere) return "";
    return t.command + " " + t.target + ": no script " + t.target + " found";
  }
  if (t.label.empty() || HasLabel(it->second, t.label)) return "";
  return t.command + " " + t.target + ":" + t.label + ": no label " + t.label + " in " + t.target;
}

}  // namespace

// Returns the number of problems, warnings included.
int CheckTargets() {
  int count = 0;
  for (const TargetReference& t : C.targets) {
    // A script compiled elsewhere (its source stands beside this one) has
    // labels this run cannot see.
    bool elsewhere = !t.target.empty() && !C.scriptLabels.count(t.target) &&
                     !FindScriptSource(t.sourceDir, t.target).empty();
    bool error = false;
    std::string problem = TargetProblem(t, C.scriptLabels, elsewhere, &error);
    if (problem.empty()) continue;
    C.diagnostics.push_back({t.script, t.line, problem, !error, ""});
    ++count;
  }
  return count;
}

void NoteCompiledLabels(std::string_view name, const std::string& compiledPath) {
  std::vector<uint8_t> bytes;
  static ScriptSlot slot;
  // A file that cannot be read or loaded leaves that script's labels as they were.
  if (!kit::ReadFileBytes(compiledPath, &bytes) || LoadScriptSlot(bytes.data(), bytes.size(), &slot) != kScriptLoaded)
    return;
  std::vector<std::string>& labels = C.scriptLabels[UpperAscii(std::string(name))];
  labels.clear();
  for (int i = 0; i < slot.labelCount; ++i) labels.push_back(UpperAscii(slot.labelNames[i]));
}

// Records are walked through their length bytes; the operand follows the kind, one byte later for
// JMP/CHAIN. A zero length ends the walk. Only errors are counted, though warnings are listed too.
int CheckPackedTargets(const std::vector<std::string>& compiledPaths, std::vector<std::string>* messages) {
  static ScriptSlot slot;
  std::unordered_map<std::string, std::vector<std::string>> labels;
  std::vector<TargetReference> targets;
  for (const std::string& path : compiledPaths) {
    std::vector<uint8_t> bytes;
    std::string name;
    if (!kit::ReadFileBytes(path, &bytes) || LoadScriptSlot(bytes.data(), bytes.size(), &slot) != kScriptLoaded ||
        !kit::Utf8ToSjis(std::filesystem::path(path).stem().string(), &name))
      continue;  // the packer refuses these itself
    name = UpperAscii(name);
    std::vector<std::string>& own = labels[name];
    for (int i = 0; i < slot.labelCount; ++i) own.push_back(UpperAscii(slot.labelNames[i]));
    // Records: line (16 bits), body length, then the kind and its operands.
    for (int pos = 0; pos + 3 < slot.codeSize;) {
      const int length = slot.code[pos + 2];
      const int kind = slot.code[pos + 3];
      const int at = kind == 26 ? pos + 5 : pos + 4;  // JMP and CHAIN carry a sub-code first
      if ((kind == 26 || kind == 27 || kind == 28 || kind == 108) && at + 1 < slot.codeSize) {
        const int index = slot.code[at] | (slot.code[at + 1] << 8);
        if (index >= 0 && index < static_cast<int>(slot.strings.size())) {
          TargetReference t;
          t.script = name;
          t.line = slot.code[pos] | (slot.code[pos + 1] << 8);
          t.command = kind == 26 ? (slot.code[pos + 4] == 1 ? "CHAIN" : "JMP")
                      : kind == 27 ? "CALL" : kind == 28 ? "GO" : "CALL2";
          const std::string& text = slot.strings[index];
          if (kind == 28) {
            t.label = text;
          } else {
            size_t colon = text.find(':');
            t.target = text.substr(0, colon);
            if (colon != std::string::npos) t.label = text.substr(colon + 1);
          }
          targets.push_back(std::move(t));
        }
      }
      if (length == 0) break;
      pos += 3 + length;
    }
  }
  int errors = 0;
  for (const TargetReference& t : targets) {
    bool error = false;
    std::string problem = TargetProblem(t, labels, false, &error);
    if (problem.empty()) continue;
    messages->push_back(kit::SjisToUtf8(t.script + "(" + std::to_string(t.line + 1) + "): " +
                                        (error ? "" : "warning: ") + problem));
    if (error) ++errors;
  }
  return errors;
}
