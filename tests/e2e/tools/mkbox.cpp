// Paints test pictures for the end-to-end games: a filled canvas with
// filled rectangles on it, written as PNG with alpha.
//   tavo_mkbox WIDTH HEIGHT AARRGGBB OUT.png [X Y W H AARRGGBB]...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit.h"

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 5) % 5 != 0) {
    std::fprintf(stderr, "usage: tavo_mkbox WIDTH HEIGHT AARRGGBB OUT.png [X Y W H AARRGGBB]...\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return 2;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 16)));
  for (int a = 5; a + 4 < argc; a += 5) {
    const int x0 = std::atoi(argv[a]), y0 = std::atoi(argv[a + 1]);
    const int bw = std::atoi(argv[a + 2]), bh = std::atoi(argv[a + 3]);
    const uint32_t c = static_cast<uint32_t>(std::strtoul(argv[a + 4], nullptr, 16));
    for (int y = y0; y < y0 + bh; ++y)
      for (int x = x0; x < x0 + bw; ++x)
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  return kit::WritePng(argv[4], px.data(), w, h, true) ? 0 : 1;
}
