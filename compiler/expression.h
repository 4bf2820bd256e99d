// Expressions of assignments, conditions and choice options: the compiled
// token form, and a readable listing of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bounded byte output: writes past `limit` are dropped and remembered, so a
// caller checks `overflow` once instead of every byte.
struct CodeWriter {
  uint8_t* data = nullptr;
  int limit = 0;
  int pos = 0;
  bool overflow = false;
  void Put8(int v) {
    if (pos < limit) data[pos++] = static_cast<uint8_t>(v);
    else overflow = true;
  }
  void Put16(int v) { Put8(v & 0xFF); Put8((v >> 8) & 0xFF); }
  void Put32(int v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) Put8(static_cast<int>((u >> (8 * i)) & 0xFF));
  }
};

// Token bytes of the compiled form.
enum ExprToken : uint8_t {
  kExprByte = 235, kExprInt16 = 236, kExprInt32 = 237,
  kExprAdd = 238, kExprSub = 239, kExprMul = 240, kExprDiv = 241,
  kExprAnd = 242, kExprOr = 243, kExprMod = 244,
  kExprEq = 245, kExprNe = 246, kExprGt = 247, kExprGe = 248, kExprLt = 249, kExprLe = 250,
  kExprLogAnd = 251, kExprLogOr = 252, kExprOpen = 253, kExprClose = 254, kExprEnd = 255,
};

// V0 = V0: the condition of an option or LOOP written without one.
inline constexpr uint8_t kAlwaysTrue[6] = {0, 0, kExprEq, 0, 0, kExprEnd};

// Bank bases of VarRef.
inline constexpr int kBankV = 0, kBankB = 10000, kBankF = 40000, kBankE = 50000, kBankD = 51000,
                     kBankR = 52000, kBankS = 53000, kBankL = 54000, kBankG = 55000,
                     kBankQ = 55100;

// Appends the compiled form of `text` and its end byte; reading stops at the
// end or at the first "@", "!" or ")". Returns that stopping position.
// Range errors are appended to `errors` as Shift-JIS messages.
int EncodeExpression(std::string_view text, CodeWriter* out, std::vector<std::string>* errors);

// Readable form of a compiled expression at `p` (up to `avail` bytes);
// `*used` gets its length including the end byte. False when the bytes run
// out before the end byte.
bool DescribeExpression(const uint8_t* p, size_t avail, size_t* used, std::string* out);

// "V12", "Q5", ...; references outside every bank as "#N".
std::string VarRefName(int ref);
