// save00.sav as a player's disk may hold it: any bytes, read at start-up
// through LoadGame(0) (which refuses, falls back or keeps the data); the
// file SaveGame(0) then writes must always pass its own checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/fs.h"
#include "screens/save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = FuzzTempDir("saves");
  std::error_code ec;
  std::filesystem::remove_all(dir + "/save", ec);
  kit::MakeDirectory(dir + "/save");
  gSave.directory = dir + "/save";
  // Half the input is the file, the other half its previous generation, so
  // the fall-back is read as well.
  const size_t half = size / 2;
  kit::WriteFileAtomic(GlobalFilePath(), data, half);
  kit::WriteFileAtomic(GlobalFilePath() + ".bak", data + half, size - half);
  LoadGame(0);
  if (SaveGame(0) != 0) std::abort();
  std::vector<uint8_t> written;
  if (!kit::ReadFileBytes(GlobalFilePath(), &written) || !GlobalFileValid(written.data(), written.size()))
    std::abort();
  return 0;
}
