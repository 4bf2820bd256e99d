// The kit's shared state and the dispatch to the active backend. Settings
// made before StartKit are kept as wishes and handed to the backend when it
// starts.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/backend.h"
#include "platform/budget.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "platform/text_codec.h"

namespace kit {

namespace {

// One entry of the window menu: parent holds another item's text, or is empty at the top level.
// chosen is set by detail::ChooseMenuItem and cleared when MenuItemChosen reads it, so each choice
// is reported once.
struct MenuItem {
  std::string parent;  // "" at the top level
  std::string text;
  bool enabled = true;
  bool chosen = false;
};

// All of the kit's state in one value, so ResetKit can replace it wholesale with a default one.
// backend is null until StartKit succeeds and again after ShutdownKit. The shown* fields describe
// the last present, so FlipScreen can send only what differs from it.
struct KitState {
  KitOptions options;
  detail::WindowWishes wishes;
  std::unique_ptr<detail::Backend> backend;
  BackendKind active = BackendKind::Headless;
  detail::InputState input;
  int presents = 0;
  PresentStats stats;
  std::vector<uint32_t> shownPixels;  // the picture last sent to the backend
  int shownW = 0, shownH = 0;
  // Starts at all ones, not 0, so that a first back-buffer generation of 0 is not taken as already
  // shown.
  uint64_t shownGeneration = ~0ull;  // back-buffer writes counted at the last present
  std::vector<MenuItem> menu;
  std::string archiveExtension;
  int iconResource = -1;
  // Only stored here, and read back through detail::GameScreenOrigin.
  int originX = 0, originY = 0;  // the game screen in the drawing screen
  int logEnabled = 0;
  int allowSecondInstance = 0;
  int frameRate = 60;
};

// The single kit instance; every function in this file reads or writes it.
KitState g_kit;

// True only when the variable exists and is non-empty, so DISPLAY set to "" counts as no display.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Linear search by exact text. AddMenuItem refuses duplicates, so at most one item matches. The
// pointer is valid only until the menu vector next grows or shrinks.
MenuItem* FindMenuItem(const std::string& text) {
  for (MenuItem& m : g_kit.menu) {
    if (m.text == text) return &m;
  }
  return nullptr;
}

}  // namespace

namespace detail {

namespace {

// Text entry fields; the active one takes committed text and the keys.
constexpr int kTextInputs = 8;
// state is 0 while typing, 1 once confirmed with Enter and 2 once cancelled with Escape. maxBytes
// limits sjis in bytes, not characters.
struct TextField {
  bool used = false;
  int maxBytes = 0;
  bool cancelAllowed = false, singleByteOnly = false, digitsOnly = false;
  std::string sjis;
  int state = 0;
};
// The slot index is the handle CreateTextInput returns; g_activeField is -1 when no field is
// active.
TextField g_fields[kTextInputs];
int g_activeField = -1;

// A byte in these ranges starts a two-byte Shift-JIS character; every other byte is handled as a
// one-byte character.
bool SjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Null when no field is active, its slot was freed, or it was already confirmed or cancelled. A
// finished field therefore ignores keys and committed text, and only its deletion or re-creation
// brings its state back to 0.
TextField* ActiveField() {
  if (g_activeField < 0 || !g_fields[g_activeField].used || g_fields[g_activeField].state != 0) return nullptr;
  return &g_fields[g_activeField];
}

// The codes are key::kBackspace (14), key::kEnter (28), key::kKeypadEnter (156) and key::kEsc (1).
// Escape does nothing unless the field allows cancelling.
void TextInputKey(int code) {
  TextField* f = ActiveField();
  if (!f) return;
  if (code == 14 && !f->sjis.empty()) {  // Backspace: the last whole character
    size_t last = 0;
    // Walks from the start because a second byte can fall in the lead range, so scanning backwards
    // could split a character. For "A" followed by one two-byte character (3 bytes): i=0 gives
    // last=0, i=1 gives last=1, i=3 ends the loop, and resize(1) removes both bytes.
    for (size_t i = 0; i < f->sjis.size(); i += SjisLead(static_cast<unsigned char>(f->sjis[i])) ? 2 : 1) last = i;
    f->sjis.resize(last);
  } else if (code == 28 || code == 156) {
    f->state = 1;
  } else if (code == 1 && f->cancelAllowed) {
    f->state = 2;
  }
}

}  // namespace

// Raw access; unlike Current, it does not advance the latches for an ended frame.
InputState& Input() { return g_kit.input; }

// Clears everything, including pending presses, dropped files and the composition.
void ResetInput() { g_kit.input = InputState{}; }

namespace {

// Presses beyond this many unread ones are dropped rather than replayed
// for seconds.
constexpr uint8_t kMaxPendingPresses = 8;

// Key repeats while held are ignored because down is already true. Unread presses are counted up
// to the cap, so each one is shown for its own frame.
void Press(InputLatch& l) {
  if (l.down) return;
  l.down = true;
  if (l.presses < kMaxPendingPresses) ++l.presses;
}

// One frame on: an unread press is shown down for a frame. When the
// previous frame already showed a press, a newer one first shows the
// release between them, so two taps in one frame are two presses.
void Advance(InputLatch& l) {
  // Two taps in one frame leave presses 2. Frame 1 shows down (presses 1), frame 2 shows up, frame
  // 3 shows down (presses 0), and frame 4 follows the physical state.
  if (l.presses == 0) {
    l.shown = l.down;
  } else if (!l.shown) {
    l.shown = true;
    --l.presses;
  } else {
    l.shown = false;
  }
}

// The latches advance lazily, at the first read after a frame ended, so every read within a frame
// sees the same state. frameEnded is a flag, not a count, so several frames ended without a read
// advance the latches only once.
InputState& Current() {
  InputState& in = g_kit.input;
  if (in.frameEnded) {
    in.frameEnded = false;
    for (InputLatch& l : in.buttons) Advance(l);
    for (InputLatch& l : in.keys) Advance(l);
  }
  return in;
}

// Accepts exactly one bit. A mask with several bits, or a bit beyond kMouseButtons, returns null,
// and the press or release is ignored.
InputLatch* Button(int bit) {
  for (int i = 0; i < kMouseButtons; ++i) {
    if (bit == 1 << i) return &g_kit.input.buttons[i];
  }
  return nullptr;
}

}  // namespace

void PressButton(int bit) {
  if (InputLatch* l = Button(bit)) Press(*l);
}

void ReleaseButton(int bit) {
  if (InputLatch* l = Button(bit)) l->down = false;
}

// Codes outside 1 to 255 are not latched, but they still reach text entry.
void PressKey(int code) {
  if (code > 0 && code < 256) Press(g_kit.input.keys[code]);
  TextInputKey(code);
}

void ReleaseKey(int code) {
  if (code > 0 && code < 256) g_kit.input.keys[code].down = false;
}

void ReleaseAllInput() {
  // Pending presses are dropped, but shown is left alone. A key shown this frame stays shown until
  // the next Advance sets shown to down, which is now false.
  for (InputLatch& l : g_kit.input.buttons) l.down = false, l.presses = 0;
  for (InputLatch& l : g_kit.input.keys) l.down = false, l.presses = 0;
}

// Only marks the end; the advance happens at the next read through Current.
void EndInputFrame() { g_kit.input.frameEnded = true; }

// The composition is cleared even when no field is active or the UTF-8 cannot be converted. In
// those cases nothing is appended.
void CommitText(const std::string& utf8) {
  g_kit.input.composition.clear();
  TextField* f = ActiveField();
  std::string sjis;
  if (!f || !Utf8ToSjis(utf8, &sjis)) return;
  for (size_t i = 0; i < sjis.size();) {
    // A lead byte at the very end of the text has no second byte, so it is taken as a one-byte
    // character.
    const size_t n = SjisLead(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    const unsigned char c = static_cast<unsigned char>(sjis[i]);
    // Each character is judged alone. With maxBytes 3 and "AB" already held, committing a two-byte
    // character and then "C" skips the character (2+2 > 3) but still appends "C".
    const bool refused = (f->singleByteOnly && n == 2) || (f->digitsOnly && (n == 2 || c < '0' || c > '9')) ||
                         (n == 1 && c < 0x20);
    if (!refused && f->sjis.size() + n <= static_cast<size_t>(f->maxBytes)) f->sjis.append(sjis, i, n);
    i += n;
  }
}

void SetComposition(const std::string& utf8) { g_kit.input.composition = utf8; }

// Bit i is set when button i's latch shows down in the current frame.
int ShownButtons() {
  const InputState& in = Current();
  int bits = 0;
  for (int i = 0; i < kMouseButtons; ++i) {
    if (in.buttons[i].shown) bits |= 1 << i;
  }
  return bits;
}

// Key 0 is never latched by PressKey, so it always reads as up.
bool ShownKey(int code) { return code >= 0 && code < 256 && Current().keys[code].shown; }

const std::string& AudioOutPath() { return g_kit.options.audioOut; }

void GameScreenOrigin(int* x, int* y) {
  *x = g_kit.originX;
  *y = g_kit.originY;
}

// Any non-positive size returns the whole output. Integer scaling falls back to the aspect fit
// when not even one whole multiple fits. For a 640x480 source in 1920x1080: integer gives
// k=min(3,2)=2, a 1280x960 picture at (320,60). Smooth compares 1920*480=921600 with
// 1080*640=691200, so the width is 1080*640/480=1440 at x=240.
PresentRect FitPresentRect(int outW, int outH, int srcW, int srcH, int scaling) {
  PresentRect r{0, 0, outW, outH};
  if (outW <= 0 || outH <= 0 || srcW <= 0 || srcH <= 0) return r;
  if (scaling == ScaleInteger) {
    const int k = std::min(outW / srcW, outH / srcH);
    if (k >= 1) {
      r.w = srcW * k;
      r.h = srcH * k;
      r.x = (outW - r.w) / 2;
      r.y = (outH - r.h) / 2;
      return r;
    }
  }
  // Compare outW/outH with srcW/srcH without rounding.
  if (static_cast<int64_t>(outW) * srcH > static_cast<int64_t>(outH) * srcW) {
    r.w = static_cast<int>(static_cast<int64_t>(outH) * srcW / srcH);
    r.x = (outW - r.w) / 2;
  } else {
    r.h = static_cast<int>(static_cast<int64_t>(outW) * srcH / srcW);
    r.y = (outH - r.h) / 2;
  }
  return r;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Backend choice

void ConfigureKit(const KitOptions& options) { g_kit.options = options; }

// Stays Headless, the default, until StartKit picks a backend; ShutdownKit does not change it.
BackendKind ActiveBackend() { return g_kit.active; }

bool IsHeadless() { return g_kit.active == BackendKind::Headless; }

// A second call while a backend runs does nothing and returns 0. Auto and Sdl try SDL only when
// DISPLAY or WAYLAND_DISPLAY is set. A failure is fatal for Sdl, while Auto falls back to
// headless. Headless goes straight to the headless backend.
int StartKit() {
  if (g_kit.backend) return 0;
  // An override of 1 opens full screen and 0 opens a window; -1 keeps what SetWindowedMode
  // recorded.
  if (g_kit.options.fullscreenOverride >= 0) g_kit.wishes.windowed = g_kit.options.fullscreenOverride == 0;

  BackendKind kind = g_kit.options.backend;
  std::string error;
  if (kind == BackendKind::Auto || kind == BackendKind::Sdl) {
    bool display = EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
    if (display) {
      auto sdl = detail::MakeSdlBackend();
      if (sdl->Start(g_kit.wishes, &error) == 0) {
        g_kit.backend = std::move(sdl);
        g_kit.active = BackendKind::Sdl;
        return 0;
      }
    } else {
      error = "no display";
    }
    if (kind == BackendKind::Sdl) {
      std::fprintf(stderr, "tavo: cannot open a window: %s\n", error.c_str());
      return -1;
    }
    // One line, whatever the reason.
    std::fprintf(stderr, "tavo: %s; running headless\n", error.c_str());
  }
  auto headless = detail::MakeHeadlessBackend(g_kit.options.inputScript, g_kit.options.inputBaseDir);
  if (headless->Start(g_kit.wishes, &error) != 0) {
    std::fprintf(stderr, "tavo: %s\n", error.c_str());
    return -1;
  }
  g_kit.backend = std::move(headless);
  g_kit.active = BackendKind::Headless;
  return 0;
}

// Returns -1 when nothing was started. Movies and sound stop before the backend is shut down. The
// wishes remain, so a later StartKit reopens with the same settings.
int ShutdownKit() {
  if (!g_kit.backend) return -1;
  detail::ResetMovies();
  CloseSoundOutput();
  g_kit.backend->Shutdown();
  g_kit.backend.reset();
  return 0;
}

// ---------------------------------------------------------------------------
// Screen and window

int SetScreenMode(int width, int height, int /*bitsPerPixel: always 32*/, int refreshHz) {
  // The back buffer is a picture like any other.
  if (!PictureFitsBudget(width, height)) return -1;
  // The budget check comes first, so a refused mode changes nothing. The refresh rate goes through
  // SetFrameRate's range check.
  SetFrameRate(refreshHz);
  g_kit.wishes.width = width;
  g_kit.wishes.height = height;
  detail::ResizeBackBuffer(width, height);
  // The back buffer is resized before the backend is told, so the backend sees the new size.
  if (g_kit.backend) g_kit.backend->ScreenSizeChanged(width, height);
  return 0;
}

int SetWindowResizable(int resizable, int /*keepAspect: the picture always keeps its aspect*/) {
  g_kit.wishes.resizable = resizable != 0;
  if (g_kit.backend) g_kit.backend->SetResizable(resizable != 0);
  return 0;
}

// There are no executable resources on this platform; the desktop file
// names the icon.
int SetWindowIcon(int resourceNumber) {
  g_kit.iconResource = resourceNumber;
  return 0;
}

// A scaleY of -1.0 copies scaleX, and NaN fails the > 0 tests. The wishes keep only scaleX, so a
// backend started later gets that one value.
int SetWindowScale(double scaleX, double scaleY) {
  if (scaleY == -1.0) scaleY = scaleX;
  if (!(scaleX > 0.0) || !(scaleY > 0.0) || scaleX > 16.0 || scaleY > 16.0) return -1;
  g_kit.wishes.scale = scaleX;
  if (g_kit.backend) g_kit.backend->SetScale(scaleX, scaleY);
  return 0;
}

double GetWindowScale() {
  return g_kit.backend ? g_kit.backend->Scale() : g_kit.wishes.scale;
}

// With a backend, the wish changes only when the switch succeeds. Before StartKit, the call only
// records the wish and returns 0.
int SetWindowedMode(int windowed) {
  if (g_kit.backend && g_kit.backend->SetWindowed(windowed != 0) != 0) return -1;
  g_kit.wishes.windowed = windowed != 0;
  return 0;
}

int SetFullScreenResolution(int width, int height) {
  // Either both sizes are 0 (the desktop as it is) or both are positive.
  if (width < 0 || height < 0 || (width == 0) != (height == 0)) return -1;
  g_kit.wishes.fullW = width;
  g_kit.wishes.fullH = height;
  if (g_kit.backend) g_kit.backend->SetFullScreenResolution(width, height);
  return 0;
}

int SetWindowStyle(int style) {
  // Only style 0 (framed) and 2 (borderless) are accepted.
  if (style != 0 && style != 2) return -1;
  g_kit.wishes.borderless = style == 2;
  if (g_kit.backend) g_kit.backend->SetBorderless(style == 2);
  return 0;
}

int SetWindowPosition(int x, int y) {
  // No wish is kept, so before StartKit this has no effect.
  if (g_kit.backend) g_kit.backend->SetPosition(x, y);
  return 0;
}

int ShowMouseCursor(int show) {
  if (g_kit.backend) g_kit.backend->ShowCursor(show != 0);
  return 0;
}

int SetScreenScaling(int scaling) {
  if (scaling != ScaleSmooth && scaling != ScaleInteger) return -1;
  g_kit.wishes.scaling = scaling;
  if (g_kit.backend) g_kit.backend->SetScaling(scaling);
  return 0;
}

// Without a backend, the outputs still get the wished screen size as a full rectangle, but the
// result is -1. Null pointers are skipped.
int GetPresentRect(int* x, int* y, int* w, int* h, int* outW, int* outH) {
  int ow = 0, oh = 0;
  detail::PresentRect r;
  if (g_kit.backend) {
    r = g_kit.backend->CurrentPresentRect(&ow, &oh);
  } else {
    ow = g_kit.wishes.width;
    oh = g_kit.wishes.height;
    r = detail::PresentRect{0, 0, ow, oh};
  }
  if (x) *x = r.x;
  if (y) *y = r.y;
  if (w) *w = r.w;
  if (h) *h = r.h;
  if (outW) *outW = ow;
  if (outH) *outH = oh;
  return g_kit.backend ? 0 : -1;
}

int SetWindowTitle(const std::string& utf8Title) {
  g_kit.wishes.title = utf8Title;
  if (g_kit.backend) g_kit.backend->SetTitle(utf8Title);
  return 0;
}

int SetArchiveExtension(const std::string& extension) {
  g_kit.archiveExtension = extension;
  // The file layer resolves "folder\file" paths inside FOLDER.<extension>.
  SetFolderArchiveExtension(extension);
  return 0;
}

const std::string& ArchiveExtension() { return g_kit.archiveExtension; }

int SetKitLogEnabled(int enabled) {
  g_kit.logEnabled = enabled;
  return 0;
}

int SetAllowSecondInstance(int allow) {
  g_kit.allowSecondInstance = allow;
  return 0;
}

// Accepts any option and value and has no effect.
int SetKitOption(int /*option*/, int /*value*/) { return 0; }

// Without a backend, the clock counts from the first call of this function. The mask keeps it to
// 31 bits, so it wraps to 0 after about 24.8 days instead of going negative.
int NowMs() {
  if (g_kit.backend) return g_kit.backend->NowMs();
  static const auto start = std::chrono::steady_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return static_cast<int>(ms & 0x7FFFFFFF);
}

int64_t EngineCpuMicros() {
  timespec t{};
  // When the thread CPU clock is unavailable, wall-clock microseconds stand in.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return SteadyMicros();
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

int PumpMessages() {
  if (g_kit.backend) g_kit.backend->Pump();
  // Ends the input frame after the backend's events are taken in, so the next read advances the
  // latches over them.
  detail::EndInputFrame();
  // A quit signal (SIGTERM, SIGINT, SIGHUP) closes the game like its window.
  return g_kit.input.quit || QuitSignalled() ? -1 : 0;
}

namespace {

int64_t ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The parts of a frame that differ from the one shown, as bands of rows
// (a band ends after kBandGap unchanged rows), each as narrow as its
// changes; at most kMaxBands, else one band around them all. Changed
// pixels are copied into the shown picture as they are found.
constexpr int kBandGap = 16;
constexpr int kMaxBands = 16;

// Rows within kBandGap of the last changed row join its band. Changes at rows 10 and 20 make one
// band with y 10 and h 11, and a change at row 40 then starts a new band. Once kMaxBands bands
// exist, later distant changes widen the last one. A result of exactly kMaxBands is merged into
// one box.
int ChangedBands(const uint32_t* now, uint32_t* shown, int w, int h, detail::PresentRect* bands) {
  int n = 0, lastRow = -1 - kBandGap;
  for (int y = 0; y < h; ++y) {
    const uint32_t* a = now + static_cast<size_t>(y) * w;
    uint32_t* b = shown + static_cast<size_t>(y) * w;
    if (std::memcmp(a, b, static_cast<size_t>(w) * 4) == 0) continue;
    int left = 0, right = w;
    while (a[left] == b[left]) ++left;
    while (a[right - 1] == b[right - 1]) --right;
    std::memcpy(b + left, a + left, static_cast<size_t>(right - left) * 4);
    if (n > 0 && y - lastRow <= kBandGap) {
      detail::PresentRect& r = bands[n - 1];
      const int x0 = std::min(r.x, left), x1 = std::max(r.x + r.w, right);
      r = detail::PresentRect{x0, r.y, x1 - x0, y + 1 - r.y};
    } else if (n < kMaxBands) {
      bands[n++] = detail::PresentRect{left, y, right - left, 1};
    } else {
      detail::PresentRect& r = bands[n - 1];
      const int x0 = std::min(r.x, left), x1 = std::max(r.x + r.w, right);
      r = detail::PresentRect{x0, r.y, x1 - x0, y + 1 - r.y};
    }
    lastRow = y;
  }
  if (n == kMaxBands) {
    // Too scattered to be worth sending apart.
    int x0 = w, x1 = 0;
    for (int i = 0; i < n; ++i) x0 = std::min(x0, bands[i].x), x1 = std::max(x1, bands[i].x + bands[i].w);
    bands[0] = detail::PresentRect{x0, bands[0].y, x1 - x0, bands[n - 1].y + bands[n - 1].h - bands[0].y};
    n = 1;
  }
  return n;
}

}  // namespace

int FlipScreen() {
  if (!g_kit.backend) return -1;
  const uint32_t* pixels = detail::BackBufferForPresent();
  const int w = BackBufferWidth(), h = BackBufferHeight();
  const size_t n = static_cast<size_t>(w) * h;
  // A back buffer nobody wrote to since the last present is that picture;
  // one that was drawn is compared with it, and only what changed is sent
  // (a frame drawn again alike not at all).
  const bool redraw = g_kit.backend->TakeRedrawRequest();
  const uint64_t generation = detail::BackBufferGeneration();
  // A null back buffer never counts as the same size.
  const bool sameSize = w == g_kit.shownW && h == g_kit.shownH && pixels;
  detail::PresentRect bands[kMaxBands];
  int count = 0;
  const int64_t start = SteadyMicros(), startCpu = ThreadCpuMicros();
  if (pixels && (redraw || !sameSize)) {
    // A full send replaces the shown copy; the band path updates it in place inside ChangedBands.
    g_kit.shownPixels.assign(pixels, pixels + n);
    bands[0] = detail::PresentRect{0, 0, w, h};
    count = 1;
  } else if (pixels && generation != g_kit.shownGeneration) {
    count = ChangedBands(pixels, g_kit.shownPixels.data(), w, h, bands);
  }
  // The generation is stored even when nothing was sent, so the next flip compares against it.
  g_kit.shownGeneration = generation;
  ++g_kit.stats.flips;
  // This branch is also taken when a drawn frame turned out equal pixel for pixel: it counts as a
  // flip but not as shown.
  if (count == 0 && !redraw && sameSize) {
    g_kit.backend->PresentUnchanged(pixels, w, h);
  } else {
    g_kit.shownW = w;
    g_kit.shownH = h;
    // Ensures Present always receives at least one band.
    if (count == 0) bands[count++] = detail::PresentRect{0, 0, w, h};
    g_kit.backend->Present(pixels, w, h, bands, count);
    ++g_kit.stats.shown;
    g_kit.stats.showUs += SteadyMicros() - start;
    g_kit.stats.showCpuUs += ThreadCpuMicros() - startCpu;
    for (int i = 0; i < count; ++i) g_kit.stats.sentPixels += static_cast<int64_t>(bands[i].w) * bands[i].h;
  }
  // The frame's end steps follow every flip, sent or not: the backend's end of frame, the frame
  // count, the input frame, the headless sound and the movies.
  g_kit.backend->EndFrame();
  ++g_kit.presents;
  detail::EndInputFrame();
  // The headless clock moves one frame per present; so does its sound.
  if (g_kit.active == BackendKind::Headless) MixHeadlessFrame();
  // Playing movies catch up with the clock for the next frame's drawing.
  detail::AdvanceMovies();
  return 0;
}

int PresentedFrames() { return g_kit.presents; }

PresentStats GetPresentStats() {
  PresentStats s = g_kit.stats;
  // The path is asked of the backend at each call; the rest are running totals.
  if (g_kit.backend) s.path = g_kit.backend->PresentPath();
  return s;
}

// The steady clock's epoch is arbitrary; only differences between readings mean anything.
int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The size set by SetScreenMode, even while a backend runs.
int ScreenWidth() { return g_kit.wishes.width; }
int ScreenHeight() { return g_kit.wishes.height; }

// The game asks before it starts the kit, so without a backend the display
// is probed directly (and never in a run that is headless by choice).
int WorkAreaHeight() {
  if (g_kit.backend) return g_kit.backend->WorkAreaHeight();
  if (g_kit.options.backend != BackendKind::Headless && (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"))) {
    // A probe that answers 0 or less falls back to the headless height.
    if (int h = detail::ProbeSdlWorkAreaHeight(); h > 0) return h;
  }
  return detail::kHeadlessWorkAreaHeight;
}

// Always returns 0. A probe that fails, or gives a non-positive size, leaves the headless desktop
// size.
int GetDesktopSize(int* width, int* height) {
  int w = detail::kHeadlessDesktopWidth, h = detail::kHeadlessDesktopHeight;
  if (g_kit.backend) {
    g_kit.backend->DesktopSize(&w, &h);
  } else if (g_kit.options.backend != BackendKind::Headless && (EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"))) {
    int pw = 0, ph = 0;
    if (detail::ProbeSdlDesktopSize(&pw, &ph) && pw > 0 && ph > 0) w = pw, h = ph;
  }
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int ListDisplayModes(std::vector<DisplayMode>* modes) {
  if (!modes) return -1;
  // The list is emptied even when there is no backend and the result is -1.
  modes->clear();
  if (!g_kit.backend) return -1;
  g_kit.backend->ListDisplayModes(modes);
  return 0;
}

int GetDisplayRefreshRate() { return g_kit.backend ? g_kit.frameRate : 0; }

int SetFrameRate(int hz) {
  // For example, 30 stays 30, while 20, 0 and 300 become 60. This keeps frameRate from ever being
  // 0.
  g_kit.frameRate = hz >= 24 && hz <= 240 ? hz : 60;
  return 0;
}

int FrameRate() { return g_kit.frameRate; }

namespace detail {
// The period is rounded to the nearest nanosecond: at 60 Hz, (1000000000 + 30) / 60 = 16666667.
int64_t FramePeriodNs() { return (1000000000LL + g_kit.frameRate / 2) / g_kit.frameRate; }
}  // namespace detail

void ShowErrorMessage(const std::string& utf8Title, const std::string& utf8Text) {
  // A title that is empty, or the program's own tag, prints only the text.
  if (utf8Title.empty() || utf8Title == "tavo") std::fprintf(stderr, "tavo: %s\n", utf8Text.c_str());
  else std::fprintf(stderr, "tavo: %s: %s\n", utf8Title.c_str(), utf8Text.c_str());
  if (g_kit.backend) g_kit.backend->ShowMessage(utf8Title, utf8Text);
}

// ---------------------------------------------------------------------------
// Input state

int GetMousePos(int* x, int* y) {
  if (x) *x = g_kit.input.mouseX;
  if (y) *y = g_kit.input.mouseY;
  return 0;
}

int SetMousePos(int x, int y) {
  // Read back at once, as a window reports the warp only with its next events.
  g_kit.input.mouseX = x;
  g_kit.input.mouseY = y;
  if (g_kit.backend) g_kit.backend->WarpPointer(x, y);
  return 0;
}

int SetGameScreenOrigin(int x, int y) {
  g_kit.originX = x;
  g_kit.originY = y;
  return 0;
}

int GetMouseButtons() { return detail::ShownButtons(); }

// Takes the first free of the kTextInputs slots; -1 when all are in use. A negative maxBytes
// becomes 0, and such a field accepts no text.
int CreateTextInput(int maxBytes, int cancelAllowed, int singleByteOnly, int digitsOnly) {
  for (int i = 0; i < detail::kTextInputs; ++i) {
    detail::TextField& f = detail::g_fields[i];
    if (f.used) continue;
    f = detail::TextField{};
    f.used = true;
    f.maxBytes = std::max(maxBytes, 0);
    f.cancelAllowed = cancelAllowed != 0;
    f.singleByteOnly = singleByteOnly != 0;
    f.digitsOnly = digitsOnly != 0;
    return i;
  }
  return -1;
}

int DeleteTextInput(int input) {
  if (input < 0 || input >= detail::kTextInputs || !detail::g_fields[input].used) return -1;
  detail::g_fields[input] = detail::TextField{};
  if (detail::g_activeField == input) {
    detail::g_activeField = -1;
    // Deleting the active field also ends the input-method session.
    if (g_kit.backend) g_kit.backend->SetTextInput(false);
  }
  return 0;
}

int DeleteAllTextInputs() {
  for (detail::TextField& f : detail::g_fields) f = detail::TextField{};
  if (detail::g_activeField >= 0 && g_kit.backend) g_kit.backend->SetTextInput(false);
  detail::g_activeField = -1;
  g_kit.input.composition.clear();
  return 0;
}

// Clears committedText but not the field's text or state. A field that was confirmed or cancelled
// stays finished, and ActiveField ignores it.
int ActivateTextInput(int input) {
  if (input < 0 || input >= detail::kTextInputs || !detail::g_fields[input].used) return -1;
  detail::g_activeField = input;
  g_kit.input.committedText.clear();
  if (g_kit.backend) g_kit.backend->SetTextInput(true);
  return 0;
}

int TextInputState(int input) {
  if (input < 0 || input >= detail::kTextInputs || !detail::g_fields[input].used) return -1;
  return detail::g_fields[input].state;
}

int GetTextInputText(int input, std::string* sjis) {
  if (input < 0 || input >= detail::kTextInputs || !detail::g_fields[input].used) return -1;
  if (sjis) *sjis = detail::g_fields[input].sjis;
  return 0;
}

int SetTextInputText(int input, const std::string& sjis) {
  if (input < 0 || input >= detail::kTextInputs || !detail::g_fields[input].used) return -1;
  detail::TextField& f = detail::g_fields[input];
  f.sjis.clear();
  // Stops at the first character that does not fit. With maxBytes 3, "A", a two-byte character and
  // "B" keep "A" and that character. The field's character rules and state are not applied here.
  for (size_t i = 0; i < sjis.size();) {
    const size_t n = detail::SjisLead(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
    if (f.sjis.size() + n > static_cast<size_t>(f.maxBytes)) break;
    f.sjis.append(sjis, i, n);
    i += n;
  }
  return 0;
}

std::string TextInputComposition() { return g_kit.input.composition; }

int GetWheelDelta() {
  // Division truncates toward zero, so a partial notch either way stays.
  int notches = g_kit.input.wheelUnits / detail::kWheelUnitsPerNotch;
  g_kit.input.wheelUnits -= notches * detail::kWheelUnitsPerNotch;
  return notches;
}

int GetKeyStates(uint8_t states[256]) {
  if (!states) return -1;
  // Uses the shown state, so a key tapped and released within one frame still reads as held for a
  // frame.
  for (int i = 0; i < 256; ++i) states[i] = detail::ShownKey(i) ? 1 : 0;
  return 0;
}

int IsKeyHeld(int scanCode) {
  if (scanCode < 0 || scanCode > 255) return 0;
  return detail::ShownKey(scanCode) ? 1 : 0;
}

int IsWindowActive() { return g_kit.input.active; }

int DroppedFileCount() { return static_cast<int>(g_kit.input.dropped.size()); }

// Takes from the back, so the most recently dropped file comes first.
int PopDroppedFile(std::string* path) {
  if (g_kit.input.dropped.empty()) return -1;
  if (path) *path = g_kit.input.dropped.back();
  g_kit.input.dropped.pop_back();
  return 0;
}

int ClearDroppedFiles() {
  g_kit.input.dropped.clear();
  return 0;
}

// ---------------------------------------------------------------------------
// Window menu. SDL offers no menu bar, so the items are only kept as state
// for the engine's bookkeeping; no backend shows them yet.

int AddMenuItem(const std::string* parentText, const std::string& itemText) {
  // Texts are unique across the whole menu, and a parent must already exist. A null or empty
  // parent puts the item at the top level.
  if (itemText.empty() || FindMenuItem(itemText)) return -1;
  std::string parent = parentText ? *parentText : std::string();
  if (!parent.empty() && !FindMenuItem(parent)) return -1;
  g_kit.menu.push_back(MenuItem{parent, itemText, true, false});
  return 0;
}

int RemoveMenuItem(const std::string& itemText) {
  for (size_t i = 0; i < g_kit.menu.size(); ++i) {
    if (g_kit.menu[i].text != itemText) continue;
    // Texts are unique, so the first match is the only one and the loop returns after it.
    g_kit.menu.erase(g_kit.menu.begin() + static_cast<long>(i));
    // Children go with their parent.
    std::erase_if(g_kit.menu, [&](const MenuItem& m) { return m.parent == itemText; });
    return 0;
  }
  return -1;
}

namespace detail {
// Disabled or unknown items cannot be chosen. The choice stays latched until MenuItemChosen reads
// it.
int ChooseMenuItem(const std::string& sjisText) {
  MenuItem* m = FindMenuItem(sjisText);
  if (!m || !m->enabled) return -1;
  m->chosen = true;
  return 0;
}
}  // namespace detail

// Reading clears the flag, so one choice answers 1 only once.
int MenuItemChosen(const std::string& itemText) {
  MenuItem* m = FindMenuItem(itemText);
  if (!m || !m->chosen) return 0;
  m->chosen = false;
  return 1;
}

int SetMenuItemEnabled(const std::string& itemText, int enabled) {
  MenuItem* m = FindMenuItem(itemText);
  if (!m) return -1;
  m->enabled = enabled != 0;
  return 0;
}

bool HasMenuItem(const std::string& itemText) { return FindMenuItem(itemText) != nullptr; }

// ---------------------------------------------------------------------------

void ResetKit() {
  // Text inputs are deleted first, while a backend may still end the input-method session. Then
  // sound and the backend stop before the whole state is replaced.
  DeleteAllTextInputs();
  CloseSoundOutput();
  if (g_kit.backend) g_kit.backend->Shutdown();
  g_kit = KitState{};
  detail::ResetImages();
}

}  // namespace kit
