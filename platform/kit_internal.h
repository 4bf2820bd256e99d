// State shared between the kit's own units (kit.cpp, image.cpp and the
// backends). Nothing outside platform/ includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit::detail {

// Wheel motion is kept in 1/120 notches so that smooth-scrolling devices
// add up to whole notches across frames.
constexpr int kWheelUnitsPerNotch = 120;

struct InputState {
  int mouseX = 0;
  int mouseY = 0;
  int buttons = 0;       // bit 0 left, 1 right, 2 middle
  int wheelUnits = 0;    // not yet taken by GetWheelDelta
  uint8_t keys[256] = {};
  int active = 1;
  std::vector<std::string> dropped;  // oldest first
  bool quit = false;
};

InputState& Input();
void ResetInput();

// The back buffer lives with the images (image.cpp).
void ResizeBackBuffer(int width, int height);
void ResetImages();

// Movies (movie.cpp): brought up to the clock after every present; closed
// with their image.
void AdvanceMovies();
void MovieImageDeleted(int image);
void ResetMovies();

// KitOptions::audioOut, for the sound output.
const std::string& AudioOutPath();

}  // namespace kit::detail
