#include "tools/render/table_renderer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <set>

#include "platform/gbk.h"
#include "platform/io_error.h"
#include "support/temp_program_folder.h"
#include "tools/table_pagination.h"

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Four data columns of 61 and six data rows of 10 on a 128 × 32 page: column
// bands 1–2 and 3–4, row bands 1–3 and 4–6, pages across first:
// page 1 (0, 0), page 2 (1, 0), page 3 (0, 1), page 4 (1, 1).
TableDocument BandedTable() {
  TableDocument doc(5, 7, 128, 32);
  for (int c = 1; c < 5; ++c) doc.SetColWidth(c, 61);
  for (int r = 1; r < 7; ++r) doc.SetRowHeight(r, 10);
  SetTablePageSize(doc, 32, 128, {0, 0, 0, 0});
  return doc;
}

QImage Draw(TableDocument& doc, int page, QSize size = QSize(128, 32), QRgb background = kWhite) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  DrawTablePage(doc, painter, QRect(QPoint(0, 0), size), page);
  return image;
}

// The image as text, one character per pixel, for failure messages.
std::string Picture(const QImage& image) {
  std::string s = "\n";
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      switch (image.pixel(x, y)) {
        case kBlack: s += '.'; break;
        case kRed: s += 'r'; break;
        case kGreen: s += 'g'; break;
        case kYellow: s += 'y'; break;
        case kWhite: s += 'w'; break;
        default: s += '?';
      }
    }
    s += '\n';
  }
  return s;
}

struct Probe {
  int x, y;
  QRgb colour;
};
void ExpectPixels(const QImage& image, const std::vector<Probe>& probes) {
  for (const auto& p : probes) {
    EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
  }
  if (::testing::Test::HasFailure()) ADD_FAILURE() << Picture(image);
}

}  // namespace

TEST(TableRenderer, PageIsBlackAndOnlyThePageIsTouched) {
  TableDocument doc = BandedTable();
  const QImage image = Draw(doc, 2, QSize(160, 48));
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 160; ++x) {
      const QRgb c = image.pixel(x, y);
      if (x >= 128 || y >= 32) {
        ASSERT_EQ(c, kWhite) << x << "," << y;
      } else {
        ASSERT_TRUE(c == kBlack || c == kRed) << x << "," << y << Picture(image);
      }
    }
  }
  // A page number outside the table draws the black page alone.
  for (int page : {0, 5, -1}) {
    const QImage empty = Draw(doc, page);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 128; ++x) ASSERT_EQ(empty.pixel(x, y), kBlack) << page;
  }
  // Drawing a page always turns black-and-white output off.
  EXPECT_FALSE(doc.BlackAndWhite());
}

TEST(TableRenderer, GridLinesFrameAndFirstPageOffset) {
  TableDocument doc = BandedTable();
  // Page 1: origin (0, 2), the band centred 2 pixels in: columns at 2–62 and
  // 64–124, rows at 2–11 and 13–22; the frame's top lies one line above.
  ExpectPixels(Draw(doc, 1), {{2, 1, kRed},
                              {125, 1, kRed},
                              {126, 1, kBlack},
                              {1, 5, kBlack},
                              {2, 5, kRed},
                              {3, 5, kBlack},
                              {62, 5, kBlack},
                              {63, 5, kRed},
                              {64, 5, kBlack},
                              {125, 5, kRed},
                              {126, 5, kBlack},
                              {10, 12, kRed},
                              {10, 23, kRed},
                              {10, 0, kBlack},
                              {10, 11, kBlack},
                              {127, 31, kBlack}});
  // Page 2, same row band: origin (-1, -1), one pixel left and three up.
  ExpectPixels(Draw(doc, 2), {{0, 5, kBlack},
                              {1, 5, kRed},
                              {2, 5, kBlack},
                              {62, 5, kRed},
                              {124, 5, kRed},
                              {125, 5, kBlack},
                              {10, 0, kBlack},
                              {10, 9, kRed},
                              {10, 20, kRed},
                              {10, 31, kRed},
                              {10, 30, kBlack}});
  // Page 3, the second row band: origin (-1, +1), the frame's top on row 0.
  ExpectPixels(Draw(doc, 3), {{10, 0, kRed}, {1, 5, kRed}, {10, 1, kBlack}, {10, 11, kRed}, {62, 5, kRed}});

  // Without grid lines nothing but the black page and the cells.
  doc.PageInfoBytes()[TablePageField::PrintGridLines] = 0;
  const QImage bare = Draw(doc, 1);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 128; ++x) ASSERT_EQ(bare.pixel(x, y), kBlack) << Picture(bare);
}

TEST(TableRenderer, MergeBlocksAreFilledWholeAndCutAtTheBandEdge) {
  TableDocument doc = BandedTable();
  // Columns 1–2 of row 1 merged: no line between them inside the block.
  for (int c = 1; c <= 2; ++c) doc.Cell(c, 1).SetMerge(1, 1, 2, 1);
  doc.Cell(1, 1).SetBackground(kTableGreen);
  // Rows 3–4 of column 1 merged, across the edge of the row bands.
  for (int r = 3; r <= 4; ++r) doc.Cell(1, r).SetMerge(1, 3, 1, 4);
  doc.Cell(1, 3).SetBackground(kTableGreen);

  ExpectPixels(Draw(doc, 1), {{63, 5, kGreen},  // no line inside the block
                              {3, 5, kGreen},
                              {124, 5, kGreen},
                              {63, 15, kRed},    // row 2 keeps its line
                              {10, 12, kRed},    // the block's bottom line
                              {30, 24, kGreen},  // row 3, the upper part
                              {30, 31, kGreen},
                              {63, 28, kRed},
                              {64, 28, kBlack}});
  // Page 3 starts at row 4 and shows the lower part of the block.
  ExpectPixels(Draw(doc, 3), {{30, 0, kRed},  // frame
                              {30, 1, kGreen},
                              {30, 10, kGreen},
                              {30, 11, kRed},  // line under row 4
                              {30, 12, kBlack},
                              {62, 5, kRed},
                              {63, 5, kBlack}});
}

TEST(TableRenderer, TextIsDrawnInPureLedColours) {
  struct Case {
    std::string text;
    std::uint32_t colour;
    QRgb rgb;
    std::uint8_t style;
    std::uint8_t alignment;
  };
  const std::vector<Case> cases = {
      {"8", kTableRed, kRed, 0, taCenter},
      {Utf8ToGbk("温度"), kTableGreen, kGreen, 1, taLeft},
      {"Ab", kTableYellow, kYellow, 2, taRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GbkToUtf8(c.text));
    TableDocument doc(2, 2, 64, 32);
    doc.SetColWidth(1, 60);
    doc.SetRowHeight(1, 28);
    doc.SetClientLineColor(kTableRed);
    TableCell& cell = doc.Cell(1, 1);
    cell.foreText = c.text;
    cell.SetFontColor(c.colour);
    cell.SetFontSize(12);
    cell.SetFontStyle(c.style);
    cell.SetAlignment(c.alignment);
    SetTablePageSize(doc, 32, 64, {0, 0, 0, 0});
    // Page 2 has no offset: the cell is at x 1–60, y 1–28 after centring by 2
    // and the origin (-1, -1); page 1 would add (1, 3). Draw page 1 and find
    // the text inside the cell at x 2–61, y 2–29.
    const QImage image = Draw(doc, 1, QSize(64, 32), kWhite);
    int count = 0, minX = 64, maxX = -1;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 64; ++x) {
        const QRgb p = image.pixel(x, y);
        ASSERT_TRUE(p == kBlack || p == kRed || p == c.rgb) << x << "," << y << Picture(image);
        if (p == c.rgb && x >= 3 && x < 62 && y >= 2 && y < 30 && c.rgb != kRed) {
          ++count;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
        if (c.rgb == kRed && p == kRed && x >= 4 && x < 60 && y >= 4 && y < 29) {
          ++count;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
      }
    }
    EXPECT_GT(count, 10) << Picture(image);
    // The text rectangle is the cell less 2 pixels on each side: 4 … 59.
    if (c.alignment == taLeft) {
      EXPECT_GE(minX, 4);
      EXPECT_LE(minX, 7);
    } else if (c.alignment == taRight) {
      EXPECT_LE(maxX, 59);
      EXPECT_GE(maxX, 55);
    } else {
      EXPECT_NEAR((minX + maxX) / 2.0, 31.5, 3.0);
    }
  }
}

TEST(TableRenderer, BackTextShowsWhenTheForeTextFlagIsOff) {
  TableDocument doc(2, 2, 64, 32);
  doc.SetColWidth(1, 60);
  doc.SetRowHeight(1, 28);
  TableCell& cell = doc.Cell(1, 1);
  cell.SetFontColor(kTableGreen);
  cell.SetFontSize(12);
  cell.foreText = "8";
  SetTablePageSize(doc, 32, 64, {0, 0, 0, 0});
  const QImage fore = Draw(doc, 1);
  cell.SetShowForeText(false);
  const QImage none = Draw(doc, 1);
  cell.backText = "8";
  const QImage back = Draw(doc, 1);
  EXPECT_NE(fore, none);
  EXPECT_EQ(fore, back);
}

class TableRendererFiles : public TempProgramFolderTest {};

// The main-area conversion's use: no window, the area rectangle passed as
// margins, pages counted and drawn with zero margins.
TEST_F(TableRendererFiles, ConversionRendersSavedTablePages) {
  TableDocument doc = BandedTable();
  doc.Cell(3, 4).foreText = "7";
  doc.Cell(3, 4).SetFontColor(kTableYellow);
  SetTablePageSize(doc, 32, 128, {5, 5, 5, 5});  // the editor's margins do not count
  const auto path = Dir() / "Documents" / "表格1-1.bls";
  std::filesystem::create_directories(path.parent_path());
  SaveTableDocument(doc, path);

  TableRenderer renderer(128, 128, 32);
  renderer.SetPageGeometry(128, 32, {0, 0, 128, 32}, 1);
  renderer.LoadTableFile(path);
  ASSERT_EQ(renderer.GetPageCount(), 4);
  TableDocument same = BandedTable();
  same.Cell(3, 4).foreText = "7";
  same.Cell(3, 4).SetFontColor(kTableYellow);
  for (int page = 1; page <= 4; ++page) {
    QImage image(128, 32, QImage::Format_RGB32);
    image.fill(kWhite);
    renderer.DrawPage(image, QRect(0, 0, 128, 32), page);
    EXPECT_EQ(image, Draw(same, page)) << page;
  }
  // The yellow "7" is on page 4 only.
  auto hasYellow = [&](int page) {
    QImage image(128, 32, QImage::Format_RGB32);
    renderer.DrawPage(image, QRect(0, 0, 128, 32), page);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 128; ++x)
        if (image.pixel(x, y) == kYellow) return true;
    return false;
  };
  EXPECT_FALSE(hasYellow(1));
  EXPECT_TRUE(hasYellow(4));

  // A refused file leaves the loaded table in place.
  WriteFile("bad.bls", std::string("not a table"));
  EXPECT_THROW(renderer.LoadTableFile(Dir() / "bad.bls"), IoError);
  EXPECT_EQ(renderer.GetPageCount(), 4);
}

TEST(TableRenderer, TitleTooLargeIsReported) {
  TableDocument doc = BandedTable();
  doc.PageInfoBytes()[TablePageField::PrintTitleColumn] = 1;
  doc.SetColWidth(0, 200);
  QImage image(128, 32, QImage::Format_RGB32);
  QPainter painter(&image);
  EXPECT_THROW(DrawTablePage(doc, painter, QRect(0, 0, 128, 32), 1), IoError);
}

// Values a damaged file can hold and the reader accepts (they are within the
// file): nothing may overflow or divide by zero, what is drawn is still pure
// colour, and a cell wider than the page is cut at the page's edge.
TEST(TableRenderer, OutlandishStoredValuesDrawSafely) {
  TableDocument doc = BandedTable();
  doc.SetColWidth(2, 0x7FFFFFFF);
  doc.SetColWidth(3, -50);
  doc.SetRowHeight(2, 0x7FFFFFFF);
  TableCell& a = doc.Cell(1, 1);
  a.SetMerge(-1, 0, 1000, 1);  // a block that does not exist
  a.foreText = "x";
  a.SetFontSize(0x7FFFFFFF);
  TableCell& b = doc.Cell(4, 5);
  b.SetMerge(1, 1, 4, 6);  // a block that holds the whole table
  b.SetBorders(true, true, true, true);
  b.SetI32(TableCellField::BorderWidth, 0x7FFFFFFF);
  b.foreText = "y";
  b.SetFontSize(-7);
  PutI32LE(doc.CommonBytes(), TableCommonField::Zoom, 0);
  const TableDocument saved = TableDocument::Parse(doc.Serialize());
  for (std::int32_t lineWidth : {0, 3, 0x7FFFFFFF}) {
    TableDocument d = saved;
    // GridLineWidth sits at offset 24 of the grid properties.
    Bytes raw = d.Serialize();
    PutI32LE(raw, 15569 + 24, lineWidth);
    d = TableDocument::Parse(raw);
    const int pages = TablePageCount(d);
    ASSERT_GE(pages, 1);
    for (int page = 1; page <= pages; ++page) {
      const QImage image = Draw(d, page, QSize(160, 48));
      for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 160; ++x) {
          const QRgb c = image.pixel(x, y);
          if (x >= 128 || y >= 32) {
            ASSERT_EQ(c, kWhite) << lineWidth << " page " << page << Picture(image);
          }
          ASSERT_TRUE(c == kBlack || c == kRed || c == kWhite)
              << lineWidth << " page " << page << Picture(image);
        }
      }
    }
  }
}
