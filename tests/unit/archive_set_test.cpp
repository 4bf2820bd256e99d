/*
 * Builds small archive files in a scratch folder, opens them through the archive set and checks
 * which archive answers each lookup, how a data directory setting is screened, where media are
 * extracted, and how music lookup, BMP dumps and soft images behave. Each fixture entry carries a
 * tag that comes back as a picture's width or as a data entry's first byte, so a result shows
 * which archive supplied it. The tests write their archives, move the current directory into the
 * scratch folder and reset the shared archive and kit state before calling OpenArchives, which
 * finds the archives there by name. Each test calls ResetArchives when it ends so no opened
 * archive carries over into later tests.
 */
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <sys/stat.h>

#include <cstring>

#include "archive/file.h"
#include "archive/picture_codec.h"
#include "archive_test_util.h"
#include "platform/files.h"
#include "platform/fs.h"
#include "platform/folder_archive.h"
#include "platform/kit.h"
#include "platform/system.h"

namespace {

// Every fixture picture is `tag` pixels wide, so a lookup shows its source.
PixelPicture TagPicture(int tag) {
  PixelPicture p;
  p.width = tag;
  p.height = 1;
  // Every pixel is opaque with a tag-dependent colour; for tag 7 that is 0xFF000000 | 280 =
  // 0xFF000118, so the product spills past the low byte once the tag exceeds 6.
  p.pixels.assign(static_cast<size_t>(tag), 0xFF000000u | static_cast<uint32_t>(tag * 40));
  return p;
}

// Holds the tag picture in the packed format that picture archives and append picture entries
// store, as WriteArchive uses it; the trailing {} passes value-initialized options.
std::vector<uint8_t> PackedTag(int tag) {
  PixelPicture p = TagPicture(tag);
  return EncodePackedPicture(p.pixels.data(), p.width, p.height, {});
}

// EXPECT rather than ASSERT because a gtest ASSERT cannot return a value; on failure the test is
// marked failed and the possibly empty buffer is still returned.
std::vector<uint8_t> PngTag(int tag) {
  std::vector<uint8_t> png;
  EXPECT_EQ(EncodePngPicture(TagPicture(tag), &png), 0);
  return png;
}

// Encodes a tag-wide, one-row, mid-grey RGB image with libjpeg into a memory buffer, so a lookup
// served from the JPEG archive reports the tag as the decoded width.
std::vector<uint8_t> JpegTag(int tag) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &mem, &size);
  info.image_width = static_cast<JDIMENSION>(tag);
  info.image_height = 1;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // libjpeg requires in_color_space to be set before jpeg_set_defaults, which reads it to choose
  // the defaults.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(tag) * 3, 128);
  JSAMPROW r = row.data();
  jpeg_write_scanlines(&info, &r, 1);
  jpeg_finish_compress(&info);
  // The bytes are copied out before the compressor is destroyed and the buffer that jpeg_mem_dest
  // allocated is released with free.
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&info);
  free(mem);
  return out;
}

// The first six values must stay in this order because WriteArchive casts a Kind to an index into
// its ContainerKind table; Folder and Junk are handled before that cast and must stay last.
enum class Kind { Script, Picture, Append, Jpeg, Music, Movie, Folder, Junk };
// One archive entry: name is its lookup name, tag identifies it in results, and appendKind matters
// only inside Append archives, where kAppendPicture makes the entry a packed picture.
struct Item {
  std::string name;
  int tag;
  int appendKind = kAppendPicture;
};
// Describes one file to write into the scratch folder: its kind and the entries it holds.
struct ArchiveFile {
  std::string fileName;  // "cd/..." lies in the data directory
  Kind kind;
  std::vector<Item> items;
};

// Writes one fixture archive; ASSERT failures inside this void helper return from it only, so the
// calling test carries on and reports the failure.
void WriteArchive(const ScratchDir& dir, const ArchiveFile& f) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Bytes no archive reader will accept, used to check that an unreadable archive is skipped
  // rather than failing the open.
  if (f.kind == Kind::Junk) {
    bytes = Bytes("not an archive");
  } else if (f.kind == Kind::Folder) {
    // Folder archives hold each item as NAME.png in PNG form, so picture folders are looked up by
    // the name without its extension.
    std::vector<kit::FolderInput> files;
    for (const Item& i : f.items) files.push_back({i.name + ".png", PngTag(i.tag)});
    ASSERT_EQ(kit::BuildFolderArchive(files, true, &bytes, &error), 0) << error;
  } else {
    static const ContainerKind kinds[] = {ContainerKind::Script, ContainerKind::Picture, ContainerKind::Append,
                                          ContainerKind::Jpeg,   ContainerKind::Music,   ContainerKind::Movie};
    // Valid only for Script through Movie, the first six Kind values, matching the table order
    // above.
    const ContainerKind kind = kinds[static_cast<int>(f.kind)];
    std::vector<ContainerInput> in;
    for (const Item& i : f.items) {
      ContainerInput e{i.name, {}, 0, i.appendKind};
      // Only picture archives and append entries marked kAppendPicture get picture data; JPEG
      // archives get a JPEG, and every other entry gets 20 bytes of the tag, which is what the
      // script, music and size checks below read back.
      const bool picture = kind == ContainerKind::Picture || (kind == ContainerKind::Append && i.appendKind == kAppendPicture);
      if (picture) e.data = PackedTag(i.tag);
      else if (kind == ContainerKind::Jpeg) e.data = JpegTag(i.tag);
      else e.data = std::vector<uint8_t>(20, static_cast<uint8_t>(i.tag));
      in.push_back(std::move(e));
    }
    ASSERT_EQ(BuildContainer({kind, kind == ContainerKind::Script, 0}, in, &bytes, &error), 0) << error;
  }
  // fileName may begin with "cd/", so WriteBytes creates that subfolder as needed.
  WriteBytes(dir / f.fileName, bytes);
}

// The smallest set that opens: the open cases show OpenArchives fails without tv_scr.tvo (unless a
// data directory is set) and without tv_gra.tvo.
const ArchiveFile kScr{"tv_scr.tvo", Kind::Script, {{"_start", 1}}};
const ArchiveFile kGra{"tv_gra.tvo", Kind::Picture, {{"base", 1}}};

// Which lookup a case performs after the archives are opened, and so how its expected value is
// read.
enum class Ask { Open, Picture, Exists, Script, Wady, VoicePrefix, EffectPrefix, Movie };

// One scenario: the files to write, whether the data directory is set, the lookup to perform and
// the value it must give.
struct Case {
  const char* what;
  std::vector<ArchiveFile> files;
  bool dataDirectory;  // DataDirectory = <scratch>/cd
  Ask ask;
  std::string name;
  int expected;        // Open: result; Picture: width or -1; Exists, Wady: 0/1; Script: first byte or -1;
                       // prefixes: 1 when in the data directory; Movie: 1 when extracted
};

}  // namespace

TEST(ArchiveSet, SearchOrders) {
  // Names match without regard to case throughout, as the ev/EV pairs show. Traced example: the
  // first case has tv_apnd1.tvo holding ev with tag 11 and tv_gra2.tvo holding EV with tag 22;
  // LoadPicturePixels("ev") must give width 11. The picture cases together rank the JPEG archive
  // over append archives, those over picture folders and those over picture archives, with the
  // higher-numbered archive winning within a kind; a lexical sort would put tv_gra10 before
  // tv_gra2, yet tv_gra10 wins.
  const Case cases[] = {
      {"append archives override picture archives", {kScr, kGra, {"tv_apnd1.tvo", Kind::Append, {{"ev", 11}}},
       {"tv_gra2.tvo", Kind::Picture, {{"EV", 22}}}}, false, Ask::Picture, "ev", 11},
      {"the third append archive over the first", {kScr, kGra, {"tv_apnd1.tvo", Kind::Append, {{"ev", 11}}},
       {"tv_apnd3.tvo", Kind::Append, {{"ev", 13}}}}, false, Ask::Picture, "EV", 13},
      {"only picture entries of an append archive count", {kScr, kGra,
       {"tv_apnd2.tvo", Kind::Append, {{"ev", 12, kAppendOgg}}}, {"tv_gra.tvo", Kind::Picture, {{"ev", 5}}}},
       false, Ask::Picture, "ev", 5},
      {"the second picture archive over the first", {kScr, {"tv_gra.tvo", Kind::Picture, {{"bg", 1}}},
       {"tv_gra2.tvo", Kind::Picture, {{"bg", 2}}}}, false, Ask::Picture, "bg", 2},
      {"the tenth picture archive over the second", {kScr, kGra, {"tv_gra2.tvo", Kind::Picture, {{"bg", 2}}},
       {"tv_gra10.tvo", Kind::Picture, {{"bg", 10}}}}, false, Ask::Picture, "bg", 10},
      {"picture folders over picture archives", {kScr, kGra, {"tv_gra2.tvo", Kind::Picture, {{"bg", 2}}},
       {"tv_pg.tvo", Kind::Folder, {{"BG", 31}}}}, false, Ask::Picture, "bg", 31},
      {"the second picture folder over the first", {kScr, kGra, {"tv_pg.tvo", Kind::Folder, {{"BG", 31}}},
       {"tv_pg2.tvo", Kind::Folder, {{"BG", 32}}}}, false, Ask::Picture, "bg", 32},
      {"append archives over picture folders", {kScr, kGra, {"tv_pg.tvo", Kind::Folder, {{"BG", 31}}},
       {"tv_apnd1.tvo", Kind::Append, {{"bg", 11}}}}, false, Ask::Picture, "bg", 11},
      {"the JPEG archive over all", {kScr, kGra, {"tv_apnd9.tvo", Kind::Append, {{"bg", 19}}},
       {"tv_pg.tvo", Kind::Folder, {{"BG", 31}}}, {"tv_jpg.tvo", Kind::Jpeg, {{"bg", 7}}}}, false, Ask::Picture,
       "bg", 7},
      {"a picture found nowhere", {kScr, kGra}, false, Ask::Picture, "none", -1},
      {"picture folders in the data directory", {kScr, kGra, {"cd/tv_pg.tvo", Kind::Folder, {{"BG", 31}}}}, true,
       Ask::Picture, "bg", 31},
      {"picture archives never from the data directory", {kScr, kGra, {"cd/tv_gra2.tvo", Kind::Picture, {{"bg", 2}}}},
       true, Ask::Picture, "bg", -1},

      {"S and three characters is a solid colour", {kScr, kGra}, false, Ask::Exists, "s001", 1},
      {"S and four characters is not", {kScr, kGra}, false, Ask::Exists, "S0011", 0},
      {"empty name", {kScr, kGra}, false, Ask::Exists, "", 0},
      {"exists in a picture folder", {kScr, kGra, {"tv_pg3.tvo", Kind::Folder, {{"CG", 3}}}}, false, Ask::Exists,
       "cg", 1},
      {"exists in the JPEG archive", {kScr, kGra, {"tv_jpg.tvo", Kind::Jpeg, {{"cg", 3}}}}, false, Ask::Exists, "CG", 1},
      {"exists nowhere", {kScr, kGra}, false, Ask::Exists, "cg", 0},

      {"append scripts over script archives", {kScr, kGra, {"tv_scr3.tvo", Kind::Script, {{"a", 3}}},
       {"tv_apnd1.tvo", Kind::Append, {{"a", 41, kAppendScript}}}}, false, Ask::Script, "A", 41},
      {"the third script archive over the first", {kGra, {"tv_scr.tvo", Kind::Script, {{"a", 1}}},
       {"tv_scr3.tvo", Kind::Script, {{"a", 3}}}}, false, Ask::Script, "a", 3},
      {"scripts from the data directory", {kGra, {"cd/tv_scr.tvo", Kind::Script, {{"_start", 9}}}}, true, Ask::Script,
       "_START", 9},
      {"a script found nowhere", {kScr, kGra}, false, Ask::Script, "nope", -1},

      {"the full set opens", {kScr, kGra}, false, Ask::Open, "", 0},
      {"no tv_scr.tvo and no data directory", {kGra}, false, Ask::Open, "", 1},
      {"tv_scr.tvo only in the data directory", {kGra, {"cd/tv_scr.tvo", Kind::Script, {{"_start", 9}}}}, true,
       Ask::Open, "", 0},
      {"with a data directory a missing tv_scr.tvo only leaves its slot empty", {kGra}, true, Ask::Open, "", 0},
      {"no tv_gra.tvo even with tv_gra2.tvo", {kScr, {"tv_gra2.tvo", Kind::Picture, {{"bg", 2}}}}, false, Ask::Open,
       "", 1},
      {"tv_gra.tvo only in the data directory", {kScr, {"cd/tv_gra.tvo", Kind::Picture, {{"bg", 2}}}}, true,
       Ask::Open, "", 1},
      {"a foreign tv_gra2.tvo is skipped", {kScr, kGra, {"tv_gra2.tvo", Kind::Junk, {}}}, false, Ask::Open, "", 0},

      {"WADY music alone", {kScr, kGra, {"tv_bgm.tvo", Kind::Music, {{"M01", 1}}}}, false, Ask::Wady, "", 1},
      {"Ogg music over WADY", {kScr, kGra, {"tv_bgm.tvo", Kind::Music, {{"M01", 1}}}, {"tv_ogm.tvo", Kind::Folder, {}}},
       false, Ask::Wady, "", 0},
      {"no music archive", {kScr, kGra}, false, Ask::Wady, "", 0},

      {"effects from the data directory", {kScr, kGra, {"cd/tv_se.tvo", Kind::Folder, {}}}, true, Ask::EffectPrefix,
       "", 1},
      {"effects here before the data directory", {kScr, kGra, {"tv_se.tvo", Kind::Folder, {}},
       {"cd/tv_se.tvo", Kind::Folder, {}}}, true, Ask::EffectPrefix, "", 0},
      {"voices never from the data directory", {kScr, kGra, {"cd/tv_cv.tvo", Kind::Folder, {}}}, true,
       Ask::VoicePrefix, "", 0},
      {"movies from the data directory", {kScr, kGra, {"cd/tv_anim.tvo", Kind::Movie, {{"op", 5}}}}, true, Ask::Movie,
       "op", 1},
      {"movies need the archive", {kScr, kGra}, true, Ask::Movie, "op", 0},
  };
  // Every case gets a fresh scratch folder, so no files carry over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir tmp;
    for (const ArchiveFile& f : c.files) WriteArchive(tmp, f);
    // The cd folder always exists, so a data directory can be set even when the case puts nothing
    // in it.
    std::filesystem::create_directories(tmp / "cd");
    ChangeDir cd(tmp.path);
    // Shared kit and archive state is reset before each open so archives opened by one case cannot
    // answer the next.
    kit::ResetFiles();
    kit::SetFolderArchiveExtension("TVO");
    ResetArchives();
    // SetDataDirectory stores the folder as given, whereas ApplyDataDirectorySetting (tested
    // below) would refuse a scratch folder that is not on an optical disc.
    if (c.dataDirectory) SetDataDirectory(tmp / "cd");
    const int opened = OpenArchives();
    // -2 matches no expected value, so a lookup that fills nothing fails the comparison.
    int got = -2;
    switch (c.ask) {
      case Ask::Open: got = opened; break;
      case Ask::Picture: {
        PixelPicture p;
        // The width is the source archive's tag; -1 stands for a failed lookup and can never be a
        // width.
        got = LoadPicturePixels(c.name, &p) == 0 ? p.width : -1;
        // A found picture must also come back whole: one row of exactly width pixels.
        if (got > 0) {
          EXPECT_EQ(p.height, 1);
          EXPECT_EQ(p.pixels.size(), static_cast<size_t>(p.width));
        }
        break;
      }
      case Ask::Exists: got = ImageExists(c.name); break;
      case Ask::Script: {
        std::vector<uint8_t> data;
        // Script entries are 20 bytes of their tag, so the first byte names the archive that
        // served them.
        got = ReadCompiledScriptEntry(c.name, &data, nullptr) == 0 ? data.at(0) : -1;
        break;
      }
      // Set by OpenArchives: 1 when tv_bgm.tvo exists with no tv_ogm.tvo, 0 when tv_ogm.tvo is
      // present or there is no music archive.
      case Ask::Wady: got = ArchiveSet().UseWadyMusic; break;
      case Ask::VoicePrefix:
        // The second voice prefix is always the local tv_cv2 folder; the first must stay local
        // even when cd/tv_cv.tvo exists.
        EXPECT_EQ(ArchiveSet().VoicePrefix[1], "tv_cv2\\");
        got = ArchiveSet().VoicePrefix[0] == "tv_cv\\" ? 0 : 1;
        break;
      case Ask::EffectPrefix:
        // Maps the first effect prefix to 1 for the data directory, 0 for the local folder and -1
        // for anything else; prefixes use backslash separators even when the data directory path
        // uses slashes.
        got = ArchiveSet().EffectPrefix[0] == tmp / "cd" + "\\tv_se\\" ? 1
              : ArchiveSet().EffectPrefix[0] == "tv_se\\"               ? 0
                                                                        : -1;
        break;
      case Ask::Movie: got = ExtractMedia(c.name).empty() ? 0 : 1; break;
    }
    // For lookups the open must have worked first, so an open failure is reported as such and not
    // as a wrong lookup result.
    if (c.ask != Ask::Open) {
      ASSERT_EQ(opened, 0);
    }
    EXPECT_EQ(got, c.expected);
    // Removes an extracted movie so it cannot satisfy a later case.
    DeleteExtractedMedia();
  }
  // Leaves the kit and archive state empty for the tests that follow.
  kit::ResetFiles();
  ResetArchives();
}

TEST(ArchiveSet, DataDirectoryOnlyOnAnOpticalDisc) {
  struct Case {
    const char* what;
    bool isFolder, typeRead;
    int64_t type;
    bool kept;
  };
  // Each case feeds DataDirectoryRefusal a folder flag, whether the filesystem type could be read
  // and the type code named in the case; only ISO 9660 and UDF on a readable folder are kept, and
  // a refusal is a non-null reason.
  const Case cases[] = {
      {"ISO 9660", true, true, 0x9660, true},
      {"UDF", true, true, 0x15013346, true},
      {"ext4", true, true, 0xEF53, false},
      {"tmpfs", true, true, 0x01021994, false},
      {"overlay", true, true, 0x794C7630, false},
      {"the type cannot be read", true, false, 0x9660, false},
      {"not a folder", false, true, 0x9660, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DataDirectoryRefusal(c.isFolder, c.typeRead, c.type) == nullptr, c.kept);
  }

  // A real folder on this disk is refused and DataDirectory left empty.
  ScratchDir tmp;
  // A real folder on the disk running the test: its type can be read but is not ISO 9660, and a
  // missing path cannot be read at all.
  std::filesystem::create_directories(tmp / "cd");
  int64_t type = 0;
  ASSERT_TRUE(kit::FileSystemType(tmp / "cd", &type));
  EXPECT_NE(type, 0x9660);
  EXPECT_FALSE(kit::FileSystemType(tmp / "none", &type));
  ResetArchives();
  // A stale value is set first, so the empty DataDirectory afterwards shows that a refused setting
  // clears the old one.
  SetDataDirectory("stale");
  EXPECT_STREQ(ApplyDataDirectorySetting(tmp / "cd"), "it is not on an optical disc");
  EXPECT_EQ(ArchiveSet().DataDirectory, "");
  EXPECT_STREQ(ApplyDataDirectorySetting(tmp / "none"), "it is not a folder");
  // An empty setting is accepted with no reason and leaves no data directory.
  EXPECT_EQ(ApplyDataDirectorySetting(""), nullptr);
  EXPECT_EQ(ArchiveSet().DataDirectory, "");
}

TEST(ArchiveSet, MediaExtractionUsesThePrivateTempFolder) {
  ScratchDir tmp;
  const std::vector<uint8_t> movie(5000, 0x4D);
  std::vector<uint8_t> bytes;
  std::string error;
  // Two entries have names that climb out of a folder; the cases below check they are never
  // extracted.
  ASSERT_EQ(BuildContainer({ContainerKind::Movie, false, 0},
                           {{"op", movie}, {"../evil", movie}, {"..", movie}}, &bytes, &error), 0);
  WriteBytes(tmp / "tv_anim.tvo", bytes);
  // Append archive with an Ogg entry and a movie entry, read by ExtractAppendMedia below.
  ASSERT_EQ(BuildContainer({ContainerKind::Append, false, 0},
                           {{"v1", std::vector<uint8_t>(10, 0x4F), 0, kAppendOgg},
                            {"mv", movie, 0, kAppendMovie}}, &bytes, &error), 0);
  WriteBytes(tmp / "tv_apnd4.tvo", bytes);
  // tv_scr.tvo and tv_gra.tvo must exist for OpenArchives to succeed.
  WriteArchive(tmp, kScr);
  WriteArchive(tmp, kGra);
  ChangeDir cd(tmp.path);
  ResetArchives();
  ASSERT_EQ(OpenArchives(), 0);

  // Extraction goes to this folder, which must exist and be open to its owner only (mode 0700).
  const std::string temp = kit::TempDirectory();
  ASSERT_FALSE(temp.empty());
  struct stat st{};
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a private folder";

  struct Case {
    std::string name;
    std::string file;  // "" when nothing is extracted
  } cases[] = {{"op.mpg", "OP.mpg"}, {"op", "OP.mpg"}, {"OP.MPG", "OP.mpg"}, {"x.mpg", ""}, {"../evil", ""}, {"..", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = ExtractMedia(c.name);
    // Extracted paths are the temp folder joined directly to the file name, so the folder string
    // ends with its separator.
    EXPECT_EQ(path, c.file.empty() ? "" : temp + c.file);
    if (c.file.empty()) continue;
    std::vector<uint8_t> back;
    ASSERT_TRUE(kit::ReadFileBytes(path, &back));
    EXPECT_EQ(back, movie);
  }
  // A leading ! is accepted before the movie name and resolves to the same extracted file; an
  // empty name gives an empty path.
  EXPECT_EQ(MovieFilePath("!op"), temp + "OP.mpg");
  EXPECT_EQ(MovieFilePath(""), "");
  // Removes the extracted file and clears the record of the last extraction.
  DeleteExtractedMedia();
  EXPECT_FALSE(kit::IsRegularFile(temp + "OP.mpg"));
  EXPECT_EQ(ArchiveSet().lastExtractedMedia, "");

  // The second argument picks the entry type: 0 for Ogg, written as NAME.ogg, and 1 for a movie,
  // written as NAME.mpg, with the base name upper-cased; asking for the Ogg entry as a movie gives
  // nothing.
  EXPECT_EQ(ExtractAppendMedia("v1", 0), temp + "V1.ogg");
  EXPECT_EQ(ExtractAppendMedia("MV.mpg", 1), temp + "MV.mpg");
  EXPECT_EQ(ExtractAppendMedia("v1", 1), "") << "v1 is Ogg, not a movie";
  std::vector<uint8_t> back;
  ASSERT_TRUE(kit::ReadFileBytes(temp + "V1.ogg", &back));
  EXPECT_EQ(back, std::vector<uint8_t>(10, 0x4F));
  ResetArchives();
}

TEST(ArchiveSet, MusicLookupAndBmpDump) {
  ScratchDir tmp;
  WriteArchive(tmp, kScr);
  WriteArchive(tmp, kGra);
  // Music entries are found by number: M12 is number 12 and holds 20 bytes of tag 2.
  WriteArchive(tmp, {"tv_bgm.tvo", Kind::Music, {{"M01", 1}, {"M12", 2}}});
  ChangeDir cd(tmp.path);
  ResetArchives();
  ASSERT_EQ(OpenArchives(), 0);
  std::string path;
  uint32_t offset = 0, size = 0;
  // FindArchivedMusic returns 0 when found and gives the archive path with the entry's byte offset
  // and size, so reading that file at offset must show the tag.
  ASSERT_EQ(FindArchivedMusic(12, &path, &offset, &size), 0);
  EXPECT_EQ(size, 20u);
  std::vector<uint8_t> file;
  ASSERT_TRUE(kit::ReadFileBytes(path, &file));
  EXPECT_EQ(file.at(offset), 2);
  // Null outputs are accepted; M01 is found as number 1, and number 2, which no entry has, returns
  // 1.
  EXPECT_EQ(FindArchivedMusic(1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(FindArchivedMusic(2, nullptr, nullptr, nullptr), 1);

  PixelPicture p;
  p.width = 2;
  p.height = 2;
  p.pixels = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
  // A 2x2 picture at 32 bits per pixel: a 54-byte header then 4 pixels of 4 bytes, 70 bytes in
  // all.
  ASSERT_EQ(SavePixelsAsBmp(tmp / "dump.bmp", p), 0);
  ASSERT_TRUE(kit::ReadFileBytes(tmp / "dump.bmp", &file));
  ASSERT_EQ(file.size(), 54u + 16u);
  EXPECT_EQ(file[28], 32) << "32 bits per pixel";
  uint32_t first;
  // BMP stores rows bottom-up, so the first stored pixel is the first pixel of the last row,
  // 0x99AABBCC.
  std::memcpy(&first, file.data() + 54, 4);
  EXPECT_EQ(first, 0x99AABBCCu) << "rows bottom-up";
  ResetArchives();
}

TEST(ArchiveSet, LoadImageMakesSoftImagesWithTheDecodedPixels) {
  ScratchDir tmp;
  WriteArchive(tmp, kScr);
  // Two pictures whose widths, 3 and 7, tell them apart.
  WriteArchive(tmp, {"tv_gra.tvo", Kind::Picture, {{"base", 3}, {"wide", 7}}});
  ChangeDir cd(tmp.path);
  // Clears the kit's soft images so the image handle starts from a clean table.
  kit::ResetKit();
  ResetArchives();
  ASSERT_EQ(OpenArchives(), 0);

  // Looked up in upper case though stored as "wide", and returns a soft image handle, negative on
  // failure.
  const int image = LoadImage("WIDE");
  ASSERT_GE(image, 0);
  int w = 0, h = 0;
  ASSERT_EQ(kit::GetSoftImageSize(image, &w, &h), 0);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 1);
  const PixelPicture expected = TagPicture(7);
  // The packed picture must decode to exactly the pixels TagPicture made.
  EXPECT_EQ(std::vector<uint32_t>(kit::SoftImagePixels(image), kit::SoftImagePixels(image) + 7), expected.pixels);
  EXPECT_EQ(LoadImage("missing"), -1);

  // Saves the soft image as BMP; with one row the first stored pixel is the picture's first pixel.
  ASSERT_EQ(SavePictureAsBmp(tmp / "wide.bmp", image), 0);
  std::vector<uint8_t> file;
  ASSERT_TRUE(kit::ReadFileBytes(tmp / "wide.bmp", &file));
  uint32_t first;
  std::memcpy(&first, file.data() + 54, 4);
  EXPECT_EQ(first, expected.pixels[0]);
  // The caller owns the soft image and deletes it before the archives are reset.
  kit::DeleteSoftImage(image);
  ResetArchives();
}
