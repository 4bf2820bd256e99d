// _CONFIG.TVO comes with the game: any bytes must load without harm, and so
// must the start-up allocations the record drives: the back buffer and the
// background layer at the screen size, the glyph atlas at the text font's
// cell size, the message window's parts and the speaker's name image.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/file.h"
#include "graphics/graph.h"
#include "fuzz/fuzz_util.h"
#include "platform/budget.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "state/global.h"
#include "text/text.h"
#include "text/win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string d = FuzzTempDir("config");
    kit::SetConfigDir(d + "/config");
    return d;
  }();
  // libFuzzer keeps its corpus by relative path: come back afterwards.
  static const std::string home = [] {
    char buf[4096];
    return std::string(getcwd(buf, sizeof buf) ? buf : ".");
  }();
  if (chdir(dir.c_str()) != 0) return 0;
  WritePlain(dir + "/_CONFIG.TVO", data, size);
  ResetGlobal();
  if (LoadSettings() == 0) {
    if (kit::SetScreenMode(gGlobal.screenWidth, gGlobal.screenHeight, 32, 60) != 0) __builtin_trap();
    // The atlas as start-up sizes it (rendering it would take a second).
    ResetText();
    TextFontConfig font;
    font.baseSize = gGlobal.config.baseFontSize;
    font.fontAdj = gGlobal.fontAdj;
    font.fontNameSetting = "F";
    SetTextFont(font);
    if (gText.glyphBytes > 0) {
      std::vector<uint8_t> atlas(kFontsetHeaderBytes + static_cast<size_t>(kGlyphCells) * gText.glyphBytes);
      if (atlas.size() > (size_t{128} << 20)) __builtin_trap();
    }
    ResetArchives();
    InitWindowParts();
    ResetGraph();
    SetBackground("S000", 0);
    ResetGraph();
    ResetWin();
    ResetText();
  }
  ::unlink((dir + "/_CONFIG.TVO").c_str());
  if (chdir(home.c_str()) != 0) std::abort();
  return 0;
}
