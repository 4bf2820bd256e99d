// Headless runs: no window, no audio device, a virtual clock that moves one
// frame of the frame clock per present, input from a script and screenshots on request.
// The same script gives the same run, frame for frame.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/backend.h"
#include "platform/input_script.h"
#include "platform/kit.h"
#include "platform/kit_internal.h"
#include "platform/text_codec.h"

namespace kit::detail {

namespace {

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(std::string scriptPath, std::string baseDir)
      : scriptPath_(std::move(scriptPath)), baseDir_(std::move(baseDir)) {}

  int Start(const WindowWishes& wishes, std::string* error) override {
    scale_ = wishes.scale;
    drawW_ = wishes.width;
    drawH_ = wishes.height;
    windowed_ = wishes.windowed;
    fullW_ = wishes.fullW;
    fullH_ = wishes.fullH;
    scaling_ = wishes.scaling;
    std::vector<InputEvent> all;
    if (!scriptPath_.empty() && !LoadInputScript(scriptPath_, &all)) {
      *error = "cannot read input script " + scriptPath_;
      return -1;
    }
    // Screenshots wait for their frame's present; the rest act when their
    // frame begins.
    for (InputEvent& ev : all) {
      // The engine runs inside the game folder; paths in the script mean
      // what they meant where the user typed the command.
      bool path = ev.verb == InputVerb::Screenshot || ev.verb == InputVerb::Drop;
      if (path && !baseDir_.empty() && !ev.text.empty() && ev.text[0] != '/') ev.text = baseDir_ + "/" + ev.text;
      (ev.verb == InputVerb::Screenshot ? shots_ : events_).push_back(std::move(ev));
    }
    ApplyDueEvents();
    return 0;
  }

  void Shutdown() override {}

  // 31-bit like the real clock; whole milliseconds of the frames shown.
  int NowMs() override { return static_cast<int>((virtualNs_ / 1000000) & 0x7FFFFFFF); }

  void Pump() override { ApplyDueEvents(); }

  void Present(const uint32_t* pixels, int width, int height, const PresentRect*, int) override {
    for (; nextShot_ < shots_.size() && shots_[nextShot_].frame <= presents_; ++nextShot_) {
      const std::string& path = shots_[nextShot_].text;
      if (shots_[nextShot_].frame == presents_ && !WritePng(path, pixels, width, height, false)) {
        std::fprintf(stderr, "tavo: cannot write screenshot %s\n", path.c_str());
      }
    }
    ++presents_;
    virtualNs_ += FramePeriodNs();
    ApplyDueEvents();
  }

  void ScreenSizeChanged(int width, int height) override {
    drawW_ = width;
    drawH_ = height;
  }
  void SetTitle(const std::string&) override {}
  void SetResizable(bool) override {}
  void SetScale(double scaleX, double) override { scale_ = scaleX; }
  double Scale() override { return scale_; }
  // The pretend display offers its one mode; anything else is refused as a
  // real display refuses a mode it does not have.
  int SetWindowed(bool windowed) override {
    if (!windowed && fullW_ != 0 && (fullW_ != kHeadlessDesktopWidth || fullH_ != kHeadlessDesktopHeight)) return -1;
    windowed_ = windowed;
    return 0;
  }
  int WorkAreaHeight() override { return kHeadlessWorkAreaHeight; }
  void DesktopSize(int* width, int* height) override {
    *width = kHeadlessDesktopWidth;
    *height = kHeadlessDesktopHeight;
  }
  void ListDisplayModes(std::vector<DisplayMode>* modes) override {
    modes->push_back(DisplayMode{kHeadlessDesktopWidth, kHeadlessDesktopHeight, 32, 0});
  }
  // Nothing to measure: the engine takes its default.
  int RefreshRate() override { return 0; }
  void SetFullScreenResolution(int width, int height) override {
    fullW_ = width;
    fullH_ = height;
  }
  void SetBorderless(bool) override {}
  void SetPosition(int, int) override {}
  void SetScaling(int scaling) override { scaling_ = scaling; }
  PresentRect CurrentPresentRect(int* outW, int* outH) override {
    if (windowed_) {
      *outW = std::max(1, static_cast<int>(std::lround(drawW_ * scale_)));
      *outH = std::max(1, static_cast<int>(std::lround(drawH_ * scale_)));
    } else {
      *outW = kHeadlessDesktopWidth;
      *outH = kHeadlessDesktopHeight;
    }
    return FitPresentRect(*outW, *outH, drawW_, drawH_, scaling_);
  }
  void ShowMessage(const std::string&, const std::string&) override {}

 private:
  // Applies every event whose frame has begun: frame F begins once F
  // frames have been presented.
  void ApplyDueEvents() {
    InputState& in = Input();
    for (; nextEvent_ < events_.size() && events_[nextEvent_].frame <= presents_; ++nextEvent_) {
      const InputEvent& ev = events_[nextEvent_];
      switch (ev.verb) {
        case InputVerb::Move: {
          int ox = 0, oy = 0;
          GameScreenOrigin(&ox, &oy);
          in.mouseX = ev.x + ox;
          in.mouseY = ev.y + oy;
          break;
        }
        case InputVerb::Down: PressButton(ev.x); break;
        case InputVerb::Up: ReleaseButton(ev.x); break;
        case InputVerb::Wheel: in.wheelUnits += ev.y; break;
        case InputVerb::KeyDown: PressKey(ev.x); break;
        case InputVerb::KeyUp: ReleaseKey(ev.x); break;
        case InputVerb::Drop: in.dropped.push_back(ev.text); break;
        case InputVerb::Text: CommitText(ev.text); break;
        case InputVerb::Compose: SetComposition(ev.text); break;
        case InputVerb::Menu: ChooseMenuItem(Sjis(ev.text)); break;
        case InputVerb::Quit: in.quit = true; break;
        default: break;  // screenshots are kept apart; shorthands were expanded on loading
      }
    }
  }

  std::string scriptPath_;
  std::string baseDir_;
  std::vector<InputEvent> events_;
  std::vector<InputEvent> shots_;
  size_t nextEvent_ = 0;
  size_t nextShot_ = 0;
  int presents_ = 0;
  int64_t virtualNs_ = 0;
  double scale_ = 1.0;
  int drawW_ = 640, drawH_ = 480;
  bool windowed_ = true;
  int fullW_ = 0, fullH_ = 0;
  int scaling_ = ScaleSmooth;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend(const std::string& inputScript, const std::string& baseDir) {
  return std::make_unique<HeadlessBackend>(inputScript, baseDir);
}

}  // namespace kit::detail
