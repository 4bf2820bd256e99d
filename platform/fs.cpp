/*
 * Reads and writes regular files on POSIX paths and changes their names. The readers all open
 * through OpenRegularFile, so only regular files are read; they fill their output through
 * ReadUpTo, and on failure they clear it and return false. WriteFileAtomic writes a private
 * temporary file, flushes it and renames it over the target. The name operations finish with
 * SyncFolderOf, so the changed folder entry is flushed too. No state is shared between calls.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>

namespace {

// "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename is on disk only when its folder is; failures here change nothing
// about the result (some file systems cannot flush a folder).
void SyncFolderOf(const std::string& path) {
  int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

namespace kit {

int OpenRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, so close cannot overwrite it; a failed fstat is reported as EINVAL too.
    errno = EINVAL;
    return -1;
  }
  // Regular files never block; readers may expect a plain descriptor.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int64_t FileModifiedNs(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // Example: 2 s and 500 ns give 2000000500.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

size_t ReadAt(int fd, uint64_t offset, void* buf, size_t size) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's own position alone; each retry asks for the bytes still
    // missing, at offset + done.
    ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file, and other errors stop too; the caller sees only a short count.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

namespace {

// Appends up to `want` bytes of fd to *out (fewer at the end of the file).
bool ReadUpTo(int fd, uint64_t want, std::vector<uint8_t>* out) {
  uint8_t buf[65536];
  while (out->size() < want) {
    // Example: want 100000 with 65536 already held asks for 34464.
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
  // The size is checked before any read: maxBytes 10 and an 11-byte file fail with EFBIG.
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
    // reserve or insert running out of memory becomes a plain false.
    errno = ENOMEM;
  }
  ::close(fd);
  // With maxBytes 10, up to 11 bytes are read, and an 11th byte means the file grew. UINT64_MAX is
  // not incremented, because it would wrap to 0.
  if (!ok || out->size() > maxBytes) {
    out->clear();
    return false;
  }
  return true;
}

bool ReadFileRange(const std::string& path, size_t offset, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  // What the file holds from offset on, so nothing is taken for bytes that
  // are not there.
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  const uint64_t length = ok ? static_cast<uint64_t>(st.st_size) : 0;
  // Example: length 100, offset 90, size 50 gives want 10. Offset 120 gives 0, which succeeds with
  // an empty output.
  const uint64_t want = offset < length ? std::min<uint64_t>(size, length - offset) : 0;
  try {
    if (ok && want > 0) {
      out->reserve(static_cast<size_t>(want));
      ok = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 && ReadUpTo(fd, want, out);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}

bool ReadFilePrefix(const std::string& path, size_t size, std::vector<uint8_t>* out) {
  // A short file still succeeds in ReadFileRange, so the length is checked here.
  if (ReadFileRange(path, 0, size, out) && out->size() == size) return true;
  out->clear();
  return false;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  std::string tmp = path + ".tmp-XXXXXX";
  // mkstemp fills in the XXXXXX in place, through the string's writable buffer.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  bool ok = true;
  // write may take fewer bytes than asked; p and left advance by what it took.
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
  // Some write errors are reported only by close, so its result counts.
  if (::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  // On any failure the temporary name goes, and the target keeps its old contents.
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}

bool MakeDirectory(const std::string& path) {
  std::error_code ec;
  // The error is ignored; IsDirectory decides, so a folder that already existed counts as made.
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

bool FileSystemType(const std::string& path, int64_t* type) {
  struct statfs fs{};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  *type = static_cast<int64_t>(fs.f_type);
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolderOf(to);
  return true;
}

bool RemoveFile(const std::string& path) {
  // A file that was already missing counts as removed, and nothing is synced.
  if (::unlink(path.c_str()) != 0) return errno == ENOENT;
  SyncFolderOf(path);
  return true;
}

bool LinkFile(const std::string& existing, const std::string& newPath) {
  // link() will not replace a name: link beside it, then rename over it.
  std::string tmp = newPath + ".lnk-XXXXXX";
  // mkstemp only finds a free name; the empty file is removed because link() needs the name to be
  // absent.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(tmp.c_str());
  if (::link(existing.c_str(), tmp.c_str()) != 0) return false;
  const bool renamed = std::rename(tmp.c_str(), newPath.c_str()) == 0;
  // Saved before unlink can overwrite it.
  const int e = errno;
  // rename() between two names of one file succeeds and does nothing: the
  // extra name must still go.
  ::unlink(tmp.c_str());
  if (!renamed) {
    errno = e;
    return false;
  }
  SyncFolderOf(newPath);
  return true;
}

bool IsWritableDirectory(const std::string& path) {
  return IsDirectory(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::string MakeUniqueFile(const std::string& dir, const std::string& prefix) {
  // The empty file stays on disk under the returned name.
  std::string tmpl = dir + "/" + prefix + "XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::string();
  ::close(fd);
  return tmpl;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // Iteration stops at the first error and keeps the names gathered so far.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

std::string CurrentDirectory() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  // An error gives the empty string.
  return ec ? std::string() : dir;
}

}  // namespace kit
