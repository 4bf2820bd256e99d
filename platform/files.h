// The file layer. Game paths use "\" (or "/") between folders and are
// matched without regard to ASCII letter case, as the games were made on
// case-blind file systems. Paths are Shift-JIS game texts; on disk names are
// UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Finds an existing file or folder for a game path relative to the current
// directory (or absolute). Returns the on-disk path, or "" when none.
std::string ResolveGamePath(const std::string& gamePath);
bool GameFileExists(const std::string& gamePath);
// Reads a whole file found by ResolveGamePath.
bool ReadGameFile(const std::string& gamePath, std::vector<uint8_t>* out);

}  // namespace kit
