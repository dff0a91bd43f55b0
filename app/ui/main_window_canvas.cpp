// The main window's page image by its handler names: each forwards to
// MainCanvasView (main_canvas_view.h), which owns the page canvas and the
// effect preview.
#include <QKeyEvent>
#include <QToolButton>

#include "app/ui/main_area_panel.h"
#include "app/ui/main_canvas_view.h"
#include "app/ui/screen_groups.h"
#include "app/ui/tfrm_main.h"
#include "editor/ui/effect_preview_driver.h"

PageCanvasModel& TFrm_Main::Canvas() {
  return canvasView_->Canvas();
}

EffectPreviewDriver& TFrm_Main::PreviewDriver() {
  return canvasView_->PreviewDriver();
}

bool TFrm_Main::IsPageSelected() {
  // The edit gate: effects belong to a page, and a file node or an empty
  // area has none to store them in, so the group takes no choice there. The
  // delete button is off here in every case; page selection enables it
  // again for a file node right after.
  const bool page = canvasView_->IsPageSelected();
  if (MainPanel) MainPanel->SpedBtn_Del->setEnabled(false);
  if (Groups) Groups->SetEffectGroupEnabled(page);
  return page;
}

void TFrm_Main::SetImageModified(bool modified) {
  Canvas().SetImageModified(modified);
}

void TFrm_Main::N_FloatClick() {
  canvasView_->Decorate(Decoration::Hollow);
}
void TFrm_Main::N_AdumbrationClick() {
  canvasView_->Decorate(Decoration::Outline);
}
void TFrm_Main::N_SolidClick() {
  canvasView_->Decorate(Decoration::Shadow);
}

void TFrm_Main::PopupMenu2Popup() {
  canvasView_->OfferDecorations();
}

void TFrm_Main::ToolButton4Click() {
  canvasView_->InvertColours();
}

void TFrm_Main::N_SelectClick() {
  canvasView_->SelectAll();
}

void TFrm_Main::FormKeyDown(int key) {
  if (key == Qt::Key_Escape) canvasView_->Escape();
}

void TFrm_Main::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && canvasView_->Escape()) return;
  QMainWindow::keyPressEvent(event);
}

PageSaveResult TFrm_Main::SaveEditedPage(const TScreenRecord& screen, int screenIndex, int page) {
  return canvasView_->SaveEditedPage(screen, screenIndex, page);
}

void TFrm_Main::TlBtn_SaveClick() {
  canvasView_->Save();
}

void TFrm_Main::ConfirmSaveImageEdits() {
  if (confirmSaveImageEdits_) confirmSaveImageEdits_();
  canvasView_->ConfirmSaveImageEdits();
}

void TFrm_Main::TolBtn_PreviewClick() {
  canvasView_->TogglePreview();
}

void TFrm_Main::Timer1Timer() {
  PreviewDriver().Preview().Timer1Timer();
}

void TFrm_Main::Timer2Timer() {
  PreviewDriver().Preview().Timer2Timer();
}

void TFrm_Main::PreviewEffectStep(const TScreenRecord&, int effect) {
  PreviewDriver().Preview().PreviewEffectStep(effect);
}
