// The main window around the main area's file list: the panel's requests,
// the page image, and the effect group that edits the selected page's entry.
#include <QComboBox>
#include <QRandomGenerator>
#include <QSignalBlocker>

#include "editor/effect_editors.h"
#include "editor/main_area_conversion.h"
#include "editor/page_table.h"
#include "editor/render/page_image.h"
#include "editor/render/page_picture.h"
#include "editor/ui/main_area_panel.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_groups.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/tfrm_main.h"
#include "editor/ui/tfrm_time.h"
#include "editor/ui/time_area_labels.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"

namespace {

const QString kStaticDisplay = QStringLiteral("*静止显示");

// The effect editors show one box for any error of their write.
template <class F>
void GuardEffectWrite(Prompter& prompter, F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    prompter.Warn("提示", "请先加载主区域数据文件 ");
  }
}

// The edit's value within its range. A typed value beyond it is set back to
// the maximum (no second change event) and the edit's text selected.
int TakeClamped(QSpinBox* edit, ClampedValue (*clamp)(int)) {
  const ClampedValue c = clamp(edit->value());
  if (c.setBack) {
    const QSignalBlocker block(edit);
    edit->setValue(c.value);
    edit->selectAll();
  }
  return c.value;
}

}  // namespace

void TFrm_Main::ConnectMainPanel() {
  MainAreaPanel* p = MainPanel;
  p->InModeEffect = [this] { return InModeEffect(); };
  p->SpreadToFollowing = [this] { return Groups->CheckBox1->isChecked(); };
  // Direct connections: each request is carried out before the panel's
  // command goes on.
  const auto direct = Qt::DirectConnection;
  connect(p, &MainAreaPanel::confirmSaveImageEditsRequested, this, &TFrm_Main::ConfirmSaveImageEdits, direct);
  connect(p, &MainAreaPanel::staticDisplayRuleRequested, this, &TFrm_Main::ApplyStaticDisplayRule, direct);
  connect(
      p, &MainAreaPanel::updateSendControlsRequested, this,
      [this] { UpdateMainSendControls(doc_.CurrentScreenIndex); }, direct);
  connect(
      p, &MainAreaPanel::mainAreaChangedSet, this,
      [this](int value) { SetAreaChanged(ChangedArea::MainArea, value != 0); }, direct);
  connect(
      p, &MainAreaPanel::statusTextChanged, this, [this](const QString& text) { SetStatusText(2, text); },
      direct);
  connect(
      p, &MainAreaPanel::progressChanged, this,
      [this](int value, int maximum, bool visible) {
        ProgressB_State->setMaximum(std::max(maximum, 1));
        ProgressB_State->setValue(value);
        ProgressB_State->setVisible(visible);
      },
      direct);
  connect(
      p, &MainAreaPanel::busyChanged, this, [this](bool busy) { setEnabled(!busy); }, direct);
  connect(p, &MainAreaPanel::pageSelectionApplied, this, &TFrm_Main::ApplyPageSelection, direct);
  connect(p, &MainAreaPanel::showPageRequested, this, &TFrm_Main::ShowPage, direct);
  // The time page opens the clock and count-time tool window and shows its
  // areas' labels; any other page closes the window and frees them. Each
  // visit gets a new window that starts from its defaults.
  connect(
      p, &MainAreaPanel::timeToolRequested, this,
      [this](int page) {
        if (!TimeAreas) return;
        if (page > 0) {
          if (!Frm_Time) {
            Frm_Time = new TFrm_Time(*this, folder_, prompter_, this);
            Frm_Time->setAttribute(Qt::WA_DeleteOnClose);
          }
          LoadSignTime(ScreenNumber(doc_.CurrentScreenIndex), page);
          Frm_Time->ShowFont();
          Frm_Time->show();
        } else {
          if (Frm_Time) Frm_Time->close();
          Frm_Time = nullptr;
          TimeAreas->FreeLabels();
        }
      },
      direct);
  connect(
      p, &MainAreaPanel::timeAreasCleared, this,
      [this] {
        if (TimeAreas) TimeAreas->Clear();
      },
      direct);
}

void TFrm_Main::ConnectEffectControls() {
  // The edits take any three digits, so a typed value beyond the range
  // reaches the change handler, which sets it back to the maximum.
  Groups->SpEdt_RunSpeed->setMaximum(999);
  Groups->SpEdt_ShowTime->setMaximum(999);
  connect(Groups->Comb_InMode, &QComboBox::currentIndexChanged, this, &TFrm_Main::Comb_InModeChange);
  connect(Groups->SpEdt_RunSpeed, &QSpinBox::valueChanged, this, &TFrm_Main::SpEdt_RunSpeedChange);
  connect(Groups->SpEdt_ShowTime, &QSpinBox::valueChanged, this, &TFrm_Main::SpEdt_ShowTimeChange);
  connect(Groups->CheckBox1, &QCheckBox::clicked, this, &TFrm_Main::CheckBox1Click);
}

int TFrm_Main::InModeEffect() const {
  const QComboBox* c = Groups->Comb_InMode;
  return StoredInEffect(ToUtf8(c->currentText().trimmed()), c->currentIndex());
}

void TFrm_Main::ApplyStaticDisplayRule(int nodeCount) {
  QComboBox* c = Groups->Comb_InMode;
  // A rule of the list, not a choice of the user: no entry is written.
  const QSignalBlocker block(c);
  const int last = c->count() - 1;
  const std::string lastItem = last >= 0 ? ToUtf8(c->itemText(last).trimmed()) : std::string();
  switch (StaticDisplayRule(nodeCount, lastItem)) {
    case StaticItemChange::Remove: c->removeItem(last); break;
    case StaticItemChange::Append: c->addItem(kStaticDisplay); break;
    case StaticItemChange::None: break;
  }
}

void TFrm_Main::ApplyPageSelection(const MainSelectionView& v) {
  QPushButton* lock = Groups->Btn_LockDivide;
  if (v.lockEnabled) lock->setEnabled(*v.lockEnabled && !TransferRunning());
  if (!v.lockCaption.empty()) SetLockCaption(v.lockCaption);
  if (v.effectsEnabled) {
    Groups->SpEdt_RunSpeed->setEnabled(*v.effectsEnabled);
    Groups->SpEdt_ShowTime->setEnabled(*v.effectsEnabled);
  }
  if (v.inModeEnabled) Groups->Comb_InMode->setEnabled(*v.inModeEnabled);
  IsPageSelected();
}

void TFrm_Main::LoadMainFileList(int index) {
  MainPanel->LoadMainFileList(index);
}

void TFrm_Main::ShowFirstPage(int index) {
  const int n = ScreenNumber(index);
  const MainFileList& list = MainPanel->FileList();
  if (list.Empty() || list.files[0].pages.empty()) return;
  if (!folder_.Exists(WorkFiles::PingImf(n))) return;
  MainPanel->SelectPage(1);
  ShowPage(1);
}

void TFrm_Main::EncodePage(const TScreenRecord& screen, const QImage& canvas, std::span<std::uint8_t> dest,
                           int width, int height) {
  EncodePageImage(screen, canvas, dest, width, height);
}

ImfPageRead TFrm_Main::DecodeImfPage(const TScreenRecord& screen, const std::string& fileName, int page,
                                     QImage& bitmap) {
  const ImfPageRead read = DecodeImfPageImage(folder_, screen, fileName, page, bitmap);
  if (read.status != ImfReadStatus::Read) return read;
  doc_.CurrentInEffect = read.entry.inEffect;
  doc_.CurrentOutEffect = read.entry.outEffect;
  doc_.CurrentRunSpeed = read.entry.runSpeed;
  doc_.CurrentStayTime = read.entry.stayTime;
  const EntryControls e =
      EntryControlsFor(read.entry, MainPanel->NodeCount() == 2, QRandomGenerator::global()->generate());
  // Showing a page is not an edit: no change handler may write its values
  // back (with CheckBox1 checked that would overwrite every page behind it).
  QComboBox* mode = Groups->Comb_InMode;
  const QSignalBlocker b1(mode), b2(Groups->SpEdt_RunSpeed), b3(Groups->SpEdt_ShowTime);
  const int staticItem = mode->findText(kStaticDisplay);
  mode->setCurrentIndex(e.staticText && staticItem >= 0 ? staticItem : e.inModeIndex);
  Groups->SpEdt_RunSpeed->setValue(e.runSpeed);
  Groups->SpEdt_ShowTime->setValue(e.stayTime);
  return read;
}

void TFrm_Main::ShowPage(int page) {
  PageCanvasWidget* image = WorkArea->ScreenImage();
  if (!image) return;
  if (page <= 0) {
    canvas_.ShowBlank(image->width(), image->height());
    image->ModelChanged();
    EditedPage = 0;
    return;
  }
  GuardCommand(prompter_, [&] {
    const int index = MainPanel->ScreenIndex();
    const TScreenRecord& screen = doc_.Screen(index);
    QImage bitmap;
    const ImfPageRead read = DecodeImfPage(screen, WorkFiles::PingImf(ScreenNumber(index)), page, bitmap);
    if (read.status != ImfReadStatus::Read) return;
    // A new undo history starts with the page as its first step.
    canvas_.ShowPage(FromImage(bitmap), CanvasPageRef{index, page});
    image->ModelChanged();
    EditedPage = page;
  });
}

void TFrm_Main::WritePageEffect(int inEffect, int outEffect, int runSpeed, int stayTime) {
  const MainNodeRef node = MainPanel->SelectedNode();
  if (!node.IsPage()) return;
  GuardEffectWrite(prompter_, [&] {
    const int index = MainPanel->ScreenIndex();
    MainFileList list = MainPanel->FileList();
    MainAreaState state{doc_.Screen(index), index, list, doc_.PageTable, doc_, folder_, prompter_};
    const ImfPageEntry entry{static_cast<std::uint8_t>(inEffect), static_cast<std::uint8_t>(outEffect),
                             static_cast<std::uint8_t>(runSpeed), static_cast<std::uint8_t>(stayTime)};
    WriteMainPageEntry(state, node, entry, Groups->CheckBox1->isChecked());
    // An effect edit is a change of the main area, to be offered for
    // sending like any other.
    SetAreaChanged(ChangedArea::MainArea, true);
  });
}

void TFrm_Main::Comb_InModeChange() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    doc_.CurrentInEffect = InModeEffect();
    doc_.CurrentOutEffect = 255;
    WritePageEffect(doc_.CurrentInEffect, 255, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}

void TFrm_Main::SpEdt_RunSpeedChange() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    doc_.CurrentRunSpeed = TakeClamped(Groups->SpEdt_RunSpeed, ClampRunSpeed);
    WritePageEffect(doc_.CurrentInEffect, doc_.CurrentOutEffect, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}

void TFrm_Main::SpEdt_ShowTimeChange() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    doc_.CurrentStayTime = TakeClamped(Groups->SpEdt_ShowTime, ClampStayTime);
    WritePageEffect(doc_.CurrentInEffect, doc_.CurrentOutEffect, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}

void TFrm_Main::CheckBox1Click() {
  GuardCommand(prompter_, [this] {
    ConfirmSaveImageEdits();
    WritePageEffect(doc_.CurrentInEffect, doc_.CurrentOutEffect, doc_.CurrentRunSpeed, doc_.CurrentStayTime);
  });
}
