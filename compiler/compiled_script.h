// A compiled script as the engine holds it in a script slot, loaded from
// the bytes of a compiled file or archive entry, and a readable listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kSlotCodeSize = 60000;
inline constexpr int kSlotLabels = 256;

struct ScriptSlot {
  std::string name;
  uint8_t code[kSlotCodeSize];
  int codeSize = 0;
  std::vector<std::string> strings;
  int labelCount = 0;
  uint16_t labelPos[kSlotLabels];
  std::string labelNames[kSlotLabels];
  int lineCount = 0;      // lines of the source (header offset 12)
  uint32_t lineBase = 0;  // from the archive directory; the caller sets it
};

enum ScriptLoadResult {
  kScriptLoaded = 0,
  kScriptTooShort,      // no room for the header
  kScriptBadBodySize,   // header body size disagrees with the data
  kScriptCodeTooLarge,  // code size beyond the body or the slot
  kScriptTooManyLabels,
  kScriptTruncated,     // the label table or texts run past the end
  kScriptTrailingBytes, // bytes left after the last label name
  kScriptBadLabel,      // a label position outside the code
};

void ResetScriptSlot(ScriptSlot* slot);
// Fills `slot` from a whole compiled script. Every size is checked against
// `size` first; on failure the slot is left empty and the result says why.
int LoadScriptSlot(const uint8_t* data, size_t size, ScriptSlot* slot);
const char* ScriptLoadResultText(int result);

// UTF-8 listing: header, every record (line as an editor counts it, kind by
// name, decoded operands), strings and labels. Damaged data gives the reason.
std::string DescribeCompiledScript(const uint8_t* data, size_t size);
