// Scratch folders and small file helpers for the archive tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Makes a unique folder under TMPDIR, or /tmp when it is unset or empty, with mkdtemp; if that
// fails path stays empty and the destructor removes nothing.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/tavo-archive-test-XXXXXX";
    if (::mkdtemp(templ.data())) path = templ;
  }
  ~ScratchDir() {
    std::error_code ec;
    // Removes the whole tree, ignoring errors so destruction never throws.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  // Joins with "/" as plain strings, so name may contain subfolders such as "in/bg01.png".
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Creates any missing parent folders, then replaces the file's contents.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Runs a test body with the current directory moved to `dir`, restored after.
struct ChangeDir {
  std::string old;
  // The old folder is saved before moving; the destructor moves back, ignoring errors.
  explicit ChangeDir(const std::string& dir) : old(std::filesystem::current_path().string()) {
    std::filesystem::current_path(dir);
  }
  ~ChangeDir() {
    std::error_code ec;
    std::filesystem::current_path(old, ec);
  }
};
