#pragma once
// The table document as an item model for the editor's grid view. Row and
// column indices are the file's: row 0 and column 0 are the title row and
// column (letters and numbers, not editable), so index (r, c) is cell (c, r)
// of the document. Edits write the cell's fore text in GBK.
#include <QAbstractTableModel>

#include "tools/table_file.h"

class TableGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TableGridModel(TableDocument& doc, QObject* parent = nullptr)
      : QAbstractTableModel(parent), doc_(doc) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : doc_.RowCount();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : doc_.ColCount();
  }
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // After the document changed under the model (load, resize, commands).
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // After cells of the document changed in place.
  void CellsChanged(int top, int left, int bottom, int right) {
    emit dataChanged(index(top, left), index(bottom, right));
  }

 private:
  TableDocument& doc_;
};
