/*
 * Checks a picture's sides and pixel count against the shared budget, and words the message shown
 * when a picture does not fit.
 */
#include "platform/budget.h"

namespace kit {

bool PictureFitsBudget(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
  // Both sides are at most kMaxPictureSide here, so this product cannot overflow.
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxPicturePixels;
}

std::string PictureBudgetText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels, beyond the limit of " +
         std::to_string(kMaxPictureSide) + " per side and " + std::to_string(kMaxPictureBytes >> 20) + " MiB";
}

}  // namespace kit
