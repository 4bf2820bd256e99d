#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>

namespace kit {
namespace {

// Runs iconv over the whole input. On an invalid or unmappable sequence it
// calls onBad, which may append a replacement and returns how many input
// bytes to skip (0 stops the conversion).
template <typename OnBad>
bool Convert(const char* to, const char* from, const std::string& in, std::string* out, OnBad onBad) {
  out->clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  char buf[1024];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out->append(buf, static_cast<size_t>(dst - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    ok = false;
    size_t skip = onBad(out, srcLeft);
    if (skip == 0) break;
    src += skip;
    srcLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

std::string SjisToUtf8(const std::string& sjis) {
  std::string out;
  Convert("UTF-8", "CP932", sjis, &out, [&](std::string* o, size_t left) -> size_t {
    o->append("\xEF\xBF\xBD");
    // A lead byte takes its trail byte with it, so a bad pair is one mark.
    size_t pos = sjis.size() - left;
    auto c = static_cast<unsigned char>(sjis[pos]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return (lead && left >= 2) ? 2 : 1;
  });
  return out;
}

bool Utf8ToSjis(const std::string& utf8, std::string* out) {
  return Convert("CP932", "UTF-8", utf8, out, [](std::string*, size_t) -> size_t { return 0; });
}

std::string Sjis(const std::string& utf8) {
  std::string out;
  Utf8ToSjis(utf8, &out);
  return out;
}

}  // namespace kit
