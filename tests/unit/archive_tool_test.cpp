// tavo-archive end to end: what create or folder packs, extract gives back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>

#include <chrono>

#include "archive/container.h"
#include "archive/picture_codec.h"
#include "archive_test_util.h"
#include "platform/folder_archive.h"
#include "platform/fs.h"

namespace {

// Runs the archive tool built in TAVO_BINARY_DIR through the shell with its output discarded,
// returning its exit status, or -1 if it did not exit normally; arguments are pasted unquoted into
// the command line.
int Tool(const std::string& args) {
  const std::string cmd = std::string(TAVO_BINARY_DIR) + "/tavo-archive " + args + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The tool's status, its stderr left in *err.
int ToolErr(const std::string& args, const std::string& errFile, std::string* err) {
  // Like Tool, but stderr goes to errFile, which is read back into *err; an unreadable file leaves
  // *err empty.
  const std::string cmd = std::string(TAVO_BINARY_DIR) + "/tavo-archive " + args + " >/dev/null 2>" + errFile;
  const int status = std::system(cmd.c_str());
  std::vector<uint8_t> b;
  kit::ReadFileBytes(errFile, &b);
  err->assign(b.begin(), b.end());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> Read(const std::string& path) {
  std::vector<uint8_t> b;
  EXPECT_TRUE(kit::ReadFileBytes(path, &b)) << path;
  return b;
}

// Alpha cycles by pixel index: 0 when i % 5 is 0, 0x80 when it is 1, else 0xFF, so fully clear,
// half and opaque pixels all occur; a row-dependent value sits from bit 16 up and six seeded
// random bits below, so the same seed always gives the same picture.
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

// Reads and writes unsigned 32-bit little-endian values at a byte offset.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void PutLe32At(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(ArchiveTool, CreateThenExtractGivesBackPixelsAndBytes) {
  ScratchDir tmp;
  std::vector<uint8_t> png;
  // Odd sizes, one wide and one 300 rows tall, with different seeds.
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
    // An input named without a dot is the .ogg file on disk; its extracted name stays without an
    // extension.
    for (const auto& f : c.files) inputs += " " + tmp / ("in/" + (f.first.find('.') == std::string::npos ? f.first + ".ogg" : f.first));
    // Removes the previous case's output so files left from it cannot pass this case.
    std::filesystem::remove_all(tmp / "out");
    ASSERT_EQ(Tool("create " + c.args + " -o " + (tmp / "a.tvo") + inputs), 0);
    // "--kind " is 7 characters, so this takes the word after it. For "--kind picture --rle
    // --delta", find gives 14 and substr(7, 7) is "picture"; for "--kind music" find gives npos
    // and the whole rest is taken.
    ASSERT_EQ(Tool("list --kind " + c.args.substr(7, c.args.find(' ', 7) - 7) + " " + (tmp / "a.tvo")), 0);
    ASSERT_EQ(Tool("extract --kind " + c.args.substr(7, c.args.find(' ', 7) - 7) + " " + (tmp / "a.tvo") + " " +
                   (tmp / "out")),
              0);
    // Pictures are compared by decoded pixels and width, not by file bytes, since extraction
    // writes a new PNG.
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
  // A repeating pattern that compresses, so the archive can be checked to be smaller than this one
  // file.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * i) >> 7);
  const std::vector<uint8_t> small = Bytes("tiny");
  WriteBytes(tmp / "tree/A001.ogg", big);
  WriteBytes(tmp / "tree/sub/deeper/x.png", small);
  WriteBytes(tmp / "tree/\xE8\xA1\xA8/y.ogg", small);  // 表: its Shift-JIS trail byte is 0x5C
  ASSERT_EQ(Tool("folder " + (tmp / "tree") + " " + (tmp / "tv_cv.tvo")), 0);
  // The whole archive is smaller than its largest input, so the data was compressed.
  EXPECT_LT(Read(tmp / "tv_cv.tvo").size(), big.size()) << "compressed";
  ASSERT_EQ(Tool("extract " + (tmp / "tv_cv.tvo") + " " + (tmp / "out")), 0);
  EXPECT_EQ(Read(tmp / "out/A001.ogg"), big);
  EXPECT_EQ(Read(tmp / "out/sub/deeper/x.png"), small);
  EXPECT_EQ(Read(tmp / "out/\xE8\xA1\xA8/y.ogg"), small);
}

TEST(ArchiveTool, ArgumentErrorsExit2AndDamagedInputExit1) {
  ScratchDir tmp;
  // Two damaged inputs: a short non-archive, and a 16-byte file that list and extract must reject.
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

// An append archive of Ogg entries (extracted as NAME.ogg).
static std::vector<uint8_t> AppendArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<ContainerInput> in;
  for (const auto& [name, data] : entries) {
    ContainerInput e;
    e.name = name;
    e.data = Bytes(data);
    e.kind = kAppendOgg;
    in.push_back(std::move(e));
  }
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_EQ(BuildContainer({ContainerKind::Append, false, 0}, in, &out, &error), 0) << error;
  return out;
}

// Hostile archives: extract never writes outside the output folder, refuses
// entries that share bytes, writes the one entry of several equal names that
// the engine uses, and goes on past a bad name with exit status 1.
TEST(ArchiveTool, ExtractKeepsToTheOutputFolderWithHostileArchives) {
  ScratchDir tmp;
  // A link to a folder outside, already in the output folder: a folder
  // archive's "sub\\x.ogg" must not go through it.
  std::vector<kit::FolderInput> files = {{"sub\\x.ogg", Bytes("through the link")}, {"a.ogg", Bytes("plain")}};
  std::vector<uint8_t> folder;
  std::string error;
  ASSERT_EQ(kit::BuildFolderArchive(files, false, &folder, &error), 0) << error;
  WriteBytes(tmp / "tv_se.tvo", folder);
  std::filesystem::create_directories(tmp / "outside");
  std::filesystem::create_directories(tmp / "out1");
  // out1/sub is a link to the outside folder, placed before extraction.
  std::filesystem::create_directory_symlink(tmp / "outside", tmp / "out1/sub");
  std::string err;
  // Status 1 with the link reported as not a folder, while the entry beside it is still written.
  EXPECT_EQ(ToolErr("extract " + (tmp / "tv_se.tvo") + " " + (tmp / "out1"), tmp / "err", &err), 1);
  EXPECT_FALSE(std::filesystem::exists(tmp / "outside/x.ogg")) << "wrote through the link";
  EXPECT_EQ(Read(tmp / "out1/a.ogg"), Bytes("plain")) << "the other entries still come out";
  EXPECT_NE(err.find("sub is not a folder"), std::string::npos) << err;

  // A link in place of an entry's file is replaced, not written through.
  WriteBytes(tmp / "outside/victim", Bytes("keep me"));
  std::filesystem::create_directories(tmp / "out2");
  // The entry's target path is a link to a file outside; extraction must replace the link and
  // leave the outside file as it was.
  std::filesystem::create_symlink(tmp / "outside/victim", tmp / "out2/A001.ogg");
  WriteBytes(tmp / "a.tvo", AppendArchive({{"A001", "voice"}}));
  EXPECT_EQ(ToolErr("extract --kind append " + (tmp / "a.tvo") + " " + (tmp / "out2"), tmp / "err", &err), 0) << err;
  EXPECT_EQ(Read(tmp / "outside/victim"), Bytes("keep me"));
  EXPECT_EQ(Read(tmp / "out2/A001.ogg"), Bytes("voice"));

  // Duplicate names: the engine takes the first (names compare upper-cased).
  WriteBytes(tmp / "dup.tvo", AppendArchive({{"v1", "first"}, {"V1", "second"}, {"v2", "other"}}));
  EXPECT_EQ(ToolErr("extract --kind append " + (tmp / "dup.tvo") + " " + (tmp / "out3"), tmp / "err", &err), 0);
  EXPECT_EQ(Read(tmp / "out3/v1.ogg"), Bytes("first"));
  EXPECT_EQ(Read(tmp / "out3/v2.ogg"), Bytes("other"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "out3/V1.ogg"));
  EXPECT_NE(err.find("duplicate name V1"), std::string::npos) << err;

  // A name that cannot be a file: reported, the rest extracted, status 1.
  WriteBytes(tmp / "bad.tvo", AppendArchive({{"..", "up"}, {"good", "fine"}}));
  EXPECT_EQ(ToolErr("extract --kind append " + (tmp / "bad.tvo") + " " + (tmp / "out4"), tmp / "err", &err), 1);
  EXPECT_EQ(Read(tmp / "out4/good.ogg"), Bytes("fine"));
  EXPECT_NE(err.find("not usable as a file name"), std::string::npos) << err;

  // 1000 entries over the same 1 KiB would write 1 MiB from a 30 KiB file.
  std::vector<std::pair<std::string, std::string>> many;
  // Entry 0 holds 1 KiB of 'x'; the others hold one byte each until the records are rewritten
  // below.
  for (int i = 0; i < 1000; ++i) many.push_back({"e" + std::to_string(i), i == 0 ? std::string(1024, 'x') : "y"});
  std::vector<uint8_t> overlap = AppendArchive(many);
  // The record size is the 16-bit little-endian value at bytes 4 and 5; records follow a 16-byte
  // header, so record i ends at 16 + (i + 1) * record.
  const size_t record = overlap[4] | overlap[5] << 8;
  const uint32_t first = Le32At(overlap, 16 + record - 4);  // the first entry's data offset
  // Every later entry is rewritten to 1024 bytes at the first entry's offset, so 1000 entries
  // share one 1 KiB stretch and would write about 1 MiB.
  for (int i = 1; i < 1000; ++i) {
    uint8_t* end = overlap.data() + 16 + (i + 1) * record;
    PutLe32At(end - 8, 1024);
    PutLe32At(end - 4, first);
  }
  WriteBytes(tmp / "overlap.tvo", overlap);
  EXPECT_EQ(ToolErr("extract --kind append " + (tmp / "overlap.tvo") + " " + (tmp / "out5"), tmp / "err", &err), 1);
  EXPECT_NE(err.find("share bytes"), std::string::npos) << err;
  // The shared bytes are refused before any entry is written.
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "out5")) << "nothing extracted";
}

// A folder tree 300000 deep lists in time linear in its entries.
TEST(ArchiveTool, DeepFolderTreeListsInLinearTime) {
  constexpr int kDepth = 300000;
  std::string path;
  // 300000 folder levels joined with backslashes, then the file.
  for (int i = 0; i < kDepth; ++i) path += "d\\";
  path += "x.ogg";
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_EQ(kit::BuildFolderArchive({{path, Bytes("deep")}}, false, &bytes, &error), 0) << error;
  kit::FolderArchive archive;
  // The archive is opened from memory, and only the listing is timed.
  ASSERT_EQ(kit::OpenFolderArchiveMemory(bytes.data(), bytes.size(), &archive), 0);
  std::vector<kit::FolderListing> list;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(kit::ListFolderArchive(archive, &list), 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, path);
  // Quadratic listing takes minutes here; linear takes milliseconds.
  EXPECT_LT(seconds, 5.0);
}
