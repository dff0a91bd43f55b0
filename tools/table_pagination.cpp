#include "tools/table_pagination.h"

#include <algorithm>

#include "platform/io_error.h"

namespace {

// Sums of a whole axis of a huge (damaged) table can pass the int range;
// positions that far off any page are all the same to the drawing.
constexpr long long kFarOff = 1 << 28;
int ClampFar(long long v) {
  return static_cast<int>(std::clamp(v, -kFarOff, kFarOff));
}

// Extents are scaled by the zoom and rounded like the grid did. A damaged
// file's zoom can be any number; the result is held far off, like a sum.
int Scale(int extent, int zoom) {
  const long long v = static_cast<long long>(extent) * zoom;
  return ClampFar(v >= 0 ? (v + 50) / 100 : -((-v + 50) / 100));
}

// A stored zoom of 0 or less would divide by zero in the centring; such files
// are drawn at 100 %.
int EffectiveZoom(const TableDocument& doc) {
  return doc.Zoom() > 0 ? doc.Zoom() : 100;
}

TableAxis MakeAxis(const TableDocument& doc, bool columns) {
  TableAxis axis;
  const int glw = std::clamp(doc.GridLineWidth(), 0, kTableMaxLineWidth);
  axis.lineWidth = (doc.Options() & (columns ? goVertLine : goHorzLine)) ? glw : 0;
  axis.count = columns ? doc.ColCount() : doc.RowCount();
  axis.extents.resize(static_cast<std::size_t>(axis.count));
  for (int i = 0; i < axis.count; ++i) {
    // A negative extent from a damaged file is drawn as nothing.
    axis.extents[i] = std::clamp(columns ? doc.ColWidth(i) : doc.RowHeight(i), 0, kTableMaxExtent);
  }
  axis.fixedCount = std::clamp(columns ? doc.FixedCols() : doc.FixedRows(), 0, std::max(axis.count - 1, 0));
  const bool titlePrinted = columns ? doc.PrintTitleColumn() : doc.PrintTitleRow();
  axis.titleExtent = titlePrinted ? axis.extents[0] + axis.lineWidth : 0;
  return axis;
}

struct Group {
  bool present = false;
  int first = 0, last = -1;
};

}  // namespace

int TableAxis::Span(int first, int last) const {
  if (last < first) return 0;
  long long sum = 0;
  for (int i = first; i <= last; ++i) sum += extents[i];
  return ClampFar(sum + static_cast<long long>(last - first) * lineWidth);
}

int TableAxis::PosFrom(int first, int index) const {
  long long pos = 0;
  for (int i = first; i < index; ++i) pos += extents[i] + lineWidth;
  for (int i = index; i < first; ++i) pos -= extents[i] + lineWidth;
  return ClampFar(pos);
}

const TablePageDrawInfo* TablePageLayout::Page(int p) const {
  if (p < 1 || p > static_cast<int>(byNumber.size())) return nullptr;
  return &pages[static_cast<std::size_t>(byNumber[static_cast<std::size_t>(p - 1)])];
}

std::array<std::int32_t, 4> ClampTableMargins(std::int32_t pageWidth, std::int32_t pageHeight,
                                              std::array<std::int32_t, 4> m) {
  for (auto& v : m) v = std::max(v, 0);
  auto fit = [](std::int32_t size, std::int32_t& low, std::int32_t& high) {
    // A damaged file's size may be the most negative int, which has no size - 1.
    const std::int32_t room = size > 1 ? size - 1 : 0;
    high = std::min(high, room);
    low = std::min(low, room - high);
  };
  fit(pageWidth, m[0], m[2]);
  fit(pageHeight, m[1], m[3]);
  return m;
}

void SetTablePageSize(TableDocument& doc, std::int32_t pageHeight, std::int32_t pageWidth,
                      std::array<std::int32_t, 4> margins) {
  doc.SetPageWidth(pageWidth);
  doc.SetPageHeight(pageHeight);
  doc.SetMargins(ClampTableMargins(pageWidth, pageHeight, margins));
}

std::vector<int> CutTableBands(const TableAxis& axis, int space, bool titlePrinted, int zoom,
                               int carryReserve) {
  std::vector<int> ends;
  int a = axis.fixedCount + 1;
  if (a > axis.count - 1) return ends;  // no data index: nothing to cut
  for (int band = 1;; ++band) {
    const int b = space - (carryReserve > 0 ? (band == 1 ? 1 : 2) * carryReserve : 0);
    const int reserve = titlePrinted ? Scale(axis.extents[0], zoom) + axis.lineWidth : 0;
    if (reserve >= b) throw IoError(kTableTitleTooLarge);
    int last = a;
    if (axis.extents[a] + axis.lineWidth <= b) {
      long long total = reserve;  // a page as wide as an int holds more than an int of columns
      last = a - 1;
      for (int i = a; i < axis.count; ++i) {
        if (total + axis.extents[i] > b) break;
        total += axis.extents[i];
        last = i;
      }
      last = std::max(last, a);
    }
    ends.push_back(last);
    if (last >= axis.count - 1) return ends;
    a = last + 1;
  }
}

TablePageLayout PaginateTable(TableDocument& doc) {
  doc.SetPageMargins(doc.Margins());
  TablePageLayout L;
  const int zoom = EffectiveZoom(doc);
  const auto m = ClampTableMargins(doc.PageWidth(), doc.PageHeight(), doc.Margins());
  L.usableWidth = std::max(doc.PageWidth() - m[0] - m[2], 1);
  L.usableHeight = std::max(doc.PageHeight() - m[1] - m[3], 1);
  L.cols = MakeAxis(doc, true);
  L.rows = MakeAxis(doc, false);

  const bool carry = doc.PrintCarryRows();
  const int glw = std::clamp(doc.GridLineWidth(), 0, kTableMaxLineWidth);
  const int carryHeight = std::clamp(doc.DefaultRowHeight(), 0, kTableMaxExtent);
  const int carryReserve = carry ? Scale(carryHeight + glw, zoom) : 0;
  L.colBandEnds = CutTableBands(L.cols, L.usableWidth, doc.PrintTitleColumn(), zoom, 0);
  L.rowBandEnds = CutTableBands(L.rows, L.usableHeight, doc.PrintTitleRow(), zoom, carryReserve);

  const int C = static_cast<int>(L.colBandEnds.size());
  const int R = static_cast<int>(L.rowBandEnds.size());
  if (C == 0 || R == 0) {
    // A table without data columns or rows still has its one (black) page.
    L.pages.push_back(TablePageDrawInfo{});
    L.byNumber = {0};
    return L;
  }

  const int widthRoom = ClampFar((static_cast<long long>(L.usableWidth) * 100 + zoom / 2) / zoom);
  const int heightRoom = ClampFar((static_cast<long long>(L.usableHeight) * 100 + zoom / 2) / zoom);
  L.pages.reserve(static_cast<std::size_t>(C) * R);
  L.byNumber.resize(static_cast<std::size_t>(C) * R);
  for (int k = 0; k < C * R; ++k) {
    TablePageDrawInfo page;
    const int h = k % C, g = k / C;
    page.colBand = h;
    page.rowBand = g;
    page.pageNumber = doc.PageOrder() == 1 ? k : h * R + g;

    const bool fixedColsShown = h == 0 || doc.RepeatFixedCols();
    const bool fixedRowsShown = g == 0 || doc.RepeatFixedRows();
    std::array<Group, 3> colGroups{
        Group{doc.PrintTitleColumn(), 0, 0},
        Group{fixedColsShown && L.cols.fixedCount > 0, 1, L.cols.fixedCount},
        Group{true, TablePageLayout::BandStart(L.cols, L.colBandEnds, h), L.colBandEnds[h]}};
    std::array<Group, 3> rowGroups{
        Group{doc.PrintTitleRow(), 0, 0},
        Group{fixedRowsShown && L.rows.fixedCount > 0, 1, L.rows.fixedCount},
        Group{true, TablePageLayout::BandStart(L.rows, L.rowBandEnds, g), L.rowBandEnds[g]}};
    // Region number (0-based) of column group cg and row group rg.
    static constexpr int kNumber[3][3] = {{0, 2, 4}, {1, 5, 7}, {3, 6, 8}};
    for (int cg = 0; cg < 3; ++cg) {
      for (int rg = 0; rg < 3; ++rg) {
        TableRegion& r = page.regions[kNumber[cg][rg]];
        r.present = colGroups[cg].present && rowGroups[rg].present;
        if (!r.present) continue;
        r.left = colGroups[cg].first;
        r.right = colGroups[cg].last;
        r.top = rowGroups[rg].first;
        r.bottom = rowGroups[rg].last;
        r.width = L.cols.Span(r.left, r.right);
        r.height = L.rows.Span(r.top, r.bottom);
      }
    }
    for (int cg = 0; cg < 3; ++cg) {
      for (int rg = 0; rg < 3; ++rg) {
        TableRegion& r = page.regions[kNumber[cg][rg]];
        if (!r.present) continue;
        for (int i = 0; i < cg; ++i)
          if (page.regions[kNumber[i][rg]].present) r.x += page.regions[kNumber[i][rg]].width;
        for (int i = 0; i < rg; ++i)
          if (page.regions[kNumber[cg][i]].present) r.y += page.regions[kNumber[cg][i]].height;
      }
    }

    int bottomRowWidth = 0, firstX = -1;
    for (int cg = 0; cg < 3; ++cg) {
      const TableRegion& r = page.regions[kNumber[cg][2]];
      if (!r.present) continue;
      bottomRowWidth += r.width;
      if (firstX < 0) firstX = r.x;
    }
    TableRegion& band = page.regions[8];
    if (carry && g > 0) {
      page.carryIn = TableCarryRow{true, firstX, band.y, bottomRowWidth, carryHeight};
      for (int cg = 0; cg < 3; ++cg) page.regions[kNumber[cg][2]].y += carryHeight + glw;
    }
    if (carry && !(h == C - 1 && g == R - 1)) {
      page.carryOut =
          TableCarryRow{true, firstX, band.y + band.height + L.rows.lineWidth, bottomRowWidth, carryHeight};
    }
    int summedHeight = 0;
    for (int rg = 0; rg < 3; ++rg)
      if (page.regions[kNumber[2][rg]].present) summedHeight += page.regions[kNumber[2][rg]].height;
    if (page.carryIn.present) summedHeight += page.carryIn.height;
    if (page.carryOut.present) summedHeight += page.carryOut.height;

    const int dx = doc.CentreHorizontally() ? (widthRoom - bottomRowWidth) / 2 : 0;
    const int dy = doc.CentreVertically() ? (heightRoom - summedHeight) / 2 : 0;
    for (auto& r : page.regions) {
      if (!r.present) continue;
      r.x += dx;
      r.y += dy;
    }
    for (auto* c : {&page.carryIn, &page.carryOut}) {
      if (!c->present) continue;
      c->x += dx;
      c->y += dy;
    }
    L.byNumber[static_cast<std::size_t>(page.pageNumber)] = k;
    L.pages.push_back(page);
  }
  // The old grid appended a page without regions when the last band stood
  // taller than the page less its header and footer: on the sign a black
  // page in the rotation. A band that tall is already cut at the page's edge.
  return L;
}

int TablePageCount(TableDocument& doc) {
  return static_cast<int>(PaginateTable(doc).pages.size());
}

std::string TableColumnTitle(int column) {
  const int n = column - 1;
  if (n < 0 || n >= 256) return {};
  if (n < 26) return std::string(1, static_cast<char>('A' + n));
  return {static_cast<char>('A' - 1 + n / 26), static_cast<char>('A' + n % 26)};
}
