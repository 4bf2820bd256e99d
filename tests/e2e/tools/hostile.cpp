// Writes small hostile game files for the end-to-end tests: a few bytes that
// claim huge pictures or entries.
//   tavo_hostile packed W H NAME OUT.tvo     picture archive: NAME a PackedPicture of
//                                            W x H whose stages really make that many bytes
//   tavo_hostile jpeg W H NAME OUT.tvo       JPEG archive: NAME a progressive JPEG of
//                                            8 x 8 pixels whose header claims W x H
//   tavo_hostile png W H OUT.png             a PNG whose header claims W x H (8 x 8 of data)
//   tavo_hostile folder SIZE NAME OUT.tvo    folder archive: NAME compressed, claiming SIZE
//                                            bytes decoded, its block just long enough
//                                            to look plausible
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "tests/unit/packed_amplifier.h"

#include "platform/bytes.h"
#include "archive/container.h"
#include "archive/packed_picture.h"
#include "platform/fs.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tavo_hostile packed W H NAME OUT.tvo | jpeg W H NAME OUT.tvo | png W H OUT.png |\n"
               "                    folder SIZE NAME OUT.tvo\n");
  return 2;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (kit::WriteFileAtomic(path, bytes.data(), bytes.size())) return true;
  std::fprintf(stderr, "tavo_hostile: cannot write %s\n", path.c_str());
  return false;
}

int Container(ContainerKind kind, const std::string& name, std::vector<uint8_t> data, const std::string& out) {
  ContainerInput e;
  e.name = name;
  e.data = std::move(data);
  std::string error;
  if (WriteContainerFile(out, {kind, false, 0}, {e}, &error) != 0) {
    std::fprintf(stderr, "tavo_hostile: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// A real progressive 8 x 8 grey JPEG with W x H written into its frame header.
std::vector<uint8_t> Jpeg(int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  uint8_t row[8] = {0, 32, 64, 96, 128, 160, 192, 224};
  for (int y = 0; y < 8; ++y) {
    JSAMPROW r = row;
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  // The frame header (SOF2 for progressive): FF C2, length, precision, height, width.
  for (size_t i = 0; i + 9 < out.size(); ++i) {
    if (out[i] == 0xFF && (out[i + 1] == 0xC0 || out[i + 1] == 0xC2)) {
      out[i + 5] = static_cast<uint8_t>(height >> 8);
      out[i + 6] = static_cast<uint8_t>(height);
      out[i + 7] = static_cast<uint8_t>(width >> 8);
      out[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return out;
}

void Chunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data) {
  const size_t at = png->size();
  png->resize(at + 4);
  png->at(at) = static_cast<uint8_t>(data.size() >> 24);
  png->at(at + 1) = static_cast<uint8_t>(data.size() >> 16);
  png->at(at + 2) = static_cast<uint8_t>(data.size() >> 8);
  png->at(at + 3) = static_cast<uint8_t>(data.size());
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  for (int s = 24; s >= 0; s -= 8) png->push_back(static_cast<uint8_t>(crc >> s));
}

// An RGBA PNG whose IHDR claims W x H; its data is 8 rows of 8 pixels.
std::vector<uint8_t> Png(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr(13);
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // RGBA
  Chunk(&png, "IHDR", ihdr);
  std::vector<uint8_t> raw(8 * (1 + 8 * 4), 0x80);
  for (int y = 0; y < 8; ++y) raw[y * 33] = 0;  // filter none
  uLongf packedSize = compressBound(raw.size());
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, raw.data(), raw.size());
  packed.resize(packedSize);
  Chunk(&png, "IDAT", packed);
  Chunk(&png, "IEND", {});
  return png;
}

void Put64(std::vector<uint8_t>* v, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) (*v)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A version-6 folder archive, written without a cipher (the reader's
// second key is all zeros), holding one compressed file at the root.
std::vector<uint8_t> Folder(uint64_t claimed, const std::string& name) {
  // The block: 9-byte header, then plain literal bytes; one item decodes to
  // at most 8195 bytes, so the block is as long as such a claim needs.
  const uint64_t items = claimed / 8195 + 16;
  std::vector<uint8_t> block(9 + items, 'A');
  PutLe32(block.data(), static_cast<uint32_t>(claimed));
  PutLe32(block.data() + 4, static_cast<uint32_t>(block.size()));
  block[8] = 0xFF;  // the escape byte, never used

  // Name table: the root (empty name), then the file.
  std::vector<uint8_t> names;
  auto addName = [&](const std::string& n) {
    std::string form;
    uint16_t parity = 0;
    for (char ch : n) {
      const auto c = static_cast<unsigned char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
      form.push_back(static_cast<char>(c));
      parity = static_cast<uint16_t>(parity + c);
    }
    form.resize((form.size() + 4) / 4 * 4, '\0');
    std::string written = n;
    written.resize(form.size(), '\0');
    const size_t at = names.size();
    names.resize(at + 4);
    names[at] = static_cast<uint8_t>(form.size() / 4);
    names[at + 1] = static_cast<uint8_t>(form.size() / 4 >> 8);
    names[at + 2] = static_cast<uint8_t>(parity);
    names[at + 3] = static_cast<uint8_t>(parity >> 8);
    names.insert(names.end(), form.begin(), form.end());
    names.insert(names.end(), written.begin(), written.end());
    return at;
  };
  const size_t rootName = addName("");
  const size_t fileName = addName(name);
  while (names.size() % 8) names.push_back(0);

  std::vector<uint8_t> files(2 * 64, 0);
  Put64(&files, 0, rootName);
  Put64(&files, 8, 0x10);
  Put64(&files, 40, 0);                // the root's directory entry
  Put64(&files, 56, ~uint64_t{0});
  Put64(&files, 64 + 0, fileName);
  Put64(&files, 64 + 8, 0x20);
  Put64(&files, 64 + 40, 0);           // data offset
  Put64(&files, 64 + 48, claimed);     // decoded size
  Put64(&files, 64 + 56, block.size());
  std::vector<uint8_t> dirs(32, 0);
  Put64(&dirs, 0, 0);
  Put64(&dirs, 8, ~uint64_t{0});
  Put64(&dirs, 16, 1);
  Put64(&dirs, 24, 64);

  std::vector<uint8_t> table = names;
  table.insert(table.end(), files.begin(), files.end());
  table.insert(table.end(), dirs.begin(), dirs.end());
  std::vector<uint8_t> out(48, 0);
  out[0] = 'D';
  out[1] = 'X';
  out[2] = 6;
  PutLe32(out.data() + 4, static_cast<uint32_t>(table.size()));
  Put64(&out, 8, 48);
  Put64(&out, 16, 48 + block.size());
  Put64(&out, 24, names.size());
  Put64(&out, 32, names.size() + files.size());
  Put64(&out, 40, 932);
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string what = argv[1];
  if ((what == "packed" || what == "jpeg") && argc == 6) {
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return Usage();
    if (what == "packed") return Container(ContainerKind::Picture, argv[4], PackedAmplifier(w, h), argv[5]);
    return Container(ContainerKind::Jpeg, argv[4], Jpeg(w, h), argv[5]);
  }
  if (what == "png" && argc == 5) {
    return Write(argv[4], Png(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)),
                              static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10))))
               ? 0
               : 1;
  }
  if (what == "folder" && argc == 5) {
    const uint64_t claimed = std::strtoull(argv[2], nullptr, 10);
    if (claimed == 0 || claimed > 0xFFFFFFFFull) return Usage();
    return Write(argv[4], Folder(claimed, argv[3])) ? 0 : 1;
  }
  return Usage();
}
