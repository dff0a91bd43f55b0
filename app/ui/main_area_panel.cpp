#include "app/ui/main_area_panel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/main_area_conversion.h"
#include "editor/render/main_area_files.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/key_reach.h"
#include "platform/work_folder.h"
#include "tools/render/table_conversion.h"

namespace {

constexpr int kImageRole = Qt::UserRole + 1;

// The hourglass for as long as the object lives, also when an error ends the
// command.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Time-page commands show one box for any error, as the window always did.
template <class F>
void GuardTimePage(Prompter& prompter, F&& f) {
  try {
    f();
  } catch (const std::exception&) {
    prompter.Warn("提示", "请先加载主区域数据文件 ");
  }
}

}  // namespace

MainAreaPanel::MainAreaPanel(ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter,
                             QWidget* parent)
    : QWidget(parent), doc_(doc), folder_(folder), prompter_(prompter) {
  TrVew_File = new QTreeWidget(this);
  TrVew_File->setObjectName(QStringLiteral("TrVew_File"));
  TrVew_File->setAccessibleName(QStringLiteral("主区域文件"));
  TrVew_File->setHeaderHidden(true);
  TrVew_File->setColumnCount(1);
  TrVew_File->setContextMenuPolicy(Qt::CustomContextMenu);

  SpedBtn_Add = new QToolButton(this);
  SpedBtn_Add->setObjectName(QStringLiteral("SpedBtn_Add"));
  SpedBtn_Add->setText(QStringLiteral("添加"));
  SpedBtn_Add->setAccessibleName(SpedBtn_Add->text());
  SpedBtn_Del = new QToolButton(this);
  SpedBtn_Del->setObjectName(QStringLiteral("SpedBtn_Del"));
  SpedBtn_Del->setText(QStringLiteral("删除"));
  SpedBtn_Del->setAccessibleName(SpedBtn_Del->text());
  SpedBtn_Del->setEnabled(false);

  PopupMenu_Tree = new QMenu(this);
  PopupMenu_Tree->setObjectName(QStringLiteral("PopupMenu_Tree"));
  N28 = PopupMenu_Tree->addAction(QStringLiteral("设置时间页"));
  N28->setObjectName(QStringLiteral("N28"));
  N29 = PopupMenu_Tree->addAction(QStringLiteral("取消时间页"));
  N29->setObjectName(QStringLiteral("N29"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SpedBtn_Add);
  buttons->addWidget(SpedBtn_Del);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(TrVew_File);
  layout->addLayout(buttons);

  // Each handler under the command guard: settling pending page edits, the
  // first step of each, can fail, and nothing may cross the event loop.
  connect(SpedBtn_Add, &QToolButton::clicked, this,
          [this] { GuardCommand(prompter_, [this] { SpedBtn_AddClick(); }); });
  connect(SpedBtn_Del, &QToolButton::clicked, this,
          [this] { GuardCommand(prompter_, [this] { SpedBtn_DelClick(); }); });
  connect(N28, &QAction::triggered, this, [this] { GuardCommand(prompter_, [this] { N28Click(); }); });
  connect(N29, &QAction::triggered, this, [this] { GuardCommand(prompter_, [this] { N29Click(); }); });
  connect(TrVew_File, &QTreeWidget::currentItemChanged, this, [this] {
    if (!filling_) GuardCommand(prompter_, [this] { TrVew_FileChange(); });
  });
  connect(TrVew_File, &QTreeWidget::itemClicked, this, [this] {
    if (!filling_) GuardCommand(prompter_, [this] { TrVew_FileChange(); });
  });
  connect(TrVew_File, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu_Tree->popup(TrVew_File->viewport()->mapToGlobal(at)); });
  // By keys, below the current node, as the right button opens it on the node.
  PopupOnMenuKeys(TrVew_File, TrVew_File->viewport(), [this] { return BelowCurrentItem(*TrVew_File); });
}

MainNodeRef MainAreaPanel::RefOf(QTreeWidgetItem* item) const {
  if (!item) return {};
  // Level decides: a root is a file, a child is a page, whatever the texts say.
  if (QTreeWidgetItem* parent = item->parent())
    return {TrVew_File->indexOfTopLevelItem(parent), parent->indexOfChild(item)};
  return {TrVew_File->indexOfTopLevelItem(item), -1};
}

QTreeWidgetItem* MainAreaPanel::ItemOf(MainNodeRef ref) const {
  if (ref.IsNone() || ref.file >= TrVew_File->topLevelItemCount()) return nullptr;
  QTreeWidgetItem* root = TrVew_File->topLevelItem(ref.file);
  if (ref.IsFile()) return root;
  return ref.page < root->childCount() ? root->child(ref.page) : nullptr;
}

MainNodeRef MainAreaPanel::SelectedNode() const {
  return RefOf(TrVew_File->currentItem());
}

void MainAreaPanel::SelectNode(MainNodeRef ref) {
  filling_ = true;
  TrVew_File->setCurrentItem(ItemOf(ref));
  if (ref.IsNone()) TrVew_File->clearSelection();
  filling_ = false;
}

void MainAreaPanel::SelectPage(int k) {
  SelectNode(k > 0 ? list_.FindPage(k) : MainNodeRef{});
}

void MainAreaPanel::RebuildTree(MainNodeRef select) {
  filling_ = true;
  TrVew_File->clear();
  for (const MainFileNode& f : list_.files) {
    auto* root = new QTreeWidgetItem(TrVew_File, QStringList{FromGbk(f.text)});
    root->setData(0, kImageRole, f.image);
    for (const MainPageNode& p : f.pages) {
      auto* child = new QTreeWidgetItem(root, QStringList{FromGbk(p.text)});
      child->setData(0, kImageRole, p.image);
    }
    root->setExpanded(true);
  }
  filling_ = false;
  SelectNode(select);
}

void MainAreaPanel::LoadMainFileList(int screenIndex) {
  const bool sameScreen = screenIndex == screenIndex_ && loadedOnce_;
  screenIndex_ = screenIndex;
  loadedOnce_ = true;
  GuardCommand(prompter_, [&] { list_ = ::LoadMainFileList(folder_, screenIndex, doc_.PageTable); });
  // Told once while the screen stays shown: the window reloads the list of
  // the same screen for other reasons (its other tree nodes, the subtitle
  // editor), and a box each time would only be in the way.
  const int n = screenIndex + 1;
  const bool agrees = MainListAgrees(list_, MainDataPageCount(folder_, n));
  if (!agrees && !(sameScreen && disagreementTold_)) prompter_.Warn("提示", MainListDisagreesText(n));
  disagreementTold_ = !agrees;
  MainNodeRef select;
  for (int f = 0; f < static_cast<int>(list_.files.size()); ++f)
    if (list_.files[f].image == kImageBitmap || list_.files[f].image == kImageTable) select = {f, -1};
  RebuildTree(select);
}

QString MainAreaPanel::ConvertingText() const {
  const TScreenRecord& screen = doc_.Screen(screenIndex_);
  return QStringLiteral("正在转换") + QString::number(screenIndex_ + 1) + QStringLiteral("-") +
         FromGbk(screen.Name()) + QStringLiteral("数据...");
}

void MainAreaPanel::FinishConversion() {
  // The end of every conversion, also after an error: the first page is
  // selected and shown, the window works again.
  MainNodeRef first;
  if (!list_.Empty() && !list_.files[0].pages.empty()) first = {0, 0};
  RebuildTree(first);
  emit showPageRequested(list_.Empty() ? 0 : 1);
  emit progressChanged(0, 100, false);
  emit statusTextChanged(QString());
  emit busyChanged(false);
  if (list_.Empty()) emit updateSendControlsRequested();
}

void MainAreaPanel::SpedBtn_AddClick() {
  // The window goes on handling events while a file is converted: a command
  // that comes some other way than the disabled button starts no second add.
  if (converting_) return;
  if (!HasMainAreaPages(doc_.ScreenTable[static_cast<std::size_t>(screenIndex_)])) {
    prompter_.Warn("提示", kNoMainAreaText);
    return;
  }
  emit confirmSaveImageEditsRequested();
  FileDialogRequest request;
  request.folder = (folder_.Dir() / WorkFiles::kDocumentsFolder).string();
  // Word documents of both generations: the old dialog's "*.doc" also found
  // ".docx" files through their short names.
  request.filters = {"Rich Text Format(*.rtf)", "Word文档(*.doc *.docx)", "Bitmap(*.bmp)",
                     "DRAVIK Cell(*.bls)"};
  const std::string path = prompter_.OpenFile(request);
  if (!path.empty()) AddChosenFile(path);
  emit staticDisplayRuleRequested(list_.NodeCount());
  emit updateSendControlsRequested();
}

void MainAreaPanel::AddChosenFile(const std::string& path) {
  MainAreaState state{
      doc_.Screen(screenIndex_), screenIndex_, list_, doc_.PageTable, doc_, folder_, prompter_};
  // A Word document goes through the office suite first; until its rich
  // text is laid out, the status says that much.
  const bool word = SourceKindOfPath(path) == MainSourceKind::Word;
  bool layingOut = !word;
  emit statusTextChanged(word ? QStringLiteral("正在转换Word文档...") : ConvertingText());
  emit busyChanged(true);
  emit progressChanged(0, 100, true);
  WordConverter converter = converter_;
  // The window is disabled, so what the user presses meanwhile reaches no
  // control and is dropped.
  converter.SetWaiter(HandleEventsFor);
  AddReport report;
  converting_ = true;
  QWidget* top = window();
  top->installEventFilter(this);
  {
    WaitCursor wait;
    GuardCommand(prompter_, [&] {
      report = AddMainAreaFile(
          state, path, EntryValues{},
          [&](int done, int total) {
            if (!layingOut) emit statusTextChanged(ConvertingText());
            layingOut = true;
            emit progressChanged(done, total, true);
            // The bar moves and the window repaints. Input is not held back:
            // held, it would reach the window once it is enabled again and
            // start what the user pressed while it looked busy.
            QApplication::processEvents();
          },
          converter, RenderTablePages);
    });
  }
  top->removeEventFilter(this);
  converting_ = false;
  // A file that was refused (missing, empty, unreadable) changed nothing:
  // leaving the screen must not offer to send it.
  if (report.result == AddResult::Added) emit mainAreaChangedSet(1);
  FinishConversion();
  TrVew_FileChange();
}

bool MainAreaPanel::eventFilter(QObject* watched, QEvent* event) {
  // Closing would end the run under the conversion, with its files half
  // made; the status bar says what the window is doing.
  if (converting_ && event->type() == QEvent::Close) {
    event->ignore();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainAreaPanel::SpedBtn_DelClick() {
  const MainNodeRef node = SelectedNode();
  if (converting_ || !node.IsFile()) return;
  emit confirmSaveImageEditsRequested();
  emit statusTextChanged(ConvertingText());
  emit mainAreaChangedSet(1);
  emit busyChanged(true);
  {
    WaitCursor wait;
    MainAreaState state{
        doc_.Screen(screenIndex_), screenIndex_, list_, doc_.PageTable, doc_, folder_, prompter_};
    GuardCommand(prompter_, [&] { ConvertMainAreaDelete(state, node.file); });
  }
  FinishConversion();
  if (list_.Empty()) emit mainAreaChangedSet(0);
  emit staticDisplayRuleRequested(list_.NodeCount());
  TrVew_FileChange();
}

void MainAreaPanel::ApplyTimeMenu(const MainSelectionView& v) {
  if (v.timeMenuVisible) {
    N28->setVisible(*v.timeMenuVisible);
    N29->setVisible(*v.timeMenuVisible);
    if (*v.timeMenuVisible) {
      N28->setEnabled(v.setTimeEnabled);
      N29->setEnabled(v.cancelTimeEnabled);
    }
  }
}

void MainAreaPanel::TrVew_FileChange() {
  // The gate first: what it turns off, the node's own rules below turn on.
  emit editGateRequested();
  emit confirmSaveImageEditsRequested();
  emit staticDisplayRuleRequested(list_.NodeCount());
  const TScreenRecord& screen = doc_.Screen(screenIndex_);
  const MainSelectionView v = ComputeMainSelection(screen, list_, SelectedNode());
  if (v.deleteEnabled) SpedBtn_Del->setEnabled(*v.deleteEnabled);
  ApplyTimeMenu(v);
  emit pageSelectionApplied(v);
  if (v.page > 0) emit showPageRequested(v.page);
  emit timeToolRequested(v.showTimeTool ? v.page : 0);
}

void MainAreaPanel::N28Click() {
  const MainNodeRef node = SelectedNode();
  // Models 2 to 4 only, and one time page per screen (the menu rule).
  const TScreenRecord& screen = doc_.Screen(screenIndex_);
  if (!node.IsPage() || screen.Model() < 2 || screen.TimePage() != 0) return;
  emit confirmSaveImageEditsRequested();
  GuardTimePage(prompter_, [&] {
    doc_.CurrentInEffect = InModeEffect ? InModeEffect() : doc_.CurrentInEffect;
    doc_.CurrentOutEffect = 255;
    MainAreaState state{
        doc_.Screen(screenIndex_), screenIndex_, list_, doc_.PageTable, doc_, folder_, prompter_};
    SetTimePage(state, node);
  });
  RebuildTree(node);
  TrVew_FileChange();
}

void MainAreaPanel::N29Click() {
  const MainNodeRef node = SelectedNode();
  if (!node.IsPage()) return;
  emit confirmSaveImageEditsRequested();
  GuardTimePage(prompter_, [&] {
    doc_.CurrentInEffect = InModeEffect ? InModeEffect() : doc_.CurrentInEffect;
    if (doc_.CurrentInEffect < 16) doc_.CurrentOutEffect = 255;
    MainAreaState state{
        doc_.Screen(screenIndex_), screenIndex_, list_, doc_.PageTable, doc_, folder_, prompter_};
    CancelTimePage(state, node, doc_.CurrentInEffect, doc_.CurrentRunSpeed, doc_.CurrentStayTime,
                   SpreadToFollowing && SpreadToFollowing());
  });
  emit timeAreasCleared();
  RebuildTree(node);
  TrVew_FileChange();
}
