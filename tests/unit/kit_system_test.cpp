// The media folders of engines that died: removed at start, and only those.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "archive_test_util.h"
#include "platform/system.h"

TEST(KitSystem, StaleMediaFoldersOfDeadEnginesAreRemoved) {
  ScratchDir tmp;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.path.c_str(), 1);
  kit::RemoveTempDirectory();  // one made by an earlier test lives elsewhere
  WriteBytes(tmp / "tavo-dead01/.owner", {});         // lock free: its engine is gone
  WriteBytes(tmp / "tavo-dead01/OP.mpg", Bytes("movie"));
  WriteBytes(tmp / "tavo-alive1/.owner", {});         // lock held below: in use
  WriteBytes(tmp / "tavo-making/OP.mpg", {});         // no lock file yet: left alone
  WriteBytes(tmp / "elsewhere/.owner", {});
  std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / "tavo-linked");  // never followed
  WriteBytes(tmp / "tavo-notadirectory", {});
  WriteBytes(tmp / "tavo-longer-name/.owner", {});    // not one of ours
  const int held = ::open((tmp / "tavo-alive1/.owner").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  EXPECT_EQ(kit::RemoveStaleTempDirectories(), 1);
  EXPECT_FALSE(std::filesystem::exists(tmp / "tavo-dead01"));
  for (const char* kept : {"tavo-alive1/.owner", "tavo-making/OP.mpg", "elsewhere/.owner", "tavo-linked",
                           "tavo-notadirectory", "tavo-longer-name/.owner"})
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(tmp / kept))) << kept;

  // Our own folder holds its lock while we run, so another engine keeps it.
  const std::string mine = kit::TempDirectory();
  ASSERT_EQ(mine.rfind(tmp.path + "/tavo-", 0), 0u) << mine;
  ::close(held);
  const int other = ::open((mine + ".owner").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the running engine's lock";
  ::close(other);
  EXPECT_EQ(kit::RemoveStaleTempDirectories(), 1);  // tavo-alive1, now free
  EXPECT_TRUE(std::filesystem::exists(mine));
  kit::RemoveTempDirectory();
  EXPECT_FALSE(std::filesystem::exists(mine));
  if (saved.empty()) ::unsetenv("TMPDIR");
  else ::setenv("TMPDIR", saved.c_str(), 1);
}
