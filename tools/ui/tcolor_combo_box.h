#pragma once
// A drop-down list of the LED colours a screen can show, drawn as colour
// swatches: "黑色" and "红色" always, "绿色" and "黄色" on two-colour
// screens. The item index is what its users read (see TableColourOfItem).
// The item texts stay in the list unseen, so screen readers still read them.
#include <QColor>
#include <QComboBox>

class TColorComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TColorComboBox(QWidget* parent = nullptr);

  int ColorModel() const { return colorModel_; }
  // A new value rebuilds the items; the same value changes nothing. The
  // rebuild raises no user signal (`activated`), and keeps the selected item
  // when it is still in the list.
  void SetColorModel(int model);

  // The swatch colour of an item's text; black for any other text.
  static QColor SwatchColour(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void RebuildItems();
  int colorModel_ = 1;
};
