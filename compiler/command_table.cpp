#include "compiler/command_table.h"

#include <array>
#include <vector>

// Order matters: a line matches the first entry it begins with, so shorter
// names that prefix longer ones either end in a blank or come after them.
const CommandEntry kCommandTable[] = {
    {"BG ", 16},        {"GRA ", 16},       {"BGKEEP ", 17},   {"SPR", 18},
    {"CLRS", 19},       {"CLRB", 19},       {"CV ", 20},       {"SE ", 21},
    {"SELOOP", 22},     {"SEOFF", 23},      {"XFADE ", 24},    {"MUSIC ", 25},
    {"JMP ", 26},       {"CHAIN ", 26},     {"CALL ", 27},     {"GO ", 28},
    {"IF ", 29},        {"ELSE", 30},       {"END", 31},       {"RETURN", 31},
    {"STOP", 32},       {"SHAKE ", 35},     {"WIN_OPEN", 36},  {"WIN_CLOSE", 37},
    {"SLEEP ", 38},     {"UNTIL", 39},      {"GAMEINIT", 40},  {"LOOP", 41},
    {"BRING ", 43},     {"TITLE ", 44},     {"SAVECTRL ", 45}, {"MASK", 46},
    {"MAP", 47},        {"DBG_MODE", 48},   {"GAMECLR", 49},   {"EXITGAME", 50},
    {"LOAD", 51},       {"CJMP", 52},       {"SETNAME", 53},   {"CONFIG", 54},
    {"VIEWER ", 55},    {"OVR ", 56},       {"WATCH ", 57},    {"OBJ_SET ", 59},
    {"OBJ_DEL ", 60},   {"OBJ_IN ", 61},    {"OBJ_OUT ", 61},  {"OBJ_MOV ", 61},
    {"ANIM ", 65},      {"MAINTENANCE", 66}, {"BREAK", 67},    {"MAKE_MASK ", 68},
    {"TW_SET", 69},     {"WEB ", 70},       {"FACE", 71},      {"VSYNC", 72},
    {"OBJ ", 73},       {"SPECIAL", 74},    {"SCROLL ", 75},   {"ROLLMODE ", 76},
    {"GRA_ENTRY ", 77}, {"GAME", 78},       {"UPDATE", 79},    {"IN_SPR ", 80},
    {"OUT_SPR ", 81},   {"MOV_SPR", 82},    {"CLICK", 83},     {"CLS", 84},
    {"POS_SPR ", 85},   {"MFADE", 86},      {"CHAR", 87},      {"DEL_CHAR", 88},
    {"MEMCLR", 89},     {"MULTI ", 90},     {"CHG_TW ", 91},   {"TW_MODE", 92},
    {"TRANS_SPR", 93},  {"ZOOM_SPR", 94},   {"DICT", 95},      {"SAVE_THMB", 96},
    {"LPSEFO", 97},     {"BGZOOM", 99},     {"LPSEFI", 100},   {"LPSEXF", 101},
    {"READFLAG", 102},  {"SEENFLAG", 103},  {"SET_SPR", 104},  {"BG_ANIM", 105},
    {"BGCV", 106},      {"EXIT_KAISO", 107}, {"CALL2 ", 108},  {"MANPU ", 109},
    {"SELTREE", 110},   {"FLAGSET ", 111},  {"FLAGSET2 ", 112}, {"FULLOPEN", 113},
};
const int kCommandCount = static_cast<int>(sizeof kCommandTable / sizeof kCommandTable[0]);

namespace {

// Entries grouped by first letter, table order kept within a group, so a
// line is compared only with the entries that can match it.
struct FirstLetterIndex {
  std::array<std::vector<int>, 256> byLetter;
  FirstLetterIndex() {
    for (int i = 0; i < kCommandCount; ++i)
      byLetter[static_cast<unsigned char>(kCommandTable[i].name[0])].push_back(i);
  }
};

const FirstLetterIndex& Index() {
  static const FirstLetterIndex index;
  return index;
}

}  // namespace

int FindCommand(std::string_view upperLine) {
  if (upperLine.empty()) return -1;
  for (int i : Index().byLetter[static_cast<unsigned char>(upperLine[0])]) {
    std::string_view name = kCommandTable[i].name;
    if (upperLine.substr(0, name.size()) == name) return i;
  }
  return -1;
}

const char* RecordKindName(int kind, int subCode) {
  switch (kind) {
    case 0: return "WAIT_INERT";
    case 1: return "TEXT";
    case 2: return "COMMENT";
    case 3: return "BLANK";
    case 4: return "WAIT_CLEAR";
    case 5: return "WAIT_KEEP";
    case 6: return "ASSIGN";
    case 7: return "LABEL";
    case 8: return "BLOCK_OPEN";
    case 9: return "BLOCK_CLOSE";
    case 10: return "OPTION";
    case 12: return "SPEAKER_PRESET";
    case 13: return "SPEAKER";
    case 14: return "SYNTAX";
    case 33: return "SELECT";
    case 34: return "CLICKMAP";
    case 42: return "SWITCH";
    case 26: return subCode == 1 ? "CHAIN" : "JMP";
    case 61: return subCode == 1 ? "OBJ_OUT" : subCode == 2 ? "OBJ_MOV" : "OBJ_IN";
    default: break;
  }
  for (int i = 0; i < kCommandCount; ++i) {
    if (kCommandTable[i].opcode == kind) {
      static thread_local char name[16];
      std::string_view n = kCommandTable[i].name;
      while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
      size_t len = n.copy(name, sizeof name - 1);
      name[len] = 0;
      return name;
    }
  }
  return nullptr;
}

const char* RecordLayout(int kind) {
  switch (kind) {
    case 0: case 3: case 4: case 5: return "";
    case 1: case 2: case 13: case 14: return "s";
    case 6: return "x";
    case 7: case 12: return "b";
    case 8: case 9: return "bu";
    case 10: return "sx";
    case 16: case 17: case 56: return "es";
    case 18: return "e#*s";
    case 19: case 79: return "e";
    case 20: case 21: case 27: case 28: case 44: case 46: case 47: case 65: case 70:
    case 77: case 90: case 96: case 106: case 108: case 110: return "s";
    case 22: case 53: case 109: return "sb";
    case 23: case 39: case 45: case 48: case 51: case 55: case 60: case 66: case 68:
    case 69: case 74: case 88: case 92: return "b";
    case 24: case 30: case 31: case 32: case 40: case 49: case 50: case 54: case 67:
    case 72: case 78: case 83: case 84: case 89: case 107: case 113: return "";
    case 25: case 36: case 37: case 38: case 95: return "w";
    case 26: return "bs";
    case 29: case 41: return "x";
    case 33: case 52: return "v#*uu";
    case 34: return "s#*uu";
    case 42: return "#*uu";
    case 35: return "bww";
    case 43: return "b#*b";
    case 59: return "bswwb";
    case 61: return "bbwwww";
    case 71: return "bs";
    case 73: return "#*v";
    case 75: return "sbb";
    case 76: return "bwwb";
    case 80: case 81: case 82: case 85: return "bwww";
    case 86: return "ws";
    case 87: return "bsww";
    case 91: return "swwwwwwwwww";
    case 93: return "bb";
    case 94: return "bww";
    case 97: return "wb";
    case 99: return "wwww";
    case 100: return "swb";
    case 101: return "sw";
    case 102: return "bii";
    case 103: return "bss";
    case 105: return "seb";
    case 111: return "bwww";
    case 112: return "b#w*w";
    default: return nullptr;  // 57 WATCH, 104 SET_SPR, and kinds never produced
  }
}
