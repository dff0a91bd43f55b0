/*
 * Tests for adding a source document to screen 0's main area: rich text, bitmaps, tables and Word
 * files become pages appended to Ping1.imf, with ping1.lis and the page table updated alongside.
 * The fixture holds a 128 × 64 screen, an empty file list and a reset page table, and builds a
 * MainAreaState over them for each add. RendererFor picks the renderer from the image kind, and
 * Page decodes a stored page back into a QImage so tests can count lit pixels. A refused add must
 * leave both files, the table and the list as they were.
 */
#include "editor/render/main_area_sources.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "editor/render/main_area_files.h"
#include "editor/render/page_image.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

class MainAreaSourcesTest : public TempProgramFolderTest {
 protected:
  // Each test starts with a default 128 × 64 screen 0 and nothing listed; its one-colour pages are
  // 1024 bytes.
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    screens_.ScreenTable[0] = DefaultScreenRecord();
    SetSize(128, 64);
    list_ = {};
    ResetPageTable(table_);
  }
  // Main width and height follow the screen's, so the main area fills it.
  void SetSize(int w, int h) {
    screens_.ScreenTable[0].SetWidth(w);
    screens_.ScreenTable[0].SetMainWidth(w);
    screens_.ScreenTable[0].SetHeight(h);
    screens_.ScreenTable[0].SetMainHeight(h);
  }
  // The image kind comes from the path text; no progress callback is given, and the table renderer
  // is empty unless a test installs one.
  AddReport Add(const fs::path& path) {
    MainAreaState s{screens_.ScreenTable[0], 0, list_, table_, screens_, folder_, prompter_};
    const int image = ImageOfFileText(path.string());
    return ConvertMainAreaAdd(s, path.string(), image, EntryValues{},
                              RendererFor(image, path, screens_.ScreenTable[0], {}, tableRenderer_));
  }
  TablePageRenderer tableRenderer_;
  // Writes under docs/ in the temp folder and returns the full path, which the list file records.
  fs::path Put(const std::string& name, const std::string& data) {
    WriteFile("docs/" + name, data);
    return Dir() / "docs" / name;
  }
  // Page k of Ping1.imf drawn back into pixels.
  QImage Page(int k) {
    QImage image;
    DecodeImfPageImage(folder_, screens_.ScreenTable[0], "Ping1.imf", k, image);
    return image;
  }

  ScreenDocument screens_;
  MainFileList list_;
  TPageTable table_;
};

// Counts pixels whose RGB is not black, ignoring the alpha byte.
int LitPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0;
  return n;
}

TEST_F(MainAreaSourcesTest, AnRtfFileBecomesPagesOfTheDataFile) {
  std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0\\fs24 ";
  // Each \par ends one line at fs24, i.e. 12 points; six lines in all.
  for (int i = 0; i < 6; ++i) rtf += "\\'d6\\'d0\\'ce\\'c4\\par ";
  rtf += "}";
  const AddReport r = Add(Put("six.rtf", rtf));
  EXPECT_EQ(r.result, AddResult::Added);
  EXPECT_EQ(r.pagesAdded, 2);  // four 16-pixel lines per 64-row page
  // Two 1024-byte pages, two 4-byte entries, and 6 bytes of head, count and end.
  EXPECT_EQ(ReadFile("Ping1.imf").size(), 6 + 8 + 2 * 1024u);
  EXPECT_GT(LitPixels(Page(1)), 0);
  // The list file holds the source path, then one tab-indented PageN line per page, each line
  // ended by CRLF.
  EXPECT_EQ(StringOf(ReadFile("ping1.lis")),
            (Dir() / "docs/six.rtf").string() + "\r\n\tPage1\r\n\tPage2\r\n");
}

TEST_F(MainAreaSourcesTest, ALongFileStopsAtThePageLimitAndTheBarFollowsTheArea) {
  // Three pages at most against 100 000 lines, so the add stops at the limit.
  screens_.ScreenTable[0].SetMaxPages(3);
  std::string rtf = "{\\rtf1\\ansi\\ansicpg936\\fs24 ";
  for (int i = 0; i < 100'000; ++i) rtf += "\\'d6\\'d0\\'ce\\'c4\\par ";
  rtf += "}";
  const fs::path path = Put("long.rtf", rtf);
  std::vector<int> shown;
  MainAreaState s{screens_.ScreenTable[0], 0, list_, table_, screens_, folder_, prompter_};
  const AddReport r =
      ConvertMainAreaAdd(s, path.string(), kImageRichText, EntryValues{},
                         RendererFor(kImageRichText, path, screens_.ScreenTable[0], [&](int done, int total) {
                           // Progress is always given against a total of 1000.
                           EXPECT_EQ(total, 1000);
                           shown.push_back(done);
                         }));
  // Only the three allowed pages are added, and the report says the limit was hit.
  EXPECT_EQ(r.pagesAdded, 3);
  EXPECT_TRUE(r.pageLimitReached);
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  // Only changes are passed on, and the full area is the end of the bar.
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
  EXPECT_EQ(shown.back(), 1000);
}

TEST_F(MainAreaSourcesTest, ATooTallFileIsRefusedAndLeavesBothFilesByteForByte) {
  // A first file is added so that there are files whose bytes the refusal must not change.
  Add(Put("a.rtf", "{\\rtf1 first\\par}"));
  const Bytes imf = ReadFile("Ping1.imf"), lis = ReadFile("ping1.lis");
  const TPageTable table = table_;
  // Page 1 fits; the 72-point line (94 rows) on the second page does not.
  const AddReport r =
      Add(Put("huge.rtf", "{\\rtf1 ok\\par ok\\par ok\\par ok\\par ok\\par\\fs144 huge\\par}"));
  // The refusal comes before any page of the file is written, so the data file, list file, table
  // and one-file list are unchanged.
  EXPECT_EQ(r.result, AddResult::Refused);
  EXPECT_EQ(prompter_.Messages().back().text, "欲添加文件中有字体高度大于显示主区域高度！");
  EXPECT_EQ(ReadFile("Ping1.imf"), imf);
  EXPECT_EQ(ReadFile("ping1.lis"), lis);
  EXPECT_EQ(table_, table);
  EXPECT_EQ(list_.files.size(), 1u);
}

TEST_F(MainAreaSourcesTest, AnEmptyFileIsRefusedAsEmpty) {
  // An RTF with no text gives no pages, and no data file is created.
  const AddReport r = Add(Put("empty.rtf", "{\\rtf1\\ansi }"));
  EXPECT_EQ(r.result, AddResult::Refused);
  EXPECT_EQ(prompter_.Messages().back().text, "该文件内容为空！");
  EXPECT_FALSE(FileExists("Ping1.imf"));
}

TEST_F(MainAreaSourcesTest, ABitmapOfAnySizeIsStretchedOntoOnePage) {
  // 32 × 16 stretched to 128 × 64 is 4 × 4 per source pixel, so red columns 0 to 15 cover page
  // columns 0 to 63.
  QImage picture(32, 16, QImage::Format_RGB32);
  picture.fill(Qt::black);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));  // left half red
  const fs::path path = Dir() / "docs" / "half.bmp";
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "BMP"));
  EXPECT_EQ(Add(path).pagesAdded, 1);
  const QImage page = Page(1);
  EXPECT_EQ(page.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(page.pixel(63, 63) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(page.pixel(64, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(table_[1].SourceName, "");  // bitmap pages remember nothing
}

TEST_F(MainAreaSourcesTest, TablePagesGoThroughTheInstalledRendererUpToThePageLimit) {
  screens_.ScreenTable[0].SetMaxPages(2);
  int drawn = 0;
  // The renderer stops drawing when Full reports the screen's page limit, here after two of three
  // pages.
  tableRenderer_ = [&](const fs::path&, const TScreenRecord& screen, MainAreaPageSink& sink) {
    EncodingPageTarget target(screen, sink);
    QImage page(screen.MainWidth(), screen.MainHeight(), QImage::Format_RGB32);
    for (int i = 0; i < 3 && !target.Full(); ++i, ++drawn) {
      page.fill(i == 0 ? Qt::red : Qt::black);
      target.Emit(page);
    }
    return RenderOutcome{};
  };
  const AddReport r = Add(Put("t.bls", "table"));
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(r.pagesAdded, 2);
  EXPECT_EQ(prompter_.Messages().back().text, "最多可编辑2页内容");
  // The first page was filled red, so all 128 × 64 pixels are lit.
  EXPECT_EQ(LitPixels(Page(1)), 128 * 64);
  EXPECT_EQ(table_[1].SourceName, "");  // table pages remember nothing
}

TEST_F(MainAreaSourcesTest, UnreadableBitmapsAreErrorsAndTablesWithoutARendererAreRefused) {
  // An unreadable .bmp throws IoError and leaves no data file; a .bls with no installed renderer
  // is refused with a message and nothing is listed.
  EXPECT_THROW(Add(Put("broken.bmp", "BM not a bitmap")), IoError);
  EXPECT_FALSE(FileExists("Ping1.imf"));
  const AddReport r = Add(Put("t.bls", "table"));
  EXPECT_EQ(r.result, AddResult::Refused);
  EXPECT_NE(prompter_.Messages().back().text.find("表格"), std::string::npos);
  EXPECT_TRUE(list_.Empty());
}

// Rich text as the office suite writes it (made from a writing-pad file by
// the suite itself): Chinese sizes come through the double-byte properties.
TEST_F(MainAreaSourcesTest, OfficeSuiteRichTextKeepsItsSizesColoursAndAlignment) {
  // The fixture file is read whole, as raw bytes.
  std::ifstream in(std::string(TV_FIXTURE_DIR) + "/libreoffice_page.rtf", std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The parser is checked first: alignment, GBK text, a 24-point run and the third paragraph's
  // line rule.
  const RtfDocument doc = ReadRichText(data);
  ASSERT_GE(doc.paragraphs.size(), 3u);
  EXPECT_EQ(doc.paragraphs[0].align, RtfAlign::Centre);
  EXPECT_EQ(GbkToUtf8(doc.paragraphs[0].runs[0].text), "你好");
  EXPECT_EQ(GbkToUtf8(doc.paragraphs[1].runs[0].text), "大");
  EXPECT_EQ(doc.paragraphs[1].runs[0].format.Points(), 24);
  EXPECT_EQ(doc.paragraphs[2].lineRule, 2);

  const AddReport r = Add(Put("lo.rtf", data));
  ASSERT_EQ(r.pagesAdded, 1);
  const QImage page = Page(1);
  // One-colour pages light red only: blue text stays dark, the rest is red.
  EXPECT_GT(LitPixels(page.copy(0, 0, 128, 16)), 0);
  EXPECT_GT(LitPixels(page.copy(0, 16, 128, 31)), 0);
  EXPECT_GT(LitPixels(page.copy(0, 47, 128, 17)), 0);
}

}  // namespace

// A real Word document all the way to pages: the office suite makes a .docx
// of a writing-pad page, the file list converts it back to rich text beside
// it and lays that out. The tree names the .rtf, not the .docx.
TEST_F(MainAreaSourcesTest, AWordDocumentBecomesPagesThroughItsRichText) {
  // Locate finds soffice; without it the test fails with that reason.
  const WordConverter converter;
  ASSERT_FALSE(converter.Locate().empty())
      << "this test needs LibreOffice's soffice (Debian package libreoffice-writer-nogui, which "
         "scripts/install-deps.sh installs)";
  const fs::path source = Put("src/report.rtf",
                              "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
                              "\\f0\\fs24 \\'d6\\'d0\\'ce\\'c4\\par \\'d6\\'d0\\'ce\\'c4\\par}");
  // Converts the .rtf to .docx into docs/ with headless soffice, using a user profile inside the
  // temp folder.
  const std::string command = "'" + converter.Locate().string() + "' -env:UserInstallation=file://" +
                              (Dir() / "profile").string() + " --headless --convert-to docx --outdir '" +
                              (Dir() / "docs").string() + "' '" + source.string() + "' >/dev/null 2>&1";
  // A nonzero exit from the shell means the conversion failed.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path docx = Dir() / "docs" / "report.docx";
  ASSERT_TRUE(fs::exists(docx));

  MainAreaState s{screens_.ScreenTable[0], 0, list_, table_, screens_, folder_, prompter_};
  // The .docx is converted to report.rtf beside it, and that file is what gets listed and laid out
  // as rich text.
  const AddReport r = AddMainAreaFile(s, docx.string(), EntryValues{}, {}, converter);
  ASSERT_EQ(r.result, AddResult::Added) << (prompter_.Messages().empty() ? "" : prompter_.Messages()[0].text);
  EXPECT_EQ(r.pagesAdded, 1);
  ASSERT_EQ(list_.files.size(), 1u);
  EXPECT_EQ(list_.files[0].text, (Dir() / "docs" / "report.rtf").string());
  EXPECT_EQ(list_.files[0].image, kImageRichText);
  EXPECT_TRUE(fs::exists(Dir() / "docs" / "report.rtf"));
  // Both lines of text are on the page.
  const QImage page = Page(1);
  // Two 12-point lines, each 16 rows high, both lit.
  EXPECT_GT(LitPixels(page.copy(0, 0, 128, 16)), 0);
  EXPECT_GT(LitPixels(page.copy(0, 16, 128, 16)), 0);
}
