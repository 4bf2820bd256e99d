// The folder-archive reader and decoder on arbitrary bytes: open, list,
// look paths up and read every file.
#include <cstddef>
#include <cstdint>

#include <vector>

#include "platform/folder_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kit::FolderArchive archive;
  if (kit::OpenFolderArchiveMemory(data, size, &archive) != 0) {
    // Still exercise the block decoder on the raw bytes.
    std::vector<uint8_t> out;
    if (size >= 4) kit::FolderDecompress(data, size, data[0] | (data[1] << 8), &out);
    return 0;
  }
  std::vector<kit::FolderListing> list;
  kit::ListFolderArchive(archive, &list);
  std::vector<uint8_t> out;
  for (const kit::FolderListing& f : list) kit::ReadFolderArchiveFile(archive, f.file, &out);
  for (const char* path : {"A001.ogg", "sub\\b.png", "sub\\..\\A001.ogg", "..\\x", "sub\\deep\\c.txt"}) {
    kit::FolderFile f;
    if (kit::FindFolderArchiveFile(archive, path, &f) == 0) kit::ReadFolderArchiveFile(archive, f, &out);
  }
  return 0;
}
