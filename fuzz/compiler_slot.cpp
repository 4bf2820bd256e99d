// Any bytes as a compiled script: loading refuses or accepts, the listing
// decodes what it can; neither reads outside the data.
#include <cstdint>
#include <vector>

#include "compiler/compiled_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so ASan sees any read past the end.
  std::vector<uint8_t> bytes(data, data + size);
  static ScriptSlot slot;
  LoadScriptSlot(bytes.data(), bytes.size(), &slot);
  DescribeCompiledScript(bytes.data(), bytes.size());
  return 0;
}
