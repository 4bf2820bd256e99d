// Save: the global file save00.sav (read-text, gallery and E flags, the G
// bank and the global third of the B bank) and the 200 slot files, their
// byte layouts both ways, SaveGame and LoadGame, the quick and automatic
// save rotations, and the save and load screen that manages the slots.
//
// Every file is replaced atomically (kit::WriteFileAtomic). save00.sav keeps
// its previous good generation as save00.sav.bak; a damaged one is moved
// aside, never overwritten by the refusal. A slot file that cannot be read
// is refused with a notice and kept as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/script.h"
#include "platform/system.h"
#include "state/global.h"
#include "text/text.h"

constexpr int kSaveSlots = 200;

// save00.sav, all offsets in bytes.
constexpr int kGlobalFileSize = 78629;
constexpr int kGlobalReadFlagsAt = 4;
constexpr int kGlobalGalleryAt = 65540;
constexpr int kGlobalReservedFlagsAt = 67588;
constexpr int kGlobalEFlagsAt = 68100;
constexpr int kGlobalGAt = 68225;
constexpr int kGlobalCrcAt = 68625;   // the CRC covers every byte before it
constexpr int kGlobalBAt = 68629;
constexpr int kGalleryFlagBytes = 2048;
constexpr int kReservedFlagBytes = 512;
constexpr int kGlobalBCount = 10000;  // B20000..B29999

// Slot files: header, thumbnail (4 x W x H), then the banks.
constexpr int kSlotHeaderBytes = 32768;
constexpr int kSlotBankBytes = 67250;
constexpr int kSlotFixedBytes = kSlotHeaderBytes + kSlotBankBytes;  // 100018
constexpr int kSlotCaptionBytes = 256;  // what the screens read of a file
constexpr int kCaptionPrefixBytes = 20; // "YYYY/MM/DD hh:mm:ss\n"
constexpr int kRotationSlots = 10;
constexpr int kSavedNameSlots = 6;      // player-name slots 5..10
constexpr int kSavedCallers = 10;
constexpr int kSavedSprites = 40;
constexpr int kSavedObjects = 32;
constexpr int kSavedMangaSlots = 5;
constexpr int kReservedHeaderStrings = 5;

// The names a slot file's header block carries, in the engine's terms.
struct SlotHeader {
  std::string caption;                   // the whole caption line
  std::string script;                    // slot 0's script
  std::string callers[kSavedCallers];
  std::string background, overlay, auxImage;
  std::string sprites[kSavedSprites];
  std::string speakerName, lastVoice, thumbnailName;
  std::string pageLines;                 // joined with LF
  std::string names[kSavedNameSlots];    // player-name slots 5..10
  std::string loopEffect;
  std::string objects[kSavedObjects];
  std::string face, customWindow, pageSpeaker, pageVoices, backgroundMovie, backgroundVoice;
  std::string manga[kSavedMangaSlots];
  std::vector<BacklogRecord> backlog;    // oldest first, as the backlog keeps them
};

struct SaveState {
  std::string directory;                 // on-disk folder of the files, no trailing "/"
  std::string slotCaption[kSaveSlots + 1];  // 1-based, as read from the files
  bool slotUsed[kSaveSlots + 1] = {};
  int latestSaveSlot = 0;                // LATEST_SAVE
  int savePage = 0;                      // the save screen's remembered page (LATEST_SAVE_PAGE)
  int anyPage = 0;                       // the page either screen showed last
  bool pagesSeeded = false;              // LATEST_SAVE_PAGE read this run
  bool anySlotUsed = false;              // a slot file existed at the last GAMEINIT

  uint8_t galleryFlags[kGalleryFlagBytes] = {};
  uint8_t reservedFlags[kReservedFlagBytes] = {};
  std::string playerNames[kSavedNameSlots - 1];  // name slots 5..9; 10 is the save caption
  std::string auxImage;                  // the auxiliary full-screen image's name

  std::string lastNotice;                // what the player was told last (Shift-JIS)
};
extern SaveState gSave;

// ---- Byte layout (pure: no files, no engine state) --------------------------
// The reflected CRC-32 of polynomial 0xEDB88320 from register 0, with no
// final inversion.
uint32_t SaveFileCrc(const uint8_t* data, size_t size);
// 78629 bytes whose CRC matches.
bool GlobalFileValid(const uint8_t* data, size_t size);
// "%d/%02d/%02d %02d:%02d:%02d\n%s"; a caption of exactly "0" is left out.
std::string CaptionLine(const kit::LocalDateTime& when, const std::string& caption);
// Builds the 32768-byte header block; returns the number of backlog
// entries it holds (the newest that end within its first 32767 bytes).
int BuildSlotHeader(const SlotHeader& header, uint8_t* block);
void ParseSlotHeader(const uint8_t* block, SlotHeader* header);
size_t SlotFileSize(int thumbWidth, int thumbHeight);
// The whole slot file; thumbnail holds thumbWidth x thumbHeight pixels.
std::vector<uint8_t> BuildSlotFile(const SlotHeader& header, const uint32_t* thumbnail, int thumbWidth,
                                   int thumbHeight, const VariableBanks& banks);
// False for a file of the wrong length. Banks not in the file stay.
bool ParseSlotFile(const uint8_t* data, size_t size, int thumbWidth, int thumbHeight, SlotHeader* header,
                   VariableBanks* banks);

// ---- Files and state ----------------------------------------------------------
// Start-up: the game folder's "save" folder when it can be written, else a
// per-game folder under $XDG_DATA_HOME/tavo (said once on stderr).
void PrepareSaveDirectory();
std::string SlotFilePath(int slot);
std::string GlobalFilePath();
int SlotsPerPage();
// Notes in anySlotUsed whether any of the slot files 1 to 200 exists.
void NoteUsedSlots();
int ThumbWidth();
int ThumbHeight();

// Slot 0 writes the global file; 1..200 the global file and the slot.
// 0 written, 1 nothing to write (no story running), -1 a write failed.
int SaveGame(int slot);
// Slot 0 reads the global file (start-up); 1..200 restores a play-through.
// 0 loaded, 1 no such file, -1 refused (damaged or unusable; kept as it is).
int LoadGame(int slot);
// The global file with the flag areas copied instead of merged.
int RewriteGlobalFile();
// 0 saved, 1 the game has no quick-save page, -1 a write failed.
int QuickSave();
void QuickLoad();
void AutoSave();
// The ten-slot rotation of a reserved page (1-based), then SaveGame of its
// first slot.
int RotateAndSave(int page);

// ---- The save and load screen ------------------------------------------------
struct SavePanel {
  int soft = -1, image = -1;
};

struct SaveScreenState {
  int open = 0;
  bool saveMode = false;
  int page = 0;
  int hit = 0;               // 0 none, 1..20 tab, 21..28 buttons, 100 + i panel
  int mode = 0;              // 0 normal, 1 delete, 2 copy, 3 move, 4 copy to, 5 move to
  int source = 0;            // slot chosen as the source in modes 4 and 5
  int clickedSlot = 0;       // the slot a question is about
  int previewSlot = -1;
  int frame = 0;             // blinking
  int background = -1, highlighted = -1, hover = -1, frameImage = -1, frameHot = -1, latestMark = -1;
  int thumbSoft = -1, thumbImage = -1;
  std::vector<SavePanel> panels;
};
extern SaveScreenState gSaveScreen;

// Opens the screen in save mode (true) or load mode; fromMenu leaves out the
// opening transition.
void OpenSaveScreen(bool saveMode, bool fromMenu);
void CloseSaveScreen();
void SaveScreenHitTest();
// bit 0 left, bit 1 right.
void SaveScreenClick(int buttons);
void DrawSaveScreen();
// The confirmation panel's yes to a question of type 4, 5, 7 or 9.
void RunConfirmedSlotAction(int type);
void RefreshSlotPage(int page);
void DrawSlotPanel(int panel);
int LoadSlotThumbnail(int slot);
// A caption's text after the date and time as the panel shows it: split at
// backslash-N, at most ten lines, long lines cut by SaveWrapBytes.
std::vector<std::string> SaveCaptionLines(const std::string& caption);
// The window's quick buttons and keys: 5 quick save, 6 quick load, 7 save
// screen, 8 load screen. 1 when the action is one of these.
int SaveScreenAction(int action);

void ResetSave();
