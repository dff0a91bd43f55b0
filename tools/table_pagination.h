#pragma once
// Cutting a table into pages of the screen's main area: the columns and rows
// are cut into bands that fit the usable page, every pair of a column band
// and a row band is a page, and each page lists the regions (title, fixed and
// band cells) it draws with their origins. Qt-free; the drawing itself is in
// tools/render/table_page_painter.h and works from this list only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/table_file.h"

inline constexpr char kTableTitleTooLarge[] = "标题区过大,请重新调整参数后再次尝试。";

struct TableRegion {
  bool present = false;
  int x = 0, y = 0;  // relative to the page's drawing origin
  int width = 0, height = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // cell range, inclusive
};

struct TableCarryRow {
  bool present = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// One entry of the page list (`TPageDrawInfoList`).
struct TablePageDrawInfo {
  int pageNumber = 0;  // 0-based position in the page order
  int colBand = 0, rowBand = 0;
  // Regions 1 to 9 at indices 0 to 8: [title | fixed | band] columns against
  // [title | fixed | band] rows, numbered row by row; the number is the
  // drawing order.
  std::array<TableRegion, 9> regions{};
  TableCarryRow carryIn, carryOut;
  bool HasRegions() const {
    for (const auto& r : regions)
      if (r.present) return true;
    return false;
  }
};

// Extents and line widths beyond these come only from damaged files; they
// are cut here so that no sum of them can overflow.
inline constexpr int kTableMaxExtent = 32767;
inline constexpr int kTableMaxLineWidth = 255;

// One axis of the table as the layout sees it.
struct TableAxis {
  int lineWidth = 0;         // GridLineWidth when the lines of this axis are on, else 0
  int titleExtent = 0;       // extent of index 0 plus the line width when the title is printed
  int fixedCount = 0;        // fixed indices 1 … fixedCount
  int count = 0;             // all indices, title included
  std::vector<int> extents;  // 0 … kTableMaxExtent

  // Extent of the indices first … last with the lines between them (0 when
  // last < first).
  int Span(int first, int last) const;
  // Position of `index` relative to `first`: the extents and lines of the
  // indices between them, negative for an index before `first`.
  int PosFrom(int first, int index) const;
};

struct TablePageLayout {
  int usableWidth = 0, usableHeight = 0;
  TableAxis cols, rows;
  std::vector<int> colBandEnds, rowBandEnds;  // last index of each band
  std::vector<TablePageDrawInfo> pages;       // in list order; see pageNumber
  std::vector<int> byNumber;                  // index in `pages` of each page number
  // The entry drawn as page p (1-based), or nullptr when there is none.
  const TablePageDrawInfo* Page(int p) const;
  // First index of band `b` of an axis.
  static int BandStart(const TableAxis& axis, const std::vector<int>& ends, int b) {
    return b == 0 ? axis.fixedCount + 1 : ends[b - 1] + 1;
  }
};

// Stores the page size in the common page settings and the margins in the
// grid (left, top, right, bottom). Margins are clamped so that at least one
// pixel of the page stays usable in each direction.
void SetTablePageSize(TableDocument& doc, std::int32_t pageHeight, std::int32_t pageWidth,
                      std::array<std::int32_t, 4> margins);
// Margins that leave at least one usable pixel: negative ones read as 0, and
// the right (bottom) then the left (top) one shrink until they fit.
std::array<std::int32_t, 4> ClampTableMargins(std::int32_t pageWidth, std::int32_t pageHeight,
                                              std::array<std::int32_t, 4> margins);

// Builds the page list. Copies the grid's margins into the common page
// settings first, as every layout does. Every page has content: a row (or
// column) larger than the usable page has a page of its own and is cut at
// the page's edge. Throws IoError(kTableTitleTooLarge) when a printed title
// row or column does not fit the usable page.
TablePageLayout PaginateTable(TableDocument& doc);
// The number of pages (at least 1).
int TablePageCount(TableDocument& doc);

// Cuts one axis into bands against the space `space`. A band takes indices
// while their extents (lines not counted) and the printed title's reserve
// fit; an index too large for any band gets one of its own. `carryReserve`
// is the height a carry row takes from each row band, 0 for columns.
// Returns the last index of every band. Throws on a title too large.
std::vector<int> CutTableBands(const TableAxis& axis, int space, bool titlePrinted, int zoom,
                               int carryReserve);

// The letters of column `column` in the title row: 1 → "A", 27 → "AA",
// 256 → "IV"; column 257 and later have no title.
std::string TableColumnTitle(int column);
