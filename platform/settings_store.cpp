#include "platform/settings_store.h"

#include <ini.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/text_codec.h"

namespace kit {
namespace {

// The INI reader cuts lines at 199 characters; stay well inside that.
constexpr size_t kMaxLine = 190;
constexpr const char* kFileName = "registry.ini";

struct Value {
  std::string name;  // Shift-JIS, as the engine spells it
  std::string text;  // Shift-JIS
};

struct Section {
  std::string key;  // Shift-JIS key path
  std::vector<Value> values;
};

struct StoreState {
  std::string overrideDir;
  bool loaded = false;
  std::string loadedPath;
  std::vector<Section> sections;
  // The file on disk could not be read or parsed: it is kept until a write,
  // which first copies it aside.
  bool damaged = false;
};

StoreState gStore;

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The registry matches names without regard to ASCII case. The engine's own
// helper lives in shell/, which the kit may not include; this is the same
// rule: trail bytes of double-byte characters are never touched.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (IsLead(ca) && i + 1 < a.size()) {
      if (ca != cb || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Shift-JIS <-> file form

// A piece of engine text: UTF-8 when it converts back to exactly the same
// bytes, raw Shift-JIS bytes otherwise (unassigned codes, and the duplicate
// codes of the NEC and IBM extensions, which come back as their other form).
struct Piece {
  bool raw;
  std::string bytes;
};

bool ConvertsExactly(const std::string& sjis, std::string* utf8) {
  *utf8 = SjisToUtf8(sjis);
  std::string back;
  return Utf8ToSjis(*utf8, &back) && back == sjis;
}

std::vector<Piece> SplitForFile(const std::string& sjis) {
  std::vector<Piece> pieces;
  std::string utf8;
  if (ConvertsExactly(sjis, &utf8)) {
    pieces.push_back({false, utf8});
    return pieces;
  }
  for (size_t i = 0; i < sjis.size();) {
    size_t len = (IsLead(static_cast<unsigned char>(sjis[i])) && i + 1 < sjis.size()) ? 2 : 1;
    std::string ch = sjis.substr(i, len);
    i += len;
    bool raw = !ConvertsExactly(ch, &utf8);
    const std::string& add = raw ? ch : utf8;
    if (!pieces.empty() && pieces.back().raw == raw) {
      pieces.back().bytes += add;
    } else {
      pieces.push_back({raw, add});
    }
  }
  return pieces;
}

enum class Part { Section, Name, Value };

bool IsSpecial(unsigned char c, Part part) {
  if (c < 0x20 || c == 0x7F || c == ';') return true;
  if (part == Part::Value) return false;
  return c == '=' || c == ':' || c == '#' || c == '[' || c == ']';
}

bool NeedsQuotes(const std::vector<Piece>& pieces, Part part) {
  std::string text;
  for (const Piece& p : pieces) {
    if (p.raw) return true;
    text += p.bytes;
  }
  if (text.empty()) return part != Part::Value;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (blank(text.front()) || blank(text.back()) || text.front() == '"') return true;
  for (char c : text) {
    if (IsSpecial(static_cast<unsigned char>(c), part)) return true;
  }
  return false;
}

std::string HexEscape(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
}

// The quoted body as indivisible tokens (an escape or one whole UTF-8
// character), so that long values can be cut between them.
std::vector<std::string> QuotedTokens(const std::vector<Piece>& pieces, Part part) {
  std::vector<std::string> tokens;
  for (const Piece& p : pieces) {
    if (p.raw) {
      for (char c : p.bytes) tokens.push_back(HexEscape(static_cast<unsigned char>(c)));
      continue;
    }
    const std::string& s = p.bytes;
    for (size_t i = 0; i < s.size();) {
      auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        tokens.push_back(s.substr(i, len));
        i += len;
        continue;
      }
      ++i;
      switch (c) {
        case '\\': tokens.push_back("\\\\"); break;
        case '"': tokens.push_back("\\\""); break;
        case '\n': tokens.push_back("\\n"); break;
        case '\r': tokens.push_back("\\r"); break;
        case '\t': tokens.push_back("\\t"); break;
        default:
          tokens.push_back(IsSpecial(c, part) ? HexEscape(c) : std::string(1, static_cast<char>(c)));
      }
    }
  }
  return tokens;
}

// Single-line form of a section or name; "" when it cannot fit a line.
std::string LineForm(const std::string& sjis, Part part) {
  std::vector<Piece> pieces = SplitForFile(sjis);
  std::string out;
  if (!NeedsQuotes(pieces, part)) {
    out = pieces.empty() ? std::string() : pieces[0].bytes;
  } else {
    out = "\"";
    for (const std::string& t : QuotedTokens(pieces, part)) out += t;
    out += '"';
  }
  return out.size() > kMaxLine / 2 ? std::string() : out;
}

// Appends "name=value" (and its continuation lines) to out.
void AppendValueLines(std::string* out, const std::string& nameForm, const std::string& sjis) {
  std::vector<Piece> pieces = SplitForFile(sjis);
  std::string prefix = nameForm + "=";
  if (!NeedsQuotes(pieces, Part::Value)) {
    std::string plain = pieces.empty() ? std::string() : pieces[0].bytes;
    if (prefix.size() + plain.size() <= kMaxLine) {
      *out += prefix + plain + "\n";
      return;
    }
  }
  std::vector<std::string> tokens = QuotedTokens(pieces, Part::Value);
  std::string line = prefix + "\"";
  for (const std::string& t : tokens) {
    if (line.size() + t.size() + 2 > kMaxLine) {
      *out += line + "\"+\n";
      line = "  \"";
    }
    line += t;
  }
  *out += line + "\"\n";
}

// UTF-8 from the file to Shift-JIS; characters with no code page 932 form
// become '?' rather than cutting the text short.
std::string ToSjisLenient(const std::string& utf8) {
  std::string out;
  if (Utf8ToSjis(utf8, &out)) return out;
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::string one;
    if (Utf8ToSjis(utf8.substr(i, len), &one)) {
      out += one;
    } else {
      out += '?';
    }
    i += len;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The body between the quotes back to Shift-JIS. Unknown escapes are kept
// as written: a hand-edited file should not lose characters.
std::string Unescape(std::string_view body) {
  std::string out, text;
  auto flush = [&] {
    out += ToSjisLenient(text);
    text.clear();
  };
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c != '\\' || i + 1 >= body.size()) {
      text += c;
      continue;
    }
    char e = body[i + 1];
    if (e == 'x' && i + 3 < body.size() && HexDigit(body[i + 2]) >= 0 && HexDigit(body[i + 3]) >= 0) {
      auto byte = static_cast<unsigned char>(HexDigit(body[i + 2]) * 16 + HexDigit(body[i + 3]));
      if (byte < 0x80) {
        text += static_cast<char>(byte);
      } else {
        flush();
        out += static_cast<char>(byte);
      }
      i += 3;
      continue;
    }
    switch (e) {
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      default: text += c; text += e; break;
    }
    ++i;
  }
  flush();
  return out;
}

bool IsQuoted(std::string_view s) { return s.size() >= 2 && s.front() == '"' && s.back() == '"'; }

std::string FromFileForm(std::string_view s) {
  if (IsQuoted(s)) return Unescape(s.substr(1, s.size() - 2));
  return ToSjisLenient(std::string(s));
}

// ---------------------------------------------------------------------------
// The model

Section* FindSection(const std::string& key) {
  for (Section& s : gStore.sections) {
    if (SameKey(s.key, key)) return &s;
  }
  return nullptr;
}

Value* FindValue(Section* section, const std::string& name) {
  if (!section) return nullptr;
  for (Value& v : section->values) {
    if (SameKey(v.name, name)) return &v;
  }
  return nullptr;
}

void Put(const std::string& key, const std::string& name, const std::string& text) {
  Section* s = FindSection(key);
  if (!s) {
    gStore.sections.push_back({key, {}});
    s = &gStore.sections.back();
  }
  if (Value* v = FindValue(s, name)) {
    v->text = text;
  } else {
    s->values.push_back({name, text});
  }
}

// Reader state across the handler calls: a value continued on further
// lines arrives as several calls with the same section and name.
struct ParseState {
  bool pending = false;
  std::string section, name;  // as in the file
  std::string body;           // quoted bodies so far, joined
};

void FinishPending(ParseState* ps) {
  if (!ps->pending) return;
  ps->pending = false;
  Put(FromFileForm(ps->section), FromFileForm(ps->name), Unescape(ps->body));
}

bool IsContinued(std::string_view v) { return v.size() >= 3 && v.front() == '"' && v.substr(v.size() - 2) == "\"+"; }

int OnIniValue(void* user, const char* section, const char* name, const char* value) {
  auto* ps = static_cast<ParseState*>(user);
  std::string_view v(value);
  if (ps->pending && ps->section == section && ps->name == name) {
    if (IsContinued(v)) {
      ps->body += v.substr(1, v.size() - 3);
      return 1;
    }
    if (IsQuoted(v)) {
      ps->body += v.substr(1, v.size() - 2);
      FinishPending(ps);
      return 1;
    }
  }
  FinishPending(ps);
  if (IsContinued(v)) {
    ps->pending = true;
    ps->section = section;
    ps->name = name;
    ps->body = std::string(v.substr(1, v.size() - 3));
    return 1;
  }
  Put(FromFileForm(section), FromFileForm(name), FromFileForm(v));
  return 1;
}

std::string ResolveConfigDir() {
  if (!gStore.overrideDir.empty()) return gStore.overrideDir;
  if (const char* own = std::getenv("TAVO_CONFIG_HOME"); own && *own) return own;
  // XDG asks to ignore relative values.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/tavo";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config/tavo";
}

void EnsureLoaded() {
  std::string path = SettingsFilePath();
  if (gStore.loaded && gStore.loadedPath == path) return;
  gStore.loaded = true;
  gStore.loadedPath = path;
  gStore.sections.clear();
  gStore.damaged = false;

  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes)) {
    if (IsRegularFile(path)) {
      std::fprintf(stderr,
                   "tavo: %s: cannot read the settings file; using defaults, and the file is kept aside "
                   "as %s.damaged-* when a setting is saved\n",
                   path.c_str(), path.c_str());
      gStore.damaged = true;
    }
    return;
  }
  std::string text(bytes.begin(), bytes.end());
  ParseState ps;
  int bad = ini_parse_string(text.c_str(), OnIniValue, &ps);
  FinishPending(&ps);
  // The reader stops at a zero byte; what follows it would be lost.
  size_t zero = text.find('\0');
  if (bad == 0 && zero != std::string::npos) bad = 1 + static_cast<int>(std::count(text.begin(), text.begin() + zero, '\n'));
  if (bad != 0) {
    std::fprintf(stderr,
                 "tavo: %s:%d: cannot parse the settings file; using defaults, and the file is kept aside "
                 "as %s.damaged-* when a setting is saved\n",
                 path.c_str(), bad > 0 ? bad : 1, path.c_str());
    gStore.sections.clear();
    gStore.damaged = true;
  }
}

std::string Serialize(bool* ok) {
  std::string out = "; tavo settings: the registry values of the games, UTF-8\n";
  *ok = true;
  // Values outside any section can only come from a hand-edited file; they
  // must stay before the first header to keep their meaning.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Section& s : gStore.sections) {
      bool headless = s.key.empty();
      if ((pass == 0) != headless) continue;
      out += '\n';
      if (!headless) {
        std::string form = LineForm(s.key, Part::Section);
        if (form.empty()) {
          *ok = false;
          continue;
        }
        out += "[" + form + "]\n";
      }
      for (const Value& v : s.values) {
        std::string nameForm = LineForm(v.name, Part::Name);
        if (nameForm.empty()) {
          *ok = false;
          continue;
        }
        AppendValueLines(&out, nameForm, v.text);
      }
    }
  }
  return out;
}

bool ReportWriteFailure(const std::string& what) {
  std::fprintf(stderr, "tavo: %s: cannot save the settings (%s)\n", gStore.loadedPath.c_str(), what.c_str());
  return false;
}

bool SaveFile() {
  const std::string& path = gStore.loadedPath;
  std::string dir = ResolveConfigDir();
  if (!MakeDirectory(dir)) return ReportWriteFailure("no folder " + dir);
  if (gStore.damaged) {
    // Moved to a name of its own, so neither this write nor a later damaged
    // file ever replaces what the player may still want to rescue.
    const std::string aside = MakeUniqueFile(dir, std::string(kFileName) + ".damaged-");
    if (aside.empty() || !RenameFile(path, aside)) {
      if (!aside.empty()) RemoveFile(aside);
      if (IsRegularFile(path)) return ReportWriteFailure("the damaged file could not be kept aside");
    } else {
      std::fprintf(stderr, "tavo: %s: the unreadable settings file is kept as %s\n", path.c_str(), aside.c_str());
    }
    gStore.damaged = false;
  }
  bool complete = true;
  std::string text = Serialize(&complete);
  if (!WriteFileAtomic(path, text.data(), text.size())) return ReportWriteFailure("write failed");
  if (!complete) return ReportWriteFailure("a key path or value name is too long for the file");
  return true;
}

bool ParseInt(std::string_view s, int* out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

void SetConfigDir(const std::string& dir) {
  gStore.overrideDir = dir;
  gStore.loaded = false;
}

std::string ConfigDir() {
  std::string dir = ResolveConfigDir();
  MakeDirectory(dir);
  return dir;
}

std::string SettingsFilePath() { return ResolveConfigDir() + "/" + kFileName; }

std::string RegReadText(const std::string& keyPath, const std::string& name, const std::string& def) {
  EnsureLoaded();
  const Value* v = FindValue(FindSection(keyPath), name);
  return v ? v->text : def;
}

int RegReadInt(const std::string& keyPath, const std::string& name, int def) {
  EnsureLoaded();
  const Value* v = FindValue(FindSection(keyPath), name);
  int result = def;
  if (v && ParseInt(v->text, &result)) return result;
  return def;
}

bool RegHasValue(const std::string& keyPath, const std::string& name) {
  EnsureLoaded();
  return FindValue(FindSection(keyPath), name) != nullptr;
}

int RegWriteText(const std::string& keyPath, const std::string& name, const std::string& value) {
  EnsureLoaded();
  const Value* v = FindValue(FindSection(keyPath), name);
  if (v && v->text == value && !gStore.damaged) return 0;
  Put(keyPath, name, value);
  return SaveFile() ? 0 : -1;
}

int RegWriteInt(const std::string& keyPath, const std::string& name, int value) {
  return RegWriteText(keyPath, name, std::to_string(value));
}

void ResetSettingsStore() {
  gStore.loaded = false;
  gStore.loadedPath.clear();
  gStore.sections.clear();
  gStore.damaged = false;
}

}  // namespace kit
