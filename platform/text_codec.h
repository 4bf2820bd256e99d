// Shift-JIS (code page 932, with the NEC and IBM extensions) <-> UTF-8, for
// the edges: terminal messages, file names on disk, window captions, fonts.
#pragma once

#include <string>

namespace kit {

// Invalid or unmappable bytes become U+FFFD; never fails.
std::string SjisToUtf8(const std::string& sjis);
// Returns false when some character has no code page 932 form; *out then
// holds what converted before it.
bool Utf8ToSjis(const std::string& utf8, std::string* out);
// Convenience for literals and messages known to convert.
std::string Sjis(const std::string& utf8);

}  // namespace kit
