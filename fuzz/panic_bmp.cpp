// PANIC.BMP as a game folder may bring it: any bytes. The panic picture is
// opened as the player's key opens it, drawn, and closed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_util.h"
#include "platform/kit.h"
#include "shell/gamemain.h"
#include "text/win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string d = FuzzTempDir("panic");
    kit::SetScreenMode(64, 48, 32, 60);
    return d;
  }();
  // The game folder is the current directory; libFuzzer keeps its corpus by
  // relative path, so come back afterwards.
  static const std::string home = [] {
    char buf[4096];
    return std::string(getcwd(buf, sizeof buf) ? buf : ".");
  }();
  if (chdir(dir.c_str()) != 0) return 0;
  WritePlain("PANIC.BMP", data, size);
  ResetGamemain();
  SystemAction(16);  // the panic key
  DrawPanicPicture();
  ClosePanicPicture();
  ResetWin();
  ::unlink("PANIC.BMP");
  if (chdir(home.c_str()) != 0) std::abort();
  return 0;
}
