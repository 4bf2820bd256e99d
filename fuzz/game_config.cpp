// _CONFIG.TVO comes with the game: any bytes must load without harm.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs.h"
#include "platform/settings_store.h"
#include "shell/global.h"

// Plain storage: it must outlive the static strings at exit.
static char gTempDir[64];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/tavo-fuzz-config-XXXXXX";
    std::string d = mkdtemp(tmpl);
    kit::SetConfigDir(d + "/config");
    std::snprintf(gTempDir, sizeof gTempDir, "%s", d.c_str());
    std::atexit([] { std::filesystem::remove_all(gTempDir); });
    return d;
  }();
  // libFuzzer keeps its corpus by relative path: come back afterwards.
  static const std::string home = [] {
    char buf[4096];
    return std::string(getcwd(buf, sizeof buf) ? buf : ".");
  }();
  if (chdir(dir.c_str()) != 0) return 0;
  kit::WriteFileAtomic(dir + "/_CONFIG.TVO", data, size);
  ResetGlobal();
  LoadSettings();
  if (chdir(home.c_str()) != 0) std::abort();
  return 0;
}
