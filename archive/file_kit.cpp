// The kit side of the archive set: decoded pixels become kit soft images.
// Kept apart from file.cpp so that the lookups and codecs build and test
// without the kit's image store.
#include "archive/file.h"
#include "platform/kit.h"

#include <cstring>

namespace {

int ToSoftImage(const PixelPicture& picture) {
  const int image = kit::CreateSoftImage(picture.width, picture.height);
  if (image < 0) return -1;
  uint32_t* pixels = kit::SoftImagePixels(image);
  if (!pixels) {
    kit::DeleteSoftImage(image);
    return -1;
  }
  std::memcpy(pixels, picture.pixels.data(), picture.pixels.size() * 4);
  return image;
}

}  // namespace

int LoadImage(const std::string& name) {
  PixelPicture picture;
  if (LoadPicturePixels(name, &picture) != 0) return -1;
  return ToSoftImage(picture);
}

int LoadImageQuiet(const std::string& name) { return LoadImage(name); }

int LoadPngPicture(const std::string& path) {
  PixelPicture picture;
  if (LoadPngPixels(path, &picture) != 0) return -1;
  return ToSoftImage(picture);
}

int SavePictureAsBmp(const std::string& path, int softImage) {
  int width = 0, height = 0;
  const uint32_t* pixels = kit::SoftImagePixels(softImage);
  if (!pixels || kit::GetSoftImageSize(softImage, &width, &height) != 0) return -1;
  PixelPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  return SavePixelsAsBmp(path, picture);
}
