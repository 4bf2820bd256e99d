// PNG through libpng's simplified API: it keeps its error longjmps inside
// libpng's own frames, so nothing unwinds through ours.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/budget.h"
#include "platform/fs.h"
#include "platform/kit.h"

namespace kit {

namespace {

// The picture budget comes before the pixels are allocated, so a hostile
// header cannot ask for gigabytes.
int FinishRead(png_image* image, std::vector<uint32_t>* pixels, int* width, int* height) {
  // The size is still reported, clamped to the int range, so the caller can say how large the
  // refused picture is; the image is freed here because no finish_read follows.
  if (!PictureFitsBudget(image->width, image->height)) {
    *width = static_cast<int>(std::min<png_uint_32>(image->width, 0x7FFFFFFF));
    *height = static_cast<int>(std::min<png_uint_32>(image->height, 0x7FFFFFFF));
    png_image_free(image);
    return kOverBudget;
  }
  // Each output uint32 receives its four bytes in the order B, G, R, A, whatever the file's own
  // colour type.
  image->format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> out;
  try {
    // A picture inside the budget can still fail to allocate; the bad_alloc becomes -1 and the
    // png_image is freed.
    out.resize(static_cast<size_t>(image->width) * image->height);
  } catch (const std::bad_alloc&) {
    png_image_free(image);
    return -1;
  }
  // Rows are packed at width*4 bytes with no padding; no background colour and no colormap are
  // passed.
  if (!png_image_finish_read(image, nullptr, out.data(), static_cast<png_int_32>(image->width * 4), nullptr)) {
    png_image_free(image);
    return -1;
  }
  *width = static_cast<int>(image->width);
  *height = static_cast<int>(image->height);
  // The caller's vector is only replaced on success; on any failure it keeps its old contents.
  pixels->swap(out);
  return 0;
}

}  // namespace

int DecodePngWithinBudget(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width, int* height) {
  // Eight bytes is the PNG signature, so anything shorter cannot be a PNG.
  if (!data || size < 8) return -1;
  png_image image;
  // The simplified API needs the structure zeroed before the version is set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return -1;
  return FinishRead(&image, pixels, width, height);
}

// Over budget and broken both become false here; width and height are written only on success.
bool DecodePng(const uint8_t* data, size_t size, std::vector<uint32_t>* pixels, int* width, int* height) {
  int w = 0, h = 0;
  if (DecodePngWithinBudget(data, size, pixels, &w, &h) != 0) return false;
  *width = w;
  *height = h;
  return true;
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes)) return false;
  return DecodePng(bytes.data(), bytes.size(), pixels, width, height);
}

bool EncodePng(const uint32_t* pixels, int width, int height, bool withAlpha, std::vector<uint8_t>* out) {
  out->clear();
  if (!pixels || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_BGRA;
  const void* rows = pixels;
  png_int_32 stride = width * 4;
  std::vector<uint8_t> bgr;
  if (!withAlpha) {
    // Without alpha the file is RGB; libpng reads 3-byte pixels for it.
    image.format = PNG_FORMAT_BGR;
    // Three bytes are kept of every four: a 2x1 picture's 8 input bytes become 6, and each pixel's
    // fourth byte is dropped.
    bgr.resize(static_cast<size_t>(width) * height * 3);
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
      std::memcpy(&bgr[i * 3], src + i * 4, 3);
    }
    rows = bgr.data();
    stride = width * 3;
  }
  png_alloc_size_t size = 0;
  // With a null buffer this call only measures the encoded size; the second call writes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rows, stride, nullptr)) return false;
  out->resize(size);
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, rows, stride, nullptr)) {
    out->clear();
    return false;
  }
  // The second call may report fewer bytes than the first, so the vector is trimmed to the bytes
  // actually written.
  out->resize(size);
  return true;
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, bool withAlpha) {
  std::vector<uint8_t> out;
  if (!EncodePng(pixels, width, height, withAlpha, &out)) return false;
  return WriteFileAtomic(path, out.data(), out.size());
}

bool SaveScreenshot(const std::string& path) {
  // Screenshots are saved as RGB, with the back buffer's fourth byte dropped.
  return WritePng(path, BackBufferPixels(), BackBufferWidth(), BackBufferHeight(), false);
}

}  // namespace kit
