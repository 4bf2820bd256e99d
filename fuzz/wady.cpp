// A WADY entry on arbitrary bytes, played through the streaming player
// for a few seconds of frames: header checks, decoding, refills and joins.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "sound/sound.h"
#include "sound/wady.h"

// Plain storage: it must outlive the static strings at exit.
static char gPath[64];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string p = "/tmp/tavo-fuzz-wady-" + std::to_string(getpid());
    std::snprintf(gPath, sizeof gPath, "%s", p.c_str());
    std::atexit([] { std::remove(gPath); });
    return p;
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static bool ready = CreateMusicOutput() == 1;
  if (!ready) return 0;
  StartWady(path, 0);
  std::vector<int16_t> out(2 * kit::kHeadlessFramesPerPresent);
  for (int frame = 0; frame < 300 && gWady.musicState != 0; ++frame) {
    RefillWady();
    kit::MixAudio(out.data(), kit::kHeadlessFramesPerPresent);
  }
  StopWady();
  return 0;
}
