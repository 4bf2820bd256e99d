#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/fonts.h"
#include "platform/fs.h"
#include "platform/text_codec.h"
#include "state/global.h"

TextState gText;

namespace {

// Shift-JIS names the game and the settings use.
const std::string& Mincho() {
  static const std::string s = kit::Sjis("ＭＳ 明朝");
  return s;
}
const std::string& Gothic() {
  static const std::string s = kit::Sjis("ＭＳ ゴシック");
  return s;
}
const std::string& Meiryo() {
  static const std::string s = kit::Sjis("メイリオ");
  return s;
}

// Grey level 0..64 to stored coverage: four per level, full for 64.
constexpr std::array<uint8_t, 65> MakeLevelCoverage() {
  std::array<uint8_t, 65> t{};
  for (int g = 0; g < 64; ++g) t[g] = static_cast<uint8_t>(g * 4);
  t[64] = 255;
  return t;
}
constexpr std::array<uint8_t, 65> kLevelCoverage = MakeLevelCoverage();

size_t AtlasBytes() { return kFontsetHeaderBytes + static_cast<size_t>(kGlyphCells) * gText.glyphBytes; }

// The face the font name resolves to on this machine, as a nonzero 24-bit
// hash of its file, index and version; 0 when no installed font covers
// Japanese. Asked of fontconfig once per font choice.
uint32_t FaceStamp() {
  if (!gText.faceStampKnown) {
    const std::string key = kit::FontFaceKey(gText.fontName, gText.fontBold);
    uint32_t h = 0;
    if (!key.empty()) {
      h = 2166136261u;  // FNV-1a
      for (unsigned char c : key) h = (h ^ c) * 16777619u;
      h = (h ^ (h >> 24)) & 0xFFFFFF;
      if (h == 0) h = 1;
    }
    gText.faceStamp = h;
    gText.faceStampKnown = true;
  }
  return gText.faceStamp;
}

// Header: cell size and font name, then in what would be spare bytes the
// other settings that change the glyphs, so that a file drawn with other
// ones is rebuilt: 122 flags (1 bold, 2 heart, 4 primitive), 123..124 the
// Y adjustment (signed 16-bit), 125..127 the face stamp.
void FillHeader(uint8_t* header) {
  std::memset(header, 0, kFontsetHeaderBytes);
  header[0] = static_cast<uint8_t>(gText.cellWidth & 0xFF);
  header[1] = static_cast<uint8_t>(gText.cellHeight & 0xFF);
  std::memcpy(header + 2, gText.fontName.data(), std::min<size_t>(gText.fontName.size(), kFontsetNameBytes));
  uint8_t* stamp = header + kFontsetStampOffset;
  stamp[0] = static_cast<uint8_t>((gText.fontBold != 0 ? 1 : 0) | (gText.heart != 0 ? 2 : 0) |
                                  (gText.fontPrimitive != 0 ? 4 : 0));
  // Beyond 16 bits every glyph lies outside its cell either way.
  const auto yAdj = static_cast<uint16_t>(std::clamp(gText.fontYAdj, -32768, 32767));
  stamp[1] = static_cast<uint8_t>(yAdj & 0xFF);
  stamp[2] = static_cast<uint8_t>(yAdj >> 8);
  const uint32_t face = FaceStamp();
  stamp[3] = static_cast<uint8_t>(face & 0xFF);
  stamp[4] = static_cast<uint8_t>((face >> 8) & 0xFF);
  stamp[5] = static_cast<uint8_t>(face >> 16);
}

// Opens the text font at the size asked for; the face stays open for the run.
bool EnsureFont(int pixelSize) {
  if (pixelSize < 1) return false;
  if (gText.font < 0) {
    gText.font = kit::OpenFont(gText.fontName, pixelSize, gText.fontBold);
    if (gText.font < 0) return false;
    // The Meiryo shift makes up for Meiryo's tall ascent; a stand-in for the
    // name has ordinary metrics and must not move.
    std::string family = kit::FontFamily(gText.font);
    gText.meiryo = gText.fontName == Meiryo() &&
                   (family == "Meiryo" || family == "\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA");
    return true;
  }
  return kit::SetFontPixelSize(gText.font, pixelSize) == 0;
}

// The heart, resampled into a box in tenths of a source pixel, as levels.
void HeartIntoBox(int boxW, int boxH, std::vector<uint8_t>* out) {
  const uint8_t* pic = HeartLevels();
  out->assign(static_cast<size_t>(boxW) * boxH, 0);
  for (int dy = 0; dy < boxH; ++dy) {
    int sy10 = dy * kHeartSize * 10 / boxH;
    int sy = sy10 / 10;
    int v = 10 - sy10 % 10;
    int syBelow = std::min(sy + 1, kHeartSize - 1);
    for (int dx = 0; dx < boxW; ++dx) {
      int sx10 = dx * kHeartSize * 10 / boxW;
      int sx = sx10 / 10;
      int f = sx10 % 10;
      int sxRight = std::min(sx + 1, kHeartSize - 1);
      int p = pic[sy * kHeartSize + sx];
      int value = (p * (v + 10 - f) + f * pic[sy * kHeartSize + sxRight] + (10 - v) * pic[syBelow * kHeartSize + sx]) / 20;
      (*out)[static_cast<size_t>(dy) * boxW + dx] = static_cast<uint8_t>(value);
    }
  }
}

// Copies a box of values into the coverage plane at (x0, y0), clipped to the
// plane; levels go through the level table, plain coverage as it is.
void PlaceBox(const uint8_t* box, int boxW, int boxH, int x0, int y0, bool levels, uint8_t* plane, int w, int h) {
  int sx0 = std::max(0, -x0);
  int sx1 = std::min(boxW, w - x0);
  if (sx0 >= sx1) return;
  for (int sy = std::max(0, -y0); sy < boxH && y0 + sy < h; ++sy) {
    const uint8_t* src = box + static_cast<size_t>(sy) * boxW;
    uint8_t* dst = plane + static_cast<size_t>(y0 + sy) * w + x0;
    if (levels) {
      for (int sx = sx0; sx < sx1; ++sx) dst[sx] = kLevelCoverage[src[sx] > 64 ? 64 : src[sx]];
    } else {
      std::memcpy(dst + sx0, src + sx0, static_cast<size_t>(sx1 - sx0));
    }
  }
}

// Renders code into a cleared two-plane buffer of w x h at the font's
// current size. meiryoShift is subtracted from y when the font is Meiryo.
void RenderInto(unsigned code, uint8_t* planes, int w, int h, int meiryoShift) {
  kit::GlyphImage& g = gText.scratch;
  uint8_t* coverage = planes;
  if (gText.fontPrimitive != 0) {
    // Plain text output at (0, 0): the pen's top left, no adjustment.
    if (kit::RenderGlyphCoverage(gText.font, code, &g) == 0 && g.width > 0 && g.height > 0) {
      PlaceBox(g.pixels.data(), g.width, g.height, g.originX, g.ascent - g.originY, false, coverage, w, h);
    }
  } else if (kit::RenderGlyphLevels(gText.font, code, &g) == 0) {
    // Windows rows are padded to four bytes; a glyph whose buffer would not
    // fit the renderer's 64 KiB work buffer is left out, as it always was.
    size_t bytes = static_cast<size_t>((g.width + 3) & ~3) * static_cast<size_t>(g.height);
    if (bytes > 0 && bytes <= 65536) {
      int x0 = g.originX;
      int y0 = g.ascent - g.originY - gText.fontYAdj + 6;
      if (gText.meiryo) y0 -= meiryoShift;
      if (gText.heart != 0 && code == kHeartCode) {
        std::vector<uint8_t> heart;
        HeartIntoBox(g.width, g.height, &heart);
        PlaceBox(heart.data(), g.width, g.height, x0, 4, true, coverage, w, h);
      } else {
        PlaceBox(g.pixels.data(), g.width, g.height, x0, y0, true, coverage, w, h);
      }
    }
  }
  MakeHalo(coverage, planes + static_cast<size_t>(w) * h, w, h, &gText.haloScratch);
}

}  // namespace

void ResetText() {
  if (gText.font >= 0) kit::CloseFont(gText.font);
  gText = TextState{};
}

std::string DefaultFontName(int defaultFont, int preferMeiryo, const std::vector<std::string>& installed) {
  std::string name;
  if (defaultFont == 0) name = Mincho();
  if (defaultFont == 1) name = Gothic();
  if (preferMeiryo != 0 && std::find(installed.begin(), installed.end(), Meiryo()) != installed.end()) {
    name = Meiryo();
  }
  return name;
}

void CellSizeFor(int fontSize, int* cellWidth, int* cellHeight, int* glyphBytes) {
  *cellWidth = fontSize + 12;
  *cellHeight = fontSize + 22;
  *glyphBytes = 2 * *cellWidth * *cellHeight;
}

void SetTextFont(const TextFontConfig& config) {
  if (gText.font >= 0) kit::CloseFont(gText.font);
  gText.font = -1;
  gText.meiryo = false;
  // Listing the installed fonts costs a fontconfig scan; only Meiryo needs it.
  std::vector<std::string> installed;
  if (config.preferMeiryo != 0) installed = kit::InstalledJapaneseFonts();
  gText.fontName = config.fontNameSetting.empty()
                       ? DefaultFontName(config.defaultFont, config.preferMeiryo, installed)
                       : config.fontNameSetting;
  gText.fontBold = config.fontBold;
  gText.fontAdj = config.fontAdj;
  gText.fontYAdj = config.fontYAdj;
  gText.fontPrimitive = config.fontPrimitive;
  gText.heart = config.heart;
  gText.fontSize = config.baseSize + config.fontAdj;
  // FONT_ADJ comes from a file people edit; a size no font can have, or one
  // whose atlas would take gigabytes, gives no atlas rather than no memory.
  if (gText.fontSize >= 1 && gText.fontSize <= kMaxAtlasFontSize) {
    CellSizeFor(gText.fontSize, &gText.cellWidth, &gText.cellHeight, &gText.glyphBytes);
  } else {
    gText.cellWidth = gText.cellHeight = gText.glyphBytes = 0;
  }
  gText.fontset.clear();
  gText.fontset.shrink_to_fit();
  gText.faceStampKnown = false;
}

int CellIndex(unsigned code) {
  if (code >= 0x20 && code <= 0xDF) return static_cast<int>(code - 0x20);
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (code > 0xFFFF || trail < 0x40 || trail > 0xFC) return -1;
  if (lead >= 0x81 && lead <= 0x9F) return static_cast<int>(192 + (lead - 0x81) * 189 + (trail - 0x40));
  if (lead >= 0xE0 && lead <= 0xEF) return static_cast<int>(6051 + (lead - 0xE0) * 189 + (trail - 0x40));
  return -1;
}

const uint8_t* GlyphCell(unsigned code) {
  int index = CellIndex(code);
  if (index < 0 || gText.fontset.size() < AtlasBytes() || gText.glyphBytes <= 0) return nullptr;
  return gText.fontset.data() + kFontsetHeaderBytes + static_cast<size_t>(index) * gText.glyphBytes;
}

std::vector<uint32_t> GlyphCellPixels(unsigned code) {
  std::vector<uint32_t> pixels;
  const uint8_t* cell = GlyphCell(code);
  if (cell == nullptr) return pixels;
  size_t n = static_cast<size_t>(gText.cellWidth) * gText.cellHeight;
  pixels.resize(n);
  const uint8_t* halo = cell + n;
  for (size_t i = 0; i < n; ++i) {
    pixels[i] = (static_cast<uint32_t>(cell[i]) * 0x010101u) | (static_cast<uint32_t>(halo[i]) << 24);
  }
  return pixels;
}

namespace {

// One pixel of a halo pass. Pure integer arithmetic, no branches, so that
// runs of it vectorise.
inline uint8_t HaloPixel(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int x, int k) {
  int corners = up[x - 1] + up[x + 1] + dn[x - 1] + dn[x + 1];
  int sum = (corners >> 1) + up[x] + dn[x] + mid[x - 1] + mid[x + 1] + 2 * mid[x];
  return static_cast<uint8_t>(std::min((k * sum) >> 11, 255));
}

// The same for k = 128 x k8: (k x sum) >> 11 is (k8 x sum) >> 4, and with
// sum <= 2040 and k8 <= 16 everything fits 16 bits, twice the lanes.
inline uint8_t HaloPixel16(const uint8_t* up, const uint8_t* mid, const uint8_t* dn, int x, uint16_t k8) {
  uint16_t corners = static_cast<uint16_t>(up[x - 1] + up[x + 1] + dn[x - 1] + dn[x + 1]);
  uint16_t sum = static_cast<uint16_t>((corners >> 1) + up[x] + dn[x] + mid[x - 1] + mid[x + 1] + 2 * mid[x]);
  uint16_t v = static_cast<uint16_t>(static_cast<uint16_t>(k8 * sum) >> 4);
  return static_cast<uint8_t>(std::min<uint16_t>(v, 255));
}

}  // namespace

void HaloPass(const uint8_t* __restrict in, uint8_t* __restrict out, int width, int height, int k) {
  if (height < 3 || width < 3) {
    std::memset(out, 0, static_cast<size_t>(width) * height);
    return;
  }
  std::memset(out, 0, static_cast<size_t>(width));
  std::memset(out + static_cast<size_t>(height - 1) * width, 0, static_cast<size_t>(width));
  const bool narrow = k >= 0 && k <= 2048 && k % 128 == 0;
  const auto k8 = static_cast<uint16_t>(k / 128);
  constexpr int kRun = 16;  // a fixed trip count the compiler vectorises at -O2
  for (int y = 1; y < height - 1; ++y) {
    const uint8_t* up = in + static_cast<size_t>(y - 1) * width;
    const uint8_t* mid = up + width;
    const uint8_t* dn = mid + width;
    uint8_t* o = out + static_cast<size_t>(y) * width;
    o[0] = 0;
    o[width - 1] = 0;
    int x = 1;
    if (narrow) {
      for (; x + kRun <= width - 1; x += kRun) {
        for (int i = 0; i < kRun; ++i) o[x + i] = HaloPixel16(up, mid, dn, x + i, k8);
      }
    }
    for (; x + kRun <= width - 1; x += kRun) {
      for (int i = 0; i < kRun; ++i) o[x + i] = HaloPixel(up, mid, dn, x + i, k);
    }
    for (; x < width - 1; ++x) o[x] = HaloPixel(up, mid, dn, x, k);
  }
}

void MakeHalo(const uint8_t* coverage, uint8_t* halo, int width, int height, std::vector<uint8_t>* scratch) {
  size_t n = static_cast<size_t>(width) * height;
  // Each pass spreads one pixel; rows further than four from the character
  // stay 0, so only the band around it is filtered. Blank cells cost nothing.
  int top = 0;
  while (top < height && std::all_of(coverage + static_cast<size_t>(top) * width,
                                     coverage + static_cast<size_t>(top + 1) * width, [](uint8_t c) { return c == 0; })) {
    ++top;
  }
  std::memset(halo, 0, n);
  if (top == height) return;
  int bottom = height - 1;
  while (std::all_of(coverage + static_cast<size_t>(bottom) * width, coverage + static_cast<size_t>(bottom + 1) * width,
                     [](uint8_t c) { return c == 0; })) {
    --bottom;
  }
  int y0 = std::max(0, top - 5);
  int y1 = std::min(height, bottom + 6);
  int bandH = y1 - y0;
  size_t band = static_cast<size_t>(width) * bandH;
  if (scratch->size() < 2 * band) scratch->resize(2 * band);
  uint8_t* a = scratch->data();
  uint8_t* b = a + band;
  // Band rows that are the cell's outer rows must stay 0 in every pass; rows
  // cut off by the band are 0 anyway, so a pass over the band is exact.
  auto pass = [&](const uint8_t* src, uint8_t* dst, int k) {
    HaloPass(src, dst, width, bandH, k);
  };
  pass(coverage + static_cast<size_t>(y0) * width, a, 512);
  pass(a, b, 384);
  pass(b, a, 384);
  pass(a, halo + static_cast<size_t>(y0) * width, 384);
}

const uint8_t* HeartLevels() {
  // An analytic heart, (x² + y² - 1)³ ≤ x² y³, sampled 8 x 8 per pixel so the
  // count is a grey level 0..64 like an outline's.
  static const std::vector<uint8_t> levels = [] {
    std::vector<uint8_t> out(kHeartSize * kHeartSize);
    for (int py = 0; py < kHeartSize; ++py) {
      for (int px = 0; px < kHeartSize; ++px) {
        int count = 0;
        for (int sy = 0; sy < 8; ++sy) {
          for (int sx = 0; sx < 8; ++sx) {
            double x = ((px + (sx + 0.5) / 8.0) / kHeartSize - 0.5) * 2.6;
            double y = (0.5 - (py + (sy + 0.5) / 8.0) / kHeartSize) * 2.6 + 0.15;
            double r = x * x + y * y - 1.0;
            if (r * r * r <= x * x * y * y * y) ++count;
          }
        }
        out[static_cast<size_t>(py) * kHeartSize + px] = static_cast<uint8_t>(count);
      }
    }
    return out;
  }();
  return levels.data();
}

int RenderGlyph(unsigned code, int size) {
  if (size == 0) {
    int index = CellIndex(code);
    if (index < 0 || gText.glyphBytes <= 0) return -1;
    if (gText.fontset.size() < AtlasBytes()) gText.fontset.assign(AtlasBytes(), 0);
    uint8_t* cell = gText.fontset.data() + kFontsetHeaderBytes + static_cast<size_t>(index) * gText.glyphBytes;
    std::memset(cell, 0, static_cast<size_t>(gText.glyphBytes));
    if (!EnsureFont(gText.fontSize)) return -1;
    RenderInto(code, cell, gText.cellWidth, gText.cellHeight, gText.fontSize / 3);
    return 0;
  }
  if (size < 1 || size > kMaxFontSize) return -1;
  gText.sizedWidth = size + 12;
  gText.sizedHeight = size + 20;
  gText.sizedGlyph.assign(2 * static_cast<size_t>(gText.sizedWidth) * gText.sizedHeight, 0);
  if (!EnsureFont(size)) return -1;
  RenderInto(code, gText.sizedGlyph.data(), gText.sizedWidth, gText.sizedHeight, size / 3 - 2);
  return 0;
}

void SetFontSettingsStore(const std::string& keyPath, RegTextWriteFn writeText, RegIntWriteFn writeInt) {
  gText.settingsKey = keyPath;
  gText.writeText = writeText;
  gText.writeInt = writeInt;
}

int StoreFontSettings() {
  if (gText.writeText == nullptr || gText.writeInt == nullptr) return -1;
  int bad = 0;
  bad |= gText.writeText(gText.settingsKey, "FONT_NAME", gText.fontName);
  bad |= gText.writeInt(gText.settingsKey, "FONT_BOLD", gText.fontBold);
  bad |= gText.writeInt(gText.settingsKey, "FONT_ADJ", gText.fontAdj);
  bad |= gText.writeInt(gText.settingsKey, "FONT_Y_ADJ", gText.fontYAdj);
  return bad == 0 ? 0 : -1;
}

int RenderGlyphAtlas() {
  if (gText.glyphBytes <= 0) return -1;
  gText.fontset.assign(AtlasBytes(), 0);
  if (!EnsureFont(gText.fontSize)) return -1;
  ++gText.atlasBuilds;
  for (unsigned c = 0x20; c <= 0x7E; ++c) RenderGlyph(c, 0);
  for (unsigned c = 0xA1; c <= 0xDF; ++c) RenderGlyph(c, 0);
  auto leads = [](unsigned first, unsigned last) {
    for (unsigned lead = first; lead <= last; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail != 0x7F) RenderGlyph(lead << 8 | trail, 0);
      }
    }
  };
  leads(0x81, 0x9F);
  leads(0xE0, 0xEF);
  return 0;
}

int BuildGlyphAtlas() {
  StoreFontSettings();
  if (RenderGlyphAtlas() != 0) return -1;
  FillHeader(gText.fontset.data());
  const std::string& path = gText.atlasCachePath.empty() ? gText.atlasPath : gText.atlasCachePath;
  if (!gText.atlasCachePath.empty()) kit::MakeDirectory(path.substr(0, path.find_last_of('/')));
  return kit::WriteFileAtomic(path, gText.fontset.data(), gText.fontset.size()) ? 0 : 1;
}

namespace {

int LoadAtlasFileAt(const std::string& path) {
  if (gText.glyphBytes <= 0) return -1;
  // Only the bytes the atlas needs, and only from a regular file: a FIFO
  // or a huge file in its place is no atlas (and is replaced).
  std::vector<uint8_t> file;
  if (!kit::ReadFilePrefix(path, AtlasBytes(), &file)) return -1;
  uint8_t header[kFontsetHeaderBytes];
  FillHeader(header);
  // With no Japanese font installed an atlas made on this machine before
  // still serves, whatever face it was drawn with.
  const size_t compared = FaceStamp() != 0 ? kFontsetHeaderBytes : kFontsetStampOffset + 3;
  if (std::memcmp(file.data(), header, compared) != 0) return -1;
  gText.fontset = std::move(file);
  return 0;
}

}  // namespace

int LoadAtlasFile() { return LoadAtlasFileAt(gText.atlasPath); }

int LoadOrBuildAtlas() {
  if (LoadAtlasFile() == 0) return 0;
  if (!gText.atlasCachePath.empty() && LoadAtlasFileAt(gText.atlasCachePath) == 0) return 0;
  return BuildGlyphAtlas() == -1 ? -1 : 1;
}

TextFontConfig CurrentTextFontConfig() {
  TextFontConfig font;
  const GameConfig& c = gGlobal.config;
  font.defaultFont = c.defaultFont;
  font.preferMeiryo = c.preferMeiryo;
  font.baseSize = c.baseFontSize;
  font.heart = c.heartBitmap;
  font.fontNameSetting = gGlobal.fontName;
  font.fontBold = gGlobal.fontBold;
  font.fontAdj = gGlobal.fontAdj;
  font.fontYAdj = gGlobal.fontYAdj;
  font.fontPrimitive = gGlobal.fontPrimitive;
  return font;
}
