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

// The one way to read game files at an offset: up to size bytes of an open
// file from offset, short reads and interruptions retried. Returns how many
// were read: size, or fewer at the end of the file or on an error.
size_t ReadAt(int fd, uint64_t offset, void* buf, size_t size);

// Reads a whole regular file (OpenRegularFile). False when it cannot be
// opened or read, or holds more than maxBytes.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, uint64_t maxBytes = UINT64_MAX);
// Reads the first `size` bytes of a regular file; false when it is shorter.
bool ReadFilePrefix(const std::string& path, size_t size, std::vector<uint8_t>* out);
// Up to size bytes from offset of a regular file (fewer at its end).
bool ReadFileRange(const std::string& path, size_t offset, size_t size, std::vector<uint8_t>* out);
// Writes to a temporary file beside the target, flushes it to disk and
// renames it over the target (then flushes the folder, so the rename itself
// survives a power loss): a crash leaves the old file or the new one, never
// half a file.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);
// Makes the folder and its parents; true when it exists afterwards.
bool MakeDirectory(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// The type number of the file system holding path (statfs f_type); false
// when it cannot be read.
bool FileSystemType(const std::string& path, int64_t* type);
// ISO 9660 and UDF: the file systems of optical discs.
constexpr int64_t kIso9660FileSystem = 0x9660;
constexpr int64_t kUdfFileSystem = 0x15013346;
// The time a regular file was last written, in nanoseconds; -1 when there
// is no such file.
int64_t FileModifiedNs(const std::string& path);

// Saves need a few whole-file operations; each is one system call, so a
// crash leaves either the state before or the state after, and each flushes
// the folder. All answer false (errno kept) when the operation failed.
bool RenameFile(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);   // false when it existed and stays
// newPath becomes a second name of existing's file (replacing newPath);
// false on file systems without hard links.
bool LinkFile(const std::string& existing, const std::string& newPath);
// The folder exists and files can be made in it (false on a read-only file
// system or without permission).
bool IsWritableDirectory(const std::string& path);
// A name in folder dir, beginning with prefix, that no file has; the empty
// file is made (so nobody else takes it) and its path returned; "" on failure.
std::string MakeUniqueFile(const std::string& dir, const std::string& prefix);
// The names in a folder (not "." and ".."); empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& dir);
std::string CurrentDirectory();

}  // namespace kit
