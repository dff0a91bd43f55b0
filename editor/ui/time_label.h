#pragma once
// A time area's label on the sign panel. It adds the area's mode and two
// numbers the card protocol once used; each setter stores only a changed
// value, as the label's other properties do.
#include <QLabel>

class TTimeLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

  int TimeMode() const { return timeMode_; }  // 0 clock, 1 count-up, 2 count-down
  void SetTimeMode(int v) {
    if (v != timeMode_) timeMode_ = v;
  }
  int SerialIndex() const { return serialIndex_; }
  void SetSerialIndex(int v) {
    if (v != serialIndex_) serialIndex_ = v;
  }
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int v) {
    if (v != groupIndex_) groupIndex_ = v;
  }

 signals:
  void mousePressed(TTimeLabel* label, Qt::MouseButton button, QPoint pos);
  void mouseMoved(TTimeLabel* label, QPoint pos);
  void mouseReleased(TTimeLabel* label, Qt::MouseButton button, QPoint pos);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int timeMode_ = 0, serialIndex_ = 0, groupIndex_ = 0;
};
