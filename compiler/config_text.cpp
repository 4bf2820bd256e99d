/*
 * Converts a fixed-size settings record to a commented "name = value" text and back. BuildTable
 * describes every known field (offset, type, element count, allowed range, section heading,
 * comment) and sorts the list by offset; ConfigFields, FindConfigField and Coverage cache that
 * table, its name index and a byte-to-field map. DumpConfigText walks the fields in offset order,
 * printing headings, type comments, values and reserved lines for nonzero bytes no field covers.
 * MakeConfigRecord feeds each text line to Maker, which fills a zeroed block, then runs
 * Maker::Check for whole-record rules, sorts the messages by line and cuts the block to
 * record_size.
 */
#include "compiler/config_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/text_codec.h"

namespace {

using T = ConfigFieldType;

// Width in bytes of one element of the type. Text counts one byte per element, which is why
// ConfigFieldBytes uses textBytes for text fields instead of this.
int TypeBytes(T t) {
  switch (t) {
    case T::kText:
    case T::kU8:
    case T::kS8: return 1;
    case T::kU16:
    case T::kS16: return 2;
    case T::kU32: return 4;
  }
  return 1;
}

// The type words shown in the dump's comment lines. DumpConfigText compares the resulting kind
// strings to decide whether a new comment line is printed, so changing a word here changes which
// comment lines appear.
const char* TypeName(T t) {
  switch (t) {
    case T::kText: return "text";
    case T::kU8: return "byte";
    case T::kS8: return "signed byte";
    case T::kU16: return "uint16";
    case T::kS16: return "int16";
    case T::kU32: return "uint32";
  }
  return "";
}

// Collects field descriptions. `section` is a pending heading: Add attaches it to the next field
// only and clears it, so only the first field added after a heading carries it.
struct TableBuilder {
  std::vector<ConfigField> fields;
  std::string section;

  // Fills in the range from the type; the unsigned types set only max. The returned reference
  // points into `fields` and is only good until the next push_back, so callers adjust max, hex or
  // textBytes right away.
  ConfigField& Add(const std::string& name, int offset, T type, int count, const std::string& comment) {
    ConfigField f;
    f.name = name;
    f.offset = offset;
    f.type = type;
    f.count = count;
    f.comment = comment;
    f.section = section;
    section.clear();
    switch (type) {
      case T::kText:
      case T::kU8: f.max = 255; break;
      case T::kS8: f.min = -128, f.max = 127; break;
      case T::kU16: f.max = 65535; break;
      case T::kS16: f.min = -32768, f.max = 32767; break;
      // The long long literal keeps 0xFFFFFFFF positive, so a uint32 field accepts 0 to
      // 4294967295.
      case T::kU32: f.max = 0xFFFFFFFFLL; break;
    }
    fields.push_back(f);
    return fields.back();
  }
  void Text(const std::string& name, int offset, int bytes, const std::string& comment) {
    // A text field has count 1; its length lives in textBytes, and FormatValue, Range and SetField
    // use that length rather than min and max.
    Add(name, offset, T::kText, 1, comment).textBytes = bytes;
  }
  // Returns the field so a caller can tighten the range, as default_font does with max 1.
  ConfigField& U8(const std::string& name, int offset, const std::string& comment) {
    return Add(name, offset, T::kU8, 1, comment);
  }
  void S8(const std::string& name, int offset, const std::string& comment) { Add(name, offset, T::kS8, 1, comment); }
  void U16(const std::string& name, int offset, const std::string& comment) { Add(name, offset, T::kU16, 1, comment); }
  void S16(const std::string& name, int offset, const std::string& comment) { Add(name, offset, T::kS16, 1, comment); }
  // Consecutive int16 values under one name, one key each.
  void S16s(const std::vector<std::string>& names, int offset, const std::string& comment) {
    // Each name is the next int16, so the eight names given at 1472 sit at 1472, 1474 ... 1486.
    // Only the first carries the comment, so the dump prints it once for the group.
    for (size_t i = 0; i < names.size(); ++i) S16(names[i], offset + 2 * static_cast<int>(i), i == 0 ? comment : "");
  }
  // One field of two int16 values (4 bytes), written and read as [x, y].
  void Pair(const std::string& name, int offset, const std::string& comment) { Add(name, offset, T::kS16, 2, comment); }
  // One field of four int16 values (8 bytes), written and read as [left, top, right, bottom].
  void Rect(const std::string& name, int offset, const std::string& comment) { Add(name, offset, T::kS16, 4, comment); }
  // The number in the name is the item number, not a position: item 72 lies at 736, ahead of item
  // 0 at 760.
  void Item(int item, int offset, const std::string& comment = "") {
    Rect("config_item_" + std::to_string(item), offset, comment);
  }
};

// Fields are added grouped by meaning, not by offset (items 73 to 81 at 1600 come after fields at
// 1581 but before 1696, and item 71 at 1016 follows item 31). The stable sort at the end puts them
// in offset order, which DumpConfigText and Coverage rely on when walking the record.
std::vector<ConfigField> BuildTable() {
  TableBuilder b;
  b.section = "Names and the registry";
  b.Text("registry_key_default", 0, 64, "registry key name used when registry_key_name is empty");
  b.Text("game_title", 64, 64, "the window caption; the registry section when registry_section is empty");
  b.Text("registry_key_name", 128, 32, "the game's registry key is Software\\ followed by this");
  b.Text("registry_section", 160, 32, "the subkey of the game's key that holds its values");
  // Four 16-byte texts at 192, 208, 224 and 240.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    b.Text("default_name_" + n, 192 + 16 * i, 16, i == 0 ? "default player names 1 to 4 (the defaults of NAME1 to NAME4)" : "");
  }
  b.section = "Music";
  // Thirty-two uint16 values from 384 to 446; only track 1 carries the comment, and the rest share
  // one comment line in the dump because their kind matches.
  for (int i = 0; i < 32; ++i) {
    const std::string n = std::to_string(i + 1);
    b.U16("ogg_loop_start_" + n, 384 + 2 * i, i == 0 ? "loop start of Ogg music tracks 1 to 32, in milliseconds" : "");
  }

  b.section = "Screen and font";
  b.S16("screen_width", 512, "screen width in pixels (used when screen_size_code is above 3)");
  b.S16("screen_height", 514, "screen height in pixels (used when screen_size_code is above 3)");
  b.U8("default_font", 516, "default font: 0 MS Mincho, 1 MS Gothic").max = 1;
  b.U8("prefer_meiryo", 517, "not 0: Meiryo becomes the default font when it is installed");
  b.U8("base_font_size", 518, "base font size; the text font size is this plus FONT_ADJ").max = 48;
  b.U8("screen_size_code", 520, "0: 640 x 480, 1: 800 x 600, 2: 1024 x 768, 3: 1280 x 720, other: screen_width x screen_height");
  b.section = "Message text";
  b.U8("continuation_indent", 522, "continuation-indent option");
  b.U8("text_grid_from_area", 523, "not 0: line_chars and text_rows come from the text area and the pitches");
  b.U8("text_wait_mode", 524, "TextWaitMode: 0 a click wait after every text line, 1 inert waits, 2 a blank line after text waits");
  b.U8("speaker_centring", 525, "speaker-centring option");
  b.U8("speaker_bracket_mode", 526, "SpeakerBracketMode: lines starting with a bracket: 0 text, 1 the name inside is the speaker, 2 the whole line");
  b.U8("window_size_mode", 527, "window-size mode 0, 1 or 2").max = 2;
  b.section = "Message window";
  b.S16("char_pitch", 528, "character pitch of the normal window (also the message font size of the system screens)");
  b.S16("row_pitch", 530, "row pitch of the normal window");
  b.S16("line_chars", 532, "LineChars: characters per line of the normal window");
  b.S16("text_rows", 534, "TextRows: rows of the normal window");
  b.S16("window_width", 536, "window size");
  b.S16("window_height", 538, "");
  b.S16("window_x", 540, "window position");
  b.S16("window_y", 542, "");
  b.S16("text_area_width", 544, "text area size");
  b.S16("text_area_height", 546, "");
  b.S16("text_area_x", 548, "text area position");
  b.S16("text_area_y", 550, "");
  b.section = "Sprites and faces";
  b.U8("sprite_align_mode", 552, "sprite alignment mode");
  b.U8("sprite_align_percent", 553, "sprite alignment percent");
  b.U8("sprite_align_base", 554, "sprite alignment base, in percent of the screen height");
  b.U8("face_anchor_mode_x", 555, "face anchor mode, horizontal");
  b.U8("face_anchor_mode_y", 556, "face anchor mode, vertical");
  b.S8("face_anchor_dx", 557, "face anchor offset x");
  b.S8("face_anchor_dy", 558, "face anchor offset y");
  b.U8("face_narrows_text", 559, "not 0: the face narrows the text lines");
  b.section = "Full-screen text";
  b.S16("full_char_pitch", 560, "full-screen text: character pitch");
  b.S16("full_row_pitch", 562, "full-screen text: row pitch");
  b.S16("full_line_chars", 564, "full-screen text: LineChars");
  b.S16("full_text_rows", 566, "full-screen text: TextRows");
  b.S16("full_text_area_width", 576, "full-screen text area size");
  b.S16("full_text_area_height", 578, "");
  b.S16("full_text_area_x", 580, "full-screen text area position");
  b.S16("full_text_area_y", 582, "");
  b.section = "Click-wait icon and name plate";
  b.U8("wait_icon_ping_pong", 588, "click-wait icon: ping-pong");
  b.U8("wait_icon_cells", 589, "click-wait icon: cells");
  b.U8("wait_icon_frames_per_cell", 590, "click-wait icon: frames per cell");
  b.U8("name_plate", 591, "name-plate flag");
  b.S16("name_plate_x", 596, "name-plate offset");
  b.S16("name_plate_y", 598, "");
  b.S16("speaker_image_width", 600, "speaker-name image size");
  b.S16("speaker_image_height", 602, "");
  b.S16("name_offset_x", 604, "name offset inside the plate");
  b.S16("name_offset_y", 606, "");
  b.section = "Options";
  b.U8("right_click_action", 609, "right-click action when G66 is 3: 0 configuration screen, 1 panic picture, 2 auto mode").max = 2;
  b.U8("mute_shown_value", 610, "MuteShownValue");
  b.U8("heart_bitmap", 612, "not 0: the heart sign of the message text is a bitmap");
  b.U8("ten_channel_volumes", 613, "not 0: the ten-channel volume layout");
  b.U8("replay_quick_buttons", 614, "quick buttons 5 to 8 during scene replay");
  b.S16("wait_icon_x", 616, "click-wait icon position");
  b.S16("wait_icon_y", 618, "");
  b.section = "Quick buttons";
  b.U8("quick_button_pulse", 622, "quick-button pulse size");
  b.U8("quick_buttons_on_screen", 623, "not 0: quick buttons are placed relative to the screen instead of the window");
  // Sixteen [x, y] pairs of 4 bytes each, 624 to 687.
  for (int i = 0; i < 16; ++i)
    b.Pair("quick_button_" + std::to_string(i), 624 + 4 * i, i == 0 ? "position [x, y] of quick buttons 0 to 15" : "");
  b.section = "Sprite x position presets";
  b.U8("sprite_preset_mode", 704, "0: the built-in presets; 1: the presets are percent of the screen width; other: pixels");
  for (int i = 0; i < 15; ++i) b.S16("sprite_preset_" + std::to_string(i), 706 + 2 * i, i == 0 ? "the fifteen sprite x position presets" : "");

  b.section = "Configuration screen items: [left, top, right, bottom]";
  b.Item(72, 736);
  b.Item(230, 744, "configuration screen item 230 (present when its left is not 0)");
  // Items 0 to 31 follow each other at 8-byte steps, 760 to 1008.
  for (int k = 0; k < 32; ++k) b.Item(k, 760 + 8 * k);
  b.Item(71, 1016);
  // Voice names and items interleave in 12-byte steps: for k = 1 the 4-byte name is at 1036 and
  // item 33 at 1040.
  for (int k = 0; k < 16; ++k) {
    const std::string n = std::to_string(k);
    b.Text("voice_name_" + n, 1024 + 12 * k, 4, "character voice name " + n + ", kept when config_item_" + std::to_string(32 + k) + " is valid");
    b.Item(32 + k, 1028 + 12 * k);
  }
  // Each group takes 34 bytes: a uint16 and then four 8-byte items at +2, +10, +18 and +26. For k
  // = 1 that is 1250, then items 52 to 55 at 1252 to 1276.
  for (int k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k);
    b.U16("config_linked_variable_" + n, 1216 + 34 * k,
          "ConfigLinkedVariables " + n + ": number of the script variable mirrored by G" + std::to_string(86 + k) + ", 0: no such option");
    for (int j = 0; j < 4; ++j) b.Item(48 + 4 * k + j, 1216 + 34 * k + 2 + 8 * j);
  }
  for (int k = 0; k < 7; ++k) b.Item(82 + k, 1352 + 8 * k);
  for (int k = 0; k < 7; ++k) b.Item(64 + k, 1408 + 8 * k);
  b.section = "Sound";
  b.U8("five_channel_layout", 1464, "five-channel layout: which of the effect and the other level controls looping effects and system sounds");

  b.section = "Save and load screens";
  b.S16s({"save_panel_width", "save_panel_height", "save_panel_x", "save_panel_y", "save_panel_step_x", "save_panel_step_y",
          "save_text_x", "save_text_y"},
         1472, "SavePanelWidth ... SaveTextY");
  b.S16s({"save_page_tab_width", "save_page_tab_height", "save_page_tab_x", "save_page_tab_y", "save_page_tab_step_x",
          "save_page_tab_step_y"},
         1488, "SavePageTabWidth ... SavePageTabStepY");
  b.U8("thumb_in_panel", 1500, "ThumbInPanel");
  b.S16s({"thumb_width", "thumb_height", "thumb_x", "thumb_y"}, 1504, "ThumbWidth, ThumbHeight, ThumbX, ThumbY");
  b.Rect("save_close_rect", 1512, "SaveCloseRect");
  b.Rect("save_delete_rect", 1520, "SaveDeleteRect");
  b.U8("save_columns", 1528, "SaveColumns (0 means 2)");
  b.U8("save_rows", 1529, "SaveRows (0 means 5)");
  b.U8("save_pages", 1530, "SavePages (0 means 10)");
  b.U8("auto_save_page", 1531, "AutoSavePage");
  b.U8("quick_save_page", 1532, "QuickSavePage");
  b.U8("save_column_major", 1533, "SaveColumnMajor");
  b.U8("save_wrap_bytes", 1534, "SaveWrapBytes");
  b.U8("save_line_pitch", 1535, "SaveLinePitch");

  b.section = "Defaults of the player's settings";
  b.U8("default_g67", 1544, "G67: message-window opacity");
  const char* const levels[] = {"master", "music", "voice", "effect", "background voice"};
  // default_g90 to default_g94 at 1545 to 1549, one byte per level.
  for (int i = 0; i < 5; ++i)
    b.U8("default_g" + std::to_string(90 + i), 1545 + i, "G" + std::to_string(90 + i) + ": " + levels[i] + " level");
  b.section = "Confirmation panel and choices";
  b.S16s({"confirm_yes_dx", "confirm_yes_dy", "confirm_no_dx", "confirm_no_dy"}, 1552,
         "ConfirmYesDX, ConfirmYesDY, ConfirmNoDX, ConfirmNoDY");
  b.S16("choice_text_top", 1560, "top of the option text inside a choice button");
  b.S16("confirm_text_top", 1564, "ConfirmTextTop");
  b.section = "Defaults of the player's settings (the stored system data wins)";
  b.U8("default_cfg_scr", 1568, "registry CFG_SCR: 0 window, 1 full screen, 2 expanded");
  b.U8("default_g66", 1569, "G66: right-click action");
  b.U8("default_g63", 1570, "G63: voice continues after a click");
  b.U8("default_g54", 1571, "G54: read text in the read-text font");
  b.U8("default_g55", 1572, "G55: skip continues after a choice");
  b.U8("default_g56", 1573, "G56: wheel opens the backlog screen");
  b.U8("default_sound_global", 1574, "registry SOUND_GLOBAL and G57: sound keeps playing while the window is inactive");
  b.U8("default_g48", 1576, "G48: message-window tint colour");
  b.U8("default_g47", 1577, "G47: message-window tint colour");
  b.U8("default_g46", 1578, "G46: message-window tint colour");
  b.U8("default_g69", 1579, "G69: auto-mode speed (0 means 127)");
  b.U8("default_g58", 1580, "G58: text speed (0 means 100)");
  b.U8("default_g65", 1581, "G65: skip mode");
  b.section = "Configuration screen items: [left, top, right, bottom]";
  for (int k = 0; k < 9; ++k) b.Item(73 + k, 1600 + 8 * k);
  b.S16s({"step_button1_dx", "step_button1_dy", "step_button2_dx", "step_button2_dy", "step_button_width",
          "step_button_height"},
         1672, "configuration step buttons: first button dx, dy; second button dx, dy; width, height");
  b.section = "Save and load screens";
  b.Rect("save_copy_rect", 1696, "SaveCopyRect");
  b.Rect("save_move_rect", 1704, "SaveMoveRect");
  b.Rect("save_prev_rect", 1712, "SavePrevRect");
  b.Rect("save_next_rect", 1720, "SaveNextRect");
  b.Rect("save_mode_save_rect", 1728, "SaveModeSaveRect");
  b.Rect("save_mode_load_rect", 1736, "SaveModeLoadRect");
  b.S16s({"save_lines_x", "save_lines_y", "save_date_x", "save_date_y", "save_time_x", "save_time_y"}, 1744,
         "SaveLinesX, SaveLinesY, SaveDateX, SaveDateY, SaveTimeX, SaveTimeY");
  b.U8("save_line_size", 1758, "SaveLineSize");
  b.U8("save_date_size", 1759, "SaveDateSize");
  b.S16("latest_mark_x", 1760, "LatestMarkX");
  b.S16("latest_mark_y", 1762, "LatestMarkY");
  b.section = "Configuration screen items: [left, top, right, bottom]";
  b.Item(228, 1776, "configuration screen item 228 (present when its left is not 0)");
  b.Item(229, 1784, "configuration screen item 229 (present when its left is not 0)");
  b.section = "Backlog";
  b.S16s({"backlog_bar_x", "backlog_bar_y", "backlog_knob_top", "backlog_knob_bottom", "backlog_knob_x", "backlog_up_y",
          "backlog_down_y", "backlog_button_x", "backlog_text_width", "backlog_text_height", "backlog_text_x",
          "backlog_text_y", "backlog_line_pitch", "backlog_voice_x"},
         1792, "BacklogBarX ... BacklogVoiceX");
  b.U8("backlog_entry_gap", 1820, "BacklogEntryGap");
  b.section = "Text colours";
  // Setting hex makes FormatValue print 0x%08llX and Range print the full hexadecimal span; the
  // eight colours lie at 1824 to 1852.
  for (int i = 0; i < 8; ++i)
    b.Add("text_colour_" + std::to_string(i), 1824 + 4 * i, T::kU32, 1, i == 0 ? "the eight text colours" : "").hex = true;
  b.section = "Keys (KeyDisable: not 0 turns the key off)";
  const char* const keys[] = {"screen_mode", "save_load", "auto", "voice_replay", "cursor", "page"};
  for (int i = 0; i < 6; ++i) b.U8(std::string("key_disable_") + keys[i], 1856 + i, "");
  b.section = "Choices";
  b.S16("choice_center_y", 1872, "ChoiceCenterY");
  b.S16("choice_left_x", 1874, "ChoiceLeftX");
  b.U8("choice_gap", 1876, "ChoiceGap");
  b.section = "Configuration screen items: [left, top, right, bottom]";
  b.Item(231, 1888, "configuration screen items 231 and 232 (present when the left of 231 is not 0)");
  b.Item(232, 1896);
  b.Item(233, 1904, "configuration screen items 233 and 234 (present when the left of 233 is not 0)");
  b.Item(234, 1912);
  b.section = "Default character voice levels";
  for (int i = 0; i < 32; ++i)
    b.U8("default_g" + std::to_string(10 + i), 2016 + i, i == 0 ? "G10 to G41: the voice levels of characters 0 to 31" : "");
  // Stable, so fields that share an offset would keep the order they were added in.
  std::stable_sort(b.fields.begin(), b.fields.end(),
                   [](const ConfigField& x, const ConfigField& y) { return x.offset < y.offset; });
  return b.fields;
}

// Which field covers each byte, -1 for none.
const std::vector<int>& Coverage() {
  // Built once, on first use. Each byte holds the index of its field in the sorted ConfigFields
  // list: screen_width at 512 as int16 marks bytes 512 and 513 with its index.
  static const std::vector<int> cover = [] {
    std::vector<int> c(kConfigRecordSize, -1);
    const auto& fields = ConfigFields();
    for (size_t i = 0; i < fields.size(); ++i)
      for (int k = 0; k < ConfigFieldBytes(fields[i]); ++k) c[fields[i].offset + k] = static_cast<int>(i);
    return c;
  }();
  return cover;
}

// Little-endian. The signed types sign-extend, so FF FF as kS16 reads as -1. For kU32 the top byte
// is shifted as uint32_t, so FF FF FF FF reads as 4294967295 rather than a negative number.
long long ReadValue(const uint8_t* b, int off, T type) {
  switch (type) {
    case T::kText:
    case T::kU8: return b[off];
    case T::kS8: return static_cast<int8_t>(b[off]);
    case T::kU16: return b[off] | (b[off + 1] << 8);
    case T::kS16: return static_cast<int16_t>(b[off] | (b[off + 1] << 8));
    case T::kU32:
      return static_cast<long long>(b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24));
  }
  return 0;
}

// Keeps the low 32 bits and writes TypeBytes of them little-endian, so -1 as kS16 becomes FF FF.
// No range check here; SetField checks first.
void WriteValue(uint8_t* b, int off, T type, long long v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < TypeBytes(type); ++i) b[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

// One byte as a four-character \xHH escape, the form ParseString reads back.
std::string Hex2(unsigned v) {
  char s[8];
  std::snprintf(s, sizeof s, "\\x%02X", v & 0xFF);
  return s;
}

// Shift-JIS lead-byte ranges; a byte here starts a two-byte character.
bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A Shift-JIS field as a quoted UTF-8 string. A character goes as itself
// only when it comes back as the same bytes; anything else (a broken
// character, one of the duplicate codes, bytes after the ending zero) goes
// as \xHH so the record is rebuilt exactly.
std::string QuoteText(const uint8_t* b, int len) {
  while (len > 0 && b[len - 1] == 0) --len;
  // Only trailing zeros were dropped, so a zero inside the text stays: bytes A, 0, B, 0, 0 come
  // out as "A\x00B".
  std::string out = "\"";
  for (int i = 0; i < len;) {
    const uint8_t c = b[i];
    // Printable ASCII goes as itself; a quote or backslash gets a backslash in front, matching the
    // escapes ParseString accepts.
    if (c >= 0x20 && c < 0x7F) {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Two bytes for a lead byte, one for A1 to DF, and 0 for every other byte (controls, 7F, 80,
    // A0, FD to FF), which then go as \xHH.
    const int n = IsLeadByte(c) ? 2 : (c >= 0xA1 && c <= 0xDF ? 1 : 0);
    // The whole character must lie inside the trimmed length; a lead byte in the last position
    // goes as \xHH.
    if (n > 0 && i + n <= len) {
      const std::string sjis(reinterpret_cast<const char*>(b + i), static_cast<size_t>(n));
      const std::string utf8 = kit::SjisToUtf8(sjis);
      std::string back;
      // The round trip test: if converting back gives other bytes, the character would not rebuild
      // the record, so its bytes are escaped one by one.
      if (kit::Utf8ToSjis(utf8, &back) && back == sjis) {
        out += utf8;
        i += n;
        continue;
      }
    }
    out += Hex2(c);
    ++i;
  }
  return out + "\"";
}

// Lists are bracketed and comma-separated; each element sits TypeBytes after the previous one.
std::string FormatValue(const ConfigField& f, const uint8_t* b) {
  if (f.type == T::kText) return QuoteText(b + f.offset, f.textBytes);
  std::string out;
  for (int i = 0; i < f.count; ++i) {
    const long long v = ReadValue(b, f.offset + i * TypeBytes(f.type), f.type);
    char s[32];
    if (f.hex) std::snprintf(s, sizeof s, "0x%08llX", v);
    else std::snprintf(s, sizeof s, "%lld", v);
    if (i > 0) out += ", ";
    out += s;
  }
  return f.count > 1 ? "[" + out + "]" : out;
}

// Shared by the dump's comment lines and SetField's error messages.
std::string Range(const ConfigField& f) {
  if (f.type == T::kText) return std::to_string(f.textBytes) + " bytes in Shift-JIS";
  if (f.hex) return "0x00000000 to 0xFFFFFFFF";
  return std::to_string(f.min) + " to " + std::to_string(f.max);
}

// Inclusive on both ends: an int16 accepts -32768 and 32767.
bool InRange(const ConfigField& f, long long v) { return v >= f.min && v <= f.max; }

// Columns a UTF-8 line takes in a terminal: wide for anything not ASCII,
// near enough for Japanese.
int ColumnWidth(const std::string& s) {
  // ASCII bytes count 1, a UTF-8 lead byte (C0 and up) counts 2 and continuation bytes count
  // nothing, so a three-byte Japanese character takes 2 columns.
  int w = 0;
  for (unsigned char c : s) {
    if (c < 0x80) ++w;
    else if (c >= 0xC0) w += 2;
  }
  return w;
}

// The reserved line for bytes [from, to) of a run no field covers.
std::string ReservedLine(const uint8_t* b, int from, int to) {
  // The key holds the offset of the first byte in four hex digits; the bytes are space-separated
  // with no trailing space, the form SetReserved parses back.
  char key[40];
  std::snprintf(key, sizeof key, "reserved_0x%04X = \"", from);
  std::string out = key;
  for (int i = from; i < to; ++i) {
    char h[4];
    std::snprintf(h, sizeof h, i + 1 < to ? "%02X " : "%02X", b[i]);
    out += h;
  }
  return out + "\"\n";
}

// Bytes of [from, to) that are not all zero, as reserved lines of up to 16
// bytes each, zero ends trimmed.
void DumpReserved(const uint8_t* b, int from, int to, std::string* out) {
  // The chunks are 16-byte steps counted from `from`, each trimmed of zeros at both ends. From 8
  // to 40 with only byte 20 nonzero: the chunk [8, 24) trims to [20, 21) and gives
  // reserved_0x0014; [24, 40) is all zero and prints nothing, which Maker rebuilds because its
  // block starts as zeros.
  for (int at = from; at < to; at += 16) {
    int s = at, e = std::min(at + 16, to);
    while (s < e && b[s] == 0) ++s;
    while (e > s && b[e - 1] == 0) --e;
    if (s < e) *out += ReservedLine(b, s, e);
  }
}

// --- reading the text -------------------------------------------------------

struct Value {
  // kInt holds one number in ints, kList any number of them, and kString keeps its converted bytes
  // in `bytes`.
  enum Kind { kInt, kString, kList } kind = kInt;
  std::vector<long long> ints;
  std::string bytes;  // kString: the Shift-JIS bytes
};

// Holds a reference to the line being read, so the line must outlive the cursor.
struct Cursor {
  const std::string& s;
  size_t i = 0;
  void SkipSpace() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool AtEnd() const { return i >= s.size(); }
  char Peek() const { return i < s.size() ? s[i] : '\0'; }
};

// Returns -1 for any other character, which callers use to stop or reject.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an optional sign, an optional 0x, then digits of that base, failing once the magnitude
// passes 0xFFFFFFFF. A number followed directly by a letter, digit, underscore or dot is rejected,
// and the message quotes up to the next space, tab, comma, ] or #: "0x1G" gives "not a number:
// 0x1G". A bare "0x" has no digits and fails too. Negatives are allowed here; SetField does the
// range check.
bool ParseInt(Cursor& c, long long* v, std::string* error) {
  const size_t start = c.i;
  bool neg = false;
  if (c.Peek() == '-' || c.Peek() == '+') neg = c.s[c.i++] == '-';
  int base = 10;
  if (c.Peek() == '0' && c.i + 1 < c.s.size() && (c.s[c.i + 1] == 'x' || c.s[c.i + 1] == 'X')) {
    base = 16;
    c.i += 2;
  }
  long long n = 0;
  size_t digits = 0;
  for (; !c.AtEnd(); ++c.i, ++digits) {
    const int d = HexDigit(c.Peek());
    if (d < 0 || d >= base) break;
    n = n * base + d;
    if (n > 0xFFFFFFFFLL) {
      *error = "number too large";
      return false;
    }
  }
  const char next = c.Peek();
  if (digits == 0 || std::isalnum(static_cast<unsigned char>(next)) || next == '_' || next == '.') {
    size_t end = c.i;
    while (end < c.s.size() && !std::strchr(" \t,]#", c.s[end])) ++end;
    *error = "not a number: " + c.s.substr(start, end - start);
    return false;
  }
  *v = neg ? -n : n;
  return true;
}

// Converts the pending UTF-8 run to Shift-JIS, appends it and empties the run. On failure, the
// UTF-8 length of what did convert is the offset of the failing character in the run, and its lead
// byte gives its length (F0 and up 4, E0 3, C0 2, otherwise 1), so the message quotes just that
// character.
bool ConvertRun(std::string* run, std::string* out, std::string* error) {
  if (run->empty()) return true;
  std::string sjis;
  if (!kit::Utf8ToSjis(*run, &sjis)) {
    // Name the character that failed: what converted before it is in sjis.
    const std::string done = kit::SjisToUtf8(sjis);
    size_t at = done.size(), len = 1;
    if (at < run->size()) {
      const auto lead = static_cast<uint8_t>((*run)[at]);
      len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    *error = "\"" + run->substr(std::min(at, run->size()), len) +
             "\" has no Shift-JIS form (write the record's bytes as \\xHH)";
    return false;
  }
  *out += sjis;
  run->clear();
  return true;
}

bool ParseString(Cursor& c, std::string* out, std::string* error) {
  ++c.i;  // the opening quote
  std::string run;
  while (true) {
    if (c.AtEnd()) {
      *error = "the text has no closing \"";
      return false;
    }
    const char ch = c.s[c.i++];
    if (ch == '"') break;
    if (ch != '\\') {
      run += ch;
      continue;
    }
    const char e = c.Peek();
    if (e == '"' || e == '\\') {
      run += e;
      ++c.i;
    } else if (e == 'x' && c.i + 2 < c.s.size() && HexDigit(c.s[c.i + 1]) >= 0 && HexDigit(c.s[c.i + 2]) >= 0) {
      if (!ConvertRun(&run, out, error)) return false;
      *out += static_cast<char>(HexDigit(c.s[c.i + 1]) * 16 + HexDigit(c.s[c.i + 2]));
      c.i += 3;
    } else {
      *error = "unknown escape \\" + std::string(1, e) + " (use \\\\, \\\" or \\xHH)";
      return false;
    }
  }
  return ConvertRun(&run, out, error);
}

// The first character decides: a quote gives text, [ a list on one line, anything else a number.
// [] is accepted with no numbers, which SetField then rejects for any field with more than one
// element.
bool ParseValue(Cursor& c, Value* v, std::string* error) {
  if (c.Peek() == '"') {
    v->kind = Value::kString;
    return ParseString(c, &v->bytes, error);
  }
  if (c.Peek() == '[') {
    v->kind = Value::kList;
    ++c.i;
    c.SkipSpace();
    if (c.Peek() == ']') {
      ++c.i;
      return true;
    }
    while (true) {
      c.SkipSpace();
      long long n;
      if (!ParseInt(c, &n, error)) return false;
      v->ints.push_back(n);
      c.SkipSpace();
      if (c.Peek() == ',') {
        ++c.i;
        continue;
      }
      if (c.Peek() == ']') {
        ++c.i;
        return true;
      }
      *error = "a list is [a, b, ...] on one line";
      return false;
    }
  }
  v->kind = Value::kInt;
  long long n;
  if (!ParseInt(c, &n, error)) return false;
  v->ints.push_back(n);
  return true;
}

// Edit distance kept in one row: `diag` holds the previous row's value at j - 1 before it is
// overwritten. "text_row" against "text_rows" gives 1.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// Returns the first field, in offset order, with the smallest distance under 4; on a tie the
// earlier field stays. Returns an empty string when nothing is within 3 edits.
std::string Nearest(const std::string& key) {
  std::string best;
  size_t bestDistance = 4;  // farther than this is no suggestion
  for (const ConfigField& f : ConfigFields()) {
    const size_t d = Distance(key, f.name);
    if (d < bestDistance) bestDistance = d, best = f.name;
  }
  return best;
}

// The block starts as zeros, so any name left out of the text is 0 or an empty text. `lines` maps
// each lowercased key to its line for duplicate checks and for pointing Check's messages at a
// line. `size` is the full record unless record_size is given, and `sizeLine` stays 0 otherwise.
struct Maker {
  std::vector<uint8_t> block = std::vector<uint8_t>(kConfigRecordSize, 0);
  std::vector<ConfigMessage>* messages;
  std::map<std::string, int> lines;  // key -> line it was set on
  int size = kConfigRecordSize;
  int sizeLine = 0;
  bool failed = false;

  // Any error marks the whole make as failed; Warn only adds a message.
  void Error(int line, const std::string& text) {
    messages->push_back({line, false, text});
    failed = true;
  }
  void Warn(int line, const std::string& text) { messages->push_back({line, true, text}); }
  // Reads the value as the block holds it now; the name must be in the table, since the field
  // pointer is used without a test.
  long long Get(const std::string& name, int index = 0) const {
    const ConfigField* f = FindConfigField(name);
    return ReadValue(block.data(), f->offset + index * TypeBytes(f->type), f->type);
  }
  // Returns 0 for a key that was never set, so the message sorts after all numbered ones.
  int Line(const std::string& name) const {
    auto it = lines.find(name);
    return it == lines.end() ? 0 : it->second;
  }

  // Text is copied without a terminator; the rest of the field stays zero from the fresh block,
  // because a key can be set only once. For numbers each element is checked on its own, so every
  // out-of-range element gets an error while the valid ones are still written.
  void SetField(int line, const ConfigField& f, const Value& v) {
    if (f.type == T::kText) {
      if (v.kind != Value::kString) return Error(line, f.name + " takes a text in \"quotes\"");
      if (static_cast<int>(v.bytes.size()) > f.textBytes)
        return Error(line, f.name + ": the text takes " + std::to_string(v.bytes.size()) +
                               " bytes in Shift-JIS; the field holds " + std::to_string(f.textBytes));
      std::copy(v.bytes.begin(), v.bytes.end(), block.begin() + f.offset);
      return;
    }
    if (f.count == 1 && v.kind != Value::kInt) return Error(line, f.name + " takes a number");
    if (f.count > 1 && (v.kind != Value::kList || static_cast<int>(v.ints.size()) != f.count))
      return Error(line, f.name + " takes a list of " + std::to_string(f.count) + " numbers" +
                             (f.count == 4 ? " [left, top, right, bottom]" : f.count == 2 ? " [x, y]" : ""));
    for (int i = 0; i < f.count; ++i) {
      const long long n = v.ints[static_cast<size_t>(i)];
      if (!InRange(f, n)) {
        Error(line, f.name + ": " + std::to_string(n) + " is outside " + Range(f));
        continue;
      }
      WriteValue(block.data(), f.offset + i * TypeBytes(f.type), f.type, n);
    }
  }

  void SetReserved(int line, const std::string& key, const Value& v) {
    // The key has been lowercased; HexDigit accepts lowercase digits.
    const std::string digits = key.substr(11);  // after "reserved_0x"
    long long at = 0;
    for (char ch : digits) {
      const int d = HexDigit(ch);
      // Stops reading digits once the offset already exceeds the record, so a long run of digits
      // cannot overflow `at`.
      if (d < 0 || at > kConfigRecordSize) return Error(line, "unknown key " + key);
      at = at * 16 + d;
    }
    if (digits.empty()) return Error(line, "unknown key " + key);
    if (v.kind != Value::kString) return Error(line, key + " takes hexadecimal bytes in \"quotes\"");
    // The value was read as text; its characters are the hex digits.
    std::vector<uint8_t> bytes;
    int pending = -1;
    for (char ch : v.bytes) {
      if (ch == ' ') continue;
      const int d = HexDigit(ch);
      if (d < 0) return Error(line, key + ": not a hexadecimal byte list");
      if (pending < 0) pending = d;
      else bytes.push_back(static_cast<uint8_t>(pending * 16 + d)), pending = -1;
    }
    if (pending >= 0) return Error(line, key + ": an odd number of hexadecimal digits");
    if (at + static_cast<long long>(bytes.size()) > kConfigRecordSize)
      return Error(line, key + ": runs past the end of the record (" + std::to_string(kConfigRecordSize) + " bytes)");
    // A reserved line may only touch bytes no field owns; the first owned byte is reported with
    // its field's name.
    for (size_t k = 0; k < bytes.size(); ++k) {
      const int covered = Coverage()[static_cast<size_t>(at) + k];
      if (covered >= 0) return Error(line, key + ": byte " + std::to_string(at + static_cast<long long>(k)) +
                                               " belongs to " + ConfigFields()[static_cast<size_t>(covered)].name);
    }
    std::copy(bytes.begin(), bytes.end(), block.begin() + at);
  }

  // Order: skip blank or comment lines, read a key of letters, digits and underscores, expect =,
  // parse the value, then allow only spaces or a # comment. The key is lowercased after parsing,
  // so Screen_Width matches screen_width.
  void ReadLine(int line, const std::string& text) {
    Cursor c{text};
    c.SkipSpace();
    if (c.AtEnd() || c.Peek() == '#') return;
    const size_t keyStart = c.i;
    while (!c.AtEnd() && (std::isalnum(static_cast<unsigned char>(c.Peek())) || c.Peek() == '_')) ++c.i;
    std::string key = text.substr(keyStart, c.i - keyStart);
    c.SkipSpace();
    if (key.empty() || c.Peek() != '=') return Error(line, "expected name = value");
    ++c.i;
    c.SkipSpace();
    Value v;
    std::string error;
    if (!ParseValue(c, &v, &error)) return Error(line, key + ": " + error);
    c.SkipSpace();
    if (!c.AtEnd() && c.Peek() != '#') return Error(line, key + ": unexpected text after the value");
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (auto it = lines.find(key); it != lines.end())
      return Error(line, key + " is already set on line " + std::to_string(it->second));
    // Recorded before the key is validated, so a second line for the same key is refused as a
    // duplicate even when the first line failed its range or was an unknown key.
    lines[key] = line;
    if (key == "record_size") {
      // record_size must be a single number from 0 to kConfigRecordSize.
      if (v.kind != Value::kInt || v.ints[0] < 0 || v.ints[0] > kConfigRecordSize)
        return Error(line, "record_size: 0 to " + std::to_string(kConfigRecordSize) + " bytes");
      size = static_cast<int>(v.ints[0]);
      sizeLine = line;
      return;
    }
    // Keys beginning with reserved_0x bypass the field table and write raw bytes.
    if (key.rfind("reserved_0x", 0) == 0) return SetReserved(line, key, v);
    const ConfigField* f = FindConfigField(key);
    if (!f) {
      const std::string near = Nearest(key);
      return Error(line, "unknown key " + key + (near.empty() ? "" : " (did you mean " + near + "?)"));
    }
    SetField(line, *f, v);
  }

  // What the engine refuses outright, and what leaves a game that starts but
  // cannot be played.
  void Check() {
    // Codes above 3 use screen_width and screen_height, which must each be 64 to 4096 with at most
    // 3840 x 2160 = 8294400 pixels. 4096 x 2160 gives 8847360 and fails; the message points at
    // screen_height, since the width is in range.
    if (Get("screen_size_code") > 3) {
      const long long w = Get("screen_width"), h = Get("screen_height");
      if (w < 64 || w > 4096 || h < 64 || h > 4096 || w * h > 3840LL * 2160) {
        Error(Line(w < 64 || w > 4096 ? "screen_width" : "screen_height"),
              "screen size " + std::to_string(w) + " x " + std::to_string(h) +
                  " is outside 64 to 4096 per side and 3840 x 2160 in all (screen_size_code " +
                  std::to_string(Get("screen_size_code")) + " uses screen_width and screen_height)");
      }
    }
    // A nonzero byte at or past record_size would be lost when the block is cut, so it is an
    // error; only the first one is reported. For example, record_size 1600 with only text_colour_0
    // nonzero at 1824 reports text_colour_0 at byte 1824.
    for (int at = size; at < kConfigRecordSize; ++at) {
      if (block[static_cast<size_t>(at)] == 0) continue;
      const int covered = Coverage()[static_cast<size_t>(at)];
      const std::string what = covered >= 0 ? ConfigFields()[static_cast<size_t>(covered)].name : "a reserved byte";
      Error(sizeLine, "record_size " + std::to_string(size) + " cuts off " + what + " at byte " + std::to_string(at));
      break;
    }
    // Warnings speak of the record as it will be written: not when it won't.
    if (failed) return;
    if (Get("base_font_size") == 0)
      Warn(Line("base_font_size"), "base_font_size is 0: the story text is drawn at no size and cannot be read");
    if (Get("char_pitch") <= 0)
      Warn(Line("char_pitch"), "char_pitch is " + std::to_string(Get("char_pitch")) +
                                   ": the characters of a line are all drawn in one place");
    if (Get("row_pitch") <= 0)
      Warn(Line("row_pitch"), "row_pitch is " + std::to_string(Get("row_pitch")) + ": the lines are all drawn on one row");
    const long long aw = Get("text_area_width"), ah = Get("text_area_height");
    if (aw <= 0 || ah <= 0) {
      Warn(Line(aw <= 0 ? "text_area_width" : "text_area_height"),
           "no text area: text_area_width x text_area_height is " + std::to_string(aw) + " x " + std::to_string(ah));
    } else if (Get("text_grid_from_area") == 0) {
      if (Get("line_chars") <= 0 || Get("text_rows") <= 0)
        Warn(Line(Get("line_chars") <= 0 ? "line_chars" : "text_rows"),
             "no text fits the window: line_chars x text_rows is " + std::to_string(Get("line_chars")) + " x " +
                 std::to_string(Get("text_rows")));
    } else if (Get("char_pitch") > 0 && Get("row_pitch") > 0) {
      // The grid computed from the area: width 600 at char_pitch 24 gives 600 / 24 - 1 = 24
      // characters, and height 100 at row_pitch 30 gives (100 - 10) / 30 = 3 rows.
      const long long chars = aw / Get("char_pitch") - 1, rows = (ah - 10) / Get("row_pitch");
      if (chars <= 0 || rows <= 0)
        Warn(Line("text_area_width"), "no text fits the text area: it holds " + std::to_string(chars) +
                                          " characters x " + std::to_string(rows) + " rows at these pitches");
    }
    // These volume warnings are given only when ten_channel_volumes is 0.
    if (Get("ten_channel_volumes") == 0) {
      bool allZero = true;
      for (int g = 90; g <= 94; ++g) allZero = allZero && Get("default_g" + std::to_string(g)) == 0;
      if (allZero)
        Warn(Line("default_g90"), "all volumes are 0 (default_g90 to default_g94): nothing is heard until the player raises them");
      else if (Get("default_g90") == 0)
        Warn(Line("default_g90"), "default_g90, the master level, is 0: nothing is heard until the player raises it");
    }
  }
};

}  // namespace

// Built once and never changed, so the pointers in FindConfigField's map and the indices in
// Coverage stay valid.
const std::vector<ConfigField>& ConfigFields() {
  static const std::vector<ConfigField> fields = BuildTable();
  return fields;
}

// Exact, case-sensitive lookup; ReadLine lowercases keys first, and all table names are lowercase.
const ConfigField* FindConfigField(const std::string& name) {
  static const std::map<std::string, const ConfigField*> byName = [] {
    std::map<std::string, const ConfigField*> m;
    for (const ConfigField& f : ConfigFields()) m[f.name] = &f;
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

// A Rect takes 2 x 4 = 8 bytes, a Pair 4, and a text field its textBytes.
int ConfigFieldBytes(const ConfigField& f) {
  return f.type == T::kText ? f.textBytes : TypeBytes(f.type) * f.count;
}

std::string DumpConfigText(const std::vector<uint8_t>& record) {
  std::vector<uint8_t> block(kConfigRecordSize, 0);
  // A shorter record is padded with zeros and a longer one cut. record_size gives the length used,
  // so making the text again gives a record of the same length.
  const size_t size = std::min(record.size(), static_cast<size_t>(kConfigRecordSize));
  std::copy(record.begin(), record.begin() + static_cast<long>(size), block.begin());
  const uint8_t* b = block.data();
  std::string out =
      "# The game's settings record (_CONFIG.TVO) as text.\n"
      "# Made by `tavoc config dump`; `tavoc config make FILE -o _CONFIG.TVO` writes the record.\n"
      "# One \"name = value\" a line; # starts a comment. Numbers are decimal or 0x hexadecimal;\n"
      "# texts are UTF-8 in \"quotes\", stored as Shift-JIS (\\xHH is one byte of the record as it\n"
      "# is, \\\" and \\\\ a quote and a backslash); [a, b] is a list, a rectangle is\n"
      "# [left, top, right, bottom]. A name left out is 0 or an empty text. Bytes no field\n"
      "# covers are kept as reserved_0xOFFSET = \"hexadecimal bytes\".\n"
      "# The comments give each field's type and allowed values, and after each value its\n"
      "# byte offset in the record.\n\n";
  out += "record_size = " + std::to_string(size) + "\n";
  const auto& fields = ConfigFields();
  int at = 0;
  std::string lastKind;
  for (const ConfigField& f : fields) {
    // The gap between the previous field's end and this offset is printed as reserved lines if it
    // has nonzero bytes.
    if (at < f.offset) DumpReserved(b, at, f.offset, &out);
    if (!f.section.empty()) out += "\n# --- " + f.section + " ---\n";
    // A comment line where the meaning or the type changes; every value
    // carries its offset.
    std::string kind = TypeName(f.type);
    if (f.count > 1) kind += " x " + std::to_string(f.count);
    const std::string range = Range(f);
    if (!range.empty()) kind += " (" + range + ")";
    // A comment line appears when the field has its own comment or its kind differs from the
    // previous field's, so a run of plain fields of one type shares a single comment line.
    if (!f.comment.empty() || kind != lastKind) out += "# " + (f.comment.empty() ? kind : f.comment + "; " + kind) + "\n";
    lastKind = kind;
    std::string line = f.name + " = " + FormatValue(f, b);
    // Pads to column 32, with at least two spaces, before the offset comment; ColumnWidth lets
    // Japanese text line up too.
    line.append(static_cast<size_t>(std::max(2, 32 - ColumnWidth(line))), ' ');
    line += "# " + std::to_string(f.offset);
    if (f.type != T::kText) {
      for (int i = 0; i < f.count; ++i) {
        // Marks a stored value the make step would reject: default_font holding 2 is above its max
        // of 1.
        if (!InRange(f, ReadValue(b, f.offset + i * TypeBytes(f.type), f.type))) {
          line += ", out of range: tavoc config make refuses it";
          break;
        }
      }
    }
    out += line;
    out += "\n";
    at = f.offset + ConfigFieldBytes(f);
  }
  // Any nonzero bytes after the last field.
  DumpReserved(b, at, kConfigRecordSize, &out);
  return out;
}

// Splits on \n, drops a trailing \r and numbers lines from 1. The record is written to `record`
// even when errors occur; the return value tells whether any error was found.
bool MakeConfigRecord(const std::string& text, std::vector<uint8_t>* record, std::vector<ConfigMessage>* messages) {
  Maker m;
  m.messages = messages;
  int line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string one = text.substr(pos, end - pos);
    if (!one.empty() && one.back() == '\r') one.pop_back();
    // The three-byte prefix the first line may start with is removed before reading.
    if (line == 0 && one.rfind("\xEF\xBB\xBF", 0) == 0) one.erase(0, 3);
    m.ReadLine(++line, one);
    pos = end + 1;
  }
  // Runs only after every line is read, because its rules combine fields set on different lines.
  m.Check();
  // In the order of the text; what concerns no one line comes last.
  std::stable_sort(messages->begin(), messages->end(), [](const ConfigMessage& x, const ConfigMessage& y) {
    return (x.line == 0 ? INT32_MAX : x.line) < (y.line == 0 ? INT32_MAX : y.line);
  });
  // Check has already made any nonzero byte past size an error, so cutting here loses nothing when
  // the make succeeds.
  m.block.resize(static_cast<size_t>(m.size));
  *record = m.block;
  return !m.failed;
}
