/*
 * Reads compiled scripts back. LoadScriptSlot checks a compiled file's layout: a 16-byte header,
 * the code, a table of 16-bit label positions, then NUL-terminated strings and label names. It
 * fills a ScriptSlot only after every part has passed. DescribeCompiledScript loads the file into
 * a static slot and walks the code as records, each a 2-byte source line, a length byte and a
 * body. It hands each body to Lister, which names the record's kind and decodes its operands from
 * the layout letters that RecordLayout gives. Strings and label names are Shift-JIS and are
 * converted to UTF-8 for the listing.
 */
#include "compiler/compiled_script.h"

#include <cstdio>
#include <cstring>

#include "compiler/command_table.h"
#include "compiler/expression.h"
#include "platform/text_codec.h"

namespace {

// Little-endian read of 1 to 4 bytes: the bytes 34 12 with bytes=2 give 0x1234.
uint32_t Get(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Reads one NUL-terminated text at `*pos`, never past `end`.
bool ReadText(const uint8_t* data, size_t end, size_t* pos, std::string* out) {
  // A text with no NUL before `end` fails. At *pos == end the search covers zero bytes and also
  // fails, so even an empty text needs its NUL.
  const void* nul = std::memchr(data + *pos, 0, end - *pos);
  if (nul == nullptr) return false;
  size_t len = static_cast<const uint8_t*>(nul) - (data + *pos);
  out->assign(reinterpret_cast<const char*>(data + *pos), len);
  *pos += len + 1;
  return true;
}

}  // namespace

void ResetScriptSlot(ScriptSlot* slot) {
  slot->name.clear();
  slot->codeSize = 0;
  slot->strings.clear();
  slot->labelCount = 0;
  for (std::string& n : slot->labelNames) n.clear();
  slot->lineCount = 0;
  slot->lineBase = 0;
}

int LoadScriptSlot(const uint8_t* data, size_t size, ScriptSlot* slot) {
  // The name and line base come from the caller, not the file, so they are carried across the
  // reset. On any failure the slot is left otherwise empty.
  std::string name = slot->name;
  uint32_t lineBase = slot->lineBase;
  ResetScriptSlot(slot);
  slot->name = name;
  slot->lineBase = lineBase;
  if (size < 16) return kScriptTooShort;
  // Header fields are the body length, code length, string count and label count, and at offset 12
  // the source line count. Bytes 14 and 15 are not read.
  uint32_t body = Get(data, 4), codeSize = Get(data + 4, 4);
  uint32_t stringCount = Get(data + 8, 2), labelCount = Get(data + 10, 2);
  // The body must be exactly what follows the header, so extra or missing bytes fail here before
  // any offset is used.
  if (body != size - 16) return kScriptBadBodySize;
  if (codeSize > body || codeSize > kSlotCodeSize) return kScriptCodeTooLarge;
  if (labelCount > kSlotLabels) return kScriptTooManyLabels;
  size_t pos = 16 + codeSize;
  // size - pos cannot wrap around, because codeSize <= body = size - 16.
  if (size - pos < 2ull * labelCount) return kScriptTruncated;
  const uint8_t* labelTable = data + pos;
  pos += 2ull * labelCount;
  std::vector<std::string> strings(stringCount);
  for (std::string& s : strings)
    if (!ReadText(data, size, &pos, &s)) return kScriptTruncated;
  std::string names[kSlotLabels];
  for (uint32_t i = 0; i < labelCount; ++i)
    if (!ReadText(data, size, &pos, &names[i])) return kScriptTruncated;
  // The last label name must end exactly at the end of the data.
  if (pos != size) return kScriptTrailingBytes;
  for (uint32_t i = 0; i < labelCount; ++i)
    if (Get(labelTable + 2 * i, 2) > codeSize) return kScriptBadLabel;

  // Only now, with every part checked, is the slot written.
  std::memcpy(slot->code, data + 16, codeSize);
  slot->codeSize = static_cast<int>(codeSize);
  slot->strings.swap(strings);
  slot->labelCount = static_cast<int>(labelCount);
  for (uint32_t i = 0; i < labelCount; ++i) {
    slot->labelPos[i] = static_cast<uint16_t>(Get(labelTable + 2 * i, 2));
    slot->labelNames[i].swap(names[i]);
  }
  slot->lineCount = static_cast<int>(Get(data + 12, 2));
  return kScriptLoaded;
}

const char* ScriptLoadResultText(int result) {
  switch (result) {
    case kScriptLoaded: return "loaded";
    case kScriptTooShort: return "shorter than its 16-byte header";
    case kScriptBadBodySize: return "body size in the header does not match the data";
    case kScriptCodeTooLarge: return "code size exceeds the body or the 60000-byte slot";
    case kScriptTooManyLabels: return "more than 256 labels";
    case kScriptTruncated: return "label table or texts run past the end";
    case kScriptTrailingBytes: return "bytes left over after the last label name";
    case kScriptBadLabel: return "a label points outside the code";
    default: return "unknown result";
  }
}

namespace {

// Builds the listing text for one loaded slot. `slot` is held by reference, so it must outlive the
// Lister.
struct Lister {
  const ScriptSlot& slot;
  std::string out;

  std::string StringRef(int index) {
    // 0xFFFF is the no-string index. An index past the table is still shown, with a mark, instead
    // of failing the record.
    if (index == 0xFFFF) return "-";
    std::string s = "#" + std::to_string(index);
    if (index < static_cast<int>(slot.strings.size())) s += " \"" + kit::SjisToUtf8(slot.strings[index]) + "\"";
    else s += " (no such string)";
    return s;
  }

  // Decodes `layout` from body[1..len); false when the body is too short.
  bool Operands(const char* layout, const uint8_t* b, size_t len, size_t* at, std::string* text) {
    // `count` holds the last '#' byte, so a following "*X" repeats X that many times. Layout "#*w"
    // over the bytes 02, 05 00, FF FF lists "n=2, 5, -1".
    int count = 0;
    for (const char* l = layout; *l; ++l) {
      int repeat = 1;
      if (*l == '*') {
        repeat = count;
        ++l;
      }
      for (int r = 0; r < repeat; ++r) {
        // b, e, # and x take one byte (x grows once decoded), i takes four, and any other letter
        // takes two. An unknown letter skips two bytes and gives an empty item.
        size_t need = (*l == 'b' || *l == 'e' || *l == '#') ? 1 : *l == 'i' ? 4 : *l == 'x' ? 1 : 2;
        if (*at + need > len) return false;
        const uint8_t* p = b + *at;
        std::string item;
        switch (*l) {
          case 'b': item = std::to_string(p[0]); break;
          case 'e': item = "effect " + std::to_string(p[0]); break;
          case '#': count = p[0]; item = "n=" + std::to_string(count); break;
          case 'w': item = std::to_string(static_cast<int16_t>(Get(p, 2))); break;
          case 'i': item = std::to_string(static_cast<int32_t>(Get(p, 4))); break;
          case 's': item = StringRef(static_cast<int>(Get(p, 2))); break;
          case 'v': {
            int ref = static_cast<int>(Get(p, 2));
            // References from kBankQ to kBankQ+9999 are constants, shown as their offset from
            // kBankQ.
            item = ref == 0xFFFF ? "-" : ref >= kBankQ && ref < kBankQ + 10000 ? std::to_string(ref - kBankQ) + " (const)" : VarRefName(ref);
            break;
          }
          case 'u': item = "@" + std::to_string(Get(p, 2)); break;
          case 'x': {
            size_t used = 0;
            std::string e;
            // The expression may use any of the remaining bytes, and its actual length replaces
            // the one-byte guess.
            if (!DescribeExpression(p, len - *at, &used, &e)) return false;
            item = "[" + e + "]";
            need = used;
            break;
          }
          default: break;
        }
        *at += need;
        if (!text->empty()) *text += ", ";
        *text += item;
      }
    }
    return true;
  }

  void Record(size_t off, int line, const uint8_t* body, size_t len) {
    char head[48];
    // The line is stored 0-based and shown 1-based.
    std::snprintf(head, sizeof head, "%6zu  %5d  ", off, line + 1);
    out += head;
    if (len == 0) {
      out += "(empty body)\n";
      return;
    }
    int kind = body[0];
    // Kinds 26 and 61 are also named by their first operand byte.
    int sub = (kind == 26 || kind == 61) && len > 1 ? body[1] : -1;
    const char* name = RecordKindName(kind, sub);
    std::string kindName = name ? name : "KIND" + std::to_string(kind);
    out += kindName;
    // Pads the name to 14 columns, keeping at least one space after longer names.
    out.append(kindName.size() < 14 ? 14 - kindName.size() : 1, ' ');
    std::string text;
    size_t at = 1;
    bool ok = true;
    if (kind == 57) {  // WATCH: ON, OFF, or a slot and a variable
      if (len >= 2 && body[1] >= 254) {
        text = body[1] == 255 ? "ON" : "OFF";
        at = 2;
      } else {
        ok = Operands("bv", body, len, &at, &text);
      }
    } else if (kind == 104) {  // SET_SPR: "R" ends after the mode
      if (len >= 2 && body[1] == 3) {
        text = "mode R";
        at = 2;
      } else if (len >= 3) {
        text = std::string("mode ") + (body[1] == 1 ? "Y" : body[1] == 2 ? "A" : "X");
        int n = body[2];
        at = 3;
        // n signed words follow the count byte, and 0x7FFF means "keep".
        for (int i = 0; i < n && ok; ++i) {
          if (at + 2 > len) ok = false;
          else {
            int v = static_cast<int16_t>(Get(body + at, 2));
            text += ", " + (v == 0x7FFF ? std::string("keep") : std::to_string(v));
            at += 2;
          }
        }
      } else {
        ok = false;
      }
    } else if (const char* layout = RecordLayout(kind)) {
      // A label index outside the table falls through to the generic decode of the layout.
      if (kind == 7 && len >= 2 && body[1] < slot.labelCount) {
        text = std::to_string(body[1]) + " " + kit::SjisToUtf8(slot.labelNames[body[1]]);
        at = 2;
      } else if (kind == 12 && len >= 2) {
        text = "$" + std::to_string(body[1]);
        at = 2;
      } else {
        ok = Operands(layout, body, len, &at, &text);
      }
    }
    out += text;
    if (!ok) out += " (operands cut short)";
    else if (at < len) out += " (+" + std::to_string(len - at) + " bytes)";
    out += '\n';
  }
};

}  // namespace

std::string DescribeCompiledScript(const uint8_t* data, size_t size) {
  // The slot is shared by every call, and each call overwrites what the previous one loaded.
  static ScriptSlot slot;  // 60000 bytes of code: not for the stack
  slot.name.clear();
  slot.lineBase = 0;
  int r = LoadScriptSlot(data, size, &slot);
  if (r != kScriptLoaded) return std::string("damaged compiled script: ") + ScriptLoadResultText(r) + "\n";
  Lister l{slot, {}};
  l.out = "code " + std::to_string(slot.codeSize) + " bytes, " + std::to_string(slot.strings.size()) +
          " strings, " + std::to_string(slot.labelCount) + " labels, " + std::to_string(slot.lineCount) +
          " source lines\n\n offset   line  kind          operands\n";
  size_t off = 0;
  const size_t n = static_cast<size_t>(slot.codeSize);
  while (off < n) {
    // Fewer than 3 bytes cannot hold a record header. A lone 0 as the very last byte is the
    // terminator written after the records.
    if (off + 3 > n) {
      if (off + 1 == n && slot.code[off] == 0) l.out += "  " + std::to_string(off) + "  end\n";
      else l.out += "  " + std::to_string(off) + "  (record cut short)\n";
      break;
    }
    // Each record is a 2-byte line, a 1-byte body length (at most 255) and the body, whose first
    // byte is the kind.
    int line = static_cast<int>(Get(slot.code + off, 2));
    size_t len = slot.code[off + 2];
    if (off + 3 + len > n) {
      l.out += "  " + std::to_string(off) + "  (record runs past the code)\n";
      break;
    }
    l.Record(off, line, slot.code + off + 3, len);
    off += 3 + len;
  }
  l.out += "\nstrings\n";
  for (size_t i = 0; i < slot.strings.size(); ++i)
    l.out += "  #" + std::to_string(i) + " \"" + kit::SjisToUtf8(slot.strings[i]) + "\"\n";
  l.out += "\nlabels\n";
  for (int i = 0; i < slot.labelCount; ++i)
    l.out += "  #" + std::to_string(i) + " " + kit::SjisToUtf8(slot.labelNames[i]) + " @" +
             std::to_string(slot.labelPos[i]) + "\n";
  return l.out;
}
