// The save and load screen: one page of slot panels, page tabs, previous and
// next, delete, copy and move, and the two mode switches.
#include <algorithm>
#include <cstring>

#include "archive/file.h"
#include "graphics/makescr.h"
#include "graphics/mmx.h"
#include "interpreter/script.h"
#include "platform/fs.h"
#include "platform/kit.h"
#include "platform/settings_store.h"
#include "platform/text_codec.h"
#include "screens/layout.h"
#include "screens/save.h"
#include "screens/system.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "sound/sound.h"

// Builds the save and load screen from the game's configuration and the slot files, keeping its
// own state in gSaveScreen and reading and updating gSave's per-slot used flags, captions, latest
// slot and remembered pages. OpenSaveScreen must run first: it composes the mode images over a
// captured scene, creates one soft image per panel and the thumbnail buffer, and then reads every
// slot caption. SaveScreenHitTest turns the mouse position into one hit code, and SaveScreenClick
// acts on that code. Panel clicks either act at once or ask a question whose yes comes back
// through RunConfirmedSlotAction. DrawSaveScreen only composes images that are already built, and
// CloseSaveScreen frees every one of them.
SaveScreenState gSaveScreen;

namespace {

constexpr int kMaxTabs = 20;
constexpr int kCaptionLines = 10;

const GameConfig& Cfg() { return gGlobal.config; }
// At least one page, so the clamp in RefreshSlotPage has a valid range and the previous and next
// wrap-around never divides by or counts to zero.
int Pages() { return std::max(1, Cfg().savePages); }

// Half-open: the right and bottom edges fall outside the rectangle.
bool In(const Rect16& r, int x, int y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

int PanelX(int i) {
  const GameConfig& c = Cfg();
  // Row-major with 3 columns puts panel 4 in column 1 and row 1; column-major with 2 rows puts
  // panel 3 in column 1 and row 1. The max guards a zero count in the configuration.
  int col = c.saveColumnMajor ? i / std::max(1, c.saveRows) : i % std::max(1, c.saveColumns);
  return c.savePanelX + col * c.savePanelStepX;
}
int PanelY(int i) {
  const GameConfig& c = Cfg();
  int row = c.saveColumnMajor ? i % std::max(1, c.saveRows) : i / std::max(1, c.saveColumns);
  return c.savePanelY + row * c.savePanelStepY;
}
Rect16 TabRect(int j) {
  const GameConfig& c = Cfg();
  Rect16 r;
  r.left = c.savePageTabX + j * c.savePageTabStepX;
  r.top = c.savePageTabY + j * c.savePageTabStepY;
  r.right = r.left + c.savePageTabWidth;
  r.bottom = r.top + c.savePageTabHeight;
  return r;
}

// 1-based slot number; with 6 panels per page, panel 0 of page 2 is slot 13. On the last page this
// can pass 200, so callers check ValidSlot.
int SlotOfPanel(int i) { return gSaveScreen.page * SlotsPerPage() + i + 1; }
bool ValidSlot(int s) { return s >= 1 && s <= kSaveSlots; }
bool Used(int s) { return ValidSlot(s) && gSave.slotUsed[s]; }
// The configuration numbers pages from 1 and the screen from 0. A configured value of 0 gives -1,
// which matches no page.
bool ReservedPage(int page) {
  return page == Cfg().quickSavePage - 1 || page == Cfg().autoSavePage - 1;
}

// Resetting to -1 keeps a second free harmless and keeps every ">= 0" test meaningful.
void FreeImage(int* image) {
  if (*image >= 0) kit::DeleteImage(*image);
  *image = -1;
}
void FreeSoft(int* soft) {
  if (*soft >= 0) kit::DeleteSoftImage(*soft);
  *soft = -1;
}

// -1 when the picture cannot be loaded; the soft copy is freed once the image exists.
int ImageOf(const std::string& name) {
  int soft = LoadImageQuiet(name);
  int image = soft >= 0 ? kit::CreateImageFromSoftImage(soft) : -1;
  if (soft >= 0) kit::DeleteSoftImage(soft);
  return image;
}

int FirstImage(const std::string& a, const std::string& b) {
  int image = ImageOf(a);
  return image >= 0 ? image : ImageOf(b);
}

// The picture composed over the game screen as it stands, so its
// transparent parts show the game behind.
int OverScene(const std::string& name, int scene) {
  // -1 when the picture is missing. With no scene (-1), the base stays empty before the picture is
  // pasted on it.
  int top = LoadImageQuiet(name);
  if (top < 0) return -1;
  int soft = kit::CreateSoftImage(gGlobal.screenWidth, gGlobal.screenHeight);
  if (scene >= 0) kit::CopySoftImageRect(0, 0, gGlobal.screenWidth, gGlobal.screenHeight, scene, 0, 0, soft);
  PasteWithAlpha(soft, 0, 0, top);
  kit::DeleteSoftImage(top);
  // A screen is opaque: rectangles copied from it later are drawn with
  // their alpha, and an empty scene behind (alpha 0) would hide them.
  if (uint32_t* px = kit::SoftImagePixels(soft))
    for (size_t i = 0, n = static_cast<size_t>(gGlobal.screenWidth) * gGlobal.screenHeight; i < n; ++i)
      px[i] |= 0xFF000000u;
  int image = kit::CreateImageFromSoftImage(soft);
  kit::DeleteSoftImage(soft);
  return image;
}

void FreeModeImages() {
  SaveScreenState& s = gSaveScreen;
  for (int* image : {&s.background, &s.highlighted, &s.hover, &s.frameImage, &s.frameHot}) FreeImage(image);
}

void LoadModeImages() {
  SaveScreenState& s = gSaveScreen;
  FreeModeImages();
  // CaptureThumbnail fills gMakescr.thumbnailSource, which both composed backgrounds read. It is
  // freed and reset right after they are built, so it is not kept for the life of the screen.
  CaptureThumbnail();
  const int scene = gMakescr.thumbnailSource;
  const bool save = s.saveMode;
  s.background = OverScene(save ? "sys_sv1" : "sys_ld1", scene);
  s.highlighted = OverScene(save ? "sys_sv2" : "sys_ld2", scene);
  if (gMakescr.thumbnailSource >= 0) kit::DeleteSoftImage(gMakescr.thumbnailSource);
  gMakescr.thumbnailSource = -1;
  s.hover = ImageOf(save ? "sys_sv_on" : "sys_ld_on");
  // Load mode falls back to the save-mode frames when it has none of its own.
  s.frameImage = save ? ImageOf("sys_sv3") : FirstImage("sys_ld3", "sys_sv3");
  s.frameHot = save ? ImageOf("sys_sv4") : FirstImage("sys_ld4", "sys_sv4");
}

// The caption of a slot as the panels show it: the string at offset 2 of
// the file's first 256 bytes.
void ReadSlotCaptions() {
  // The buffer is reused for all 200 reads. strnlen stops at the bytes actually read, so a caption
  // with no terminator in its first 256 bytes still ends inside the buffer.
  std::vector<uint8_t> head;
  for (int s = 1; s <= kSaveSlots; ++s) {
    const std::string path = SlotFilePath(s);
    gSave.slotUsed[s] = kit::IsRegularFile(path);
    gSave.slotCaption[s].clear();
    // A missing or short file leaves the caption empty, and DrawSlotPanel then leaves that panel
    // blank.
    if (!gSave.slotUsed[s] || !kit::ReadFileRange(path, 0, kSlotCaptionBytes, &head) || head.size() < 3) continue;
    const char* start = reinterpret_cast<const char*>(head.data()) + 2;
    gSave.slotCaption[s].assign(start, strnlen(start, head.size() - 2));
  }
}

}  // namespace

// TITLE's text holds a line break as backslash-N.
std::vector<std::string> SaveCaptionLines(const std::string& caption) {
  std::vector<std::string> lines;
  // Skips the 20-byte date-and-time prefix. Each pass then rescans what remains, marking the lead
  // bytes of Shift-JIS double-byte characters, so a backslash that is a character's second byte is
  // never taken for a break. Remainder "ab\Ncd" gives "ab", then "cd".
  std::string rest = caption.size() > kCaptionPrefixBytes ? caption.substr(kCaptionPrefixBytes) : "";
  const size_t wrap = static_cast<size_t>(Cfg().saveWrapBytes);
  while (lines.size() < kCaptionLines && !rest.empty()) {
    size_t cut = std::string::npos;
    std::vector<bool> lead(rest.size(), false);  // where a double-byte character begins
    for (size_t i = 0; i < rest.size();) {
      const unsigned char c = static_cast<unsigned char>(rest[i]);
      // A lead byte with no byte after it counts as a single byte.
      const bool wide = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < rest.size();
      lead[i] = wide;
      if (!wide && cut == std::string::npos && c == '\\' && i + 1 < rest.size() && rest[i + 1] == 'N') cut = i;
      i += wide ? 2 : 1;
    }
    std::string line = cut == std::string::npos ? rest : rest.substr(0, cut);
    // A wrap width of 0 turns cutting off.
    if (wrap != 0 && line.size() > wrap) {
      // With a width of 10, a double-byte character starting at byte 9 would be split. The width
      // drops to 9 and the whole character begins the next line.
      size_t n = wrap;
      // Not inside a double-byte character.
      for (size_t i = 0; i < n; ++i)
        if (lead[i] && i + 1 == n) n -= 1;
      lines.push_back(line.substr(0, n));
      rest = line.substr(n);  // what follows this line in the caption is dropped
      continue;
    }
    lines.push_back(line);
    // With no break left, this line is the last.
    if (cut == std::string::npos) break;
    // Skips the two bytes of the backslash-N marker.
    rest = rest.substr(cut + 2);
  }
  return lines;
}

namespace {

void RemakePanel(int i) {
  SavePanel& p = gSaveScreen.panels[i];
  FreeImage(&p.image);
  // The drawable image is rebuilt from the soft image after each redraw. A panel with no soft
  // image keeps -1.
  if (p.soft >= 0) p.image = kit::CreateImageFromSoftImage(p.soft);
}

// heightPercent scales the font's height over its pitch: date and time are
// drawn taller (130) than the caption lines (100).
void DrawPanelText(const std::string& text, int x, int y, int size, int heightPercent, int soft) {
  const uint32_t colour = static_cast<uint32_t>(S(36));
  // A configured size of 0 falls back to the global font size. When that is 0 too, nothing is
  // drawn. The colour comes from register S(36).
  if (size != 0) DrawSizedText(text, x, y, size, size * heightPercent / 100, colour, soft);
  else if (gText.fontSize > 0) DrawTextColoured(text, x, y, gText.fontSize, soft, colour);
}

// The first panel whose rectangle holds the point, or -1 for none.
int PanelAt(int x, int y) {
  const GameConfig& c = Cfg();
  for (int i = 0; i < static_cast<int>(gSaveScreen.panels.size()); ++i)
    if (x >= PanelX(i) && y >= PanelY(i) && x < PanelX(i) + c.savePanelWidth && y < PanelY(i) + c.savePanelHeight)
      return i;
  return -1;
}

// A transition of -1 closes the screen without one.
void Close(int transition) {
  CloseSaveScreen();
  if (transition >= 0) BeginTransition(transition);
}

// The in-memory slot and the stored value change together, so OpenSaveScreen reads back the same
// slot.
void WriteLatest(int slot) {
  gSave.latestSaveSlot = slot;
  kit::RegWriteInt(GameKeyPath(), kRegLatestSave, slot);
}

// On failure only a notice is shown; the caller leaves slotUsed as it was.
bool DeleteSlot(int s) {
  if (kit::RemoveFile(SlotFilePath(s))) return true;
  ShowNotice(kit::Sjis("The save could not be deleted."));
  return false;
}

bool CopySlot(int from, int to) {
  std::vector<uint8_t> bytes;
  // Written over the destination in one step: a failed copy leaves it whole.
  if (kit::ReadFileBytes(SlotFilePath(from), &bytes) &&
      kit::WriteFileAtomic(SlotFilePath(to), bytes.data(), bytes.size()))
    return true;
  ShowNotice(kit::Sjis("The save could not be copied."));
  return false;
}

bool MoveSlot(int from, int to) {
  const std::string a = SlotFilePath(from), b = SlotFilePath(to);
  // Used reads slotUsed, which is only as fresh as the last ReadSlotCaptions.
  if (!Used(to)) {
    if (kit::RenameFile(a, b)) return true;
    ShowNotice(kit::Sjis("The save could not be moved."));
    return false;
  }
  // A swap through a name of its own in the save folder; it never stays.
  const std::string tmp = kit::MakeUniqueFile(gSave.directory, "swap-");
  // Swap order is source to the temporary name, destination to source, then the temporary name to
  // the destination.
  bool ok = !tmp.empty() && kit::RenameFile(a, tmp);
  if (ok && !kit::RenameFile(b, a)) {
    // Second step failed: the source goes back from the temporary name.
    kit::RenameFile(tmp, a);
    ok = false;
  } else if (ok && !kit::RenameFile(tmp, b)) {
    // Third step failed: the destination's file moves back from the source's name first, then the
    // source returns from the temporary name.
    kit::RenameFile(a, b);
    kit::RenameFile(tmp, a);
    ok = false;
  }
  // Removes whatever is still left at the temporary name.
  if (!tmp.empty()) kit::RemoveFile(tmp);
  if (!ok) ShowNotice(kit::Sjis("The saves could not be swapped."));
  return ok;
}

void SwitchMode(bool saveMode) {
  SaveScreenState& s = gSaveScreen;
  // Any delete, copy or move selection ends, even when the mode does not change. The images and
  // panels are rebuilt only on a real switch.
  s.mode = 0;
  s.source = 0;
  if (s.saveMode == saveMode) return;
  s.saveMode = saveMode;
  LoadModeImages();
  RefreshSlotPage(s.page);
}

void ClickPanel(int i) {
  SaveScreenState& s = gSaveScreen;
  const int slot = SlotOfPanel(i);
  if (!ValidSlot(slot)) return;
  s.clickedSlot = slot;
  switch (s.mode) {
    case 0:
      // Load mode asks question 7 and only for a used slot. Save mode asks 10 on a reserved page,
      // asks 4 to overwrite a used slot, and saves at once into an empty one.
      if (!s.saveMode) {
        if (Used(slot)) ShowConfirm(ConfirmText(7), 7);
      } else if (ReservedPage(s.page)) {
        ShowConfirm(ConfirmText(10), 10);
      } else if (Used(slot)) {
        ShowConfirm(ConfirmText(4), 4);
      } else {
        SaveGame(slot);
        DrawSlotPanel(i);
      }
      break;
    case 1:
      if (Used(slot)) ShowConfirm(ConfirmText(5), 5);
      break;
    case 2:
    // Copy and move first pick a used source and then become modes 4 and 5. Picking an empty slot
    // cancels them.
    case 3:
      if (Used(slot)) {
        s.source = slot;
        s.mode += 2;
      } else {
        s.mode = 0;
      }
      break;
    case 4:
      // Clicking the source again is ignored, and the mode stays.
      if (slot == s.source) break;
      if (Used(slot)) {
        ShowConfirm(ConfirmText(9), 9);
        break;
      }
      // An empty target is copied without a question; an occupied one asks question 9.
      CopySlot(s.source, slot);
      RefreshSlotPage(s.page);
      s.mode = 0;
      break;
    case 5: {
      if (slot == s.source) break;
      // A move asks no question; an occupied target turns it into a swap.
      const bool swap = Used(slot);
      if (MoveSlot(s.source, slot)) {
        // The latest-save mark goes with its file.
        if (s.source == gSave.latestSaveSlot) WriteLatest(slot);
        else if (swap && slot == gSave.latestSaveSlot) WriteLatest(s.source);
      }
      s.mode = 0;
      RefreshSlotPage(s.page);
      break;
    }
  }
}

void ShowPage(int page, bool rememberForSave) {
  RefreshSlotPage(page);
  // Stores the page actually shown, after RefreshSlotPage has clamped it.
  gSave.anyPage = gSaveScreen.page;
  if (rememberForSave) gSave.savePage = gSaveScreen.page;
}

}  // namespace

void RefreshSlotPage(int page) {
  SaveScreenState& s = gSaveScreen;
  s.page = std::clamp(page, 0, Pages() - 1);
  // Rereads all 200 slot files each time, so files changed on disk show up on the next page
  // change.
  ReadSlotCaptions();
  for (int i = 0; i < static_cast<int>(s.panels.size()); ++i) DrawSlotPanel(i);
}

void DrawSlotPanel(int i) {
  SaveScreenState& s = gSaveScreen;
  if (i < 0 || i >= static_cast<int>(s.panels.size())) return;
  SavePanel& p = s.panels[i];
  if (uint32_t* px = kit::SoftImagePixels(p.soft)) {
    int w = 0, h = 0;
    kit::GetSoftImageSize(p.soft, &w, &h);
    // Clears the panel to transparent, so an empty slot draws only its frame.
    std::fill(px, px + static_cast<size_t>(w) * h, 0u);
  }
  const int slot = SlotOfPanel(i);
  const std::string caption = ValidSlot(slot) ? gSave.slotCaption[slot] : std::string();
  // An empty caption or one reading "(null)" leaves the panel blank.
  if (caption.empty() || caption == "(null)") {
    RemakePanel(i);
    return;
  }
  const GameConfig& c = Cfg();
  // A position pair of 0,0 means the default. The caption lines then start at the text origin, the
  // date 21 pixels lower and the time 42 lower.
  const bool textDefault = c.saveLinesX == 0 && c.saveLinesY == 0;
  const int linesX = textDefault ? c.saveTextX : c.saveLinesX, linesY = textDefault ? c.saveTextY : c.saveLinesY;
  const bool dateDefault = c.saveDateX == 0 && c.saveDateY == 0;
  const int dateX = dateDefault ? c.saveTextX : c.saveDateX, dateY = dateDefault ? c.saveTextY + 21 : c.saveDateY;
  const bool timeDefault = c.saveTimeX == 0 && c.saveTimeY == 0;
  const int timeX = timeDefault ? c.saveTextX : c.saveTimeX, timeY = timeDefault ? c.saveTextY + 42 : c.saveTimeY;
  // A caption starts with the date and time: bytes 0 to 9 are the date, and bytes 11 to 18 the
  // time after the space.
  DrawPanelText(caption.substr(0, 10), dateX, dateY, c.saveDateSize, 130, p.soft);
  if (caption.size() > 11) DrawPanelText(caption.substr(11, 8), timeX, timeY, c.saveDateSize, 130, p.soft);
  const int pitch = c.saveLinePitch != 0 ? c.saveLinePitch : 21;
  const std::vector<std::string> lines = SaveCaptionLines(caption);
  for (int k = 0; k < static_cast<int>(lines.size()); ++k)
    if (!lines[k].empty()) DrawPanelText(lines[k], linesX, linesY + k * pitch, c.saveLineSize, 100, p.soft);
  // With thumbnails in the panels, each one is copied into its panel; otherwise hovering shows a
  // single preview.
  if (c.thumbInPanel != 0 && LoadSlotThumbnail(slot) == 1)
    kit::CopySoftImageRect(0, 0, ThumbWidth(), ThumbHeight(), s.thumbSoft, c.thumbX, c.thumbY, p.soft);
  RemakePanel(i);
}

int LoadSlotThumbnail(int slot) {
  SaveScreenState& s = gSaveScreen;
  const int w = ThumbWidth(), h = ThumbHeight();
  if (s.thumbSoft < 0 || w <= 0 || h <= 0) return 0;
  uint32_t* px = kit::SoftImagePixels(s.thumbSoft);
  const size_t count = static_cast<size_t>(w) * h;
  std::vector<uint8_t> bytes;
  // Reads the pixels stored after the 32768-byte header. Slot 0 means no slot and always falls
  // through to the clearing branch.
  if (slot != 0 && px && kit::ReadFileRange(SlotFilePath(slot), kSlotHeaderBytes, 4 * count, &bytes) &&
      bytes.size() == 4 * count) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* b = &bytes[4 * i];
      // Byte 0 becomes the low byte, byte 2 bits 16 to 23, byte 3 is ignored, and alpha is forced
      // opaque.
      px[i] = 0xFF000000u | b[0] | (b[1] << 8) | (static_cast<uint32_t>(b[2]) << 16);
    }
    FreeImage(&s.thumbImage);
    s.thumbImage = kit::CreateImageFromSoftImage(s.thumbSoft);
    s.previewSlot = slot;
    return 1;
  }
  // Clears only when the slot changes, so hovering over the same unreadable panel does not rebuild
  // the image on every hit test.
  if (slot != s.previewSlot && px) {
    std::fill(px, px + count, 0u);
    FreeImage(&s.thumbImage);
    s.thumbImage = kit::CreateImageFromSoftImage(s.thumbSoft);
  }
  s.previewSlot = slot;
  return 0;
}

void OpenSaveScreen(bool saveMode, bool fromMenu) {
  GamemainState& m = gGamemain;
  // Save mode is refused while S(0) is nonzero. Either mode is refused while another system screen
  // is up or this one is already open.
  if ((saveMode && S(0) != 0) || m.systemScreen != sysscreen::kNone || gSaveScreen.open) return;
  SaveScreenState& s = gSaveScreen;
  PlaySystemSound(5);
  // Opening stops automatic advance and skipping.
  m.autoMode = 0;
  m.autoCountdown = 0;
  gSave.latestSaveSlot = kit::RegReadInt(GameKeyPath(), kRegLatestSave, 0);
  // The stored page is read only while the remembered save page is still 0, and it seeds both
  // remembered pages.
  if (gSave.savePage == 0) gSave.savePage = gSave.anyPage = kit::RegReadInt(GameKeyPath(), kRegLatestSavePage, 0);
  m.systemScreen = sysscreen::kSaveLoad;
  s.open = 1;
  s.saveMode = saveMode;
  if (!fromMenu) BeginTransition(2);
  m.skipMode = 0;
  m.pendingSkip = 0;
  S(sreg::kSkip) = 0;
  UpdateMenuItems(3);

  LoadModeImages();
  const int w = ThumbWidth(), h = ThumbHeight();
  s.thumbSoft = w > 0 && h > 0 ? kit::CreateSoftImage(w, h) : -1;
  s.thumbImage = s.thumbSoft >= 0 ? kit::CreateImageFromSoftImage(s.thumbSoft) : -1;
  s.previewSlot = -1;
  s.latestMark = ImageOf("sys_sv_latest");
  s.panels.assign(static_cast<size_t>(SlotsPerPage()), SavePanel{});
  const GameConfig& c = Cfg();
  for (SavePanel& p : s.panels)
    if (c.savePanelWidth > 0 && c.savePanelHeight > 0) p.soft = kit::CreateSoftImage(c.savePanelWidth, c.savePanelHeight);
  // Captions must be read before the latest slot is checked. A latest slot whose file has gone is
  // dropped to 0.
  ReadSlotCaptions();
  if (!Used(gSave.latestSaveSlot)) gSave.latestSaveSlot = 0;
  int page = saveMode ? gSave.savePage : gSave.anyPage;
  // Out-of-range remembered pages fall back to the first page.
  if (page < 0 || page >= Pages()) page = 0;
  RefreshSlotPage(page);
  s.mode = 0;
  s.source = 0;
  s.hit = 0;
}

void CloseSaveScreen() {
  SaveScreenState& s = gSaveScreen;
  if (!s.open) return;
  PlaySystemSound(6);
  FreeModeImages();
  FreeImage(&s.latestMark);
  FreeImage(&s.thumbImage);
  FreeSoft(&s.thumbSoft);
  for (SavePanel& p : s.panels) {
    FreeImage(&p.image);
    FreeSoft(&p.soft);
  }
  s.panels.clear();
  s.open = 0;
  s.mode = 0;
  s.hit = 0;
  // Only clears the system screen while it still names this screen.
  if (gGamemain.systemScreen == sysscreen::kSaveLoad) gGamemain.systemScreen = sysscreen::kNone;
  UpdateMenuItems(0);
}

void SaveScreenHitTest() {
  SaveScreenState& s = gSaveScreen;
  if (!s.open) return;
  const GameConfig& c = Cfg();
  const int x = gGamemain.mouseX, y = gGamemain.mouseY;
  // Each later test overrides an earlier one: panel, tabs, delete, close, previous and next, copy,
  // move, then the mode switches.
  int hit = 0;
  const int panel = PanelAt(x, y);
  if (panel >= 0) {
    const int slot = SlotOfPanel(panel);
    // Any hovered panel previews its thumbnail, even one that cannot be clicked; a slot past 200
    // clears the preview.
    if (c.thumbInPanel == 0) LoadSlotThumbnail(ValidSlot(slot) ? slot : 0);
    // A panel counts as a hit in save mode, for a used slot, or as a copy or move target.
    if (s.saveMode || Used(slot) || s.mode == 4 || s.mode == 5) hit = 100 + panel;
  }
  for (int j = 0; j < std::min(Pages(), kMaxTabs); ++j)
    if (In(TabRect(j), x, y)) hit = j + 1;
  if (In(c.saveDeleteRect, x, y)) hit = 21;
  if (In(c.saveCloseRect, x, y)) hit = 22;
  // Previous and next exist only when the previous button has a positive left edge.
  if (c.savePrevRect.left > 0) {
    if (In(c.savePrevRect, x, y)) hit = 23;
    if (In(c.saveNextRect, x, y)) hit = 24;
  }
  if (c.saveCopyRect.left > 0 && In(c.saveCopyRect, x, y)) hit = 25;
  if (c.saveMoveRect.left > 0 && In(c.saveMoveRect, x, y)) hit = 26;
  // Save mode only where a save can be written: not at the title, not in a replay.
  const bool canSave = S(0) == 0 && S(sreg::kPlayMode) == 1;
  if (c.saveModeSaveRect.left > 0 && canSave && In(c.saveModeSaveRect, x, y)) hit = 27;
  if (c.saveModeLoadRect.left > 0 && In(c.saveModeLoadRect, x, y)) hit = 28;
  // The sound plays only on a move to a new, nonzero target.
  if (hit != s.hit && hit != 0) PlaySystemSound(4);
  s.hit = hit;
}

void SaveScreenClick(int buttons) {
  SaveScreenState& s = gSaveScreen;
  if (!s.open) return;
  if (buttons & 2) {
    // A right click first leaves a delete, copy or move selection; a second one closes the screen
    // with transition 1.
    if (s.mode != 0) s.mode = 0;
    else Close(1);
    return;
  }
  if (!(buttons & 1)) return;
  // The hit test is rerun so the action matches where the mouse is now.
  SaveScreenHitTest();
  const int id = s.hit;
  const int pages = Pages();
  if (id >= 1 && id <= kMaxTabs) {
    RefreshSlotPage(std::min(id - 1, pages - 1));
    // Reserved quick-save and auto-save pages are never remembered as the save page.
    if (!ReservedPage(s.page)) gSave.savePage = s.page;
    gSave.anyPage = s.page;
  } else if (id == 21 || id == 25 || id == 26) {
    s.mode = id == 21 ? 1 : id == 25 ? 2 : 3;
    s.source = 0;
  } else if (id == 22) {
    Close(-1);
  } else if (id == 23 || id == 24) {
    // Wraps around: previous from page 0 goes to the last page, and next from the last goes to
    // page 0.
    const int page = id == 23 ? (s.page == 0 ? pages - 1 : s.page - 1) : (s.page + 1 >= pages ? 0 : s.page + 1);
    // Only pages numbered below 8 are remembered as the save page.
    ShowPage(page, page < 8);
  } else if (id == 27 || id == 28) {
    SwitchMode(id == 27);
  } else if (id >= 100) {
    ClickPanel(id - 100);
  }
}

void RunConfirmedSlotAction(int type) {
  SaveScreenState& s = gSaveScreen;
  const int slot = s.clickedSlot;
  // The panel is recomputed from the slot and the current page. If it falls outside this page,
  // DrawSlotPanel ignores it.
  const int panel = slot - s.page * SlotsPerPage() - 1;
  // The mode returns to normal before any action, even for an invalid slot.
  s.mode = 0;
  if (!ValidSlot(slot)) return;
  switch (type) {
    case 4:
      SaveGame(slot);
      DrawSlotPanel(panel);
      break;
    case 5:
      // The slot's state is cleared only after a successful delete, and the latest-save mark goes
      // with it.
      if (DeleteSlot(slot)) {
        gSave.slotUsed[slot] = false;
        gSave.slotCaption[slot].clear();
        if (slot == gSave.latestSaveSlot) WriteLatest(0);
      }
      DrawSlotPanel(panel);
      break;
    case 7:
      // A refused save leaves the screen open to choose another.
      if (LoadGame(slot) == 0) CloseSaveScreen();
      break;
    case 9:
      CopySlot(s.source, slot);
      RefreshSlotPage(s.page);
      break;
  }
}

void DrawSaveScreen() {
  SaveScreenState& s = gSaveScreen;
  if (!s.open) return;
  const GameConfig& c = Cfg();
  const int ox = gMakescr.screenOriginX, oy = gMakescr.screenOriginY;
  auto copyRect = [&](const Rect16& r, int image, int alpha) {
    if (image < 0 || r.right <= r.left || r.bottom <= r.top) return;
    kit::SetBlendMode(kit::BlendAlpha, alpha);
    // Copies the same rectangle of a full-screen image to the same place, so a highlight lines up
    // with the background under it.
    kit::DrawImageRect(ox + r.left, oy + r.top, r.left, r.top, r.right - r.left, r.bottom - r.top, image, 1, 0);
    kit::SetBlendMode(kit::BlendAlpha, 255);
  };
  kit::SetBlendMode(kit::BlendAlpha, 255);
  // Draw order: background, current tab, then for each panel its frame, the slot image for used
  // slots only, and the latest-save mark.
  if (s.background >= 0) kit::DrawImage(ox, oy, s.background, 0);
  copyRect(TabRect(s.page), s.highlighted, 255);
  for (int i = 0; i < static_cast<int>(s.panels.size()); ++i) {
    const int x = ox + PanelX(i), y = oy + PanelY(i);
    // The hot frame replaces the plain one only on the hovered panel and only when it exists.
    const int frame = s.hit == 100 + i && s.frameHot >= 0 ? s.frameHot : s.frameImage;
    if (frame >= 0) kit::DrawImage(x, y, frame, 1);
    const int slot = SlotOfPanel(i);
    if (Used(slot) && s.panels[i].image >= 0) kit::DrawImage(x, y, s.panels[i].image, 1);
    if (slot == gSave.latestSaveSlot && s.latestMark >= 0)
      kit::DrawImage(x + c.latestMarkX, y + c.latestMarkY, s.latestMark, 1);
  }
  const bool ownHover = s.hover >= 0;
  // Hovered buttons come from the hover image at full alpha, or from the highlighted image at
  // alpha 200 when there is no hover image.
  const int source = ownHover ? s.hover : s.highlighted;
  const int sourceAlpha = ownHover ? 255 : 200;
  const Rect16* buttons[] = {&c.saveDeleteRect, &c.saveCloseRect, &c.savePrevRect, &c.saveNextRect,
                             &c.saveCopyRect,   &c.saveMoveRect,  &c.saveModeSaveRect, &c.saveModeLoadRect};
  // The array order matches hit codes 21 to 28: delete, close, previous, next, copy, move, save
  // mode, load mode.
  if (s.hit >= 21 && s.hit <= 28) copyRect(*buttons[s.hit - 21], source, sourceAlpha);
  const bool switches = c.saveModeSaveRect.left > 0 || c.saveModeLoadRect.left > 0;
  if (s.mode == 0 && switches) copyRect(s.saveMode ? c.saveModeSaveRect : c.saveModeLoadRect, s.highlighted, 255);
  if (c.thumbInPanel == 0 && s.thumbImage >= 0) kit::DrawImage(ox + c.thumbX, oy + c.thumbY, s.thumbImage, 0);
  // A hovered tab other than the current one uses alpha 150 when it has to borrow the highlighted
  // image.
  if (s.hit >= 1 && s.hit <= kMaxTabs && s.hit - 1 != s.page)
    copyRect(TabRect(s.hit - 1), source, ownHover ? 255 : 150);
  // Bit 3 of the frame counter makes the blink flip every 8 frames.
  const bool blinkOn = (gMain.frameCount & 8) != 0;
  switch (s.mode) {
    case 1:
      // Delete mode shows the layout's own rectangle steadily when one is set; otherwise the
      // delete button blinks.
      if (gLayout.saveDelRect.left != 0) copyRect(gLayout.saveDelRect, s.highlighted, 255);
      else if (blinkOn) copyRect(c.saveDeleteRect, s.highlighted, 255);
      break;
    case 2: copyRect(c.saveCopyRect, s.highlighted, 255); break;
    case 3: copyRect(c.saveMoveRect, s.highlighted, 255); break;
    // Copy and move to a target blink; choosing a source shows them steadily.
    case 4: if (blinkOn) copyRect(c.saveCopyRect, s.highlighted, 255); break;
    case 5: if (blinkOn) copyRect(c.saveMoveRect, s.highlighted, 255); break;
  }
  kit::SetBlendMode(kit::BlendAlpha, 255);
}
