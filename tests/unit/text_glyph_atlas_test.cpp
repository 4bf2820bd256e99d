// The atlas file _FONTSET.TVO: written whole, reused when it matches,
// rebuilt when it does not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/text_codec.h"
#include "text/text.h"

namespace {

// This cell is expected to hold ink in every build. It is also the cell that the reuse test marks.
constexpr unsigned kKan = 0x8ABF;  // 漢

std::map<std::string, std::string> gStored;  // "key|name" -> value, as the settings store got it

// Both writers file each value under "key|name", with integers as decimal text, so a test can
// compare plain strings. Both always return 0.
int RecordText(const std::string& key, const std::string& name, const std::string& value) {
  gStored[key + "|" + name] = value;
  return 0;
}
int RecordInt(const std::string& key, const std::string& name, int value) {
  gStored[key + "|" + name] = std::to_string(value);
  return 0;
}

class TextGlyphAtlas : public ::testing::Test {
 protected:
  // Each test gets a fresh folder made by mkdtemp. The ASSERT ends SetUp if the folder cannot be
  // made. gStored is cleared so a test sees only its own writes.
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "tavo-atlas-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    gStored.clear();
  }
  void TearDown() override {
    ResetText();
    std::filesystem::remove_all(dir_);
  }
  std::string Path() const { return dir_ + "/_FONTSET.TVO"; }

  // Start-up as the engine does it: choose the font, then load or build.
  int Start(int adj, const std::string& fontName = "", int yAdj = 0,
            const std::function<void(TextFontConfig*)>& more = nullptr) {
    // ResetText first clears the fontset and atlasBuilds, so after a load atlasBuilds reads 0. The
    // call returns 1 when it built the atlas, 0 when it reused the file, and -1 when there is no
    // atlas at all.
    ResetText();
    TextFontConfig config;
    config.defaultFont = 0;
    config.baseSize = 12;
    config.fontAdj = adj;
    config.fontYAdj = yAdj;
    config.fontNameSetting = fontName;
    if (more) more(&config);
    SetTextFont(config);
    gText.atlasPath = Path();
    // A build writes the font settings through these writers. A load writes none, as the reuse
    // test checks.
    SetFontSettingsStore("Software\\Game\\Sec", RecordText, RecordInt);
    return LoadOrBuildAtlas();
  }

  std::vector<uint8_t> File() const {
    std::vector<uint8_t> bytes;
    kit::ReadFileBytes(Path(), &bytes);
    return bytes;
  }

  std::string dir_;
};

}  // namespace

TEST_F(TextGlyphAtlas, BuildWritesHeaderCellsAndSettings) {
  ASSERT_EQ(Start(2, "", 1), 1);
  EXPECT_EQ(gText.atlasBuilds, 1);
  std::vector<uint8_t> file = File();
  // The file is a 128-byte header followed by kGlyphCells cells of glyphBytes each.
  const size_t cells = size_t(kGlyphCells) * gText.glyphBytes;
  ASSERT_EQ(file.size(), 128 + cells);
  // Here 26 = base 12 + adj 2 + 12. Byte 1 holds the cell height of 36.
  EXPECT_EQ(gText.cellWidth, 26);
  EXPECT_EQ(file[0], 26);
  EXPECT_EQ(file[1], 36);
  // Default font 0 with no name setting chooses this name. The name sits from byte 2, padded with
  // zeros up to byte 121.
  const std::string name = kit::Sjis("ＭＳ 明朝");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[2]), name.size()), name);
  for (size_t i = 2 + name.size(); i < 122; ++i) ASSERT_EQ(file[i], 0) << i;
  // The other glyph settings: no flags, Y adjustment 1, a face stamp.
  EXPECT_EQ(file[122], 0);
  EXPECT_EQ(file[123], 1);
  EXPECT_EQ(file[124], 0);
  EXPECT_NE(file[125] | file[126] | file[127], 0);
  // The cells in index order, as rendered.
  EXPECT_TRUE(std::equal(file.begin() + 128, file.end(), GlyphCell(0x20)));
  const uint8_t* kan = file.data() + 128 + size_t(CellIndex(kKan)) * gText.glyphBytes;
  EXPECT_NE(std::count(kan, kan + gText.glyphBytes, 0), gText.glyphBytes);
  // Untouched cells (trail 0x7F, the spare lead after 0xEF) stay zero.
  const uint8_t* gap = file.data() + 128 + size_t(CellIndex(0x887F)) * gText.glyphBytes;
  EXPECT_EQ(std::count(gap, gap + gText.glyphBytes, 0), gText.glyphBytes);
  // The number 189 is the count of trail bytes 0x40..0xFC, which is one lead's worth of cells.
  EXPECT_EQ(std::count(file.end() - 189 * gText.glyphBytes, file.end(), 0), 189 * gText.glyphBytes);
  // The font settings went to the store.
  EXPECT_EQ(gStored["Software\\Game\\Sec|FONT_NAME"], name);
  EXPECT_EQ(gStored["Software\\Game\\Sec|FONT_BOLD"], "0");
  EXPECT_EQ(gStored["Software\\Game\\Sec|FONT_ADJ"], "2");
  EXPECT_EQ(gStored["Software\\Game\\Sec|FONT_Y_ADJ"], "1");
}

TEST_F(TextGlyphAtlas, MatchingFileIsReadNotRebuilt) {
  ASSERT_EQ(Start(2), 1);
  std::vector<uint8_t> built(gText.fontset.begin(), gText.fontset.end());
  // Mark one byte of the file; a load shows it, a rebuild would not.
  std::vector<uint8_t> file = File();
  // This is byte 3 of the kanji's cell. XOR with 0x5A always changes it, so a reload that reads
  // the file shows the flipped value.
  const size_t at = 128 + size_t(CellIndex(kKan)) * gText.glyphBytes + 3;
  file[at] ^= 0x5A;
  ASSERT_TRUE(kit::WriteFileAtomic(Path(), file.data(), file.size()));
  // Clearing the store lets an empty map prove that the load wrote no settings.
  gStored.clear();
  ASSERT_EQ(Start(2), 0);
  EXPECT_EQ(gText.atlasBuilds, 0);
  EXPECT_TRUE(gStored.empty());
  EXPECT_EQ(GlyphCell(kKan)[3], built[at] ^ 0x5A);
  // A load leaves the file byte for byte as it was.
  EXPECT_EQ(File(), file);
}

// Each case builds a fresh file with adj 2 and the default settings. It then either damages the
// file or changes a setting, and the next start must rebuild. Byte 0 then becomes 12 + adj + 12:
// 26 for adj 2, 28 for adj 4.
TEST_F(TextGlyphAtlas, MismatchOrDamageRebuilds) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> damage;
    int adj;
    std::string font;
    std::function<void(TextFontConfig*)> setting;
  };
  const Case cases[] = {
      {"bold", nullptr, 2, "", [](TextFontConfig* c) { c->fontBold = 1; }},
      {"heart", nullptr, 2, "", [](TextFontConfig* c) { c->heart = 1; }},
      {"Y adjustment", nullptr, 2, "", [](TextFontConfig* c) { c->fontYAdj = -3; }},
      {"plain rendering", nullptr, 2, "", [](TextFontConfig* c) { c->fontPrimitive = 1; }},
      {"drawn with another face", [](std::vector<uint8_t>* f) { (*f)[126] ^= 1; }, 2, "", nullptr},
      {"other size", nullptr, 4, "", nullptr},
      {"other font", nullptr, 2, kit::Sjis("IPAゴシック"), nullptr},
      {"truncated", [](std::vector<uint8_t>* f) { f->resize(f->size() - 1000); }, 2, "", nullptr},
      {"header only", [](std::vector<uint8_t>* f) { f->resize(128); }, 2, "", nullptr},
      {"empty", [](std::vector<uint8_t>* f) { f->clear(); }, 2, "", nullptr},
      {"name changed", [](std::vector<uint8_t>* f) { (*f)[5] ^= 1; }, 2, "", nullptr},
      {"padding of name not zero", [](std::vector<uint8_t>* f) { (*f)[121] = 'x'; }, 2, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is removed so the first Start of every case builds, whatever the previous case left
    // behind.
    std::filesystem::remove(Path());
    ASSERT_EQ(Start(2), 1);
    std::vector<uint8_t> file = File();
    if (c.damage) {
      c.damage(&file);
      ASSERT_TRUE(kit::WriteFileAtomic(Path(), file.data(), file.size()));
    }
    ASSERT_EQ(Start(c.adj, c.font, 0, c.setting), 1);
    EXPECT_EQ(gText.atlasBuilds, 1);
    std::vector<uint8_t> rebuilt = File();
    ASSERT_EQ(rebuilt.size(), 128 + size_t(kGlyphCells) * gText.glyphBytes);
    EXPECT_EQ(rebuilt[0], 12 + c.adj + 12);
    // gText.fontset holds exactly what was written, header included.
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), gText.fontset.begin()));
    // And the next start takes it as it is.
    ASSERT_EQ(Start(c.adj, c.font, 0, c.setting), 0);
    EXPECT_EQ(gText.atlasBuilds, 0);
  }
}

// The path's folder does not exist, so the file cannot be written. Both calls still return 1 and
// the kanji's cell has ink. The test folder stays empty, so a failed write leaves no partial file
// behind.
TEST_F(TextGlyphAtlas, UnwritableFileLeavesAtlasUsable) {
  ResetText();
  TextFontConfig config;
  config.baseSize = 12;
  SetTextFont(config);
  gText.atlasPath = dir_ + "/missing-folder/_FONTSET.TVO";
  EXPECT_EQ(LoadOrBuildAtlas(), 1);
  EXPECT_EQ(BuildGlyphAtlas(), 1);
  ASSERT_NE(GlyphCell(kKan), nullptr);
  EXPECT_NE(std::count(GlyphCell(kKan), GlyphCell(kKan) + gText.glyphBytes, 0), gText.glyphBytes);
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}
