/*
 * Provides a dialog that edits a table of cells held by the renderer's session. Four tool bars
 * (file and preview, rows, columns and merging, alignment and style, colours, font and sizes) sit
 * above a grid view that reads the document through TableGridModel. A preview panel takes the
 * grid's place while preview is on. Each command runs under GuardCommand, takes the selection as a
 * TableRange, changes the document, and then either rebuilds sizes and spans with SyncGrid or
 * tells the model which cells changed. EasyGrid1SelectCell copies the current cell's formatting
 * back into the controls, and tableChanged_, set by every model change, decides whether closing
 * asks to save.
 */
#include "tools/ui/tfrm_cell_edit.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/text_helpers.h"
#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/ui/accessible_caption.h"
#include "platform/ui/key_reach.h"
#include "platform/work_folder.h"
#include "tools/save_question.h"
#include "tools/table_pagination.h"
#include "tools/ui/table_grid_model.h"
#include "tools/ui/tcolor_combo_box.h"
#include "tools/ui/tfrm_para.h"

namespace {

// This is the only filter offered by both the open dialog and the save dialog.
const char kFilter[] = "Dravik Cell(*.bls)";
// These are the sizes in the list; other sizes can be typed, within the validator set on the edit.
const QString kSizes[] = {"6",  "8",  "9",  "10", "11", "12", "14", "16", "18",
                          "20", "22", "24", "26", "28", "36", "48", "72"};

// The tag stored in the action's data is what the shared handlers read to pick their case. The
// action and its tool-bar widget get the same object name, so either one can be found by it.
QAction* Button(QToolBar* bar, const char* name, const QString& caption, int tag = 0,
                const QKeySequence& key = {}) {
  QAction* a = bar->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  a->setShortcut(key);
  a->setToolTip(WithShortcut(caption, key));
  a->setData(tag);
  if (QWidget* w = bar->widgetForAction(a)) {
    w->setObjectName(QString::fromLatin1(name));
    w->setAccessibleName(caption);
  }
  return a;
}

QToolButton* Arrow(QWidget* parent, const char* name, Qt::ArrowType type, const QString& caption) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setArrowType(type);
  b->setToolTip(caption);
  b->setAccessibleName(caption);
  return b;
}

// A caption before a list, which screen readers read as the list's name.
QLabel* Caption(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* l = new QLabel(text, parent);
  l->setAccessibleName(text);
  l->setBuddy(buddy);
  return l;
}

// Returns the fallback when the text is not an integer; an empty edit, for example, yields the
// fallback.
int IntOf(const QLineEdit* e, int fallback) {
  bool ok = false;
  const int v = e->text().toInt(&ok);
  return ok ? v : fallback;
}

}  // namespace

// Construction order matters: the controls must exist before the colour lists are set and the
// geometry is applied. The current cell then starts at row 1, column 1, and EasyGrid1SelectCell
// loads that cell's formatting into the controls.
TFrm_CellEdit::TFrm_CellEdit(int screenNumber, std::int32_t screenWidth, std::int32_t mainWidth,
                             std::int32_t mainHeight, const WorkFolder& folder, Prompter& prompter,
                             QWidget* parent)
    : QDialog(parent),
      renderer_(screenWidth, mainWidth, mainHeight),
      screenNumber_(screenNumber),
      folder_(folder),
      prompter_(prompter) {
  setObjectName(QStringLiteral("Frm_CellEdit"));
  setWindowTitle(QStringLiteral("表格"));
  setAccessibleName(windowTitle());
  BuildControls();
  // The new table is made and fitted by the session (counts from the area,
  // extents 20, zero margins, colour model 1); the lists follow it.
  ColorComb_backdropColor->setCurrentIndex(0);
  ColorComb_FontColor->setCurrentIndex(1);
  // SetPageGeometry also refits both rows and columns, and it resets the colour lists again when
  // the renderer reports a change.
  SetPageGeometry(mainWidth, mainHeight, {0, 0, 0, 0}, 1);
  EasyGrid1->setCurrentIndex(GridModel->index(1, 1));
  EasyGrid1SelectCell();
}

TFrm_CellEdit::~TFrm_CellEdit() = default;

void TFrm_CellEdit::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  NameOverflowButton(ToolBar1);
  TBOpen = Button(ToolBar1, "TBOpen", QStringLiteral("打开Dravik Cell文件"), 0, QKeySequence::Open);
  TBSave = Button(ToolBar1, "TBSave", QStringLiteral("保存当前编辑的文件"), 0, QKeySequence::Save);
  ToolBar1->addSeparator();
  ToolButton3 = Button(ToolBar1, "ToolButton3", QStringLiteral("表格属性"));
  ToolButton1 =
      Button(ToolBar1, "ToolButton1", QStringLiteral("预览"), 0, QKeySequence(Qt::CTRL | Qt::Key_P));
  ToolButton1->setCheckable(true);
  ToolBtnPrior = Button(ToolBar1, "ToolBtnPrior", QStringLiteral("上一页"));
  ToolBtnNext = Button(ToolBar1, "ToolBtnNext", QStringLiteral("下一页"));
  ToolBtnPrior->setEnabled(false);
  ToolBtnNext->setEnabled(false);

  ToolBar2 = new QToolBar(this);
  ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
  NameOverflowButton(ToolBar2);
  // Tags 1, 2, 5 and 6 select insert column, insert row, delete column and delete row in
  // TBColRowClick.
  TBColRow = Button(ToolBar2, "TBColRow", QStringLiteral("插入列"), 1);
  ToolButton22 = Button(ToolBar2, "ToolButton22", QStringLiteral("插入行"), 2);
  ToolButton26 = Button(ToolBar2, "ToolButton26", QStringLiteral("删除列"), 5);
  ToolButton27 = Button(ToolBar2, "ToolButton27", QStringLiteral("删除行"), 6);
  ToolBar2->addSeparator();
  // Tag 1 merges the selection and tag 2 splits it, in TBMergerClick.
  TBMerger = Button(ToolBar2, "TBMerger", QStringLiteral("合并单元格"), 1);
  ToolButton29 = Button(ToolBar2, "ToolButton29", QStringLiteral("拆分单元格"), 2);

  ToolBar3 = new QToolBar(this);
  ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
  NameOverflowButton(ToolBar3);
  TBAlgain = Button(ToolBar3, "TBAlgain", QStringLiteral("居左对齐"), 1);
  TBcenter = Button(ToolBar3, "TBcenter", QStringLiteral("居中对齐"), 2);
  TBright = Button(ToolBar3, "TBright", QStringLiteral("居右对齐"), 3);
  // The group makes the three alignment marks exclusive, so checking one unchecks the others.
  auto* alignGroup = new QActionGroup(this);
  for (QAction* a : {TBAlgain, TBcenter, TBright}) {
    a->setCheckable(true);
    alignGroup->addAction(a);
  }
  ToolBar3->addSeparator();
  ToolButtonBold = Button(ToolBar3, "ToolButtonBold", QStringLiteral("黑体"), 1);
  ToolButtonItalic = Button(ToolBar3, "ToolButtonItalic", QStringLiteral("斜体"), 2);
  ToolButtonBold->setCheckable(true);
  ToolButtonItalic->setCheckable(true);

  ToolBar4 = new QToolBar(this);
  ToolBar4->setObjectName(QStringLiteral("ToolBar4"));
  NameOverflowButton(ToolBar4);
  // A colour list with its caption before it and its hint as its name.
  auto colourList = [this](const char* name, const QString& caption, const QString& hint) {
    auto* list = new TColorComboBox(ToolBar4);
    list->setObjectName(QString::fromLatin1(name));
    list->setToolTip(hint);
    list->setAccessibleName(hint);
    ToolBar4->addWidget(Caption(ToolBar4, caption, list));
    ToolBar4->addWidget(list);
    return list;
  };
  ColorComb_backdropColor =
      colourList("ColorComb_backdropColor", QStringLiteral(" 背景"), QStringLiteral("背景颜色"));
  ColorComb_FontColor =
      colourList("ColorComb_FontColor", QStringLiteral(" 文字"), QStringLiteral("文字颜色"));
  Comb_FontName = new QComboBox(ToolBar4);
  Comb_FontName->setObjectName(QStringLiteral("Comb_FontName"));
  Comb_FontName->setAccessibleName(QStringLiteral("字体"));
  ToolBar4->addWidget(Caption(ToolBar4, QStringLiteral("字体"), Comb_FontName));
  {
    // The default face is put at the front when the system lacks it, so the setCurrentText below
    // always finds it.
    QStringList faces = QFontDatabase::families();
    if (!faces.contains(QStringLiteral("宋体"))) faces.prepend(QStringLiteral("宋体"));
    Comb_FontName->addItems(faces);
    Comb_FontName->setCurrentText(QStringLiteral("宋体"));
  }
  ToolBar4->addWidget(Comb_FontName);
  Comb_FontSize = new QComboBox(ToolBar4);
  Comb_FontSize->setObjectName(QStringLiteral("Comb_FontSize"));
  Comb_FontSize->setAccessibleName(QStringLiteral("字号"));
  ToolBar4->addWidget(Caption(ToolBar4, QStringLiteral("字号"), Comb_FontSize));
  Comb_FontSize->setEditable(true);
  // The box is read out by its text; its edit carries the caption.
  Comb_FontSize->lineEdit()->setAccessibleName(Comb_FontSize->accessibleName());
  for (const QString& s : kSizes) Comb_FontSize->addItem(s);
  Comb_FontSize->setCurrentText(QStringLiteral("10"));
  // At most two characters of digits or a point, as the list always took.
  Comb_FontSize->lineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,2}")), Comb_FontSize));
  // With NoInsert, a typed size is applied but never added to the list.
  Comb_FontSize->setInsertPolicy(QComboBox::NoInsert);
  ToolBar4->addWidget(Comb_FontSize);

  // A size edit with its caption and its two arrows; the arrows' objects
  // are named after the spin button they were, with Up and Down.
  auto sizeEdit = [this](const char* name, const char* spin, const QString& caption, QToolButton*& up,
                         QToolButton*& down) {
    auto* e = new QLineEdit(QStringLiteral("20"), ToolBar4);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(caption);
    e->setAccessibleName(caption);
    // Heights and widths are whole numbers from 1 up to kTableMaxExtent.
    e->setValidator(new QIntValidator(1, kTableMaxExtent, e));
    e->setMaximumWidth(48);
    ToolBar4->addWidget(Caption(ToolBar4, caption, e));
    ToolBar4->addWidget(e);
    // The temporary name string lasts until the Arrow call returns, and Arrow copies it into a
    // QString.
    up = Arrow(ToolBar4, (std::string(spin) + "Up").c_str(), Qt::UpArrow, caption + QStringLiteral("加一"));
    down = Arrow(ToolBar4, (std::string(spin) + "Down").c_str(), Qt::DownArrow,
                 caption + QStringLiteral("减一"));
    ToolBar4->addWidget(up);
    ToolBar4->addWidget(down);
    return e;
  };
  Edt_Height = sizeEdit("Edt_Height", "SpinButton1", QStringLiteral("行高"), SpinButton1Up, SpinButton1Down);
  Edt_Width = sizeEdit("Edt_Width", "SpinButton2", QStringLiteral("列宽"), SpinButton2Up, SpinButton2Down);

  for (QToolBar* bar : {ToolBar1, ToolBar2, ToolBar3, ToolBar4}) {
    bar->setFloatable(false);
    bar->setMovable(false);
    // The row, column, merge and alignment commands are on the tool bars
    // only: Tab must reach them.
    ReachByTab(bar);
    layout->addWidget(bar);
  }

  // The editing view: the grid in a scroll box.
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  auto* p2 = new QVBoxLayout(Panel2);
  p2->setContentsMargins(0, 0, 0, 0);
  ScrollBox1 = new QScrollArea(Panel2);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setWidgetResizable(true);
  // The view has no parent here; setWidget below makes the scroll area its owner.
  EasyGrid1 = new QTableView;
  EasyGrid1->setObjectName(QStringLiteral("EasyGrid1"));
  EasyGrid1->setAccessibleName(QStringLiteral("表格"));
  GridModel = new TableGridModel(Document(), this);
  EasyGrid1->setModel(GridModel);
  // Row 0 and column 0 are cells of the table, so the view has no headers.
  EasyGrid1->horizontalHeader()->hide();
  EasyGrid1->verticalHeader()->hide();
  // Contiguous selection keeps the selected cells a single block, which is what the bounding box
  // in Selection assumes.
  EasyGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  EasyGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::EditKeyPressed);
  EasyGrid1->setContextMenuPolicy(Qt::NoContextMenu);
  // The filter takes Paste and Ctrl+Tab before the grid handles them.
  EasyGrid1->installEventFilter(this);
  ScrollBox1->setWidget(EasyGrid1);
  // The tool buttons come first in the Tab chain; the window opens in the
  // grid all the same.
  EasyGrid1->setFocus();
  p2->addWidget(ScrollBox1);
  layout->addWidget(Panel2, 1);

  // The preview view: the page image centred.
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* p1 = new QVBoxLayout(Panel1);
  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAccessibleName(QStringLiteral("预览"));
  Image1->setAlignment(Qt::AlignCenter);
  p1->addWidget(Image1, 0, Qt::AlignCenter);
  // The preview panel stays hidden until ToolButton1Click turns preview on.
  Panel1->hide();
  layout->addWidget(Panel1, 1);

  auto* status = new QWidget(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  auto* sl = new QHBoxLayout(status);
  sl->setContentsMargins(2, 0, 2, 0);
  // Panels 0 and 1 hold the page count and the page number while previewing; panel 2 has no set
  // purpose.
  const QString purposes[] = {QStringLiteral("页数"), QStringLiteral("页码"), QString()};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(status);
    StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusPanels[i]->setAccessibleDescription(purposes[i]);
    StatusPanels[i]->setMinimumWidth(60);
    sl->addWidget(StatusPanels[i]);
  }
  sl->addStretch();
  layout->addWidget(status);

  // Every handler under the command guard: file and layout errors end the
  // command with the error box and never cross the event loop.
  auto on = [this](QAction* a, auto f) {
    connect(a, &QAction::triggered, this,
            [this, f] { GuardCommand(prompter_, [this, f] { (this->*f)(); }); });
  };
  // The tag is read from the action when it fires, so one handler serves every button of its
  // group.
  auto onTag = [this](QAction* a, void (TFrm_CellEdit::*f)(int)) {
    connect(a, &QAction::triggered, this,
            [this, a, f] { GuardCommand(prompter_, [&] { (this->*f)(a->data().toInt()); }); });
  };
  on(TBOpen, &TFrm_CellEdit::TBOpenClick);
  on(TBSave, &TFrm_CellEdit::TBSaveClick);
  on(ToolButton3, &TFrm_CellEdit::ToolButton3Click);
  on(ToolBtnPrior, &TFrm_CellEdit::ToolBtnPriorClick);
  on(ToolBtnNext, &TFrm_CellEdit::ToolBtnNextClick);
  for (QAction* a : {TBColRow, ToolButton22, ToolButton26, ToolButton27})
    onTag(a, &TFrm_CellEdit::TBColRowClick);
  for (QAction* a : {TBMerger, ToolButton29}) onTag(a, &TFrm_CellEdit::TBMergerClick);
  // The check buttons run on a change of their mark, however it changed: a
  // click, a shortcut or a screen reader's toggle. The marks the window sets
  // itself, to show the selected cell or a preview that ended, ask for
  // nothing.
  connect(ToolButton1, &QAction::toggled, this, [this](bool checked) {
    // ToolButton1Click sets the mark itself. By then previewOn_ already equals it, so this handler
    // does not call it a second time.
    if (checked != previewOn_) GuardCommand(prompter_, [this] { ToolButton1Click(); });
  });
  for (QAction* a : {ToolButtonBold, ToolButtonItalic}) {
    connect(a, &QAction::toggled, this, [this, a] {
      if (!showingCell_) GuardCommand(prompter_, [&] { ToolButtonBoldClick(a->data().toInt()); });
    });
  }
  for (QAction* a : {TBAlgain, TBcenter, TBright}) {
    connect(a, &QAction::toggled, this, [this, a](bool checked) {
      // showingCell_ is true only inside EasyGrid1SelectCell, so marks it sets to show the current
      // cell change no cells.
      if (checked && !showingCell_) GuardCommand(prompter_, [&] { TBAlgainClick(a->data().toInt()); });
    });
  }
  // A click on the alignment already pressed changes no mark and still
  // aligns the selection; after a click that pressed it, this finds the
  // cells aligned already and does nothing.
  for (QAction* a : {TBAlgain, TBcenter, TBright}) onTag(a, &TFrm_CellEdit::TBAlgainClick);
  // activated comes only from a user's pick, not from setCurrentIndex, so showing a cell's colours
  // applies nothing.
  connect(ColorComb_backdropColor, &QComboBox::activated, this, [this] { ColorComb_backdropColorChange(); });
  connect(ColorComb_FontColor, &QComboBox::activated, this, [this] { ColorComb_FontColorChange(); });
  connect(Comb_FontName, &QComboBox::activated, this, [this] { Comb_FontNameChange(); });
  connect(Comb_FontSize, &QComboBox::activated, this, [this] { Comb_FontSizeChange(); });
  // A typed size is applied when the edit finishes, on Enter or when focus leaves it.
  connect(Comb_FontSize->lineEdit(), &QLineEdit::editingFinished, this, [this] { Comb_FontSizeChange(); });
  connect(SpinButton1Up, &QToolButton::clicked, this, [this] { SpinButton1Click(1); });
  connect(SpinButton1Down, &QToolButton::clicked, this, [this] { SpinButton1Click(-1); });
  connect(SpinButton2Up, &QToolButton::clicked, this, [this] { SpinButton2Click(1); });
  connect(SpinButton2Down, &QToolButton::clicked, this, [this] { SpinButton2Click(-1); });
  connect(EasyGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { EasyGrid1SelectCell(); });
  // Every edit of the table reaches the grid through its model.
  connect(GridModel, &QAbstractItemModel::dataChanged, this, [this] { tableChanged_ = true; });
  connect(GridModel, &QAbstractItemModel::modelReset, this, [this] { tableChanged_ = true; });
  // Wide enough for the formatting bar, whose lists and edits would
  // otherwise go behind its overflow button.
  resize(std::max({renderer_.Session().GetPageGeometry().pageWidth + 64, 640, ToolBar4->sizeHint().width()}),
         std::max(renderer_.Session().GetPageGeometry().pageHeight + 220, 400));
}

void TFrm_CellEdit::SetPageGeometry(std::int32_t pageWidth, std::int32_t pageHeight,
                                    std::array<std::int32_t, 4> margins, std::int32_t colourModel) {
  // Only when the renderer reports a change do the colour lists take the new colour model and
  // reset to their first and second items.
  if (renderer_.SetPageGeometry(pageWidth, pageHeight, margins, colourModel)) {
    for (TColorComboBox* c : {ColorComb_backdropColor, ColorComb_FontColor}) c->SetColorModel(colourModel);
    ColorComb_backdropColor->setCurrentIndex(0);
    ColorComb_FontColor->setCurrentIndex(1);
  }
  // Kind 3 refits both row heights and column widths.
  FitGridToPage(3);
}

void TFrm_CellEdit::FitGridToPage(int kind) {
  const TableSession::Fit fit = renderer_.Session().FitGridToPage(kind);
  // Kind 1 fits rows, kind 2 fits columns and kind 3 fits both. An edit changes only when the fit
  // gives it a positive value.
  if ((kind == 1 || kind == 3) && fit.rowHeight > 0) Edt_Height->setText(QString::number(fit.rowHeight));
  if ((kind == 2 || kind == 3) && fit.columnWidth > 0) Edt_Width->setText(QString::number(fit.columnWidth));
  SyncGrid();
}

void TFrm_CellEdit::SyncGrid() {
  // The current index is saved before Reset invalidates it.
  const QModelIndex current = EasyGrid1->currentIndex();
  GridModel->Reset();
  TableDocument& doc = Document();
  EasyGrid1->clearSpans();
  // Each line is drawn one pixel beyond its stored size, which is clamped to 1..kTableMaxExtent; a
  // width of 20 gives 21. The sums plus 2 become the grid's minimum size, so the scroll box
  // scrolls instead of squeezing the grid.
  int width = 2, height = 2;
  for (int c = 0; c < doc.ColCount(); ++c) {
    EasyGrid1->setColumnWidth(c, std::clamp(doc.ColWidth(c), 1, kTableMaxExtent) + 1);
    width += EasyGrid1->columnWidth(c);
  }
  for (int r = 0; r < doc.RowCount(); ++r) {
    EasyGrid1->setRowHeight(r, std::clamp(doc.RowHeight(r), 1, kTableMaxExtent) + 1);
    height += EasyGrid1->rowHeight(r);
  }
  for (int c = 0; c < doc.ColCount(); ++c) {
    for (int r = 0; r < doc.RowCount(); ++r) {
      const TableRange b = MergeBlockOf(doc, c, r);
      // A span is set only at the top-left cell of each merged block; a 2-by-3 block at column 1,
      // row 2 becomes setSpan(2, 1, 3, 2).
      if (b.left == c && b.top == r && !b.IsSingleCell()) EasyGrid1->setSpan(r, c, b.Rows(), b.Cols());
    }
  }
  const QColor line = TableColour(doc.ClientLineColor());
  EasyGrid1->setStyleSheet(
      QStringLiteral("QTableView { gridline-color: %1; background: black; }").arg(line.name()));
  EasyGrid1->setMinimumSize(width, height);
  // The current cell is clamped to rows and columns 1..count-1. An invalid index (row -1) becomes
  // row 1, and row 5 in a table of 3 rows becomes row 2.
  const int row = std::min(std::max(current.row(), 1), doc.RowCount() - 1);
  const int col = std::min(std::max(current.column(), 1), doc.ColCount() - 1);
  EasyGrid1->setCurrentIndex(GridModel->index(row, col));
}

// Returns the bounding box of the selected cells, or the current cell when nothing is selected, or
// cell (1,1) when there is neither. The range may include row or column 0, so callers clamp it.
TableRange TFrm_CellEdit::Selection() const {
  const QModelIndexList picked = EasyGrid1->selectionModel()->selectedIndexes();
  QModelIndex current = EasyGrid1->currentIndex();
  if (!current.isValid()) current = GridModel->index(1, 1);
  TableRange r{current.column(), current.row(), current.column(), current.row()};
  if (!picked.isEmpty()) {
    r = {picked.front().column(), picked.front().row(), picked.front().column(), picked.front().row()};
    for (const QModelIndex& i : picked) {
      r.left = std::min(r.left, i.column());
      r.right = std::max(r.right, i.column());
      r.top = std::min(r.top, i.row());
      r.bottom = std::max(r.bottom, i.row());
    }
  }
  return r;
}

void TFrm_CellEdit::LoadTableFile(const std::filesystem::path& path) {
  renderer_.LoadTableFile(path);
  // The grid's rebuild after a load raises a model reset, so the caller resets tableChanged_
  // afterwards.
  tableOpened_ = true;
  SyncGrid();
}

void TFrm_CellEdit::TBOpenClick() {
  FileDialogRequest request;
  request.folder = (folder_.Dir() / WorkFiles::kDocumentsFolder).string();
  request.filters = {kFilter};
  const std::string path = prompter_.OpenFile(request);
  // An empty path means the dialog was cancelled, and the table stays as it is.
  if (path.empty()) return;
  LoadTableFile(path);
  tableChanged_ = false;
}

void TFrm_CellEdit::CommitCellEdit() {
  // A command from a shortcut or a tool button leaves the cell editor open,
  // and its text is not yet in the table.
  const QModelIndex current = EasyGrid1->currentIndex();
  // The editor stays open; only its text is written into the model.
  if (QWidget* editor = EasyGrid1->indexWidget(current))
    EasyGrid1->itemDelegate()->setModelData(editor, GridModel, current);
}

bool TFrm_CellEdit::CellEditPending() const {
  const QModelIndex current = EasyGrid1->currentIndex();
  const auto* editor = qobject_cast<const QLineEdit*>(EasyGrid1->indexWidget(current));
  // An edit counts as pending only when the editor's text differs from the cell's stored text.
  return editor && editor->text() != current.data(Qt::EditRole).toString();
}

void TFrm_CellEdit::TBSaveClick() {
  SaveTable();
}

bool TFrm_CellEdit::SaveTable() {
  // The commit comes first, so a save includes text still being typed.
  CommitCellEdit();
  FileDialogRequest request;
  request.folder = (folder_.Dir() / WorkFiles::kDocumentsFolder).string();
  // The suggested name comes from the screen number; screen 3 gives 表格3-1.bls.
  request.fileName = "表格" + std::to_string(screenNumber_) + "-1.bls";
  request.filters = {kFilter};
  const std::string path = prompter_.SaveFile(request);
  // A cancelled dialog returns false, and FormCloseQuery then keeps the window open.
  if (path.empty()) return false;
  renderer_.Session().SaveTableFile(BlsFileName(path));
  tableChanged_ = false;
  return true;
}

void TFrm_CellEdit::TBColRowClick(int tag) {
  const TableRange s = Selection();
  TableDocument& doc = Document();
  switch (tag) {
    case 1:
      // As many columns as are selected are inserted, at column 1 or later, and then only column
      // widths are refitted.
      InsertTableCols(doc, std::max(s.left, 1), s.Cols());
      FitGridToPage(2);
      break;
    case 2:
      InsertTableRows(doc, std::max(s.top, 1), s.Rows());
      SyncGrid();
      break;
    case 5:
      // Both deletes ask first. The table functions return false when the delete would leave no
      // row or column, and the table is then unchanged.
      if (!prompter_.ConfirmOkCancel("信息提示！", "你确定要删除一列数据")) return;
      if (!DeleteTableCols(doc, s.left, s.right)) {
        prompter_.Warn("信息提示！", "表格至少要保留一列数据。");
        return;
      }
      FitGridToPage(2);
      break;
    case 6:
      if (!prompter_.ConfirmOkCancel("信息提示！", "你确定要删除一行数据")) return;
      if (!DeleteTableRows(doc, s.top, s.bottom)) {
        prompter_.Warn("信息提示！", "表格至少要保留一行数据。");
        return;
      }
      SyncGrid();
      break;
    default: break;
  }
}

void TFrm_CellEdit::TBMergerClick(int tag) {
  TableRange s = Selection();
  s.left = std::max(s.left, 1);
  s.top = std::max(s.top, 1);
  // Nothing happens when the clamped range is empty, for example a selection that lies wholly in
  // row 0.
  if (s.left > s.right || s.top > s.bottom) return;
  if (tag == 1) {
    const TableRange merged = MergeCells(Document(), s);
    SyncGrid();
    // The cursor moves to the merged block's top-left cell, the cell that carries its span.
    EasyGrid1->setCurrentIndex(GridModel->index(merged.top, merged.left));
  } else {
    SplitCells(Document(), s);
    SyncGrid();
  }
}

// The change reaches every selected cell from row and column 1 on. The model is then told the
// whole range changed, which marks the table changed through dataChanged.
void TFrm_CellEdit::ApplyToSelection(const std::function<void(TableCell&)>& change) {
  const TableRange s = Selection();
  for (int c = std::max(s.left, 1); c <= s.right; ++c)
    for (int r = std::max(s.top, 1); r <= s.bottom; ++r) change(Document().Cell(c, r));
  GridModel->CellsChanged(s.top, s.left, s.bottom, s.right);
}

void TFrm_CellEdit::TBAlgainClick(int tag) {
  // Tag 1 means left, tag 3 means right, and any other tag means centre.
  const std::uint8_t a = tag == 1 ? taLeft : tag == 3 ? taRight : taCenter;
  const TableRange s = Selection();
  bool differs = false;
  for (int c = std::max(s.left, 1); c <= s.right; ++c)
    for (int r = std::max(s.top, 1); r <= s.bottom; ++r)
      differs = differs || Document().Cell(c, r).Alignment() != a;
  // When every cell already has the alignment, nothing changes and the table is not marked as
  // changed.
  if (!differs) return;
  ApplyToSelection([a](TableCell& c) { c.SetAlignment(a); });
}

void TFrm_CellEdit::ToolButtonBoldClick(int tag) {
  const QModelIndex current = EasyGrid1->currentIndex();
  if (!current.isValid()) return;
  // The bit (1 bold, 2 italic) is flipped on the current cell's style, and the result is set on
  // every selected cell. If the current cell is bold (1) and italic is pressed, all selected cells
  // become 3, whatever style they had.
  const std::uint8_t style = Document().Cell(current.column(), current.row()).FontStyle() ^
                             static_cast<std::uint8_t>(tag == 1 ? 1 : 2);
  ApplyToSelection([style](TableCell& c) { c.SetFontStyle(style); });
  // The controls are refreshed from the current cell, so the marks match its new style.
  EasyGrid1SelectCell();
}

void TFrm_CellEdit::ColorComb_backdropColorChange() {
  // The list index maps to a table colour through TableColourOfItem, the inverse of the mapping
  // used when showing a cell.
  const std::uint32_t colour = TableColourOfItem(ColorComb_backdropColor->currentIndex());
  ApplyToSelection([colour](TableCell& c) { c.SetBackground(colour); });
}

void TFrm_CellEdit::ColorComb_FontColorChange() {
  const std::uint32_t colour = TableColourOfItem(ColorComb_FontColor->currentIndex());
  ApplyToSelection([colour](TableCell& c) { c.SetFontColor(colour); });
}

void TFrm_CellEdit::Comb_FontNameChange() {
  // The face name is stored in GBK, so it is converted from the list text.
  const std::string face = ToGbk(Comb_FontName->currentText());
  ApplyToSelection([&face](TableCell& c) { c.fontName = face; });
}

void TFrm_CellEdit::Comb_FontSizeChange() {
  const std::string text = ToUtf8(Comb_FontSize->currentText().trimmed());
  // Text that is not an integer, such as ".", is replaced by 12, and 12 is then applied to the
  // selection.
  if (!IsIntegerText(text)) Comb_FontSize->setCurrentText(QStringLiteral("12"));
  const int size = Comb_FontSize->currentText().trimmed().toInt();
  ApplyToSelection([size](TableCell& c) { c.SetFontSize(size); });
}

void TFrm_CellEdit::EasyGrid1SelectCell() {
  const QModelIndex current = EasyGrid1->currentIndex();
  if (!current.isValid()) return;
  const TableCell& cell = Document().Cell(current.column(), current.row());
  // Not a signal blocker on the alignment buttons: their group keeps one
  // pressed through the very signals a blocker would hold back.
  const QScopedValueRollback<bool> showing(showingCell_, true);
  const QSignalBlocker b1(ToolButtonBold), b2(ToolButtonItalic), b3(Comb_FontSize), b4(Comb_FontName),
      b5(ColorComb_FontColor), b6(ColorComb_backdropColor);
  ToolButtonBold->setChecked(cell.FontStyle() & 1);
  ToolButtonItalic->setChecked(cell.FontStyle() & 2);
  Comb_FontSize->setCurrentText(QString::number(cell.FontSize()));
  const int face = Comb_FontName->findText(FromGbk(cell.fontName));
  // A face missing from the list leaves the list's previous selection showing.
  if (face >= 0) Comb_FontName->setCurrentIndex(face);
  Edt_Height->setText(QString::number(Document().RowHeight(current.row())));
  Edt_Width->setText(QString::number(Document().ColWidth(current.column())));
  // If the alignment is none of the three, the marks stay as they were.
  if (cell.Alignment() == taLeft) TBAlgain->setChecked(true);
  if (cell.Alignment() == taCenter) TBcenter->setChecked(true);
  if (cell.Alignment() == taRight) TBright->setChecked(true);
  ColorComb_FontColor->setCurrentIndex(
      std::min(TableItemOfColour(cell.FontColor()), ColorComb_FontColor->count() - 1));
  ColorComb_backdropColor->setCurrentIndex(
      std::min(TableItemOfColour(cell.Background()), ColorComb_backdropColor->count() - 1));
}

void TFrm_CellEdit::PasteClipboard() {
  const std::string text = ToGbk(QGuiApplication::clipboard()->text());
  PasteIntoTable(Document(), Selection(), SplitPasteText(text));
  // The model is told that every cell changed, not just the selected ones.
  GridModel->CellsChanged(0, 0, Document().RowCount() - 1, Document().ColCount() - 1);
}

void TFrm_CellEdit::SpinButton1Click(int step) {
  StepExtent(Edt_Height, step, false);
}

void TFrm_CellEdit::SpinButton2Click(int step) {
  StepExtent(Edt_Width, step, true);
}

// The size arrows: up adds 1, down takes 1 while above 10; the value then
// goes to every selected column (row), also when it did not change.
void TFrm_CellEdit::StepExtent(QLineEdit* edit, int step, bool cols) {
  TableDocument& doc = Document();
  const TableRange s = Selection();
  // The value starts from the edit's text, or from the first selected column's width (row's
  // height) when the text is not a number.
  int v = IntOf(edit, cols ? doc.ColWidth(s.left) : doc.RowHeight(s.top));
  if (step > 0) v = std::min(v + 1, static_cast<int>(kTableMaxExtent));
  // Down stops at 10: 11 becomes 10, and 10 stays 10. Up stops at kTableMaxExtent.
  if (step < 0 && v > 10) --v;
  edit->setText(QString::number(v));
  for (int i = cols ? s.left : s.top; i <= (cols ? s.right : s.bottom); ++i)
    cols ? doc.SetColWidth(i, v) : doc.SetRowHeight(i, v);
  SyncGrid();
}

void TFrm_CellEdit::ToolButton3Click() {
  // The properties dialog is made once as a child of this window and reused on later clicks.
  if (!FrmPara) FrmPara = new TFrmPara(this, prompter_);
  FrmPara->exec();
}

void TFrm_CellEdit::ToolButton1Click() {
  previewOn_ = !previewOn_;
  // The toggled handler sees the mark already equal to previewOn_ and ignores it.
  ToolButton1->setChecked(previewOn_);
  for (QToolBar* bar : {ToolBar2, ToolBar3, ToolBar4}) bar->setEnabled(!previewOn_);
  // The check button itself and the page buttons stay enabled, so preview can be left and paged.
  for (QAction* a : {TBOpen, TBSave, ToolButton3}) a->setEnabled(!previewOn_);
  Panel1->setVisible(previewOn_);
  Panel2->setVisible(!previewOn_);
  if (previewOn_) {
    CommitCellEdit();
    const TableSession::Geometry g = renderer_.Session().GetPageGeometry();
    // The preview shows the pages with the table's own margins; the
    // conversion counts and draws them with none.
    SetTablePageSize(Document(), g.pageHeight, g.pageWidth, renderer_.Session().Margins());
    // The count is zeroed before layout, so a failed layout leaves no stale pages.
    pageCount_ = 0;
    page_ = 1;
    try {
      // The layout is kept, so paging redraws from it without laying the table out again.
      previewLayout_ = PaginateTable(Document());
      pageCount_ = static_cast<int>(previewLayout_.pages.size());
      ShowPreviewPage();
    } catch (...) {
      // A layout that fails leaves the preview off, as it was.
      ToolButton1Click();
      throw;
    }
  } else {
    page_ = 0;
    pageCount_ = 0;
    // Leaving preview drops the layout and the image, so the next preview lays the table out
    // afresh.
    previewLayout_ = TablePageLayout();
    previewImage_ = QImage();
    Image1->clear();
  }
  UpdatePreviewButtons();
}

void TFrm_CellEdit::ShowPreviewPage() {
  const TableSession::Geometry g = renderer_.Session().GetPageGeometry();
  // The image is at least 1 by 1 pixel even for a zero-sized page.
  previewImage_ = QImage(std::max(g.pageWidth, 1), std::max(g.pageHeight, 1), QImage::Format_RGB32);
  previewImage_.fill(Qt::black);
  renderer_.DrawLaidOutPage(previewImage_, QRect(0, 0, g.pageWidth, g.pageHeight), previewLayout_, page_);
  Image1->setPixmap(QPixmap::fromImage(previewImage_));
  Image1->setFixedSize(previewImage_.size());
}

void TFrm_CellEdit::UpdatePreviewButtons() {
  // Prior is enabled from page 2 on, and Next until the last page; a single page disables both.
  ToolBtnPrior->setEnabled(previewOn_ && page_ > 1);
  ToolBtnNext->setEnabled(previewOn_ && page_ < pageCount_);
  StatusPanels[0]->setText(previewOn_ ? QStringLiteral("共%1页").arg(pageCount_) : QString());
  StatusPanels[1]->setText(previewOn_ ? QStringLiteral("第%1页").arg(page_) : QString());
  for (QLabel* l : {StatusPanels[0], StatusPanels[1]}) {
    // The name-change event tells screen readers to read the new page texts.
    QAccessibleEvent e(l, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&e);
  }
}

void TFrm_CellEdit::ToolBtnPriorClick() {
  if (!previewOn_) return;
  // At the first page, page_ stays put and the page is simply redrawn.
  if (page_ > 1) --page_;
  ShowPreviewPage();
  UpdatePreviewButtons();
}

void TFrm_CellEdit::ToolBtnNextClick() {
  if (!previewOn_) return;
  if (page_ < pageCount_) ++page_;
  ShowPreviewPage();
  UpdatePreviewButtons();
}

bool TFrm_CellEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EasyGrid1 && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) {
      GuardCommand(prompter_, [this] { PasteClipboard(); });
      // Returning true keeps the grid from handling the paste key itself.
      return true;
    }
    if ((key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      // Tab moves from cell to cell; Ctrl+Tab leaves the grid for the tool
      // bars, as in other spreadsheets.
      focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFrm_CellEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The table as the window opens on it, fitted to the screen's area, is
  // nothing to lose.
  if (!event->spontaneous() && !shown_) {
    shown_ = true;
    tableChanged_ = false;
  }
}

bool TFrm_CellEdit::FormCloseQuery() {
  // A cell still being typed is part of the table the user would lose.
  if (CellEditPending()) CommitCellEdit();
  // MayCloseOnUnsaved gets the changed flag and a save callback; a cancelled save returns false
  // and keeps the window open.
  return MayCloseOnUnsaved(prompter_, tableChanged_, [this] { return SaveTable(); });
}

void TFrm_CellEdit::reject() {
  bool close = false;
  // A save that fails keeps the window open with its table.
  GuardCommand(prompter_, [&] { close = FormCloseQuery(); });
  // The dialog closes only when the close query agreed.
  if (close) QDialog::reject();
}

void TFrm_CellEdit::keyPressEvent(QKeyEvent* event) {
  // Escape leaves the preview, then closes the window, but only when that
  // loses nothing: a stray key must neither throw away a table that was
  // changed since it was opened or saved nor bring up the save question.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (previewOn_) {
      GuardCommand(prompter_, [this] { ToolButton1Click(); });
    } else if (!tableChanged_) {
      // Since nothing changed, the close query in reject asks nothing and the window closes.
      reject();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}
