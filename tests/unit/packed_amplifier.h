// A PackedPicture entry whose two stages really do make width x height x 4
// bytes: the LZ stage repeats one run-length item (8192 bytes of 0) about
// 1400 times per LZ item, so a few hundred bytes claim gigabytes. Used by the
// unit tests and by the hostile-folder tool of the end-to-end tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "platform/bytes.h"
#include "archive/packed_picture.h"

inline std::vector<uint8_t> PackedAmplifier(int width, int height) {
  const uint64_t runItems = (static_cast<uint64_t>(width) * height * 4 + 8191) / 8192;
  const uint64_t stage = runItems * 3;
  std::vector<uint8_t> lz;
  size_t items = 0, control = 0;
  auto item = [&](bool backRef, std::initializer_list<uint8_t> bytes) {
    if (items % 8 == 0) {
      control = lz.size();
      lz.push_back(0);
    }
    if (backRef) lz[control] |= static_cast<uint8_t>(0x80 >> (items % 8));
    lz.insert(lz.end(), bytes);
    ++items;
  };
  item(false, {0x9F});
  item(false, {0xFF});
  item(false, {0x00});
  for (uint64_t made = 3; made < stage; made += 4096) item(true, {0xC0, 0x02, 0xFF});  // distance 3, 4096 bytes
  std::vector<uint8_t> out(16 + lz.size());
  std::memcpy(out.data() + 16, lz.data(), lz.size());
  out[2] = kPackedRunLengthFlag;
  out[3] = 4;
  PutLe32(out.data() + 4, static_cast<uint32_t>(lz.size()));
  PutLe32(out.data() + 8, static_cast<uint32_t>(stage));
  PutLe16(out.data() + 12, static_cast<uint16_t>(width));
  PutLe16(out.data() + 14, static_cast<uint16_t>(height));
  return out;
}
