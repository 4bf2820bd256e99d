// The one seam between the kit and the machine: a window with real input,
// or a headless run on a virtual clock with scripted input. Everything else
// in the kit (images, drawing, input queries) is shared by both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kit::detail {

// What the game asked of the window, recorded before and after start-up.
struct WindowWishes {
  int width = 640;
  int height = 480;
  std::string title = "tavo";
  bool resizable = true;
  double scale = 1.0;  // window size / game size
  bool windowed = true;
};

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
  // Shows one frame of the back buffer (width x height, B G R A).
  virtual void Present(const uint32_t* pixels, int width, int height) = 0;
  // Ends a frame whose picture equals the one last presented; by default
  // the frame is simply presented again.
  virtual void PresentUnchanged(const uint32_t* pixels, int width, int height) { Present(pixels, width, height); }
  // After every frame, presented or not: waits out the rest of the frame.
  virtual void EndFrame() {}
  // True once after the window needs its picture again (exposed, resized,
  // switched between window and full screen).
  virtual bool TakeRedrawRequest() { return false; }
  virtual void ScreenSizeChanged(int width, int height) = 0;
  virtual void SetTitle(const std::string& utf8) = 0;
  virtual void SetResizable(bool resizable) = 0;
  virtual void SetScale(double scaleX, double scaleY) = 0;
  virtual double Scale() = 0;
  virtual void SetWindowed(bool windowed) = 0;
  virtual int WorkAreaHeight() = 0;
  virtual void ShowMessage(const std::string& utf8Title, const std::string& utf8Text) = 0;
  // Moves the pointer to game-screen pixels; without a real pointer the
  // shared input state alone carries the move.
  virtual void WarpPointer(int, int) {}
  // Text input with the input method, while a text input is active.
  virtual void SetTextInput(bool) {}
};

constexpr int kHeadlessWorkAreaHeight = 1080;

// Headless: the script path may be empty (no input). Start fails when the
// script cannot be read.
std::unique_ptr<Backend> MakeHeadlessBackend(const std::string& inputScript, const std::string& baseDir);
// SDL: Start fails when no display can be opened.
std::unique_ptr<Backend> MakeSdlBackend();
// The usable height of the primary display, asked before any window exists
// (the game sizes its window from it); 0 when no display answers.
int ProbeSdlWorkAreaHeight();

}  // namespace kit::detail
