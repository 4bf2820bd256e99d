// Text: message glyphs, their appearance, text drawn into soft images, and
// the page layout (names, the half-width grid, line-start rules, pages and
// the backlog records).
#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/graph.h"
#include "graphics/makescr.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/text_codec.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "sound/sound_commands.h"
#include "text/text.h"
#include "text/win.h"

// Turns message lines into per-character glyph images placed on a half-width grid and revealed
// over time, draws text into soft images, and keeps finished pages as backlog records.
// ShowTextLine moves a pending line into the page, and LayoutLine then places each character
// through AddGlyph. Each frame, DrawGlyphs counts every glyph's reveal counter down and draws the
// glyph with the effect chosen by S(23). ClosePage frees the glyphs, gathers the page's text and
// voice marks into a backlog record and resets the layout cursor, while LayoutLines rebuilds a
// whole page at once. All of this shares the state in gPage, whose image handles must be released
// through FreeGlyphs or ResetPage.
PageState gPage;

namespace {


constexpr int kRevealClockStart = 255;  // a glyph's counter at page start, before its own step

// Shift-JIS lead-byte ranges: a byte in either range begins a two-byte character.
bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The character at byte i: its code and byte count. A lead byte with no
// trail byte left stands alone.
unsigned CharAt(const std::string& s, size_t i, int* bytes) {
  auto b = static_cast<uint8_t>(s[i]);
  if (IsLeadByte(b) && i + 1 < s.size()) {
    *bytes = 2;
    // The lead byte becomes the high half, so bytes 0x88 and 0x9F give the code 0x889F.
    return static_cast<unsigned>(b) << 8 | static_cast<uint8_t>(s[i + 1]);
  }
  *bytes = 1;
  return b;
}

// The coverage byte is copied into all three channels and then ANDed with colour, so it masks the
// colour rather than scaling it; only full coverage 0xFF gives colour unchanged. The halo byte
// becomes the alpha.
uint32_t CellPixel(const uint8_t* coverage, const uint8_t* halo, size_t i, uint32_t colour) {
  return ((static_cast<uint32_t>(coverage[i]) * 0x010101u) & colour) | (static_cast<uint32_t>(halo[i]) << 24);
}

// ORs a two-plane cell of w x h into a soft image at (x, y), clipped.
void OrCell(const uint8_t* planes, int w, int h, int x, int y, uint32_t colour, int softImage) {
  int iw = 0, ih = 0;
  uint32_t* px = kit::SoftImagePixels(softImage);
  if (px == nullptr || kit::GetSoftImageSize(softImage, &iw, &ih) != 0) return;
  // The halo plane follows the coverage plane of w*h bytes in the same buffer.
  const uint8_t* halo = planes + static_cast<size_t>(w) * h;
  // Alpha comes only from the halo, so any top byte in colour is dropped before it can reach the
  // OR.
  colour &= 0xFFFFFFu;
  // Only columns x0 to x1 of the cell land inside the image; a cell at x = -3 starts at its fourth
  // column.
  int x0 = std::max(0, -x), x1 = std::min(w, iw - x);
  for (int cy = std::max(0, -y); cy < h && y + cy < ih; ++cy) {
    // The row pointer is offset by x, so indexing it by the cell column cx gives the destination
    // pixel.
    uint32_t* row = px + static_cast<size_t>(y + cy) * iw + x;
    size_t base = static_cast<size_t>(cy) * w;
    // OR merges overlapping cells instead of replacing pixels, so ink already in the image is
    // never removed here.
    for (int cx = x0; cx < x1; ++cx) row[cx] |= CellPixel(planes, halo, base + cx, colour);
  }
}

// A code that GlyphCell returns no cell for draws nothing.
void OrAtlasCell(unsigned code, int x, int y, uint32_t colour, int softImage) {
  const uint8_t* cell = GlyphCell(code);
  if (cell != nullptr) OrCell(cell, gText.cellWidth, gText.cellHeight, x, y, colour, softImage);
}

// Returns -1 when the size cannot be read, and every caller then draws nothing.
int ImageWidth(int softImage) {
  int w = 0, h = 0;
  if (kit::GetSoftImageSize(softImage, &w, &h) != 0) return -1;
  return w;
}

// A cell as a new soft image, or -1.
int CellSoftImage(unsigned code) {
  const uint8_t* cell = GlyphCell(code);
  if (cell == nullptr) return -1;
  int soft = kit::CreateSoftImage(gText.cellWidth, gText.cellHeight);
  uint32_t* px = kit::SoftImagePixels(soft);
  if (px == nullptr) return -1;
  size_t n = static_cast<size_t>(gText.cellWidth) * gText.cellHeight;
  // White keeps the coverage as a grey level. DrawGlyphs applies the glyph's real colour later
  // with SetDrawBrightness.
  for (size_t i = 0; i < n; ++i) px[i] = CellPixel(cell, cell + n, i, 0xFFFFFF);
  return soft;
}

// Each slot holds a drawable image and the soft image it was made from. Both are released, and -1
// marks the slot empty.
void FreeHiragana() {
  for (int i = 0; i < kHiraganaImages; ++i) {
    if (gPage.hiraganaImage[i] >= 0) kit::DeleteImage(gPage.hiraganaImage[i]);
    if (gPage.hiraganaSoft[i] >= 0) kit::DeleteSoftImage(gPage.hiraganaSoft[i]);
    gPage.hiraganaImage[i] = gPage.hiraganaSoft[i] = -1;
  }
}

}  // namespace

// Hiragana glyphs set no image of their own in AddGlyph; they point into the shared hiragana
// images, so only their slot is reset here.
void FreeGlyphs() {
  for (int i = 0; i < gPage.glyphCount; ++i) {
    MessageGlyph& g = gPage.glyphs[i];
    if (g.image >= 0) kit::DeleteImage(g.image);
    if (g.soft >= 0) kit::DeleteSoftImage(g.soft);
    g = MessageGlyph{};
  }
  gPage.glyphCount = 0;
}

// The frees must come first, because destroying and re-creating gPage in place returns every field
// to its default and loses the handles.
void ResetPage() {
  FreeGlyphs();
  FreeHiragana();
  if (gPage.speakerImage >= 0) kit::DeleteImage(gPage.speakerImage);
  if (gPage.speakerSoft >= 0) kit::DeleteSoftImage(gPage.speakerSoft);
  gPage.~PageState();
  new (&gPage) PageState();
}

// Mode 0 also drops the page's glyphs. Mode 1 keeps any soft image that already exists and only
// remakes the drawable images, as RebuildWindowImages needs. Any other mode renders every cell
// again from the atlas.
void PrepareHiragana(int mode) {
  if (mode == 0) FreeGlyphs();
  for (int i = 0; i < kHiraganaImages; ++i) {
    int& soft = gPage.hiraganaSoft[i];
    int& image = gPage.hiraganaImage[i];
    if (mode != 1 || soft < 0) {
      if (soft >= 0) kit::DeleteSoftImage(soft);
      soft = CellSoftImage(kHiraganaFirst + i);
    }
    if (image >= 0) kit::DeleteImage(image);
    image = soft >= 0 ? kit::CreateImageFromSoftImage(soft) : -1;
  }
}

int AddGlyph(unsigned code, uint32_t colour, int x, int y, int speed) {
  // Control codes below 0x20 make no glyph and do not move the reveal clock.
  if (code < 0x20) return -1;
  MessageGlyph g;
  // An instant glyph starts at the current clock without moving it, so later glyphs are not
  // delayed.
  if (speed >= 255) {
    g.speed = 255;
    g.counter = gPage.revealClock;
  } else {
    // Speed 180 gives a step of 53 and pushes the clock by 27. Speed 0 gives a step of 8 and a
    // push of 87. The counter is the clock after the push.
    g.speed = speed / 4 + 8;
    gPage.revealClock += (255 - speed) / 3 + 2;
    g.counter = gPage.revealClock;
  }
  // A full page shows no more glyphs; the text still goes to the backlog.
  if (gPage.glyphCount >= kPageGlyphs) return -1;
  g.code = code;
  g.colour = colour;
  g.x = x;
  g.y = y;
  // A hiragana code in the prepared range stores its shared-image index plus one, so 0 means the
  // glyph owns its image.
  if (code >= kHiraganaFirst && code < kHiraganaFirst + kHiraganaImages) {
    g.hiragana = static_cast<int>(code - kHiraganaFirst) + 1;
  } else {
    g.soft = CellSoftImage(code);
    // A code without an atlas cell takes no slot but has already moved the clock.
    if (g.soft < 0) return -1;
    g.image = kit::CreateImageFromSoftImage(g.soft);
  }
  gPage.glyphs[gPage.glyphCount++] = g;
  return 0;
}

// Each call is one frame. The counter left on each glyph drives both its opacity and the effect:
// 255 or more is not yet visible, and 0 is fully shown.
void DrawGlyphs(int textOpacity) {
  const int effect = S(23);
  const int w = gText.cellWidth, h = gText.cellHeight;
  const int baseX = gMakescr.screenOriginX + S(184) + S(186);
  const int baseY = gMakescr.screenOriginY + S(185) + S(187);
  bool active = false;
  for (int i = 0; i < gPage.glyphCount; ++i) {
    MessageGlyph& gl = gPage.glyphs[i];
    int c = gl.counter - gPage.revealStep;
    if (c < 0) c = 0;
    gl.counter = c;
    int g = c;
    // A counter above 255 is still waiting. Drawing it with g = 255 gives opacity 0, so it is
    // skipped, but it keeps the page marked as revealing.
    if (c > 255) {
      g = 255;
      active = true;
    } else if (c > 0) {
      active = true;
      // While a glyph's fade is just starting (counter 201 to 255), the page step becomes that
      // glyph's speed, so each glyph sets the pace as it begins.
      if (c > 200) gPage.revealStep = gl.speed;
    }
    // An effect outside 0 to 6 still runs the counters but draws nothing.
    if (effect < 0 || effect > 6) continue;
    // A textOpacity of 255 with g = 51 gives an opacity of 204.
    int opacity = textOpacity * (255 - g) / 255;
    int image = gl.hiragana > 0 ? gPage.hiraganaImage[gl.hiragana - 1] : gl.image;
    if (opacity <= 0 || image < 0) continue;
    // The colour can be applied as brightness only because the glyph images were made white.
    kit::SetDrawBrightness(static_cast<int>(gl.colour >> 16 & 0xFF), static_cast<int>(gl.colour >> 8 & 0xFF),
                           static_cast<int>(gl.colour & 0xFF));
    kit::SetBlendMode(kit::BlendAlpha, opacity);
    int x = baseX + gl.x, y = baseY + gl.y;
    // Draws the image centred on the cell's middle, with half-sizes sx and sy.
    auto stretched = [&](int sx, int sy) {
      kit::DrawImageStretched(x + w / 2 - sx, y + h / 2 - sy, x + w / 2 + sx, y + h / 2 + sy, image, 1);
    };
    switch (effect) {
      case 0:
        kit::DrawImage(x, y, image, 1);
        break;
      case 1: {
        // The offset a falls from h to 0 with g, so the strip drawn grows to the full cell.
        int a = g * h / 255;
        kit::DrawImageRect(x, y + a, 0, 0, w, h - a, image, 1, 0);
        break;
      }
      case 2: {
        int a = g * w / 255;
        // The source column a falls from w to 0 with g, so the drawn width grows to the full cell.
        kit::DrawImageRect(x, y, a, 0, w - a, h, image, 1, 0);
        break;
      }
      case 3:
        // At g = 255 the half-sizes are 0 and the glyph is invisible; at g = 0 they are w/2 and
        // h/2, the normal size.
        stretched(w * (255 - g) / 255 / 2, h * (255 - g) / 255 / 2);
        break;
      default: {  // 4, 5, 6: shrink from two, three, four times the size
        int k = effect - 3;
        // For effect 5 (k = 2) at g = 255, the half-width is 765*w/255/2 = 1.5w, three times the
        // cell, and at g = 0 it falls back to w/2.
        stretched((k * g + 255) * w / 255 / 2, (k * g + 255) * h / 255 / 2);
        break;
      }
    }
  }
  kit::SetDrawBrightness(255, 255, 255);
  // Revealing ends only once no glyph has a counter above 0.
  if (!active) gPage.revealing = 0;
  // The next glyph's start falls with the page's counters (down to the
  // page-start value), so a line after a pause starts at once instead of
  // behind the time of everything already shown.
  if (gPage.revealClock > kRevealClockStart)
    gPage.revealClock = std::max(gPage.revealClock - gPage.revealStep, kRevealClockStart);
}

// ---- Text into soft images ----------------------------------------------------

int VisibleLength(const std::string& text) {
  // Counts the bytes outside [ ] codes, which is also the number of half-width columns the text
  // fills; the brackets themselves do not count. For example, "ab[C F00]c" gives 3.
  int n = 0;
  bool inCode = false;
  for (size_t i = 0; i < text.size();) {
    int bytes = 1;
    unsigned c = CharAt(text, i, &bytes);
    if (c == '[') inCode = true;
    if (!inCode) n += bytes;
    if (c == ']') inCode = false;
    i += static_cast<size_t>(bytes);
  }
  return n;
}

// col counts half-width columns and pitch is the width of a full-width cell, so each byte moves
// pitch/2 pixels. Drawing stops once the next half-column would end at or past the right edge.
void DrawTextColoured(const std::string& text, int x, int y, int pitch, int softImage, uint32_t colour) {
  int width = ImageWidth(softImage);
  if (width < 0) return;
  int col = 0;
  for (size_t i = 0; i < text.size();) {
    if (pitch * (col + 1) / 2 + x >= width) break;
    int bytes = 1;
    unsigned c = CharAt(text, i, &bytes);
    OrAtlasCell(c, x + pitch * col / 2, y, colour, softImage);
    col += bytes;
    i += static_cast<size_t>(bytes);
  }
}

// Resamples each letter to size pixels with a box filter and writes it with the given colour,
// keeping the stronger alpha where letters overlap.
void DrawCaptionText(const std::string& text, int x, int y, int size, int softImage, uint32_t colour) {
  int iw = 0, ih = 0;
  uint32_t* px = kit::SoftImagePixels(softImage);
  if (size <= 0 || px == nullptr || kit::GetSoftImageSize(softImage, &iw, &ih) != 0) return;
  colour &= 0xFFFFFFu;
  int col = 0;
  for (size_t i = 0; i < text.size();) {
    if (size * (col + 1) / 2 + x >= iw) break;
    int bytes = 1;
    const unsigned c = CharAt(text, i, &bytes);
    const int gx = x + size * col / 2;
    col += bytes;
    i += static_cast<size_t>(bytes);
    // The letter at the caption's own size; without a font, the atlas's
    // letter, shrunk when it is larger.
    const uint8_t* cov = nullptr;
    int sw = 0, sh = 0, from = size;
    // The RenderGlyph result is tried first; from stays at size, so it is copied at its own scale.
    if (RenderGlyph(c, size) == 0) {
      cov = gText.sizedGlyph.data();
      sw = gText.sizedWidth;
      sh = gText.sizedHeight;
    } else if ((cov = GlyphCell(c)) != nullptr) {
      sw = gText.cellWidth;
      sh = gText.cellHeight;
      // The atlas was drawn at fontSize, so from is never below size and the scale size/from never
      // enlarges. With fontSize 24 and size 16, a 24-pixel cell becomes 16.
      from = std::max(gText.fontSize, size);
    }
    if (cov == nullptr || sw <= 0 || sh <= 0) continue;
    const int tw = std::max(1, sw * size / from), th = std::max(1, sh * size / from);
    for (int ty = 0; ty < th; ++ty) {
      if (y + ty < 0 || y + ty >= ih) continue;
      // Each target row averages source rows sy0 to sy1, always at least one, so equal sizes copy
      // the pixels and smaller sizes average them.
      const int sy0 = ty * sh / th, sy1 = std::max(sy0 + 1, (ty + 1) * sh / th);
      for (int tx = 0; tx < tw; ++tx) {
        if (gx + tx < 0 || gx + tx >= iw) continue;
        const int sx0 = tx * sw / tw, sx1 = std::max(sx0 + 1, (tx + 1) * sw / tw);
        unsigned sum = 0, n = 0;
        for (int sy = sy0; sy < sy1; ++sy)
          for (int sx = sx0; sx < sx1; ++sx, ++n) sum += cov[static_cast<size_t>(sy) * sw + sx];
        // The mean coverage is rounded to the nearest value.
        const uint32_t a = (sum + n / 2) / n;
        uint32_t& out = px[static_cast<size_t>(y + ty) * iw + gx + tx];
        // Neighbouring letters overlap in their margins: the stronger ink stays.
        if (a > (out >> 24)) out = colour | a << 24;
      }
    }
  }
}

void DrawTextInto(const std::string& text, int x, int y, int pitch, int softImage) {
  // Uses the colour held in S(30).
  DrawTextColoured(text, x, y, pitch, softImage, static_cast<uint32_t>(S(30)));
}

void DrawTextCentred(const std::string& text, int y, int pitch, uint32_t colour, int softImage) {
  int width = ImageWidth(softImage);
  if (width < 0) return;
  // Codes take no width, so centring uses only the visible characters. Text wider than the image
  // is not drawn at all.
  int textWidth = pitch * VisibleLength(text) / 2;
  if (textWidth > width) return;
  int x0 = (width - textWidth) / 2;
  int col = 0;
  auto hex = [](char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '[') {
      // "[C RGB]" changes the colour; any other code is skipped whole.
      if (i + 6 < text.size() && text[i + 1] == 'C' && text[i + 2] == ' ' && hex(text[i + 3]) >= 0 &&
          hex(text[i + 4]) >= 0 && hex(text[i + 5]) >= 0) {
        // Each hex digit is multiplied by 16, so "[C F80]" gives 0xF08000.
        colour = static_cast<uint32_t>(hex(text[i + 3]) * 16) << 16 | static_cast<uint32_t>(hex(text[i + 4]) * 16) << 8 |
                 static_cast<uint32_t>(hex(text[i + 5]) * 16);
      }
      // Steps by character, so a trail byte equal to ']' does not end the code.
      while (i < text.size()) {
        int bytes = 1;
        unsigned c = CharAt(text, i, &bytes);
        i += static_cast<size_t>(bytes);
        if (c == ']') break;
      }
      continue;
    }
    // Stops before a character when a full-width cell would not fit, checked with col + 2
    // (DrawTextColoured checks only the next half-column).
    if ((col + 2) * pitch / 2 + x0 >= width) break;
    int bytes = 1;
    unsigned c = CharAt(text, i, &bytes);
    OrAtlasCell(c, x0 + pitch * col / 2, y, colour, softImage);
    col += bytes;
    i += static_cast<size_t>(bytes);
  }
}

// Draws each character at the given size; OrCell does the clipping.
void DrawSizedText(const std::string& text, int x, int y, int pitch, int size, uint32_t colour, int softImage) {
  int col = 0;
  for (size_t i = 0; i < text.size();) {
    int bytes = 1;
    unsigned c = CharAt(text, i, &bytes);
    i += static_cast<size_t>(bytes);
    // Code 0x8140 draws nothing but still takes its two columns.
    if (c != 0x8140 && RenderGlyph(c, size) == 0) {
      OrCell(gText.sizedGlyph.data(), gText.sizedWidth, gText.sizedHeight, x + pitch * col / 2, y, colour, softImage);
    }
    col += bytes;
  }
}

// ---- Layout ------------------------------------------------------------------

namespace {

// A fixed set of up to 48 character codes, converted from UTF-8 to Shift-JIS once. Characters past
// the 48th are dropped.
struct CodeSet {
  unsigned codes[48] = {};
  int count = 0;
  explicit CodeSet(const char* utf8) {
    std::string s = kit::Sjis(utf8);
    for (size_t i = 0; i < s.size() && count < 48;) {
      int bytes = 1;
      codes[count++] = CharAt(s, i, &bytes);
      i += static_cast<size_t>(bytes);
    }
  }
  // Uses a linear search over the codes stored.
  bool Has(unsigned c) const { return std::find(codes, codes + count, c) != codes + count; }
};

// Built on first use and kept for the rest of the run.
const CodeSet& NoStartSet() {
  static const CodeSet set("、。・？！々ー―～…」』】－ァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎ");
  return set;
}

// These four codes may start an indented continuation line at column 0 (see LayoutLine).
bool IsOpeningBracket(unsigned c) { return c == 0x8175 || c == 0x8177 || c == 0x8169 || c == 0x8179; }

// When on, wrapped and following lines start two half-columns in.
bool Indent() { return gGlobal.config.continuationIndent != 0; }

// Finds pattern in text at a character boundary, from byte from.
size_t FindChars(const std::string& text, const std::string& pattern, size_t from) {
  for (size_t i = from; i + pattern.size() <= text.size();) {
    if (text.compare(i, pattern.size(), pattern) == 0) return i;
    // Steps a whole character at a time, so a match can never begin on a trail byte.
    i += IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
  }
  return std::string::npos;
}

void ReplaceAll(std::string* text, const std::string& pattern, const std::string& with) {
  // The search goes on after the name put in, so a name that itself reads
  // "$1" is not replaced again (and again).
  for (size_t at = FindChars(*text, pattern, 0); at != std::string::npos;
       at = FindChars(*text, pattern, at + with.size())) {
    text->replace(at, pattern.size(), with);
  }
}

// Lays out line from LayoutIndex to its end. display: a page restored at
// once, which sets no auto wait.
void LayoutLine(const std::string& line, uint32_t colour, bool display) {
  // A face that narrows the text gives the line length and the indent.
  const int faceWidth = gGraph.face.shown != 0 ? gGraph.face.faceWidth : 0;
  // lineChars counts full-width characters; the grid works in half-width columns, so a row holds
  // 2*lineChars.
  const int lineChars = faceWidth > 0 && gGraph.textLineChars > 0 ? gGraph.textLineChars : S(190);
  const int pitchX = S(192), pitchY = S(193);
  const int len = static_cast<int>(line.size());
  // A restored page, skipping and instant text all reveal at speed 255.
  const int speed = display ? 255 : (SkipActive() ? 255 : TextSpeed());
  // layoutIndex is 1-based, so the loop runs up to and including the last byte.
  while (gPage.layoutIndex <= len) {
    size_t pos = static_cast<size_t>(gPage.layoutIndex - 1);
    int bytes = 1;
    unsigned c = CharAt(line, pos, &bytes);
    size_t after = pos + static_cast<size_t>(bytes);
    bool last = after >= line.size();
    // A final character that may not start a line may hang two columns past the edge instead of
    // wrapping alone.
    int allowance = last && NoLineStart(c) ? 2 : 0;
    // When the cursor is one full-width cell short of the edge, at least three bytes follow, c may
    // start a line and next may not, the line breaks before c so that c and next stay together.
    if (line.size() - after >= 3 && gPage.column == 2 * lineChars - 2) {
      int nextBytes = 1;
      unsigned next = CharAt(line, after, &nextBytes);
      if (!NoLineStart(c) && NoLineStart(next)) {
        gPage.column = 0;
        gPage.row += 1;
      }
    }
    // This is the normal wrap. A continuation line starts at column 2 when Indent is on.
    if (gPage.column >= 2 * lineChars + allowance) {
      gPage.column = Indent() ? 2 : 0;
      gPage.row += 1;
    }
    // A line at column 0 (after the early break above) is indented to 2, except when it starts
    // with one of the opening brackets.
    if (Indent() && gPage.column == 0) gPage.column = IsOpeningBracket(c) ? 0 : 2;
    // The pixel x is the column times half the pitch, plus the face's width. The y adds a 12-pixel
    // top margin to the row position.
    AddGlyph(c, colour, gPage.column * pitchX / 2 + faceWidth, gPage.row * pitchY + 12, speed);
    // Codes from 0x8140 up take two columns; single bytes take one.
    gPage.column += c >= 0x8140 ? 2 : 1;
    gPage.layoutIndex += bytes;
  }
  if (!display) {
    if (gGlobal.config.textWaitMode == 0) {
      // In wait mode 0, the auto wait comes from this line alone (layoutIndex is now len + 1).
      // Otherwise characters add up in charsForAuto.
      AutoWaitFrames(gPage.layoutIndex);
    } else {
      gPage.charsForAuto += len;
    }
  }
  // Moves the cursor to the start of the next row.
  gPage.column = Indent() ? 2 : 0;
  gPage.row += 1;
  // S(182) and S(183) place the click-wait mark under the last line when the window is not in mode
  // 0 (see DrawClickWaitMark).
  S(182) = 0;
  S(183) = gPage.row * pitchY + 12;
}

// Removes every [ ] span. An unclosed '[' and everything after it stay. The search goes on at the
// same position, because erasing shifts the text left.
void CutCodes(std::string* text) {
  for (size_t open = FindChars(*text, "[", 0); open != std::string::npos; open = FindChars(*text, "[", open)) {
    size_t close = FindChars(*text, "]", open);
    if (close == std::string::npos) break;
    text->erase(open, close - open + 1);
  }
}

}  // namespace

bool NoLineStart(unsigned code) { return NoStartSet().Has(code); }

int TextSpeed() {
  // The configuration screen's bar, its speed buttons or the instant-text
  // switch G61. The buttons' speeds are the screen's layout settings; until
  // ConnectUnits hands that rule over, the bar (item 81) or G61 decides.
  if (gWinHooks.textSpeed) return gWinHooks.textSpeed();
  // When config item 81 has a kind, G(58) clamped to 0 to 255 gives the speed.
  if (gGlobal.configItems[81].kind != 0) return std::clamp(static_cast<int>(G(58)), 0, 255);
  return G(61) != 0 ? 255 : 180;
}

// Each player name replaces both its full-width form and its ASCII "$" form.
std::string SubstituteNames(const std::string& text) {
  std::string out = text;
  static const std::string kWide = kit::Sjis("＄０");  // "＄" then "０" + i
  for (int i = 0; i < kPlayerNames; ++i) {
    std::string wide = kWide;
    // Byte 3 is the second character's trail byte, so adding i gives the i-th full-width digit.
    wide[3] = static_cast<char>(static_cast<uint8_t>(wide[3]) + i);
    ReplaceAll(&out, wide, gGlobal.playerNames[i]);
    ReplaceAll(&out, std::string("$") + static_cast<char>('0' + i), gGlobal.playerNames[i]);
  }
  return out;
}

int AutoWaitFrames(int chars) {
  // With auto off, the count is returned unchanged and no countdown is set.
  if (gGamemain.autoMode == 0) return chars;
  // 45 characters with autoMode 2 give (3 + 5) * 3 = 24.
  gGamemain.autoCountdown = (chars / 15 + 5) * (gGamemain.autoMode + 1);
  return gGamemain.autoCountdown;
}

void ShowTextLine() {
  if (gGamemain.systemScreen != sysscreen::kNone) return;
  // A script's auto value starts auto mode and is also used as its first countdown.
  if (S(sreg::kScriptAuto) != 0 && gGamemain.autoMode == 0) {
    gGamemain.autoMode = S(sreg::kScriptAuto);
    gGamemain.autoCountdown = S(sreg::kScriptAuto);
  }
  // The pending line moves into the page and layout restarts at its first byte. A speaker kept
  // from the previous page (state 2) is dropped now.
  if (!gPage.pendingLine.empty()) {
    gPage.lines.push_back(std::move(gPage.pendingLine));
    gPage.pendingLine.clear();
    gPage.layoutIndex = 1;
    gPage.revealing = 1;
    if (gPage.speakerShown == 2) {
      gPage.speakerShown = 0;
      gPage.speakerName.clear();
    }
    // Instant text marks the window open at once. Otherwise OpenWindow(0) also opens it at once,
    // since 0 ms gives fewer than two frames.
    if (TextSpeed() == 255) S(14) = 1;
    if (S(14) == 0) OpenWindow(0);
  }
  if (gPage.lines.empty()) {
    gPage.revealing = 0;
    return;
  }
  const std::string& line = gPage.lines.back();
  // Lays out only while bytes remain, so repeated calls for the same line add nothing.
  if (gPage.layoutIndex <= static_cast<int>(line.size())) LayoutLine(line, gPage.textColour, false);
  // The page step starts at the first glyph's speed.
  if (gPage.glyphCount > 0) gPage.revealStep = gPage.glyphs[0].speed;
}

// Rebuilds a whole page at once. With the clock at 0 and speed 255, every glyph's counter starts
// at 0, fully shown. Rows beyond S(191) are dropped.
void LayoutLines(uint32_t colour, const std::vector<std::string>& lines) {
  FreeGlyphs();
  gPage.column = 0;
  gPage.row = 0;
  int clock = gPage.revealClock;
  gPage.revealClock = 0;
  for (const std::string& line : lines) {
    if (gPage.row >= S(191)) break;
    gPage.layoutIndex = 1;
    LayoutLine(line, colour, true);
  }
  gPage.revealClock = clock;
  // layoutIndex points past the last line, so ShowTextLine does not lay it out again.
  gPage.layoutIndex = lines.empty() ? 1 : static_cast<int>(lines.back().size()) + 1;
  gPage.revealing = 0;
}

// Every glyph's counter goes to 0, so all of them show in the next frame. The clock is capped so
// the next glyph starts without delay.
void CompleteReveal() {
  for (int i = 0; i < gPage.glyphCount; ++i) gPage.glyphs[i].counter = 0;
  gPage.revealClock = std::min(gPage.revealClock, kRevealClockStart);
}

void ClosePage() {
  FreeGlyphs();
  // Under instant text or skipping, the next page's glyphs start at a clock of 0, fully shown.
  gPage.revealClock = TextSpeed() == 255 || SkipActive() ? 0 : kRevealClockStart;
  gPage.row = 0;
  gPage.column = 0;
  // The CV command names the page's voice; voice marks in the text add theirs.
  if (!gSoundCommands.pageVoiceName.empty()) gPage.pageVoices = gSoundCommands.pageVoiceName;
  gSoundCommands.pageVoiceName.clear();
  // Backlog records are made only while the play-mode register is set.
  if (S(sreg::kPlayMode) != 0) {
    std::string text;
    for (size_t i = 0; i < gPage.lines.size(); ++i) {
      // Empty lines after the first are skipped, and the rest are joined by newlines.
      if (i > 0 && gPage.lines[i].empty()) continue;
      if (i > 0) text += "\n";
      text += gPage.lines[i];
    }
    // Each "[cv name]" mark adds its name to the page's comma-separated voices and is cut from the
    // text.
    for (size_t at = FindChars(text, "[cv ", 0); at != std::string::npos; at = FindChars(text, "[cv ", at)) {
      size_t close = FindChars(text, "]", at);
      if (close == std::string::npos) break;
      std::string voice = text.substr(at + 4, close - at - 4);
      gPage.pageVoices += gPage.pageVoices.empty() ? voice : "," + voice;
      text.erase(at, close - at + 1);
    }
    // Erasing at the same position collapses any run of blank lines into a single line break.
    for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at)) text.erase(at, 1);
    CutCodes(&text);
    if (!text.empty()) {
      BacklogRecord& r = gPage.backlog[gPage.backlogCount++];
      r = BacklogRecord{};
      r.text = text;
      if (gPage.sceneSource != nullptr) gPage.sceneSource(&r.background, &r.sprites);
      // The speaker field holds the name, a comma, then the voice list.
      r.speaker = gPage.pageSpeaker + "," + gPage.pageVoices;
      // Once the count passes kBacklogLimit, the oldest kBacklogDrop records are overwritten by
      // moving the rest forward.
      if (gPage.backlogCount > kBacklogLimit) {
        std::move(gPage.backlog + kBacklogDrop, gPage.backlog + gPage.backlogCount, gPage.backlog);
        gPage.backlogCount -= kBacklogDrop;
      }
    }
  }
  gPage.lines.clear();
  gPage.layoutIndex = 1;
  gPage.pageSpeaker.clear();
  gPage.pageVoices.clear();
  // With a name plate setting, a shown speaker (state 1) ends with the page. Otherwise it becomes
  // state 2 and stays shown until ShowTextLine takes the next line.
  if (gGlobal.config.namePlate != 0) {
    if (gPage.speakerShown == 1) {
      gPage.speakerShown = 0;
      gPage.speakerName.clear();
    }
  } else if (gPage.speakerShown == 1) {
    gPage.speakerShown = 2;
  }
}

void ClearBacklogRecords() {
  // Clears the records and the page's lines; the glyphs on screen stay.
  for (int i = 0; i < gPage.backlogCount; ++i) gPage.backlog[i] = BacklogRecord{};
  gPage.backlogCount = 0;
  gPage.lines.clear();
  gPage.layoutIndex = 1;
}

void SetSpeakerName(const std::string& name, uint32_t colour) {
  // An empty name only hides the speaker and keeps its images.
  if (name.empty()) {
    gPage.speakerShown = 0;
    return;
  }
  const GameConfig& c = gGlobal.config;
  int w = 0, h = 0;
  // The soft image is made again when it is missing or its size differs from the configured one.
  if (gPage.speakerSoft < 0 || kit::GetSoftImageSize(gPage.speakerSoft, &w, &h) != 0 || w != c.speakerImageWidth ||
      h != c.speakerImageHeight) {
    if (gPage.speakerSoft >= 0) kit::DeleteSoftImage(gPage.speakerSoft);
    gPage.speakerSoft = kit::CreateSoftImage(c.speakerImageWidth, c.speakerImageHeight);
  }
  if (uint32_t* px = kit::SoftImagePixels(gPage.speakerSoft)) {
    std::fill(px, px + static_cast<size_t>(c.speakerImageWidth) * c.speakerImageHeight, 0u);
    int pitch = S(192);
    // name.size()*pitch/4 is half the name's width. For a width of 200, 8 bytes and a pitch of 24,
    // this gives 100 - 48 - 12 = 40.
    int x = c.speakerCentring != 0
                ? c.speakerImageWidth / 2 - static_cast<int>(name.size()) * pitch / 4 - pitch / 2
                : 0;
    // The line's colour, so a read speaker line shows in the read colour too.
    DrawTextColoured(name, x, 0, pitch, gPage.speakerSoft, colour);
  }
  gPage.speakerShown = 1;
  gPage.speakerName = name;
  // pageSpeaker is kept for the backlog record made by ClosePage.
  gPage.pageSpeaker = name;
  if (gPage.speakerImage >= 0) kit::DeleteImage(gPage.speakerImage);
  gPage.speakerImage = gPage.speakerSoft >= 0 ? kit::CreateImageFromSoftImage(gPage.speakerSoft) : -1;
}
