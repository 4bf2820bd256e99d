/*
 * Reads the two data scripts of the system screens and applies what they hold.
 * ApplySystemMessageLines matches the first field of each trimmed line against the confirmation
 * keys and stores the text that follows. ApplyLayoutLines clears gLayout, upper-cases each line
 * and hands it to the first entry of kLayoutKeys whose key matches, and that entry's reader fills
 * gLayout. ApplyLayout then turns the gathered settings into configuration items, sound tables,
 * window fields and G values. The two Read functions load each script into data slot 1 and keep
 * the defaults when the script is missing, and SystemMessage and ChannelDefaultVolume answer later
 * queries from the stored data.
 */
#include "screens/layout.h"

#include <algorithm>
#include <cstdio>

#include "archive/file.h"
#include "interpreter/script.h"
#include "state/global.h"
#include "util/sub.h"
#include "sound/sound.h"
#include "text/win.h"

SystemMessages gSysMes;
LayoutSettings gLayout;

namespace {

// The data scripts of the system screens are read in slot 1.
constexpr int kDataSlot = 1;

void DefaultMessages() { gSysMes = SystemMessages{}; }

// Leading blanks and tabs dropped; empty when nothing else is left.
std::string Trimmed(const std::string& raw) {
  // A line of only blanks or tabs yields npos here, so it becomes empty and the callers skip it.
  size_t skip = raw.find_first_not_of(" \t");
  return skip == std::string::npos ? std::string() : raw.substr(skip);
}

// A line is split into fields, and field 0 is always the key, so the values of every key start at
// field 1.
int N(const std::string& line, int field) { return FieldNumber(line, field); }

Rect16 RectFields(const std::string& line) { return {N(line, 1), N(line, 2), N(line, 3), N(line, 4)}; }

void SpeedFields(const std::string& line, SpeedButtons* s) {
  *s = SpeedButtons{};
  // The count is clamped to 0..kSpeedButtons, so a larger count reads only five triples and a
  // negative one reads none, which keeps the arrays in range.
  s->count = std::clamp(N(line, 1), 0, kSpeedButtons);
  s->defaultIndex = N(line, 2);
  s->width = N(line, 3);
  s->height = N(line, 4);
  for (int i = 0; i < s->count; ++i) {
    // Each button takes three fields in a row: the first button uses fields 5, 6 and 7, the second
    // 8, 9 and 10, and so on.
    s->x[i] = N(line, 5 + 3 * i);
    s->y[i] = N(line, 6 + 3 * i);
    s->value[i] = N(line, 7 + 3 * i);
  }
}

FilterPart FilterFields(const std::string& line) { return {N(line, 1), N(line, 2), N(line, 3), N(line, 4)}; }

LayoutSize SizeFields(const std::string& line) { return {N(line, 1), N(line, 2)}; }

void Flt(const std::string& key, const std::string& line) {
  // The two characters after "FLT" must both be digits, so keys such as "FLT7" or "FLTAB" are
  // ignored.
  if (key.size() < 5 || key[3] < '0' || key[3] > '9' || key[4] < '0' || key[4] > '9') return;
  // For example, "FLT12" gives 1 * 10 + 2 = 12; anything from 32 to 99 is rejected on the next
  // line.
  const int c = (key[3] - '0') * 10 + (key[4] - '0');
  if (c >= kVoicePatternRows) return;
  VoiceCharacterRow& r = gLayout.flt[c];
  r.present = 1;
  r.name = TextField(line, 1);
  r.x = N(line, 2);
  r.y = N(line, 3);
  r.defaultVolume = N(line, 4);
  // An x of -1 marks a row without controls of its own, and its y then names the character it
  // follows; any other x keeps follows at -1.
  r.follows = r.x == -1 ? r.y : -1;
}

void VolSet(const std::string& line) {
  // The channel number sits in field 1, so fields 2..10 are shifted by one compared with the FLT
  // reader.
  const int c = N(line, 1);
  if (c < 0 || c >= kChannelRows) return;
  ChannelRow& r = gLayout.volSet[c];
  r.present = 1;
  r.x = N(line, 2);
  r.y = N(line, 3);
  r.defaultVolume = N(line, 4);
  r.muteX = N(line, 5);
  r.muteY = N(line, 6);
  r.onX = N(line, 7);
  r.onY = N(line, 8);
  r.buttonWidth = N(line, 9);
  r.buttonHeight = N(line, 10);
}

void VolTest(int t, const std::string& line) {
  static const char* const kDefaults[kSoundTests] = {"TEST_CV", "TEST_SE", "TEST_LPSE", "TEST_SYS", "TEST_BGCV"};
  SoundTestRow& r = gLayout.volTest[t];
  r.x = N(line, 1);
  r.y = N(line, 2);
  r.name = TextField(line, 3);
  // An empty name falls back to the built-in sound name at the same index, so t must be 0..4,
  // which the callers in kLayoutKeys pass as constants.
  if (r.name.empty()) r.name = kDefaults[t];
}

using KeyReader = void (*)(const std::string& key, const std::string& line);

// One key-to-reader entry. When prefix is true, every key that starts with the text matches it;
// otherwise only an exact match does. The reader gets the full key so that Flt can parse the
// character number out of it.
struct LayoutKey {
  const char* key;
  bool prefix;
  KeyReader read;
};

// In the order keys are tried: a prefix key matches every key that begins
// with it, so VOL_SET must come before VOL_SE, VOL_TEST_SIZE before VOL_TEST_SE.
const LayoutKey kLayoutKeys[] = {
    {"VOLUME_KNOB", false, [](const std::string&, const std::string& l) { gLayout.volumeKnob = N(l, 1); }},
    {"TW_SAMPLE_TYPE", false, [](const std::string&, const std::string& l) { gLayout.twSampleType = N(l, 1); }},
    {"SAVE_DEL_RECT", false, [](const std::string&, const std::string& l) { gLayout.saveDelRect = RectFields(l); }},
    {"TEXT_SPD", false,
     [](const std::string&, const std::string& l) {
       SpeedFields(l, &gLayout.textSpd);
       // Besides filling gLayout, the default button index also becomes the stored default in slot
       // 58 of gGlobal.gDefaults (slot 69 for AUTO_SPD).
       gGlobal.gDefaults[58] = gLayout.textSpd.defaultIndex;
     }},
    {"AUTO_SPD", false,
     [](const std::string&, const std::string& l) {
       SpeedFields(l, &gLayout.autoSpd);
       gGlobal.gDefaults[69] = gLayout.autoSpd.defaultIndex;
     }},
    {"QB_TYPE", false, [](const std::string&, const std::string& l) { gLayout.qbType = N(l, 1); }},
    {"QB_OM_OFS", false,
     [](const std::string&, const std::string& l) {
       gLayout.qbOmOfsX = N(l, 1);
       gLayout.qbOmOfsY = N(l, 2);
     }},
    {"CFG_OM", false,
     [](const std::string&, const std::string& l) {
       // Rows past kCfgOmRows are dropped without notice, and the rows kept stay in file order.
       if (gLayout.cfgOmCount >= kCfgOmRows) return;
       gLayout.cfgOm[gLayout.cfgOmCount++] = {N(l, 1), N(l, 2), N(l, 3), N(l, 4), N(l, 5)};
     }},
    {"BLOG_DARK", false,
     [](const std::string&, const std::string& l) {
       gLayout.blogDarkRed = N(l, 1);
       gLayout.blogDarkGreen = N(l, 2);
       gLayout.blogDarkBlue = N(l, 3);
       gLayout.blogDarkAlpha = N(l, 4);
     }},
    {"BLOG_TYPE", false, [](const std::string&, const std::string& l) { gLayout.blogType = N(l, 1); }},
    {"BLOG_EXIT", false, [](const std::string&, const std::string& l) { gLayout.blogExit = RectFields(l); }},
    {"FILTER_PAGE", false, [](const std::string&, const std::string& l) { gLayout.filterPage = RectFields(l); }},
    {"FILTER_BUTTON", false,
     [](const std::string&, const std::string& l) {
       gLayout.filterButton = {N(l, 1), N(l, 2), N(l, 3), N(l, 4), N(l, 5), N(l, 6)};
     }},
    {"FILTER_VOLUME", false, [](const std::string&, const std::string& l) { gLayout.filterVolume = FilterFields(l); }},
    {"FILTER_TEST", false, [](const std::string&, const std::string& l) { gLayout.filterTest = FilterFields(l); }},
    {"FILTER_REVERSE", false, [](const std::string&, const std::string& l) { gLayout.filterReverse = N(l, 1); }},
    {"FLT", true, Flt},
    {"VOL_BAR_SIZE", true, [](const std::string&, const std::string& l) { gLayout.volBarSize = SizeFields(l); }},
    {"VOL_MUTE_SIZE", true, [](const std::string&, const std::string& l) { gLayout.volMuteSize = SizeFields(l); }},
    {"VOL_SET", true, [](const std::string&, const std::string& l) { VolSet(l); }},
    {"VOL_MASTER", true, [](const std::string&, const std::string& l) { gLayout.volMaster = N(l, 1); }},
    {"VOL_BGM", true, [](const std::string&, const std::string& l) { gLayout.volBgm = N(l, 1); }},
    {"VOL_CV", true, [](const std::string&, const std::string& l) { gLayout.volCv = N(l, 1); }},
    {"VOL_SE", true, [](const std::string&, const std::string& l) { gLayout.volSe = N(l, 1); }},
    {"VOL_LPSE", true, [](const std::string&, const std::string& l) { gLayout.volLpse = N(l, 1); }},
    {"VOL_SYS", true, [](const std::string&, const std::string& l) { gLayout.volSys = N(l, 1); }},
    {"VOL_BGCV", true, [](const std::string&, const std::string& l) { gLayout.volBgcv = N(l, 1); }},
    {"VOL_TEST_SIZE", true, [](const std::string&, const std::string& l) { gLayout.volTestSize = SizeFields(l); }},
    {"VOL_TEST_CV", true, [](const std::string&, const std::string& l) { VolTest(0, l); }},
    {"VOL_TEST_SE", true, [](const std::string&, const std::string& l) { VolTest(1, l); }},
    {"VOL_TEST_LPSE", true, [](const std::string&, const std::string& l) { VolTest(2, l); }},
    {"VOL_TEST_SYS", true, [](const std::string&, const std::string& l) { VolTest(3, l); }},
    {"VOL_TEST_BGCV", true, [](const std::string&, const std::string& l) { VolTest(4, l); }},
};

void SetItem(int item, int kind, int left, int top, int width, int height) {
  // Item numbers outside 0..kConfigItems are ignored, so a bad offset computed from the settings
  // never writes past the table.
  if (item < 0 || item >= kConfigItems) return;
  ConfigItem& it = gGlobal.configItems[item];
  it.kind = kind;
  // The rect is stored as edges, not as a size: left 100, top 50, width 40, height 20 becomes
  // {100, 50, 140, 70}.
  it.rect = {left, top, left + width, top + height};
}


// What the settings mean for the other units, once the whole file is read.
void ApplyLayout() {
  const LayoutSettings& L = gLayout;
  // Text speed buttons fill items 90 upward and auto speed buttons fill items 95 upward, one item
  // per button, all sharing one width and height.
  for (int i = 0; i < L.textSpd.count; ++i)
    SetItem(kItemTextSpeed + i, 1, L.textSpd.x[i], L.textSpd.y[i], L.textSpd.width, L.textSpd.height);
  for (int i = 0; i < L.autoSpd.count; ++i)
    SetItem(kItemAutoSpeed + i, 1, L.autoSpd.x[i], L.autoSpd.y[i], L.autoSpd.width, L.autoSpd.height);
  // The filter page item is only switched on when FILTER_PAGE gave a rectangle that is not all
  // zero.
  if (L.filterPage.left != 0 || L.filterPage.top != 0 || L.filterPage.right != 0 || L.filterPage.bottom != 0) {
    gGlobal.configItems[kItemFilterPage].kind = 1;
    gGlobal.configItems[kItemFilterPage].rect = L.filterPage;
  }

  for (int c = 0; c < kVoicePatternRows; ++c) {
    const VoiceCharacterRow& r = L.flt[c];
    if (!r.present) continue;
    gSound.voicePatterns[c] = r.name;
    // The character's value is only seeded when it is still zero, so a value already held keeps
    // priority over the file's default volume.
    if (G(10 + c) == 0) G(10 + c) = r.defaultVolume;
    if (r.x == -1) continue;  // no controls of its own
    const FilterButtons& b = L.filterButton;
    if (b.width != 0) {
      // Each character owns two adjacent items, on and off: character 3 gets items 170 and 171.
      // The offsets from FILTER_BUTTON are added to the character's own x and y.
      SetItem(kItemCharacterOn + 2 * c, 1, r.x + b.onDx, r.y + b.onDy, b.width, b.height);
      SetItem(kItemCharacterOn + 2 * c + 1, 1, r.x + b.offDx, r.y + b.offDy, b.width, b.height);
    }
    const FilterPart& v = L.filterVolume;
    // A part whose width is zero in the settings adds no item, so a layout can leave out the
    // volume bar or the test button.
    if (v.width != 0) SetItem(kItemCharacterVolume + c, 2, r.x + v.dx, r.y + v.dy, v.width, v.height);
    const FilterPart& t = L.filterTest;
    if (t.width != 0) SetItem(kItemCharacterTest + c, 1, r.x + t.dx, r.y + t.dy, t.width, t.height);
  }

  for (int k = 0; k < L.cfgOmCount; ++k) {
    const CfgOmRow& o = L.cfgOm[k];
    // The range is clipped at both ends. For example, first 90 with count 10 sets hover data on
    // items 90..99, and a negative first starts at 0.
    for (int item = std::max(o.first, 0); item < o.first + o.count && item < kConfigItems; ++item) {
      ConfigItem& it = gGlobal.configItems[item];
      it.hoverImage = o.image;
      it.hoverDx = o.dx;
      it.hoverDy = o.dy;
    }
  }

  gWin.qbType = L.qbType;
  gWin.qbOmX = L.qbOmOfsX;
  gWin.qbOmY = L.qbOmOfsY;

  // The order here fixes the role index in gSound.roleChannel: master is 0, BGM 1, CV 2, SE 3,
  // LPSE 4, SYS 5 and BGCV 6.
  const int roles[kSoundRoles] = {L.volMaster, L.volBgm, L.volCv, L.volSe, L.volLpse, L.volSys, L.volBgcv};
  for (int r = 0; r < kSoundRoles; ++r) gSound.roleChannel[r] = roles[r];
  // Channel defaults are filled for every row even in the five-channel layout. Rows without a
  // VOL_SET get 0.
  for (int c = 0; c < kChannelRows; ++c) gSound.channelDefault[c] = ChannelDefaultVolume(c);

  // Everything below applies only when the ten-channel volume layout is on.
  if (gGlobal.config.tenChannelVolumes == 0) return;
  for (int c = 0; c < kChannelRows; ++c) {
    const ChannelRow& r = L.volSet[c];
    // Rows that are missing or placed at 0,0 add no items at all.
    if (!r.present || (r.x == 0 && r.y == 0)) continue;
    SetItem(kItemChannelBar + c, 1, r.x, r.y, L.volBarSize.width, L.volBarSize.height);
    // With its own button size, a row gets a mute item at 250 + 2c and an on item right after it.
    // Otherwise it gets only the mute item, sized by VOL_MUTE_SIZE.
    if (r.buttonWidth != 0) {
      SetItem(kItemChannelMute + 2 * c, 1, r.muteX, r.muteY, r.buttonWidth, r.buttonHeight);
      SetItem(kItemChannelMute + 2 * c + 1, 1, r.onX, r.onY, r.buttonWidth, r.buttonHeight);
    } else {
      SetItem(kItemChannelMute + 2 * c, 1, r.muteX, r.muteY, L.volMuteSize.width, L.volMuteSize.height);
    }
  }
  for (int t = 0; t < kSoundTests; ++t) {
    const SoundTestRow& r = L.volTest[t];
    if (r.x != 0 || r.y != 0) SetItem(kItemSoundTest + t, 1, r.x, r.y, L.volTestSize.width, L.volTestSize.height);
  }
  // The five-channel layout's bars, switches and master mute are not this layout's.
  for (int item : {19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 87, 88, 230}) gGlobal.configItems[item].kind = 0;
  // The values in G71..G80 are seeded from the channel defaults only when all ten are zero; a
  // single non-zero value leaves the whole group as it is.
  bool unset = true;
  for (int c = 0; c < kChannelRows; ++c) unset = unset && G(71 + c) == 0;
  if (unset)
    for (int c = 0; c < kChannelRows; ++c) G(71 + c) = ChannelDefaultVolume(c);
}

// A game without the script keeps the defaults; that is no error worth a
// report (as with the rule scripts).
const std::vector<std::string>* LoadDataLines(const char* name) {
  std::vector<uint8_t> data;
  uint32_t lineBase = 0;
  // The script must first be found under its upper-case name and then load into the data slot. A
  // failure at either step gives nullptr, and the callers then keep their defaults.
  if (ReadCompiledScriptEntry(UpperAscii(name), &data, &lineBase) != 0) return nullptr;
  if (LoadScriptIntoSlot(name, kDataSlot) != 0) return nullptr;
  // The pointer leads into the slot's string table, and the callers read it at once.
  return &gScript.slots[kDataSlot].strings;
}

}  // namespace

// Existing texts are not reset here, so any key that the lines leave out keeps its current text.
// Keys are compared case-sensitively, and a key that appears twice keeps its last value.
void ApplySystemMessageLines(const std::vector<std::string>& lines) {
  SystemMessages& m = gSysMes;
  struct Text {
    const char* key;
    std::string* text;
  };
  const Text kTexts[] = {
      {"CONFIRM_EXIT", &m.confirmExit},         {"CONFIRM_KAISO", &m.confirmKaiso},
      {"CONFIRM_TITLE", &m.confirmTitle},       {"CONFIRM_LOAD", &m.confirmLoad},
      {"CONFIRM_QS", &m.confirmQs},             {"CONFIRM_DELETE", &m.confirmDelete},
      {"CONFIRM_OVERCOPY", &m.confirmOvercopy}, {"CONFIRM_OVERSAVE", &m.confirmOversave},
      {"CONFIRM_CHANGE_NAME", &m.confirmChangeName}, {"CONFIRM_CANTSAVE", &m.confirmCantsave},
  };
  for (const std::string& raw : lines) {
    const std::string line = Trimmed(raw);
    if (line.empty()) continue;
    const std::string key = TextField(line, 0);
    // CONFIRM_GRA carries three numbers instead of a text, so it is handled before the text table.
    if (key == "CONFIRM_GRA") {
      m.confirmGraX = N(line, 1);
      m.confirmGraY = N(line, 2);
      m.confirmGraCentre = N(line, 3);
      continue;
    }
    for (const Text& t : kTexts) {
      if (key == t.key) *t.text = TextField(line, 1);
    }
  }
}

void ApplyLayoutLines(const std::vector<std::string>& lines) {
  // The settings are cleared first, so keys missing from the lines fall back to their defaults and
  // CFG_OM rows start counting from zero.
  gLayout = LayoutSettings{};
  for (const std::string& raw : lines) {
    // Upper-casing the whole line makes the keys match regardless of case, and it also upper-cases
    // text fields such as voice-name patterns and sound test names.
    const std::string line = UpperAscii(Trimmed(raw));
    if (line.empty()) continue;
    const std::string key = TextField(line, 0);
    for (const LayoutKey& k : kLayoutKeys) {
      // The first match wins and the loop then stops, which is why each longer prefix key has to
      // be listed before any shorter key that it begins with.
      const bool match = k.prefix ? key.compare(0, std::char_traits<char>::length(k.key), k.key) == 0 : key == k.key;
      if (!match) continue;
      k.read(key, line);
      break;
    }
  }
  // ApplyLayout runs even when there are no lines, so the tables owned elsewhere are always filled
  // from the current settings.
  ApplyLayout();
}

void ReadSystemMessages() {
  DefaultMessages();
  // The defaults are set before any loading, so a missing or partial "_sys_mes" still leaves every
  // text defined.
  if (const std::vector<std::string>* lines = LoadDataLines("_sys_mes")) ApplySystemMessageLines(*lines);
}

void ReadLayoutSettings() {
  const std::vector<std::string>* lines = LoadDataLines("_system");
  // A missing "_system" is treated as an empty file, which resets gLayout and still applies the
  // defaults.
  ApplyLayoutLines(lines ? *lines : std::vector<std::string>{});
}

const std::string& SystemMessage(int type) {
  // Types outside 1..10 get this static empty string, so the caller always receives a valid
  // reference.
  static const std::string kNone;
  const SystemMessages& m = gSysMes;
  switch (type) {
    case 1: return m.confirmChangeName;
    case 2: return m.confirmExit;
    case 3: return m.confirmTitle;
    case 4: return m.confirmOversave;
    case 5: return m.confirmDelete;
    case 6: return m.confirmQs;
    case 7: return m.confirmLoad;
    case 8: return m.confirmKaiso;
    case 9: return m.confirmOvercopy;
    case 10: return m.confirmCantsave;
  }
  return kNone;
}

int ChannelDefaultVolume(int channel) {
  if (channel < 0 || channel >= kChannelRows || !gLayout.volSet[channel].present) return 0;
  const int v = gLayout.volSet[channel].defaultVolume;
  // A written default volume of 0 means full volume, 255; any other value is used as written.
  return v == 0 ? 255 : v;
}

// Only the data held here is reset; the configuration items, sound tables and G values that
// ApplyLayout set earlier stay as they are.
void ResetLayout() {
  DefaultMessages();
  gLayout = LayoutSettings{};
}
