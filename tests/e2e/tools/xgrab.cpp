// Writes what an X display shows, the whole root window, as a PNG:
//   tavo_xgrab OUT.png      (the display named by DISPLAY)
// The window tests look at the screen itself, bars and all, not at the
// engine's own back buffer.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/kit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavo_xgrab OUT.png\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "tavo_xgrab: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "tavo_xgrab: cannot read the screen\n");
    XCloseDisplay(d);
    return 1;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(a.width) * a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      const uint32_t r = (p & img->red_mask) >> __builtin_ctzl(img->red_mask);
      const uint32_t g = (p & img->green_mask) >> __builtin_ctzl(img->green_mask);
      const uint32_t b = (p & img->blue_mask) >> __builtin_ctzl(img->blue_mask);
      pixels[static_cast<size_t>(y) * a.width + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  if (!kit::WritePng(argv[1], pixels.data(), a.width, a.height, false)) {
    std::fprintf(stderr, "tavo_xgrab: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
