/*
 * Paints a PageCanvasModel's page stretched over the whole widget, then the floating picture in
 * its selection rectangle and a dotted focus frame, and forwards mouse and Escape input to the
 * model in page coordinates. PagePoint maps widget points to page pixels and WidgetRect maps page
 * rectangles back, both by integer scaling with the page's size. The press_ field records at
 * button down whether the floating picture or the page took the press, so the move and release
 * reach that same set of model handlers even after the pointer leaves the selection. Press and
 * move handlers then emit the model's status texts.
 */
#include "editor/ui/page_canvas_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

namespace {

// A view of a picture's own pixels, for painting without a copy.
QImage ImageOver(const PagePixels& p) {
  // The returned image is only good while the wrapped PagePixels stays unchanged; paintEvent uses
  // it within a single draw call.
  const PixelView v = p.View();
  return QImage(v.bits, v.width, v.height, static_cast<qsizetype>(v.stride), QImage::Format_RGB32);
}

}  // namespace

PageCanvasWidget::PageCanvasWidget(PageCanvasModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("Img_Screen"));
  setAccessibleName(QStringLiteral("页面图像"));
  setAccessibleDescription(QStringLiteral("显示屏上的页面, 可选取、移动和修饰"));
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  // Tab reaches it as well: its popup opens on the Menu key.
  setFocusPolicy(Qt::StrongFocus);
  // This holds because paintEvent fills the whole rectangle black before anything else, so Qt need
  // not erase the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageCanvasWidget::ModelChanged() {
  update();
}

QSize PageCanvasWidget::sizeHint() const {
  const PagePixels& p = model_.Page();
  // An empty page asks for 1x1 instead of a zero size.
  return p.Empty() ? QSize(1, 1) : QSize(p.Width(), p.Height());
}

QPoint PageCanvasWidget::PagePoint(const QPoint& w) const {
  const PagePixels& p = model_.Page();
  // With no page or a zero-sized widget the point comes back unscaled, which avoids a division by
  // zero. Example: a page 128 wide shown 512 wide maps widget x 300 to 300*128/512 = 75; the long
  // long product keeps it from overflowing int.
  if (p.Empty() || width() <= 0 || height() <= 0) return w;
  return {static_cast<int>(static_cast<long long>(w.x()) * p.Width() / width()),
          static_cast<int>(static_cast<long long>(w.y()) * p.Height() / height())};
}

QRect PageCanvasWidget::WidgetRect(const PixelRect& r) const {
  const PagePixels& p = model_.Page();
  if (p.Empty()) return {};
  const auto sx = [&](int x) { return static_cast<int>(static_cast<long long>(x) * width() / p.Width()); };
  const auto sy = [&](int y) { return static_cast<int>(static_cast<long long>(y) * height() / p.Height()); };
  // Right and bottom are taken as exclusive: in the 128-to-512 case, left 10 and right 20 give
  // widget x 40 to 79.
  return QRect(QPoint(sx(r.left), sy(r.top)), QPoint(sx(r.right) - 1, sy(r.bottom) - 1));
}

void PageCanvasWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const PagePixels& page = model_.Page();
  if (page.Empty()) return;
  // Stretched to the full widget, matching the mapping PagePoint undoes.
  painter.drawImage(QRect(0, 0, width(), height()), ImageOver(page));
  if (const PagePixels* floating = model_.FloatingPicture()) {
    // Scaled into the selection rectangle's widget area, so it follows the same page-to-widget
    // mapping as the page beneath.
    painter.drawImage(WidgetRect(model_.SelectionRect()), ImageOver(*floating));
  }
  if (const auto focus = model_.FocusRect()) {
    // A dotted frame like the system's focus rectangle. It lies on the
    // widget, not in the page.
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(WidgetRect(*focus));
  }
}

bool PageCanvasWidget::OnFloating(const QPoint& p) const {
  return model_.Floating() && model_.SelectionRect().Contains(p.x(), p.y());
}

void PageCanvasWidget::EmitStatus() {
  emit statusChanged(QString::fromStdString(model_.StatusPanel2()),
                     QString::fromStdString(model_.StatusPanel3()));
}

void PageCanvasWidget::UpdateCursor(const QPoint& p) {
  // Without a gate the page counts as editable.
  const bool editable = !gate_ || gate_();
  setCursor(OnFloating(p) ? Qt::PointingHandCursor : editable ? Qt::CrossCursor : Qt::ArrowCursor);
}

void PageCanvasWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint p = PagePoint(event->position().toPoint());
  if (OnFloating(p)) {
    // Only the left button picks up the floating selection; other buttons on it are ignored and
    // press_ stays unchanged.
    if (event->button() != Qt::LeftButton) return;
    press_ = Press::Selection;
    model_.SelectMouseDown(p.x(), p.y());
  } else {
    // A refused press leaves press_ as it was, so the release that follows does not call
    // PageMouseUp.
    if (gate_ && !gate_()) return;
    press_ = Press::Page;
    // Read before PageMouseDown so a click that drops an existing selection still emits
    // selectionChanged.
    const bool hadSelection = model_.SelectionActive();
    model_.PageMouseDown(p.x(), p.y());
    if (hadSelection) emit selectionChanged();
  }
  EmitStatus();
  update();
}

void PageCanvasWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = PagePoint(event->position().toPoint());
  if (press_ == Press::Selection) {
    model_.SelectMouseMove(p.x(), p.y());
  } else {
    // The cursor is refreshed before the gate check, so it shows the arrow even while editing is
    // off.
    UpdateCursor(p);
    if (gate_ && !gate_()) return;
    model_.PageMouseMove(p.x(), p.y());
  }
  EmitStatus();
  update();
}

void PageCanvasWidget::mouseReleaseEvent(QMouseEvent* event) {
  // press_ is read and reset first, so every release ends the press whatever happens below.
  const Press press = press_;
  press_ = Press::None;
  if (press == Press::Selection) {
    if (event->button() != Qt::LeftButton) return;
    model_.SelectMouseUp();
  } else if (press == Press::Page) {
    // PageMouseUp's result tells whether a selection was made or changed.
    if (model_.PageMouseUp()) emit selectionChanged();
  }
  update();
}

void PageCanvasWidget::keyPressEvent(QKeyEvent* event) {
  // Escape acts only while a selection is active; other keys, and Escape without one, go to
  // QWidget's default handling.
  if (event->key() == Qt::Key_Escape && model_.SelectionActive()) {
    model_.Escape();
    emit selectionChanged();
    update();
    return;
  }
  QWidget::keyPressEvent(event);
}
