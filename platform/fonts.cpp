/*
 * Finds installed Japanese fonts through fontconfig and renders Shift-JIS character codes through
 * FreeType into byte boxes. InitFonts builds a single shared state once: the system fontconfig
 * configuration with the alias rules layered on top, a FreeType library, a CP932-to-UTF-32LE
 * converter and a 256-entry coverage-to-level table. MatchJapanese turns a Shift-JIS family name
 * into a prepared pattern by walking fontconfig's sorted candidates and keeping the first one that
 * has a file and both probe characters. OpenFont loads that file as a face in a slot of a reusable
 * vector, and the slot's index is the handle. The render functions convert the code to a code
 * point, load the outline, optionally embolden it, and copy the rows either quantised or raw.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>

#include "platform/text_codec.h"

namespace kit {
namespace {

// Out of the box fontconfig sends the Windows Japanese fonts to DejaVu, which
// has no kana or kanji. These rules run after the system's own and put a
// Japanese face of the same kind first; the generic family behind it catches
// machines without the IPA fonts.
const char kAliasRules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="strong">
    <family>ＭＳ 明朝</family>
    <prefer><family>IPAMincho</family><family>IPA明朝</family><family>Noto Serif CJK JP</family></prefer>
    <default><family>serif</family></default>
  </alias>
  <alias binding="strong">
    <family>ＭＳ Ｐ明朝</family>
    <prefer><family>IPAPMincho</family><family>IPA P明朝</family><family>Noto Serif CJK JP</family></prefer>
    <default><family>serif</family></default>
  </alias>
  <alias binding="strong">
    <family>ＭＳ ゴシック</family>
    <prefer><family>IPAGothic</family><family>IPAゴシック</family><family>Noto Sans CJK JP</family></prefer>
    <default><family>sans-serif</family></default>
  </alias>
  <alias binding="strong">
    <family>ＭＳ Ｐゴシック</family>
    <prefer><family>IPAPGothic</family><family>IPA Pゴシック</family><family>Noto Sans CJK JP</family></prefer>
    <default><family>sans-serif</family></default>
  </alias>
  <alias binding="strong">
    <family>メイリオ</family>
    <prefer><family>IPAGothic</family><family>IPAゴシック</family><family>Noto Sans CJK JP</family></prefer>
    <default><family>sans-serif</family></default>
  </alias>
  <alias binding="strong">
    <family>Meiryo</family>
    <prefer><family>IPAGothic</family><family>IPAゴシック</family><family>Noto Sans CJK JP</family></prefer>
    <default><family>sans-serif</family></default>
  </alias>
</fontconfig>
)";

// Kana and kanji: a font covering both is taken as a Japanese font.
constexpr FcChar32 kProbeKana = 0x3042;   // あ
constexpr FcChar32 kProbeKanji = 0x6F22;  // 漢

// One open face. `used` marks the slot as taken, so CloseFont can free it for reuse and Slot can
// reject handles to it. `ascent` is cached by ApplySize for the current pixelSize.
struct FontSlot {
  bool used = false;
  FT_Face face = nullptr;
  int pixelSize = 0;
  bool fakeBold = false;
  int ascent = 0;
  std::string family;
};

// `failed` stays true after an unsuccessful InitFonts, so later calls return -1 without retrying.
// `toUtf32` starts as iconv's error value and keeps it if iconv_open fails.
struct FontsState {
  bool ready = false;
  bool failed = false;
  FcConfig* config = nullptr;
  FT_Library ft = nullptr;
  iconv_t toUtf32 = reinterpret_cast<iconv_t>(-1);
  std::vector<FontSlot> slots;
  std::array<uint8_t, 256> levelOf{};
};

// A function-local static is built on the first call, so this state does not depend on the order
// in which static objects are initialised.
FontsState& F() {
  static FontsState state;
  return state;
}

bool CoversJapanese(FcPattern* font) {
  FcCharSet* cs = nullptr;
  // A pattern without a charset counts as not covering Japanese.
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch || cs == nullptr) return false;
  return FcCharSetHasChar(cs, kProbeKana) && FcCharSetHasChar(cs, kProbeKanji);
}

std::string FirstFamily(FcPattern* font) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(font, FC_FAMILY, 0, &s) != FcResultMatch || s == nullptr) return "";
  return reinterpret_cast<const char*>(s);
}

// The best installed font for a family name that covers Japanese: fontconfig's
// own order, skipping what has no kana or kanji. Returns a pattern the caller
// destroys, or nullptr.
FcPattern* MatchJapanese(const std::string& sjisFamily, bool bold, int* fontWeight = nullptr) {
  if (InitFonts() != 0) return nullptr;
  FontsState& f = F();
  // An empty or unconvertible name adds no family, so the sort then rests on language, weight and
  // scalability alone.
  std::string utf8 = SjisToUtf8(sjisFamily);
  FcPattern* pat = FcPatternCreate();
  if (!utf8.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // The configuration rules, including the alias rules, and then the defaults must be applied
  // before FcFontSort, or the aliases would never be consulted.
  FcConfigSubstitute(f.config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  // Passing FcFalse for trimming keeps every font in order, so the later fallbacks stay reachable
  // when earlier candidates fail the checks below.
  FcFontSet* sorted = FcFontSort(f.config, pat, FcFalse, nullptr, &result);
  FcPattern* chosen = nullptr;
  if (sorted != nullptr) {
    for (int i = 0; i < sorted->nfont && chosen == nullptr; ++i) {
      FcPattern* cand = sorted->fonts[i];
      FcChar8* file = nullptr;
      // A candidate without a file path could not be opened by FT_New_Face.
      if (FcPatternGetString(cand, FC_FILE, 0, &file) != FcResultMatch) continue;
      if (!CoversJapanese(cand)) continue;
      // The font's own weight: the prepared pattern already claims bold when
      // the system rules ask for synthetic emboldening.
      if (fontWeight != nullptr) {
        *fontWeight = FC_WEIGHT_REGULAR;
        // If the candidate has no weight, the value stays regular, so a bold request for it gets
        // synthetic emboldening.
        FcPatternGetInteger(cand, FC_WEIGHT, 0, fontWeight);
      }
      // The prepared pattern belongs to the caller. Setting `chosen` ends the loop, and both
      // `sorted` and `pat` are destroyed on every path.
      chosen = FcFontRenderPrepare(f.config, pat, cand);
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pat);
  return chosen;
}

FontSlot* Slot(int font) {
  FontsState& f = F();
  // The returned pointer is valid only until OpenFont appends to `slots`, because the vector may
  // then reallocate.
  if (font < 0 || font >= static_cast<int>(f.slots.size()) || !f.slots[font].used) return nullptr;
  return &f.slots[font];
}

// Windows places glyphs by the font's Windows ascent, not by the typographic
// one FreeType reports; use the OS/2 value where the font has it.
int WindowsAscent(FT_Face face, int pixelSize) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && face->units_per_EM != 0 && os2->usWinAscent != 0) {
    // Rounds to the nearest pixel. For example, usWinAscent 880, an em of 1000 units and 16 px
    // give (14080 + 500) / 1000 = 14.
    return (os2->usWinAscent * pixelSize + face->units_per_EM / 2) / face->units_per_EM;
  }
  // The ascender is in 26.6 fixed point, and adding 63 rounds it up. For example, 900 (14.06 px)
  // gives 963 >> 6 = 15.
  return static_cast<int>((face->size->metrics.ascender + 63) >> 6);
}

int ApplySize(FontSlot* s, int pixelSize) {
  // If either check fails, pixelSize and ascent keep their old values.
  if (pixelSize < 1) return -1;
  if (FT_Set_Pixel_Sizes(s->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return -1;
  s->pixelSize = pixelSize;
  s->ascent = WindowsAscent(s->face, pixelSize);
  return 0;
}

// Loads and renders a glyph into the slot's bitmap; -1 without an outline.
int LoadAndRender(FontSlot* s, unsigned code, GlyphImage* out, bool quantise) {
  int cp = SjisCodeToCodePoint(code);
  if (cp < 0) return -1;
  FT_UInt index = FT_Get_Char_Index(s->face, static_cast<FT_ULong>(cp));
  // Glyph index 0 means the face has no glyph for this code point.
  if (index == 0) return -1;
  // Embedded bitmaps would give two-level strikes at small sizes; Windows
  // grey outlines always come from the outline.
  if (FT_Load_Glyph(s->face, index, FT_LOAD_NO_BITMAP) != 0) return -1;
  FT_GlyphSlot g = s->face->glyph;
  // Only outlines go on, since the copy below expects the 8-bit grey image that rendering an
  // outline produces.
  if (g->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
  if (s->fakeBold) {
    // The em scaled by y_scale is pixelSize * 64 in 26.6 units, so the outline widens by 1/24 of
    // an em. At 24 px that is 64 units, which is one pixel.
    FT_Pos strength = FT_MulFix(s->face->units_per_EM, s->face->size->metrics.y_scale) / 24;
    FT_Outline_Embolden(&g->outline, strength);
  }
  if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return -1;
  const FT_Bitmap& bm = g->bitmap;
  out->width = static_cast<int>(bm.width);
  out->height = static_cast<int>(bm.rows);
  out->originX = g->bitmap_left;
  out->originY = g->bitmap_top;
  out->ascent = s->ascent;
  // resize keeps the old capacity. A blank glyph gives a 0 x 0 box and still returns 0.
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  const auto& lut = F().levelOf;
  for (int y = 0; y < out->height; ++y) {
    // Stepping by pitch copes with padded or bottom-up rows, and copying only `width` bytes makes
    // the output pitch equal to the width.
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t* dst = out->pixels.data() + static_cast<size_t>(y) * out->width;
    if (quantise) {
      // Looks up the precomputed level. For example, coverage 128 becomes (8192 + 127) / 255 = 32.
      for (int x = 0; x < out->width; ++x) dst[x] = lut[src[x]];
    } else {
      std::memcpy(dst, src, static_cast<size_t>(out->width));
    }
  }
  return 0;
}

}  // namespace

int InitFonts() {
  FontsState& f = F();
  if (f.ready) return 0;
  if (f.failed) return -1;
  // Setting `failed` before the work means every early return leaves the state marked as failed.
  // It is cleared only once everything has succeeded.
  f.failed = true;
  f.config = FcInitLoadConfigAndFonts();
  if (f.config == nullptr) return -1;
  // Parsing happens after the system configuration has been loaded, so these rules come after the
  // system's own.
  if (!FcConfigParseAndLoadFromMemory(f.config, reinterpret_cast<const FcChar8*>(kAliasRules), FcTrue)) {
    FcConfigDestroy(f.config);
    f.config = nullptr;
    return -1;
  }
  if (FT_Init_FreeType(&f.ft) != 0) {
    FcConfigDestroy(f.config);
    f.config = nullptr;
    return -1;
  }
  // A failed iconv_open does not fail initialisation: fonts still open, but SjisCodeToCodePoint
  // then returns -1, so no glyph renders.
  f.toUtf32 = iconv_open("UTF-32LE", "CP932");
  for (int c = 0; c < 256; ++c) f.levelOf[c] = static_cast<uint8_t>(CoverageToLevel(c));
  f.failed = false;
  f.ready = true;
  return 0;
}

std::vector<std::string> InstalledJapaneseFonts() {
  std::vector<std::string> names;
  if (InitFonts() != 0) return names;
  FontsState& f = F();
  FcPattern* pat = FcPatternCreate();
  // Only family and charset are fetched, and the charset is needed by CoversJapanese.
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_CHARSET, nullptr);
  FcFontSet* set = FcFontList(f.config, pat, os);
  std::set<std::string> seen;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      if (!CoversJapanese(font)) continue;
      FcChar8* s = nullptr;
      std::string pick;
      bool vertical = false;
      // Walks every family name of the font. One name starting with '@' drops the whole font, even
      // when a usable name was found earlier.
      for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &s) == FcResultMatch; ++k) {
        std::string utf8 = reinterpret_cast<const char*>(s);
        if (!utf8.empty() && utf8[0] == '@') vertical = true;
        std::string sjis;
        if (!Utf8ToSjis(utf8, &sjis)) continue;
        bool wide = std::any_of(sjis.begin(), sjis.end(), [](char c) {
          auto u = static_cast<unsigned char>(c);
          // These are the Shift-JIS lead-byte ranges. Single-byte characters never fall in them,
          // so `wide` means the name holds a double-byte character.
          return (u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC);
        });
        if (wide && pick.empty()) pick = sjis;
      }
      if (vertical || pick.empty()) continue;
      // Several styles share one family name, so `seen` keeps each name once.
      if (seen.insert(pick).second) names.push_back(pick);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  // The names are ordered by Shift-JIS byte values.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ResolveFontFamily(const std::string& sjisFamily) {
  FcPattern* font = MatchJapanese(sjisFamily, false);
  if (font == nullptr) return "";
  std::string family = FirstFamily(font);
  FcPatternDestroy(font);
  return family;
}

std::string FontFaceKey(const std::string& sjisFamily, int bold) {
  FcPattern* font = MatchJapanese(sjisFamily, bold != 0);
  if (font == nullptr) return "";
  FcChar8* file = nullptr;
  int index = 0, version = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  FcPatternGetInteger(font, FC_FONTVERSION, 0, &version);
  std::string key = file != nullptr ? reinterpret_cast<const char*>(file) : "";
  // The key's form is "file\nindex\nversion". A missing file gives an empty first part, and
  // missing numbers stay 0.
  key += "\n" + std::to_string(index) + "\n" + std::to_string(version);
  FcPatternDestroy(font);
  return key;
}

int OpenFont(const std::string& sjisFamily, int pixelSize, int bold) {
  if (pixelSize < 1) return -1;
  int weight = FC_WEIGHT_REGULAR;
  FcPattern* font = MatchJapanese(sjisFamily, bold != 0, &weight);
  if (font == nullptr) return -1;
  FontsState& f = F();
  FcChar8* file = nullptr;
  int faceIndex = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  FcPatternGetInteger(font, FC_INDEX, 0, &faceIndex);
  FontSlot slot;
  slot.family = FirstFamily(font);
  // Only faces lighter than demibold are thickened. For example, a regular face at weight 80 is
  // emboldened, while a bold face at 200 is not.
  slot.fakeBold = bold != 0 && weight < FC_WEIGHT_DEMIBOLD;
  FT_Error err = FT_New_Face(f.ft, reinterpret_cast<const char*>(file), faceIndex, &slot.face);
  // The pattern owns the string `file` points to, so it can be destroyed only after FT_New_Face.
  FcPatternDestroy(font);
  if (err != 0) return -1;
  if (ApplySize(&slot, pixelSize) != 0) {
    FT_Done_Face(slot.face);
    return -1;
  }
  slot.used = true;
  // The first free slot is reused so handles stay small. Otherwise the slot is appended and the
  // handle is the new last index.
  for (size_t i = 0; i < f.slots.size(); ++i) {
    if (!f.slots[i].used) {
      f.slots[i] = slot;
      return static_cast<int>(i);
    }
  }
  f.slots.push_back(slot);
  return static_cast<int>(f.slots.size() - 1);
}

int CloseFont(int font) {
  FontSlot* s = Slot(font);
  if (s == nullptr) return -1;
  FT_Done_Face(s->face);
  *s = FontSlot{};
  return 0;
}

int SetFontPixelSize(int font, int pixelSize) {
  FontSlot* s = Slot(font);
  if (s == nullptr) return -1;
  // An unchanged size skips FreeType; any other value, including one below 1, goes through
  // ApplySize's checks.
  if (s->pixelSize == pixelSize) return 0;
  return ApplySize(s, pixelSize);
}

int FontAscent(int font) {
  FontSlot* s = Slot(font);
  // A bad handle gives 0, the same as a zero ascent.
  return s == nullptr ? 0 : s->ascent;
}

std::string FontFamily(int font) {
  FontSlot* s = Slot(font);
  return s == nullptr ? "" : s->family;
}

int RenderGlyphLevels(int font, unsigned code, GlyphImage* out) {
  FontSlot* s = Slot(font);
  if (s == nullptr) return -1;
  return LoadAndRender(s, code, out, true);
}

int RenderGlyphCoverage(int font, unsigned code, GlyphImage* out) {
  FontSlot* s = Slot(font);
  if (s == nullptr) return -1;
  return LoadAndRender(s, code, out, false);
}

int SjisCodeToCodePoint(unsigned code) {
  if (InitFonts() != 0) return -1;
  FontsState& f = F();
  if (f.toUtf32 == reinterpret_cast<iconv_t>(-1)) return -1;
  char in[2];
  size_t inLen = 0;
  // A code above 0xFF is sent as its lead byte then its trail byte; for example, 0x82A0 becomes
  // 0x82, 0xA0.
  if (code > 0xFF) {
    if (code > 0xFFFF) return -1;
    in[inLen++] = static_cast<char>(code >> 8);
  }
  in[inLen++] = static_cast<char>(code & 0xFF);
  uint8_t outBuf[8];
  char* src = in;
  char* dst = reinterpret_cast<char*>(outBuf);
  size_t srcLeft = inLen;
  size_t dstLeft = sizeof outBuf;
  size_t r = iconv(f.toUtf32, &src, &srcLeft, &dst, &dstLeft);
  // Flushing the converter's state after each call keeps a failed conversion from affecting the
  // next one.
  iconv(f.toUtf32, nullptr, nullptr, nullptr, nullptr);
  // One character in, one code point out; a lone lead byte or a pair that is
  // two characters is not a code.
  if (r == static_cast<size_t>(-1) || srcLeft != 0 || sizeof outBuf - dstLeft != 4) return -1;
  // UTF-32LE puts the low byte first. For example, 0x82A0 yields 42 30 00 00, which is 0x3042.
  return static_cast<int>(outBuf[0] | outBuf[1] << 8 | outBuf[2] << 16 | static_cast<uint32_t>(outBuf[3]) << 24);
}

}  // namespace kit
