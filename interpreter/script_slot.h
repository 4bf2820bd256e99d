// A loaded compiled script: the record stream and its tables.
// Stand-in until the compiler's slot record lands; only the fields the
// interpreter reads are here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kScriptCodeCapacity = 60000;
constexpr int kScriptMaxLabels = 256;

struct ScriptSlot {
  uint8_t code[kScriptCodeCapacity];
  int codeSize = 0;
  std::vector<std::string> strings;       // string table, by index
  std::vector<std::string> labelNames;    // by label index
  uint16_t labelPositions[kScriptMaxLabels];
  int labelCount = 0;
  int position = 0;                       // next record to run
  int currentLine = 0;                    // line index of the record read last
  int lineBase = 0;                       // the archive entry's line base
  std::string name;                       // upper-cased
};
