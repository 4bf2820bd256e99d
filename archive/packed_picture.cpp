#include "archive/packed_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/bytes.h"
#include "platform/budget.h"

namespace {

// Items are never cut at the end of a stage: the last LZ back reference may
// write up to 4095 bytes past the stage's length and the last run-length
// literal up to 127. Buffers carry this much spare room.
constexpr size_t kLzSpare = 4096;
constexpr size_t kRunSpare = 128;

// The most output one input byte can give: a 3-byte LZ item of 4096 bytes,
// and a 3-byte run of 8192 single bytes (or 6 bytes for 8192 x 4). Lengths
// above these bounds cannot come from the input and are refused before
// anything is allocated.
bool LzLengthPlausible(size_t inSize, uint64_t outLength) {
  return outLength <= static_cast<uint64_t>(inSize) * 1366 + kLzSpare;
}
bool RunLengthPlausible(size_t inSize, uint64_t outLength) {
  return outLength <= static_cast<uint64_t>(inSize) * 5462 + kRunSpare;
}

// Repeats the `dist` bytes before out+op for `len` bytes. Each memcpy takes
// a source that ends where the destination starts, so the pattern doubles
// per step instead of being copied byte by byte.
inline void CopyBack(uint8_t* out, size_t op, size_t dist, size_t len) {
  if (dist >= len) {
    std::memcpy(out + op, out + op - dist, len);
    return;
  }
  if (dist == 1) {
    std::memset(out + op, out[op - 1], len);
    return;
  }
  const size_t src = op - dist;
  while (len > 0) {
    size_t n = std::min(len, op - src);
    std::memcpy(out + op, out + src, n);
    op += n;
    len -= n;
  }
}

// `out` has room for outLength + kLzSpare bytes.
int LzDecodeInto(const uint8_t* in, size_t inSize, uint8_t* out, size_t outLength) {
  size_t ip = 0, op = 0;
  unsigned control = 0;
  int bitsLeft = 0;
  while (op < outLength) {
    if (bitsLeft == 0) {
      if (ip >= inSize) return -1;
      control = in[ip++];
      bitsLeft = 8;
    }
    const bool item = control & 0x80;
    control <<= 1;
    --bitsLeft;
    if (ip >= inSize) return -1;
    if (!item) {
      out[op++] = in[ip++];
      continue;
    }
    const unsigned a = in[ip++];
    size_t dist, len;
    if (a < 0x80) {
      if ((a & 3) == 3) {
        len = (a >> 2) + 9;
        if (inSize - ip < len) return -1;
        std::memcpy(out + op, in + ip, len);
        ip += len;
        op += len;
        continue;
      }
      dist = (a >> 2) + 1;
      len = (a & 3) + 2;
    } else if (a < 0xC0) {
      if (ip >= inSize) return -1;
      const unsigned b = in[ip++];
      dist = (((a & 0x3F) << 4) | (b >> 4)) + 1;
      len = (b & 0x0F) + 3;
    } else {
      if (inSize - ip < 2) return -1;
      const unsigned b = in[ip], l = in[ip + 1];
      ip += 2;
      dist = (((a & 0x3F) << 8) | b) + 1;
      len = l == 0xFF ? 4096 : l == 0xFE ? 1024 : l == 0xFD ? 256 : l + 3;
    }
    if (dist > op) return -1;  // would read before the start of the picture
    CopyBack(out, op, dist, len);
    op += len;
  }
  return 0;
}

// `out` has room for outLength + kRunSpare bytes.
int RunLengthDecodeInto(const uint8_t* in, size_t inSize, uint8_t* out, size_t outLength) {
  size_t ip = 0, op = 0;
  while (op < outLength) {
    if (ip >= inSize) return -1;
    const unsigned a = in[ip++];
    if (a < 0x80) {
      const size_t n = (a & 0x7F) + 1;
      if (inSize - ip < n) return -1;
      std::memcpy(out + op, in + ip, n);
      ip += n;
      op += n;
      continue;
    }
    if (ip >= inSize) return -1;
    const unsigned b = in[ip++];
    size_t count = (((a & 0x1F) << 8) | b) + 1;
    const size_t unit = ((a >> 5) & 3) + 1;
    if (inSize - ip < unit) return -1;
    const uint8_t* pattern = in + ip;
    ip += unit;
    if (count * unit > outLength - op) count = (outLength - op) / unit;
    if (unit == 1) {
      std::memset(out + op, pattern[0], count);
      op += count;
    } else if (count > 0) {
      std::memcpy(out + op, pattern, unit);
      CopyBack(out, op + unit, unit, (count - 1) * unit);
      op += count * unit;
    }
  }
  return 0;
}

// Byte-wise addition of four lanes at once, without carries between lanes.
inline uint32_t AddLanes(uint32_t a, uint32_t b) {
  return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}
inline uint32_t SubLanes(uint32_t a, uint32_t b) {
  return ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
}

// ---------------------------------------------------------------------------
// LZ encoder: hash chains over 3-byte prefixes, greedy with one step of
// lazy evaluation.

class LzWriter {
 public:
  explicit LzWriter(std::vector<uint8_t>* out) : out_(out) {}
  void Literal(uint8_t b) {
    Flag(false);
    out_->push_back(b);
  }
  void Item(std::initializer_list<uint8_t> bytes) {
    Flag(true);
    out_->insert(out_->end(), bytes);
  }
  void ItemWithBytes(uint8_t a, const uint8_t* p, size_t n) {
    Flag(true);
    out_->push_back(a);
    out_->insert(out_->end(), p, p + n);
  }

 private:
  void Flag(bool bit) {
    if (bitsLeft_ == 0) {
      controlAt_ = out_->size();
      out_->push_back(0);
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    if (bit) (*out_)[controlAt_] |= static_cast<uint8_t>(1u << bitsLeft_);
  }
  std::vector<uint8_t>* out_;
  size_t controlAt_ = 0;
  int bitsLeft_ = 0;
};

constexpr size_t kLzWindow = 16384;
constexpr size_t kLzMaxLength = 4096;
constexpr int kHashBits = 16;
constexpr int kChainDepth = 48;

inline uint32_t Hash3(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

struct Match {
  size_t length = 0;
  size_t dist = 0;
};

// Bytes the item for a match costs, or 0 when no item can hold it.
size_t MatchCost(size_t length, size_t dist) {
  if (length >= 2 && length <= 4 && dist <= 32) return 1;
  if (length >= 3 && length <= 18 && dist <= 1024) return 2;
  if (length >= 4 && dist <= kLzWindow) return 3;
  return 0;
}

class MatchFinder {
 public:
  MatchFinder(const uint8_t* in, size_t size)
      : in_(in), size_(size), head_(size_t{1} << kHashBits, -1), prev_(kLzWindow, -1) {}

  void Insert(size_t pos) {
    if (pos + 3 > size_) return;
    const uint32_t h = Hash3(in_ + pos);
    prev_[pos % kLzWindow] = head_[h];
    head_[h] = static_cast<int64_t>(pos);
  }

  Match Find(size_t pos) const {
    Match best;
    const size_t maxLen = std::min(kLzMaxLength, size_ - pos);
    if (maxLen < 2) return best;
    // Short distances first: a 2-byte item of distance up to 32 costs one byte.
    for (size_t d = 1; d <= 32 && d <= pos; ++d) {
      size_t n = MatchLength(pos - d, pos, std::min<size_t>(maxLen, 18));
      if (n > best.length) best = {n, d};
      if (n == std::min<size_t>(maxLen, 18)) break;
    }
    if (maxLen < 3 || best.length >= maxLen) return best;
    int64_t cand = head_[Hash3(in_ + pos)];
    for (int depth = 0; depth < kChainDepth && cand >= 0; ++depth) {
      const size_t c = static_cast<size_t>(cand);
      if (c >= pos || pos - c > kLzWindow) break;
      if (in_[c + best.length] == in_[pos + best.length] || best.length < 3) {
        size_t n = MatchLength(c, pos, maxLen);
        if (n > best.length || (n == best.length && MatchCost(n, pos - c) < MatchCost(best.length, best.dist))) {
          best = {n, pos - c};
        }
        if (best.length == maxLen) break;  // also keeps in_[pos + best.length] inside the input
      }
      const int64_t next = prev_[c % kLzWindow];
      if (next >= cand) break;  // slot reused by a newer position
      cand = next;
    }
    return best;
  }

 private:
  size_t MatchLength(size_t from, size_t pos, size_t maxLen) const {
    size_t n = 0;
    while (n < maxLen && in_[from + n] == in_[pos + n]) ++n;
    return n;
  }
  const uint8_t* in_;
  size_t size_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
};

// Emits the longest item that a match of `length` at `dist` allows; returns
// the bytes it covers (0 when the match is not worth an item).
size_t EmitMatch(LzWriter& w, size_t length, size_t dist) {
  if (length >= 2 && dist <= 32 && length <= 4) {
    w.Item({static_cast<uint8_t>(((dist - 1) << 2) | (length - 2))});
    return length;
  }
  if (length >= 3 && dist <= 1024 && length <= 18) {
    const size_t d = dist - 1;
    w.Item({static_cast<uint8_t>(0x80 | (d >> 4)), static_cast<uint8_t>(((d & 0x0F) << 4) | (length - 3))});
    return length;
  }
  if (length >= 4 && dist <= kLzWindow) {
    const size_t d = dist - 1;
    size_t n;
    uint8_t l;
    if (length >= 4096) n = 4096, l = 0xFF;
    else if (length >= 1024) n = 1024, l = 0xFE;
    else if (length >= 256) n = 256, l = 0xFD;
    else n = length, l = static_cast<uint8_t>(length - 3);
    w.Item({static_cast<uint8_t>(0xC0 | (d >> 8)), static_cast<uint8_t>(d & 0xFF), l});
    return n;
  }
  if (length > 18 && dist <= 1024) return EmitMatch(w, 18, dist);
  return 0;
}

// Pending literals: runs of 9 to 40 bytes cost one item byte; what is left
// goes out as single literals.
void FlushLiterals(LzWriter& w, const uint8_t* p, size_t n) {
  while (n >= 9) {
    const size_t run = std::min<size_t>(n, 40);
    w.ItemWithBytes(static_cast<uint8_t>(((run - 9) << 2) | 3), p, run);
    p += run;
    n -= run;
  }
  for (size_t i = 0; i < n; ++i) w.Literal(p[i]);
}

}  // namespace

int LzDecode(const uint8_t* in, size_t inSize, size_t outLength, std::vector<uint8_t>* out) {
  out->clear();
  if (!LzLengthPlausible(inSize, outLength)) return -1;
  out->resize(outLength + kLzSpare);
  if (LzDecodeInto(in, inSize, out->data(), outLength) != 0) {
    out->clear();
    return -1;
  }
  out->resize(outLength);
  return 0;
}

int RunLengthDecode(const uint8_t* in, size_t inSize, size_t outLength, std::vector<uint8_t>* out) {
  out->clear();
  if (!RunLengthPlausible(inSize, outLength)) return -1;
  out->resize(outLength + kRunSpare);
  if (RunLengthDecodeInto(in, inSize, out->data(), outLength) != 0) {
    out->clear();
    return -1;
  }
  out->resize(outLength);
  return 0;
}

void DeltaDecode(uint8_t* data, size_t size) {
  uint32_t running = 0;
  size_t p = 0;
  for (; p + 4 <= size; p += 4) {
    uint32_t v;
    std::memcpy(&v, data + p, 4);
    running = AddLanes(v, running);
    std::memcpy(data + p, &running, 4);
  }
  for (size_t lane = 0; p < size; ++p, ++lane)
    data[p] = static_cast<uint8_t>(data[p] + static_cast<uint8_t>(running >> (8 * lane)));
}

void DeltaEncode(uint8_t* data, size_t size) {
  uint32_t previous = 0;
  size_t p = 0;
  for (; p + 4 <= size; p += 4) {
    uint32_t v;
    std::memcpy(&v, data + p, 4);
    const uint32_t d = SubLanes(v, previous);
    previous = v;
    std::memcpy(data + p, &d, 4);
  }
  for (size_t lane = 0; p < size; ++p, ++lane)
    data[p] = static_cast<uint8_t>(data[p] - static_cast<uint8_t>(previous >> (8 * lane)));
}

std::vector<uint8_t> LzEncode(const uint8_t* in, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 64);
  LzWriter w(&out);
  MatchFinder finder(in, size);
  size_t pos = 0, literalStart = 0;
  while (pos < size) {
    Match m = finder.Find(pos);
    size_t cost = MatchCost(std::min(m.length, kLzMaxLength), m.dist);
    if (m.length >= 19 && m.dist > 16384) cost = 0;
    if (cost != 0 && m.length < 18 && pos + 1 < size) {
      // One step of lazy matching: a clearly longer match at the next byte
      // is worth a literal.
      finder.Insert(pos);
      Match next = finder.Find(pos + 1);
      if (next.length > m.length + 1 && MatchCost(std::min(next.length, kLzMaxLength), next.dist) != 0) {
        ++pos;
        continue;
      }
      // Undo nothing: pos stays inserted, the loop below skips it.
      FlushLiterals(w, in + literalStart, pos - literalStart);
      size_t n = EmitMatch(w, m.length, m.dist);
      for (size_t i = 1; i < n; ++i) finder.Insert(pos + i);
      pos += n;
      literalStart = pos;
      continue;
    }
    if (cost != 0) {
      FlushLiterals(w, in + literalStart, pos - literalStart);
      size_t n = EmitMatch(w, m.length, m.dist);
      if (n != 0) {
        for (size_t i = 0; i < n; ++i) finder.Insert(pos + i);
        pos += n;
        literalStart = pos;
        continue;
      }
    }
    finder.Insert(pos);
    ++pos;
  }
  FlushLiterals(w, in + literalStart, pos - literalStart);
  return out;
}

std::vector<uint8_t> RunLengthEncode(const uint8_t* in, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size / 2 + 64);
  size_t pos = 0, literalStart = 0;
  auto flush = [&](size_t end) {
    while (literalStart < end) {
      const size_t n = std::min<size_t>(end - literalStart, 128);
      out.push_back(static_cast<uint8_t>(n - 1));
      out.insert(out.end(), in + literalStart, in + literalStart + n);
      literalStart += n;
    }
  };
  while (pos < size) {
    size_t bestUnit = 0, bestCount = 0;
    for (size_t unit = 1; unit <= 4; ++unit) {
      if (pos + 2 * unit > size) break;
      size_t count = 1;
      while (count < 8192 && pos + (count + 1) * unit <= size &&
             std::memcmp(in + pos, in + pos + count * unit, unit) == 0)
        ++count;
      if (count * unit > bestCount * bestUnit) bestUnit = unit, bestCount = count;
    }
    // A run item costs 2 + unit bytes; take it only when it clearly saves.
    if (bestCount >= 2 && bestCount * bestUnit >= bestUnit + 4) {
      flush(pos);
      const size_t c = bestCount - 1;
      out.push_back(static_cast<uint8_t>(0x80 | ((bestUnit - 1) << 5) | (c >> 8)));
      out.push_back(static_cast<uint8_t>(c & 0xFF));
      out.insert(out.end(), in + pos, in + pos + bestUnit);
      pos += bestCount * bestUnit;
      literalStart = pos;
    } else {
      ++pos;
    }
  }
  flush(pos);
  return out;
}

std::vector<uint8_t> EncodePackedPicture(const uint32_t* pixels, int width, int height, PackOptions options) {
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF) return {};
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::vector<uint8_t> raw(bytes);
  std::memcpy(raw.data(), pixels, bytes);
  if (options.delta) DeltaEncode(raw.data(), raw.size());
  if (options.runLength) raw = RunLengthEncode(raw.data(), raw.size());
  if (raw.size() > 0xFFFFFFFFu) return {};
  std::vector<uint8_t> packed = LzEncode(raw.data(), raw.size());
  if (packed.size() > 0xFFFFFFFFu) return {};
  std::vector<uint8_t> out(kPackedHeaderSize);
  out[2] = static_cast<uint8_t>((options.runLength ? kPackedRunLengthFlag : 0) | (options.delta ? kPackedDeltaFlag : 0));
  out[3] = 4;
  PutLe32(out.data() + 4, static_cast<uint32_t>(packed.size()));
  PutLe32(out.data() + 8, static_cast<uint32_t>(raw.size()));
  PutLe16(out.data() + 12, static_cast<uint16_t>(width));
  PutLe16(out.data() + 14, static_cast<uint16_t>(height));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

int DecodePackedPicture(const uint8_t* data, size_t size, PixelPicture* out) {
  *out = PixelPicture{};
  if (size < kPackedHeaderSize || data[3] != 4) return -1;
  const uint8_t flags = data[2];
  const size_t packedSize = Le32(data + 4);
  const size_t afterFirst = Le32(data + 8);
  const int width = Le16(data + 12), height = Le16(data + 14);
  if (packedSize > size - kPackedHeaderSize) return -1;
  // The picture budget comes before any allocation: a few hundred bytes can
  // claim 65535 x 65535 pixels, and the stages below could make them.
  if (width > 0 && height > 0 && !kit::PictureFitsBudget(width, height)) {
    out->width = width;  // the claim, for the message
    out->height = height;
    return kit::kOverBudget;
  }
  const uint8_t* packed = data + kPackedHeaderSize;
  const size_t pictureBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  const bool runLength = flags & kPackedRunLengthFlag;
  const size_t lzLength = runLength ? afterFirst : pictureBytes;
  if (!LzLengthPlausible(packedSize, lzLength)) return -1;
  if (runLength && !RunLengthPlausible(lzLength, pictureBytes)) return -1;
  // All literals, the run-length stage's input is 129/128 of its output;
  // twice that overhead is the most a picture's first stage may claim.
  if (runLength && lzLength > pictureBytes + pictureBytes / 64 + kLzSpare) return -1;

  try {
    // The last stage writes straight into the pixel buffer; its spare room
    // takes the overrun of the last item.
    const size_t spare = runLength ? kRunSpare : kLzSpare;
    std::vector<uint32_t> pixels((pictureBytes + spare + 3) / 4);
    auto* target = reinterpret_cast<uint8_t*>(pixels.data());
    if (runLength) {
      // Left uninitialised: the LZ stage writes every byte the next one reads.
      std::unique_ptr<uint8_t[]> stage(new uint8_t[lzLength + kLzSpare]);
      if (LzDecodeInto(packed, packedSize, stage.get(), lzLength) != 0) return -1;
      if (RunLengthDecodeInto(stage.get(), lzLength, target, pictureBytes) != 0) return -1;
    } else if (LzDecodeInto(packed, packedSize, target, pictureBytes) != 0) {
      return -1;
    }
    if (flags & kPackedDeltaFlag) DeltaDecode(target, pictureBytes);
    pixels.resize(pictureBytes / 4);
    out->width = width;
    out->height = height;
    out->pixels = std::move(pixels);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had makes a damaged picture, not a dead engine.
    *out = PixelPicture{};
    return -1;
  }
  return 0;
}
