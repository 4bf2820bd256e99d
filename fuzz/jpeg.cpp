// JPEG entries of tv_jpg.tvo on arbitrary bytes: decoded within the picture
// budget, or refused.
#include <cstddef>
#include <cstdint>

#include "archive/picture_codec.h"
#include "platform/budget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PixelPicture picture;
  const int r = DecodeJpegPicture(data, size, &picture);
  if (r == 0 && (!kit::PictureFitsBudget(picture.width, picture.height) ||
                 picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height))
    __builtin_trap();
  if (r != 0 && !picture.pixels.empty()) __builtin_trap();
  return 0;
}
