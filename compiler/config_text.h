// The game settings record "_CONFIG.TVO" as an author edits it: a commented
// text of "name = value" lines, and back. The field table here is the
// record's layout as the authoring tools see it; tests/unit/config_text_test
// holds it against the engine's own reader (shell/global), which the tools
// never link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kConfigRecordSize = 4096;

enum class ConfigFieldType { kText, kU8, kS8, kU16, kS16, kU32 };

struct ConfigField {
  std::string name;      // the key in the text, lower case with underscores
  int offset = 0;
  ConfigFieldType type = ConfigFieldType::kU8;
  int count = 1;         // values stored one after another: 4 for a rectangle, 2 for a pair
  int textBytes = 0;     // kText: the field's length
  long long min = 0, max = 0;  // allowed values (the type's range unless the engine asks for less)
  bool hex = false;      // written as 0x...
  std::string comment;   // one line for the dump
  std::string section;   // heading written before the field, when it starts a group
};

// Every named field of the record, in offset order. Bytes no field covers
// are kept as reserved_0xOFFSET lines.
const std::vector<ConfigField>& ConfigFields();
const ConfigField* FindConfigField(const std::string& name);
// Bytes taken by one field.
int ConfigFieldBytes(const ConfigField& f);

struct ConfigMessage {
  int line = 0;          // 1-based; 0 when the message concerns no one line
  bool warning = false;  // warnings leave the record usable
  std::string text;
};

// The text form of a record (the first kConfigRecordSize bytes of it).
std::string DumpConfigText(const std::vector<uint8_t>& record);

// Reads the text form. Errors (unknown keys, values outside a field's range,
// malformed lines) make it return false; warnings name values that leave a
// game unplayable (no text size, no text area, silence). *record is the
// record, record_size bytes (4096 unless the text says otherwise).
bool MakeConfigRecord(const std::string& text, std::vector<uint8_t>* record, std::vector<ConfigMessage>* messages);
