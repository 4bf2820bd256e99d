// A private config dir and game dir per test; the working directory and the
// settings store go back to how they were afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "state/global.h"

// Each test gets a fresh temporary root with config and game subdirectories. SetUp points the
// settings store at the config directory and changes into the game directory, so relative file
// names land there.
class SettingsEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavo-settings-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why the buffer is passed and root_ is copied
    // from it afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    configDir_ = root_ + "/config";
    gameDir_ = root_ + "/game";
    std::filesystem::create_directories(configDir_);
    std::filesystem::create_directories(gameDir_);
    // Saved before the chdir below so that TearDown can return to it.
    startCwd_ = std::filesystem::current_path().string();
    kit::SetConfigDir(configDir_);
    kit::ResetSettingsStore();
    ResetGlobal();
    ASSERT_EQ(chdir(gameDir_.c_str()), 0);
  }

  void TearDown() override {
    // Changes back out of the temporary tree before deleting it. The error_code keeps a failed
    // removal from throwing.
    EXPECT_EQ(chdir(startCwd_.c_str()), 0);
    kit::SetConfigDir("");
    kit::ResetSettingsStore();
    ResetGlobal();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A relative path resolves against the game directory.
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

  std::string root_, configDir_, gameDir_, startCwd_;
};
