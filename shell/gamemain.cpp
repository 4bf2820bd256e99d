#include "shell/gamemain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "graphics/manpu.h"
#include "graphics/mmx.h"
#include "graphics/movie_screen.h"
#include "interpreter/script.h"
#include "screens/select.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "screens/log.h"
#include "screens/config.h"
#include "screens/save.h"
#include "screens/screen_mode.h"
#include "screens/system.h"
#include "roll/roll.h"
#include "screens/seltree.h"
#include "screens/title_uniq.h"
#include "screens/view.h"
#include "state/global.h"
#include "shell/init.h"
#include "shell/main.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/win.h"

namespace {


// Until the screen composition exists the frame is an empty black screen,
// so the window and screenshots show a defined picture.
void ComposeFrame() {
  kit::SetDrawTarget(-2);
  ComposeScreen();
}

void EndClickWait() {
  if (gGamemain.waitKind == waitkind::kPageClick) ClosePage();
  gGamemain.waitKind = waitkind::kNone;
}

void StopSkip() {
  gGamemain.skipMode = 0;
  gGamemain.pendingSkip = 0;
  S(sreg::kSkip) = 0;
}

bool PointerInsideScreen() {
  return gGamemain.mouseX >= 0 && gGamemain.mouseY >= 0 && gGamemain.mouseX < gGlobal.screenWidth &&
         gGamemain.mouseY < gGlobal.screenHeight;
}

// A left click on the running script's wait.
int ClickOnWait() {
  int k = gGamemain.waitKind;
  if (k == waitkind::kNone) {
    CompleteReveal();
    return 1;
  }
  if (k == waitkind::kPageClick && gPage.revealing) {
    CompleteReveal();
    return 1;
  }
  if (k >= waitkind::kPageClick && k <= waitkind::kVoiceAndEffect) {
    EndClickWait();
    return 1;
  }
  return 0;
}

}  // namespace


void ResetGamemain() { gGamemain = GamemainState{}; }

// ---- Input ------------------------------------------------------------------

int OnButtonDown(int bits) {
  GamemainState& m = gGamemain;
  // The system menu and the right button's action come first.
  if (m.gameState >= gstate::kRunning && m.gameState <= gstate::kGallery && S(sreg::kScriptAuto) == 0 && SystemButtonsClick(bits)) return 1;
  if (m.mouseY < 0) return 0;   // over the caption
  if (m.dialogActive) {         // the confirmation panel takes it
    ConfirmClick(bits);
    return 1;
  }
  const bool movieLocked = S(kMovieLockRegister) == 1;
  if (gMovieScreen.movieState != 0 && !movieLocked) {
    gMovieScreen.movieState = 4;  // the movie closes
    return 1;
  }
  if (m.effectBusy == 1) {
    if (gMovieScreen.movie >= 0) {
      m.effectBusy = 0;
      if (!movieLocked) gMovieScreen.movieState = 4;
    }
    return 1;
  }
  if (m.effectBusy == 2) {
    // The running transition is cut short and taken off the screen: left
    // running, its old picture would go on fading over the new scene and its
    // end would clear the EffectBusy of whatever effect comes next.
    EndTransition();
    S(19) = 1;
    return 1;
  }
  if (S(sreg::kSleepFull) == 0) m.waitMs = 0;
  if ((bits & 1) && G(63) == 0) StopVoice();  // unless the voice is set to go on
  if (m.systemScreen != sysscreen::kNone) {
    if (m.systemScreen == sysscreen::kWindowHidden) {  // the hidden window comes back
      m.systemScreen = sysscreen::kNone;
      OpenWindow(500);
    }
    if (m.systemScreen == sysscreen::kDictionary) DictionaryClick(bits);
    if (m.systemScreen == sysscreen::kPanic) ClosePanicPicture();
    if (m.systemScreen == sysscreen::kSaveLoad) SaveScreenClick(bits);
    if (m.systemScreen == sysscreen::kBacklog) BacklogClick(bits);
    else if (m.systemScreen == sysscreen::kBacklogInWindow) WindowBacklogClick(bits);
    if (m.systemScreen == sysscreen::kConfig) ConfigClick(bits);
    return 1;
  }
  if (S(sreg::kScriptAuto) != 0) return 0;
  if (m.gameState == gstate::kRunning) {
    if (!PointerInsideScreen()) return 0;
    if (m.skipMode || m.pendingSkip) {
      StopSkip();
      return 1;
    }
    if (m.autoMode) {
      m.autoMode = 0;
      m.autoCountdown = 0;
      return 1;
    }
    if ((bits & 1) && ClickQuickButton()) return 1;
  }
  if (m.gameState == gstate::kNoScript || m.gameState == gstate::kRunning) {
    if (bits & 1) return ClickOnWait();
    return 0;  // the right click belongs to the system buttons
  }
  // A choice leaves the message window's buttons working: they get the click first.
  if (m.gameState == gstate::kChoice && (bits & 1) && PointerInsideScreen() && ClickQuickButton()) return 1;
  if (m.gameState == gstate::kChoice || m.gameState == gstate::kClickMap) return TakeChoice(bits & 3);
  if (m.gameState == gstate::kTitleMap) {
    TitleScreenClick(bits);
    return 1;
  }
  if (m.gameState == gstate::kRoll) {
    RollClick();
    return 1;
  }
  if (m.gameState == gstate::kGallery) {
    ViewerClick(bits & 3);
    return 1;
  }
  if (m.gameState == gstate::kSelectionTree) {
    TreeClick(bits & 3);
    return 1;
  }
  return 0;
}

int OnButtonUp(int bits) {
  if (gGamemain.systemScreen == sysscreen::kBacklog) {
    BacklogRelease(bits);
    return 1;
  }
  if (gGamemain.systemScreen == sysscreen::kDictionary) {
    DictionaryRelease(bits);
    return 1;
  }
  return 0;
}

int OnWheel(int notches) {
  GamemainState& m = gGamemain;
  if (notches == 0 || m.dialogActive) return m.dialogActive ? 1 : 0;
  if (m.gameState == gstate::kGallery && m.systemScreen == sysscreen::kNone) return ViewerWheel(notches);
  if (S(sreg::kPlayMode) == 0) return 0;
  if (m.systemScreen == sysscreen::kWindowHidden || m.systemScreen == sysscreen::kConfig || m.systemScreen == sysscreen::kSaveLoad) return 0;
  if (m.systemScreen == sysscreen::kDictionary) return DictionaryWheel(notches);
  if (m.systemScreen == sysscreen::kBacklog) {
    BacklogWheel(notches);
    return 1;
  }
  if (m.systemScreen == sysscreen::kBacklogInWindow) {
    WindowBacklogWheel(notches);
    return 1;
  }
  if (m.gameState >= gstate::kRunning && m.gameState <= gstate::kClickMap && PointerInsideScreen()) {
    if (notches < 0) {
      if (G(63) == 0) StopVoice();
      if (m.waitKind == waitkind::kPageClick && gPage.revealing) {
        CompleteReveal();
        return 1;
      }
      if (m.waitKind == waitkind::kPageClick || m.waitKind == waitkind::kLineClick) {
        EndClickWait();
        return 1;
      }
    }
    // Towards the screen, with the text all shown: back to earlier messages.
    if (notches > 0 && !gPage.revealing) return OpenBacklogByWheel();
  }
  return 0;
}

int OnKeyDown(int code) {
  GamemainState& m = gGamemain;
  if (m.dialogActive == 1) return 1;
  const int* disabled = gGlobal.config.keyDisable;
  if (SystemMenuKey(code)) return 1;
  switch (code) {
    case kit::key::kEsc:
      return OnButtonDown(2);
    case kit::key::kEnter:
    case kit::key::kKeypadEnter:
      return OnButtonDown(1);
    case kit::key::kCtrlLeft:
    case kit::key::kCtrlRight:  // skip while held
      StopVoice();
      m.skipHeld = 1;
      return 1;
    case kit::key::kBackspace:  // the backlog
      if (S(sreg::kPlayMode) == 0) return 0;
      SystemAction(3);
      return 1;
    case kit::key::kW:  // the expanded window on and off
      if (disabled[0]) return 0;
      ToggleExpandedWindow();
      return 1;
    case kit::key::kR:  // the last voice again
      if (disabled[3] || S(sreg::kPlayMode) == 0) return 0;
      SystemAction(10);
      return 1;
    case kit::key::kA:  // auto mode
      if (disabled[2] || S(sreg::kPlayMode) == 0) return 0;
      SystemAction(4);
      return 1;
    case kit::key::kS:  // quick save
      if (disabled[1] || S(sreg::kPlayMode) != 1) return 0;
      SystemAction(5);
      return 1;
    case kit::key::kL:  // quick load
      if (disabled[1]) return 0;
      SystemAction(6);
      return 1;
    case kit::key::kSpace:  // hide the window, or show it again
      if (S(sreg::kPlayMode) == 0) return 0;
      if (m.systemScreen == sysscreen::kWindowHidden) {
        m.systemScreen = sysscreen::kNone;
        OpenWindow(500);
      } else if (S(14) != 0) {
        SystemAction(2);
      }
      return 1;
    case kit::key::kUp:
      if (!disabled[4] && S(sreg::kPlayMode) != 0) return OnWheel(2);
      return 0;
    case kit::key::kDown:
      if (!disabled[4] && S(sreg::kPlayMode) != 0) return OnWheel(-2);
      return 0;
    case kit::key::kPageUp:  // back a message in the window, or start stepping back
      if (disabled[5]) return 0;
      if (m.systemScreen == sysscreen::kBacklogInWindow) {
        WindowBacklogWheel(2);
        return 1;
      }
      if (m.systemScreen == sysscreen::kNone && m.gameState >= gstate::kRunning && m.gameState <= gstate::kClickMap) {
        OpenWindowBacklog();
        return 1;
      }
      return 0;
    case kit::key::kPageDown:  // forward again
      if (disabled[5] || m.systemScreen != sysscreen::kBacklogInWindow) return 0;
      WindowBacklogWheel(-2);
      return 1;
  }
  return 0;
}

int OnKeyUp(int code) {
  if (code == kit::key::kCtrlLeft || code == kit::key::kCtrlRight) gGamemain.skipHeld = 0;
  return 0;
}

void RunDroppedScript(const char* utf8Path) {
  std::string path = utf8Path;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos) path = path.substr(slash + 1);
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot > 0) path = path.substr(0, dot);
  std::string name;
  if (!kit::Utf8ToSjis(path, &name)) return;  // no script can have such a name
  ResetToScript();
  gGamemain.gameState = gstate::kRunning;
  gScript.callDepth = 0;
  gScript.blockDepth = 0;
  gScript.skipFlag = 0;
  JumpToScript(name, 0);
  RestoreSpritePresets();
}

int HandleInput() {
  GamemainState& m = gGamemain;
  if (kit::DroppedFileCount() > 0) {
    std::string path;
    if (kit::PopDroppedFile(&path) == 0) RunDroppedScript(path.c_str());
    kit::ClearDroppedFiles();
    return 1;
  }
  if (!kit::IsWindowActive()) return 0;

  // The window menu: of its items only "標準サイズ" needs no screen of its
  // own; it does not consume the input.
  static const std::string kStandardSize = kit::Sjis("標準サイズ");
  static const std::string kMenuCommands[] = {"Save", "Load", "Conf", "Exit", "To Desktop",
                                              kit::Sjis("回想終了"), "To Title", "Expand"};
  if (gGlobal.screenModeSetting == 0) {
    for (const std::string& item : kMenuCommands) {
      if (kit::MenuItemChosen(item) && WindowMenuCommand(item)) return 1;
    }
  }
  if (gGlobal.screenModeSetting == 0 && kit::MenuItemChosen(kStandardSize)) StandardWindowSize();

  // Window size: the player may resize the window; the settings decide
  // whether the new scale is kept.
  double scale = kit::GetWindowScale();
  if (scale != gMain.defaultWindowScale && gGlobal.screenModeSetting == 2) {
    SetScreenModeKind(0);
    scale = kit::GetWindowScale();
  }
  if (scale != gMain.defaultWindowScale) {
    int mode = gGlobal.windowSizeMode;
    if (mode == 0 || (mode == 2 && scale >= 1.0)) {
      gMain.defaultWindowScale = scale;
      if (scale != 1.0 && !kit::HasMenuItem(kStandardSize)) kit::AddMenuItem(nullptr, kStandardSize);
    } else {
      kit::SetWindowScale(gMain.defaultWindowScale, -1.0);
    }
  }

  int x = 0, y = 0;
  kit::GetMousePos(&x, &y);
  // Game-screen pixels: the padding of full screen and the expanded window
  // lies before the origin.
  x -= gMakescr.screenOriginX;
  y -= gMakescr.screenOriginY;
  if (x != m.mouseX || y != m.mouseY || gMain.frameCount % 8 == 0) {
    m.mouseX = x;
    m.mouseY = y;
    if (m.dialogActive) ConfirmHitTest();
    else if (m.systemScreen == sysscreen::kSaveLoad) SaveScreenHitTest();
    else if (m.systemScreen == sysscreen::kBacklog) BacklogHitTest();
    else if (m.systemScreen == sysscreen::kDictionary) DictionaryHover();
    else if (m.systemScreen == sysscreen::kNone) {
      UpdateChoiceHover();
      if (m.gameState == gstate::kTitleMap) TitleScreenHover();
      if (m.gameState == gstate::kGallery) ViewerHitTest();
      if (m.gameState == gstate::kSelectionTree) TreeHitTest();
    }
  }
  // The configuration screen also counts its click lock and follows a
  // dragged bar every frame.
  if (m.systemScreen == sysscreen::kConfig && !m.dialogActive) ConfigHitTest();
  UpdateQuickButtons();
  UpdateSystemMenu();

  int buttons = kit::GetMouseButtons() & 3;
  if (buttons != m.buttons) {
    m.previousButtons = m.buttons;
    m.buttons = buttons;
    int pressed = buttons & ~m.previousButtons;
    int released = m.previousButtons & ~buttons;
    int consumed = pressed ? OnButtonDown(pressed) : 0;
    if (!consumed && released) consumed = OnButtonUp(released);
    if (consumed) return 1;
  }

  int wheel = kit::GetWheelDelta();
  if (wheel != 0 && OnWheel(wheel)) return 1;

  int now = m.keyBuffer ^ 1;
  kit::GetKeyStates(m.keys[now]);
  const uint8_t* before = m.keys[m.keyBuffer];
  m.keyBuffer = now;
  for (int k = 0; k < 256; ++k) {
    bool held = m.keys[now][k] != 0;
    if (held == (before[k] != 0)) continue;
    if (held ? OnKeyDown(k) : OnKeyUp(k)) return 1;
  }
  return 0;
}

// ---- State work ------------------------------------------------------------

namespace {

// The engine's CPU time the steps of this frame have used, read cheaply: a
// thread's CPU time never runs ahead of the wall clock, so the CPU clock
// (a system call) is asked only when the wall clock says the budget could
// have been reached since it was last asked.
struct StepClock {
  int64_t cpuStart = kit::EngineCpuMicros();
  int64_t wallAsked = kit::SteadyMicros();
  int64_t cpuUsed = 0;  // as last asked

  bool Used(int64_t budgetUs) {
    const int64_t wall = kit::SteadyMicros();
    if (cpuUsed + (wall - wallAsked) < budgetUs) return false;
    cpuUsed = kit::EngineCpuMicros() - cpuStart;
    wallAsked = wall;
    return cpuUsed >= budgetUs;
  }
  int64_t Total() { return kit::EngineCpuMicros() - cpuStart; }
};

// The step that ran last is in a script that has not waited for
// kLoopReportMs: it is named once, and the game goes on a share a frame.
void NoteScriptLoop(bool cut) {
  GamemainState& m = gGamemain;
  if (!cut) {
    m.loopingSinceMs = -1;
    m.loopReported = 0;
    return;
  }
  if (m.loopingSinceMs < 0) m.loopingSinceMs = gMain.frameStartMs;
  if (m.loopReported || gMain.frameStartMs - m.loopingSinceMs < kLoopReportMs) return;
  m.loopReported = 1;
  const int k = gScript.runningSlot >= 0 && gScript.runningSlot < 4 ? gScript.runningSlot : 0;
  std::fprintf(stderr,
               "tavo: the script %s has run for %d s without waiting (now at line %d): it may loop for ever; "
               "the game goes on a little of it each frame\n",
               kit::SjisToUtf8(gScript.slots[k].name).c_str(), kLoopReportMs / 1000, gScript.currentLine[k] + 1);
}

}  // namespace

StepStats gStepStats;

void RunScriptFrame() {
  GamemainState& m = gGamemain;
  if (SkipActive() && (m.waitKind == waitkind::kPageClick || m.waitKind == waitkind::kLineClick)) EndClickWait();
  if (m.waitKind != waitkind::kNone) NoteScriptLoop(false);
  switch (m.waitKind) {
    case waitkind::kNone: {
      StepClock clock;
      m.stepWork = 0;
      bool cut = false;
      for (int steps = 1;; ++steps) {
        int yielded = InterpreterStep(0);
        if (m.gameState != gstate::kRunning) break;
        const int64_t budgetMs = steps + m.stepWork >= kStepWorkBeforeCpuClock ? kStepShareMs : kMaxStepCpuMs;
        if (steps >= kMaxStepsPerFrame || clock.Used(budgetMs * 1000)) {
          cut = true;
          break;
        }
        if (m.forcedSteps > 0) {
          m.forcedSteps -= 1;
          m.stopAfterStep = 0;
          continue;
        }
        if (S(sreg::kExtraSteps) > 0) {
          S(sreg::kExtraSteps) -= 1;
          m.stopAfterStep = 0;
          continue;
        }
        if (m.stopAfterStep) {
          m.stopAfterStep = 0;
          m.forcedSteps = 0;
          break;
        }
        if (m.effectBusy) break;
        if (yielded) break;
        if (kit::NowMs() > gMain.frameStartMs + 12) {
          cut = true;
          break;
        }
      }
      gStepStats.framesStepped += 1;
      if (cut) gStepStats.framesCut += 1;
      gStepStats.longestCpuUs = std::max(gStepStats.longestCpuUs, clock.Total());
      NoteScriptLoop(cut);
      break;
    }
    case waitkind::kPageClick:
    case waitkind::kLineClick:
      // Auto mode: not while text appears, and at least until the voice has ended.
      if (m.autoMode && m.autoCountdown != 0 && !gPage.revealing) {
        m.autoCountdown -= 1;
        if (m.autoCountdown == 0 && IsVoicePlaying()) m.autoCountdown = 1;
        if (m.autoCountdown == 0) EndClickWait();
      }
      break;
    case waitkind::kVoice:
      if (!IsVoicePlaying()) m.waitKind = waitkind::kNone;
      break;
    case waitkind::kEffect:
      if (!IsEffectPlaying()) m.waitKind = waitkind::kNone;
      break;
    case waitkind::kVoiceAndEffect:
      if (!IsVoicePlaying() && !IsEffectPlaying()) m.waitKind = waitkind::kNone;
      break;
    default:
      break;
  }
}

void RunFrame() {
  GamemainState& m = gGamemain;
  if (HandleInput() == 1) {
    ComposeFrame();
    return;
  }
  UpdateSound();
  if (m.dialogActive) ConfirmFrame();
  if (m.waitMs != 0) {
    m.waitMs -= 16 + 16 * gMain.frameSkip;
    if (m.waitMs < 0) m.waitMs = 0;
    ComposeFrame();
    return;
  }
  if (m.effectBusy || m.dialogActive) {
    ComposeFrame();
    return;
  }
  m.previousSystemScreen = m.systemScreen;
  if (m.systemScreen == sysscreen::kDictionary) DictionaryFrame();
  if (m.systemScreen == sysscreen::kBacklog) BacklogFrame();
  if (m.systemScreen != sysscreen::kNone && m.systemScreen != sysscreen::kPanic) {
    ComposeFrame();
    return;
  }
  const int state = m.gameState;
  if (state == gstate::kRunning) RunScriptFrame();
  if (state == gstate::kTitleMap) TitleScreenFrame();
  if (state == gstate::kGallery) ViewerFrame();
  if (state == gstate::kRoll) {
    if (RollStepDue()) InterpreterStep(0);
    AdvanceRoll();
  }
  if (m.gameState == gstate::kRunning || m.gameState == gstate::kChoice) StepMangaSymbols();  // the post-step effects
  ComposeFrame();
}

int RunEffectFrame() {
  gMain.frameStartMs = kit::NowMs();
  HandleInput();
  UpdateSound();
  ComposeFrame();
  gMain.frameSkip = ComputeFrameSkip(kit::NowMs() - gMain.frameStartMs);
  kit::FlipScreen();
  return gMain.frameSkip;
}

int PresentEffectFrame() {
  UpdateSound();
  gMain.frameSkip = ComputeFrameSkip(kit::NowMs() - gMain.frameStartMs);
  kit::FlipScreen();
  return gMain.frameSkip;
}

void ResetToScript() {
  GamemainState& m = gGamemain;
  if (gConfirm.type != 0) CloseConfirm();
  CloseSystemMenu();
  CloseSaveScreen();
  DismissConfigScreen();
  ClosePanicPicture();
  CloseMonsterDictionary();
  CloseAnyBacklog();
  CloseViewer();
  CloseSelectionTree();
  m.systemScreen = sysscreen::kNone;
  m.dialogActive = 0;
  m.waitMs = 0;
  // The scene goes: its layers, manga symbols, and a transition still
  // running with its capture.
  ClearPictureLayers();
  ClearMangaSymbol(-1);
  EndTransition();
  gScript.messageText.clear();
  gScript.speakerName.clear();
  gScript.speakerPreset = -1;
  SetSpeakerName(std::string(), 0);
  StopVoice();
  StopEffect();
  PlayMusic(0);
  StopLoopEffect(0);
  if (S(sreg::kPlayMode) == 2) S(sreg::kPlayMode) = 0;
  ReleaseChoiceImages();
  CloseTitleScreen();
  const bool rolled = m.gameState == gstate::kRoll;
  ResetRoll();
  m.gameState = gstate::kRunning;
  if (rolled) UpdateMenuItems(0);
  m.waitKind = waitkind::kNone;
  ClosePage();
}
