// Test helper for the end-to-end scripts: writes a test movie (each frame a
// solid colour that encodes its index, a 441 Hz tone), and reads the frame
// index back from a pixel of a screenshot.
//   movietool make [--mpeg2] [--silent] OUT.mpg     64x48, 30 frames, 1 s
//   movietool pixel IN.png X Y                      the frame index there, or "black"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../unit/movie_test_util.h"
#include "platform/kit.h"

int main(int argc, char** argv) {
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "make" && argc >= 3) {
    movietest::MovieSpec spec;
    for (int i = 2; i < argc - 1; ++i) {
      const std::string a = argv[i];
      if (a == "--mpeg2") spec.mpeg2 = true;
      else if (a == "--silent") spec.sound = false;
    }
    std::string error;
    if (!movietest::WriteTestMovie(argv[argc - 1], spec, &error)) {
      std::fprintf(stderr, "movietool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (verb == "pixel" && argc == 5) {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    if (!kit::ReadPng(argv[2], &px, &w, &h) || x < 0 || y < 0 || x >= w || y >= h) {
      std::fprintf(stderr, "movietool: cannot read %s at %d,%d\n", argv[2], x, y);
      return 1;
    }
    const uint32_t p = px[static_cast<size_t>(y) * w + x];
    if ((p & 0xFFFFFF) == 0) std::printf("black\n");
    else std::printf("%d\n", movietest::FrameIndexOf(p));
    return 0;
  }
  std::fprintf(stderr, "usage: movietool make [--mpeg2] [--silent] OUT.mpg | pixel IN.png X Y\n");
  return 2;
}
