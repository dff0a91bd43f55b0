#include "tools/table_pagination.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>

#include "platform/io_error.h"
#include "tools/table_session.h"

namespace {

// A table of `cols` × `rows` (title included) with every data column `w`
// and every data row `h` wide, on a page of the given size without margins.
TableDocument Grid(int cols, int rows, int w, int h, int pageWidth, int pageHeight) {
  TableDocument doc(cols, rows, pageWidth, pageHeight);
  for (int c = 1; c < cols; ++c) doc.SetColWidth(c, w);
  for (int r = 1; r < rows; ++r) doc.SetRowHeight(r, h);
  SetTablePageSize(doc, pageHeight, pageWidth, {0, 0, 0, 0});
  return doc;
}

}  // namespace

TEST(TablePagination, BandsAreCutByExtentsWithoutLines) {
  // Columns of 61 on a 128-wide page: 61 + 61 = 122 fits, a third does not.
  TableDocument doc = Grid(5, 5, 61, 10, 128, 32);
  const TablePageLayout L = PaginateTable(doc);
  EXPECT_EQ(L.colBandEnds, (std::vector<int>{2, 4}));
  // Rows of 10 on 32: three rows (30) fit.
  EXPECT_EQ(L.rowBandEnds, (std::vector<int>{3, 4}));
  ASSERT_EQ(L.pages.size(), 4u);
  const TableRegion& band = L.pages[0].regions[8];
  EXPECT_TRUE(band.present);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(L.pages[0].regions[i].present) << i;
  EXPECT_EQ(band.width, 123);  // two columns and the line between them
  EXPECT_EQ(band.height, 32);
  EXPECT_EQ(band.x, 2);  // centred: (128 - 123) div 2
  EXPECT_EQ(band.y, 0);  // not centred vertically by default
  EXPECT_EQ(L.pages[3].regions[8].left, 3);
  EXPECT_EQ(L.pages[3].regions[8].top, 4);
  EXPECT_EQ(L.pages[3].regions[8].height, 10);
}

TEST(TablePagination, CuttingRules) {
  struct Case {
    std::vector<int> extents;  // data indices 1 …
    int space;
    std::vector<int> ends;
  };
  const std::vector<Case> cases = {
      {{61, 61, 61, 61}, 128, {2, 4}},
      {{42, 42, 42}, 126, {3}},  // the lines are not counted
      {{42, 42, 43}, 126, {2, 3}},
      {{200}, 128, {1}},  // too wide: a band of its own
      {{10, 200, 10}, 128, {1, 2, 3}},
      {{127, 1}, 128, {2}},
      {{128}, 128, {1}},  // 128 + line > 128: alone all the same
  };
  for (const auto& c : cases) {
    TableAxis axis;
    axis.lineWidth = 1;
    axis.count = static_cast<int>(c.extents.size()) + 1;
    axis.extents = {20};
    axis.extents.insert(axis.extents.end(), c.extents.begin(), c.extents.end());
    EXPECT_EQ(CutTableBands(axis, c.space, false, 100, 0), c.ends) << ::testing::PrintToString(c.extents);
  }
  // A printed title takes its extent and line first.
  TableAxis axis;
  axis.lineWidth = 1;
  axis.count = 4;
  axis.extents = {20, 50, 50, 50};
  EXPECT_EQ(CutTableBands(axis, 128, true, 100, 0), (std::vector<int>{2, 3}));
  EXPECT_EQ(CutTableBands(axis, 128, false, 100, 0), (std::vector<int>{2, 3}));
  EXPECT_EQ(CutTableBands(axis, 100, true, 100, 0), (std::vector<int>{1, 2, 3}));
}

TEST(TablePagination, PageOrderAndNumbers) {
  // Two column bands and three row bands.
  TableDocument doc = Grid(5, 7, 61, 15, 128, 32);
  for (int order : {1, 0}) {
    doc.PageInfoBytes()[TablePageField::PageOrder] = static_cast<std::uint8_t>(order);
    const TablePageLayout L = PaginateTable(doc);
    ASSERT_EQ(L.colBandEnds.size(), 2u);
    ASSERT_EQ(L.rowBandEnds.size(), 3u);
    ASSERT_EQ(TablePageCount(doc), 6);
    auto bands = [&](int p) {
      const TablePageDrawInfo* page = L.Page(p);
      return page ? std::make_pair(page->colBand, page->rowBand) : std::make_pair(-1, -1);
    };
    if (order == 1) {  // across first
      EXPECT_EQ(bands(1), std::make_pair(0, 0));
      EXPECT_EQ(bands(2), std::make_pair(1, 0));
      EXPECT_EQ(bands(3), std::make_pair(0, 1));
      EXPECT_EQ(bands(6), std::make_pair(1, 2));
    } else {  // down first
      EXPECT_EQ(bands(2), std::make_pair(0, 1));
      EXPECT_EQ(bands(3), std::make_pair(0, 2));
      EXPECT_EQ(bands(4), std::make_pair(1, 0));
    }
    EXPECT_EQ(L.Page(0), nullptr);
    EXPECT_EQ(L.Page(7), nullptr);
  }
}

TEST(TablePagination, WideColumnCentresNegative) {
  TableDocument doc = Grid(2, 2, 200, 10, 128, 32);
  TablePageLayout L = PaginateTable(doc);
  ASSERT_EQ(L.pages.size(), 1u);
  EXPECT_EQ(L.pages[0].regions[8].x, -36);  // (128 - 200) div 2
}

TEST(TablePagination, ALastBandTallerThanThePageMakesNoEmptyPage) {
  struct Case {
    const char* what;
    std::vector<int> heights;  // data rows 1 …
    bool carry;
    std::vector<int> bandEnds;
  };
  const Case cases[] = {
      {"one row of 40", {40}, false, {1}},
      {"a row of 40 after one of 10", {10, 40}, false, {1, 2}},
      {"a row of 40 between rows of 10", {10, 40, 10}, false, {1, 2, 3}},
      {"four rows of 8 and their lines: 35", {8, 8, 8, 8}, false, {4}},
      {"a row of 40 after carry-over rows", {10, 10, 40}, true, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableDocument doc = Grid(3, static_cast<int>(c.heights.size()) + 1, 30, 10, 64, 32);
    for (std::size_t r = 0; r < c.heights.size(); ++r)
      doc.SetRowHeight(static_cast<int>(r) + 1, c.heights[r]);
    if (c.carry) {
      doc.PageInfoBytes()[TablePageField::PrintCarryRows] = 1;
      doc.SetDefaultRowHeight(5);
    }
    const TablePageLayout L = PaginateTable(doc);
    EXPECT_EQ(L.rowBandEnds, c.bandEnds);
    ASSERT_EQ(L.pages.size(), c.bandEnds.size());
    EXPECT_EQ(TablePageCount(doc), static_cast<int>(c.bandEnds.size()));
    for (std::size_t p = 0; p < L.pages.size(); ++p) {
      EXPECT_TRUE(L.pages[p].HasRegions()) << "page " << p + 1;
      ASSERT_EQ(L.Page(static_cast<int>(p) + 1), &L.pages[p]);
    }
  }
}

TEST(TablePagination, TitlesFixedCellsAndCarryRows) {
  TableDocument doc = Grid(5, 7, 40, 10, 128, 40);
  doc.SetColWidth(0, 20);
  doc.SetRowHeight(0, 12);
  doc.PageInfoBytes()[TablePageField::PrintTitleRow] = 1;
  doc.PageInfoBytes()[TablePageField::PrintTitleColumn] = 1;
  TablePageLayout L = PaginateTable(doc);
  const TablePageDrawInfo& p = L.pages[0];
  EXPECT_TRUE(p.regions[0].present);   // 1: corner
  EXPECT_TRUE(p.regions[3].present);   // 4: band columns, title row
  EXPECT_TRUE(p.regions[4].present);   // 5: title column, band rows
  EXPECT_FALSE(p.regions[1].present);  // no fixed cells
  EXPECT_EQ(p.regions[8].x - p.regions[4].x, 20);
  EXPECT_EQ(p.regions[8].y - p.regions[3].y, 12);
  // Columns: 20 + 1 reserved, then 40 + 40 = 101 ≤ 128 (a third makes 141).
  EXPECT_EQ(L.colBandEnds, (std::vector<int>{2, 4}));

  doc.SetColWidth(0, 130);
  EXPECT_THROW(
      {
        try {
          PaginateTable(doc);
        } catch (const IoError& e) {
          EXPECT_STREQ(e.what(), kTableTitleTooLarge);
          throw;
        }
      },
      IoError);

  TableDocument carry = Grid(3, 9, 40, 10, 128, 40);
  carry.PageInfoBytes()[TablePageField::PrintCarryRows] = 1;
  carry.SetDefaultRowHeight(9);
  L = PaginateTable(carry);
  // First band: 40 - 10 = 30 (three rows); later bands: 40 - 20 = 20 (two).
  EXPECT_EQ(L.rowBandEnds, (std::vector<int>{3, 5, 7, 8}));
  EXPECT_FALSE(L.pages[0].carryIn.present);
  EXPECT_TRUE(L.pages[0].carryOut.present);
  EXPECT_TRUE(L.pages[1].carryIn.present);
  EXPECT_EQ(L.pages[1].regions[8].y, 10);  // pushed down by 9 + 1
  EXPECT_FALSE(L.pages.back().carryOut.present);
}

TEST(TablePagination, DegenerateGeometryStillGivesPages) {
  // Margins wider than the page, a zoom of 0, no data rows or columns, a
  // negative line width: no division by zero, no error, at least one page.
  TableDocument doc = Grid(3, 3, 30, 10, 64, 16);
  SetTablePageSize(doc, 16, 64, {100, -5, 100, 40});
  const auto m = doc.Margins();
  EXPECT_GE(m[1], 0);
  EXPECT_LT(m[0] + m[2], 64);
  EXPECT_LT(m[1] + m[3], 16);
  PutI32LE(doc.CommonBytes(), TableCommonField::Zoom, 0);
  EXPECT_GE(TablePageCount(doc), 1);
  PutI32LE(doc.CommonBytes(), TableCommonField::Zoom, -50);
  EXPECT_GE(TablePageCount(doc), 1);

  TableDocument noData(1, 1, 64, 16);
  EXPECT_EQ(TablePageCount(noData), 1);
  TableDocument oneRow(4, 1, 64, 16);
  EXPECT_EQ(TablePageCount(oneRow), 1);
}

TEST(TablePagination, ExtremeSizesOfADamagedFileStayInRange) {
  // Found by the fuzzer: a table file whose page width is the most negative
  // int. Such a page has no usable pixel to keep, so every margin goes, and
  // the layout still gives its pages.
  std::ifstream in(std::string(TV_FIXTURE_DIR) + "/fuzz/bls_most_negative_page_width", std::ios::binary);
  TableDocument fuzzed = TableDocument::Parse(Bytes(std::istreambuf_iterator<char>(in), {}));
  EXPECT_EQ(fuzzed.PageWidth(), INT_MIN);
  EXPECT_GE(TablePageCount(fuzzed), 1);
  EXPECT_EQ(ClampTableMargins(INT_MIN, INT_MIN, {5, 5, 5, 5}), (std::array<std::int32_t, 4>{0, 0, 0, 0}));

  // Every stored size that the layout computes with, at the ends of the int
  // range: the positions stay within what the drawing can take, or the file
  // is refused with the layout's message.
  struct Case {
    std::size_t field;
    std::int32_t value;
    bool refused;  // the zoom scales the carry rows past the page
  };
  const Case cases[] = {
      {TableCommonField::PageWidth, INT_MAX, false},    {TableCommonField::PageHeight, INT_MAX, false},
      {TableCommonField::HeaderHeight, INT_MIN, false}, {TableCommonField::FooterHeight, INT_MAX, false},
      {TableCommonField::PageWidth, INT_MIN, false},    {TableCommonField::Zoom, INT_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TableDocument doc = Grid(40, 40, 32767, 32767, 640, 480);
    for (auto f : {TablePageField::PrintCarryRows, TablePageField::CentreHorizontally,
                   TablePageField::CentreVertically})
      doc.PageInfoBytes()[f] = 1;
    // Printed titles on a one-pixel page are refused; these cases are about the sums.
    doc.PageInfoBytes()[TablePageField::PrintTitleRow] = 0;
    doc.PageInfoBytes()[TablePageField::PrintTitleColumn] = 0;
    PutI32LE(doc.CommonBytes(), c.field, c.value);
    if (c.field == TableCommonField::PageWidth || c.field == TableCommonField::PageHeight)
      SetTablePageSize(doc, doc.PageHeight(), doc.PageWidth(), {0, 0, 0, 0});
    if (c.refused) {
      EXPECT_THROW(PaginateTable(doc), IoError);
      continue;
    }
    const TablePageLayout layout = PaginateTable(doc);
    ASSERT_FALSE(layout.pages.empty());
    for (const auto& page : layout.pages)
      for (const auto& r : page.regions) {
        EXPECT_LT(std::abs(static_cast<long long>(r.x)), 1LL << 30);
        EXPECT_LT(std::abs(static_cast<long long>(r.y)), 1LL << 30);
      }
  }
}

TEST(TablePagination, ColumnLetters) {
  const std::vector<std::pair<int, std::string>> cases = {{1, "A"},   {26, "Z"},   {27, "AA"}, {52, "AZ"},
                                                          {53, "BA"}, {256, "IV"}, {257, ""},  {1000, ""}};
  for (const auto& [column, letters] : cases) EXPECT_EQ(TableColumnTitle(column), letters) << column;
}

TEST(TableSession, NewTableIsFittedToTheArea) {
  TableSession s(256, 256, 128);
  EXPECT_EQ(s.Document().ColCount(), 5);     // (256 - 1) div 61 + 1
  EXPECT_EQ(s.Document().RowCount(), 7);     // (128 - 1) div 21 + 1
  EXPECT_EQ(s.Document().ColWidth(1), 62);   // (256 - 5) div 4
  EXPECT_EQ(s.Document().RowHeight(1), 20);  // (128 - 7) div 6
  EXPECT_EQ(s.Document().ColWidth(0), 20);
  EXPECT_EQ(s.Document().Serialize().size(), 20160u);

  EXPECT_FALSE(s.SetPageGeometry(256, 128, {4, 0, 6, 0}, 1));
  EXPECT_EQ(s.Document().ColWidth(4), 60);  // (256 - 4 - 6 - 5) div 4
  EXPECT_TRUE(s.SetPageGeometry(256, 128, {4, 0, 6, 0}, 2));
  EXPECT_EQ(s.GetPageGeometry().colourModel, 2);

  // Only the title column and row left: nothing to share, nothing divided.
  s.Document().SetColCount(1);
  s.Document().SetRowCount(0);
  EXPECT_EQ(s.Document().RowCount(), 1);
  const TableSession::Fit fit = s.FitGridToPage(3);
  EXPECT_EQ(fit.columnWidth, 0);
  EXPECT_EQ(fit.rowHeight, 0);
  EXPECT_EQ(s.GetPageCount(), 1);
}

TEST(TableSession, ConversionUseCountsPagesWithZeroMargins) {
  // The conversion passes the area rectangle as margins; the page count is
  // taken with zero margins all the same.
  TableSession s(128, 128, 32);
  s.SetPageGeometry(128, 32, {0, 0, 128, 32}, 1);
  s.Document().SetColCount(4);
  for (int c = 1; c < s.Document().ColCount(); ++c) s.Document().SetColWidth(c, 61);
  for (int r = 1; r < s.Document().RowCount(); ++r) s.Document().SetRowHeight(r, 10);
  EXPECT_EQ(s.GetPageCount(), 2);  // 3 data columns (two bands), 1 data row
  EXPECT_EQ((s.Document().Margins()), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(s.Document().PageWidth(), 128);
  EXPECT_EQ(s.Document().PageHeight(), 32);
}
