/*
 * Paints a colour list whose items appear as filled swatches instead of text, both in the open
 * list and in the closed box. In the open list the SwatchDelegate draws each row, and paintEvent
 * draws the closed box; both draw through DrawSwatch. SwatchColour maps each item's text to its
 * colour. SetColorModel rebuilds the item list only when the model changes, and models of 2 or
 * more add the two extra colours.
 */
#include "tools/ui/tcolor_combo_box.h"

#include <QPainter>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {

// Each row of the open list is 20 pixels high, while sizeHint keeps the width the base delegate
// asks for.
constexpr int kItemHeight = 20;

// The swatch of an item: inset 4 pixels left and right and 1 pixel top and
// bottom, outlined with the pen, filled with the item's colour.
void DrawSwatch(QPainter& p, const QRect& r, const QString& text, const QColor& pen) {
  // For a row from (0,0) to (99,19), the swatch runs from (4,1) to (95,18). The one-pixel shrink
  // below keeps the pen's outline inside that area.
  const QRect swatch(QPoint(r.left() + 4, r.top() + 1), QPoint(r.right() - 4, r.bottom() - 1));
  p.save();
  p.setPen(pen);
  p.setBrush(TColorComboBox::SwatchColour(text));
  p.drawRect(swatch.adjusted(0, 0, -1, -1));
  p.restore();
}

class SwatchDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // The row background is filled first, in the highlight colour when the row is selected, so the
    // swatch sits on it.
    p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    DrawSwatch(*p, option.rect, index.data().toString(), option.palette.color(QPalette::Text));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

}  // namespace

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent) {
  QFont f = font();
  f.setPointSize(10);
  setFont(f);
  setItemDelegate(new SwatchDelegate(this));
  RebuildItems();
}

void TColorComboBox::SetColorModel(int model) {
  if (model == colorModel_) return;
  colorModel_ = model;
  RebuildItems();
}

void TColorComboBox::RebuildItems() {
  // The index is read before clear() drops it.
  const int keep = currentIndex();
  // The blocker holds back the index-change signals that clear, addItem and setCurrentIndex would
  // raise during the rebuild.
  const QSignalBlocker quiet(this);
  clear();
  addItem(QStringLiteral("黑色"));
  addItem(QStringLiteral("红色"));
  if (colorModel_ >= 2) {
    addItem(QStringLiteral("绿色"));
    addItem(QStringLiteral("黄色"));
  }
  // The old index is kept only if it still exists. Going from model 2 to model 1 with the fourth
  // item selected leaves 2 items, so nothing ends up selected.
  setCurrentIndex(keep >= 0 && keep < count() ? keep : -1);
  update();
}

QColor TColorComboBox::SwatchColour(const QString& text) {
  if (text == QStringLiteral("红色")) return {255, 0, 0};
  if (text == QStringLiteral("绿色")) return {0, 255, 0};
  if (text == QStringLiteral("黄色")) return {255, 255, 0};
  return {0, 0, 0};
}

void TColorComboBox::paintEvent(QPaintEvent*) {
  // The closed box shows the selected item's swatch in place of its text.
  QStylePainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // With the text cleared, the style draws the frame and arrow only, and the swatch then fills the
  // edit field.
  option.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // With no item selected, the closed box shows its empty frame.
  if (currentIndex() >= 0) DrawSwatch(p, field, currentText(), palette().color(QPalette::Text));
}
