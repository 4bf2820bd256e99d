// Every unit test process gets a temporary folder of its own ($TMPDIR for
// the tests, the engine and the tools they start) and fails when anything is
// left in it at the end: tests remove what they make.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system.h"

namespace {

class OwnTemporaryFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* base = std::getenv("TMPDIR")) saved_ = base;
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-unit-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      ADD_FAILURE() << "cannot make " << tmpl;
      return;
    }
    dir_ = tmpl;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }

  void TearDown() override {
    if (dir_.empty()) return;
    // The engine's own temporary folder goes at exit, which is now.
    kit::RemoveTempDirectory();
    std::string left;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) left += " " + e.path().filename().string();
    EXPECT_EQ(left, "") << "left in the temporary folder";
    std::filesystem::remove_all(dir_, ec);
    if (saved_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", saved_.c_str(), 1);
  }

 private:
  std::string dir_;
  std::string saved_;
};

[[maybe_unused]] ::testing::Environment* const kOwnTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new OwnTemporaryFolder);

}  // namespace
