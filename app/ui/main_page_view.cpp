/*
 * Connects the main-area panel and the screen groups to the window, and shows, decodes and
 * rewrites the main area's pages. Connect installs the panel's callbacks and direct connections,
 * and routes the groups' edits to the window's handlers. ShowPage decodes a page of the screen's
 * image file into the canvas through DecodeImfPage, which also copies that page's effect entry
 * into the document's Current fields and shows it in the groups. The effect handlers first settle
 * pending image edits, update those Current fields, then write them to the selected page through
 * WritePageEffect. The time page opens a docked tool window, and FitWindowToTimeTool widens or
 * narrows the window to keep it beside the screen view.
 */
#include "app/ui/main_page_view.h"

#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QStyle>

#include "app/ui/main_area_panel.h"
#include "app/ui/screen_groups.h"
#include "app/ui/tfrm_main.h"
#include "app/ui/tfrm_time.h"
#include "editor/effect_editors.h"
#include "editor/main_area_conversion.h"
#include "editor/page_table.h"
#include "editor/render/page_image.h"
#include "editor/render/page_picture.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/time_area_labels.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"

namespace {

// The effect editors show one box for any error of their write.
template <class F>
void GuardEffectWrite(Prompter& prompter, F&& f) {
  // Every std::exception from the write ends as the same fixed warning, with the exception's own
  // text dropped; other exception types pass through.
  try {
    f();
  } catch (const std::exception&) {
    prompter.Warn("提示", "请先加载主区域数据文件 ");
  }
}

}  // namespace

MainPageView::MainPageView(TFrm_Main& window, ScreenDocument& doc, const WorkFolder& folder,
                           Prompter& prompter)
    : window_(window), doc_(doc), folder_(folder), prompter_(prompter) {}

void MainPageView::Connect() {
  TFrm_Main* w = &window_;
  MainAreaPanel* p = window_.MainPanel;
  // The panel pulls these group values through the callbacks at the moment it needs them, not as
  // copies taken here.
  p->InModeEffect = [this] { return window_.Groups->InModeEffect(); };
  p->SpreadToFollowing = [this] { return window_.Groups->SpreadToFollowing(); };
  // Direct connections: each request is carried out before the panel's
  // command goes on.
  const auto direct = Qt::DirectConnection;
  connect(p, &MainAreaPanel::editGateRequested, w, &TFrm_Main::IsPageSelected, direct);
  connect(p, &MainAreaPanel::confirmSaveImageEditsRequested, w, &TFrm_Main::ConfirmSaveImageEdits, direct);
  connect(p, &MainAreaPanel::staticDisplayRuleRequested, window_.Groups,
          &ScreenGroups::ApplyStaticDisplayRule, direct);
  connect(
      p, &MainAreaPanel::updateSendControlsRequested, this,
      [this] { window_.UpdateMainSendControls(doc_.CurrentScreenIndex); }, direct);
  connect(
      p, &MainAreaPanel::mainAreaChangedSet, this,
      [this](int value) { window_.SetAreaChanged(ChangedArea::MainArea, value != 0); }, direct);
  connect(
      p, &MainAreaPanel::statusTextChanged, this,
      [this](const QString& text) { window_.SetStatusText(2, text); }, direct);
  connect(
      p, &MainAreaPanel::progressChanged, this,
      [this](int value, int maximum, bool visible) {
        QProgressBar* bar = window_.ProgressB_State;
        // A maximum of 0 would, with a minimum of 0, turn QProgressBar into a busy indicator, so
        // it is raised to at least 1.
        bar->setMaximum(std::max(maximum, 1));
        bar->setValue(value);
        bar->setVisible(visible);
      },
      direct);
  connect(
      p, &MainAreaPanel::busyChanged, this, [this](bool busy) { window_.setEnabled(!busy); }, direct);
  connect(p, &MainAreaPanel::pageSelectionApplied, this, &MainPageView::ApplyPageSelection, direct);
  connect(p, &MainAreaPanel::showPageRequested, w, &TFrm_Main::ShowPage, direct);
  connect(p, &MainAreaPanel::timeToolRequested, this, &MainPageView::OpenOrCloseTimeTool, direct);
  connect(
      p, &MainAreaPanel::timeAreasCleared, this,
      [this] {
        if (window_.TimeAreas) window_.TimeAreas->Clear();
      },
      direct);

  ScreenGroups* g = window_.Groups;
  // The groups' edits use ordinary connections and go to the window's handlers.
  connect(g, &ScreenGroups::inModeChanged, w, &TFrm_Main::Comb_InModeChange);
  connect(g, &ScreenGroups::runSpeedChanged, w, &TFrm_Main::SpEdt_RunSpeedChange);
  connect(g, &ScreenGroups::showTimeChanged, w, &TFrm_Main::SpEdt_ShowTimeChange);
  connect(g, &ScreenGroups::spreadClicked, w, &TFrm_Main::CheckBox1Click);
}

void MainPageView::OpenOrCloseTimeTool(int page) {
  // The time page opens the clock and count-time tool window and shows its
  // areas' labels; any other page closes the window and frees them. Each
  // visit gets a new window that starts from its defaults.
  if (!window_.TimeAreas) return;
  if (page > 0) {
    if (!window_.Frm_Time) {
      auto* tool = new TFrm_Time(window_, folder_, prompter_, &window_);
      // Closing deletes the tool window, which is why the close branch clears window_.Frm_Time
      // right after close().
      tool->setAttribute(Qt::WA_DeleteOnClose);
      // Beside the screen view, not over it: a tool window without a window
      // manager to place it would open over the menu at the screen's corner.
      window_.addDockWidget(Qt::RightDockWidgetArea, tool);
      // Docking, floating, showing or hiding the tool each refit the window's width.
      connect(tool, &QDockWidget::topLevelChanged, this, [this] { FitWindowToTimeTool(); });
      connect(tool, &QDockWidget::visibilityChanged, this, [this] { FitWindowToTimeTool(); });
      window_.Frm_Time = tool;
    }
    // The page's sign times are loaded on every visit to the time page, even when the tool window
    // already exists.
    window_.LoadSignTime(ScreenNumber(doc_.CurrentScreenIndex), page);
    window_.Frm_Time->show();
  } else {
    if (window_.Frm_Time) window_.Frm_Time->close();
    window_.Frm_Time = nullptr;
    window_.TimeAreas->FreeLabels();
  }
  FitWindowToTimeTool();
}

void MainPageView::FitWindowToTimeTool() {
  // The screen view and the groups below it keep their designed size: the
  // docked tool window widens the window by its own width, and floating or
  // closing it gives that width back.
  int extra = 0;
  const TFrm_Time* tool = window_.Frm_Time;
  // Only a docked, visible tool adds width: its size hint plus the dock separator; floating or
  // hidden adds nothing.
  if (tool && !tool->isFloating() && tool->isVisibleTo(&window_))
    extra = tool->sizeHint().width() +
            window_.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &window_);
  // The fixed width is set only when it changes, so repeated calls do no work.
  if (window_.width() == kMainClientWidth + extra) return;
  window_.setFixedWidth(kMainClientWidth + extra);
  // A window widened past the screen's right edge moves left to show it all.
  if (const QScreen* screen = window_.screen()) {
    const QRect avail = screen->availableGeometry();
    // Example: with the screen's usable right edge at 1919 and the frame's right at 2019, over is
    // 100 and the window moves left by 100, though never past the usable left edge.
    const int over = window_.frameGeometry().right() - avail.right();
    if (over > 0) window_.move(std::max(avail.left(), window_.x() - over), window_.y());
  }
}

void MainPageView::ApplyPageSelection(const MainSelectionView& v) {
  ScreenGroups* g = window_.Groups;
  // Each field left empty leaves its control as it is; the lock is never enabled while a transfer
  // runs.
  if (v.lockEnabled) g->SetLockEnabled(*v.lockEnabled && !window_.TransferRunning());
  if (!v.lockCaption.empty()) window_.SetLockCaption(v.lockCaption);
  if (v.effectsEnabled) g->SetEffectsEnabled(*v.effectsEnabled);
  if (v.inModeEnabled) g->SetInModeEnabled(*v.inModeEnabled);
}

void MainPageView::ShowFirstPage(int index) {
  const int n = ScreenNumber(index);
  MainAreaPanel* panel = window_.MainPanel;
  const MainFileList& list = panel->FileList();
  // With no files, no pages in the first file, or no image file for the screen, nothing is
  // selected or shown.
  if (list.Empty() || list.files[0].pages.empty()) return;
  if (!folder_.Exists(WorkFiles::PingImf(n))) return;
  panel->SelectPage(1);
  ShowPage(1);
}

ImfPageRead MainPageView::DecodeImfPage(const TScreenRecord& screen, const std::string& fileName, int page,
                                        QImage& bitmap) {
  const ImfPageRead read = DecodeImfPageImage(folder_, screen, fileName, page, bitmap);
  // A failed read leaves the document's Current fields and the groups untouched.
  if (read.status != ImfReadStatus::Read) return read;
  doc_.CurrentInEffect = read.entry.inEffect;
  doc_.CurrentOutEffect = read.entry.outEffect;
  doc_.CurrentRunSpeed = read.entry.runSpeed;
  doc_.CurrentStayTime = read.entry.stayTime;
  // A fresh random number is passed on each decode, along with whether the panel holds exactly two
  // nodes.
  const EntryControls e = EntryControlsFor(read.entry, window_.MainPanel->NodeCount() == 2,
                                           QRandomGenerator::global()->generate());
  window_.Groups->ShowEntry(e);
  return read;
}

void MainPageView::ShowPage(int page) {
  PageCanvasWidget* image = window_.WorkArea->ScreenImage();
  if (!image) return;
  PageCanvasModel& canvas = window_.Canvas();
  // Page 0 or less shows a blank page the size of the widget and clears editedPage_.
  if (page <= 0) {
    canvas.ShowBlank(image->width(), image->height());
    image->ModelChanged();
    editedPage_ = 0;
    return;
  }
  GuardCommand(prompter_, [&] {
    const int index = window_.MainPanel->ScreenIndex();
    const TScreenRecord& screen = doc_.Screen(index);
    QImage bitmap;
    const ImfPageRead read = DecodeImfPage(screen, WorkFiles::PingImf(ScreenNumber(index)), page, bitmap);
    // On a failed read, the canvas and editedPage_ keep the page shown before.
    if (read.status != ImfReadStatus::Read) return;
    // A new undo history starts with the page as its first step.
    canvas.ShowPage(FromImage(bitmap), CanvasPageRef{index, page});
    image->ModelChanged();
    editedPage_ = page;
  });
}

void MainPageView::WritePageEffect(int inEffect, int outEffect, int runSpeed, int stayTime) {
  MainAreaPanel* panel = window_.MainPanel;
  const MainNodeRef node = panel->SelectedNode();
  // Only a selected page node takes an effect write; any other selection returns at once.
  if (!node.IsPage()) return;
  GuardEffectWrite(prompter_, [&] {
    const int index = panel->ScreenIndex();
    MainFileList list = panel->FileList();
    MainAreaState state{doc_.Screen(index), index, list, doc_.PageTable, doc_, folder_, prompter_};
    // Each value is narrowed to one byte, so any value above 255 wraps, for example 256 becomes 0.
    const ImfPageEntry entry{static_cast<std::uint8_t>(inEffect), static_cast<std::uint8_t>(outEffect),
                             static_cast<std::uint8_t>(runSpeed), static_cast<std::uint8_t>(stayTime)};
    // Whether the entry spreads to the following pages is read from the groups at write time.
    WriteMainPageEntry(state, node, entry, window_.Groups->SpreadToFollowing());
    // An effect edit is a change of the main area, to be offered for
    // sending like any other.
    window_.SetAreaChanged(ChangedArea::MainArea, true);
  });
}

void MainPageView::InModeChanged() {
  GuardCommand(prompter_, [this] {
    // Pending image edits are settled before the entry is rewritten, so the page's pixels and its
    // effect are written in that order.
    window_.ConfirmSaveImageEdits();
    doc_.CurrentInEffect = window_.Groups->InModeEffect();
    // Changing the in-mode always resets the out-effect to 255.
    doc_.CurrentOutEffect = 255;
    WritePageEffect(doc_.CurrentInEffect, 255, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}

void MainPageView::RunSpeedChanged() {
  GuardCommand(prompter_, [this] {
    window_.ConfirmSaveImageEdits();
    // Run speed and stay time are taken from the groups, while the other Current fields keep the
    // values of the last decoded page.
    doc_.CurrentRunSpeed = window_.Groups->TakeRunSpeed();
    WritePageEffect(doc_.CurrentInEffect, doc_.CurrentOutEffect, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}

void MainPageView::ShowTimeChanged() {
  GuardCommand(prompter_, [this] {
    window_.ConfirmSaveImageEdits();
    doc_.CurrentStayTime = window_.Groups->TakeStayTime();
    WritePageEffect(doc_.CurrentInEffect, doc_.CurrentOutEffect, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}

void MainPageView::SpreadClicked() {
  GuardCommand(prompter_, [this] {
    window_.ConfirmSaveImageEdits();
    // The current values are written unchanged; the spread choice read inside WritePageEffect
    // decides whether they also reach the following pages.
    WritePageEffect(doc_.CurrentInEffect, doc_.CurrentOutEffect, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}
