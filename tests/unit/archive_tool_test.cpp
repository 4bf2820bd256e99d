// tavo-archive end to end: what create or folder packs, extract gives back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>

#include "archive/picture_codec.h"
#include "archive_test_util.h"
#include "platform/fs.h"

namespace {

int Tool(const std::string& args) {
  const std::string cmd = std::string(TAVO_BINARY_DIR) + "/tavo-archive " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> Read(const std::string& path) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(kit::ReadFileBytes(path, &b)) << path;
  return b;
}

PixelPicture Picture(int w, int h, unsigned seed) {
  PixelPicture p;
  p.width = w;
  p.height = h;
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t alpha = (i % 5 == 0) ? 0 : (i % 5 == 1) ? 0x80 : 0xFF;
    p.pixels.push_back((alpha << 24) | ((i / w) * 3u << 16) | (rng() & 0x3F));
  }
  return p;
}

}  // namespace

TEST(ArchiveTool, CreateThenExtractGivesBackPixelsAndBytes) {
  ScratchDir tmp;
  std::vector<uint8_t> png;
  const PixelPicture a = Picture(33, 17, 1), b = Picture(8, 300, 2);
  ASSERT_EQ(EncodePngPicture(a, &png), 0);
  WriteBytes(tmp / "in/bg01.png", png);
  ASSERT_EQ(EncodePngPicture(b, &png), 0);
  WriteBytes(tmp / "in/Ev02.png", png);
  const std::vector<uint8_t> ogg = Bytes("OggS pretend voice data");
  WriteBytes(tmp / "in/v001.ogg", ogg);

  struct Case {
    std::string args;
    std::vector<std::pair<std::string, const PixelPicture*>> pictures;
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> files;
  } cases[] = {
      {"--kind picture", {{"bg01.png", &a}, {"Ev02.png", &b}}, {}},
      {"--kind picture --rle --delta", {{"bg01.png", &a}, {"Ev02.png", &b}}, {}},
      {"--kind append --rle", {{"bg01.png", &a}}, {{"v001.ogg", &ogg}}},
      {"--kind music", {}, {{"v001", &ogg}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string inputs;
    for (const auto& p : c.pictures) inputs += " " + tmp / ("in/" + p.first);
    for (const auto& f : c.files) inputs += " " + tmp / ("in/" + (f.first.find('.') == std::string::npos ? f.first + ".ogg" : f.first));
    std::filesystem::remove_all(tmp / "out");
    ASSERT_EQ(Tool("create " + c.args + " -o " + (tmp / "a.tvo") + inputs), 0);
    ASSERT_EQ(Tool("list --kind " + c.args.substr(7, c.args.find(' ', 7) - 7) + " " + (tmp / "a.tvo")), 0);
    ASSERT_EQ(Tool("extract --kind " + c.args.substr(7, c.args.find(' ', 7) - 7) + " " + (tmp / "a.tvo") + " " +
                   (tmp / "out")),
              0);
    for (const auto& p : c.pictures) {
      std::vector<uint8_t> bytes = Read(tmp / ("out/" + p.first));
      PixelPicture back;
      ASSERT_EQ(DecodePngPicture(bytes.data(), bytes.size(), &back), 0);
      EXPECT_EQ(back.width, p.second->width);
      EXPECT_TRUE(back.pixels == p.second->pixels) << p.first;
    }
    for (const auto& f : c.files) EXPECT_EQ(Read(tmp / ("out/" + f.first)), *f.second) << f.first;
  }
}

TEST(ArchiveTool, FolderArchiveOfATreeExtractsToTheSameTree) {
  ScratchDir tmp;
  std::vector<uint8_t> big(40000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * i) >> 7);
  const std::vector<uint8_t> small = Bytes("tiny");
  WriteBytes(tmp / "tree/A001.ogg", big);
  WriteBytes(tmp / "tree/sub/deeper/x.png", small);
  WriteBytes(tmp / "tree/\xE8\xA1\xA8/y.ogg", small);  // 表: its Shift-JIS trail byte is 0x5C
  ASSERT_EQ(Tool("folder " + (tmp / "tree") + " " + (tmp / "tv_cv.tvo")), 0);
  EXPECT_LT(Read(tmp / "tv_cv.tvo").size(), big.size()) << "compressed";
  ASSERT_EQ(Tool("extract " + (tmp / "tv_cv.tvo") + " " + (tmp / "out")), 0);
  EXPECT_EQ(Read(tmp / "out/A001.ogg"), big);
  EXPECT_EQ(Read(tmp / "out/sub/deeper/x.png"), small);
  EXPECT_EQ(Read(tmp / "out/\xE8\xA1\xA8/y.ogg"), small);
}

TEST(ArchiveTool, ArgumentErrorsExit2AndDamagedInputExit1) {
  ScratchDir tmp;
  WriteBytes(tmp / "junk.tvo", Bytes("TV?1 too short"));
  WriteBytes(tmp / "cut.tvo", {'T', 'V', 'N', '1', 24, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"list", 2},
      {"create -o x.tvo a.png", 2},
      {"create --kind bogus -o x.tvo a.png", 2},
      {"create --kind music --rle -o x.tvo a.png", 2},
      {"list " + (tmp / "missing.tvo"), 1},
      {"list " + (tmp / "junk.tvo"), 1},
      {"list " + (tmp / "cut.tvo"), 1},
      {"extract --kind picture " + (tmp / "cut.tvo") + " " + (tmp / "o"), 1},
      {"create --kind picture -o " + (tmp / "x.tvo") + " " + (tmp / "junk.tvo"), 1},
      {"--help", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Tool(c.args), c.status) << c.args;
}
