/*
 * Splits comma- or colon-separated text into fields, parses numbers from them, and compares
 * Shift-JIS names without regard to ASCII case. TextField, TextFieldOrEnd and FieldNumber all
 * locate a field through FindField and differ only in what they return when it fails: an empty
 * string, "_EOL_" or 0.
 */
#include "util/sub.h"

namespace {

bool IsSeparator(char c) { return c == ',' || c == ':'; }

std::string_view SkipBlanks(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  return t.substr(i);
}

// Finds field n; false when the text or the field is missing.
bool FindField(std::string_view text, int n, std::string_view* field) {
  if (text.empty() || n < 0) return false;
  std::string_view t = SkipBlanks(text);
  size_t i = 0;
  // Each pass moves i past one character, so after the n-th separator i sits on the start of field
  // n; for "a,b:c" and n=2, i stops at 4, giving "c".
  for (int passed = 0; passed < n; ++i) {
    if (i >= t.size()) return false;
    if (IsSeparator(t[i])) ++passed;
  }
  if (i >= t.size()) return false;  // also when the n-th separator ends the text
  size_t end = i;
  while (end < t.size() && !IsSeparator(t[end])) ++end;
  *field = t.substr(i, end - i);
  return true;
}

}  // namespace

std::string TextField(std::string_view text, int n) {
  std::string_view f;
  return FindField(text, n, &f) ? std::string(f) : std::string();
}

std::string TextFieldOrEnd(std::string_view text, int n) {
  std::string_view f;
  return FindField(text, n, &f) ? std::string(f) : std::string("_EOL_");
}

int ParseNumber(std::string_view text) {
  std::string_view t = SkipBlanks(text);
  bool negative = false, hex = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t.remove_prefix(1);
  }
  if (!t.empty() && t[0] == '$') {
    hex = true;
    t.remove_prefix(1);
  }
  // A "$" with no digits after it yields 0; blanks after "-" are not skipped, so "- 5" also yields
  // 0.
  if (!hex && (t.empty() || t[0] < '0' || t[0] > '9')) return 0;
  // Unsigned arithmetic: an overlong number wraps instead of overflowing.
  unsigned value = 0;
  for (char c : t) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    value = value * (hex ? 16u : 10u) + digit;
  }
  int result = static_cast<int>(value);
  // Negating in unsigned arithmetic avoids signed overflow; "-$1F" parses 31 and returns -31.
  return negative ? static_cast<int>(0u - value) : result;
}

int FieldNumber(std::string_view text, int n) {
  std::string_view f;
  return FindField(text, n, &f) ? ParseNumber(f) : 0;
}

std::string LongFolderPath(std::string_view path) {
  // With no zero byte, find gives npos and substr keeps the whole path.
  size_t z = path.find('\0');
  return std::string(path.substr(0, z));
}

std::string UpperAscii(std::string_view sjis) {
  std::string out(sjis);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (IsSjisLead(c)) {
      // A lead byte in the last position pushes i past the end, which simply ends the loop.
      ++i;  // skip the trail byte
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  // UpperAscii keeps the length, so unequal sizes are rejected before any copy is made.
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}
