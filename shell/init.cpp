#include "shell/init.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "archive/file.h"
#include "graphics/movie_screen.h"
#include "graphics/rules.h"
#include "interpreter/debug.h"
#include "interpreter/script.h"
#include "platform/fonts.h"
#include "platform/fs.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/system.h"
#include "platform/text_codec.h"
#include "shell/gamemain.h"
#include "state/global.h"
#include "shell/main.h"
#include "util/sub.h"
#include "graphics/graph.h"
#include "graphics/graph_commands.h"
#include "graphics/makescr.h"
#include "graphics/manpu.h"
#include "graphics/mmx.h"
#include "screens/select.h"
#include "roll/roll.h"
#include "screens/title_uniq.h"
#include "sound/sound.h"
#include "sound/wady.h"
#include "text/text.h"
#include "text/win.h"
#include "screens/log.h"
#include "screens/config.h"
#include "screens/save.h"
#include "screens/save_commands.h"
#include "screens/layout.h"
#include "screens/screen_mode.h"
#include "screens/system.h"
#include "screens/sysmenu.h"
#include "screens/seltree.h"
#include "screens/view.h"


namespace {

void Log(const char* utf8) {
  if (!gInit.startupLogOn) return;
  gInit.startupLog.push_back(kit::Sjis(utf8));
  std::string text;
  for (const std::string& l : gInit.startupLog) text += l + "\n";
  // Rewritten whole after every step, so a crash leaves it complete up to
  // the step that failed.
  kit::WriteFileAtomic(gInit.startupLogPath.empty() ? "起動ログ.txt" : gInit.startupLogPath, text.data(), text.size());
}

}  // namespace

namespace {

int ArchiveScriptSource(const std::string& upperName, ScriptSlot* slot) {
  std::vector<uint8_t> data;
  uint32_t lineBase = 0;
  if (ReadCompiledScriptEntry(upperName, &data, &lineBase) != 0) return 1;
  int r = LoadScriptSlot(data.data(), data.size(), slot);
  if (r != kScriptLoaded) {
    ReportScriptError(1, upperName + ": " + ScriptLoadResultText(r));
    return 1;
  }
  slot->lineBase = lineBase;
  return 0;
}

// Rule scripts keep their lines in the string table. A game without one
// has empty rules, and nothing to be told.
void LoadRuleScript(const char* name, int kind) {
  std::vector<uint8_t> data;
  uint32_t lineBase = 0;
  if (ReadCompiledScriptEntry(UpperAscii(name), &data, &lineBase) != 0) return;
  if (LoadScriptIntoSlot(name, 1) != 0) return;
  ExpandRuleScript(gScript.slots[1].strings, kind);
}

}  // namespace

int StartTextFont() {
  SetTextFont(CurrentTextFontConfig());
  // An installed game's folder cannot be written: its atlas is kept in the
  // user's cache, so that only the first start renders it.
  gText.atlasCachePath.clear();
  if (!kit::IsWritableDirectory(".")) {
    gText.atlasCachePath = kit::CacheHomeDir() + "/" + kit::CacheNameFor(kit::CurrentDirectory()) + "/_FONTSET.TVO";
    if (ScriptDebug())
      std::fprintf(stderr, "tavo: the game folder cannot be written; the glyph atlas is kept in %s\n",
                   gText.atlasCachePath.c_str());
  }
  // A font size without an atlas is the game's choice; no font at all is the
  // machine's, and the player can mend it.
  if (LoadOrBuildAtlas() == -1 && gText.glyphBytes > 0) {
    if (kit::InstalledJapaneseFonts().empty()) {
      ShowBlockingNotice(
          "No installed font covers Japanese, so the game's text cannot be shown.\n"
          "Install one, for example the IPA fonts: sudo apt install fonts-ipafont");
    } else {
      ShowBlockingNotice("The font for the game's text could not be opened, so the text cannot be shown.");
    }
    return -1;
  }
  PrepareHiragana(0);
  return 0;
}

namespace {

void DrawGameStateScreen(int gameState) {
  if (gameState == gstate::kClickMap) DrawClickMap();
  if (gameState == gstate::kTitleMap) DrawTitleScreen();
  if (gameState == gstate::kGallery) DrawViewer();
  if (gameState == gstate::kSelectionTree) DrawSelectionTree();
  if (gameState == gstate::kRoll) DrawRoll();
}

// Of the system screens the backlog, the save screen, the dictionary and
// the panic picture exist so far.
void DrawSystemScreen(int systemScreen) {
  if (systemScreen == sysscreen::kBacklog) DrawBacklog();
  if (systemScreen == sysscreen::kDictionary) DrawMonsterDictionary();
  if (systemScreen == sysscreen::kPanic) DrawPanicPicture();
  if (systemScreen == sysscreen::kSaveLoad) DrawSaveScreen();
  if (systemScreen == sysscreen::kConfig) DrawConfigScreen();
}

int PlayWadyMusic(const std::string& archivePath, uint32_t offset) {
  StartWady(archivePath, offset);
  return 0;
}

void RebuildOtherImages(int restoreScreens) {
  RebuildWindowImages(restoreScreens);
  RebuildRollImages();
  RebuildTitleImages();
  RebuildBacklogImages();
}


}  // namespace

void ConnectUnits() {
  // The screen composition draws, in its fixed order, what other units own.
  gMakescr.hooks.windowBack = DrawWindowBack;
  gMakescr.hooks.windowFront = DrawWindowFront;
  gMakescr.hooks.clickWait = DrawClickWaitMark;
  gMakescr.hooks.choices = DrawChoiceList;
  gMakescr.hooks.gameStateScreen = DrawGameStateScreen;
  gMakescr.hooks.systemScreen = DrawSystemScreen;

  // The save thumbnail takes the window, the choice list and the click map
  // from their units.
  gMakescr.hooks.thumbnailWindow = PasteWindowIntoThumbnail;
  gMakescr.hooks.thumbnailChoices = PasteChoicesIntoThumbnail;
  gMakescr.hooks.thumbnailClickMap = PasteClickMapIntoThumbnail;
  gMakescr.hooks.thumbnailTitleScreen = PasteTitleScreenIntoThumbnail;

  // Layers: blocking effects present their frames through the frame
  // dispatcher; a rebuild of every image reaches the window's, the roll's
  // and the title-specific screens' pictures.
  gGraph.hooks.runEffectFrame = RunEffectFrame;
  gGraph.hooks.rebuildOtherImages = RebuildOtherImages;
  // A picture the story shows is seen for the gallery.
  gGraph.hooks.markSeen = MarkImageSeen;
  // BG in roll mode goes to the roll; BG and SPR drop the window's name
  // plate; SPR's line is noted on the backlog page.
  gGraph.hooks.rollBackground = RollBackground;
  gGraph.hooks.dropSpeakerName = [] { SetSpeakerName(std::string(), 0); };
  gGraph.hooks.noteSpriteLine = [](int line) { gPage.lastSprLine = line; };
  // The other graph hooks (banks, picture loader, rule lines,
  // reports) default to the interpreter, the archive set and the rule
  // tables; tests and benchmarks replace them.

  // Manga symbols: "S n" plays the effect's sound n as a sound effect. Their
  // data script is read through the interpreter's slots by default.
  gManpu.playSound = PlayEffect;

  // Choices and click maps open with their transition and draw the screen
  // objects of layers 1 and 2 around a map's highlights. (Their system
  // sounds default to the sound unit's.)
  gSelectHooks.beginTransition = BeginTransition;
  gSelectHooks.drawObjectLayer = DrawObjectLayer;

  // The message window's quick buttons and keys reach the screens of other
  // units through the system unit's one routing place.
  gWinHooks.screenAction = SystemScreenAction;
  // The configuration screen's mode items switch the screen mode.
  gConfigHooks.setScreenMode = [](int mode) { SetScreenModeKind(mode); };
  // Every screen-mode switch rebuilds the window menu (1 in a window).
  gScreenMode.buildWindowMenu = BuildWindowMenu;
  // A yes to the end-of-replay question ends the recollection.
  gSystemHooks.endRecollection = EndRecollection;
  gSystemHooks.resetToScript = ResetToScript;

  // The flow commands: a replayed scene ends at its JMP or last RETURN, JMP
  // forgets the pictures, SLEEP holds the roll; a manga symbol, the movie of
  // ANIM and the window's fade hold the script. Text lines in roll mode go
  // to the roll.
  gScriptHooks.endRecollection = EndRecollection;
  gScriptHooks.clearPictureMemory = ClearPictureMemory;
  gScriptHooks.rollHold = RollHold;
  gScriptHooks.unitsHoldStep = PicturesHoldScript;
  gWinHooks.rollLine = RollLine;
  gWinHooks.textSpeed = ConfigTextSpeed;
  gWinHooks.autoSpeed = ConfigAutoSpeed;
  // Credits disable the window menu's screens while they roll.
  gRollHooks.menuItemsChanged = [] { UpdateMenuItems(0); };

  // A backlog record notes the scene the layers show.
  gPage.sceneSource = BacklogScene;
  // The glyph atlas notes its font settings in the game's registry key.
  SetFontSettingsStore(GameKeyPath(), kit::RegWriteText, kit::RegWriteInt);

  // The archive set: scripts for the interpreter, "#" names that are rule
  // names, movies opened by the kit, WADY music streamed by the sound unit.
  SetScriptSource(ArchiveScriptSource);
  SetImageRuleNameCheck(IsRuleName);
  SetMovieOpener(OpenKitMovie);
  SetArchivedMusicPlayer(PlayWadyMusic);

  // The kit draws into main memory and never loses an image, so there is
  // no restore callback to install.

  // Saves: the save files, the save and load screen, and the interim
  // confirmation panel they ask their questions with (drawn over the
  // scene). AutoSave runs when a choice or map opens; FLAGSET of E flags
  // writes the system data at once.
  SetSystemDataWriter([] { RewriteGlobalFile(); });
  gSelectHooks.autoSave = AutoSave;
  gScriptSaveHooks.saveGame = [](int slot) { SaveGame(slot); };
  gScriptSaveHooks.loadGame = [](int slot) { LoadGame(slot); };
  gScriptSaveHooks.openLoadScreen = [] { OpenSaveScreen(false, false); };
  gScriptSaveHooks.saveControlChanged = [] { UpdateMenuItems(0); };
  gScriptSaveHooks.noteUsedSlots = NoteUsedSlots;
  gMakescr.hooks.dialogAndMenu = DrawConfirm;

  // Title-specific screens: the course screen saves automatically when it
  // opens.
  gTitleUniqHooks.autoSave = AutoSave;
}

void RunStartup() {
  gInit.failed = false;
  ConnectUnits();
  // 1. The Q source, seeded from the local time.
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  gInit.randomSeed = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + local.tm_mday * 86400;
  SeedRandom(static_cast<uint64_t>(gInit.randomSeed));

  // 2. Log switches.
  std::string engineKey = EngineKeyPath();
  gInit.startupLogOn = kit::RegReadInt(GameKeyPath(), kRegInitLog, 0) != 0 ||
                       kit::RegReadInt(engineKey, kRegTvLogInit, 0) != 0;
  EnableDebugLogFiles(kit::RegReadInt(engineKey, kRegTvLogErr, 0) != 0,
                      kit::RegReadInt(engineKey, kRegTvLogSeq, 0) != 0);
  gInit.startupLog.clear();

  Log("初期化開始");
  // 4-5. The kit was started by the shell before the start-up sequence.
  kit::SetKitLogEnabled(gInit.startupLogOn ? 1 : 0);
  Log("DXLIB初期化成功");
  ReadRefreshRate();

  // 7. The save folder.
  PrepareSaveDirectory();

  // 8. CDDir: a second place for archives, only on an optical disc.
  if (const char* refusal = ApplyDataDirectorySetting(gGlobal.cdDir); refusal && ScriptDebug())
    std::fprintf(stderr, "tavo: CDDir %s is ignored: %s\n", kit::SjisToUtf8(gGlobal.cdDir).c_str(), refusal);

  // 9. System data: save00.sav, or the game's defaults without one.
  Log("共通データ読み込み開始");
  G(69) = -1;
  G(58) = -1;
  LoadGame(0);

  // 10. Left Shift held: leave full screen for good.
  if (ResetScreenModeOnShift()) {
    gMain.quitRequested = 1;
    return;
  }
  Log("スクリーンモード変更");
  ApplyStartupScreenMode(gScreenMode.startOverride);
  Log("DXサウンド初期化開始");
  InitSound();
  if (!gSound.started) Log("DXサウンド初期化失敗");

  Log("FAT読み込み開始");
  if (OpenArchives() != 0) {
    ShowBlockingNotice(kit::Sjis("カスタムインストール時はディスクレスでの起動はできません。"));
    gInit.failed = true;
    gMain.quitRequested = 1;
    return;
  }
  Log("FAT読み込み終了");

  SeedRandom(static_cast<uint64_t>(gInit.randomSeed));
  Log("バッファ作成開始");
  ReadSystemMessages();
  ReadLayoutSettings();
  if (G(69) == -1) G(69) = gGlobal.gDefaults[69];
  if (G(58) == -1) G(58) = gGlobal.gDefaults[58];

  Log("初期スクリプト");
  if (LoadScriptIntoSlot("_start", 0) != 0) {
    ShowBlockingNotice(kit::Sjis("起動に必要なファイルがみつかりません。"));
    gInit.failed = true;
    gMain.quitRequested = 1;
    return;
  }
  Log("フォント1");
  Log("ウィンドウ関係");
  InitWindowParts();
  Log("フォント2");
  if (StartTextFont() != 0) {
    gInit.failed = true;
    gMain.quitRequested = 1;
    return;
  }
  Log("鑑賞データ");
  RegisterGalleryImages();
  gGamemain.gameState = gstate::kRunning;
  ResetGameState();
  Log("フォント3");
  Log("タイトル初期化");

  ResetRules();
  Log(" _SPRSET");
  LoadRuleScript("_sprset", 0);
  Log(" _BGSET");
  LoadRuleScript("_bgset", 1);
  kit::SetKitLogEnabled(0);
  Log("初期化完了");
}

void ResetInit() { gInit = InitState{}; }
