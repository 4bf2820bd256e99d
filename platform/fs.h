// Plain file helpers on on-disk paths (UTF-8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// Opens a file for reading only when it is a regular file. The open does not
// block (O_NONBLOCK, cleared again afterwards), so a FIFO or a device put in
// a game folder in place of a file is refused instead of hanging the
// engine; fstat then decides. Returns the descriptor (close-on-exec) or -1,
// with errno set (EINVAL for anything but a regular file).
int OpenRegularFile(const std::string& path);

// Reads a whole regular file (OpenRegularFile). False when it cannot be
// opened or read, or holds more than maxBytes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, uint64_t maxBytes = UINT64_MAX);
// Reads the first `size` bytes of a regular file; false when it is shorter.
bool ReadFilePrefix(const std::string& path, size_t size, std::vector<uint8_t>* out);
// Writes to a temporary file beside the target, flushes it to disk and
// renames it over the target, so a crash never leaves half a file.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
// Makes the folder and its parents; true when it exists afterwards.
bool MakeDirectory(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

}  // namespace kit
