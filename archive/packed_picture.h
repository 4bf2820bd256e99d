// PackedPicture: the engine's compressed picture format in picture and
// append archives. A 16-byte header (stage flags, packed size, size after
// the LZ stage, width, height) and up to three stages: LZ, then optional
// run-length (flag 0x40), then optional byte-lane delta (flag 0x80).
//
// Pixels here are plain buffers, rows from the top, one uint32_t per pixel
// holding the bytes B, G, R, A (0xAARRGGBB): the layout of the kit's soft
// images, so the kit side is a straight copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PixelPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

constexpr size_t kPackedHeaderSize = 16;
constexpr uint8_t kPackedRunLengthFlag = 0x40;
constexpr uint8_t kPackedDeltaFlag = 0x80;

// Decodes a PackedPicture. Returns 0, or -1 for a damaged picture (short
// header, bytes per pixel other than 4, packed data past `size`, an item
// that reads past its input or refers before the start of its output, a
// stage that ends short, sizes no input of this length could produce, or
// memory that cannot be had), or kit::kOverBudget when the header claims a
// picture beyond the picture budget (platform/budget.h); nothing is
// allocated for such a picture, and *out keeps only the size it claims.
int DecodePackedPicture(const uint8_t* data, size_t size, PixelPicture* out);

struct PackOptions {
  bool runLength = false;
  bool delta = false;
};

// Encodes pixels as a PackedPicture. Width and height must be 1..65535;
// returns an empty vector otherwise.
std::vector<uint8_t> EncodePackedPicture(const uint32_t* pixels, int width, int height, PackOptions options);

// The stages alone, for tests and benchmarks. LzDecode writes exactly
// outLength bytes into *out; -1 on a damaged stream.
int LzDecode(const uint8_t* in, size_t inSize, size_t outLength, std::vector<uint8_t>* out);
std::vector<uint8_t> LzEncode(const uint8_t* in, size_t size);
int RunLengthDecode(const uint8_t* in, size_t inSize, size_t outLength, std::vector<uint8_t>* out);
std::vector<uint8_t> RunLengthEncode(const uint8_t* in, size_t size);
void DeltaDecode(uint8_t* data, size_t size);
void DeltaEncode(uint8_t* data, size_t size);
