// _FONTSET.TVO as a game folder may bring it: any bytes, behind a header
// that matches or not, cut short or complete. A loaded atlas must serve
// every cell and draw text from them without harm.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/kit.h"
#include "text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    std::string d = FuzzTempDir("atlas");
    return d;
  }();
  if (size < 2) return 0;
  // Byte 0: the font size (small, so a whole atlas stays a few MB) and
  // whether the header matches; byte 1: whether the file is padded to the
  // whole atlas. The rest is the file after the header (or the whole file).
  ResetText();
  TextFontConfig font;
  font.baseSize = 1 + (data[0] >> 2) % 12;
  font.fontNameSetting = "F";
  SetTextFont(font);
  gText.atlasPath = dir + "/_FONTSET.TVO";
  std::vector<uint8_t> file;
  if (data[0] & 1) {
    file.assign(kFontsetHeaderBytes, 0);
    file[0] = static_cast<uint8_t>(gText.cellWidth);
    file[1] = static_cast<uint8_t>(gText.cellHeight);
    file[2] = 'F';
  }
  file.insert(file.end(), data + 2, data + size);
  const size_t atlas = kFontsetHeaderBytes + static_cast<size_t>(kGlyphCells) * gText.glyphBytes;
  if ((data[1] & 1) && file.size() < atlas) file.resize(atlas, data[1]);
  WritePlain(gText.atlasPath, file.data(), file.size());

  if (LoadAtlasFile() == 0) {
    if (gText.fontset.size() != atlas) __builtin_trap();
    const int soft = kit::CreateSoftImage(160, 48);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2 > 64 ? 64 : size - 2);
    DrawTextInto(text, 1, 2, gText.fontSize + 2, soft);
    DrawTextCentred(text, 3, gText.fontSize, 0xFFFF0000u, soft);
    for (unsigned code : {0x20u, 0x41u, 0xDFu, 0x8140u, 0x829Fu, 0xE040u, 0xEFFCu})
      if (!GlyphCell(code)) __builtin_trap();
    kit::DeleteSoftImage(soft);
  }
  ResetText();
  ::unlink((dir + "/_FONTSET.TVO").c_str());
  return 0;
}
