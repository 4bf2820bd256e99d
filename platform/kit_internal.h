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

// A button or key is latched: the game reads one state per frame, and a
// press stays until a frame has read it, so a press and its release that
// both fall between two reads (a touchpad tap) still count, once.
struct InputLatch {
  bool down = false;    // as the events left it
  bool shown = false;   // as the game reads it in this frame
  uint8_t presses = 0;  // presses no frame has read yet
};

constexpr int kMouseButtons = 3;  // left, right, middle: bits 0, 1, 2

struct InputState {
  int mouseX = 0;
  int mouseY = 0;
  InputLatch buttons[kMouseButtons];
  int wheelUnits = 0;    // not yet taken by GetWheelDelta
  InputLatch keys[256];
  // Set when a frame ends (pump or present): the next read takes the
  // following state from the latches.
  bool frameEnded = true;
  int active = 1;
  std::vector<std::string> dropped;  // oldest first
  bool quit = false;
  // Input-method text: committed (UTF-8, not yet taken by a text input)
  // and the composition still being edited.
  std::string committedText;
  std::string composition;
};

InputState& Input();
void ResetInput();

// What the backends report. Presses of something already down are ignored
// (key repeat); ReleaseAllInput forgets pending presses too.
void PressButton(int bit);
void ReleaseButton(int bit);
void PressKey(int code);
void ReleaseKey(int code);
void ReleaseAllInput();
// Text as an input method delivers it (UTF-8): committed text goes to the
// active text input; a composition replaces the one shown.
void CommitText(const std::string& utf8);
void SetComposition(const std::string& utf8);
// The player picks a window-menu item (Shift-JIS): 0 when it is there and
// enabled, else -1.
int ChooseMenuItem(const std::string& sjisText);
// Called once a frame has ended; reads before the next call see the state
// it took.
void EndInputFrame();
// The state for the current frame: bits of the buttons shown down, and
// whether a key is shown down.
int ShownButtons();
bool ShownKey(int code);

// The back buffer lives with the images (image.cpp).
void ResizeBackBuffer(int width, int height);
void ResetImages();
// Counts the writes to the back buffer, so that a frame nobody drew into
// is known to be unchanged; the pixels as they are, without counting a read.
uint64_t BackBufferGeneration();
const uint32_t* BackBufferForPresent();

// Movies (movie.cpp): brought up to the clock after every present; closed
// with their image.
void AdvanceMovies();
void MovieImageDeleted(int image);
void ResetMovies();

// The frame clock's period in nanoseconds (SetFrameRate).
int64_t FramePeriodNs();

// KitOptions::audioOut, for the sound output.
const std::string& AudioOutPath();

// SetGameScreenOrigin's point, for scripted input.
void GameScreenOrigin(int* x, int* y);

}  // namespace kit::detail
