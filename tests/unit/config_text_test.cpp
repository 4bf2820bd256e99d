// The settings record's text form: every field of the tools' table lands
// where the engine's reader takes it, any record survives the trip to text
// and back, and the messages name their lines.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "compiler/config_text.h"
#include "platform/text_codec.h"
#include "settings_env.h"
#include "state/global.h"

namespace {

// Joins the numbers with bare commas and no spaces, e.g. {139, 42} gives "139,42" and an empty
// vector gives "". This is the form the field test reduces each written value to before comparing.
std::string Join(const std::vector<long long>& v) {
  std::string s;
  for (long long n : v) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}

// The number after the last "_" or after "default_g".
int IndexOf(const std::string& name) { return std::stoi(name.substr(name.find_last_not_of("0123456789") + 1)); }

// rfind with position 0 can only match at the very start, so this is a prefix test. An empty
// prefix matches every string.
bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What the engine made of the field called name, after LoadSettings; false
// when the test does not know the field.
bool EngineValue(const std::string& name, std::vector<long long>* out) {
  // Both references alias gGlobal itself, so the addresses stored in the static maps below point
  // into the live state. They are read at lookup time, so values from a later LoadSettings show
  // through.
  GlobalState& g = gGlobal;
  GameConfig& c = g.config;
  // Built once, on the first call. Each entry pairs a text-form name with the engine field that
  // holds exactly one number for it.
  static const std::map<std::string, int*> plain = {
      {"screen_width", &g.screenWidth}, {"screen_height", &g.screenHeight},
      {"default_font", &c.defaultFont}, {"prefer_meiryo", &c.preferMeiryo},
      {"base_font_size", &c.baseFontSize}, {"screen_size_code", &c.screenSizeCode},
      {"continuation_indent", &c.continuationIndent}, {"text_grid_from_area", &c.textGridFromArea},
      {"text_wait_mode", &c.textWaitMode}, {"speaker_centring", &c.speakerCentring},
      {"speaker_bracket_mode", &c.speakerBracketMode}, {"window_size_mode", &g.windowSizeMode},
      {"char_pitch", &c.charPitch}, {"row_pitch", &c.rowPitch}, {"line_chars", &c.lineChars},
      {"text_rows", &c.textRows}, {"window_width", &c.windowWidth}, {"window_height", &c.windowHeight},
      {"window_x", &c.windowX}, {"window_y", &c.windowY}, {"text_area_width", &c.textAreaWidth},
      {"text_area_height", &c.textAreaHeight}, {"text_area_x", &c.textAreaX}, {"text_area_y", &c.textAreaY},
      {"sprite_align_mode", &c.spriteAlignMode}, {"sprite_align_percent", &c.spriteAlignPercent},
      {"face_anchor_mode_x", &c.faceAnchorModeX}, {"face_anchor_mode_y", &c.faceAnchorModeY},
      {"face_anchor_dx", &c.faceAnchorDx}, {"face_anchor_dy", &c.faceAnchorDy},
      {"face_narrows_text", &c.faceNarrowsText}, {"full_char_pitch", &c.fullCharPitch},
      {"full_row_pitch", &c.fullRowPitch}, {"full_line_chars", &c.fullLineChars},
      {"full_text_rows", &c.fullTextRows}, {"full_text_area_width", &c.fullTextAreaWidth},
      {"full_text_area_height", &c.fullTextAreaHeight}, {"full_text_area_x", &c.fullTextAreaX},
      {"full_text_area_y", &c.fullTextAreaY}, {"wait_icon_ping_pong", &c.waitIconPingPong},
      {"wait_icon_cells", &c.waitIconCells}, {"wait_icon_frames_per_cell", &c.waitIconFramesPerCell},
      {"name_plate", &c.namePlate}, {"name_plate_x", &c.namePlateX}, {"name_plate_y", &c.namePlateY},
      {"speaker_image_width", &c.speakerImageWidth}, {"speaker_image_height", &c.speakerImageHeight},
      {"name_offset_x", &c.nameOffsetX}, {"name_offset_y", &c.nameOffsetY},
      {"right_click_action", &c.rightClickAction3}, {"mute_shown_value", &c.muteShownValue},
      {"heart_bitmap", &c.heartBitmap}, {"ten_channel_volumes", &c.tenChannelVolumes},
      {"replay_quick_buttons", &c.replayQuickButtons}, {"wait_icon_x", &c.waitIconX},
      {"wait_icon_y", &c.waitIconY}, {"quick_button_pulse", &c.quickButtonPulse},
      {"quick_buttons_on_screen", &c.quickButtonsOnScreen}, {"sprite_preset_mode", &c.spritePresetMode},
      {"five_channel_layout", &c.fiveChannelLayout}, {"save_panel_width", &c.savePanelWidth},
      {"save_panel_height", &c.savePanelHeight}, {"save_panel_x", &c.savePanelX}, {"save_panel_y", &c.savePanelY},
      {"save_panel_step_x", &c.savePanelStepX}, {"save_panel_step_y", &c.savePanelStepY},
      {"save_text_x", &c.saveTextX}, {"save_text_y", &c.saveTextY}, {"save_page_tab_width", &c.savePageTabWidth},
      {"save_page_tab_height", &c.savePageTabHeight}, {"save_page_tab_x", &c.savePageTabX},
      {"save_page_tab_y", &c.savePageTabY}, {"save_page_tab_step_x", &c.savePageTabStepX},
      {"save_page_tab_step_y", &c.savePageTabStepY}, {"thumb_in_panel", &c.thumbInPanel},
      {"thumb_width", &c.thumbWidth}, {"thumb_height", &c.thumbHeight}, {"thumb_x", &c.thumbX},
      {"thumb_y", &c.thumbY}, {"save_columns", &c.saveColumns}, {"save_rows", &c.saveRows},
      {"save_pages", &c.savePages}, {"auto_save_page", &c.autoSavePage}, {"quick_save_page", &c.quickSavePage},
      {"save_column_major", &c.saveColumnMajor}, {"save_wrap_bytes", &c.saveWrapBytes},
      {"save_line_pitch", &c.saveLinePitch}, {"confirm_yes_dx", &c.confirmYesDx}, {"confirm_yes_dy", &c.confirmYesDy},
      {"confirm_no_dx", &c.confirmNoDx}, {"confirm_no_dy", &c.confirmNoDy}, {"choice_text_top", &c.choiceTextTop},
      {"confirm_text_top", &c.confirmTextTop}, {"default_cfg_scr", &g.screenModeSetting},
      {"default_sound_global", &g.soundGlobal}, {"step_button1_dx", &c.stepButton1Dx},
      {"step_button1_dy", &c.stepButton1Dy}, {"step_button2_dx", &c.stepButton2Dx},
      {"step_button2_dy", &c.stepButton2Dy}, {"step_button_width", &c.stepButtonWidth},
      {"step_button_height", &c.stepButtonHeight}, {"save_lines_x", &c.saveLinesX}, {"save_lines_y", &c.saveLinesY},
      {"save_date_x", &c.saveDateX}, {"save_date_y", &c.saveDateY}, {"save_time_x", &c.saveTimeX},
      {"save_time_y", &c.saveTimeY}, {"save_line_size", &c.saveLineSize}, {"save_date_size", &c.saveDateSize},
      {"latest_mark_x", &c.latestMarkX}, {"latest_mark_y", &c.latestMarkY}, {"backlog_bar_x", &c.backlogBarX},
      {"backlog_bar_y", &c.backlogBarY}, {"backlog_knob_top", &c.backlogKnobTop},
      {"backlog_knob_bottom", &c.backlogKnobBottom}, {"backlog_knob_x", &c.backlogKnobX},
      {"backlog_up_y", &c.backlogUpY}, {"backlog_down_y", &c.backlogDownY}, {"backlog_button_x", &c.backlogButtonX},
      {"backlog_text_width", &c.backlogTextWidth}, {"backlog_text_height", &c.backlogTextHeight},
      {"backlog_text_x", &c.backlogTextX}, {"backlog_text_y", &c.backlogTextY},
      {"backlog_line_pitch", &c.backlogLinePitch}, {"backlog_voice_x", &c.backlogVoiceX},
      {"backlog_entry_gap", &c.backlogEntryGap}, {"choice_center_y", &c.choiceCenterY},
      {"choice_left_x", &c.choiceLeftX}, {"choice_gap", &c.choiceGap},
  };
  // The position in this list is the index into keyDisable, so key_disable_page reads
  // keyDisable[5].
  static const char* const keys[] = {"key_disable_screen_mode", "key_disable_save_load", "key_disable_auto",
                                     "key_disable_voice_replay", "key_disable_cursor", "key_disable_page"};
  // Each rectangle field yields four numbers in the order left, top, right, bottom, matching the
  // list the text form takes for it.
  static const std::map<std::string, Rect16*> rects = {
      {"save_close_rect", &c.saveCloseRect}, {"save_delete_rect", &c.saveDeleteRect},
      {"save_copy_rect", &c.saveCopyRect},   {"save_move_rect", &c.saveMoveRect},
      {"save_prev_rect", &c.savePrevRect},   {"save_next_rect", &c.saveNextRect},
      {"save_mode_save_rect", &c.saveModeSaveRect}, {"save_mode_load_rect", &c.saveModeLoadRect}};
  // Clearing first lets an unknown name fall through every branch and come back empty, which the
  // final check turns into false.
  out->clear();
  // The exact-name maps are tried before any prefix. Names like quick_button_pulse,
  // sprite_preset_mode and default_font are in plain, so they never reach a prefix branch. There
  // IndexOf would find no trailing digits and std::stoi would throw.
  if (auto it = rects.find(name); it != rects.end()) {
    *out = {it->second->left, it->second->top, it->second->right, it->second->bottom};
  } else if (auto it = plain.find(name); it != plain.end()) {
    // The engine field is an int; it is widened to long long so every branch feeds the same Join.
    out->push_back(*it->second);
  } else if (name == "sprite_align_base") {
    // Stored in percent of the screen height, kept in pixels.
    out->push_back(c.spriteAlignBase * 100 / g.screenHeight);
  } else if (Starts(name, "ogg_loop_start_")) {
    // Loop starts are numbered from 1 in the text, so ogg_loop_start_1 reads element 0.
    out->push_back(c.oggLoopStartMs[IndexOf(name) - 1]);
  } else if (Starts(name, "quick_button_")) {
    // One quick button name carries two numbers, X then Y, so its text value is a two-element
    // list.
    out->push_back(c.quickButtonX[IndexOf(name)]);
    out->push_back(c.quickButtonY[IndexOf(name)]);
  } else if (Starts(name, "sprite_preset_")) {
    // Presets, config items, linked variables, text colours and g defaults are numbered from 0.
    // For example, default_g90 reads gDefaults[90].
    out->push_back(c.spritePresets[IndexOf(name)]);
  } else if (Starts(name, "config_item_")) {
    // A config item's rectangle lives in the global item table, not in config.
    const Rect16& r = g.configItems[IndexOf(name)].rect;
    *out = {r.left, r.top, r.right, r.bottom};
  } else if (Starts(name, "config_linked_variable_")) {
    out->push_back(c.linkedVariables[IndexOf(name)]);
  } else if (Starts(name, "text_colour_")) {
    out->push_back(c.textColours[IndexOf(name)]);
  } else if (Starts(name, "default_g")) {
    // This prefix is tested after the plain map, because default_font and default_cfg_scr also
    // start with "default_". Those are already answered there.
    out->push_back(g.gDefaults[IndexOf(name)]);
  } else {
    // Only the six key_disable names can match here; any other name leaves out empty.
    for (int i = 0; i < 6; ++i)
      if (name == keys[i]) out->push_back(c.keyDisable[i]);
  }
  // False sends the caller's ASSERT to its "no engine check" message, so a field added to the
  // table without a branch here fails loudly.
  return !out->empty();
}

// The text counterpart of EngineValue: it copies the engine's stored string, which the caller
// decodes from Shift-JIS before comparing.
bool EngineText(const std::string& name, std::string* out) {
  GlobalState& g = gGlobal;
  // default_name_ is numbered from 1 and voice_name_ from 0, the same split as the number fields.
  if (name == "registry_key_default") *out = g.config.registryKeyDefault;
  else if (name == "game_title") *out = g.gameTitle;
  else if (name == "registry_key_name") *out = g.registryKeyName;
  else if (name == "registry_section") *out = g.registrySection;
  else if (Starts(name, "default_name_")) *out = g.config.defaultNames[IndexOf(name) - 1];
  else if (Starts(name, "voice_name_")) *out = g.config.voiceNames[IndexOf(name)];
  else return false;
  return true;
}

// An empty fixture, so the test below runs with SettingsEnv's setup and teardown around it.
class ConfigTextEngineTest : public SettingsEnv {};

// Each field gets a value of its own; the record made from the text is read
// by the engine's loader and every field is found where the table put it.
TEST_F(ConfigTextEngineTest, EveryFieldReachesTheEngine) {
  // Values the loader would replace or refuse are chosen so that it keeps
  // them: a screen size of its own, pixel presets, positive rectangles (a
  // voice name is kept only beside a valid one).
  const std::map<std::string, std::string> fixed = {
      {"screen_size_code", "200"}, {"screen_width", "800"}, {"screen_height", "600"},
      {"sprite_preset_mode", "2"}, {"speaker_image_width", "300"}, {"speaker_image_height", "50"},
      {"game_title", "\"ゲームの題\""}, {"default_name_1", "\"そら\""}, {"default_name_4", "\"ｶﾅ\""}};
  std::map<std::string, std::vector<long long>> numbers;
  std::map<std::string, std::string> texts;
  // The opening comment line also means every field line is preceded by "\n". The lookup further
  // down depends on that to find the first field too.
  std::string text = "# every field\n";
  // A fixed seed gives the same values on every run, so a failure repeats.
  long long seed = 3;
  for (const ConfigField& f : ConfigFields()) {
    std::string value;
    // Fixed values win over the generated ones, whatever the field's type.
    if (auto it = fixed.find(f.name); it != fixed.end()) {
      value = it->second;
    } else if (f.type == ConfigFieldType::kText) {
      // Voice names are kept upper-cased; others as they are.
      value = "\"" + std::string(Starts(f.name, "voice_name_") ? "V" : "t") + std::to_string(f.offset % 100) + "\"";
    } else {
      std::vector<std::string> parts;
      for (int i = 0; i < f.count; ++i) {
        // A small multiplicative generator: 3 becomes 393 on the first step. Values stay within 0
        // to 9972 and vary from field to field.
        seed = seed * 131 % 9973;
        // Values are kept within the field's maximum and at most 30000. 1 + seed % span then lies
        // in 1 to span. For example, max 255 with seed 393 gives 1 + 138 = 139.
        const long long span = std::min<long long>(f.max, 30000);
        parts.push_back(std::to_string(1 + seed % span));
      }
      // List items are separated by ", ". This is the spacing the comparison later strips out.
      for (size_t i = 0; i < parts.size(); ++i) value += (i ? ", " : "") + parts[i];
      // Only fields with more than one element get brackets; a single number is written bare.
      if (f.count > 1) value = "[" + value + "]";
    }
    text += f.name + " = " + value + "\n";
  }
  std::vector<uint8_t> record;
  std::vector<ConfigMessage> messages;
  // The whole text must convert. Any message that is not a warning then fails the test, printing
  // its line and text.
  ASSERT_TRUE(MakeConfigRecord(text, &record, &messages));
  for (const ConfigMessage& m : messages) EXPECT_TRUE(m.warning) << m.line << ": " << m.text;
  // The record is written under the file name the loader reads, so LoadSettings sees exactly the
  // bytes just built.
  WriteBytes("_CONFIG.TVO", record);
  ASSERT_EQ(LoadSettings(), 0);

  // The values as written, read back from the text through the record.
  for (const ConfigField& f : ConfigFields()) {
    SCOPED_TRACE(f.name);
    // The match begins at the newline, so skipping name.size() + 4 passes "\n" and " = " to land
    // on the value. The leading "\n" keeps full_char_pitch from matching char_pitch. The trailing
    // " = " keeps a name from matching a longer one that starts with it.
    const std::string line = text.substr(text.find("\n" + f.name + " = ") + f.name.size() + 4);
    const std::string value = line.substr(0, line.find('\n'));
    if (f.type == ConfigFieldType::kText) {
      std::string got;
      ASSERT_TRUE(EngineText(f.name, &got)) << "no engine check for " << f.name;
      // The quotes are cut off the written value. The engine's bytes are decoded to UTF-8 so that,
      // for example, the fixed Japanese title compares equal.
      EXPECT_EQ(kit::SjisToUtf8(got), value.substr(1, value.size() - 2));
      continue;
    }
    std::vector<long long> got;
    ASSERT_TRUE(EngineValue(f.name, &got)) << "no engine check for " << f.name;
    std::string want = value;
    // Removing brackets and spaces turns "[139, 42]" into "139,42", which is the form Join
    // produces from the engine's numbers.
    std::erase(want, '[');
    std::erase(want, ']');
    std::erase(want, ' ');
    EXPECT_EQ(Join(got), want);
  }
}

// Every field must fit inside the record and claim bytes no other field claims. Every name must
// also look up to its own table entry.
TEST(ConfigTextTest, FieldsDoNotOverlap) {
  // owner[k] holds the index of the field that claimed byte k, or -1 while the byte is free.
  std::vector<int> owner(kConfigRecordSize, -1);
  const auto& fields = ConfigFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // The bounds check is an ASSERT so that the loop below never indexes owner past its end.
    ASSERT_LE(fields[i].offset + ConfigFieldBytes(fields[i]), kConfigRecordSize) << fields[i].name;
    for (int k = 0; k < ConfigFieldBytes(fields[i]); ++k) {
      int& o = owner[static_cast<size_t>(fields[i].offset + k)];
      EXPECT_EQ(o, -1) << fields[i].name << " overlaps " << (o >= 0 ? fields[static_cast<size_t>(o)].name : "");
      o = static_cast<int>(i);
    }
    // A duplicate name would make FindConfigField return the earlier entry, so this also catches
    // repeated names.
    EXPECT_EQ(FindConfigField(fields[i].name), &fields[i]);
  }
}

// Any bytes come back as they were: broken and duplicate Shift-JIS codes
// in the texts, bytes after a text's ending zero, reserved bytes, a short
// record.
TEST(ConfigTextTest, AnyRecordSurvivesTheRoundTrip) {
  // A fixed seed, so the random record is the same on every run.
  std::mt19937 random(7);
  // Three record sizes are tried: a full record, a short one of 700 bytes, and an empty one. Each
  // must come back at its own length.
  for (size_t size : {static_cast<size_t>(kConfigRecordSize), size_t{700}, size_t{0}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> record(size);
    for (uint8_t& b : record) b = static_cast<uint8_t>(random());
    // Fields the engine takes only within a narrower range keep to it.
    for (const ConfigField& f : ConfigFields()) {
      // Only the first byte of such a field is reduced, and only if it lies inside the record. For
      // example, max 2 turns any byte into 0, 1 or 2.
      if (f.type != ConfigFieldType::kText && f.max < 255 && f.min == 0 && f.offset < static_cast<int>(size))
        record[static_cast<size_t>(f.offset)] %= static_cast<uint8_t>(f.max + 1);
    }
    if (size > 520) record[520] = 1;  // a size code: the width and height stand aside
    // The title is written at offset 64 and needs 11 bytes. It holds a quote and a backslash that
    // the text must escape, a zero byte with bytes after it, and codes that must be written as
    // \xHH.
    if (size > 80) {
      // 0xED 0x40 comes back from UTF-8 as 0xFA 0x5C: it must stay bytes.
      const uint8_t title[] = {'"', '\\', 0x82, 0xA0, 0xB1, 0xED, 0x40, 0x81, 0x00, 'x', 0x82};
      std::copy(std::begin(title), std::end(title), record.begin() + 64);
    }
    // Dumping alone must not fail on random bytes; the expected title line shows which bytes
    // became characters and which became escapes.
    const std::string text = DumpConfigText(record);
    if (size > 80) {
      // On failure, the first 2000 characters of the dump are printed to show what the title
      // turned into.
      EXPECT_NE(text.find("game_title = \"\\\"\\\\あｱ\\xED@\\x81\\x00x"), std::string::npos) << text.substr(0, 2000);
    }
    std::vector<uint8_t> back;
    std::vector<ConfigMessage> messages;
    // As with the field test, only warnings may accompany a successful conversion.
    EXPECT_TRUE(MakeConfigRecord(text, &back, &messages));
    for (const ConfigMessage& m : messages) EXPECT_TRUE(m.warning) << m.line << ": " << m.text;
    // This is a byte-for-byte comparison, so the length must also survive: the empty record must
    // come back empty, not at full size.
    EXPECT_EQ(back, record);
  }
}

// Each case's text is converted, and its messages are checked as "line w|e text", one to a line.
TEST(ConfigTextTest, MessagesNameTheirLines) {
  // A playable start; each case changes or adds lines.
  const std::string base =
      "base_font_size = 24\nchar_pitch = 24\nrow_pitch = 30\nline_chars = 20\ntext_rows = 3\n"
      "text_area_width = 500\ntext_area_height = 100\ndefault_g90 = 255\n";
  // A case pairs the input text with the expected result and the expected messages.
  struct Case {
    std::string text;
    bool ok;
    std::string messages;  // line: e|w: text, one a line
  };
  const Case cases[] = {
      {base, true, ""},
      {base + "text_area_x = 12 # a comment\n\n# another\ngame_title = \"a \\\"b\\\"\"\n", true, ""},
      {base + "TEXT_AREA_X = 12\n", true, ""},
      {base + "text_area_x = 40000\n", false, "9 e text_area_x: 40000 is outside -32768 to 32767\n"},
      {base + "face_anchor_dx = -129\n", false, "9 e face_anchor_dx: -129 is outside -128 to 127\n"},
      {base + "window_size_mode = 3\n", false, "9 e window_size_mode: 3 is outside 0 to 2\n"},
      {base + "text_colour_0 = -1\n", false, "9 e text_colour_0: -1 is outside 0x00000000 to 0xFFFFFFFF\n"},
      {base + "char_pich = 24\n", false, "9 e unknown key char_pich (did you mean char_pitch?)\n"},
      {base + "zzzzzzzz = 1\n", false, "9 e unknown key zzzzzzzz\n"},
      {base + "char_pitch = 20\n", false, "9 e char_pitch is already set on line 2\n"},
      {base + "text_area_x = 1O\n", false, "9 e text_area_x: not a number: 1O\n"},
      {base + "text_area_x 12\n", false, "9 e expected name = value\n"},
      {base + "text_area_x = 12 13\n", false, "9 e text_area_x: unexpected text after the value\n"},
      {base + "config_item_0 = [1, 2, 3]\n", false,
       "9 e config_item_0 takes a list of 4 numbers [left, top, right, bottom]\n"},
      {base + "game_title = 5\n", false, "9 e game_title takes a text in \"quotes\"\n"},
      {base + "game_title = \"abc\n", false, "9 e game_title: the text has no closing \"\n"},
      {base + "game_title = \"\\n\"\n", false, "9 e game_title: unknown escape \\n (use \\\\, \\\" or \\xHH)\n"},
      {base + "voice_name_0 = \"ABCDE\"\n", false,
       "9 e voice_name_0: the text takes 5 bytes in Shift-JIS; the field holds 4\n"},
      {base + "game_title = \"a😀\"\n", false,
       "9 e game_title: \"😀\" has no Shift-JIS form (write the record's bytes as \\xHH)\n"},
      {base + "reserved_0x0100 = \"01 02\"\nreserved_0x01FF = \"01 02\"\n", false,
       "10 e reserved_0x01ff: byte 512 belongs to screen_width\n"},
      {base + "reserved_0x0FFF = \"01 02\"\n", false, "9 e reserved_0x0fff: runs past the end of the record (4096 bytes)\n"},
      {base + "record_size = 600\ndefault_g10 = 3\n", false, "9 e record_size 600 cuts off default_g90 at byte 1545\n"},
      {base + "screen_size_code = 255\nscreen_width = 4000\nscreen_height = 3000\n", false,
       "11 e screen size 4000 x 3000 is outside 64 to 4096 per side and 3840 x 2160 in all (screen_size_code 255 "
       "uses screen_width and screen_height)\n"},
      {"base_font_size = 0\n" + base.substr(base.find('\n') + 1), true,
       "1 w base_font_size is 0: the story text is drawn at no size and cannot be read\n"},
      {base.substr(0, base.find("row_pitch")) + "row_pitch = -2\n" + base.substr(base.find("line_chars")), true,
       "3 w row_pitch is -2: the lines are all drawn on one row\n"},
      {base.substr(0, base.find("text_area_height")), true,
       "0 w no text area: text_area_width x text_area_height is 500 x 0\n"
       "0 w all volumes are 0 (default_g90 to default_g94): nothing is heard until the player raises them\n"},
      {base.substr(0, base.find("line_chars")) + base.substr(base.find("text_rows")), true,
       "0 w no text fits the window: line_chars x text_rows is 0 x 3\n"},
      {base + "text_grid_from_area = 1\n", true, ""},
      {base.substr(0, base.find("text_area_width")) +
           "text_area_width = 30\ntext_area_height = 100\ntext_grid_from_area = 1\ndefault_g90 = 9\n",
       true, "6 w no text fits the text area: it holds 0 characters x 3 rows at these pitches\n"},
      {base.substr(0, base.find("default_g90")) + "text_grid_from_area = 1\ndefault_g91 = 100\n", true,
       "0 w default_g90, the master level, is 0: nothing is heard until the player raises it\n"},
      {base.substr(0, base.find("default_g90")) + "default_g90 = 0\n", true,
       "8 w all volumes are 0 (default_g90 to default_g94): nothing is heard until the player raises them\n"},
      {base.substr(0, base.find("default_g90")) + "ten_channel_volumes = 1\n", true, ""},
  };
  // Each case is independent: a fresh record and message list are used every time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> record;
    std::vector<ConfigMessage> messages;
    // Errors make the result false; warnings alone keep it true.
    EXPECT_EQ(MakeConfigRecord(c.text, &record, &messages), c.ok);
    std::string got;
    for (const ConfigMessage& m : messages)
      got += std::to_string(m.line) + (m.warning ? " w " : " e ") + m.text + "\n";
    EXPECT_EQ(got, c.messages);
  }
}

// A value written in the text lands at its offset and nowhere else.
TEST(ConfigTextTest, OneLineOneField) {
  // a holds the record with only default_g90 set, and b adds three fields. Any byte that differs
  // must belong to one of those three.
  std::vector<uint8_t> a, b;
  std::vector<ConfigMessage> messages;
  ASSERT_TRUE(MakeConfigRecord("default_g90 = 1\n", &a, &messages));
  ASSERT_TRUE(MakeConfigRecord("default_g90 = 1\ntext_colour_2 = 0x80FF0102\nface_anchor_dy = -2\n"
                               "game_title = \"題\"\n", &b, &messages));
  // b is indexed with a's positions, so this relies on both records having the full size.
  ASSERT_EQ(a.size(), static_cast<size_t>(kConfigRecordSize));
  std::map<int, int> diff;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) diff[static_cast<int>(i)] = b[i];
  const std::string title = kit::Sjis("題");
  // 0x80FF0102 is stored low byte first at 1832 to 1835. The -2 fills the single byte at 558 as
  // 0xFE. The title's two Shift-JIS bytes go to 64 and 65, and every other byte stays as it was in
  // a.
  const std::map<int, int> want = {{1832, 0x02}, {1833, 0x01}, {1834, 0xFF}, {1835, 0x80}, {558, 0xFE},
                                   {64, static_cast<uint8_t>(title[0])}, {65, static_cast<uint8_t>(title[1])}};
  EXPECT_EQ(diff, want);
}

}  // namespace
