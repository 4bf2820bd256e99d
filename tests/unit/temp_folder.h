// A scratch folder of a test's own in the temporary folder ($TMPDIR, else
// /tmp), removed with everything in it when the object goes, however the
// test ended.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "tavo-test") {
    std::string tmpl = ::testing::TempDir() + prefix + "-XXXXXX";
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
    else ADD_FAILURE() << "cannot make " << tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
