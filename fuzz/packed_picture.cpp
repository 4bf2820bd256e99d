// The PackedPicture decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "archive/packed_picture.h"

// Only a successful decode (0) is checked: its pixel vector must hold exactly width times height
// entries; refusals pass unchecked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelPicture picture;
  if (DecodePackedPicture(data, size, &picture) == 0 &&
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
    __builtin_trap();
  return 0;
}
