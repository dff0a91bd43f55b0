/*
 * Tests the subtitle chain, from text to saved page file. Text from a plain or rich-text file is
 * joined into one line and cut to at most 510 bytes without splitting a two-byte character. A
 * pixel strip is then cut into screen-wide pages and encoded into a page file whose exact bytes,
 * page cap and command code are checked. The page file is also read back and decoded in every
 * colour, module and data-flow setting. The last tests cover the title text files and the
 * Documents copy, rewriting each page's speed byte in place, and loading a screen's title files
 * back, including empty or short page files.
 */
#include "editor/subtitle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "support/gbk_samples.h"
#include "support/temp_program_folder.h"

namespace {

// Each copy is two bytes, so Repeat(kZhong, n) is 2n bytes long.
const std::string& kZhong = kGbkZhong;

struct CutCase {
  const char* what;
  std::string text;
  std::size_t expected;
};

TEST(SubtitleCutTest, KeepsWholeCharactersWithin510Bytes) {
  // In the second case, 'a' takes byte 0 and the characters take bytes 1–2, 3–4 and so on. The
  // character at bytes 509–510 would go past the 510-byte limit, so the cut stops at 509.
  const std::vector<CutCase> cases = {
      {"600 bytes of double-byte characters", Repeat(kZhong, 300), 510},
      {"byte 510 starts a double-byte character", "a" + Repeat(kZhong, 300), 509},
      {"a short text is taken whole", "abc" + kZhong, 5},
      {"a dangling lead byte at the end is left out", "ab\xD6", 2},
      {"a lone lead byte", "\xD6", 0},
      {"0x80 and 0xFF are single bytes",
       "\x80\xFF"
       "a",
       3},
      {"0x7F is a single byte", Repeat("\x7F", 600), 510},
      {"exactly 510 bytes", Repeat(kZhong, 255), 510},
  };
  for (const CutCase& c : cases) EXPECT_EQ(SubtitleCutLength(c.text), c.expected) << c.what;
}

TEST(SubtitleImportTest, CutsTheJoinedTextAndWarnsByKindOfFile) {
  const std::string text = Repeat(kZhong, 300);
  // The CR LF is dropped and the 100 and 200 characters are joined into 600 bytes. The result is
  // cut to 255 characters, which is 510 bytes.
  const SubtitleImport txt =
      ImportSubtitleText(Repeat(kZhong, 100) + "\r\n" + Repeat(kZhong, 200), SubtitleSource::Text);
  EXPECT_EQ(txt.text, Repeat(kZhong, 255));
  EXPECT_EQ(txt.warning, "游走字幕区域只能显示510个字符(255个汉字)。");

  // Each pair of \' escapes decodes to one kZhong, so the joined text is again 300 two-byte
  // characters.
  std::string rtf = "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0\\fs24 ";
  for (int i = 0; i < 300; ++i) rtf += "\\'d6\\'d0";
  rtf += "\\par}";
  const SubtitleImport fromRtf = ImportSubtitleText(rtf, SubtitleSource::RichText);
  EXPECT_EQ(fromRtf.text, Repeat(kZhong, 255));
  // Rich text gets the same cut but a warning whose character count differs from the plain-text
  // one.
  EXPECT_EQ(fromRtf.warning, "游走字幕区域只能显示510个字符(256个汉字)。");

  // Bare LF line ends are dropped too, and a text within the limit gets no warning.
  const SubtitleImport lines = ImportSubtitleText("ab\r\ncd\nef\n", SubtitleSource::Text);
  EXPECT_EQ(lines.text, "abcdef");
  EXPECT_EQ(lines.warning, "");

  // Each \par ends a paragraph, and paragraphs are joined with nothing between them.
  const SubtitleImport paragraphs =
      ImportSubtitleText("{\\rtf1\\ansi one\\par two\\par}", SubtitleSource::RichText);
  EXPECT_EQ(paragraphs.text, "onetwo");
}

class SubtitleImportFileTest : public TempProgramFolderTest {};

// The extension picks the reader in any letter case. An unknown extension gives Nothing, and a
// missing path or a folder gives Missing.
TEST_F(SubtitleImportFileTest, ByExtension) {
  WriteFile("Documents/a.txt", "one\r\ntwo");
  WriteFile("Documents/b.RTF", "{\\rtf1\\ansi rich\\par}");
  WriteFile("Documents/c.doc", "whatever");
  const auto txt = ImportSubtitleFile((Dir() / "Documents/a.txt").string());
  EXPECT_EQ(txt.status, SubtitleFileImport::Status::Read);
  EXPECT_EQ(txt.import.text, "onetwo");
  const auto rtf = ImportSubtitleFile((Dir() / "Documents/b.RTF").string());
  EXPECT_EQ(rtf.status, SubtitleFileImport::Status::Read);
  EXPECT_EQ(rtf.import.text, "rich");
  EXPECT_EQ(ImportSubtitleFile((Dir() / "Documents/c.doc").string()).status,
            SubtitleFileImport::Status::Nothing);
  EXPECT_EQ(ImportSubtitleFile((Dir() / "Documents/gone.txt").string()).status,
            SubtitleFileImport::Status::Missing);
  EXPECT_EQ(ImportSubtitleFile(Dir().string()).status, SubtitleFileImport::Status::Missing);  // a folder
  EXPECT_EQ(MissingFileMessage("x.txt"), "找不到文件\"x.txt\"");
}

TEST(SubtitleEntryTest, EntryByStyle) {
  // Style 0 gives a first byte of 16 with the speed third; style 1 gives 1 with the last argument
  // fourth. Any other style gives 0 with the speed third.
  EXPECT_EQ(SubtitleEntryFor(0, 7, 30), (ImfPageEntry{16, 0, 7, 0}));
  EXPECT_EQ(SubtitleEntryFor(1, 7, 30), (ImfPageEntry{1, 0, 0, 30}));
  EXPECT_EQ(SubtitleEntryFor(-1, 7, 30), (ImfPageEntry{0, 0, 7, 0}));
}

// A one-colour screen of model 3 (rows in order), `width` pixels wide.
TScreenRecord Screen(int width, int colourMode = 1, int model = 3) {
  TScreenRecord s = DefaultScreenRecord();
  s.SetModel(static_cast<std::uint8_t>(model));
  s.SetColourMode(colourMode);
  s.SetModuleStyle(0);
  s.SetDataFlow(0);
  s.SetWidth(width);
  s.SetMainWidth(width);
  s.SetMainHeight(16);
  s.SetLayoutCode(0x0102);
  s.SetMaxPages(10);
  return s;
}

// Pixels, row after row, and a view of them.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
  Pixels(int w, int h, std::uint32_t fill = kLedBlack)
      : width(w), height(h), argb(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t& At(int x, int y) { return argb[static_cast<std::size_t>(y) * width + x]; }
  // The row stride is width * 4 because each pixel is one 32-bit ARGB value.
  PixelView View() const {
    return {reinterpret_cast<const std::uint8_t*>(argb.data()), width * 4, width, height};
  }
  MutablePixelView Mutable() {
    return {reinterpret_cast<std::uint8_t*>(argb.data()), width * 4, width, height};
  }
};

class SubtitleScrollTest : public TempProgramFolderTest {};

// Strip column x is lit in row (x / W) when it starts a group: page d holds
// row d with the top bit of every group lit (0x7F), the rest dark (0xFF).
TEST_F(SubtitleScrollTest, StripsCutIntoPagesWithExactBytes) {
  constexpr int W = 16;
  struct Row {
    int stripWidth, pages;
  };
  for (const Row row : {Row{W, 1}, Row{2 * W, 2}, Row{2 * W + 1, 3}, Row{0, 1}}) {
    Pixels strip(row.stripWidth, 16);
    for (int x = 0; x < row.stripWidth; x += 8) strip.At(x, x / W) = kLedRed;
    // The page file has a five-byte head: the screen number, the command code, two fixed bytes and
    // the page count. Then come one four-byte entry per page, 16 rows of W/8 bytes per page, and a
    // closing 0xAA. A lit pixel clears its bit, so an all-dark group is 0xFF.
    const SubtitleConversion c = BuildScrollSubtitle(2, Screen(W), {16, 0, 5, 0}, strip.View());
    EXPECT_EQ(c.message, "");

    Bytes expected = {2, 0xD2, 0x02, 3, static_cast<std::uint8_t>(row.pages)};
    for (int d = 0; d < row.pages; ++d) expected.insert(expected.end(), {16, 0, 5, 0});
    for (int d = 0; d < row.pages; ++d)
      for (int y = 0; y < 16; ++y)
        for (int g = 0; g < W / 8; ++g) {
          // For a 33-wide strip there are 3 pages, and page 2 shows only column 32. Column 32
          // starts group 0, so row 2 gets one 0x7F. A zero-width strip still gives one all-dark
          // page.
          const bool lit = y == d && d * W + 8 * g < row.stripWidth;
          expected.push_back(lit ? 0x7F : 0xFF);
        }
    expected.push_back(0xAA);
    EXPECT_EQ(c.file.ToBytes(), expected) << "strip of " << row.stripWidth;
  }
}

TEST_F(SubtitleScrollTest, NeverMoreThan255Pages) {
  // 510 bytes of text on an 8-pixel screen would be 510 pages; the count
  // byte holds 255, so the file stops there and says so.
  Pixels strip(8 * 510, 16);
  const SubtitleConversion c = BuildScrollSubtitle(1, Screen(8), {16, 0, 0, 0}, strip.View());
  EXPECT_EQ(c.file.PageCount(), 255);
  const Bytes bytes = c.file.ToBytes();
  EXPECT_EQ(bytes[4], 255);
  // The expected size has 255 pages of 16 bytes, because an 8-wide screen has one byte per row.
  EXPECT_EQ(bytes.size(), ImfFileSize(255, 16));
  EXPECT_EQ(c.message, "最多可编辑255页内容");
}

TEST_F(SubtitleScrollTest, CommandCodeByModel) {
  Pixels strip(8, 16);
  // Models 0 and 1 get 0xC5 in the command byte, while models 3 and 4 get 0xD2.
  EXPECT_EQ(BuildScrollSubtitle(1, Screen(8, 1, 0), {}, strip.View()).file.HeadByte(1), 0xC5);
  EXPECT_EQ(BuildScrollSubtitle(1, Screen(8, 1, 1), {}, strip.View()).file.HeadByte(1), 0xC5);
  EXPECT_EQ(BuildScrollSubtitle(1, Screen(8, 1, 4), {}, strip.View()).file.HeadByte(1), 0xD2);
}

// Every pixel setting a card has: a page written and read back shows the
// same picture (green is dark on a one-colour screen, yellow red).
TEST_F(SubtitleScrollTest, EncodeDecodeRoundTripInEveryMode) {
  constexpr int W = 32;
  const std::uint32_t palette[] = {kLedBlack, kLedRed, kLedGreen, kLedYellow};
  Pixels strip(W, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < W; ++x) strip.At(x, y) = palette[(x * 7 + y * 3 + x / 5) % 4];
  // 5 models, 2 colour modes, 2 module styles and 2 data flows make 40 encodings. Each one is
  // saved, read back and compared pixel by pixel.
  for (int model = 0; model <= 4; ++model)
    for (int colourMode : {1, 2})
      for (int moduleStyle : {0, 1})
        for (int dataFlow : {0, 1}) {
          TScreenRecord s = Screen(W, colourMode, model);
          s.SetModuleStyle(moduleStyle);
          s.SetDataFlow(dataFlow);
          SubtitlePageBuilder builder(1, s, SubtitleEntryFor(1, 0, 8));
          ASSERT_TRUE(builder.Append(strip.View()));
          builder.File().Save(folder_, WorkFiles::TitleImf(1));

          const ImfPageRead read = ReadImfPage(folder_, "title1.imf", PageSize(builder.Format()), 1);
          ASSERT_EQ(read.status, ImfReadStatus::Read);
          EXPECT_EQ(read.entry, (ImfPageEntry{1, 0, 0, 8}));
          // The target starts as all zero, which is not any LED colour, so every pixel must be
          // written by the decoder.
          Pixels back(W, 16, 0);
          DecodePageData(builder.Format(), read.page, back.Mutable());
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < W; ++x) {
              std::uint32_t want = strip.At(x, y);
              // A one-colour screen keeps red and yellow as red and shows everything else as
              // black.
              if (colourMode == 1) want = (want == kLedRed || want == kLedYellow) ? kLedRed : kLedBlack;
              ASSERT_EQ(back.At(x, y), want)
                  << "model " << model << " colours " << colourMode << " style " << moduleStyle << " flow "
                  << dataFlow << " at " << x << "," << y;
            }
        }
}

TEST_F(SubtitleScrollTest, BuilderStopsAtItsLimit) {
  Pixels strip(8, 16);
  // The builder stops at a limit of 2, and a limit of 0 or of more than 255 becomes 255.
  SubtitlePageBuilder builder(1, Screen(8), {}, 2);
  EXPECT_TRUE(builder.Append(strip.View()));
  EXPECT_TRUE(builder.Append(strip.View()));
  EXPECT_TRUE(builder.Full());
  EXPECT_FALSE(builder.Append(strip.View()));
  EXPECT_EQ(builder.File().PageCount(), 2);
  EXPECT_EQ(SubtitlePageBuilder(1, Screen(8), {}, 0).Limit(), 255);
  EXPECT_EQ(SubtitlePageBuilder(1, Screen(8), {}, 400).Limit(), 255);
}

class SubtitleFilesTest : public TempProgramFolderTest {};

TEST_F(SubtitleFilesTest, SaveWritesTextAndDocumentsCopyCreatingTheFolder) {
  // The leading and trailing spaces are kept, and the same bytes go to the screen's Txt file and
  // to the numbered copy under Documents.
  const std::string text = " " + kZhong + "ab ";
  EXPECT_TRUE(SaveTitleText(folder_, 3, text));
  EXPECT_EQ(ReadFile("Title3.Txt"), BytesOf(text));  // untrimmed, no line end
  EXPECT_EQ(ReadFile("Documents/字幕3-1.Txt"), BytesOf(text));
}

TEST_F(SubtitleFilesTest, BlankTextErasesBothFilesInEverySpelling) {
  WriteFile("Title2.Txt", std::string("old"));
  WriteFile("title2.txt", std::string("old"));
  WriteFile("Title2.imf", Bytes{2, 0xD2, 0, 3, 0, 0xAA});
  WriteFile("Title1.Txt", std::string("keep"));
  // Blanks and a control byte count as blank text. The save returns false and erases every
  // spelling of screen 2's Txt file and its imf, while screen 1's file stays.
  EXPECT_FALSE(SaveTitleText(folder_, 2, " \t\x01 "));
  EXPECT_FALSE(FileExists("Title2.Txt"));
  EXPECT_FALSE(FileExists("title2.txt"));
  EXPECT_FALSE(FileExists("Title2.imf"));
  EXPECT_TRUE(FileExists("Title1.Txt"));
}

TEST_F(SubtitleFilesTest, AFailedWriteThrows) {
  // A file where the folder should be: the copy cannot be written.
  WriteFile("Documents", std::string("not a folder"));
  EXPECT_THROW(SaveTitleText(folder_, 1, "abc"), IoError);
}

TEST_F(SubtitleFilesTest, SpeedChangeRewritesOnlyEntryByte2) {
  Pixels strip(24, 16, kLedRed);
  // A 24-wide red strip on an 8-wide screen makes 3 pages, so the page count byte is 3.
  const SubtitleConversion c = BuildScrollSubtitle(1, Screen(8), SubtitleEntryFor(0, 3, 0), strip.View());
  c.file.Save(folder_, WorkFiles::TitleImf(1));
  const Bytes before = ReadFile("Title1.imf");
  ASSERT_EQ(before[4], 3);

  EXPECT_EQ(WriteTitlePageHeaders(folder_, 1, SubtitleEntryFor(0, 9, 0)), 3);
  const Bytes after = ReadFile("Title1.imf");
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Entries start at byte 5 and take four bytes each, so the speed bytes are at 7, 11 and 15.
    // The return value is the number of entries rewritten, and 0 when there is no file.
    const bool speedByte = i >= 5 && i < 5 + 4 * 3 && (i - 5) % 4 == 2;
    EXPECT_EQ(after[i], speedByte ? 9 : before[i]) << "byte " << i;
  }
  EXPECT_EQ(WriteTitlePageHeaders(folder_, 2, SubtitleEntryFor(0, 9, 0)), 0);  // no file
}

TEST_F(SubtitleFilesTest, LoadJoinsCutsAndReadsTheFirstEntry) {
  // The two lines give 400 characters once joined, and the load cuts them to 255.
  WriteFile("title1.txt", Repeat(kZhong, 200) + "\r\n" + Repeat(kZhong, 200) + "\r\n");
  Pixels strip(8, 16);
  BuildScrollSubtitle(1, Screen(8), SubtitleEntryFor(1, 0, 40), strip.View())
      .file.Save(folder_, "Title1.imf");
  const TitleAreaFiles files = LoadTitleAreaFiles(folder_, 1);
  EXPECT_EQ(files.text, Repeat(kZhong, 255));
  ASSERT_TRUE(files.firstEntry);
  EXPECT_EQ(*files.firstEntry, (ImfPageEntry{1, 0, 0, 40}));
  // An entry of {1, 0, 0, 40} is what style 1 builds, so StyleIndex gives 1.
  EXPECT_EQ(files.StyleIndex(), 1);

  const TitleAreaFiles none = LoadTitleAreaFiles(folder_, 2);
  EXPECT_EQ(none.text, "");
  EXPECT_FALSE(none.firstEntry);

  WriteFile("Title3.imf", Bytes{});
  EXPECT_FALSE(LoadTitleAreaFiles(folder_, 3).firstEntry);
  // When the head is too short, the text file still loads and the imf error names the file, but no
  // first entry is given.
  WriteFile("Title4.imf", Bytes{4, 0xD2, 0});  // shorter than its head
  WriteFile("Title4.Txt", std::string("kept"));
  const TitleAreaFiles damaged = LoadTitleAreaFiles(folder_, 4);
  EXPECT_EQ(damaged.text, "kept");
  EXPECT_FALSE(damaged.firstEntry);
  EXPECT_NE(damaged.imfError.find("Title4.imf"), std::string::npos);
}

}  // namespace
