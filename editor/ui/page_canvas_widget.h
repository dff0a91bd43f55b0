#pragma once
// The page image Img_Screen as one widget over the page canvas model
// (editor/page_canvas.h): it paints the page, the floating selection
// Img_Select at its place and the focus rectangle over them, and turns mouse
// and key events into the model's handlers in page coordinates. The focus
// rectangle is painted on the widget only, never into the page.
//
// The page is shown at its LED resolution; when the widget is sized
// otherwise, the picture is scaled and the mouse mapped back.
#include <QWidget>
#include <functional>

#include "editor/page_canvas.h"

class PageCanvasWidget : public QWidget {
  Q_OBJECT
 public:
  explicit PageCanvasWidget(PageCanvasModel& model, QWidget* parent = nullptr);

  PageCanvasModel& Model() { return model_; }
  // TFrm_Main::IsPageSelected: the page-image mouse handlers do nothing
  // while it is false. Dragging a floating selection is not gated.
  void SetEditGate(std::function<bool()> gate) { gate_ = std::move(gate); }
  // Repaints after the model changed outside the widget's own events.
  void ModelChanged();

  // Page coordinates of a widget point.
  QPoint PagePoint(const QPoint& widgetPoint) const;
  // The widget rectangle a page rectangle covers.
  QRect WidgetRect(const PixelRect& r) const;

  QSize sizeHint() const override;

 signals:
  // Status-bar panels 2 and 3 after a mouse event.
  void statusChanged(const QString& panel2, const QString& panel3);
  // A selection was lifted, dropped or made (UpdateClipboardMenu).
  void selectionChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool OnFloating(const QPoint& pagePoint) const;
  void EmitStatus();
  void UpdateCursor(const QPoint& pagePoint);

  PageCanvasModel& model_;
  std::function<bool()> gate_;
  // Which handlers the held button belongs to: the page image's or the
  // floating selection's.
  enum class Press { None, Page, Selection } press_ = Press::None;
};
