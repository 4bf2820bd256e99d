// Any source bytes with any _DEF under any settings: the compiler must not
// crash, and what it writes must load back into a slot as a clean record
// stream ending in its single 0 byte.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "compiler/compile.h"
#include "compiler/compiled_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ResetCompiler();
  SetCompileSettings(data[0] % 3, (data[0] / 3) % 3);
  gCompile.assumeUtf8 = (data[0] & 0x80) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  size_t defLen = std::min<size_t>(rest.size(), data[1] * 4u);
  LoadGlobalDefines(rest.substr(0, defLen));
  CompileSource("FUZZ", rest.substr(defLen));

  std::vector<uint8_t> out;
  BuildCompiledScript(&out);
  static ScriptSlot slot;
  if (LoadScriptSlot(out.data(), out.size(), &slot) != kScriptLoaded) std::abort();
  int pos = 0;
  while (pos + 3 <= slot.codeSize) pos += 3 + slot.code[pos + 2];
  if (pos != slot.codeSize - 1 || slot.code[pos] != 0) std::abort();
  DescribeCompiledScript(out.data(), out.size());
  return 0;
}
