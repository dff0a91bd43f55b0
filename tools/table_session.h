#pragma once
// The table editor's state without its window: the table being edited, the
// page it is fitted to (the main area of the screen), the margins and the
// colour model. The main-area conversion uses it with no window through the
// render layer's TableRenderer (SetPageGeometry, LoadTableFile, GetPageCount,
// DrawPage); the editor window shows and edits the same object.
#include <array>
#include <cstdint>
#include <filesystem>

#include "tools/table_file.h"
#include "tools/table_pagination.h"

class TableSession {
 public:
  // A new table for a main area of `areaWidth` × `areaHeight` on a screen
  // `screenWidth` wide: a title column and row, and about one data column per
  // 61 pixels of screen width and one data row per 21 pixels of area height
  // (at least one of each), fitted to the page with zero margins and colour model 1.
  TableSession(std::int32_t screenWidth = 256, std::int32_t areaWidth = 256, std::int32_t areaHeight = 128);

  TableDocument& Document() { return doc_; }
  const TableDocument& Document() const { return doc_; }

  struct Fit {
    std::int32_t columnWidth = 0;  // the share given to every data column (0 when none)
    std::int32_t rowHeight = 0;    // likewise for the rows
  };

  // Stores the page size, margins and colour model, gives them to the grid
  // and refits rows and columns. Returns true when the colour model changed
  // (the window then reselects its colour lists).
  bool SetPageGeometry(std::int32_t pageWidth, std::int32_t pageHeight, std::array<std::int32_t, 4> margins,
                       std::int32_t colourModel);
  struct Geometry {
    std::int32_t pageWidth, pageHeight, colourModel;
  };
  Geometry GetPageGeometry() const { return {pageWidth_, pageHeight_, colourModel_}; }
  const std::array<std::int32_t, 4>& Margins() const { return margins_; }

  // Loads a table file into a new document that replaces the current one only
  // when the whole file was accepted; a refused file changes nothing. The
  // file's margins become the stored margins. Throws IoError with the
  // refusal's message.
  void LoadTableFile(const std::filesystem::path& path);
  // Saves through a temporary file renamed over the old one.
  void SaveTableFile(const std::filesystem::path& path) const;

  // Pages of the table at the stored page size with zero margins (the grid's
  // page size is set so, and later drawing uses it).
  int GetPageCount();
  // The layout those pages are counted and drawn from.
  TablePageLayout LayOutPages();

  // Gives every data row (kind 1), every data column (kind 2) or both (3) an
  // equal share of the usable page after one pixel of line per row or
  // column. An axis with no data row or column is left alone; a share below
  // one pixel is one pixel.
  Fit FitGridToPage(int kind);

 private:
  TableDocument doc_;
  std::int32_t pageWidth_ = 0, pageHeight_ = 0;
  std::array<std::int32_t, 4> margins_{};
  std::int32_t colourModel_ = 1;
};
