// Field utilities for the engine's text tables (rule tables, layout
// settings, script operands), and the name comparison used everywhere.
#pragma once

#include <string>
#include <string_view>

// Field n (0-based) of a list separated by "," or ":". Leading spaces and
// tabs of the whole text are skipped; fields keep their own spaces.
std::string TextField(std::string_view text, int n);
// As TextField, but "_EOL_" when the text is empty or has no field n.
std::string TextFieldOrEnd(std::string_view text, int n);
// Decimal, or hexadecimal after "$"; a leading "-" negates; the first
// character that is not a digit ends the number.
int ParseNumber(std::string_view text);
int FieldNumber(std::string_view text, int n);
// Long form of a folder path; on this system paths are already long, so it
// only cuts at the first zero byte and resolves nothing.
std::string LongFolderPath(std::string_view path);

// Upper-cases the ASCII letters of a Shift-JIS text; the trail bytes of
// double-byte characters are left alone even when they look like letters.
std::string UpperAscii(std::string_view sjis);
// Names compare after UpperAscii.
bool SameName(std::string_view a, std::string_view b);
// True for a Shift-JIS lead byte.
inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
