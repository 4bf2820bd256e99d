// The script command table (commands.def): names as matched, in the order
// that decides which entry a line matches, with the record kind each
// compiles to and the operand layout of each kind.
#pragma once

#include <cstdint>
#include <string_view>

struct CommandEntry {
  const char* name;  // as matched, trailing blank included
  int opcode;
};

// Entries in table order, without the end marker.
extern const CommandEntry kCommandTable[];
extern const int kCommandCount;

// The first entry that the upper-cased line begins with, or -1 ("EOC").
int FindCommand(std::string_view upperLine);

// A readable name for a record kind; `subCode` picks among the names that
// share the kind, for the kinds whose records carry one (JMP and CHAIN, the
// three object moves); pass -1 when there is none.
const char* RecordKindName(int kind, int subCode);

// Operand layout of a record kind, for readers of compiled code:
//   b byte, e effect byte, w int16, i int32, s string index, v VarRef,
//   u code position, x expression, # count byte, * repeat the next item
//   count times. "" for no operands. SET_SPR and WATCH are irregular and
//   return nullptr; kinds that are never produced also return nullptr.
const char* RecordLayout(int kind);
