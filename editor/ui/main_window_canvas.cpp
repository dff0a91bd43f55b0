// The main window around the page image: the page canvas (selection,
// decorations, saving and settling pending edits, editor/page_save.h) and
// the effect preview (editor/effect_preview.h) that plays the main area's
// pages on it. The logic is in those files; this maps the window's controls.
#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "editor/page_save.h"
#include "editor/render/page_image.h"
#include "editor/render/page_picture.h"
#include "editor/ui/effect_preview_driver.h"
#include "editor/ui/main_area_panel.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_tree_panel.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/tfrm_main.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

namespace {

// The spaces around this caption do not reach the button's accessible name, which
// setPreviewControls takes from the trimmed text.
const QString kPreviewCaption = QStringLiteral(" 预览 ");
const QString kStopCaption = QStringLiteral("停止");

}  // namespace

// ------------------------------------------------------------ the canvas

void TFrm_Main::BuildPageCanvas() {
  // Each recreated page image widget is a new object, so the edit gate and the status forwarding
  // are attached to it again here.
  connect(WorkArea, &ScreenWorkArea::ScreenImageRecreated, this, [this](PageCanvasWidget* image) {
    image->SetEditGate([this] { return IsPageSelected(); });
    connect(image, &PageCanvasWidget::statusChanged, this,
            [this](const QString& panel2, const QString& panel3) {
              SetStatusText(2, panel2);
              SetStatusText(3, panel3);
            });
  });
  connect(N_Float, &QAction::triggered, this, &TFrm_Main::N_FloatClick);
  connect(N_Adumbration, &QAction::triggered, this, &TFrm_Main::N_AdumbrationClick);
  connect(N_Solid, &QAction::triggered, this, &TFrm_Main::N_SolidClick);
  connect(TolBtn_ModifyMenu, &QMenu::aboutToShow, this, &TFrm_Main::PopupMenu2Popup);
  // The select-all item starts hidden in the image menu.
  N_Select = WorkArea->ImageMenu()->addAction(QStringLiteral("全选(&A)"));
  N_Select->setObjectName(QStringLiteral("N_Select"));
  N_Select->setVisible(false);
  connect(N_Select, &QAction::triggered, this, &TFrm_Main::N_SelectClick);
}

void TFrm_Main::CanvasChanged() {
  // Does nothing while the work area has no image widget.
  if (PageCanvasWidget* image = WorkArea->ScreenImage()) image->ModelChanged();
}

bool TFrm_Main::IsPageSelected() {
  // The query also sets the image's cursor, a cross over a selected page and an arrow otherwise,
  // so each call of the edit gate refreshes it; a null MainPanel counts as no page.
  const bool page = MainPanel && MainPanel->SelectedNode().IsPage();
  if (PageCanvasWidget* image = WorkArea->ScreenImage())
    image->setCursor(page ? Qt::CrossCursor : Qt::ArrowCursor);
  return page;
}

void TFrm_Main::SetImageModified(bool modified) {
  canvas_.SetImageModified(modified);
}

void TFrm_Main::Decorate(Decoration d) {
  const TScreenRecord* r = RecordAt(doc_.CurrentScreenIndex);
  // The menu offers only what the screen's colours allow; a call from
  // elsewhere is held to the same rule.
  if (!r || !DecorationOffered(d, r->ColourMode())) return;
  canvas_.Decorate(d);
  CanvasChanged();
}

void TFrm_Main::N_FloatClick() {
  Decorate(Decoration::Hollow);
}
void TFrm_Main::N_AdumbrationClick() {
  Decorate(Decoration::Outline);
}
void TFrm_Main::N_SolidClick() {
  Decorate(Decoration::Shadow);
}

void TFrm_Main::PopupMenu2Popup() {
  const TScreenRecord* r = RecordAt(doc_.CurrentScreenIndex);
  // Without a screen record the items are enabled as for colour mode 1.
  const int colourMode = r ? r->ColourMode() : 1;
  N_Float->setEnabled(DecorationOffered(Decoration::Hollow, colourMode));
  N_Adumbration->setEnabled(DecorationOffered(Decoration::Outline, colourMode));
  N_Solid->setEnabled(DecorationOffered(Decoration::Shadow, colourMode));
}

void TFrm_Main::ToolButton4Click() {
  const TScreenRecord* r = RecordAt(doc_.CurrentScreenIndex);
  // Inversion needs the screen's colour mode, so without a record nothing changes.
  if (!r) return;
  canvas_.InvertColours(r->ColourMode());
  CanvasChanged();
}

void TFrm_Main::N_SelectClick() {
  canvas_.SelectAll();
  CanvasChanged();
}

void TFrm_Main::FormKeyDown(int key) {
  if (key != Qt::Key_Escape || !canvas_.SelectionActive()) return;
  canvas_.Escape();
  CanvasChanged();
}

void TFrm_Main::keyPressEvent(QKeyEvent* event) {
  // Escape is taken here only while a selection is active; every other key, and Escape with no
  // selection, goes to the base class.
  if (event->key() == Qt::Key_Escape && canvas_.SelectionActive()) {
    FormKeyDown(Qt::Key_Escape);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// ------------------------------------------------------------- saving

namespace {

ScreenLookup LookupIn(ScreenDocument& doc) {
  // The lookup holds `doc` by reference and must not outlive it; an index that is not a stored
  // screen gives nullptr.
  return [&doc](int index) -> const TScreenRecord* {
    return doc.IsStoredScreen(index) ? &doc.Screen(index) : nullptr;
  };
}

}  // namespace

PageSaveResult TFrm_Main::SaveEditedPage(const TScreenRecord& screen, int screenIndex, int page) {
  // The selection is dropped and the widget refreshed before Page() and Modified() are read, so
  // the save takes the page as it stands after the drop.
  canvas_.DropSelection(true);
  CanvasChanged();
  // The leading :: calls the free function rather than this member.
  return ::SaveEditedPage(folder_, screen, screenIndex, page, canvas_.Page(), canvas_.Modified());
}

void TFrm_Main::TlBtn_SaveClick() {
  // An empty refusal text means the save went through; the canvas is refreshed after the guard
  // even when the command failed.
  GuardCommand(prompter_, [this] {
    const PageSaveResult r = SaveCanvasEdits(canvas_, folder_, LookupIn(doc_));
    const std::string why = SaveRefusalText(r);
    if (!why.empty()) prompter_.Warn(kSaveRefusalTitle, why);
  });
  CanvasChanged();
}

void TFrm_Main::ConfirmSaveImageEdits() {
  // The optional hook runs before the edits are settled.
  if (confirmSaveImageEdits_) confirmSaveImageEdits_();
  ::ConfirmSaveImageEdits(canvas_, folder_, LookupIn(doc_), prompter_, [this](const CanvasPageRef& ref) {
    // The page as its file holds it, when it is the
    // one this screen's list shows.
    if (ref.page > 0 && ref.screenIndex == MainPanel->ScreenIndex()) ShowPage(ref.page);
  });
  CanvasChanged();
}

// ------------------------------------------------------------ preview

QTreeWidgetItem* TFrm_Main::FindTreeNode(QTreeWidget* tree, const QString& text) const {
  // Both sides are trimmed before comparing; the first match in the iterator's order wins, and no
  // match gives nullptr.
  const QString wanted = text.trimmed();
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if ((*it)->text(0).trimmed() == wanted) return *it;
  }
  return nullptr;
}

void TFrm_Main::BuildPreview() {
  EffectPreviewHooks h;
  h.pageNodeCount = [this] { return MainPanel->FileList().PageCount(); };
  // These hooks read the screen of the panel's list, not doc_.CurrentScreenIndex.
  h.timePage = [this] { return doc_.Screen(MainPanel->ScreenIndex()).TimePage(); };
  // Only the value 1 counts as having a subtitle.
  h.hasSubtitle = [this] { return doc_.Screen(MainPanel->ScreenIndex()).HasSubtitle() == 1; };
  h.resolvePendingEdits = [this] { ConfirmSaveImageEdits(); };
  h.selectPageNode = [this](const std::string& nodeText) {
    if (QTreeWidgetItem* node = FindTreeNode(TrVew_File, QString::fromStdString(nodeText)))
      TrVew_File->setCurrentItem(node);
  };
  h.decodePage = [this](int page, PagePixels& into) -> std::optional<int> {
    const int index = MainPanel->ScreenIndex();
    QImage bitmap;
    const ImfPageRead read = DecodeImfPageImage(folder_, doc_.Screen(index),
                                                WorkFiles::PingImf(ScreenNumber(index)), page, bitmap);
    // Any status other than Read gives no page; a read page is pasted at the origin and its
    // entry's in-effect is returned.
    if (read.status != ImfReadStatus::Read) return std::nullopt;
    into.Paste(FromImage(bitmap), 0, 0);
    return read.entry.inEffect;
  };
  h.pageImage = [this] { return canvas_.MutablePage().MutableView(); };
  h.pageImageChanged = [this] { CanvasChanged(); };
  h.setBusyCursor = [this](bool busy) {
    // The flag keeps override and restore paired, so a repeated busy call does not stack a second
    // wait cursor.
    if (busy == previewBusyCursor_) return;
    previewBusyCursor_ = busy;
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  // Copied into both start and end hooks; while running, the screen tree, the work area, its image
  // and the modify button are disabled.
  const auto setPreviewControls = [this](bool running) {
    TolBtn_Preview->setChecked(running);
    TolBtn_Preview->setText(running ? kStopCaption : kPreviewCaption);
    if (QWidget* b = ToolBar1->widgetForAction(TolBtn_Preview))
      b->setAccessibleName(TolBtn_Preview->text().trimmed());
    for (QWidget* w : {static_cast<QWidget*>(TreV_Ping), static_cast<QWidget*>(WorkArea),
                       static_cast<QWidget*>(WorkArea->ScreenImage())}) {
      // ScreenImage can be null, and a null widget is skipped.
      if (w) w->setEnabled(!running);
    }
    TolBtn_Modify->setEnabled(!running);
  };
  h.previewStarted = [setPreviewControls] { setPreviewControls(true); };
  h.previewEnded = [this, setPreviewControls] {
    setPreviewControls(false);
    // The selected screen is shown as a click on it shows it, so the page
    // image holds a page of the file again, not an effect's last frame.
    GuardCommand(prompter_, [this] {
      if (QTreeWidgetItem* node = TreV_Ping->currentItem())
        SelectScreenNode(node, ScreenTreePanel::KindOf(node), doc_.CurrentScreenIndex, doc_.ScreenTable);
    });
  };
  previewDriver_ = std::make_unique<EffectPreviewDriver>(std::move(h), prompter_, TheSystemClock());
  ConnectSubtitlePreview();
}

void TFrm_Main::TolBtn_PreviewClick() {
  // The button is checkable, so its state after the click decides between start and stop.
  if (TolBtn_Preview->isChecked()) {
    previewDriver_->Start();
    // A start that failed at once (pending edits that could not be
    // settled) leaves the button released.
    if (!previewDriver_->Running()) {
      TolBtn_Preview->setChecked(false);
      TolBtn_Preview->setText(kPreviewCaption);
    }
  } else {
    previewDriver_->Stop();
  }
}

void TFrm_Main::Timer1Timer() {
  // BuildPreview must run before these forwards, since previewDriver_ is created only there.
  previewDriver_->Preview().Timer1Timer();
}

void TFrm_Main::Timer2Timer() {
  previewDriver_->Preview().Timer2Timer();
}

void TFrm_Main::PreviewEffectStep(const TScreenRecord&, int effect) {
  previewDriver_->Preview().PreviewEffectStep(effect);
}
