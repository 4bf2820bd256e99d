// A slot file as a player's disk may hold it: any bytes. The first two
// bytes choose a small thumbnail size and the rest, padded or cut to that
// size's length, is read; whatever was read must write back to a file the
// reader accepts again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "screens/save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int w = size > 0 ? data[0] % 16 : 0, h = size > 1 ? data[1] % 16 : 0;
  const uint8_t* body = size > 2 ? data + 2 : data;
  const size_t bodySize = size > 2 ? size - 2 : 0;

  // The header block alone, from whatever bytes there are.
  std::vector<uint8_t> block(kSlotHeaderBytes, 0);
  std::memcpy(block.data(), body, bodySize < block.size() ? bodySize : block.size());
  auto header = std::make_unique<SlotHeader>();
  ParseSlotHeader(block.data(), header.get());

  // A whole file: the wrong length is refused, the right one read.
  auto banks = std::make_unique<VariableBanks>();
  std::memset(banks.get(), 0, sizeof *banks);
  if (ParseSlotFile(body, bodySize, w, h, header.get(), banks.get()) && bodySize != SlotFileSize(w, h)) std::abort();
  std::vector<uint8_t> file(SlotFileSize(w, h), 0);
  std::memcpy(file.data(), body, bodySize < file.size() ? bodySize : file.size());
  if (!ParseSlotFile(file.data(), file.size(), w, h, header.get(), banks.get())) std::abort();

  std::vector<uint32_t> thumb(static_cast<size_t>(w) * h, 0);
  std::vector<uint8_t> again = BuildSlotFile(*header, thumb.data(), w, h, *banks);
  auto back = std::make_unique<VariableBanks>();
  if (!ParseSlotFile(again.data(), again.size(), w, h, header.get(), back.get())) std::abort();
  if (std::memcmp(back.get(), banks.get(), sizeof *banks) != 0) std::abort();
  return 0;
}
