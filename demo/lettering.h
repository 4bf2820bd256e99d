// Lettering for the demo's pictures: text through the engine's font layer,
// centred on a point of its baseline, over a soft glow.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "demo/paint.h"
#include "platform/fonts.h"
#include "platform/text_codec.h"

namespace paint {

// "ＭＳ 明朝" for titles, "ＭＳ ゴシック" for the labels of the screens.
inline const std::string kMincho("\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9");
inline const std::string kGothic("\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");

// Width in pixels that Lettering gives the text (full-width characters one
// size, half-width half of it).
inline int LetteringWidth(const char* utf8, int size) {
  std::string sj;
  if (!kit::Utf8ToSjis(utf8, &sj)) return 0;
  int total = 0;
  for (size_t i = 0; i < sj.size();) {
    uint8_t b = static_cast<uint8_t>(sj[i]);
    bool dbl = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    total += dbl ? size : size / 2;
    i += dbl ? 2 : 1;
  }
  return total;
}

// Returns false when no installed font covers Japanese (the picture then has
// no lettering, and the caller says so once).
inline bool Lettering(Canvas& c, const char* utf8, int size, float cx, float baseline, Rgba fill, Rgba glow,
                      const std::string& family = kMincho) {
  std::string sj;
  if (!kit::Utf8ToSjis(utf8, &sj)) return false;
  int font = kit::OpenFont(family, size, 0);
  if (font < 0) return false;
  const int W = c.w, H = c.h;
  std::vector<std::pair<unsigned, int>> codes;  // code, advance
  for (size_t i = 0; i < sj.size();) {
    uint8_t b = static_cast<uint8_t>(sj[i]);
    bool dbl = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    unsigned code = dbl && i + 1 < sj.size() ? (b << 8) | static_cast<uint8_t>(sj[i + 1]) : b;
    codes.push_back({code, dbl ? size : size / 2});
    i += dbl ? 2 : 1;
  }
  int total = 0;
  for (auto& p : codes) total += p.second;
  // The letters and their glow lie in x0..x1, y0..y1; the blur reads r more
  // on each side, so the buffers cover that box (bx, by, bw, bh) only.
  const int r = size / 8 + 2;
  const int y0 = std::max(0, static_cast<int>(baseline) - size - 4 * r);
  const int y1 = std::min(H, static_cast<int>(baseline) + size / 2 + 4 * r);
  const int x0 = std::max(0, static_cast<int>(cx - total / 2.0f) - 4 * r - 2);
  const int x1 = std::min(W, static_cast<int>(cx + total / 2.0f) + 4 * r + 2);
  if (x0 >= x1 || y0 >= y1) {
    kit::CloseFont(font);
    return true;
  }
  const int bx = std::max(0, x0 - r), by = std::max(0, y0 - r);
  const int bw = std::min(W, x1 + r) - bx, bh = std::min(H, y1 + r) - by;
  auto at = [&](int x, int y) { return static_cast<size_t>(y - by) * bw + (x - bx); };
  // Glyph coverage into a mask first, then a blurred glow under the letters.
  std::vector<float> mask(static_cast<size_t>(bw) * bh, 0.0f);
  float pen = cx - total / 2.0f;
  kit::GlyphImage g;
  for (auto& p : codes) {
    if (kit::RenderGlyphCoverage(font, p.first, &g) == 0) {
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
          int px = static_cast<int>(pen) + g.originX + x, py = static_cast<int>(baseline) - g.originY + y;
          if (px >= bx && px < bx + bw && py >= by && py < by + bh) mask[at(px, py)] = g.pixels[y * g.width + x] / 255.0f;
        }
    }
    pen += p.second;
  }
  kit::CloseFont(font);
  // Box blur, three passes each way, for the glow.
  std::vector<float> blur = mask, tmp(mask.size(), 0.0f);
  if (glow.a > 0) {
    for (int pass = 0; pass < 3; ++pass) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          float s = 0;
          for (int k = -r; k <= r; ++k) s += blur[at(std::clamp(x + k, 0, W - 1), y)];
          tmp[at(x, y)] = s / (2 * r + 1);
        }
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          float s = 0;
          for (int k = -r; k <= r; ++k) s += tmp[at(x, std::clamp(y + k, 0, H - 1))];
          blur[at(x, y)] = s / (2 * r + 1);
        }
    }
  }
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (glow.a > 0) {
        float gl = std::min(1.0f, blur[at(x, y)] * 2.2f);
        if (gl > 0) c.Blend(x, y, glow, gl);
      }
      float m = mask[at(x, y)];
      if (m > 0) c.Blend(x, y, fill, m);
    }
  return true;
}

}  // namespace paint

namespace paint {

// A rounded button with its label: dark blue glass with a light rim, or lit
// pink to violet when hi. Its box is centred on (cx, cy).
inline bool LabelButton(Canvas& c, float cx, float cy, float hw, float hh, const char* label, int size, bool hi,
                        const std::string& family = kMincho) {
  const float rad = std::min(hh, 14.0f);
  Fill(c, cx - hw, cy - hh, cx + hw, cy + hh, [&](float px, float py) { return SdBox(px, py, cx, cy, hw, hh, rad); },
       [&](float, float py, float d) {
         float t = (py - cy + hh) / (2 * hh);
         Rgba k = hi ? Mix(Hex(0xF7A6C0, 0.95f), Hex(0xC07AD8, 0.95f), t) : Mix(Hex(0x283068, 0.8f), Hex(0x141A40, 0.88f), t);
         if (d > -2.5f) k = hi ? Hex(0xFFFFFF) : Hex(0xB8C0F0, 0.9f);
         return k;
       });
  return Lettering(c, label, size, cx, cy + size * 0.36f, Hex(0xFFFFFF), hi ? Hex(0xFFE0F0, 0.6f) : Hex(0x6A70C0, 0.5f),
                   family);
}

}  // namespace paint
