#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>

namespace kit {

int OpenRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // Regular files never block; readers may expect a plain descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

namespace {

// Appends up to `want` bytes of fd to *out (fewer at the end of the file).
bool ReadUpTo(int fd, uint64_t want, std::vector<uint8_t>* out) {
  uint8_t buf[65536];
  while (out->size() < want) {
    const size_t ask = static_cast<size_t>(std::min<uint64_t>(sizeof buf, want - out->size()));
    ssize_t n = ::read(fd, buf, ask);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  return true;
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out, uint64_t maxBytes) {
  out->clear();
  int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    errno = EFBIG;
    return false;
  }
  bool ok = false;
  try {
    out->reserve(static_cast<size_t>(st.st_size));
    // One byte past the limit tells a file that grew while read.
    ok = ReadUpTo(fd, maxBytes == UINT64_MAX ? maxBytes : maxBytes + 1, out);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  }
  ::close(fd);
  if (!ok || out->size() > maxBytes) {
    out->clear();
    return false;
  }
  return true;
}

bool ReadFilePrefix(const std::string& path, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size;
  try {
    if (ok) {
      out->reserve(size);
      ok = ReadUpTo(fd, size, out) && out->size() == size;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // mkstemp makes the file private; settings and saves are ordinary files.
  if (ok) ok = ::fchmod(fd, 0644) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool MakeDirectory(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return IsDirectory(path);
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace kit
