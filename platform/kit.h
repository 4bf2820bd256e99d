// The kit: the engine's only door to the machine. Window and screen, clock,
// input state, soft images and drawing into the 32-bit back buffer,
// screenshots. Sound, movies and fonts live in their own kit headers.
//
// Handles are 32-bit integers, -1 for none. Results follow the engine's
// convention: 0 success, -1 failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// ---------------------------------------------------------------------------
// Backend choice and start-up options (set before StartKit).

enum class BackendKind { Auto, Sdl, Headless };

struct KitOptions {
  BackendKind backend = BackendKind::Auto;
  // Headless: scripted input file ("" = none), format in input_script.h.
  // Frame F's events take effect once F frames have been presented (frame
  // 0's at StartKit), so what the game reads during frame F includes them;
  // "screenshot" is written by the FlipScreen that presents frame F.
  std::string inputScript;
  // Folder that relative "screenshot" and "drop" paths of the input script
  // are taken from (where the user started the engine); "" = as given.
  std::string inputBaseDir;
  // -1 as the game says, 0 window, 1 full screen: the mode StartKit opens
  // with; later SetWindowedMode calls still switch.
  int fullscreenOverride = -1;
  // Headless: everything the mixer renders is also written to this WAV
  // file (16-bit stereo, 44100 Hz) once the sound output is opened; "" none.
  std::string audioOut;
};

// Chooses the backend. Auto picks sdl when a display is reachable and
// headless otherwise (and says so once on stderr). Call before StartKit.
void ConfigureKit(const KitOptions& options);
// Which backend StartKit brought up (valid after StartKit).
BackendKind ActiveBackend();
bool IsHeadless();

// ---------------------------------------------------------------------------
// Screen and window (before StartKit these only record the wish).

int SetScreenMode(int width, int height, int bitsPerPixel, int refreshHz);
int SetDrawTarget(int target);               // -2 back buffer, else a render target image
int SetWindowResizable(int resizable, int keepAspect);
int SetWindowIcon(int resourceNumber);
int SetWindowScale(double scaleX, double scaleY);  // scaleY -1.0: same as scaleX
double GetWindowScale();
int SetWindowedMode(int windowed);           // 1 window, 0 full screen; -1 refused
int SetWindowTitle(const std::string& utf8Title);
int SetArchiveExtension(const std::string& extension);
const std::string& ArchiveExtension();       // for the file layer; "" = default
int SetKitLogEnabled(int enabled);
int SetAllowSecondInstance(int allow);
int SetKitOption(int option, int value);     // options whose effect lies inside the kit

int StartKit();                              // -1 on failure
int ShutdownKit();
// 31-bit millisecond clock. Headless: the frames presented times the frame
// period, so it moves only when a frame is presented.
int NowMs();
// The engine's own frame clock: a frame starts every 1/hz s whatever the
// renderer or the display does (a present never paces the game). 24 to
// 240 Hz; anything else is taken as 60. SetScreenMode's rate sets it too.
int SetFrameRate(int hz);
int FrameRate();
// The CPU time the calling thread has used, in microseconds: the engine's
// own work, whatever the backend (the headless clock stands still within a
// frame) and however busy the machine is (other processes do not count).
int64_t EngineCpuMicros();
int PumpMessages();                          // -1 when the window was closed or quit asked
// Ends a frame: presents the back buffer, then waits out the rest of the
// frame. A back buffer equal to the one last shown is not sent to the
// window again unless the window asked to be redrawn (exposed, resized,
// mode changed); the clock and the frame count move all the same.
int FlipScreen();
int ScreenWidth();
int ScreenHeight();
// Desktop work-area height of the primary screen, in pixels; also before
// StartKit. Headless runs, and runs without a display, answer 1080.
int WorkAreaHeight();
// The display the window is on (the primary one before StartKit), in its
// pixels. Headless runs have a 1920 x 1080 display that offers one mode.
int GetDesktopSize(int* width, int* height);
struct DisplayMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  int refreshHz = 0;  // 0 unknown
};
// The display modes the platform lists, in its order.
int ListDisplayModes(std::vector<DisplayMode>* modes);
// The refresh rate the game sees: the rate of the engine's frame clock,
// since its frames, not the display's, are what durations count. 0 before
// StartKit.
int GetDisplayRefreshRate();
// The display mode the next switch to full screen asks for; 0 x 0 takes
// the desktop as it is. SetWindowedMode(0) answers -1 when the platform
// refuses the mode or full screen itself.
int SetFullScreenResolution(int width, int height);
int SetWindowStyle(int style);               // 0 framed, 2 borderless
int SetWindowPosition(int x, int y);         // desktop pixels
int ShowMouseCursor(int show);
// How the drawing screen is scaled to the window or display: smooth fills
// it with the aspect kept (whole-pixel enlargement first, then filtered, so
// the picture stays sharp), integer takes the largest whole multiple that
// fits. Bars are black either way.
enum ScreenScaling { ScaleSmooth = 0, ScaleInteger = 1 };
int SetScreenScaling(int scaling);
// Where the drawing screen is shown, in output pixels (the window's, or
// the display's in full screen); outW and outH get the output's size.
int GetPresentRect(int* x, int* y, int* w, int* h, int* outW = nullptr, int* outH = nullptr);
// Shows a message to the user: stderr always, and a message box in a window.
void ShowErrorMessage(const std::string& utf8Title, const std::string& utf8Text);

// ---------------------------------------------------------------------------
// Input state. Key numbers are the scan codes the game logic uses
// (Esc 1, Enter 28, left Ctrl 29, Space 57, Up 200, Down 208, ...).

int GetMousePos(int* x, int* y);             // drawing-area pixels
// Where the game screen lies in the drawing screen (the padding of full
// screen and the expanded window): scripted input speaks game-screen
// pixels and lands there.
int SetGameScreenOrigin(int x, int y);
int SetMousePos(int x, int y);               // moves the pointer there
int GetMouseButtons();                       // bit 0 left, 1 right, 2 middle
int GetWheelDelta();                         // whole notches since the last call
int GetKeyStates(uint8_t states[256]);       // non-zero while held
int IsKeyHeld(int scanCode);

// The scan codes the engine acts on (the backends map their keys to these).
namespace key {
constexpr int kEsc = 1;
constexpr int kBackspace = 14;
constexpr int kW = 17;
constexpr int kR = 19;
constexpr int kEnter = 28;
constexpr int kCtrlLeft = 29;
constexpr int kA = 30;
constexpr int kS = 31;
constexpr int kL = 38;
constexpr int kShiftLeft = 42;
constexpr int kSpace = 57;
constexpr int kF10 = 68;            // opens the menu bar in a window
constexpr int kKeypadEnter = 156;
constexpr int kCtrlRight = 157;
constexpr int kUp = 200;
constexpr int kPageUp = 201;
constexpr int kDown = 208;
constexpr int kPageDown = 209;
}  // namespace key
int IsWindowActive();
int DroppedFileCount();
int PopDroppedFile(std::string* path);       // most recent first, on-disk (UTF-8) path; -1 when none
int ClearDroppedFiles();

// Keyboard text entry with the input method. A field holds Shift-JIS text
// of at most maxBytes bytes (whole characters); the active field takes the
// text the input method commits, Backspace removes its last character,
// Enter confirms it and Escape cancels it (when cancelAllowed).
int CreateTextInput(int maxBytes, int cancelAllowed, int singleByteOnly, int digitsOnly);
int DeleteTextInput(int input);
int DeleteAllTextInputs();                   // and ends the input-method session
int ActivateTextInput(int input);
// 0 typing, 1 confirmed with Enter, 2 cancelled with Escape, -1 invalid.
int TextInputState(int input);
int GetTextInputText(int input, std::string* sjis);
// Puts Shift-JIS text in the field in place of its own, cut to the field's
// length at a whole character.
int SetTextInputText(int input, const std::string& sjis);
// The input method's uncommitted text (UTF-8), empty when none.
std::string TextInputComposition();

// Window menu, by item text (Shift-JIS as the game names it). The items are
// kept as state; no backend shows a menu yet, so none is ever chosen.
int AddMenuItem(const std::string* parentText, const std::string& itemText);
int RemoveMenuItem(const std::string& itemText);
int MenuItemChosen(const std::string& itemText);  // 1 once per choice
int SetMenuItemEnabled(const std::string& itemText, int enabled);
bool HasMenuItem(const std::string& itemText);

// ---------------------------------------------------------------------------
// Soft images: pixel buffers in main memory, B G R A bytes (0xAARRGGBB),
// rows from the top, pitch = width. Kit images: drawable copies.

int CreateSoftImage(int width, int height);
// Opaque: the alpha byte is ignored; every read of a pixel (kit images made
// from it, copies out of it) sees alpha 255.
int CreateOpaqueSoftImage(int width, int height);
// One byte per pixel through a 256-entry palette of 0xAARRGGBB colours,
// all 0 at first. SoftImagePixels answers nullptr for these.
int CreatePaletteSoftImage(int width, int height);
int DeleteSoftImage(int softImage);
uint32_t* SoftImagePixels(int softImage);    // nullptr for a bad handle
uint8_t* SoftImageIndices(int softImage);    // palette images only, else nullptr
int SetSoftImagePalette(int softImage, int index, uint32_t colour);
int GetSoftImageSize(int softImage, int* width, int* height);
// Copies a rectangle between soft images without blending, converting the
// format: an opaque or palette source reads as its 32-bit colours with the
// alpha they imply, an opaque destination gets alpha 255. The rectangle is
// clipped to both images; a palette destination is refused (-1). The same
// image on both sides is allowed.
int CopySoftImageRect(int srcX, int srcY, int width, int height, int srcSoft,
                      int dstX, int dstY, int dstSoft);

int CreateImageFromSoftImage(int softImage); // kit image with a copy of the pixels
int CreateImage(int width, int height);      // blank (transparent) kit image
// A kit image to draw into (SetDrawTarget): clear when withAlpha, else
// opaque black.
int CreateRenderTarget(int width, int height, int withAlpha);
// Copies the back buffer's x1 <= x < x2, y1 <= y < y2 (whatever the draw
// target) into image, its top left at the image's (0, 0); clipped to both.
// -1 for a bad image or an empty rectangle.
int CaptureScreenToImage(int x1, int y1, int x2, int y2, int image);
// A grey-level rule image for DrawBlendImage: a kit image whose pixels are
// opaque greys, the level being (77 r + 150 g + 29 b) >> 8 of each source
// colour (so a grey or a palette entry (i, i, i, i) keeps its level i).
int BlendImageFromSoftImage(int softImage);
int DeleteImage(int image, int keepSoft = 0);
int DeleteAllImages();                      // every kit image; soft images stay
int GetImageSize(int image, int* width, int* height);
uint32_t* ImagePixels(int image);            // direct access; nullptr for a bad handle
int UpdateImageFromSoftImage(int image, int softImage);

// Drawing into the current draw target (the back buffer by default).
enum BlendMode { BlendNone = 0, BlendAlpha = 1, BlendAdd = 2, BlendSub = 3, BlendMul = 4 };
// DrawImage, per channel, with a = weight of the source pixel:
//   BlendNone   useAlpha 0: copy; useAlpha 1: as BlendAlpha with param 255
//   BlendAlpha  a = (useAlpha ? srcAlpha : 255) * param / 255 (rounded down),
//               onto the back buffer (opaque): c = (src*a + dst*(255-a) + 127) / 255;
//               onto an image: alpha = a + dstA*(255-a)/255 and the colours
//               weighed by a and dstA*(255-a)/255, divided by that alpha
//   BlendAdd    c = min(dst + src*a/255, 255)
//   BlendSub    c = max(dst - src*a/255, 0)
//   BlendMul    c = dst * (src*a + 255*(255-a)) / 255 / 255
// Add, Sub and Mul keep the destination's alpha. The back buffer stays
// opaque: copies into it get alpha 255.
int SetBlendMode(int mode, int param);       // param 0..255 (clamped); -1 for an unknown mode
int ClearDrawTarget();                       // opaque black
int DrawImage(int x, int y, int image, int useAlpha);
// The rectangle (srcX, srcY, width, height) of the image at (x, y); the part
// outside the image is left out without moving the rest. mirror flips it
// left to right within the rectangle.
int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height, int image, int useAlpha,
                  int mirror);
// The whole image scaled into x1 <= x < x2, y1 <= y < y2, nearest pixel:
// destination column i samples source column (2 i + 1) * srcW / (2 * (x2 - x1)),
// rows alike. An empty or inverted rectangle draws nothing.
int DrawImageStretched(int x1, int y1, int x2, int y2, int image, int useAlpha);
// The image scaled by scale and turned by angle radians (clockwise on the
// screen) about its point (centreX, centreY), which lands on (x, y); nearest
// pixel, sampled at pixel centres. mirror flips the picture left to right
// before it is turned. A scale of 0 or less draws nothing.
int DrawImageRotoZoom(int x, int y, int centreX, int centreY, double scale, double angle, int image,
                      int useAlpha, int mirror);
// The image at (x, y) through a rule image (BlendImageFromSoftImage), laid
// from the image's top left and repeated if smaller. A pixel of rule level v
// is covered by clamp((v - t) * 255 / borderRange, 0, 255) / 255, where
// t = border * (255 + borderRange) / 255 - borderRange: border 0 draws all
// of the image, 255 none of it, and as border rises pixels vanish in order
// of increasing level over a soft edge borderRange levels wide (1: hard).
// The coverage multiplies the usual weight of DrawImage. -1 when either
// image is missing.
int DrawBlendImage(int x, int y, int image, int useAlpha, int blendImage, int border, int borderRange);
// Tints everything drawn after it: each source channel times value / 255
// (rounded down). 255, 255, 255 draws pictures as they are.
int SetDrawBrightness(int red, int green, int blue);
// The box covers x1 <= x < x2, y1 <= y < y2 (outline: its border pixels);
// color is 0x00RRGGBB, its top byte ignored; blended as DrawImage with
// useAlpha 0.
int DrawBox(int x1, int y1, int x2, int y2, uint32_t color, int fill);

// The back buffer itself (the game's size; B G R A).
uint32_t* BackBufferPixels();
// A composition of the back buffer between these two is drawn only when it
// differs from the last one drawn (same draws of the same images in the
// same states); EndComposeRecord says whether the back buffer was drawn.
void BeginComposeRecord();
bool EndComposeRecord();
int BackBufferWidth();
int BackBufferHeight();

// ---------------------------------------------------------------------------
// PNG files (libpng). Pixels are B G R A rows of width.

// The one wrapper of libpng: every PNG read or written goes through these.

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, bool withAlpha);
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);
bool DecodePng(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width, int* height);
// As DecodePng: 0 decoded, -1 not a readable PNG, kOverBudget (budget.h)
// when the header asks for more than the picture budget; then *width and
// *height hold the header's size and no pixels were allocated.
int DecodePngWithinBudget(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width, int* height);
// The PNG file bytes of B G R A pixels (RGBA in the file, or RGB without
// alpha). False when libpng refuses.
bool EncodePng(const uint32_t* pixels, int width, int height, bool withAlpha, std::vector<uint8_t>* out);
// Writes the current back buffer (opaque).
bool SaveScreenshot(const std::string& path);

// Headless runs: the scripted input may ask for screenshots; the kit writes
// them when the frame they name is presented. Returns the frame counter of
// the virtual clock (presents so far).
int PresentedFrames();

// Frames ended by FlipScreen, frames actually sent to the window, and the
// time spent sending them (microseconds, not counting the frame wait).
struct PresentStats {
  int64_t flips = 0;
  int64_t shown = 0;
  int64_t showUs = 0;
  int64_t showCpuUs = 0;   // this thread's CPU time in the presents
  int64_t sentPixels = 0;  // changed pixels sent to the window
  std::string path;        // how frames reach the window ("" headless)
};
PresentStats GetPresentStats();
// A monotonic clock in microseconds for measuring work (never virtual).
int64_t SteadyMicros();

// Reset all kit state (tests).
void ResetKit();

}  // namespace kit
