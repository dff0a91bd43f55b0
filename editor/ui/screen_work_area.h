#pragma once
// The work area of the main window: the scroll box Scr_WorkArea, the box
// ScrBx_Screen centred in it, the black panel Pnl_Screen that stands for the
// sign, and on it the page image Img_Screen, the clock and temperature strip
// Img_TimeTemperature and the subtitle strip Img_Title. REdt_Screen is the
// hidden rich-text box of the page layout. The page image is the canvas
// widget over the window's page canvas model.
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>

#include "editor/screen_view.h"

class PageCanvasModel;
class PageCanvasWidget;

class ScreenWorkArea : public QScrollArea {
  Q_OBJECT
 public:
  // `canvas` is the model the page image shows; it outlives the area.
  explicit ScreenWorkArea(PageCanvasModel& canvas, QWidget* parent = nullptr);

  // Sizes and places everything for a screen; the page image is made anew
  // and the canvas shows a black page of the main area's size, so anything
  // drawn for the previous screen goes.
  void Apply(const ScreenViewState& view);

  QWidget* Box() const { return box_; }
  QWidget* SignPanel() const { return panel_; }
  QTextEdit* RichEdit() const { return richEdit_; }
  PageCanvasWidget* ScreenImage() const { return screenImage_; }
  QLabel* TimeStrip() const { return timeStrip_; }
  QLabel* TitleStrip() const { return titleStrip_; }
  QMenu* ImageMenu() const { return imageMenu_; }

 signals:
  // The page image was replaced (its owner may attach its handlers).
  void ScreenImageRecreated(PageCanvasWidget* image);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* NewStrip(const char* name, const ViewRect& r, Qt::CursorShape cursor);
  void PlaceBox();

  QWidget* holder_;
  QWidget* box_;
  QWidget* panel_;
  QTextEdit* richEdit_;
  PageCanvasModel& canvas_;
  PageCanvasWidget* screenImage_ = nullptr;
  QLabel* timeStrip_ = nullptr;
  QLabel* titleStrip_ = nullptr;
  QMenu* imageMenu_;
};
