// The one seam between the kit and the machine: a window with real input,
// or a headless run on a virtual clock with scripted input. Everything else
// in the kit (images, drawing, input queries) is shared by both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit.h"

namespace kit::detail {

// What the game asked of the window, recorded before and after start-up.
struct WindowWishes {
  int width = 640;
  int height = 480;
  std::string title = "tavo";
  bool resizable = true;
  double scale = 1.0;  // window size / game size
  bool windowed = true;
  bool borderless = false;
  int fullW = 0, fullH = 0;  // display mode asked for in full screen; 0: the desktop's
  int scaling = ScaleSmooth;
};

// The rectangle, in output pixels, that a drawing screen of srcW x srcH is
// shown in on an output of outW x outH: the largest one of the picture's
// aspect, centred; with integer scaling the largest whole multiple that
// fits (the plain fit when not even 1x fits).
struct PresentRect {
  int x = 0, y = 0, w = 0, h = 0;
};
PresentRect FitPresentRect(int outW, int outH, int srcW, int srcH, int scaling);

class Backend {
 public:
  virtual ~Backend() = default;
  // Brings the backend up with the wishes as they stand. 0, or -1 with
  // *error saying why (the caller reports it).
  virtual int Start(const WindowWishes& wishes, std::string* error) = 0;
  virtual void Shutdown() = 0;
  virtual int NowMs() = 0;
  // Moves pending events into the shared input state.
  virtual void Pump() = 0;
  // Shows one frame of the back buffer (width x height, B G R A). Only the
  // `count` rectangles `changed` differ from the frame presented before;
  // a frame after a redraw request or a size change comes whole.
  virtual void Present(const uint32_t* pixels, int width, int height, const PresentRect* changed, int count) = 0;
  // Ends a frame whose picture equals the one last presented; by default
  // the frame is simply presented again.
  virtual void PresentUnchanged(const uint32_t* pixels, int width, int height) {
    PresentRect all{0, 0, width, height};
    Present(pixels, width, height, &all, 1);
  }
  // After every frame, presented or not: waits out the rest of the frame.
  virtual void EndFrame() {}
  // True once after the window needs its picture again (exposed, resized,
  // switched between window and full screen).
  virtual bool TakeRedrawRequest() { return false; }
  // How frames reach the screen, for --stats; "" when they do not.
  virtual std::string PresentPath() { return std::string(); }
  virtual void ScreenSizeChanged(int width, int height) = 0;
  virtual void SetTitle(const std::string& utf8) = 0;
  virtual void SetResizable(bool resizable) = 0;
  virtual void SetScale(double scaleX, double scaleY) = 0;
  virtual double Scale() = 0;
  // 0, or -1 when the platform refused the switch (the window stays as it was).
  virtual int SetWindowed(bool windowed) = 0;
  virtual int WorkAreaHeight() = 0;
  // The display the window is on, in its own pixels.
  virtual void DesktopSize(int* width, int* height) = 0;
  virtual void ListDisplayModes(std::vector<DisplayMode>* modes) = 0;
  virtual int RefreshRate() = 0;  // 0 when unknown
  // The mode full screen asks for; takes effect at the next switch.
  virtual void SetFullScreenResolution(int width, int height) = 0;
  virtual void SetBorderless(bool borderless) = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual void ShowCursor(bool) {}
  virtual void SetScaling(int scaling) = 0;
  // Where the drawing screen is shown, in output pixels, and the output's size.
  virtual PresentRect CurrentPresentRect(int* outW, int* outH) = 0;
  virtual void ShowMessage(const std::string& utf8Title, const std::string& utf8Text) = 0;
  // Moves the pointer to game-screen pixels; without a real pointer the
  // shared input state alone carries the move.
  virtual void WarpPointer(int, int) {}
  // Text input with the input method, while a text input is active.
  virtual void SetTextInput(bool) {}
};

// The display a headless run pretends to have.
constexpr int kHeadlessDesktopWidth = 1920;
constexpr int kHeadlessDesktopHeight = 1080;
constexpr int kHeadlessWorkAreaHeight = 1080;

// Headless: the script path may be empty (no input). Start fails when the
// script cannot be read.
std::unique_ptr<Backend> MakeHeadlessBackend(const std::string& inputScript, const std::string& baseDir);
// SDL: Start fails when no display can be opened.
std::unique_ptr<Backend> MakeSdlBackend();
// The usable height of the primary display, asked before any window exists
// (the game sizes its window from it); 0 when no display answers.
int ProbeSdlWorkAreaHeight();
// The primary display's size before any window exists; false when none answers.
bool ProbeSdlDesktopSize(int* width, int* height);

}  // namespace kit::detail
