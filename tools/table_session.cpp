#include "tools/table_session.h"

#include <algorithm>

#include "tools/table_pagination.h"

TableSession::TableSession(std::int32_t screenWidth, std::int32_t areaWidth, std::int32_t areaHeight)
    // At least one data column and row beside the titles: an area of 21
    // rows or fewer (or a narrow screen) still gets a table to type in.
    : doc_(areaHeight > 0 ? std::max((screenWidth - 1) / 61 + 1, 2) : 5,
           areaHeight > 0 ? std::max((areaHeight - 1) / 21 + 1, 2) : 7, areaWidth, areaHeight),
      colourModel_(0) {
  doc_.SetRowHeight(0, 20);
  doc_.SetColWidth(0, 20);
  for (std::int32_t r = 1; r < doc_.RowCount(); ++r) doc_.SetRowHeight(r, 20);
  SetPageGeometry(areaWidth, areaHeight, {0, 0, 0, 0}, 1);
}

bool TableSession::SetPageGeometry(std::int32_t pageWidth, std::int32_t pageHeight,
                                   std::array<std::int32_t, 4> margins, std::int32_t colourModel) {
  pageWidth_ = pageWidth;
  pageHeight_ = pageHeight;
  margins_ = ClampTableMargins(pageWidth, pageHeight, margins);
  SetTablePageSize(doc_, pageHeight_, pageWidth_, margins_);
  const bool changed = colourModel != colourModel_;
  colourModel_ = colourModel;
  FitGridToPage(3);
  return changed;
}

void TableSession::LoadTableFile(const std::filesystem::path& path) {
  TableDocument loaded = LoadTableDocument(path);
  doc_ = std::move(loaded);
  // The table's own margins become the editor's, so that the preview, the
  // properties dialog and the next save keep what the file holds.
  margins_ = ClampTableMargins(pageWidth_, pageHeight_, doc_.Margins());
}

void TableSession::SaveTableFile(const std::filesystem::path& path) const {
  SaveTableDocument(doc_, path);
}

int TableSession::GetPageCount() {
  return static_cast<int>(LayOutPages().pages.size());
}

TablePageLayout TableSession::LayOutPages() {
  SetTablePageSize(doc_, pageHeight_, pageWidth_, {0, 0, 0, 0});
  return PaginateTable(doc_);
}

TableSession::Fit TableSession::FitGridToPage(int kind) {
  Fit fit;
  const std::int32_t cols = doc_.ColCount(), rows = doc_.RowCount();
  // With only the title column (or row) left there is nothing to share the
  // page among, and the share would divide by zero.
  if (cols > 1) {
    fit.columnWidth = std::max((pageWidth_ - margins_[0] - margins_[2] - cols) / (cols - 1), 1);
  }
  if (rows > 1) {
    fit.rowHeight = std::max((pageHeight_ - margins_[1] - margins_[3] - rows) / (rows - 1), 1);
  }
  if ((kind == 1 || kind == 3) && rows > 1) {
    for (std::int32_t r = 1; r < rows; ++r) doc_.SetRowHeight(r, fit.rowHeight);
  }
  if ((kind == 2 || kind == 3) && cols > 1) {
    for (std::int32_t c = 1; c < cols; ++c) doc_.SetColWidth(c, fit.columnWidth);
  }
  return fit;
}
