/*
 * Tests for turning sign pages between images and stored page bytes. A sample picture is encoded
 * with EncodePageImage, saved with a second page into a page data file, and read back with
 * DecodeImfPageImage, which must return the same picture, its page entry and the page count. Every
 * page size comes from the 64 by 32 main area set in SetUp. Failed reads must leave the caller's
 * bitmap unchanged.
 */
#include "editor/render/page_image.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace {

class PageImageTest : public TempProgramFolderTest {
 protected:
  // EncodeSample and WriteTwoPages size their pages from this record, so changing these values
  // changes every page size the tests expect.
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    screen_ = DefaultScreenRecord();
    screen_.SetModel(1);
    screen_.SetColourMode(2);
    screen_.SetDataFlow(1);
    screen_.SetWidth(64);
    screen_.SetMainWidth(64);
    screen_.SetMainHeight(32);
  }

  // A page with lit pixels of every colour, in no pattern of the format.
  static QImage Sample() {
    QImage image(64, 32, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0)};
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) image.setPixel(x, y, colours[(x * 7 + y * 3 + x * y) % 4]);
    return image;
  }

  Bytes EncodeSample() {
    Bytes page(PageSize(MainPageFormat(screen_)));
    EncodePageImage(screen_, Sample(), page, 64, 32);
    return page;
  }

  void WriteTwoPages() {
    PageDataFile file = PageDataFile::NewMainArea(1, screen_, PageSize(MainPageFormat(screen_)));
    // AppendPage returns the new page's bytes, which are overwritten with the encoded sample
    // before saving.
    auto first = file.AppendPage({3, 255, 4, 5});
    const Bytes page = EncodeSample();
    std::copy(page.begin(), page.end(), first.begin());
    file.AppendPage({1, 1, 0, 0});  // all lit (0 bits): a yellow page
    // The tests read this back as "ping1.imf" and "Ping1.imf", and both reads are expected to
    // succeed.
    file.Save(folder_, WorkFiles::PingImf(1));
  }

  TScreenRecord screen_;
};

TEST_F(PageImageTest, ViewsUseTheImageScanlinesWithoutACopy) {
  QImage image(24, 16, QImage::Format_RGB32);
  const QImage& constImage = image;
  EXPECT_EQ(PixelsOf(constImage).bits, constImage.constBits());
  EXPECT_EQ(PixelsOf(image).stride, image.bytesPerLine());
  EXPECT_EQ(MutablePixelsOf(image).bits, image.bits());
}

TEST_F(PageImageTest, DecodingAStoredPageGivesThePictureAndItsEntry) {
  WriteTwoPages();
  QImage bitmap;
  const ImfPageRead read = DecodeImfPageImage(folder_, screen_, "ping1.imf", 1, bitmap);
  ASSERT_EQ(read.status, ImfReadStatus::Read);
  EXPECT_EQ(read.entry, (ImfPageEntry{3, 255, 4, 5}));
  EXPECT_EQ(read.pageCount, 2);
  ASSERT_EQ(bitmap.size(), QSize(64, 32));
  EXPECT_EQ(bitmap.convertToFormat(QImage::Format_RGB32), Sample());

  // Encoding the shown page again gives the stored bytes.
  Bytes again(PageSize(MainPageFormat(screen_)));
  EncodePageImage(screen_, bitmap, again, 64, 32);
  EXPECT_EQ(again, EncodeSample());

  // The second page decodes into the same buffer.
  const uchar* bits = bitmap.constBits();
  // The bitmap already has the page's size, so decoding page 2 must write into its existing
  // buffer.
  EXPECT_EQ(DecodeImfPageImage(folder_, screen_, "Ping1.imf", 2, bitmap).entry, kTimePageEntry);
  EXPECT_EQ(bitmap.constBits(), bits);
  EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 255, 0));
  EXPECT_EQ(bitmap.pixel(63, 31), qRgb(255, 255, 0));
}

TEST_F(PageImageTest, MissingPagesAndShortFilesLeaveTheBitmapAlone) {
  QImage bitmap(8, 8, QImage::Format_RGB32);
  bitmap.fill(Qt::blue);
  const QImage before = bitmap;
  EXPECT_EQ(DecodeImfPageImage(folder_, screen_, "Ping1.imf", 1, bitmap).status, ImfReadStatus::NoFile);
  WriteTwoPages();
  EXPECT_EQ(DecodeImfPageImage(folder_, screen_, "Ping1.imf", 3, bitmap).status, ImfReadStatus::NoPage);
  // Pages count from 1: both 0 and one past the count give NoPage.
  EXPECT_EQ(DecodeImfPageImage(folder_, screen_, "Ping1.imf", 0, bitmap).status, ImfReadStatus::NoPage);
  Bytes cut = ReadFile("Ping1.imf");
  cut.resize(cut.size() - 2);
  WriteFile("Ping1.imf", cut);
  // A file two bytes short throws IoError instead of reporting a status, and the bitmap still
  // equals its blue copy.
  EXPECT_THROW(DecodeImfPageImage(folder_, screen_, "Ping1.imf", 1, bitmap), IoError);
  EXPECT_EQ(bitmap, before);
}

TEST_F(PageImageTest, SubtitleStripsDecodeAtScreenWidthTimesSixteen) {
  // With model 3 the subtitle strip decodes at screen width by 16 rows, not the 32-row main area.
  screen_.SetModel(3);
  const PageFormat format = SubtitlePageFormat(screen_);
  PageDataFile file = PageDataFile::NewSubtitle(1, screen_, PageSize(format));
  auto page = file.AppendPage({16, 0, 2, 0});
  std::fill(page.begin(), page.end(), 0xFF);
  page[0] = 0x7F;  // first plane, pixel 0 of row 0 (mirrored: bit 0 is pixel 0)
  file.Save(folder_, WorkFiles::TitleImf(1));
  QImage strip;
  const ImfPageRead read = LoadImfPageImage(folder_, format, "Title1.imf", 1, strip);
  EXPECT_EQ(read.entry.inEffect, 16);
  ASSERT_EQ(strip.size(), QSize(64, 16));
  EXPECT_EQ(strip.pixel(7, 0), qRgb(255, 0, 0));
  EXPECT_EQ(strip.pixel(0, 0), qRgb(0, 0, 0));
}

TEST_F(PageImageTest, OtherImageFormatsAndSmallCanvasesEncodeAsTheirPixels) {
  const Bytes want = EncodeSample();
  Bytes page(want.size());
  // Indexed and premultiplied images must give the RGB32 sample's bytes, so the encoder goes by
  // pixel colour.
  EncodePageImage(screen_, Sample().convertToFormat(QImage::Format_Indexed8), page, 64, 32);
  EXPECT_EQ(page, want);
  EncodePageImage(screen_, Sample().convertToFormat(QImage::Format_ARGB32_Premultiplied), page, 64, 32);
  EXPECT_EQ(page, want);

  // A canvas smaller than the page: the rest is unlit.
  QImage small(8, 16, QImage::Format_RGB32);
  small.fill(qRgb(255, 0, 0));
  // The red canvas covers only the page's top-left corner; the rest must encode as black.
  EncodePageImage(screen_, small, page, 64, 32);
  QImage expected(64, 32, QImage::Format_RGB32);
  expected.fill(Qt::black);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) expected.setPixel(x, y, qRgb(255, 0, 0));
  Bytes full(want.size());
  EncodePageImage(screen_, expected, full, 64, 32);
  EXPECT_EQ(page, full);
}

}  // namespace
