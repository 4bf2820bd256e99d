#include "platform/system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pwd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/fs.h"
#include "platform/settings_store.h"

extern char** environ;

namespace kit {
namespace {

int gLockFd = -1;
std::string gTempDir;

}  // namespace

bool AcquireInstanceLock(const std::string& name) {
  if (gLockFd >= 0) return true;
  std::string dir = ConfigDir();
  MakeDirectory(dir);
  std::string path = dir + "/" + name;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A lock file we cannot even open must not keep the game from starting.
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  gLockFd = fd;
  return true;
}

void ReleaseInstanceLock() {
  if (gLockFd < 0) return;
  ::flock(gLockFd, LOCK_UN);
  ::close(gLockFd);
  gLockFd = -1;
}

std::string TempDirectory() {
  if (!gTempDir.empty()) return gTempDir;
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = base && *base ? base : "/tmp";
  if (tmpl.back() != '/') tmpl += '/';
  tmpl += "tavo-XXXXXX";
  // mkdtemp makes a fresh private (0700) folder, so extracted media never
  // land on predictable names that another user could have prepared.
  if (::mkdtemp(tmpl.data()) == nullptr) return std::string();
  gTempDir = tmpl + "/";
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RemoveTempDirectory);
  }
  return gTempDir;
}

void RemoveTempDirectory() {
  if (gTempDir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(gTempDir, ec);
  gTempDir.clear();
}

int OpenDocument(const std::string& utf8Target) {
  // xdg-open takes no "--": a target that looks like an option is refused
  // rather than passed where it could change what the program does.
  if (utf8Target.empty() || utf8Target[0] == '-') return -1;
  static std::vector<pid_t> children;
  for (auto it = children.begin(); it != children.end();) {
    int status;
    it = ::waitpid(*it, &status, WNOHANG) != 0 ? children.erase(it) : it + 1;
  }
  const char* argv[] = {"xdg-open", utf8Target.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
  children.push_back(pid);  // reaped on a later call; xdg-open ends quickly
  return 0;
}

int GetLocalDateTime(LocalDateTime* out) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return -1;
  out->year = local.tm_year + 1900;
  out->month = local.tm_mon + 1;
  out->day = local.tm_mday;
  out->hour = local.tm_hour;
  out->minute = local.tm_min;
  out->second = local.tm_sec;
  return 0;
}

std::string DataHomeDir() {
  // XDG asks to ignore relative values.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/tavo";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.local/share/tavo";
}

}  // namespace kit
