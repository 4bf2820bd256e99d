// Paints the demo's placeholder pictures as PNG: a dusk-sky gradient for the
// title background. The real demo art replaces this recipe.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/kit.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tavo_mkpicture WIDTH HEIGHT OUT.png\n");
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return 2;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    // Deep blue at the top to a warm orange at the horizon.
    const int t = y * 255 / (h - 1 > 0 ? h - 1 : 1);
    const uint32_t r = static_cast<uint32_t>(30 + t * 200 / 255);
    const uint32_t g = static_cast<uint32_t>(40 + t * 90 / 255);
    const uint32_t b = static_cast<uint32_t>(110 - t * 70 / 255);
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return kit::WritePng(argv[3], px.data(), w, h, false) ? 0 : 1;
}
