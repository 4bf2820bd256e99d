// What the fuzz targets that need files share: one private folder, made on
// first use under $TMPDIR (or /tmp) and removed at exit, and a plain write.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// Plain storage: it must outlive the static strings at exit.
inline char gFuzzTempDir[4096];

// The folder "tavo-fuzz-NAME-XXXXXX"; the same one on every call.
inline std::string FuzzTempDir(const char* name) {
  if (gFuzzTempDir[0] == '\0') {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tavo-fuzz-" + name + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    std::snprintf(gFuzzTempDir, sizeof gFuzzTempDir, "%s", tmpl.c_str());
    std::atexit([] { std::filesystem::remove_all(gFuzzTempDir); });
  }
  return gFuzzTempDir;
}

// Without the flush of an atomic write: thousands of runs a second.
inline void WritePlain(const std::string& path, const void* data, size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
