// Hand assembly of compiled scripts for interpreter tests: records, labels,
// blocks and expressions, byte for byte as the compiler lays them out, and a
// name -> script table that serves as the interpreter's script source.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "interpreter/script.h"

namespace asmx {

// Expression tokens.
enum : uint8_t {
  // Token values start at 238, just above the three literal prefixes 235, 236 and 237 that Num
  // writes. END (255) closes every expression in the tests.
  ADD = 238, SUB = 239, MUL = 240, DIV = 241, BAND = 242, BOR = 243, REM = 244,
  EQ = 245, NE = 246, GT = 247, GE = 248, LT = 249, LE = 250, AND = 251, OR = 252,
  LBR = 253, RBR = 254, END = 255,
};

using Bytes = std::vector<uint8_t>;

// A variable reference is two bytes, high byte first, which is the reverse of the literals and
// U16. For example, ref 300 gives {1, 44}.
inline Bytes Var(int ref) { return {static_cast<uint8_t>(ref >> 8), static_cast<uint8_t>(ref & 0xFF)}; }
inline Bytes V(int n) { return Var(varref::kV + n); }
inline Bytes Num(int n) {
  if (n >= 0 && n <= 255) return {235, static_cast<uint8_t>(n)};
  if (n >= -32768 && n <= 32767) return {236, static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>((n >> 8) & 0xFF)};
  // The value goes to unsigned first so that the right shifts of a negative number are well
  // defined.
  uint32_t u = static_cast<uint32_t>(n);
  return {237, static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
inline Bytes Op(uint8_t t) { return {t}; }
// Concatenates pieces: Expr({V(1), Op(ADD), Num(2), Op(END)}).
inline Bytes Expr(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Little-endian 16 bits, used for string-table indices and block targets.
inline Bytes U16(int v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)}; }

// What one assembled script hands to a slot. The labels and labelPositions vectors are parallel:
// entry i of each belongs to label i.
struct Image {
  Bytes code;
  std::vector<std::string> strings;
  std::vector<std::string> labels;
  std::vector<uint16_t> labelPositions;
  int lineBase = 0;
};

class Script {
 public:
  int line = 0;  // line index of the next record; each record takes one line

  // The current byte offset. It serves as a record's start and as the target that Close patches
  // in.
  int Here() const { return static_cast<int>(img_.code.size()); }

  // One record: kind and operands.
  int Rec(int kind, const Bytes& ops = {}) {
    int start = Here();
    img_.code.push_back(static_cast<uint8_t>(line & 0xFF));
    img_.code.push_back(static_cast<uint8_t>(line >> 8));
    img_.code.push_back(static_cast<uint8_t>(ops.size() + 1));
    img_.code.push_back(static_cast<uint8_t>(kind));
    img_.code.insert(img_.code.end(), ops.begin(), ops.end());
    ++line;
    return start;
  }
  // A linear search, so the same text always gets the same index and the table holds no
  // duplicates.
  int Str(const std::string& s) {
    for (size_t i = 0; i < img_.strings.size(); ++i)
      if (img_.strings[i] == s) return static_cast<int>(i);
    img_.strings.push_back(s);
    return static_cast<int>(img_.strings.size()) - 1;
  }
  Bytes StrOp(const std::string& s) { return U16(Str(s)); }

  // The position is taken after the kind-7 record, so the label points at the record that follows
  // it.
  void Label(const std::string& name) {
    Rec(7, {static_cast<uint8_t>(img_.labels.size())});
    img_.labels.push_back(name);
    img_.labelPositions.push_back(static_cast<uint16_t>(Here()));
  }
  void Text(const std::string& s) { Rec(1, StrOp(s)); }
  void Assign(const Bytes& expr) { Rec(6, expr); }
  void If(const Bytes& cond) { Rec(29, cond); }
  void Else() { Rec(30); }
  int Loop(const Bytes& cond) { return Rec(41, cond); }
  void Open(int type) {
    int start = Rec(8, {static_cast<uint8_t>(type), 0, 0});
    open_.push_back({start, type});
  }
  // loopStart: the LOOP record that a type-2 block returns to.
  void Close(int loopStart = -1) {
    // Pops the innermost Open, so Opens and Closes must nest, and a Close needs a matching Open
    // before it.
    OpenBlock b = open_.back();
    open_.pop_back();
    // A type-2 block jumps back to the LOOP record passed in. Every other type targets start+7,
    // the first byte after its open record.
    int target = b.type == 2 ? loopStart : b.start + 7;
    Rec(9, Expr({Bytes{static_cast<uint8_t>(b.type)}, U16(target)}));
    int after = Here();
    // Patches the open's placeholder with the offset after this close. For example, an Open at 10
    // and an immediate Close at 17 give after = 24, stored as 24, 0.
    img_.code[b.start + 5] = static_cast<uint8_t>(after & 0xFF);
    img_.code[b.start + 6] = static_cast<uint8_t>(after >> 8);
  }
  // Kind 26 with a mode byte (0 here, 1 in Chain) followed by the string index of the target name.
  void Jmp(const std::string& target) { Rec(26, Expr({Bytes{0}, StrOp(target)})); }
  void Chain(const std::string& target) { Rec(26, Expr({Bytes{1}, StrOp(target)})); }
  void Call(const std::string& target) { Rec(27, StrOp(target)); }
  void Call2(const std::string& target) { Rec(108, StrOp(target)); }
  void Go(const std::string& label) { Rec(28, StrOp(label)); }
  void End() { Rec(31); }

  // Works on a copy, so the builder can go on emitting after a Finish.
  Image Finish() const {
    Image out = img_;
    out.code.push_back(0);  // the stream ends with one 0 byte
    return out;
  }

 private:
  struct OpenBlock { int start, type; };
  Image img_;
  std::vector<OpenBlock> open_;
};

// The script source for tests.
inline std::map<std::string, Image>& Library() {
  // One table, shared by every test in the process. Tests store images here by name before a load.
  static std::map<std::string, Image> lib;
  return lib;
}

// Returns 1 when the name is not in the table or the image is larger than the slot's code buffer.
// Otherwise it copies code, strings, labels and lineBase and returns 0. The lookup uses the name
// exactly as given.
inline int LibrarySource(const std::string& upperName, ScriptSlot* slot) {
  auto it = Library().find(upperName);
  if (it == Library().end()) return 1;
  const Image& img = it->second;
  if (img.code.size() > sizeof slot->code) return 1;
  std::memcpy(slot->code, img.code.data(), img.code.size());
  slot->codeSize = static_cast<int>(img.code.size());
  slot->strings = img.strings;
  slot->labelCount = static_cast<int>(img.labels.size());
  for (size_t i = 0; i < img.labels.size(); ++i) {
    slot->labelNames[i] = img.labels[i];
    slot->labelPos[i] = img.labelPositions[i];
  }
  slot->lineBase = static_cast<uint32_t>(img.lineBase);
  return 0;
}

}  // namespace asmx
