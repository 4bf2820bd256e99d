// Scripts compiled in a test, served to the interpreter by name in place of
// the script archive (install with SetScriptSource(CompiledSource)).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler/compiled_script.h"

namespace testscripts {

inline std::map<std::string, std::vector<uint8_t>>& Compiled() {
  static std::map<std::string, std::vector<uint8_t>> m;
  return m;
}

inline int CompiledSource(const std::string& upperName, ScriptSlot* slot) {
  auto it = Compiled().find(upperName);
  if (it == Compiled().end()) return 1;
  return LoadScriptSlot(it->second.data(), it->second.size(), slot) == kScriptLoaded ? 0 : 1;
}

}  // namespace testscripts
