// Game files are read only when they are regular files, without blocking,
// and none beyond the entry budget.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive_test_util.h"
#include "platform/budget.h"
#include "platform/files.h"
#include "platform/fs.h"

TEST(KitFiles, OnlyRegularFilesAreOpenedAndNothingBlocks) {
  ScratchDir tmp;
  ChangeDir in(tmp.path);
  WriteBytes(tmp / "plain.ogg", Bytes("0123456789"));
  ASSERT_EQ(::mkfifo((tmp / "fifo.ogg").c_str(), 0644), 0);
  std::filesystem::create_directories(tmp / "folder.ogg");
  // A FIFO would block an open for reading until a writer came: this test
  // would hang instead of failing.
  for (const char* name : {"fifo.ogg", "folder.ogg", "missing.ogg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kit::OpenRegularFile(tmp / name), -1);
    std::vector<uint8_t> out{1};
    EXPECT_FALSE(kit::ReadFileBytes(tmp / name, &out));
    EXPECT_TRUE(out.empty());
    std::string refused;
    EXPECT_FALSE(kit::ReadGameFile(name, &out, &refused));
    EXPECT_EQ(refused, std::string(name) == "fifo.ogg" ? "not a regular file" : "");
  }
  const int fd = kit::OpenRegularFile(tmp / "plain.ogg");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "a plain descriptor once checked";
  ::close(fd);
  std::vector<uint8_t> out;
  EXPECT_TRUE(kit::ReadGameFile("PLAIN.OGG", &out));
  EXPECT_EQ(out, Bytes("0123456789"));
  EXPECT_FALSE(kit::ReadFileBytes(tmp / "plain.ogg", &out, 9));
  EXPECT_TRUE(kit::ReadFileBytes(tmp / "plain.ogg", &out, 10));
  EXPECT_TRUE(kit::ReadFilePrefix(tmp / "plain.ogg", 4, &out));
  EXPECT_EQ(out, Bytes("0123"));
  EXPECT_FALSE(kit::ReadFilePrefix(tmp / "plain.ogg", 11, &out));
}

// A sparse file of 300 MiB costs nothing on disk but would cost its size in
// memory: refused by its size, before anything is read.
TEST(KitFiles, GameFilesBeyondTheEntryBudgetAreRefused) {
  ScratchDir tmp;
  ChangeDir in(tmp.path);
  const uint64_t size = kit::kMaxEntryBytes + (uint64_t{44} << 20);
  WriteBytes(tmp / "huge.ogg", Bytes("x"));
  ASSERT_EQ(::truncate((tmp / "huge.ogg").c_str(), static_cast<off_t>(size)), 0);
  std::vector<uint8_t> out;
  std::string refused;
  EXPECT_FALSE(kit::ReadGameFile("huge.ogg", &out, &refused));
  EXPECT_EQ(refused, "a file of " + std::to_string(size) + " bytes, beyond the limit of 256 MiB");
  EXPECT_EQ(out.capacity(), 0u);
}
