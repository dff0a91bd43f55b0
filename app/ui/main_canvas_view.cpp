/*
 * Connects the main window's page image, decoration menu, save commands and preview button to one
 * page canvas and one effect preview driver. Connect wires each page image the work area
 * recreates, the three decoration actions and a hidden select-all action, then builds the preview
 * driver last. Every edit goes through canvas_ and ends with CanvasChanged, which redraws the
 * current page image if there is one. Saving hands the canvas to free functions that look up
 * screen records through LookupIn. The preview driver plays pages into the canvas through the
 * hooks BuildPreview gives it, and TogglePreview starts or stops it to match the tool button.
 */
#include "app/ui/main_canvas_view.h"

#include <QApplication>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/ui/main_area_panel.h"
#include "app/ui/tfrm_main.h"
#include "editor/render/page_image.h"
#include "editor/render/page_picture.h"
#include "editor/ui/effect_preview_driver.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_tree_panel.h"
#include "editor/ui/screen_work_area.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

namespace {

const QString kPreviewCaption = QStringLiteral(" 预览 ");
const QString kStopCaption = QStringLiteral("停止");

// The returned lookup holds `doc` by reference, so it must not outlive the document; an index that
// is not a stored screen yields nullptr rather than a record.
ScreenLookup LookupIn(ScreenDocument& doc) {
  return [&doc](int index) -> const TScreenRecord* {
    return doc.IsStoredScreen(index) ? &doc.Screen(index) : nullptr;
  };
}

// The file-tree node with this text, blanks trimmed (TFrm_Main.FindTreeNode).
QTreeWidgetItem* FindTreeNode(QTreeWidget* tree, const QString& text) {
  const QString wanted = text.trimmed();
  // The walk covers the whole tree in iterator order and stops at the first match, so with two
  // nodes of the same trimmed text the earlier one wins.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if ((*it)->text(0).trimmed() == wanted) return *it;
  }
  return nullptr;
}

}  // namespace

// The canvas gets a callback that marks the main area changed, so any canvas change the model
// reports flags the area without each command doing it.
MainCanvasView::MainCanvasView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder,
                               Prompter& prompter)
    : window_(window),
      doc_(doc),
      canvas_([&window] { window.SetAreaChanged(ChangedArea::MainArea, true); }),
      folder_(folder),
      prompter_(prompter) {}

MainCanvasView::~MainCanvasView() = default;

void MainCanvasView::Connect() {
  TFrm_Main* w = &window_;
  // A recreated page image is a new widget, so its edit gate and its status forwarding are set up
  // again each time; panels 2 and 3 of the status bar follow it.
  connect(window_.WorkArea, &ScreenWorkArea::ScreenImageRecreated, this, [this](PageCanvasWidget* image) {
    image->SetEditGate([this] { return IsPageSelected(); });
    connect(image, &PageCanvasWidget::statusChanged, this,
            [this](const QString& panel2, const QString& panel3) {
              window_.SetStatusText(2, panel2);
              window_.SetStatusText(3, panel3);
            });
  });
  connect(window_.N_Float, &QAction::triggered, w, &TFrm_Main::N_FloatClick);
  connect(window_.N_Adumbration, &QAction::triggered, w, &TFrm_Main::N_AdumbrationClick);
  connect(window_.N_Solid, &QAction::triggered, w, &TFrm_Main::N_SolidClick);
  connect(window_.TolBtn_ModifyMenu, &QMenu::aboutToShow, w, &TFrm_Main::PopupMenu2Popup);
  // The action is kept hidden in the image's menu and stored in window_.N_Select so the window can
  // reach it.
  QAction* select = window_.WorkArea->ImageMenu()->addAction(QStringLiteral("全选(&A)"));
  select->setObjectName(QStringLiteral("N_Select"));
  select->setVisible(false);
  connect(select, &QAction::triggered, w, &TFrm_Main::N_SelectClick);
  window_.N_Select = select;
  // The preview hooks capture window_.MainPanel as it is now, so the main panel must already exist
  // when Connect runs.
  BuildPreview();
}

void MainCanvasView::StopPreview() {
  // Destroying the driver ends any run it has before the widgets it paints on go away.
  previewDriver_.reset();
}

void MainCanvasView::CanvasChanged() {
  if (PageCanvasWidget* image = window_.WorkArea->ScreenImage()) image->ModelChanged();
}

bool MainCanvasView::IsPageSelected() {
  // A missing main panel counts as no page selected; the cursor is set on every call, so asking
  // the gate also updates the crosshair.
  const bool page = window_.MainPanel && window_.MainPanel->SelectedNode().IsPage();
  if (PageCanvasWidget* image = window_.WorkArea->ScreenImage())
    image->setCursor(page ? Qt::CrossCursor : Qt::ArrowCursor);
  return page;
}

void MainCanvasView::Decorate(Decoration d) {
  // The menu offers only what the screen's colours allow; a call from
  // elsewhere is held to the same rule.
  if (!doc_.HasCurrentSlot() || !DecorationOffered(d, doc_.CurrentScreen().ColourMode())) return;
  canvas_.Decorate(d);
  CanvasChanged();
}

void MainCanvasView::OfferDecorations() {
  // With no current screen, colour mode 1 decides which decorations are offered.
  const int colourMode = doc_.HasCurrentSlot() ? doc_.CurrentScreen().ColourMode() : 1;
  window_.N_Float->setEnabled(DecorationOffered(Decoration::Hollow, colourMode));
  window_.N_Adumbration->setEnabled(DecorationOffered(Decoration::Outline, colourMode));
  window_.N_Solid->setEnabled(DecorationOffered(Decoration::Shadow, colourMode));
}

void MainCanvasView::InvertColours() {
  if (!doc_.HasCurrentSlot()) return;
  canvas_.InvertColours(doc_.CurrentScreen().ColourMode());
  CanvasChanged();
}

void MainCanvasView::SelectAll() {
  canvas_.SelectAll();
  CanvasChanged();
}

bool MainCanvasView::Escape() {
  // With no selection nothing is redrawn and the caller gets false, so Esc can go on to other
  // handling.
  if (!canvas_.SelectionActive()) return false;
  canvas_.Escape();
  CanvasChanged();
  return true;
}

PageSaveResult MainCanvasView::SaveEditedPage(const TScreenRecord& screen, int screenIndex, int page) {
  // The selection is dropped and the image redrawn before the page and its modified flag are
  // written.
  canvas_.DropSelection(true);
  CanvasChanged();
  return ::SaveEditedPage(folder_, screen, screenIndex, page, canvas_.Page(), canvas_.Modified());
}

void MainCanvasView::Save() {
  GuardCommand(prompter_, [this] {
    // An empty refusal text means nothing is reported; any other text is shown as a warning, while
    // thrown errors are left to GuardCommand.
    const PageSaveResult r = SaveCanvasEdits(canvas_, folder_, LookupIn(doc_));
    const std::string why = SaveRefusalText(r);
    if (!why.empty()) prompter_.Warn(kSaveRefusalTitle, why);
  });
  // The redraw sits outside the guard, so it also runs after a failed save.
  CanvasChanged();
}

void MainCanvasView::ConfirmSaveImageEdits() {
  ::ConfirmSaveImageEdits(canvas_, folder_, LookupIn(doc_), prompter_, [this](const CanvasPageRef& ref) {
    // The page as its file holds it, when it is the
    // one this screen's list shows.
    if (ref.page > 0 && ref.screenIndex == window_.MainPanel->ScreenIndex()) window_.ShowPage(ref.page);
  });
  CanvasChanged();
}

void MainCanvasView::SetPreviewControls(bool running) {
  QAction* button = window_.TolBtn_Preview;
  button->setChecked(running);
  button->setText(running ? kStopCaption : kPreviewCaption);
  // The tool button's accessible name follows its caption without the padding blanks.
  if (QWidget* b = window_.ToolBar1->widgetForAction(button)) b->setAccessibleName(button->text().trimmed());
  ScreenWorkArea* area = window_.WorkArea;
  // While a preview runs, the screen tree, work area and page image are disabled so nothing edits
  // the page being played; the page image may be null and is skipped then.
  for (QWidget* w : {static_cast<QWidget*>(window_.TreV_Ping), static_cast<QWidget*>(area),
                     static_cast<QWidget*>(area->ScreenImage())}) {
    if (w) w->setEnabled(!running);
  }
  window_.TolBtn_Modify->setEnabled(!running);
}

void MainCanvasView::BuildPreview() {
  EffectPreviewHooks h;
  MainAreaPanel* panel = window_.MainPanel;
  // These hooks read the panel's screen index at each call, so they follow the screen selected
  // when the preview runs, not when it was built.
  h.pageNodeCount = [panel] { return panel->FileList().PageCount(); };
  h.timePage = [this, panel] { return doc_.Screen(panel->ScreenIndex()).TimePage(); };
  // Only a HasSubtitle value of exactly 1 counts as having a subtitle.
  h.hasSubtitle = [this, panel] { return doc_.Screen(panel->ScreenIndex()).HasSubtitle() == 1; };
  h.resolvePendingEdits = [this] { window_.ConfirmSaveImageEdits(); };
  h.selectPageNode = [this](const std::string& nodeText) {
    QTreeWidget* files = window_.TrVew_File;
    if (QTreeWidgetItem* node = FindTreeNode(files, QString::fromStdString(nodeText)))
      files->setCurrentItem(node);
  };
  // A page that cannot be read yields no value; a read page is pasted at the top-left corner and
  // its in-effect is returned.
  h.decodePage = [this, panel](int page, PagePixels& into) -> std::optional<int> {
    const int index = panel->ScreenIndex();
    QImage bitmap;
    const ImfPageRead read = DecodeImfPageImage(folder_, doc_.Screen(index),
                                                WorkFiles::PingImf(ScreenNumber(index)), page, bitmap);
    if (read.status != ImfReadStatus::Read) return std::nullopt;
    into.Paste(FromImage(bitmap), 0, 0);
    return read.entry.inEffect;
  };
  // The preview paints straight into the canvas page, and pageImageChanged redraws it.
  h.pageImage = [this] { return canvas_.MutablePage().MutableView(); };
  h.pageImageChanged = [this] { CanvasChanged(); };
  h.setBusyCursor = [this](bool busy) {
    // Qt's override cursors stack, so the flag keeps pushes and restores paired: two busy calls in
    // a row push once, and a not-busy call with none pushed restores nothing.
    if (busy == previewBusyCursor_) return;
    previewBusyCursor_ = busy;
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  h.previewStarted = [this] { SetPreviewControls(true); };
  h.previewEnded = [this] {
    SetPreviewControls(false);
    // The selected screen is shown as a click on it shows it, so the page
    // image holds a page of the file again, not an effect's last frame.
    GuardCommand(prompter_, [this] {
      if (QTreeWidgetItem* node = window_.TreV_Ping->currentItem())
        window_.SelectScreenNode(node, ScreenTreePanel::KindOf(node), doc_.CurrentScreenIndex,
                                 doc_.ScreenTable);
    });
  };
  previewDriver_ = std::make_unique<EffectPreviewDriver>(std::move(h), prompter_, TheSystemClock());
}

void MainCanvasView::TogglePreview() {
  QAction* button = window_.TolBtn_Preview;
  // The window sets the mark to match a run that started or ended: that
  // change asks for nothing.
  if (button->isChecked() == previewDriver_->Running()) return;
  if (button->isChecked()) {
    previewDriver_->Start();
    // A start that failed at once (pending edits that could not be
    // settled) leaves the button released.
    if (!previewDriver_->Running()) {
      // The button and its caption return to the stopped state to match the driver.
      button->setChecked(false);
      button->setText(kPreviewCaption);
    }
  } else {
    previewDriver_->Stop();
  }
}
