// PNG pictures of the picture folders on arbitrary bytes, through both
// decoders (the archive's and the kit's): decoded within the picture
// budget, or refused.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/picture_codec.h"
#include "platform/budget.h"
#include "platform/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelPicture picture;
  const int r = DecodePngPicture(data, size, &picture);
  if (r == 0 && (!kit::PictureFitsBudget(picture.width, picture.height) ||
                 picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height))
    __builtin_trap();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  if (kit::DecodePng(data, size, &pixels, &w, &h)) {
    if (r != 0 || w != picture.width || h != picture.height || pixels != picture.pixels) __builtin_trap();
  }
  return 0;
}
