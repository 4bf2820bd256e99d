/*
 * Runs the backlog in two forms that share gLog. The full screen (OpenBacklog) turns the page's
 * backlog records into wrapped lines, renders the visible rows into a text image and handles the
 * scroll bar, knob dragging, exit button and per-row voice buttons through hit testing, clicks,
 * the wheel and a per-frame repeat; CloseBacklog frees its images. The in-window form
 * (OpenWindowBacklog) first keeps the present scene, then steps through records with the wheel,
 * showing each record's text, background, sprites, speaker and voice in the message window;
 * CloseWindowBacklog restores the kept scene. OpenBacklogByWheel chooses between the two using
 * G(56).
 */
#include "screens/log.h"

#include <algorithm>

#include "archive/file.h"
#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "screens/layout.h"
#include "screens/system.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"
#include "sound/sound.h"
#include "text/text.h"
#include "text/win.h"

LogState gLog;

namespace {


// The window's backlog parts, in the order the window loads them.
enum BacklogPart { kBar, kKnob, kUp1, kUp2, kDown1, kDown2, kVoice1, kVoice2, kEnd1, kEnd2, kLine };

// Indexes the window's backlog parts by the order of BacklogPart, so that enum has to follow the
// load order of gWin.backlogParts.
const WinPicture& Part(BacklogPart p) { return gWin.backlogParts[p]; }

// Both sizes stay 0 for a negative handle, and the layout sums below depend on that for parts that
// were never loaded.
void SoftSize(int soft, int* w, int* h) {
  *w = *h = 0;
  if (soft >= 0) kit::GetSoftImageSize(soft, w, h);
}

// Both the drawable image and the soft image it came from are deleted before the handles are
// reset.
void Free(LogPicture* p) {
  if (p->image >= 0) kit::DeleteImage(p->image);
  if (p->soft >= 0) kit::DeleteSoftImage(p->soft);
  *p = LogPicture{};
}

// Rebuilds the drawable image from the soft pixels. It runs after each change to the pixels and
// also after the images have been dropped, through RebuildBacklogImages.
void Remake(LogPicture* p) {
  if (p->image >= 0) kit::DeleteImage(p->image);
  p->image = p->soft >= 0 ? kit::CreateImageFromSoftImage(p->soft) : -1;
}

// Takes ownership of soft: whatever the picture held before is freed, and a negative soft leaves
// the picture empty.
void Adopt(LogPicture* p, int soft) {
  Free(p);
  p->soft = soft;
  Remake(p);
}

// Always returns at least one piece: "a,,b" gives "a", "" and "b", and "" gives a single empty
// string.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

// Bytes of the character at i: two for a lead byte with its trail byte.
size_t CharBytes(const std::string& s, size_t i) {
  // A lead byte that is the last byte of the string counts as one byte, so a scan never reads past
  // the end.
  return IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

unsigned CodeAt(const std::string& s, size_t i) {
  // Packs a two-byte character as lead * 256 + trail, the form that NoLineStart is given.
  if (CharBytes(s, i) == 2) return static_cast<unsigned>(static_cast<uint8_t>(s[i])) << 8 | static_cast<uint8_t>(s[i + 1]);
  return static_cast<uint8_t>(s[i]);
}

// Every single-byte "[" up to and including the next "]"; an unclosed one
// and what follows stay.
std::string WithoutCodes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t bytes = CharBytes(text, i);
    if (bytes == 1 && text[i] == '[') {
      size_t close = std::string::npos;
      for (size_t j = i + 1; j < text.size(); j += CharBytes(text, j)) {
        if (text[j] == ']' && CharBytes(text, j) == 1) {
          close = j;
          break;
        }
      }
      if (close == std::string::npos) {
        out += text.substr(i);
        break;
      }
      i = close + 1;
      continue;
    }
    out.append(text, i, bytes);
    i += bytes;
  }
  return out;
}

// The backlog keys of the layout settings, read at start-up.
BacklogLayout LayoutFromSettings() {
  BacklogLayout l;
  l.darkRed = gLayout.blogDarkRed;
  l.darkGreen = gLayout.blogDarkGreen;
  l.darkBlue = gLayout.blogDarkBlue;
  l.darkAlpha = gLayout.blogDarkAlpha;
  l.type = gLayout.blogType;
  l.exitLeft = gLayout.blogExit.left;
  l.exitTop = gLayout.blogExit.top;
  l.exitRight = gLayout.blogExit.right;
  l.exitBottom = gLayout.blogExit.bottom;
  return l;
}

// ---- The backlog screen ---------------------------------------------------------

int LineCount() { return static_cast<int>(gLog.screen.lines.size()); }

// The highest scroll position: the oldest line in the top row.
int TopPosition() { return std::max(1, LineCount() + 1 - gLog.screen.rows); }

// Positions run from 1, where the newest line sits in the bottom row, up to TopPosition. The page
// is only re-rendered when the clamped position actually changes.
void ScrollTo(int position) {
  BacklogScreenState& b = gLog.screen;
  position = std::clamp(position, 1, TopPosition());
  if (position == b.position) return;
  b.position = position;
  RenderBacklogPage();
}

void DragKnob() {
  const GameConfig& c = gGlobal.config;
  const BacklogScreenState& b = gLog.screen;
  const int bottom = c.backlogKnobBottom;
  if (bottom <= 0) return;
  // The mouse y is measured from the top of the knob track, less half the knob's height, so the
  // pointer grabs the knob by its middle.
  const int y = std::clamp(gGamemain.mouseY - c.backlogBarY - c.backlogKnobTop - b.knobHeight / 2, 0, bottom);
  // The lowest y maps to the oldest end, and y at bottom maps to position 1. With 30 lines, 10
  // rows and bottom 100, y 0 gives 21 * 100 / 100 + 1 = 22, which ScrollTo clamps to 21.
  ScrollTo((LineCount() - b.rows + 1) * (bottom - y) / bottom + 1);
}

// The rectangle is half-open: the right and bottom edges lie outside it.
bool Inside(int px, int py, int x, int y, int w, int h) { return px >= x && py >= y && px < x + w && py < y + h; }

void DrawPicture(int image, int x, int y) {
  // Coordinates are screen-relative and shifted by the screen origin; a negative image handle
  // draws nothing.
  if (image >= 0) kit::DrawImage(gMakescr.screenOriginX + x, gMakescr.screenOriginY + y, image, 1);
}

// ---- Stepping back --------------------------------------------------------------

void ShowBackground(const std::string& name, const int* zoom) {
  using namespace sreg_graph;
  // The zoom array is indexed relative to kZoomState, so zoom[0] is the zoom state.
  if (zoom != nullptr && (zoom[0] == 1 || zoom[0] == 2)) {
    // Set up as a fresh zoom: the background change makes its picture.
    S(kZoomState) = 1;
    S(kZoomFactor) = zoom[kZoomFactor - kZoomState];
    S(kZoomCentreX) = zoom[kZoomCentreX - kZoomState];
    S(kZoomCentreY) = zoom[kZoomCentreY - kZoomState];
    S(kZoomSteps) = 0;
  } else if (S(kZoomState) != 0 && S(kZoomState) != 4) {
    S(kZoomState) = 3;
  }
  SetBackground(name, 4);
}

void ShowSpriteNames(const std::string* names, int count) {
  // Names past count are cleared, so sprites from an earlier entry do not linger.
  for (int q = 0; q < kRuleModeSprites; ++q) gGraph.spriteNames[q] = q < count ? names[q] : std::string();
  gGraph.spriteCount = count;
  ShowSprites(4);
}

void ShowSpeaker(const std::string& name, uint32_t colour) {
  if (name.empty()) {
    // An empty name is shown with colour 0 rather than the given colour.
    SetSpeakerName(std::string(), 0);
  } else {
    SetSpeakerName(name, colour);
  }
}

}  // namespace

int BacklogLineBytes() {
  // Gives the wrap width in bytes, counting two bytes per character of pitch and holding two back.
  // With a text width of 600 and a pitch of 24, that is 600 / 24 * 2 - 2 = 48 bytes. A pitch of
  // zero or less gives the minimum of 2.
  const int size = gGlobal.config.charPitch;
  if (size <= 0) return 2;
  return std::max(2, gGlobal.config.backlogTextWidth / size * 2 - 2);
}

// Each record gives entryGap empty lines, then a header line ">name,voices" when there is a
// speaker or a voice, then its text with the bracket codes removed, wrapped at lineBytes. An empty
// line never gets drawn.
std::vector<std::string> BuildBacklogLines(const BacklogRecord* records, int count, int lineBytes, int entryGap) {
  std::vector<std::string> lines;
  // A width of at least 2 makes sure that a two-byte character always fits, so every cut moves
  // forward.
  const size_t w = static_cast<size_t>(std::max(lineBytes, 2));
  for (int k = 0; k < count; ++k) {
    const BacklogRecord& r = records[k];
    for (int i = 0; i < entryGap; ++i) lines.emplace_back();
    const size_t comma = r.speaker.find(',');
    const std::string name = r.speaker.substr(0, comma);
    const std::string voices = comma == std::string::npos ? std::string() : r.speaker.substr(comma + 1);
    if (!name.empty() || !voices.empty()) lines.push_back(">" + name + "," + voices);
    std::string text = WithoutCodes(r.text);
    while (!text.empty()) {
      size_t cut = text.size();
      if (text.size() > w) {
        // The last whole character within w bytes.
        cut = 0;
        while (cut < text.size() && cut + CharBytes(text, cut) <= w) cut += CharBytes(text, cut);
        // A character that must not start a line is pulled onto the end of this line, so the line
        // can exceed w by up to two bytes.
        if (cut < text.size() && NoLineStart(CodeAt(text, cut))) cut += CharBytes(text, cut);
      }
      size_t lf = text.find('\n');
      // A newline before the cut ends the line there and is dropped itself, so "ab\ncd" gives "ab"
      // and "cd", and a trailing newline adds no empty line.
      if (lf != std::string::npos && lf < cut) {
        lines.push_back(text.substr(0, lf));
        text.erase(0, lf + 1);
        continue;
      }
      lines.push_back(text.substr(0, cut));
      text.erase(0, cut);
    }
  }
  return lines;
}

void ResetLog() {
  // The images are freed before the state is reset, because the reset would otherwise lose their
  // handles.
  Free(&gLog.screen.background);
  Free(&gLog.screen.text);
  Free(&gLog.screen.pointedFrame);
  gLog = LogState{};
}

void RebuildBacklogImages() {
  Remake(&gLog.screen.background);
  Remake(&gLog.screen.text);
  Remake(&gLog.screen.pointedFrame);
}

// ---- The backlog screen ---------------------------------------------------------

void OpenBacklog() {
  GamemainState& m = gGamemain;
  const GameConfig& c = gGlobal.config;
  BacklogScreenState& b = gLog.screen;
  const BacklogLayout layout = LayoutFromSettings();
  // The background is required unless the colour fill stands in for it.
  int background = -1;
  // With a positive dark alpha, a screen-sized fill of that ARGB colour stands in for the
  // background picture. Each component is clamped to 0..255 before it is packed as alpha, red,
  // green, blue.
  if (layout.darkAlpha > 0) {
    background = kit::CreateSoftImage(gGlobal.screenWidth, gGlobal.screenHeight);
    const uint32_t colour = static_cast<uint32_t>(std::clamp(layout.darkAlpha, 0, 255)) << 24 |
                            static_cast<uint32_t>(std::clamp(layout.darkRed, 0, 255)) << 16 |
                            static_cast<uint32_t>(std::clamp(layout.darkGreen, 0, 255)) << 8 |
                            static_cast<uint32_t>(std::clamp(layout.darkBlue, 0, 255));
    if (uint32_t* px = kit::SoftImagePixels(background))
      std::fill(px, px + static_cast<size_t>(gGlobal.screenWidth) * gGlobal.screenHeight, colour);
  } else {
    background = LoadImageQuiet("sys_bl_base");
    // When the picture is missing, an error is reported and the function returns before any state
    // changes, so the screen stays closed.
    if (background < 0) {
      ReportScriptError(1, "GRA:sys_bl_base \x82\xAA\x82\xC8\x82\xA2");  // " がない"
      return;
    }
  }
  UpdateMenuItems(2);
  PlaySystemSound(5);
  m.systemScreen = sysscreen::kBacklog;
  b.layout = layout;
  b.position = 1;
  b.hit = 0;
  b.dragging = false;
  Adopt(&b.background, background);
  const int textW = std::max(c.backlogTextWidth, 1), textH = std::max(c.backlogTextHeight, 1);
  Adopt(&b.text, kit::CreateSoftImage(textW, textH));
  Free(&b.pointedFrame);
  int knobWidth = 0;
  // Layout type 1 takes the column width and button height from the pointed frame image; other
  // types take them from the first up-button part.
  if (layout.type == 1) {
    Adopt(&b.pointedFrame, LoadImageQuiet("sys_bl_om"));
    SoftSize(b.pointedFrame.soft, &b.columnWidth, &b.buttonHeight);
  } else {
    SoftSize(Part(kUp1).soft, &b.columnWidth, &b.buttonHeight);
  }
  SoftSize(Part(kKnob).soft, &knobWidth, &b.knobHeight);
  SoftSize(Part(kVoice1).soft, &b.voiceWidth, &b.voiceHeight);
  // The rows are the text height less 20, divided by the line pitch: a height of 420 with a pitch
  // of 40 gives 10 rows. A pitch of zero or less gives no rows.
  b.rows = c.backlogLinePitch > 0 ? std::max((c.backlogTextHeight - 20) / c.backlogLinePitch, 0) : 0;
  b.lines = BuildBacklogLines(gPage.backlog, gPage.backlogCount, BacklogLineBytes(), c.backlogEntryGap);
  b.open = 1;
  RenderBacklogPage();
}

void CloseBacklog() {
  BacklogScreenState& b = gLog.screen;
  if (!b.open) return;
  GamemainState& m = gGamemain;
  PlaySystemSound(6);
  Free(&b.background);
  Free(&b.text);
  Free(&b.pointedFrame);
  b.lines.clear();
  b.rowVoices.clear();
  b.open = 0;
  b.dragging = false;
  b.hit = 0;
  m.skipMode = 0;
  m.pendingSkip = 0;
  // Closing also cancels skipping in the game state and in the sreg::kSkip register, together with
  // any skip that is pending.
  S(sreg::kSkip) = 0;
  m.systemScreen = sysscreen::kNone;
  UpdateMenuItems(0);
}

void RenderBacklogPage() {
  BacklogScreenState& b = gLog.screen;
  const GameConfig& c = gGlobal.config;
  const int pitch = c.backlogLinePitch;
  int tw = 0, th = 0;
  SoftSize(b.text.soft, &tw, &th);
  // The text image is cleared to all zero pixels before drawing, so the rows left unfilled stay
  // empty.
  if (uint32_t* px = kit::SoftImagePixels(b.text.soft)) std::fill(px, px + static_cast<size_t>(tw) * th, 0u);
  b.rowVoices.assign(static_cast<size_t>(b.rows), std::string());
  const int n = LineCount();
  const int start = std::max(0, n + 1 - b.rows - b.position);
  const int separator = Part(kLine).soft;
  int sw = 0, sh = 0;
  SoftSize(separator, &sw, &sh);
  for (int r = 0; r < b.rows && start + r < n; ++r) {
    const std::string& line = b.lines[static_cast<size_t>(start + r)];
    if (line.empty()) continue;
    if (line[0] == '>') {
      // The separator is drawn above a header line, but only from row 2 onward.
      if (r > 1 && separator >= 0) kit::CopySoftImageRect(0, 0, sw, sh, separator, 0, (r - 1) * pitch + 16, b.text.soft);
      const size_t comma = line.find(',');
      DrawTextColoured(line.substr(1, comma == std::string::npos ? std::string::npos : comma - 1), 0, r * pitch,
                       c.charPitch, b.text.soft, static_cast<uint32_t>(S(35)));
      if (comma != std::string::npos && comma + 1 < line.size()) {
        const std::vector<std::string> voices = SplitAt(line.substr(comma + 1), ',');
        // The voices of a header go one per row, starting at the header's own row; voices that
        // would fall below the last row are dropped.
        for (size_t i = 0; i < voices.size() && r + static_cast<int>(i) < b.rows; ++i)
          b.rowVoices[static_cast<size_t>(r) + i] = voices[i];
      }
    } else {
      DrawTextColoured(line, 0, r * pitch, c.charPitch, b.text.soft, static_cast<uint32_t>(S(34)));
    }
  }
  Remake(&b.text);
  // The knob moves down as start grows, so the oldest page puts it at offset 0 and the newest puts
  // it at the bottom of its track.
  b.knobOffset = n > b.rows ? (c.backlogKnobBottom - c.backlogKnobTop) * start / (n - b.rows) : 0;
}

void BacklogHitTest() {
  BacklogScreenState& b = gLog.screen;
  if (!b.open) return;
  // While the knob is being dragged, pointer movement only scrolls, and hit stays as it was.
  if (b.dragging) {
    DragKnob();
    return;
  }
  const GameConfig& c = gGlobal.config;
  const int x = gGamemain.mouseX, y = gGamemain.mouseY;
  int hit = 0;
  const int columnX = c.backlogBarX + c.backlogButtonX;
  if (x >= columnX && x < columnX + b.columnWidth) {
    // The tests run in order and each one overwrites the result: knob track 3, then up 1, then
    // down 2, then the exit rect 4, and finally a voice button at 10 plus its row.
    if (y >= c.backlogBarY + c.backlogKnobTop && y < c.backlogBarY + c.backlogKnobBottom + b.knobHeight) hit = 3;
    if (y >= c.backlogBarY + c.backlogUpY && y < c.backlogBarY + c.backlogUpY + b.buttonHeight) hit = 1;
    if (y >= c.backlogBarY + c.backlogDownY && y < c.backlogBarY + c.backlogDownY + b.buttonHeight) hit = 2;
  }
  const BacklogLayout& l = b.layout;
  if (x >= l.exitLeft && x < l.exitRight && y >= l.exitTop && y < l.exitBottom) hit = 4;
  for (int r = 0; r < static_cast<int>(b.rowVoices.size()); ++r) {
    if (!b.rowVoices[static_cast<size_t>(r)].empty() &&
        Inside(x, y, c.backlogVoiceX, c.backlogTextY + r * c.backlogLinePitch, b.voiceWidth, b.voiceHeight)) {
      hit = 10 + r;
    }
  }
  b.hit = hit;
}

void BacklogClick(int buttons) {
  BacklogScreenState& b = gLog.screen;
  if (!b.open) return;
  // Bit 2 closes the screen from anywhere; for bit 1 the hit is tested again first, so the action
  // follows the current pointer position.
  if (buttons & 2) {
    CloseBacklog();
    return;
  }
  if (!(buttons & 1)) return;
  BacklogHitTest();
  if (b.hit >= 10) {
    const size_t row = static_cast<size_t>(b.hit - 10);
    if (row < b.rowVoices.size()) PlayVoice(b.rowVoices[row]);
  } else if (b.hit == 4) {
    CloseBacklog();
  } else if (b.hit == 3) {
    b.dragging = true;
    DragKnob();
  }
}

void BacklogRelease(int buttons) {
  if (buttons & 1) gLog.screen.dragging = false;
}

void BacklogWheel(int notches) {
  if (!gLog.screen.open || notches == 0) return;
  // A positive wheel value moves toward older lines, and ScrollTo keeps the result within range.
  ScrollTo(gLog.screen.position + notches);
}

void BacklogFrame() {
  const BacklogScreenState& b = gLog.screen;
  // Holding the left button on up or down scrolls one line on every call, but not while the knob
  // is being dragged.
  if (!b.open || !(gGamemain.buttons & 1) || b.dragging) return;
  if (b.hit == 1) ScrollTo(b.position + 1);
  if (b.hit == 2) ScrollTo(b.position - 1);
}

void DrawBacklog() {
  const BacklogScreenState& b = gLog.screen;
  if (!b.open) return;
  const GameConfig& c = gGlobal.config;
  kit::SetBlendMode(kit::BlendAlpha, 255);
  DrawPicture(b.background.image, 0, 0);
  DrawPicture(Part(kBar).image, c.backlogBarX, c.backlogBarY);
  const int buttonX = c.backlogBarX + c.backlogButtonX;
  const int upY = c.backlogBarY + c.backlogUpY, downY = c.backlogBarY + c.backlogDownY;
  // Type 1 has no separate up and down pictures: it draws the pointed frame two pixels up and to
  // the left of whichever button is pointed at.
  if (b.layout.type == 1) {
    if (b.hit == 1) DrawPicture(b.pointedFrame.image, buttonX - 2, upY - 2);
    if (b.hit == 2) DrawPicture(b.pointedFrame.image, buttonX - 2, downY - 2);
  } else {
    DrawPicture(Part(b.hit == 1 ? kUp2 : kUp1).image, buttonX, upY);
    DrawPicture(Part(b.hit == 2 ? kDown2 : kDown1).image, buttonX, downY);
  }
  DrawPicture(Part(kKnob).image, c.backlogBarX + c.backlogKnobX, c.backlogBarY + c.backlogKnobTop + b.knobOffset);
  DrawPicture(b.text.image, c.backlogTextX, c.backlogTextY);
  DrawPicture(Part(b.hit == 4 ? kEnd2 : kEnd1).image, b.layout.exitLeft, b.layout.exitTop);
  for (int r = 0; r < static_cast<int>(b.rowVoices.size()); ++r) {
    if (b.rowVoices[static_cast<size_t>(r)].empty()) continue;
    DrawPicture(Part(b.hit == 10 + r ? kVoice2 : kVoice1).image, c.backlogVoiceX, c.backlogTextY + r * c.backlogLinePitch);
  }
}

// ---- Stepping back in the message window ---------------------------------------------

void OpenWindowBacklog() {
  GamemainState& m = gGamemain;
  WindowBacklogState& w = gLog.window;
  // Only opens while the game state lies in the kRunning..kClickMap range and this form of the
  // backlog is not already open.
  if (m.gameState < gstate::kRunning || m.gameState > gstate::kClickMap || w.open) return;
  UpdateMenuItems(2);
  m.autoMode = 0;
  m.autoCountdown = 0;
  m.systemScreen = sysscreen::kBacklogInWindow;
  KeptPresent& k = w.present;
  k = KeptPresent{};
  k.background = gGraph.bg.name;
  k.movie = gGraph.bg.movieName;
  // All twelve zoom registers are kept so that closing can write them back exactly.
  for (int i = 0; i < 12; ++i) k.zoom[i] = S(sreg_graph::kZoomState + i);
  k.face = gGraph.face.name;
  for (int q = 0; q < kRuleModeSprites; ++q) k.sprites[q] = gGraph.spriteNames[q];
  k.spriteCount = gGraph.spriteCount;
  k.speakerName = gPage.speakerName;
  k.speakerShown = gPage.speakerShown;
  k.pageSpeaker = gPage.pageSpeaker;
  k.revealClock = gPage.revealClock;
  k.revealStep = gPage.revealStep;
  k.sprLine = gPage.lastSprLine;
  // The face goes: the text has the window's whole width.
  SetFace(std::string(), -1);
  w.open = 1;
  w.step = 1;
  S(sreg_graph::kWindowShown) = 1;
  // Step 1 shows the newest record. With no records, the mode still opens but shows nothing.
  if (gPage.backlogCount - w.step >= 0) ShowBacklogEntry(gPage.backlogCount - w.step);
}

void ShowBacklogEntry(int k) {
  const KeptPresent& kept = gLog.window.present;
  if (k < 0) {
    // A kept zoom state of 4 restores the background and its movie directly. Otherwise the kept
    // zoom goes through ShowBackground, which starts a fresh zoom for state 1 or 2.
    if (kept.zoom[0] == 4) {
      SetBackground(kept.background, 4);
      SetBackgroundMovie(kept.movie);
    } else {
      ShowBackground(kept.background, kept.zoom);
    }
    // The kept registers are written back after the background change, so they win over whatever
    // that change set.
    for (int i = 0; i < 12; ++i) S(sreg_graph::kZoomState + i) = kept.zoom[i];
    if (kept.spriteCount >= 0) ShowSpriteNames(kept.sprites, kept.spriteCount);
    LayoutLines(gPage.textColour, gPage.lines);
    ShowSpeaker(kept.speakerShown != 0 ? kept.speakerName : std::string(), gPage.textColour);
    gPage.speakerShown = kept.speakerShown;
    gPage.speakerName = kept.speakerName;
    gPage.pageSpeaker = kept.pageSpeaker;
    gPage.lastSprLine = kept.sprLine;
    return;
  }
  if (k >= gPage.backlogCount) return;
  const BacklogRecord& r = gPage.backlog[k];
  const uint32_t colour = static_cast<uint32_t>(S(34));
  LayoutLines(colour, SplitAt(r.text, '\n'));
  const std::vector<std::string> bg = SplitAt(r.background, ',');
  int zoom[12] = {};
  // The background field reads "name,factor,x,y". A zoom is only set up when all four parts are
  // present and the factor is non-zero.
  const bool zoomed = bg.size() >= 4 && ParseNumber(bg[1]) != 0;
  if (zoomed) {
    using namespace sreg_graph;
    zoom[0] = 1;
    zoom[kZoomFactor - kZoomState] = ParseNumber(bg[1]);
    zoom[kZoomCentreX - kZoomState] = ParseNumber(bg[2]);
    zoom[kZoomCentreY - kZoomState] = ParseNumber(bg[3]);
  }
  ShowBackground(bg[0], zoomed ? zoom : nullptr);
  // A negative kept sprite count leaves the sprites as they are.
  if (kept.spriteCount >= 0) {
    std::string names[kRuleModeSprites];
    int count = 0;
    if (!r.sprites.empty()) {
      for (const std::string& field : SplitAt(r.sprites, ',')) {
        // A field that starts with a digit sets the page's last sprite line instead of naming a
        // sprite, and names past kRuleModeSprites are dropped.
        if (!field.empty() && field[0] >= '0' && field[0] <= '9') {
          gPage.lastSprLine = ParseNumber(field);
        } else if (count < kRuleModeSprites) {
          names[count++] = field;
        }
      }
    }
    ShowSpriteNames(names, count);
  }
  const size_t comma = r.speaker.find(',');
  const std::string name = r.speaker.substr(0, comma);
  if (comma != std::string::npos) {
    // Of several voices the first speaks for the message.
    const std::string voice = SplitAt(r.speaker.substr(comma + 1), ',')[0];
    if (!voice.empty()) PlayVoice(voice);
  }
  ShowSpeaker(name, colour);
}

void CloseWindowBacklog() {
  WindowBacklogState& w = gLog.window;
  if (!w.open) return;
  GamemainState& m = gGamemain;
  const KeptPresent& kept = w.present;
  // The face is put back first, because it was cleared on opening.
  SetFace(kept.face, -1);
  ShowBacklogEntry(-1);
  gPage.revealClock = kept.revealClock;
  gPage.revealStep = kept.revealStep;
  w.open = 0;
  w.step = 0;
  m.systemScreen = sysscreen::kNone;
  m.skipMode = 0;
  m.pendingSkip = 0;
  S(sreg::kSkip) = 0;
  UpdateMenuItems(0);
  gPage.lastSprLine = kept.sprLine;
}

void WindowBacklogWheel(int notches) {
  WindowBacklogState& w = gLog.window;
  if (!w.open || notches == 0) return;
  const int count = gPage.backlogCount;
  if (notches > 0) {
    const int before = w.step;
    // Stepping back stops at step equal to count, which is record 0. Only a step that actually
    // moved redraws the entry.
    for (int i = 0; i < notches && count - w.step > 0; ++i) w.step += 1;
    if (w.step != before) ShowBacklogEntry(count - w.step);
    return;
  }
  for (int i = 0; i < -notches; ++i) {
    // Stepping forward from step 1 closes the mode. With 5 records, step 3 followed by -3 passes
    // through 2 and 1, then closes.
    if (w.step < 2) {
      CloseWindowBacklog();
      return;
    }
    w.step -= 1;
  }
  ShowBacklogEntry(count - w.step);
}

void WindowBacklogClick(int buttons) {
  if (!gLog.window.open) return;
  if (buttons & 2) {
    CloseWindowBacklog();
  } else if (buttons & 1) {
    // A left click steps one record toward the present, the same as turning the wheel by -1.
    WindowBacklogWheel(-1);
  }
}

int OpenBacklogByWheel() {
  // A non-zero G(56) picks the full screen. The result is 1 only when the chosen form actually
  // opened.
  if (G(56) != 0) {
    OpenBacklog();
    return gGamemain.systemScreen == sysscreen::kBacklog ? 1 : 0;
  }
  OpenWindowBacklog();
  return gGamemain.systemScreen == sysscreen::kBacklogInWindow ? 1 : 0;
}

void CloseAnyBacklog() {
  // Both close functions return at once when their form is not open, so calling both is harmless.
  CloseBacklog();
  CloseWindowBacklog();
}
