// Plain file helpers on on-disk paths (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out);
// Writes to a temporary file beside the target, flushes it to disk and
// renames it over the target, so a crash never leaves half a file.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
// Makes the folder and its parents; true when it exists afterwards.
bool MakeDirectory(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

}  // namespace kit
