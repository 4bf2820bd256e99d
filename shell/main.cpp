/*
 * Runs the engine from the command line. EngineMain parses the options with ParseCommandLine and
 * hands them to RunEngine. RunEngine makes the given paths absolute, changes into the game folder,
 * takes the instance lock, configures and starts the kit, runs the start-up sequence and then one
 * RunFrame per loop turn until a quit request, the --frames limit or a failed message pump. After
 * the loop it prints statistics, writes the screenshot, the state dump and the system data, and
 * shuts the kit down. Once the lock is taken, every exit path releases it.
 */
#include "shell/main.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/system.h"
#include "platform/text_codec.h"
#include "graphics/makescr.h"
#include "interpreter/debug.h"
#include "interpreter/script.h"
#include "platform/fs.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "shell/init.h"
#include "screens/save.h"
#include "screens/screen_mode.h"
#include "screens/sysmenu.h"


namespace {

// An empty path stays empty, so later "was it given" checks still hold; if the path cannot be made
// absolute, it is returned as given.
std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

// Accepts only a whole decimal string from 0 to 0x7FFFFFFF: "" fails because nothing was read,
// "12x" fails because the end is not the terminator, and "-1" fails on the range.
bool ParseInt(const char* text, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 0x7FFFFFFF) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

std::string UsageText() {
  return "usage: tavo [options] [GAME_DIR]\n"
         "Plays the TAVO game in GAME_DIR (default: the current directory).\n"
         "\n"
         "  --headless           no window and no audio device; a virtual 60 Hz clock\n"
         "  --frames N           stop after N frames\n"
         "  --input FILE         scripted input, one event per line: FRAME VERB ARGS\n"
         "  --screenshot FILE    write the last frame as PNG at exit\n"
         "  --config-dir DIR     folder of the settings store, the lock and the logs\n"
         "                       (default $TAVO_CONFIG_HOME, else $XDG_CONFIG_HOME/tavo)\n"
         "  --dump-state FILE    at exit, write where the game stands as JSON: game state,\n"
         "                       system screen, wait, screen mode, window scale, the\n"
         "                       slot-0 script with its position and line, call depth,\n"
         "                       the banks V B D R S L G (numbers) and F E (lists of the\n"
         "                       set flags)\n"
         "  --debug              script errors on stderr as NAME(LINE): message\n"
         "                       (also with TAVO_DEBUG=1); without it only a missing\n"
         "                       picture, sound, music track or script is said, once\n"
         "                       per name\n"
         "  --stats              at exit, on stderr: frames run and the seconds they\n"
         "                       took, frames composed and presented, and their\n"
         "                       mean times; frames with script steps, those ended\n"
         "                       by the frame's time share, and the most CPU time\n"
         "                       of one frame's steps\n"
         "  --audio-out FILE     headless: write everything the mixer played as a\n"
         "                       16-bit stereo WAV\n"
         "  --fullscreen         full screen for this run only\n"
         "  --window             window for this run only\n"
         "  --help               this text\n"
         "  --version            the version\n"
         "\n"
         "Without a display the engine runs headless and says so.\n";
}

// Returns 0 on success, or 2 with *error set. The output is reset first, so options not given keep
// the CommandLine defaults.
int ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error) {
  // The long-option codes start at 1000 so they cannot clash with the short 'h' or with the codes
  // getopt returns for errors.
  enum { kHeadless = 1000, kFrames, kInput, kScreenshot, kConfigDir, kFullscreen, kWindow, kHelp, kVersion,
         kDumpState, kDebug, kAudioOut, kStats };
  static const option kOptions[] = {
      {"headless", no_argument, nullptr, kHeadless},
      {"frames", required_argument, nullptr, kFrames},
      {"input", required_argument, nullptr, kInput},
      {"screenshot", required_argument, nullptr, kScreenshot},
      {"config-dir", required_argument, nullptr, kConfigDir},
      {"dump-state", required_argument, nullptr, kDumpState},
      {"debug", no_argument, nullptr, kDebug},
      {"audio-out", required_argument, nullptr, kAudioOut},
      {"stats", no_argument, nullptr, kStats},
      {"fullscreen", no_argument, nullptr, kFullscreen},
      {"window", no_argument, nullptr, kWindow},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  *out = CommandLine{};
  optind = 0;  // full re-initialisation, so tests can parse repeatedly
  // Without this, getopt would print its own messages; here they go back to the caller through
  // *error instead.
  opterr = 0;
  for (;;) {
    int c = getopt_long(argc, argv, "h", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kHeadless: out->headless = true; break;
      case kFrames:
        if (!ParseInt(optarg, &out->frames)) {
          *error = std::string("--frames needs a whole number, not '") + optarg + "'";
          return 2;
        }
        break;
      case kInput: out->inputScript = optarg; break;
      case kScreenshot: out->screenshot = optarg; break;
      case kConfigDir: out->configDir = optarg; break;
      case kDumpState: out->dumpState = optarg; break;
      case kDebug: out->debug = true; break;
      case kStats: out->stats = true; break;
      case kAudioOut: out->audioOut = optarg; break;
      // --fullscreen and --window write the same field, so whichever comes last on the command
      // line wins.
      case kFullscreen: out->screenMode = 1; break;
      case kWindow: out->screenMode = 0; break;
      case 'h':
      case kHelp: out->help = true; break;
      case kVersion: out->version = true; break;
      case ':':
        *error = std::string(argv[optind - 1]) + " needs a value";
        return 2;
      default:
        *error = std::string("unknown option '") + argv[optind - 1] + "'";
        return 2;
    }
  }
  // Only one non-option argument is allowed, the game folder; a second one is refused.
  if (optind < argc) out->gameDir = argv[optind++];
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "'";
    return 2;
  }
  return 0;
}

// Turns a frame's elapsed milliseconds into 16 ms frame periods. For example, 40 ms gives 2, while
// 10 ms gives 0. A stall of 150 ms would give 9, which is above 8, so it yields 0 and nothing is
// skipped rather than jumping far ahead.
int ComputeFrameSkip(int elapsedMs) {
  if (elapsedMs < 16) return 0;
  int skip = elapsedMs / 16;
  return skip > 8 ? 0 : skip;
}

// Shrinks the window only in size mode 0 with a known work area, and only when the game's height
// plus 64 pixels does not fit. For example, a work area of 720 with a game 768 high gives 720/832,
// about 0.865.
double ComputeDefaultWindowScale(int windowSizeMode, int workAreaHeight, int gameHeight) {
  if (windowSizeMode != 0 || workAreaHeight <= 0) return 1.0;
  if (workAreaHeight >= gameHeight + 64) return 1.0;
  return static_cast<double>(workAreaHeight) / static_cast<double>(gameHeight + 64);
}

void ResetMain() { gMain = MainState{}; }

namespace {

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Every member it appends starts with a comma, so it can only follow a member that is already
// written; values are widened to long long before printing.
template <typename T>
void JsonNumbers(std::string* out, const char* name, const T* values, int count) {
  *out += ",\n\"";
  *out += name;
  *out += "\":[";
  for (int i = 0; i < count; ++i) {
    if (i) *out += ',';
    *out += std::to_string(static_cast<long long>(values[i]));
  }
  *out += ']';
}

// Flag i is bit i&7 of byte i>>3, counted from the low bit, and only the indices of set flags are
// listed. For example, a first byte of 0x05 gives [0,2].
void JsonFlags(std::string* out, const char* name, const uint8_t* bits, int count) {
  *out += ",\n\"";
  *out += name;
  *out += "\":[";
  bool first = true;
  for (int i = 0; i < count; ++i) {
    if (!((bits[i >> 3] >> (i & 7)) & 1)) continue;
    if (!first) *out += ',';
    first = false;
    *out += std::to_string(i);
  }
  *out += ']';
}

}  // namespace

// The first member, GameState, carries no comma; every later member, including those added by the
// helpers, begins with ",\n", which keeps the object valid.
std::string DumpStateJson() {
  const VariableBanks& b = gScript.vars;
  std::string j = "{";
  j += "\"GameState\":" + std::to_string(gGamemain.gameState);
  j += ",\n\"SystemScreen\":" + std::to_string(gGamemain.systemScreen);
  j += ",\n\"WaitKind\":" + std::to_string(gGamemain.waitKind);
  j += ",\n\"WaitMs\":" + std::to_string(gGamemain.waitMs);
  j += ",\n\"SkipMode\":" + std::to_string(SkipActive() ? 1 : 0);
  j += ",\n\"ScreenMode\":" + std::to_string(gGlobal.screenModeSetting);
  {
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.6g", kit::GetWindowScale());
    j += ",\n\"WindowScale\":" + std::string(scale);
  }
  j += ",\n\"AnySlotUsed\":" + std::to_string(gSave.anySlotUsed ? 1 : 0);
  j += ",\n\"Script\":" + JsonString(kit::SjisToUtf8(gScript.slots[0].name));
  j += ",\n\"Position\":" + std::to_string(gScript.position[0]);
  // The line as an editor counts it, like the error messages.
  j += ",\n\"Line\":" + std::to_string(gScript.currentLine[0] + 1);
  j += ",\n\"CallStackDepth\":" + std::to_string(gScript.callDepth);
  j += ",\n\"BlockDepth\":" + std::to_string(gScript.blockDepth);
  j += ",\n\"MessageText\":" + JsonString(kit::SjisToUtf8(gScript.messageText));
  j += ",\n\"TextColour\":" + std::to_string(gScript.textColour);
  JsonNumbers(&j, "V", b.v, kVCount);
  JsonNumbers(&j, "B", b.b, kBCount);
  JsonNumbers(&j, "D", b.d, kDCount);
  JsonNumbers(&j, "R", b.r, kRCount);
  JsonNumbers(&j, "S", b.s, kSCount);
  JsonNumbers(&j, "L", b.l, kLStorage);
  JsonNumbers(&j, "G", b.g, kGCount);
  JsonFlags(&j, "F", b.f, kFCount);
  JsonFlags(&j, "E", b.e, kECount);
  j += "}\n";
  return j;
}

namespace {

// What the frames cost: composing and presenting are counted apart, since a
// frame that did not change is presented without being sent to the window.
// The loop's own time tells whether the frame clock held: N frames take at
// least N periods, whatever presents them.
void PrintFrameStats(int64_t loopUs) {
  const kit::PresentStats p = kit::GetPresentStats();
  // Turns total microseconds into a mean in milliseconds, and gives 0 when no frames were counted,
  // which avoids a division by zero.
  auto mean = [](int64_t us, int64_t n) { return n > 0 ? static_cast<double>(us) / n / 1000.0 : 0.0; };
  std::fprintf(stderr,
               "tavo: %d frames run in %.3f s at %d Hz, %lld composed (mean %.3f ms), %lld presented (mean %.3f ms)\n",
               gMain.frameCount, static_cast<double>(loopUs) / 1e6, kit::FrameRate(),
               static_cast<long long>(gMakescr.composed), mean(gMakescr.composeUs, gMakescr.composed),
               static_cast<long long>(p.shown), mean(p.showUs, p.shown));
  // The changed-pixel share is printed only when a present path is named and at least one frame
  // was shown, so its divisor is never zero.
  if (!p.path.empty() && p.shown > 0) {
    std::fprintf(stderr, "tavo: frames sent through %s: %.3f ms of CPU a frame, %.1f%% of their pixels changed\n",
                 p.path.c_str(), mean(p.showCpuUs, p.shown),
                 100.0 * static_cast<double>(p.sentPixels) /
                     (static_cast<double>(p.shown) * kit::BackBufferWidth() * kit::BackBufferHeight()));
  }
  std::fprintf(stderr, "tavo: script steps ran in %lld frames, %lld of them ended by the frame's share; "
               "the most CPU time of one frame's steps %.3f ms\n",
               static_cast<long long>(gStepStats.framesStepped), static_cast<long long>(gStepStats.framesCut),
               static_cast<double>(gStepStats.longestCpuUs) / 1000.0);
}

// Returns the process status. A second engine on the same store, or a folder without a game,
// returns 0 silently.
int RunEngine(const CommandLine& cl) {
  // Paths given on the command line are relative to where we were started,
  // not to the game folder we change into.
  std::string inputScript = Absolute(cl.inputScript);
  std::error_code cwdError;
  // Taken before the chdir below; it becomes the base directory for paths inside the scripted
  // input. If it cannot be read, it is empty.
  const std::string startDir = std::filesystem::current_path(cwdError).string();
  std::string screenshot = Absolute(cl.screenshot);
  std::string dumpState = Absolute(cl.dumpState);
  std::string audioOut = Absolute(cl.audioOut);
  const char* debugEnv = std::getenv("TAVO_DEBUG");
  // Debug output is on with --debug, or when TAVO_DEBUG is exactly "1".
  SetScriptDebug(cl.debug || (debugEnv && std::string(debugEnv) == "1"));
  if (!cl.configDir.empty()) kit::SetConfigDir(Absolute(cl.configDir));
  // A folder that cannot be entered fails before the lock is taken, so there is nothing to release
  // here.
  if (!cl.gameDir.empty() && ::chdir(cl.gameDir.c_str()) != 0) {
    std::fprintf(stderr, "tavo: cannot open the game folder %s\n", cl.gameDir.c_str());
    return 1;
  }

  // Quit signals remove the media folder at once and close the game; the
  // folders of engines that died without that go now.
  kit::InstallQuitSignals();
  kit::RemoveStaleTempDirectories();

  // One engine per settings store: a second one ends silently.
  if (!kit::AcquireInstanceLock("tavo.lock")) return 0;
  // From here on the lock is held, so this early return releases it.
  if (LoadSettings() != 0) {
    kit::ReleaseInstanceLock();
    return 0;  // no game here: nothing to open, nothing to say
  }

  kit::KitOptions options;
  options.backend = cl.headless ? kit::BackendKind::Headless : kit::BackendKind::Auto;
  options.inputScript = inputScript;
  options.inputBaseDir = startDir;
  options.audioOut = audioOut;
  kit::ConfigureKit(options);

  kit::SetArchiveExtension("TVO");
  kit::SetScreenMode(gGlobal.screenWidth, gGlobal.screenHeight, 32, 60);
  kit::SetDrawTarget(-2);
  if (gGlobal.windowSizeMode == 1) kit::SetWindowResizable(0, 1);
  else kit::SetWindowResizable(1, 1);
  kit::SetKitOption(1, 1);
  kit::SetKitOption(2, 0);
  kit::SetWindowIcon(133);
  gMain.defaultWindowScale = 1.0;
  kit::SetWindowedMode(1);
  kit::SetWindowTitle(kit::SjisToUtf8(gGlobal.gameTitle));

  if (kit::StartKit() != 0) {
    kit::ShowErrorMessage("tavo", "The window and drawing could not be started.");
    kit::ReleaseInstanceLock();
    return 1;
  }
  kit::SetKitOption(3, 1);
  // The computed scale is applied only when it differs from 1.0; otherwise the kit keeps its own
  // scale.
  gMain.defaultWindowScale =
      ComputeDefaultWindowScale(gGlobal.windowSizeMode, kit::WorkAreaHeight(), gGlobal.screenHeight);
  if (gMain.defaultWindowScale != 1.0) kit::SetWindowScale(gMain.defaultWindowScale, -1.0);
  // RunStartup passes this run-only choice to ApplyStartupScreenMode, after the saved system data
  // has been read.
  gScreenMode.startOverride = cl.screenMode;

  // Warm-up lets a real display settle. The headless clock is virtual, so
  // there frame 0 of the scripted input is the first game frame.
  if (!kit::IsHeadless()) {
    kit::FlipScreen();
    int start = kit::NowMs();
    while (kit::NowMs() - start < 200) kit::FlipScreen();
  }

  // The window menu is built for windowed mode before the start-up sequence runs.
  BuildWindowMenu(1);
  RunStartup();

  const int64_t loopStart = kit::SteadyMicros();
  while (!gMain.quitRequested) {
    // A negative limit means the loop is not limited. With --frames 0 no frame runs, and
    // frameCount counts only the frames that were flipped.
    if (cl.frames >= 0 && gMain.frameCount >= cl.frames) break;
    // The game's refresh rate is the frame clock's: durations it turns
    // into frames by that rate take their time.
    kit::SetFrameRate(S(16));
    gMain.frameStartMs = kit::NowMs();
    RunFrame();
    // A failed pump ends the loop before that frame is flipped or counted.
    if (kit::PumpMessages() == -1) break;
    // The skip comes from the time RunFrame and the pump took, and is left for the following
    // frame's code to read.
    gMain.frameSkip = ComputeFrameSkip(kit::NowMs() - gMain.frameStartMs);
    kit::FlipScreen();
    gMain.frameCount += 1;
  }

  if (cl.stats) PrintFrameStats(kit::SteadyMicros() - loopStart);

  // A start-up that failed has said why; its status tells scripts too.
  int status = gInit.failed ? 1 : 0;
  SaveDebugLogs();
  // The last frame as it was shown, before the window takes the game's size.
  if (!screenshot.empty() && !kit::SaveScreenshot(screenshot)) {
    std::fprintf(stderr, "tavo: cannot write the screenshot %s\n", screenshot.c_str());
    status = 1;
  }
  // The state as play left it, the screen mode included.
  const std::string json = dumpState.empty() ? std::string() : DumpStateJson();
  RestoreWindowAtExit();
  // The system data: read-text flags, settings, global flags. A quit signal
  // meanwhile waits for the write (milliseconds), so none leaves it half done.
  kit::HoldQuitSignals();
  // Slot 0 holds the system data that RunStartup read with LoadGame(0).
  SaveGame(0);
  kit::ReleaseQuitSignals();
  if (!dumpState.empty()) {
    // A failed dump turns the status to 1, but the shutdown still goes on.
    if (!kit::WriteFileAtomic(dumpState, json.data(), json.size())) {
      std::fprintf(stderr, "tavo: cannot write the state dump %s\n", dumpState.c_str());
      status = 1;
    }
  }
  kit::ShutdownKit();
  kit::ReleaseInstanceLock();
  return status;
}

}  // namespace

// Exit status: 2 with the usage text on stderr for a bad command line, 0 for --help or --version
// without starting the kit, otherwise RunEngine's status, or 1 after an exception.
int EngineMain(int argc, char** argv) {
  CommandLine cl;
  std::string error;
  if (ParseCommandLine(argc, argv, &cl, &error) != 0) {
    std::fprintf(stderr, "tavo: %s\n%s", error.c_str(), UsageText().c_str());
    return 2;
  }
  if (cl.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("tavo %s\n", TAVO_VERSION);
    return 0;
  }
  // An exception escaping RunEngine skips its own cleanup, so the message is shown here and the
  // lock is released below.
  try {
    return RunEngine(cl);
  } catch (const std::exception& e) {
    kit::ShowErrorMessage("tavo", e.what());
  } catch (...) {
    kit::ShowErrorMessage("tavo", "An unexpected error stopped the engine.");
  }
  kit::ReleaseInstanceLock();
  return 1;
}
