/*
 * Drives subtitle text through the static and scrolling converters into Title1.imf inside a
 * temporary program folder. It then checks the file's size, page count and entry bytes, and reads
 * pages back as images. The fixture narrows the default screen to a 64 x 16 main area with colour
 * mode 1 and room for 10 pages, so one page is 64 × 16 / 8 = 128 bytes. The two preview helpers
 * are compared against the strip that DrawSubtitleStrip renders for the same text.
 */
#include "editor/render/subtitle_render.h"

#include <gtest/gtest.h>

#include <QImage>

#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/subtitle.h"
#include "editor/work_files.h"
#include "platform/work_folder.h"
#include "support/gbk_samples.h"
#include "support/temp_program_folder.h"

namespace {

// A GBK-encoded sample character; the tests count it as 16 pixels wide, so the widths below are
// multiples of 16.
const std::string& kZhong = kGbkZhong;

// Returns true at the first pixel in columns [fromX, toX), over every row, that is not opaque
// black; an empty column range gives false.
bool AnyLit(const QImage& image, int fromX, int toX) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = fromX; x < toX; ++x)
      if (image.pixel(x, y) != qRgb(0, 0, 0)) return true;
  return false;
}

class SubtitleRenderTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    screen_ = DefaultScreenRecord();
    screen_.SetModel(2);
    screen_.SetColourMode(1);
    screen_.SetModuleStyle(0);
    screen_.SetDataFlow(0);
    screen_.SetWidth(64);
    screen_.SetMainWidth(64);
    screen_.SetMainHeight(16);
    screen_.SetLayoutCode(1);
    screen_.SetMaxPages(10);
  }
  // Uses EXPECT rather than ASSERT, so a failed read still returns the strip and the test goes on
  // to compare it.
  QImage Page(int k) {
    QImage strip;
    EXPECT_EQ(LoadTitlePageImage(folder_, screen_, "Title1.imf", k, strip).status, ImfReadStatus::Read);
    return strip;
  }
  TScreenRecord screen_;
  SubtitleTextStyle style_;
};

TEST_F(SubtitleRenderTest, StaticWrapsOneLinePerPageUpToMaxPages) {
  // 20 characters of 16 pixels wrap into 5 lines at 64 + 7 pixels.
  const std::string text = Repeat(kZhong, 20);
  const ImfPageEntry entry = SubtitleEntryFor(1, 0, 8);
  struct Row {
    int maxPages, pages;
    const char* message;
  };
  // Twenty characters give 5 pages. A limit of 10 keeps all 5 with no message, a limit of exactly
  // 5 keeps 5 but still reports the limit, and a limit of 2 writes only 2 pages.
  for (const Row row : {Row{10, 5, ""}, Row{5, 5, "最多可编辑5页内容"}, Row{2, 2, "最多可编辑2页内容"}}) {
    screen_.SetMaxPages(row.maxPages);
    const SubtitleConversion c = ConvertSubtitleStatic(folder_, screen_, 1, entry, text, style_);
    EXPECT_EQ(c.message, row.message);
    const Bytes file = ReadFile("Title1.imf");
    ASSERT_EQ(file.size(), ImfFileSize(row.pages, 128)) << row.maxPages;
    // Byte 4 of the file holds the page count.
    EXPECT_EQ(file[4], row.pages);
    for (int k = 1; k <= row.pages; ++k) {
      const auto at = ImfEntryOffset(k);
      EXPECT_EQ((Bytes{file[at], file[at + 1], file[at + 2], file[at + 3]}), (Bytes{1, 0, 0, 8}));
    }
  }
  // Each page holds its four characters at the left edge.
  const QImage first = Page(1);
  EXPECT_TRUE(AnyLit(first, 0, 64));
  // Every line holds the same four characters, so page 2 renders identically to page 1.
  EXPECT_EQ(Page(2), first);
}

TEST_F(SubtitleRenderTest, ScrollOfThreeBytesIsOnePageBlackBeyondColumn24) {
  ConvertSubtitleScroll(folder_, screen_, 1, SubtitleEntryFor(0, 4, 0), "  abc ", style_);
  const Bytes file = ReadFile("Title1.imf");
  ASSERT_EQ(file.size(), ImfFileSize(1, 128));
  EXPECT_EQ((Bytes{file[0], file[1], file[2], file[3], file[4]}), (Bytes{1, 0xD2, 1, 3, 1}));
  EXPECT_EQ((Bytes{file[5], file[6], file[7], file[8]}), (Bytes{16, 0, 4, 0}));
  const QImage page = Page(1);
  // The three single-byte characters light only columns 0 to 23, so the spaces around them add no
  // width to the single page.
  EXPECT_TRUE(AnyLit(page, 0, 24));
  EXPECT_FALSE(AnyLit(page, 24, 64));
}

TEST_F(SubtitleRenderTest, ScrollPageCountFollowsTheStripWidth) {
  // Scroll pages are the strip width rounded up to whole 64-pixel pages: 8 × 16 = 128 gives 2, and
  // one more "a" makes 136, which needs 3.
  ConvertSubtitleScroll(folder_, screen_, 1, {}, Repeat(kZhong, 8), style_);  // 128 = 2W
  EXPECT_EQ(ReadFile("Title1.imf")[4], 2);
  ConvertSubtitleScroll(folder_, screen_, 1, {}, Repeat(kZhong, 8) + "a", style_);  // 136
  EXPECT_EQ(ReadFile("Title1.imf")[4], 3);
  // Blank text: one black page.
  ConvertSubtitleScroll(folder_, screen_, 1, {}, "  ", style_);
  const Bytes file = ReadFile("Title1.imf");
  ASSERT_EQ(file.size(), ImfFileSize(1, 128));
  // A black page stores each of its 128 bytes as 0xFF, from offset 9 of a one-page file.
  for (std::size_t i = 9; i < 9 + 128; ++i) ASSERT_EQ(file[i], 0xFF) << i;
}

TEST_F(SubtitleRenderTest, ColourOfTheTextReachesThePlanes) {
  screen_.SetColourMode(2);
  style_.colour = SubtitleColour(2);  // green
  ConvertSubtitleScroll(folder_, screen_, 1, {}, "ab", style_);
  const QImage page = Page(1);
  bool green = false, other = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) {
      const QRgb p = page.pixel(x, y);
      green |= p == qRgb(0, 255, 0);
      // Any lit pixel that is not pure green would mean the colour reached another plane.
      other |= p != qRgb(0, 255, 0) && p != qRgb(0, 0, 0);
    }
  EXPECT_TRUE(green);
  EXPECT_FALSE(other);
  // The same index 7 maps to red for the stored text but to green for the preview.
  EXPECT_EQ(SubtitleColour(7), QColor(255, 0, 0));
  EXPECT_EQ(SubtitlePreviewColour(7), QColor(0, 255, 0));
}

TEST_F(SubtitleRenderTest, TypingPreviewKeepsTheEndInView) {
  const std::string text = Repeat("a", 10) + kZhong;  // 96 pixels on a 64-pixel band
  const QImage shown = TitleTextPreview(text, style_, 64);
  const QImage whole = DrawSubtitleStrip(text, style_);
  ASSERT_EQ(shown.size(), QSize(64, 16));
  // The preview shows the last 64 columns: the copy of the whole strip starts at 96 - 64 = 32.
  EXPECT_EQ(shown, whole.copy(32, 0, 64, 16));
  const QImage shortText = TitleTextPreview("ab", style_, 64);
  // Text narrower than the band sits at the left edge, 16 pixels for "ab", with black after it.
  EXPECT_EQ(shortText.copy(0, 0, 16, 16), DrawSubtitleStrip("ab", style_));
  EXPECT_FALSE(AnyLit(shortText, 16, 64));
}

}  // namespace
