#include "archive/picture_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "platform/bytes.h"
#include "platform/budget.h"
#include "platform/kit.h"

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

// A progressive JPEG may hold any number of scans, each a full pass over the
// picture; real encoders write about ten. Thousands of tiny scans in a small
// file would keep the decoder busy for minutes.
constexpr int kMaxJpegScans = 256;

void JpegProgress(j_common_ptr info) {
  if (info->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > kMaxJpegScans) std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
  }
}

}  // namespace

int DecodeJpegPicture(const uint8_t* data, size_t size, PixelPicture* out) {
  *out = PixelPicture{};
  if (size == 0) return -1;
  jpeg_decompress_struct info;
  JpegError err;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegProgress;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  // Everything setjmp may return to lives in `out` or the libjpeg structs.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    *out = PixelPicture{};
    return -1;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  // The decoder's own buffers (a progressive picture keeps all of its
  // coefficients) stay within the budget as well.
  info.mem->max_memory_to_use = static_cast<long>(kit::kMaxPictureBytes * 2);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  // The size is known from the header: the budget comes before the decoder
  // allocates anything for the picture.
  if (!kit::PictureFitsBudget(info.image_width, info.image_height)) {
    out->width = static_cast<int>(std::min<JDIMENSION>(info.image_width, 0x7FFFFFFF));
    out->height = static_cast<int>(std::min<JDIMENSION>(info.image_height, 0x7FFFFFFF));
    jpeg_destroy_decompress(&info);
    return kit::kOverBudget;
  }
  info.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  if (!kit::PictureFitsBudget(info.output_width, info.output_height) || info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  try {
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    *out = PixelPicture{};
    return -1;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out->pixels.data() + static_cast<size_t>(info.output_scanline) * out->width);
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  for (uint32_t& p : out->pixels) p |= 0xFF000000u;
  return 0;
}

int DecodePngPicture(const uint8_t* data, size_t size, PixelPicture* out) {
  *out = PixelPicture{};
  const int r = kit::DecodePngWithinBudget(data, size, &out->pixels, &out->width, &out->height);
  if (r == 0) return 0;
  if (r != kit::kOverBudget) *out = PixelPicture{};
  return r;  // over budget: the header's size stays for the report
}

int EncodePngPicture(const PixelPicture& picture, std::vector<uint8_t>* out) {
  out->clear();
  if (picture.pixels.size() != static_cast<size_t>(std::max(picture.width, 0)) * std::max(picture.height, 0))
    return -1;
  return kit::EncodePng(picture.pixels.data(), picture.width, picture.height, true, out) ? 0 : -1;
}

std::vector<uint8_t> EncodeBmpPicture(const PixelPicture& picture) {
  const size_t rowBytes = static_cast<size_t>(picture.width) * 4;
  const size_t imageBytes = rowBytes * picture.height;
  std::vector<uint8_t> out(54 + imageBytes);
  uint8_t* h = out.data();
  h[0] = 'B';
  h[1] = 'M';
  PutLe32(h + 2, static_cast<uint32_t>(out.size()));
  PutLe32(h + 10, 54);
  PutLe32(h + 14, 40);
  PutLe32(h + 18, static_cast<uint32_t>(picture.width));
  PutLe32(h + 22, static_cast<uint32_t>(picture.height));  // positive: rows bottom-up
  PutLe16(h + 26, 1);
  PutLe16(h + 28, 32);
  PutLe32(h + 34, static_cast<uint32_t>(imageBytes));
  PutLe32(h + 38, 2835);  // 72 dpi
  PutLe32(h + 42, 2835);
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(h + 54 + static_cast<size_t>(picture.height - 1 - y) * rowBytes,
                picture.pixels.data() + static_cast<size_t>(y) * picture.width, rowBytes);
  return out;
}
