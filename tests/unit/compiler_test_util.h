// Shared by the compiler tests: compile a source held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "platform/text_codec.h"

namespace compiler_test {

inline std::vector<uint8_t> Hex(std::string_view text) {
  std::vector<uint8_t> out;
  int digit = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (digit < 0) digit = v;
    else {
      out.push_back(static_cast<uint8_t>(digit * 16 + v));
      digit = -1;
    }
  }
  return out;
}

inline void Compile(std::string_view source, int textWaitMode = 0, int bracketMode = 0,
                    std::string_view def = "") {
  ResetCompiler();
  SetCompileSettings(textWaitMode, bracketMode);
  LoadGlobalDefines(def);
  CompileSource("T", source);
}

inline std::vector<uint8_t> Code() { return {gCompile.code, gCompile.code + gCompile.out.pos}; }

// The code without the END record of the appended "@end" line and the final 0.
inline std::vector<uint8_t> CodeBeforeEnd() {
  std::vector<uint8_t> c = Code();
  int n = gCompile.sourceLineCount;
  std::vector<uint8_t> tail = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), 1, 31, 0};
  if (c.size() < 5 || !std::equal(tail.begin(), tail.end(), c.end() - 5)) return {0xEE, 0xEE};  // no END: fails any table row
  c.resize(c.size() - 5);
  return c;
}

inline std::vector<std::string> Messages() {
  std::vector<std::string> out;
  for (const CompileDiagnostic& d : gCompile.diagnostics)
    out.push_back(std::to_string(d.line) + ":" + kit::SjisToUtf8(d.message));
  return out;
}

}  // namespace compiler_test
