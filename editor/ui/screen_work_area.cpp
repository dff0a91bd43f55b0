/*
 * Lays out one screen at a time inside a scroll area: a holder widget carries the box, and the box
 * carries the black sign panel with the page image and two strip labels. Apply resets scrolling,
 * sizes the box and panel, replaces the page-image widget, and recreates or repositions the
 * strips. PlaceBox recentres the box whenever the viewport is resized. The page image is rebuilt
 * on every Apply, so its handlers must be reattached through ScreenImageRecreated.
 */
#include "editor/ui/screen_work_area.h"

#include <QPixmap>
#include <QScrollBar>
#include <string_view>

#include "editor/page_canvas.h"
#include "editor/ui/page_canvas_widget.h"
#include "platform/ui/key_reach.h"

namespace {

// The pixmap is at least 1×1, so a zero-sized rectangle still yields a valid black pixmap.
void FillBlack(QLabel* label, int width, int height) {
  QPixmap black(std::max(width, 1), std::max(height, 1));
  black.fill(Qt::black);
  label->setPixmap(black);
}

}  // namespace

ScreenWorkArea::ScreenWorkArea(PageCanvasModel& canvas, QWidget* parent)
    : QScrollArea(parent), canvas_(canvas) {
  setObjectName(QStringLiteral("Scr_WorkArea"));
  setAccessibleName(QStringLiteral("工作区"));
  // The holder is not stretched to the viewport; PlaceBox sets its size, and that size decides
  // when the scroll bars appear.
  setWidgetResizable(false);
  holder_ = new QWidget;
  holder_->setObjectName(QStringLiteral("Scr_WorkAreaClient"));
  setWidget(holder_);
  box_ = new QWidget(holder_);
  box_->setObjectName(QStringLiteral("ScrBx_Screen"));
  panel_ = new QWidget(box_);
  panel_->setObjectName(QStringLiteral("Pnl_Screen"));
  panel_->setAccessibleName(QStringLiteral("显示屏"));
  panel_->setAutoFillBackground(true);
  QPalette pal = panel_->palette();
  pal.setColor(QPalette::Window, Qt::black);
  panel_->setPalette(pal);
  richEdit_ = new QTextEdit(panel_);
  richEdit_->setObjectName(QStringLiteral("REdt_Screen"));
  richEdit_->setAccessibleName(QStringLiteral("页面排版"));
  richEdit_->hide();
  imageMenu_ = new QMenu(this);
  imageMenu_->setObjectName(QStringLiteral("PopMenu_Img"));
  titleStrip_ = NewStrip("Img_Title", ViewRect{3, 3, 256, 16}, Qt::ArrowCursor);
  titleStrip_->hide();
  timeStrip_ = NewStrip("Img_TimeTemperature", ViewRect{3, 3, 256, 16}, Qt::ArrowCursor);
  timeStrip_->hide();
}

QLabel* ScreenWorkArea::NewStrip(const char* name, const ViewRect& r, Qt::CursorShape cursor) {
  auto* label = new QLabel(panel_);
  label->setObjectName(QString::fromLatin1(name));
  label->setScaledContents(false);
  label->setCursor(cursor);
  label->setGeometry(r.left, r.top, r.width, r.height);
  // The subtitle strip shows a picture only; the time strip reads out the
  // text it shows.
  if (std::string_view(name) == "Img_Title") label->setAccessibleName(QStringLiteral("字幕图像"));
  FillBlack(label, r.width, r.height);
  label->show();
  return label;
}

void ScreenWorkArea::Apply(const ScreenViewState& v) {
  // The view goes back to the origin before the sizes change, so each screen opens scrolled to its
  // top-left corner.
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  box_->resize(v.panelWidth, v.panelHeight);
  panel_->setGeometry(0, 0, v.panelWidth, v.panelHeight);
  PlaceBox();
  richEdit_->setGeometry(v.richEdit.left, v.richEdit.top, v.richEdit.width, v.richEdit.height);

  // Made anew for each screen, on top of the strips made before it.
  delete screenImage_;
  // The canvas is blanked to the new image size before any widget shows it, so the first paint is
  // black and not the previous screen's page.
  canvas_.ShowBlank(v.screenImage.width, v.screenImage.height);
  screenImage_ = new PageCanvasWidget(canvas_, panel_);
  screenImage_->setGeometry(v.screenImage.left, v.screenImage.top, v.screenImage.width, v.screenImage.height);
  screenImage_->show();
  // Right-clicks open the image menu at the click point. PopupOnMenuKeys supplies the image's
  // centre as the place for popups opened from the keyboard.
  screenImage_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(screenImage_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { imageMenu_->popup(screenImage_->mapToGlobal(p)); });
  PopupOnMenuKeys(screenImage_, screenImage_, [image = screenImage_] { return image->rect().center(); });
  emit ScreenImageRecreated(screenImage_);

  // A shown time strip is rebuilt rather than moved, so it is created after the page image and
  // lies above it.
  if (v.timeStripShown) {
    delete timeStrip_;
    timeStrip_ = NewStrip("Img_TimeTemperature", v.timeStrip, Qt::ArrowCursor);
  } else {
    timeStrip_->hide();
  }
  if (v.titleStripNew) {
    delete titleStrip_;
    titleStrip_ = NewStrip("Img_Title", v.titleStrip, Qt::ArrowCursor);
  } else {
    // Left beneath the new page image, its visibility as it was.
    titleStrip_->setGeometry(v.titleStrip.left, v.titleStrip.top, v.titleStrip.width, v.titleStrip.height);
    FillBlack(titleStrip_, v.titleStrip.width, v.titleStrip.height);
    titleStrip_->lower();
  }
}

void ScreenWorkArea::PlaceBox() {
  const QSize client = viewport()->size();
  const int left = CentredOffset(client.width(), box_->width());
  const int top = CentredOffset(client.height(), box_->height());
  box_->move(left, top);
  // The holder is at least as large as the viewport and reaches 4 pixels past the box's far edges.
  // For example, a box 800 wide at left 0 in a 600-wide viewport gives a holder 804 wide, so the
  // horizontal bar appears.
  holder_->resize(std::max(client.width(), left + box_->width() + 4),
                  std::max(client.height(), top + box_->height() + 4));
}

void ScreenWorkArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  PlaceBox();
}
