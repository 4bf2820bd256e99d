#include "platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pwd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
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
std::string gLockPath;
std::string gTempDir;

// What the signal handler needs, kept in plain storage: it may only make
// system calls.
int gTempDirFd = -1;        // the temporary directory, open while it exists
int gTempOwnerFd = -1;      // ".owner" inside it, locked while we run
char gTempDirPath[4096];    // its path, without the final "/"
volatile sig_atomic_t gQuitSignal = 0;
volatile sig_atomic_t gHandledSignals = 0;  // bit i: kQuitSignals[i] is ours

constexpr const char* kOwnerFile = ".owner";
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr unsigned kQuitGraceSeconds = 3;

// The kernel's directory record (getdents64).
struct DirRecord {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Removes everything in the folder open as dirFd (files, and folders that
// are empty after their own turn), then the folder at `path`. Uses system
// calls only, so the signal handler can call it; links are removed, never
// followed.
void EmptyAndRemove(int dirFd, const char* path, int depth = 0) {
  alignas(8) char buf[4096];
  for (int pass = 0; pass < 64; ++pass) {
    ::lseek(dirFd, 0, SEEK_SET);
    bool removed = false, any = false;
    for (;;) {
      const long n = ::syscall(SYS_getdents64, dirFd, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        const auto* d = reinterpret_cast<const DirRecord*>(buf + off);
        off += d->reclen;
        const char* name = d->name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        any = true;
        if (::unlinkat(dirFd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (depth < 8) {
          const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) {
            EmptyAndRemove(sub, nullptr, depth + 1);
            ::close(sub);
          }
        }
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0) removed = true;
      }
    }
    if (!any || !removed) break;
  }
  if (path) ::rmdir(path);
}

void OnQuitSignal(int sig) {
  const int savedErrno = errno;
  if (gTempDirFd >= 0) EmptyAndRemove(gTempDirFd, gTempDirPath);
  gQuitSignal = sig;
  // From here a second signal ends the process, and so does the alarm when
  // the engine cannot get to quitting.
  for (int i = 0; i < 3; ++i)
    if (gHandledSignals & (1 << i)) ::signal(kQuitSignals[i], SIG_DFL);
  ::alarm(kQuitGraceSeconds);
  errno = savedErrno;
}

// FNV-1a of the config dir's path: one runtime lock per settings store.
std::string PathHash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

std::string TempBase() {
  const char* base = std::getenv("TMPDIR");
  std::string dir = base && *base ? base : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

bool AcquireInstanceLock(const std::string& name) {
  if (gLockFd >= 0) return true;
  const std::string dir = ConfigDir();
  std::string path = dir + "/" + name;
  int fd = IsDirectory(dir) ? OpenLockFile(path) : -1;
  if (fd < 0) {
    // No settings folder: the lock goes to the runtime folder, so two
    // engines on one settings store still cannot run side by side.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
      path = std::string(runtime) + "/tavo-" + PathHash(dir) + ".lock";
      fd = OpenLockFile(path);
      if (fd >= 0)
        std::fprintf(stderr, "tavo: the settings folder %s cannot be made; the single-instance lock is %s\n",
                     dir.c_str(), path.c_str());
    }
  }
  if (fd < 0) {
    std::fprintf(stderr,
                 "tavo: no single-instance lock: neither the settings folder %s nor $XDG_RUNTIME_DIR can hold "
                 "one; another copy of the engine could run beside this one\n",
                 dir.c_str());
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  gLockFd = fd;
  gLockPath = path;
  return true;
}

void ReleaseInstanceLock() {
  if (gLockFd < 0) return;
  ::flock(gLockFd, LOCK_UN);
  ::close(gLockFd);
  gLockFd = -1;
  gLockPath.clear();
}

std::string InstanceLockPath() { return gLockPath; }

std::string TempDirectory() {
  if (!gTempDir.empty()) return gTempDir;
  std::string tmpl = TempBase() + "/tavo-XXXXXX";
  // mkdtemp makes a fresh private (0700) folder, so extracted media never
  // land on predictable names that another user could have prepared.
  if (::mkdtemp(tmpl.data()) == nullptr) return std::string();
  const int dirFd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int ownerFd = dirFd < 0 ? -1 : ::openat(dirFd, kOwnerFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (ownerFd < 0 || ::flock(ownerFd, LOCK_EX | LOCK_NB) != 0 || tmpl.size() >= sizeof gTempDirPath) {
    if (ownerFd >= 0) ::close(ownerFd);
    if (dirFd >= 0) {
      EmptyAndRemove(dirFd, tmpl.c_str());
      ::close(dirFd);
    }
    return std::string();
  }
  std::snprintf(gTempDirPath, sizeof gTempDirPath, "%s", tmpl.c_str());
  gTempOwnerFd = ownerFd;
  gTempDirFd = dirFd;  // last: from here on the handler may remove it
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
  const int dirFd = gTempDirFd;
  gTempDirFd = -1;
  if (dirFd >= 0) {
    EmptyAndRemove(dirFd, gTempDirPath);
    ::close(dirFd);
  }
  if (gTempOwnerFd >= 0) ::close(gTempOwnerFd);
  gTempOwnerFd = -1;
  gTempDir.clear();
}

int RemoveStaleTempDirectories() {
  const std::string base = TempBase();
  const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return 0;
  DIR* d = ::fdopendir(::dup(baseFd));
  if (!d) {
    ::close(baseFd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() == 11 && n.compare(0, 5, "tavo-") == 0) names.push_back(n);
  }
  ::closedir(d);
  int removed = 0;
  const uid_t me = ::getuid();
  for (const std::string& n : names) {
    if (!gTempDir.empty() && gTempDir == base + "/" + n + "/") continue;
    struct stat st{};
    if (::fstatat(baseFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me)
      continue;
    const int dirFd = ::openat(baseFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) continue;
    // Only a folder whose owner lock can be taken is stale: its engine is
    // gone. One without the file is left alone (it may be being made).
    const int ownerFd = ::openat(dirFd, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (ownerFd >= 0 && ::flock(ownerFd, LOCK_EX | LOCK_NB) == 0) {
      const std::string path = base + "/" + n;
      EmptyAndRemove(dirFd, path.c_str());
      if (::fstatat(baseFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) ++removed;
    }
    if (ownerFd >= 0) ::close(ownerFd);
    ::close(dirFd);
  }
  ::close(baseFd);
  return removed;
}

void InstallQuitSignals() {
  struct sigaction action{};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kQuitSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  int handled = 0;
  for (int i = 0; i < 3; ++i) {
    // A signal ignored by whoever started us (nohup, a background job)
    // stays ignored.
    struct sigaction old{};
    if (::sigaction(kQuitSignals[i], nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    if (::sigaction(kQuitSignals[i], &action, nullptr) == 0) handled |= 1 << i;
  }
  gHandledSignals = handled;
}

int QuitSignalled() { return gQuitSignal; }

namespace {

// While the signals are held: the one to act on at release, and the
// dispositions to put back (quit signals first, then SIGALRM).
volatile sig_atomic_t gHeldSignal = 0;
bool gHolding = false;
struct sigaction gHeldSaved[4];

void OnHeldSignal(int sig) {
  const int savedErrno = errno;
  if (sig != SIGALRM && gQuitSignal == 0) {
    // A first request to quit is served as always, only later.
    if (gTempDirFd >= 0) EmptyAndRemove(gTempDirFd, gTempDirPath);
    gQuitSignal = sig;
    ::alarm(kQuitGraceSeconds);
  } else if (gHeldSignal == 0) {
    gHeldSignal = sig;
  }
  errno = savedErrno;
}

}  // namespace

// Blocking the signals would not do: another thread (sound, the display)
// would take them and end the process. The dispositions change instead.
void HoldQuitSignals() {
  if (gHolding) return;
  gHolding = true;
  gHeldSignal = 0;
  struct sigaction action{};
  action.sa_handler = OnHeldSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kQuitSignals) sigaddset(&action.sa_mask, sig);
  sigaddset(&action.sa_mask, SIGALRM);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    if (gHandledSignals & (1 << i)) ::sigaction(kQuitSignals[i], &action, &gHeldSaved[i]);
  }
  ::sigaction(SIGALRM, &action, &gHeldSaved[3]);
}

void ReleaseQuitSignals() {
  if (!gHolding) return;
  gHolding = false;
  for (int i = 0; i < 3; ++i) {
    if (!(gHandledSignals & (1 << i))) continue;
    // After a request to quit, a further signal ends the process.
    if (gQuitSignal != 0) ::signal(kQuitSignals[i], SIG_DFL);
    else ::sigaction(kQuitSignals[i], &gHeldSaved[i], nullptr);
  }
  ::sigaction(SIGALRM, &gHeldSaved[3], nullptr);
  if (gHeldSignal != 0) ::raise(gHeldSignal);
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

std::string CacheHomeDir() {
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/tavo";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/tmp";
  }
  return std::string(home) + "/.cache/tavo";
}

std::string CacheNameFor(const std::string& absoluteFolder) {
  std::string path = absoluteFolder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "game";
  return name + "-" + PathHash(path).substr(0, 12);
}

}  // namespace kit
