#pragma once
// Drawing of table pages, and the table-and-renderer pair behind both the
// table editor's preview and the main-area conversion. There is one drawing
// routine, DrawTablePage, so the preview and the converted pages are the same
// pixels. Drawing is aliased (LED pixels are on or off): pure fills, no
// antialiasing of text or lines, "宋体" drawn with its installed substitute.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tools/table_file.h"
#include "tools/table_pagination.h"
#include "tools/table_session.h"

// A stored colour value as a QColor: red in the low byte; the few system
// colours a grid stores for titles and highlights get their usual values.
QColor TableColour(std::uint32_t value);

// The font of a cell: face (GBK name; "宋体" becomes its substitute), size in
// points at 96 dpi as the old platform rounded it, style bits 1 bold, 2
// italic, 4 underline, 8 strike-out; never antialiased.
QFont TableFont(const std::string& gbkFace, int points, int styleBits);

// Draws page `page` (from 1) of the table into `painter` with the page's top
// left corner at the top left of `rect`. The page (the document's page size)
// is filled black first; a page number outside the table draws only that.
// Turns the black-and-white setting off, as drawing a page always did. Throws
// IoError(kTableTitleTooLarge) from the layout.
void DrawTablePage(TableDocument& doc, QPainter& painter, const QRect& rect, int page);
// The same from a layout that PaginateTable made of `doc` as it stands: a
// conversion or preview lays the table out once and draws each page from it.
void DrawTablePage(TableDocument& doc, const TablePageLayout& layout, QPainter& painter, const QRect& rect,
                   int page);

// The table editor's operations that render pages, over a TableSession. The
// main-area conversion uses one with no window; the editor window shows and
// edits the same session.
class TableRenderer {
 public:
  explicit TableRenderer(std::int32_t screenWidth = 256, std::int32_t areaWidth = 256,
                         std::int32_t areaHeight = 128)
      : session_(screenWidth, areaWidth, areaHeight) {}

  TableSession& Session() { return session_; }
  TableDocument& Document() { return session_.Document(); }

  // Margins as a rectangle: left, top, right, bottom.
  bool SetPageGeometry(std::int32_t pageWidth, std::int32_t pageHeight, std::array<std::int32_t, 4> margins,
                       std::int32_t colourModel) {
    return session_.SetPageGeometry(pageWidth, pageHeight, margins, colourModel);
  }
  void LoadTableFile(const std::filesystem::path& path) { session_.LoadTableFile(path); }
  int GetPageCount() { return session_.GetPageCount(); }
  void DrawPage(QPainter& painter, const QRect& rect, int page) {
    DrawTablePage(session_.Document(), painter, rect, page);
  }
  void DrawPage(QImage& image, const QRect& rect, int page);
  // The pages as GetPageCount counts them, laid out once for DrawLaidOutPage
  // while the table stays as it is.
  TablePageLayout LayOutPages() { return session_.LayOutPages(); }
  void DrawLaidOutPage(QImage& image, const QRect& rect, const TablePageLayout& layout, int page);

 private:
  TableSession session_;
};
