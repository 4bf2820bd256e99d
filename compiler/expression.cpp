/*
 * Compiles expression text into a byte-token stream through a CodeWriter, and turns such a stream
 * back into readable text. EncodeExpression scans left to right and writes three kinds of token.
 * Numbers go out in the shortest of three literal forms. Variable references go out as two
 * big-endian bytes of bank base plus index. Operators go out as single token bytes, and an end
 * byte closes the stream. DescribeExpression walks the same layout: a first byte below kExprByte
 * is read as the high byte of a reference, which VarRefName maps back to a letter and index.
 */
#include "compiler/expression.h"

#include "platform/bytes.h"
#include "platform/text_codec.h"
#include "util/sub.h"

namespace {

// One letter's bank; an accepted index n becomes the reference base + n.
struct Bank {
  char letter;
  int base;
  int first, end;  // accepted indices: first <= n < end
};

// Q is a random source: Q0 would always read 0, so it is refused.
constexpr Bank kBanks[] = {
    {'V', kBankV, 0, 10000}, {'B', kBankB, 0, 30000}, {'F', kBankF, 0, 10000},
    {'E', kBankE, 0, 1000},  {'D', kBankD, 0, 1000},  {'R', kBankR, 0, 1000},
    {'S', kBankS, 0, 1000},  {'L', kBankL, 0, 100},   {'G', kBankG, 0, 100},
    {'Q', kBankQ, 1, 1901},
};

// Linear search; letters without a bank get nullptr and fall through to the operator switch, where
// they are passed over.
const Bank* FindBank(char c) {
  for (const Bank& b : kBanks)
    if (b.letter == c) return &b;
  return nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Smallest form that holds v: 200 gives kExprByte then 200, 1000 gives kExprInt16 then 0xE8 0x03,
// and 70000 gives kExprInt32 with four little-endian bytes.
void PutNumber(CodeWriter* out, int32_t v) {
  if (v >= 0 && v <= 255) {
    out->Put8(kExprByte);
    out->Put8(v);
  } else if (v >= -32768 && v <= 32767) {
    out->Put8(kExprInt16);
    out->Put16(v);
  } else {
    out->Put8(kExprInt32);
    out->Put32(v);
  }
}

const std::string& RangeMessage() {
  static const std::string text = kit::Sjis("変数範囲外 ");
  return text;
}

}  // namespace

int EncodeExpression(std::string_view text, CodeWriter* out, std::vector<std::string>* errors) {
  // Markers cut the text wherever they stand; case only matters for letters.
  size_t cut = std::min(text.find(";;"), text.find("//"));
  if (cut != std::string_view::npos) text = text.substr(0, cut);
  const size_t n = text.size();
  size_t i = 0;
  // Yields 0 past the end, so the one-character lookahead below can read beyond the last
  // character.
  auto at = [&](size_t k) -> char {
    if (k >= n) return 0;
    char c = text[k];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  };
  while (i < n) {
    char c = at(i);
    if (IsSjisLead(static_cast<unsigned char>(c))) {  // double-byte characters mean nothing here
      i += 2;
      continue;
    }
    // The stopper is not consumed; the returned position points at it.
    if (c == '@' || c == '!' || c == ')') break;
    if (IsDigit(c)) {
      uint32_t v = 0;
      while (i < n && IsDigit(at(i))) v = v * 10u + static_cast<uint32_t>(at(i++) - '0');
      PutNumber(out, static_cast<int32_t>(v));
      continue;
    }
    if (c == '$') {
      uint32_t v = 0;
      ++i;
      while (i < n && HexValue(at(i)) >= 0) v = v * 16u + static_cast<uint32_t>(HexValue(at(i++)));
      PutNumber(out, static_cast<int32_t>(v));
      continue;
    }
    if (const Bank* bank = FindBank(c)) {
      ++i;
      int index = 0, digits = 0;
      // At most five digits are taken, so "V123456" reads index 12345 and the 6 starts a new
      // number.
      while (i < n && digits < 5 && IsDigit(at(i))) {
        index = index * 10 + (at(i++) - '0');
        ++digits;
      }
      int ref;
      // For example, B5 gives 10000 + 5 = 10005, written as 0x27 0x15.
      if (index >= bank->first && index < bank->end) {
        ref = bank->base + index;
      } else {
        errors->push_back(RangeMessage() + bank->letter + std::to_string(index));
        ref = index;  // written without the base, as the rules have it
      }
      // High byte first, unlike CodeWriter::Put16.
      out->Put8((ref >> 8) & 0xFF);
      out->Put8(ref & 0xFF);
      continue;
    }
    char d = at(i + 1);
    switch (c) {
      case '+': out->Put8(kExprAdd); break;
      case '-': out->Put8(kExprSub); break;
      case '*': out->Put8(kExprMul); break;
      case '/': out->Put8(kExprDiv); break;
      case '%': out->Put8(kExprMod); break;
      case '[': out->Put8(kExprOpen); break;
      case ']': out->Put8(kExprClose); break;
      // "=>" and "=<" are accepted as ">=" and "<=".
      case '=':
        if (d == '>') { out->Put8(kExprGe); ++i; }
        else if (d == '<') { out->Put8(kExprLe); ++i; }
        else out->Put8(kExprEq);
        break;
      case '<':
        if (d == '>') { out->Put8(kExprNe); ++i; }
        else if (d == '=') { out->Put8(kExprLe); ++i; }
        else out->Put8(kExprLt);
        break;
      case '>':
        if (d == '=') { out->Put8(kExprGe); ++i; }
        else out->Put8(kExprGt);
        break;
      // A single or doubled sign gives the same logical token.
      case '&':
        if (d == '&') ++i;
        out->Put8(kExprLogAnd);
        break;
      case '|':
        if (d == '|') ++i;
        out->Put8(kExprLogOr);
        break;
      default: break;  // blanks, "(" and anything else are passed over
    }
    ++i;
  }
  out->Put8(kExprEnd);
  return static_cast<int>(i);
}

// Each bank ends where the next one starts; Q runs to 65535.
std::string VarRefName(int ref) {
  static const struct { char letter; int base, end; } kNames[] = {
      {'V', kBankV, kBankB}, {'B', kBankB, kBankF}, {'F', kBankF, kBankE}, {'E', kBankE, kBankD},
      {'D', kBankD, kBankR}, {'R', kBankR, kBankS}, {'S', kBankS, kBankL}, {'L', kBankL, kBankG},
      {'G', kBankG, kBankQ}, {'Q', kBankQ, 65536},
  };
  for (const auto& b : kNames)
    if (ref >= b.base && ref < b.end) return std::string(1, b.letter) + std::to_string(ref - b.base);
  return "#" + std::to_string(ref);
}

bool DescribeExpression(const uint8_t* p, size_t avail, size_t* used, std::string* out) {
  // Indexed by token minus kExprAdd, in the enum's order from 238 to 254.
  static const char* const kOps[] = {"+", "-", "*", "/", "&bit", "|bit", "%", "=", "<>",
                                     ">", ">=", "<", "<=", "&", "|", "[", "]"};
  size_t i = 0;
  out->clear();
  while (i < avail) {
    uint8_t t = p[i];
    if (t == kExprEnd) {
      *used = i + 1;
      return true;
    }
    if (!out->empty()) *out += ' ';
    // Any byte below kExprByte starts a two-byte reference.
    if (t < kExprByte) {
      if (i + 2 > avail) break;
      *out += VarRefName((t << 8) | p[i + 1]);
      i += 2;
    } else if (t == kExprByte) {
      if (i + 2 > avail) break;
      *out += std::to_string(p[i + 1]);
      i += 2;
    } else if (t == kExprInt16) {
      // Little-endian, sign-extended through int16_t.
      if (i + 3 > avail) break;
      *out += std::to_string(static_cast<int16_t>(p[i + 1] | (p[i + 2] << 8)));
      i += 3;
    } else if (t == kExprInt32) {
      if (i + 5 > avail) break;
      uint32_t v = Le32(p + i + 1);
      *out += std::to_string(static_cast<int32_t>(v));
      i += 5;
    } else {
      *out += kOps[t - kExprAdd];
      ++i;
    }
  }
  *used = avail;
  return false;
}
