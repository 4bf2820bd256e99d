// Arbitrary record streams run by the interpreter: no record, however
// damaged, may read outside the slot or hang a step.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/compiled_script.h"
#include "interpreter/script.h"
#include "shell/gamemain.h"

namespace {

const uint8_t* gData;
size_t gSize;

// Every script name resolves to the fuzz input, with a few strings and
// labels, so jumps, calls and CALL2 load something.
int FuzzSource(const std::string&, ScriptSlot* slot) {
  size_t n = gSize < sizeof slot->code ? gSize : sizeof slot->code;
  std::memcpy(slot->code, gData, n);
  slot->codeSize = static_cast<int>(n);
  slot->strings = {"A", "A:X", "X", "", "NOSUCH"};
  slot->labelCount = 2;
  slot->labelNames[0] = "X";
  slot->labelPos[0] = static_cast<uint16_t>(n / 2);
  slot->labelNames[1] = "Y";
  slot->labelPos[1] = static_cast<uint16_t>(n);
  slot->lineBase = n & 1 ? 0xFFFFFFFFu : 10;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gData = data;
  gSize = size;
  ResetScript();
  ResetGamemain();
  SetScriptSource(FuzzSource);
  gGamemain.gameState = 1;
  if (LoadScriptIntoSlot("A", 0) != 0) return 0;
  for (int i = 0; i < 5000 && gGamemain.gameState == 1; ++i) {
    gGamemain.waitKind = 0;
    gGamemain.effectBusy = 0;
    InterpreterStep(0);
  }
  return 0;
}
