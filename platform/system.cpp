#include "platform/system.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace kit {
namespace {

std::string g_tempDirectory;

void RemoveTempDirectoryAtExit() { RemoveTempDirectory(); }

}  // namespace

std::string TempDirectory() {
  if (!g_tempDirectory.empty()) return g_tempDirectory;
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp");
  if (templ.back() != '/') templ += '/';
  templ += "tavo-XXXXXX";
  // mkdtemp makes a fresh private (0700) folder, so extracted media never
  // land on predictable names that another user could have prepared.
  if (!::mkdtemp(templ.data())) return "";
  g_tempDirectory = templ + "/";
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(RemoveTempDirectoryAtExit); });
  return g_tempDirectory;
}

void RemoveTempDirectory() {
  if (g_tempDirectory.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_tempDirectory, ec);
  g_tempDirectory.clear();
}

}  // namespace kit
