/*
 * Serves the table document to the editor's grid view. data answers each role from the cell's
 * text, font, colours and alignment, but row 0 and column 0 show letter and number titles in a
 * fixed look. setData writes typed text back into the cell, and flags keeps the titles read-only.
 */
#include "tools/ui/table_grid_model.h"

#include <QBrush>

#include "platform/render/qt_text.h"
#include "tools/render/table_renderer.h"
#include "tools/table_pagination.h"

namespace {

Qt::Alignment QtAlignment(std::uint8_t a) {
  // The code's remainder by 3 picks the horizontal part and its third picks the vertical part, so
  // code 5 gives right alignment with vertical centring.
  const Qt::Alignment h = (a % 3 == 0) ? Qt::AlignLeft : (a % 3 == 1) ? Qt::AlignHCenter : Qt::AlignRight;
  const Qt::Alignment v = a < 3 ? Qt::AlignTop : a < 6 ? Qt::AlignVCenter : Qt::AlignBottom;
  // Any code past taBottomRight is shown centred.
  return a > taBottomRight ? Qt::AlignCenter : h | v;
}

}  // namespace

QVariant TableGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column(), row = index.row();
  const bool title = col == 0 || row == 0;
  const TableCell& cell = doc_.Cell(col, row);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Column 1 shows A and column 27 shows AA; columns past 256 get an empty title.
      if (row == 0 && col >= 1) return QString::fromStdString(TableColumnTitle(col));
      if (col == 0 && row >= 1) return QString::number(row);
      return FromGbk(cell.DisplayText());
    case Qt::FontRole:
      return title ? TableFont("\xCB\xCE\xCC\xE5", 10, 0)
                   : TableFont(cell.fontName, cell.FontSize(), cell.FontStyle());
    case Qt::ForegroundRole: return QBrush(title ? QColor(Qt::black) : TableColour(cell.FontColor()));
    case Qt::BackgroundRole:
      return QBrush(title ? TableColour(doc_.TitleColor()) : TableColour(cell.Background()));
    case Qt::TextAlignmentRole:
      return title ? QVariant(Qt::AlignCenter) : QVariant(QtAlignment(cell.Alignment()));
    default: return {};
  }
}

bool TableGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only EditRole writes to data cells; titles and other roles leave the document untouched and
  // return false.
  if (!index.isValid() || role != Qt::EditRole || index.row() == 0 || index.column() == 0) return false;
  TableCell& cell = doc_.Cell(index.column(), index.row());
  cell.foreText = ToGbk(value.toString());
  // The typed text is shown even if the cell had its fore text hidden.
  cell.SetShowForeText(true);
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags TableGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Titles stay selectable but not editable, matching setData's refusal.
  return index.row() == 0 || index.column() == 0 ? base : base | Qt::ItemIsEditable;
}
