// registry.ini as a user may leave it: any bytes. Reading must not crash,
// and whatever the engine then writes must read back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_util.h"
#include "platform/fs.h"
#include "platform/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = FuzzTempDir("settings");
  kit::SetConfigDir(dir);
  kit::WriteFileAtomic(kit::SettingsFilePath(), data, size);
  kit::ResetSettingsStore();
  kit::RegReadText("Software\\Varnholt\\TAVO", "GAME_SET_DIR", "");
  kit::RegReadInt("Software\\Varnholt\\TAVO", "TV_LOG_INIT", 0);

  // The input doubles as a value to store.
  std::string value(reinterpret_cast<const char*>(data), size > 600 ? 600 : size);
  kit::RegWriteText("Software\\Game\\Section", "NAME1", value);
  kit::ResetSettingsStore();
  if (kit::RegReadText("Software\\Game\\Section", "NAME1", "<missing>") != value) std::abort();
  return 0;
}
