// JPEG and PNG decoding into plain pixel buffers (libjpeg, libpng), and the
// PNG and 32-bit BMP writers used by the tools and the debug picture dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/packed_picture.h"

// 0, -1 for damaged data, or kit::kOverBudget for a picture whose header
// claims more than the picture budget (platform/budget.h), refused before
// its pixels are allocated (*out then holds only the size it claims). JPEG pictures come out opaque (alpha 255).
int DecodeJpegPicture(const uint8_t* data, size_t size, PixelPicture* out);
// Straight (not premultiplied) alpha, as the PNG holds it.
int DecodePngPicture(const uint8_t* data, size_t size, PixelPicture* out);
// PNG with alpha. 0 or -1.
int EncodePngPicture(const PixelPicture& picture, std::vector<uint8_t>* out);
// A 32-bit bottom-up BMP (BITMAPFILEHEADER + BITMAPINFOHEADER).
std::vector<uint8_t> EncodeBmpPicture(const PixelPicture& picture);
