// The pages of the main-area conversion against the table drawn one page at
// a time, each page laying the whole table out again (DrawTablePage), over a
// table of cases: the conversion's pages must be the same bytes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <utility>
#include <vector>

#include "platform/gbk.h"
#include "support/temp_program_folder.h"
#include "tools/render/table_conversion.h"
#include "tools/render/table_renderer.h"
#include "tools/table_pagination.h"

namespace {

// The 64 × 32 area is both the screen's main area and the page size later given to
// SetTablePageSize, so layout pages and encoded pages cover the same pixels.
constexpr int kAreaWidth = 64, kAreaHeight = 32;

// Encoded pages kept in memory.
class PageList final : public MainAreaPageSink {
 public:
  explicit PageList(std::size_t pageSize) : pageSize_(pageSize) {}
  std::size_t PageSize() const override { return pageSize_; }
  // The sink holds at most 255 pages, the same number Screen passes to SetMaxPages. Past that,
  // EmitPage refuses and returns false.
  bool Full() const override { return pages.size() >= 255; }
  bool EmitPage(std::span<const std::uint8_t> page) override {
    if (Full()) return false;
    // The span only views the caller's buffer, so each page is copied into its own Bytes before
    // the call returns.
    pages.emplace_back(page.begin(), page.end());
    return true;
  }
  std::vector<Bytes> pages;

 private:
  std::size_t pageSize_;
};

// Whole width and main width are equal, and so are the two heights, so the main area fills the
// screen. Only the colour mode differs between the screens the tests build.
TScreenRecord Screen(int colourMode) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetWidth(kAreaWidth);
  r.SetMainWidth(kAreaWidth);
  r.SetHeight(kAreaHeight);
  r.SetMainHeight(kAreaHeight);
  r.SetColourMode(colourMode);
  r.SetMaxPages(255);
  return r;
}

// This is the reference path. It converts the saved file through RenderTablePagesLaidOutPerPage
// into a fresh sink sized by MainPageSize, and returns every page that sink accepted.
std::vector<Bytes> PagePerLayoutConversion(const std::filesystem::path& path, const TScreenRecord& screen) {
  PageList sink(MainPageSize(screen));
  RenderTablePagesLaidOutPerPage(path, screen, sink);
  return sink.pages;
}

// Grid properties the document has no setter for, written as a file holds them.
TableDocument WithGridProps(const TableDocument& doc, const std::vector<std::pair<std::size_t, int>>& props) {
  // The document is serialized so that grid fields can be patched in the raw bytes at
  // kTableGridPropsOffset plus the field's offset, then parsed back.
  Bytes raw = doc.Serialize();
  for (const auto& [field, value] : props) {
    // Options is stored as two little-endian bytes, low byte first. Every other field is a 32-bit
    // little-endian value written by PutI32LE. For example, Options 0 writes two zero bytes.
    if (field == TableGridField::Options) {
      raw[kTableGridPropsOffset + field] = static_cast<std::uint8_t>(value);
      raw[kTableGridPropsOffset + field + 1] = static_cast<std::uint8_t>(value >> 8);
    } else {
      PutI32LE(raw, kTableGridPropsOffset + field, value);
    }
  }
  return TableDocument::Parse(raw);
}

// The page-info bytes at `at` hold a GBK string with a one-byte length in front. "续上" is two
// Chinese characters of two GBK bytes each, so its length byte is 4.
void SetCarryText(TableDocument& doc, std::size_t at, const std::string& utf8) {
  const std::string gbk = Utf8ToGbk(utf8);
  auto bytes = doc.PageInfoBytes();
  bytes[at] = static_cast<std::uint8_t>(gbk.size());
  std::copy(gbk.begin(), gbk.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1);
}

// Columns of 20 and rows of 10: three of each to a 64 × 32 page. Every cell
// holds text, in turns of colour, alignment, size and background.
TableDocument TextTable(int cols, int rows) {
  TableDocument doc(cols, rows, kAreaWidth, kAreaHeight);
  for (int c = 1; c < cols; ++c) doc.SetColWidth(c, 20);
  for (int r = 1; r < rows; ++r) doc.SetRowHeight(r, 10);
  // Column 0 and row 0 are the title column and title row. They are set after the data loops so
  // they keep their own sizes of 14 and 9.
  doc.SetColWidth(0, 14);
  doc.SetRowHeight(0, 9);
  const std::uint32_t colours[] = {kTableRed, kTableGreen, kTableYellow};
  const char* texts[] = {"8", "温度", "Ab&c", "12\r\n34", "表格"};
  for (int c = 1; c < cols; ++c) {
    for (int r = 1; r < rows; ++r) {
      TableCell& cell = doc.Cell(c, r);
      // k drives every property through different moduli, so neighbouring cells differ. Cell (1,1)
      // gives k = 8: text "12\r\n34", yellow, size 12, style 0, alignment 8, no word break and no
      // background. A background appears only where k % 5 == 0, so only cells holding "8" get it.
      const int k = c * 7 + r;
      cell.foreText = Utf8ToGbk(texts[k % 5]);
      cell.SetFontColor(colours[k % 3]);
      cell.SetFontSize(k % 2 ? 9 : 12);
      cell.SetFontStyle(static_cast<std::uint8_t>(k % 4));
      cell.SetAlignment(static_cast<std::uint8_t>(k % 9));
      cell.SetWordBreak(k % 3 == 0);
      if (k % 5 == 0) cell.SetBackground(kTableGreen);
    }
  }
  return doc;
}

void Merge(TableDocument& doc, int left, int top, int right, int bottom) {
  // Every cell of the block, corners included, names the same inclusive rectangle.
  for (int c = left; c <= right; ++c)
    for (int r = top; r <= bottom; ++r) doc.Cell(c, r).SetMerge(left, top, right, bottom);
}

std::vector<std::pair<std::string, TableDocument>> Cases() {
  std::vector<std::pair<std::string, TableDocument>> cases;
  // Each case name is also the saved file's name, so names must be unique within Cases.
  cases.emplace_back("text", TextTable(8, 9));

  TableDocument merges = TextTable(8, 9);
  Merge(merges, 3, 1, 4, 1);  // across the first column band's edge
  Merge(merges, 1, 3, 1, 5);  // across the first row band's edge
  Merge(merges, 3, 3, 4, 4);  // across both
  merges.Cell(3, 3).SetBackground(kTableRed);
  merges.Cell(3, 3).SetFontColor(kTableGreen);
  // Cell 6,6 gets all four borders, 2 pixels wide.
  merges.Cell(6, 6).SetBorders(true, true, true, true);
  merges.Cell(6, 6).SetI32(TableCellField::BorderWidth, 2);
  cases.emplace_back("merges", std::move(merges));

  TableDocument carry = TextTable(6, 12);
  carry.PageInfoBytes()[TablePageField::PrintCarryRows] = 1;
  carry.SetDefaultRowHeight(7);
  SetCarryText(carry, TablePageField::CarryInText, "续上");
  SetCarryText(carry, TablePageField::CarryOutText, "接下页");
  cases.emplace_back("carry-over rows", std::move(carry));

  TableDocument titles = TextTable(8, 9);
  titles.PageInfoBytes()[TablePageField::PrintTitleRow] = 1;
  titles.PageInfoBytes()[TablePageField::PrintTitleColumn] = 1;
  // `titles` is copied, not moved, because the "fixed" case is built from it next.
  cases.emplace_back("titles", titles);

  TableDocument fixed =
      WithGridProps(titles, {{TableGridField::FixedCols, 1}, {TableGridField::FixedRows, 1}});
  fixed.PageInfoBytes()[TablePageField::RepeatFixedCols] = 1;
  fixed.PageInfoBytes()[TablePageField::RepeatFixedRows] = 1;
  // The fixed column and row are narrowed to 8 and 5, so they take little room when repeated on
  // every page.
  fixed.SetColWidth(1, 8);
  fixed.SetRowHeight(1, 5);
  cases.emplace_back("titles and repeated fixed cells", std::move(fixed));

  for (int zoom : {50, 150}) {
    TableDocument zoomed = TextTable(8, 10);
    zoomed.PageInfoBytes()[TablePageField::PrintTitleRow] = 1;
    zoomed.PageInfoBytes()[TablePageField::PrintCarryRows] = 1;
    zoomed.SetDefaultRowHeight(3);
    // The zoom percentage is written straight into the common bytes as a 32-bit little-endian
    // value. This case runs with 50 and 150.
    PutI32LE(zoomed.CommonBytes(), TableCommonField::Zoom, zoom);
    cases.emplace_back("zoom " + std::to_string(zoom), std::move(zoomed));
  }

  TableDocument other = WithGridProps(TextTable(7, 8), {{TableGridField::GridLineWidth, 2}});
  other.PageInfoBytes()[TablePageField::PageOrder] = 0;
  other.PageInfoBytes()[TablePageField::CentreVertically] = 1;
  other.PageInfoBytes()[TablePageField::BlackAndWhite] = 1;  // drawing turns it off
  cases.emplace_back("down first, centred, wide lines", std::move(other));

  // Options 0 together with PrintGridLines 0 draws the table with no lines at all.
  TableDocument bare = WithGridProps(TextTable(7, 8), {{TableGridField::Options, 0}});
  bare.PageInfoBytes()[TablePageField::PrintGridLines] = 0;
  bare.PageInfoBytes()[TablePageField::CentreHorizontally] = 0;
  cases.emplace_back("no lines, not centred", std::move(bare));
  return cases;
}

// The fixture gives each test a temporary folder through Dir(), where the cases are saved.
class TablePagesTest : public TempProgramFolderTest {};

}  // namespace

TEST_F(TablePagesTest, ConvertedPagesAreTheBytesOfPagesDrawnOneByOne) {
  for (auto& [name, doc] : Cases()) {
    const auto path = Dir() / (name + ".bls");
    SaveTableDocument(doc, path);
    {
      // The pixels before encoding too: one layout drawn page by page.
      SCOPED_TRACE(name);
      // Both drawing paths get the area as the page, with zero margins.
      SetTablePageSize(doc, kAreaHeight, kAreaWidth, {0, 0, 0, 0});
      // The layout is computed once on a copy. doc is drawn by the variant that lays the table out
      // on each call, and once by the variant given the precomputed layout.
      TableDocument once = doc;
      const TablePageLayout layout = PaginateTable(once);
      const int count = TablePageCount(doc);
      ASSERT_EQ(static_cast<int>(layout.pages.size()), count);
      // Pages 0 and count + 1 lie outside the table, and both paths must agree on them too.
      for (int p = 0; p <= count + 1; ++p) {
        // actual is copied from expected before either is filled, and both start white.
        QImage expected(kAreaWidth, kAreaHeight, QImage::Format_RGB32), actual = expected;
        expected.fill(Qt::white);
        actual.fill(Qt::white);
        QPainter e(&expected), a(&actual);
        DrawTablePage(doc, e, QRect(0, 0, kAreaWidth, kAreaHeight), p);
        DrawTablePage(once, layout, a, QRect(0, 0, kAreaWidth, kAreaHeight), p);
        // Both painters are ended before the images are compared, so all drawing has finished.
        e.end();
        a.end();
        EXPECT_EQ(actual, expected) << "page " << p;
      }
    }
    // Each case is converted in colour modes 1 and 2.
    for (int colourMode : {1, 2}) {
      SCOPED_TRACE(name + ", colour mode " + std::to_string(colourMode));
      const TScreenRecord screen = Screen(colourMode);
      const std::vector<Bytes> expected = PagePerLayoutConversion(path, screen);
      // At least two pages are required, so the comparison covers more than the first page.
      ASSERT_GT(expected.size(), 1u);
      EXPECT_NE(expected[0], Bytes(expected[0].size(), 0));  // the page is drawn, not black
      PageList sink(MainPageSize(screen));
      // This is the conversion under test, fed the same file and screen as the reference. Its page
      // count is checked first, then every page byte for byte.
      RenderTablePages(path, screen, sink);
      ASSERT_EQ(sink.pages.size(), expected.size());
      for (std::size_t p = 0; p < expected.size(); ++p)
        EXPECT_EQ(sink.pages[p], expected[p]) << "page " << p + 1;
    }
  }
}

// A row taller than the area: its page shows the row down to the area's edge
// and nothing beyond it, and no black page follows it in the rotation.
TEST_F(TablePagesTest, ARowTallerThanTheAreaIsCutAtItsEdgeWithNoBlackPageAfter) {
  // The document has two data columns of 30, and rows of 10 and 40. The second row is taller than
  // the 32-pixel area.
  TableDocument doc(3, 3, kAreaWidth, kAreaHeight);
  for (int c = 1; c < 3; ++c) doc.SetColWidth(c, 30);
  doc.SetRowHeight(1, 10);
  doc.SetRowHeight(2, 40);
  for (int c = 1; c < 3; ++c) doc.Cell(c, 2).SetBackground(kTableGreen);
  const auto path = Dir() / "tall.bls";
  SaveTableDocument(doc, path);
  for (int colourMode : {1, 2}) {
    SCOPED_TRACE(colourMode);
    const TScreenRecord screen = Screen(colourMode);
    PageList sink(MainPageSize(screen));
    RenderTablePages(path, screen, sink);
    // The table gives exactly two pages, one per row, and neither may be all zero bytes.
    ASSERT_EQ(sink.pages.size(), 2u);
    for (const Bytes& page : sink.pages) EXPECT_NE(page, Bytes(page.size(), 0));
  }

  SetTablePageSize(doc, kAreaHeight, kAreaWidth, {0, 0, 0, 0});
  // The image is 16 rows taller than the area, so anything drawn below the area's edge would show
  // up as non-white.
  QImage image(kAreaWidth, kAreaHeight + 16, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    // Page 2 is the page of the 40-pixel row.
    DrawTablePage(doc, painter, QRect(0, 0, kAreaWidth, kAreaHeight), 2);
  }
  EXPECT_EQ(image.pixel(10, kAreaHeight - 1), 0xFF00FF00u);  // the row, to the last line of the area
  // Every pixel below the area must stay white.
  for (int y = kAreaHeight; y < image.height(); ++y)
    for (int x = 0; x < kAreaWidth; ++x) ASSERT_EQ(image.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
}
