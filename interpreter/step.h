// What a command handler sees: the record being run, with readers for its
// operands, and what it tells the step when it is done. Every unit that
// owns a family of commands writes its handlers against this.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/compiled_script.h"

// kContinue: the step goes on at `next`; kYield: the same, and the frame
// ends; kOwn: the handler set the slot's position itself and `result` is
// what InterpreterStep returns.
enum HandlerResult { kContinue, kYield, kOwn };

struct Step {
  ScriptSlot* slot;
  int slotIndex;
  int start;      // record start
  int line;
  int pos;        // operand read position
  int end;        // first byte after the record
  int next;       // where the slot continues (the record's end unless a handler moves it)
  int result;     // for kOwn

  // Reads past the record's end give 0.
  int U8() { return pos < end ? slot->code[pos++] : (pos++, 0); }
  int U16() {
    int lo = U8();
    return lo | (U8() << 8);
  }
  int S16() { return static_cast<int16_t>(U16()); }
  std::string Text(int index) const {
    if (index < 0 || index >= static_cast<int>(slot->strings.size())) return std::string();
    return slot->strings[index];
  }
};

using Handler = HandlerResult (*)(Step&);

// A picture name by string index; 0xFFFF (an empty field) is no name.
inline std::string NameAt(Step& w) {
  int index = w.U16();
  return index == 0xFFFF ? std::string() : w.Text(index);
}

// Skip is held or skip mode is on.
bool Skipping();
