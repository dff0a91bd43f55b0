#include "tools/render/table_renderer.h"

#include <QString>
#include <algorithm>

#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"
#include "tools/table_pagination.h"

namespace {

const std::string kSongTiGbk = "\xCB\xCE\xCC\xE5";
constexpr int kMaxFontPoints = 720;

struct Block {
  int left, top, right, bottom;
};
// The merge block of a cell. A block that does not hold the cell or leaves
// the grid (a damaged file) is read as the cell alone.
Block BlockOf(const TableDocument& doc, int col, int row) {
  const TableCell& c = doc.Cell(col, row);
  Block b{c.MergeLeft(), c.MergeTop(), c.MergeRight(), c.MergeBottom()};
  if (b.left < 0 || b.top < 0 || b.right >= doc.ColCount() || b.bottom >= doc.RowCount() || b.left > col ||
      b.right < col || b.top > row || b.bottom < row) {
    return {col, row, col, row};
  }
  return b;
}

Qt::PenStyle PenStyleOf(std::uint8_t style) {
  switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
  }
}

// A line of width w centred on x (or y), as a wide pen with flat ends covers
// it: pixels x - w/2 … x - w/2 + w - 1.
void VLine(QPainter& p, int x, int y1, int y2, int w, const QColor& c) {
  if (w > 0 && y2 > y1) p.fillRect(QRect(x - w / 2, y1, w, y2 - y1), c);
}
void HLine(QPainter& p, int y, int x1, int x2, int w, const QColor& c) {
  if (w > 0 && x2 > x1) p.fillRect(QRect(x1, y - w / 2, x2 - x1, w), c);
}
// An unfilled rectangle (right and bottom exclusive) with a pen of width w.
void Frame(QPainter& p, int l, int t, int r, int b, int w, const QColor& c) {
  if (r <= l || b <= t) return;
  HLine(p, t, l - w / 2, r - 1 - w / 2 + w, w, c);
  HLine(p, b - 1, l - w / 2, r - 1 - w / 2 + w, w, c);
  VLine(p, l, t, b, w, c);
  VLine(p, r - 1, t, b, w, c);
}

// Text in a rectangle as the old text routine drew it: "&" marks the next
// character (underlined) and "&&" is one "&"; line breaks start new lines.
// Middle placement measures from the whole cell's height, not the text
// rectangle's, so centred text sits two pixels below the middle of the text
// rectangle; the pages have always looked so.
void DrawCellText(QPainter& p, const QRect& textRect, int cellHeight, const QString& text, int alignment,
                  bool wordBreak) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  int horizontal = Qt::AlignRight;
  if (alignment == taTopLeft || alignment == taLeft || alignment == taBottomLeft) horizontal = Qt::AlignLeft;
  if (alignment == taTop || alignment == taCenter || alignment == taBottom) horizontal = Qt::AlignHCenter;
  const int flags = horizontal | Qt::AlignTop | Qt::TextShowMnemonic | (wordBreak ? Qt::TextWordWrap : 0);
  const QRect measured =
      p.boundingRect(QRect(textRect.left(), textRect.top(), textRect.width(), 1 << 20), flags, t);
  const int textHeight = measured.height();
  int top = textRect.top();
  if (alignment >= taLeft && alignment <= taRight) {
    top += (cellHeight - textHeight) / 2;
  } else if (alignment >= taBottomLeft) {
    top = textRect.top() + textRect.height() - textHeight;
  }
  p.drawText(QRect(textRect.left(), top, textRect.width(), textHeight), flags, t);
}

struct PageContext {
  TableDocument& doc;
  const TablePageLayout& layout;
  QPainter& p;
};

void DrawCell(const PageContext& ctx, int col, int row, const QRect& rect) {
  const TableDocument& doc = ctx.doc;
  QPainter& p = ctx.p;
  const TableCell& cell = doc.Cell(col, row);
  if (cell.TopBorder() || cell.LeftBorder() || cell.BottomBorder() || cell.RightBorder()) {
    const int w = std::clamp(cell.BorderWidth(), 0, kTableMaxLineWidth);
    QPen pen(Qt::black, w, PenStyleOf(cell.BorderPenStyle()), Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    const int h = w / 2;
    const int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
    if (cell.TopBorder()) p.drawLine(l, t + h, r, t + h);
    if (cell.LeftBorder()) p.drawLine(l + h, t, l + h, b);
    if (cell.BottomBorder()) p.drawLine(l, b - h, r, b - h);
    if (cell.RightBorder()) p.drawLine(r - h, t, r - h, b);
  }
  const bool titleRow = row == 0 && col >= 1;
  const bool titleCol = col == 0 && row >= 1;
  if (titleRow || titleCol) {
    const QString t = titleRow ? QString::fromStdString(TableColumnTitle(col)) : QString::number(row);
    p.setFont(TableFont(kSongTiGbk, 10, 0));
    p.setPen(Qt::black);
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, t);
    return;
  }
  const std::string& text = cell.DisplayText();
  if (text.empty()) return;
  const QRect textRect = rect.adjusted(2, 2, -2, -2);
  if (textRect.isEmpty()) return;
  p.save();
  p.setClipRect(textRect, Qt::IntersectClip);
  p.setFont(TableFont(cell.fontName, cell.FontSize(), cell.FontStyle()));
  p.setPen(doc.BlackAndWhite() ? QColor(Qt::black) : TableColour(cell.FontColor()));
  DrawCellText(p, textRect, rect.height(), FromGbk(text), cell.Alignment(), cell.WordBreak());
  p.restore();
}

void DrawRegionCells(const PageContext& ctx, const TableRegion& reg) {
  const TableAxis& cols = ctx.layout.cols;
  const TableAxis& rows = ctx.layout.rows;
  QPainter& p = ctx.p;
  p.save();
  p.setClipRect(QRect(reg.x, reg.y, reg.width + cols.lineWidth, reg.height + rows.lineWidth),
                Qt::IntersectClip);
  const QRect regionRect(reg.x, reg.y, reg.width, reg.height);
  for (int c = reg.left; c <= reg.right; ++c) {
    for (int r = reg.top; r <= reg.bottom; ++r) {
      const Block b = BlockOf(ctx.doc, c, r);
      // A block is drawn once, from the first of its cells the region holds,
      // with its own top-left cell's content; the clip cuts it at the band.
      if (std::max(b.left, reg.left) != c || std::max(b.top, reg.top) != r) continue;
      const QRect rect(reg.x + cols.PosFrom(reg.left, b.left), reg.y + rows.PosFrom(reg.top, b.top),
                       cols.Span(b.left, b.right), rows.Span(b.top, b.bottom));
      if (rect.isEmpty() || !rect.intersects(regionRect)) continue;
      const bool title = b.left == 0 || b.top == 0;
      const TableCell& cell = ctx.doc.Cell(b.left, b.top);
      QColor fill = ctx.doc.BlackAndWhite() ? QColor(Qt::white)
                                            : TableColour(title ? ctx.doc.TitleColor() : cell.Background());
      p.fillRect(rect, fill);
      DrawCell(ctx, b.left, b.top, rect);
    }
  }
  p.restore();
}

void DrawRegionLines(const PageContext& ctx, int index, const TableRegion& reg) {
  const TableAxis& cols = ctx.layout.cols;
  const TableAxis& rows = ctx.layout.rows;
  // With the lines of an axis off its line width is 0 and it gets no lines,
  // so the line colour is always the grid's line colour.
  const QColor colour = TableColour(ctx.doc.ClientLineColor());
  const bool bandCols = index == 3 || index == 6 || index == 8;  // regions 4, 7, 9
  const bool bandRows = index == 4 || index == 7 || index == 8;  // regions 5, 8, 9
  if (cols.lineWidth > 0) {
    for (int c = reg.left; c <= reg.right; ++c) {
      if (bandCols && c == reg.right) break;  // the frame draws the last edge
      const int x = reg.x + cols.PosFrom(reg.left, c) + cols.extents[c] + cols.lineWidth / 2;
      for (int r = reg.top; r <= reg.bottom; ++r) {
        if (BlockOf(ctx.doc, c, r).right > c) continue;  // inside a merge block
        const int y1 = reg.y + rows.PosFrom(reg.top, r);
        VLine(ctx.p, x, y1, y1 + rows.extents[r] + rows.lineWidth, cols.lineWidth, colour);
      }
    }
  }
  if (rows.lineWidth > 0) {
    for (int r = reg.top; r <= reg.bottom; ++r) {
      if (bandRows && r == reg.bottom) break;
      const int y = reg.y + rows.PosFrom(reg.top, r) + rows.extents[r] + rows.lineWidth / 2;
      for (int c = reg.left; c <= reg.right; ++c) {
        if (BlockOf(ctx.doc, c, r).bottom > r) continue;
        const int x1 = reg.x + cols.PosFrom(reg.left, c);
        HLine(ctx.p, y, x1, x1 + cols.extents[c] + cols.lineWidth, rows.lineWidth, colour);
      }
    }
  }
}

void DrawCarryRow(const PageContext& ctx, const TableCarryRow& row, const std::string& text) {
  const QRect rect(row.x, row.y, row.width, row.height);
  ctx.p.fillRect(rect, Qt::white);
  ctx.p.setFont(TableFont(kSongTiGbk, 9, 1));
  ctx.p.setPen(Qt::black);
  ctx.p.drawText(rect.adjusted(1, 1, -1, -1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 FromGbk(text));
}

}  // namespace

QColor TableColour(std::uint32_t value) {
  const std::uint32_t top = value >> 24;
  if (top == 0x80 || top == 0xFF) {
    switch (value & 0xFF) {
      case 5: return QColor(255, 255, 255);   // window
      case 13: return QColor(0, 0, 128);      // highlight
      case 14: return QColor(255, 255, 255);  // highlight text
      case 15: return QColor(192, 192, 192);  // button face
      default: return QColor(0, 0, 0);
    }
  }
  return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont TableFont(const std::string& gbkFace, int points, int styleBits) {
  // Sizes outside what a cell can show come from damaged files; a glyph
  // thousands of pixels high would only cost memory.
  QFont font = LedFont(FromGbk(gbkFace), std::clamp(points, 1, kMaxFontPoints), styleBits & 1, styleBits & 2,
                       styleBits & 4);
  font.setStrikeOut(styleBits & 8);
  return font;
}

void DrawTablePage(TableDocument& doc, QPainter& painter, const QRect& rect, int page) {
  doc.SetBlackAndWhite(false);
  DrawTablePage(doc, PaginateTable(doc), painter, rect, page);
}

void DrawTablePage(TableDocument& doc, const TablePageLayout& layout, QPainter& painter, const QRect& rect,
                   int page) {
  doc.SetBlackAndWhite(false);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  const QRect pageRect(rect.left(), rect.top(), doc.PageWidth(), doc.PageHeight());
  painter.fillRect(pageRect, Qt::black);
  // A row or column larger than the page has a page of its own, cut here
  // also on a canvas larger than the page.
  painter.setClipRect(pageRect, Qt::IntersectClip);
  const TablePageDrawInfo* info = layout.Page(page);
  if (info == nullptr || !info->HasRegions()) {
    painter.restore();
    return;
  }
  const auto margins = doc.Margins();
  int x0 = rect.left() + margins[0] - 1;
  int y0 = rect.top() + margins[1] + (info->rowBand == 0 ? -1 : 1);
  if (page == 1) {
    // The first page has always been drawn one pixel right and three down.
    x0 += 1;
    y0 += 3;
  }
  painter.translate(x0, y0);
  const PageContext ctx{doc, layout, painter};
  for (const auto& reg : info->regions)
    if (reg.present) DrawRegionCells(ctx, reg);
  if (info->carryIn.present) DrawCarryRow(ctx, info->carryIn, doc.CarryInText());
  if (doc.PrintGridLines()) {
    for (int i = 8; i >= 0; --i)
      if (info->regions[i].present) DrawRegionLines(ctx, i, info->regions[i]);
  }
  if (info->carryOut.present) DrawCarryRow(ctx, info->carryOut, doc.CarryOutText());

  // A zero line width still drew one pixel with the old pen.
  const int frameWidth = std::clamp(doc.GridLineWidth(), 1, kTableMaxLineWidth);
  const QColor lineColour = TableColour(doc.ClientLineColor());
  const int glw = std::clamp(doc.GridLineWidth(), 0, kTableMaxLineWidth);
  auto frameBox = [&](const TableCarryRow& row) {
    Frame(painter, row.x, row.y, row.x + row.width, row.y + row.height, frameWidth, lineColour);
  };
  if (info->carryIn.present) frameBox(info->carryIn);
  const TableRegion& band = info->regions[8];
  if (band.present && doc.PrintGridLines()) {
    const TableRegion* first = nullptr;
    for (const auto& reg : info->regions) {
      if (reg.present) {
        first = &reg;
        break;
      }
    }
    Frame(painter, first->x, first->y - glw, band.x + band.width + glw, band.y + band.height + glw,
          frameWidth, lineColour);
  }
  if (info->carryOut.present) frameBox(info->carryOut);
  painter.restore();
}

void TableRenderer::DrawPage(QImage& image, const QRect& rect, int page) {
  QPainter painter(&image);
  DrawPage(painter, rect, page);
}

void TableRenderer::DrawLaidOutPage(QImage& image, const QRect& rect, const TablePageLayout& layout,
                                    int page) {
  QPainter painter(&image);
  DrawTablePage(session_.Document(), layout, painter, rect, page);
}
