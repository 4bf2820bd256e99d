// --input scripts on arbitrary bytes: every line parsed, the events expanded
// and played into a headless kit for a few frames. Screenshot lines are left
// out of what the kit plays: they would write files wherever the bytes say.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<kit::InputEvent> events;
  std::string playable;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    kit::InputEvent ev;
    std::string error;
    const int r = kit::ParseInputLine(line, &ev, &error);
    if (r > 0) events.push_back(ev);
    if (r < 0 && error.empty()) __builtin_trap();  // a refused line says why
    if (r >= 0 && !(r > 0 && ev.verb == kit::InputVerb::Screenshot)) playable += line + "\n";
    start = end + 1;
  }
  kit::ExpandInputEvents(events);

  char dir[] = "/tmp/tavo-fuzz-input-XXXXXX";
  if (!mkdtemp(dir)) return 0;
  const std::string path = std::string(dir) + "/in.txt";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(playable.data(), 1, playable.size(), f);
    std::fclose(f);
    kit::KitOptions options;
    options.backend = kit::BackendKind::Headless;
    options.inputScript = path;
    options.inputBaseDir = dir;
    kit::ConfigureKit(options);
    kit::SetScreenMode(64, 48, 32, 60);
    if (kit::StartKit() == 0) {
      for (int i = 0; i < 8; ++i) {
        kit::PumpMessages();
        int x, y;
        kit::GetMousePos(&x, &y);
        kit::GetWheelDelta();
        std::string dropped;
        while (kit::PopDroppedFile(&dropped) == 0) {
        }
        kit::FlipScreen();
      }
    }
    kit::ResetKit();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
