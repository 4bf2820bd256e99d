// The window backend on SDL2: the changed parts of the back buffer go up
// into a streaming texture that a renderer scales into the window with its
// aspect kept (black bars on the long side), or, where the only renderer
// is OpenGL drawn in software (no GPU), straight into the window's own
// surface. SDL's events become the kit's input state.
#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>
#include <ctime>

#include "platform/backend.h"
#include "platform/kit_internal.h"

namespace kit::detail {

namespace {

// SDL scancodes to the keyboard scan codes the game logic uses.
struct KeyMapping {
  SDL_Scancode sdl;
  uint8_t code;
};

constexpr KeyMapping kKeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 1},      {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},           {SDL_SCANCODE_4, 5},          {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},           {SDL_SCANCODE_7, 8},          {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},          {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},     {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},          {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},          {SDL_SCANCODE_T, 20},         {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},          {SDL_SCANCODE_I, 23},         {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},          {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},     {SDL_SCANCODE_LCTRL, 29},     {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},          {SDL_SCANCODE_D, 32},         {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},          {SDL_SCANCODE_H, 35},         {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},          {SDL_SCANCODE_L, 38},         {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40}, {SDL_SCANCODE_GRAVE, 41},     {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},  {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},          {SDL_SCANCODE_V, 47},         {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},          {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},     {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_LALT, 56},     {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},   {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},         {SDL_SCANCODE_F4, 62},        {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},         {SDL_SCANCODE_F7, 65},        {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},         {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_KP_7, 71},      {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},       {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},       {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},       {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},       {SDL_SCANCODE_KP_PERIOD, 83}, {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_DIVIDE, 181}, {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},     {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},    {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},       {SDL_SCANCODE_DOWN, 208},     {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},    {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},      {SDL_SCANCODE_APPLICATION, 221},
};

struct KeyTable {
  uint8_t code[SDL_NUM_SCANCODES] = {};
  constexpr KeyTable() {
    for (const KeyMapping& m : kKeyMap) code[m.sdl] = m.code;
  }
};
constexpr KeyTable kKeyTable;

int ButtonBit(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

// The frame clock's time, in nanoseconds of the monotonic clock.
int64_t MonotonicNs();

// OpenGL drawn by the processor (Mesa's llvmpipe, softpipe, swrast) costs
// more to send a frame through than the window surface.
bool SoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  const std::string name = info.name;
  if (name.rfind("opengl", 0) != 0 || !SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* text = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!text) return false;
  const std::string gl = reinterpret_cast<const char*>(text);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (gl.find(soft) != std::string::npos) return true;
  }
  return false;
}

// TAVO_PRESENT=surface or =renderer forces a way; otherwise the surface is
// taken where the renderer draws on the processor anyway.
enum class PresentWay { Choose, Surface, Renderer };
PresentWay WantedPresentWay() {
  const char* v = std::getenv("TAVO_PRESENT");
  if (v && std::string(v) == "surface") return PresentWay::Surface;
  if (v && std::string(v) == "renderer") return PresentWay::Renderer;
  return PresentWay::Choose;
}

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void SleepUntilNs(int64_t ns) {
  timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// Name the video driver ourselves rather than letting SDL probe; an
// SDL_VIDEODRIVER in the environment still wins over this hint.
void ChooseVideoDriver() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (x11 && *x11) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  } else if (wayland && *wayland) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
  }
}

// On X the window manager may destroy a frame window between a request of
// SDL's and its reply (while the window is reparented on a mode switch).
// Xlib's default handler ends the process on such an error; a vanished
// window is harmless to us, so that error is noted once and passed over.
// Other errors keep the handler that was there before.
XErrorHandler gPreviousXErrorHandler = nullptr;
int TolerateVanishedWindows(Display* display, XErrorEvent* event) {
  if (event->error_code == BadWindow) {
    static bool noted = false;
    if (!noted) {
      std::fprintf(stderr, "tavo: the X server reported a window that no longer exists (request %d); going on\n",
                   static_cast<int>(event->request_code));
      noted = true;
    }
    return 0;
  }
  return gPreviousXErrorHandler ? gPreviousXErrorHandler(display, event) : 0;
}

class SdlBackend final : public Backend {
 public:
  ~SdlBackend() override { Shutdown(); }

  int Start(const WindowWishes& wishes, std::string* error) override {
    ChooseVideoDriver();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      *error = std::string("SDL video: ") + SDL_GetError();
      return -1;
    }
    videoUp_ = true;
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string(driver) == "x11") {
      XErrorHandler previous = XSetErrorHandler(TolerateVanishedWindows);
      if (previous != TolerateVanishedWindows) gPreviousXErrorHandler = previous;
    }
    gameW_ = wishes.width;
    gameH_ = wishes.height;
    windowedScale_ = wishes.scale;
    fullW_ = wishes.fullW;
    fullH_ = wishes.fullH;
    scaling_ = wishes.scaling;

    // High-density displays: the window is sized in the display's pixels
    // (below), so the picture is scaled once, by us, and not again by the
    // desktop.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | (wishes.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                   (wishes.borderless ? SDL_WINDOW_BORDERLESS : 0);
    window_ = SDL_CreateWindow(wishes.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               ScaledSide(gameW_, wishes.scale), ScaledSide(gameH_, wishes.scale), flags);
    if (!window_) {
      *error = std::string("cannot create the window: ") + SDL_GetError();
      Shutdown();
      return -1;
    }
    // The frame clock paces the game, not the present. Waiting for the
    // display's refresh keeps tearing away, and is asked for only where that
    // wait is shorter than a frame of the clock; a slower display would
    // otherwise slow the game down with it.
    const Uint32 vsync = RefreshRate() >= 1000000000 / FramePeriodNs() ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    const PresentWay way = WantedPresentWay();
    if (way == PresentWay::Surface || (way == PresentWay::Choose && renderer_ && SoftwareRenderer())) {
      // The renderer goes before the window's surface can be had; X's own
      // shared-memory image takes the frames, not a texture behind it.
      if (renderer_) SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      if (!WindowSurface()) {
        std::fprintf(stderr, "tavo: the window's surface is not there (%s); drawing through a renderer\n", SDL_GetError());
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      }
    }
    if (!renderer_ && !surfaceWay_) {
      *error = std::string("cannot create a renderer: ") + SDL_GetError();
      Shutdown();
      return -1;
    }
    MeasureDensity();
    if (density_ != 1.0) ApplyWindowSize();
    if (!surfaceWay_ && !MakeTexture()) {
      *error = std::string("cannot create the screen texture: ") + SDL_GetError();
      Shutdown();
      return -1;
    }
    // Text input is the text-input issue's business; until then keys only.
    SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    if (!wishes.windowed) SetWindowed(false);
    SDL_ShowWindow(window_);
    nextFrameNs_ = 0;
    return 0;
  }

  void Shutdown() override {
    if (sharp_) SDL_DestroyTexture(sharp_);
    sharp_ = nullptr;
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoUp_ = false;
    // The last one out lets SDL free its process-wide helpers (D-Bus).
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }

  int NowMs() override { return static_cast<int>(SDL_GetTicks64() & 0x7FFFFFFF); }

  void Pump() override {
    InputState& in = Input();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          in.quit = true;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) in.quit = true;
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) in.active = 1;
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Releases that happen elsewhere never reach us.
            in.active = 0;
            ReleaseAllInput();
          }
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            redraw_ = true;
          }
          // A size we did not ask for is the player's: it becomes the scale.
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && windowed_ &&
              e.window.data1 != WindowSide(gameW_, windowedScale_)) {
            windowedScale_ = e.window.data1 * density_ / gameW_;
            windowedScaleY_ = 0.0;
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          uint8_t code = kKeyTable.code[e.key.keysym.scancode];
          if (e.type == SDL_KEYUP) ReleaseKey(code);
          else if (!e.key.repeat) PressKey(code);
          break;
        }
        case SDL_MOUSEMOTION:
          ToGame(e.motion.x, e.motion.y, &in.mouseX, &in.mouseY);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          ToGame(e.button.x, e.button.y, &in.mouseX, &in.mouseY);
          if (e.type == SDL_MOUSEBUTTONDOWN) PressButton(ButtonBit(e.button.button));
          else ReleaseButton(ButtonBit(e.button.button));
          break;
        case SDL_MOUSEWHEEL: {
          // Positive y is away from the user in SDL as in the game; flipped
          // devices report it the other way round.
          float y = e.wheel.preciseY;
          if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
          in.wheelUnits += static_cast<int>(std::lround(y * kWheelUnitsPerNotch));
          break;
        }
        case SDL_TEXTINPUT:
          CommitText(e.text.text);
          break;
        case SDL_TEXTEDITING:
          SetComposition(e.edit.text);
          break;
        case SDL_DROPFILE:
          if (e.drop.file) {
            in.dropped.emplace_back(e.drop.file);
            SDL_free(e.drop.file);
          }
          break;
        default:
          break;
      }
    }
  }

  void SetTextInput(bool on) override {
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
  }

  void Present(const uint32_t* pixels, int width, int height, const PresentRect* changed, int count) override {
    PresentRect all{0, 0, width, height};  // a new size sends the whole frame
    if (width != gameW_ || height != gameH_ || (!surfaceWay_ && (width != texW_ || height != texH_))) {
      gameW_ = width;
      gameH_ = height;
      if (!surfaceWay_ && !MakeTexture()) return;
      changed = &all;
      count = 1;
      if (surfaceWay_) {
        SurfacePresent(pixels, changed, count, true);
        return;
      }
    }
    if (surfaceWay_) {
      SurfacePresent(pixels, changed, count, surfaceRedraw_);
      return;
    }
    // Only the changed parts go up; the renderer draws the whole window.
    for (int i = 0; i < count; ++i) {
      const PresentRect& c = changed[i];
      SDL_Rect r{c.x, c.y, c.w, c.h};
      SDL_UpdateTexture(texture_, &r, pixels + static_cast<size_t>(c.y) * width + c.x, width * 4);
    }
    int ow = 0, oh = 0;
    OutputSize(&ow, &oh);
    PresentRect p = FitPresentRect(ow, oh, gameW_, gameH_, scaling_);
    SDL_Rect dest{p.x, p.y, p.w, p.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Whole multiples and the picture's own size are copied pixel for
    // pixel. Any other enlargement is made in two steps, a whole-pixel one
    // and a filtered one for the rest, so edges blur by at most a pixel.
    const bool whole = p.w % gameW_ == 0 && p.h % gameH_ == 0 && p.w / gameW_ == p.h / gameH_;
    SDL_Texture* source = texture_;
    if (!whole && p.w > gameW_) source = SharpenedTexture(p.w, p.h);
    SDL_SetTextureScaleMode(source, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderCopy(renderer_, source, nullptr, &dest);
    SDL_RenderPresent(renderer_);
  }

  std::string PresentPath() override {
    if (surfaceWay_) return std::string("the window surface (") + (SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?") + ")";
    SDL_RendererInfo info{};
    return std::string("the renderer ") + (SDL_GetRendererInfo(renderer_, &info) == 0 && info.name ? info.name : "?");
  }

  // The window keeps showing the last picture; nothing to send.
  void PresentUnchanged(const uint32_t*, int, int) override {}

  // Every frame, presented or not, ends at its place on the frame clock:
  // frame n starts n periods after the first. A frame that ran late is
  // caught up by the next ones; more than a frame behind (a load, a
  // stall) the clock starts afresh, and the game's frame skip covers it.
  void EndFrame() override {
    const int64_t period = FramePeriodNs(), now = MonotonicNs();
    if (nextFrameNs_ == 0) nextFrameNs_ = now;
    nextFrameNs_ += period;
    if (now - nextFrameNs_ > period) nextFrameNs_ = now;
    else if (nextFrameNs_ > now) SleepUntilNs(nextFrameNs_);
  }

  bool TakeRedrawRequest() override {
    const bool r = redraw_;
    redraw_ = false;
    surfaceRedraw_ = r;
    return r;
  }

  void ScreenSizeChanged(int width, int height) override {
    gameW_ = width;
    gameH_ = height;
    if (surfaceWay_) redraw_ = true;
    else MakeTexture();
    if (windowed_) ApplyWindowSize();
  }

  void SetTitle(const std::string& utf8) override { SDL_SetWindowTitle(window_, utf8.c_str()); }

  void SetResizable(bool resizable) override { SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE); }

  void SetScale(double scaleX, double scaleY) override {
    windowedScale_ = scaleX;
    windowedScaleY_ = scaleY;
    if (windowed_) ApplyWindowSize();  // else when the window comes back
  }

  // The scale asked for while the window has the size it gives; a window
  // the player resized reports its own. In full screen the window's scale
  // is the one to report: the game compares it with its setting.
  double Scale() override {
    if (!windowed_) return windowedScale_;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || w == WindowSide(gameW_, windowedScale_)) return windowedScale_;
    return w * density_ / gameW_;
  }

  int SetWindowed(bool windowed) override {
    if (windowed == windowed_) return 0;
    if (windowed) {
      if (SDL_SetWindowFullscreen(window_, 0) != 0) return -1;
      windowed_ = true;
      ApplyWindowSize();
    } else {
      if (fullW_ > 0) {
        // The display mode closest to the one chosen; refused when the
        // display has nothing near it or will not switch.
        SDL_DisplayMode want{SDL_PIXELFORMAT_UNKNOWN, fullW_, fullH_, 0, nullptr};
        SDL_DisplayMode got{};
        if (!SDL_GetClosestDisplayMode(DisplayIndex(), &want, &got)) return -1;
        if (SDL_SetWindowDisplayMode(window_, &got) != 0) return -1;
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0) return -1;
      } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        return -1;
      }
      windowed_ = false;
    }
    redraw_ = true;
    return 0;
  }

  int WorkAreaHeight() override {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(DisplayIndex(), &r) != 0) return 0;
    return static_cast<int>(std::lround(r.h * density_));
  }

  void DesktopSize(int* width, int* height) override {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &m) != 0) {
      *width = *height = 0;
      return;
    }
    *width = m.w;
    *height = m.h;
  }

  void ListDisplayModes(std::vector<DisplayMode>* modes) override {
    const int display = DisplayIndex();
    const int n = std::min(SDL_GetNumDisplayModes(display), 1000);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m{};
      if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
      // Packed 24-bit formats take 32 bits a pixel.
      const int bits = SDL_BYTESPERPIXEL(m.format) >= 3 ? 32 : SDL_BITSPERPIXEL(m.format);
      modes->push_back(DisplayMode{m.w, m.h, bits, m.refresh_rate});
    }
  }

  int RefreshRate() override {
    SDL_DisplayMode m{};
    if (SDL_GetCurrentDisplayMode(DisplayIndex(), &m) != 0) return 0;
    return m.refresh_rate;
  }

  void SetFullScreenResolution(int width, int height) override {
    fullW_ = width;
    fullH_ = height;
  }

  void SetBorderless(bool borderless) override {
    SDL_SetWindowBordered(window_, borderless ? SDL_FALSE : SDL_TRUE);
    redraw_ = true;
  }

  void SetPosition(int x, int y) override {
    SDL_Rect b{};
    if (SDL_GetDisplayBounds(DisplayIndex(), &b) != 0) b = SDL_Rect{};
    SDL_SetWindowPosition(window_, b.x + static_cast<int>(std::lround(x / density_)),
                          b.y + static_cast<int>(std::lround(y / density_)));
  }

  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

  void SetScaling(int scaling) override {
    scaling_ = scaling;
    redraw_ = true;
  }

  PresentRect CurrentPresentRect(int* outW, int* outH) override {
    *outW = *outH = 0;
    OutputSize(outW, outH);
    return FitPresentRect(*outW, *outH, gameW_, gameH_, scaling_);
  }

  void ShowMessage(const std::string& utf8Title, const std::string& utf8Text) override {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Title.c_str(), utf8Text.c_str(), window_);
  }

 private:
  // The output's size in pixels, whichever way frames go.
  void OutputSize(int* w, int* h) const {
    if (renderer_) SDL_GetRendererOutputSize(renderer_, w, h);
    else if (window_) SDL_GetWindowSizeInPixels(window_, w, h);
  }

  bool SoftwareRenderer() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) return true;
    return SoftwareGl(renderer_);
  }

  // The window's own surface when it holds 32-bit pixels laid out as the
  // back buffer's (the alpha byte is not shown); null otherwise.
  SDL_Surface* WindowSurface() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s || (s->format->format != SDL_PIXELFORMAT_RGB888 && s->format->format != SDL_PIXELFORMAT_ARGB8888)) {
      surfaceWay_ = false;
      return nullptr;
    }
    surfaceWay_ = true;
    return s;
  }

  // The surface way: the changed parts copied into the window's surface,
  // enlarged or reduced by whole source pixels (each output pixel shows the
  // source pixel its centre falls on, the same for every part, so parts
  // meet without seams), and
  // only their places sent. `whole`: bars and all, as after an expose.
  void SurfacePresent(const uint32_t* pixels, const PresentRect* changed, int count, bool whole) {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    if (!s) return;
    if (s->w != surfaceW_ || s->h != surfaceH_) whole = true;
    surfaceW_ = s->w;
    surfaceH_ = s->h;
    const PresentRect p = FitPresentRect(s->w, s->h, gameW_, gameH_, scaling_);
    if (p.w <= 0 || p.h <= 0) return;
    PresentRect all{0, 0, gameW_, gameH_};
    if (whole) {
      SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
      changed = &all;
      count = 1;
    }
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    std::vector<SDL_Rect> sent;
    for (int i = 0; i < count; ++i) {
      const PresentRect& c = changed[i];
      // Output columns [dx0, dx1) show source columns [c.x, c.x + c.w).
      const int dx0 = FirstOutput(c.x, p.w, gameW_), dx1 = FirstOutput(c.x + c.w, p.w, gameW_);
      const int dy0 = FirstOutput(c.y, p.h, gameH_), dy1 = FirstOutput(c.y + c.h, p.h, gameH_);
      if (dx1 <= dx0 || dy1 <= dy0) continue;
      const bool same = p.w == gameW_ && p.h == gameH_;
      columns_.resize(static_cast<size_t>(dx1 - dx0));
      for (int x = dx0; x < dx1; ++x) columns_[x - dx0] = SourceOf(x, p.w, gameW_);
      for (int y = dy0; y < dy1; ++y) {
        const int sy = SourceOf(y, p.h, gameH_);
        const uint32_t* src = pixels + static_cast<size_t>(sy) * gameW_;
        uint32_t* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(p.y + y) * s->pitch) + p.x;
        if (same) {
          std::memcpy(dst + dx0, src + dx0, static_cast<size_t>(dx1 - dx0) * 4);
        } else {
          for (int x = dx0; x < dx1; ++x) dst[x] = src[columns_[x - dx0]];
        }
      }
      sent.push_back(SDL_Rect{p.x + dx0, p.y + dy0, dx1 - dx0, dy1 - dy0});
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (whole) SDL_UpdateWindowSurface(window_);
    else if (!sent.empty()) SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
    surfaceRedraw_ = false;
  }

  // The source pixel that output pixel `x` (of `out` showing `in` source
  // pixels) shows: the one its centre falls on.
  static int SourceOf(int x, int out, int in) {
    return static_cast<int>((2 * static_cast<int64_t>(x) + 1) * in / (2 * static_cast<int64_t>(out)));
  }

  // The first output pixel that shows source pixel `src` or one beyond:
  // the least x with (2x + 1) * in >= 2 * src * out.
  static int FirstOutput(int src, int out, int in) {
    const int64_t num = 2 * static_cast<int64_t>(src) * out - in;
    return num <= 0 ? 0 : static_cast<int>((num + 2 * static_cast<int64_t>(in) - 1) / (2 * static_cast<int64_t>(in)));
  }

  static int ScaledSide(int side, double scale) { return std::max(1, static_cast<int>(std::lround(side * scale))); }

  // A window side, in the window system's units, that holds side x scale
  // of the display's pixels.
  int WindowSide(int side, double scale) const {
    return std::max(1, static_cast<int>(std::lround(side * scale / density_)));
  }

  void ApplyWindowSize() {
    SDL_SetWindowSize(window_, WindowSide(gameW_, windowedScale_),
                      WindowSide(gameH_, windowedScaleY_ > 0.0 ? windowedScaleY_ : windowedScale_));
  }

  int DisplayIndex() const { return window_ ? std::max(SDL_GetWindowDisplayIndex(window_), 0) : 0; }

  // Output pixels per window unit: 1 but on high-density displays.
  void MeasureDensity() {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    OutputSize(&ow, &oh);
    density_ = ww > 0 && ow > 0 ? static_cast<double>(ow) / ww : 1.0;
    if (!(density_ >= 0.5 && density_ <= 8.0)) density_ = 1.0;
  }

  // The picture enlarged by the whole factor at or above the one the
  // output needs, pixel for pixel; the plain texture when the renderer
  // cannot draw into textures.
  SDL_Texture* SharpenedTexture(int destW, int destH) {
    const int k = std::max((destW + gameW_ - 1) / gameW_, (destH + gameH_ - 1) / gameH_);
    const int w = gameW_ * k, h = gameH_ * k;
    if (!SDL_RenderTargetSupported(renderer_) || w > 8192 || h > 8192) return texture_;
    if (!sharp_ || sharpW_ != w || sharpH_ != h) {
      if (sharp_) SDL_DestroyTexture(sharp_);
      sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
      if (!sharp_) return texture_;
      sharpW_ = w;
      sharpH_ = h;
      SDL_SetTextureBlendMode(sharp_, SDL_BLENDMODE_NONE);
    }
    if (SDL_SetRenderTarget(renderer_, sharp_) != 0) return texture_;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return sharp_;
  }

  bool MakeTexture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, gameW_, gameH_);
    if (!texture_) {
      std::fprintf(stderr, "tavo: cannot create the screen texture: %s\n", SDL_GetError());
      texW_ = texH_ = 0;
      return false;
    }
    redraw_ = true;  // a new texture holds nothing yet
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    texW_ = gameW_;
    texH_ = gameH_;
    return true;
  }

  // The picture's place in window units (the pointer's).
  PresentRect WindowRect() const {
    int ow = 0, oh = 0;
    OutputSize(&ow, &oh);
    PresentRect p = FitPresentRect(ow, oh, gameW_, gameH_, scaling_);
    return PresentRect{static_cast<int>(p.x / density_), static_cast<int>(p.y / density_),
                       static_cast<int>(p.w / density_), static_cast<int>(p.h / density_)};
  }

  void WarpPointer(int gx, int gy) override {
    if (!window_ || gameW_ <= 0 || gameH_ <= 0) return;
    PresentRect r = WindowRect();
    SDL_WarpMouseInWindow(window_, r.x + static_cast<int>(static_cast<int64_t>(gx) * r.w / gameW_),
                          r.y + static_cast<int>(static_cast<int64_t>(gy) * r.h / gameH_));
  }

  // Window coordinates to drawing-screen pixels: undo the bars and the
  // scale. Points in the bars fall outside 0..size-1, as the game expects
  // of a pointer off its picture.
  void ToGame(int wx, int wy, int* gx, int* gy) const {
    PresentRect r = WindowRect();
    if (r.w <= 0 || r.h <= 0) return;
    *gx = static_cast<int>(std::floor(static_cast<double>(wx - r.x) * gameW_ / r.w));
    *gy = static_cast<int>(std::floor(static_cast<double>(wy - r.y) * gameH_ / r.h));
  }

  bool videoUp_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* sharp_ = nullptr;  // the whole-pixel enlargement
  int sharpW_ = 0, sharpH_ = 0;
  bool windowed_ = true;
  double windowedScale_ = 1.0;
  double windowedScaleY_ = 0.0;  // 0: as windowedScale_
  double density_ = 1.0;
  int fullW_ = 0, fullH_ = 0;
  int scaling_ = ScaleSmooth;
  int gameW_ = 640;
  int gameH_ = 480;
  int texW_ = 0;
  int texH_ = 0;
  int64_t nextFrameNs_ = 0;  // when the next frame starts
  bool surfaceWay_ = false;  // frames go into the window's surface
  bool surfaceRedraw_ = false;
  int surfaceW_ = 0, surfaceH_ = 0;
  std::vector<int> columns_;  // source column of each output column
  bool redraw_ = true;
};

}  // namespace

std::unique_ptr<Backend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

int ProbeSdlWorkAreaHeight() {
  ChooseVideoDriver();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  SDL_Rect r{};
  int height = SDL_GetDisplayUsableBounds(0, &r) == 0 ? r.h : 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(0) == 0) SDL_Quit();
  return height;
}

bool ProbeSdlDesktopSize(int* width, int* height) {
  ChooseVideoDriver();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode m{};
  const bool ok = SDL_GetDesktopDisplayMode(0, &m) == 0;
  if (ok) *width = m.w, *height = m.h;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(0) == 0) SDL_Quit();
  return ok;
}

}  // namespace kit::detail
