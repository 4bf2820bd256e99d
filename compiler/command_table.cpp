#include "compiler/command_table.h"

#include <array>
#include <string>
#include <vector>

// Order matters: a line matches the first entry it begins with (commands.def).
const CommandEntry kCommandTable[] = {
#define RECORD(kind, name, layout, handler)
#define COMMAND(opcode, name, layout, handler) {name, opcode},
#include "compiler/commands.def"
#undef COMMAND
#undef RECORD
};
const int kCommandCount = static_cast<int>(sizeof kCommandTable / sizeof kCommandTable[0]);

namespace {

// Entries grouped by first letter, table order kept within a group, so a
// line is compared only with the entries that can match it.
struct FirstLetterIndex {
  std::array<std::vector<int>, 256> byLetter;
  FirstLetterIndex() {
    for (int i = 0; i < kCommandCount; ++i)
      byLetter[static_cast<unsigned char>(kCommandTable[i].name[0])].push_back(i);
  }
};

const FirstLetterIndex& Index() {
  static const FirstLetterIndex index;
  return index;
}

}  // namespace

int FindCommand(std::string_view upperLine) {
  if (upperLine.empty()) return -1;
  for (int i : Index().byLetter[static_cast<unsigned char>(upperLine[0])]) {
    std::string_view name = kCommandTable[i].name;
    if (upperLine.substr(0, name.size()) == name) return i;
  }
  return -1;
}

namespace {

// Per record kind: its names as the dump shows them (trailing blanks gone),
// in table order, and its operand layout.
struct KindIndex {
  std::array<std::vector<std::string>, 256> names;
  std::array<const char*, 256> layouts{};
  KindIndex() {
    auto add = [this](int kind, const char* name, const char* layout) {
      std::string n = name;
      while (!n.empty() && n.back() == ' ') n.pop_back();
      names[kind].push_back(n);
      layouts[kind] = layout;
    };
#define RECORD(kind, name, layout, handler) add(kind, name, layout);
#define COMMAND(opcode, name, layout, handler) add(opcode, name, layout);
#include "compiler/commands.def"
#undef COMMAND
#undef RECORD
  }
};

const KindIndex& Kinds() {
  static const KindIndex index;
  return index;
}

}  // namespace

const char* RecordKindName(int kind, int subCode) {
  if (kind < 0 || kind > 255) return nullptr;
  const std::vector<std::string>& names = Kinds().names[kind];
  if (names.empty()) return nullptr;
  size_t n = subCode >= 0 && static_cast<size_t>(subCode) < names.size() ? static_cast<size_t>(subCode) : 0;
  return names[n].c_str();
}

const char* RecordLayout(int kind) { return kind < 0 || kind > 255 ? nullptr : Kinds().layouts[kind]; }
