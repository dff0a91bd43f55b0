/*
 * Builds and runs the table properties dialog: six number rows with up and down arrows, a line
 * colour list, and OK and Cancel buttons. Each showing fills the controls from the editor's
 * document and geometry and records what it showed in shown_. OK reads the texts into a
 * TablePropsInput and lets CheckTableProps accept or refuse it. Only an accepted record that
 * differs from shown_ is pushed into the editor as margins, counts and line colour, after which
 * the editor refits its grid. applied_ outlives each OK, so later showings treat a table this
 * dialog has set as having values of its own.
 */
#include "tools/ui/tfrm_para.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "tools/table_edit.h"
#include "tools/ui/tcolor_combo_box.h"
#include "tools/ui/tfrm_cell_edit.h"

TFrmPara::TFrmPara(TFrm_CellEdit* editor, Prompter& prompter)
    : QDialog(editor), editor_(editor), prompter_(prompter) {
  setObjectName(QStringLiteral("FrmPara"));
  setWindowTitle(QStringLiteral("表格属性"));
  setAccessibleName(windowTitle());
  auto* grid = new QGridLayout(this);
  // labels, names, arrows and edits share one order, so index i is one row: 0 and 1 are the
  // counts, 2 to 5 the margins.
  const QString labels[] = {QStringLiteral("行数："),   QStringLiteral("列数："),
                            QStringLiteral("上边距："), QStringLiteral("下边距："),
                            QStringLiteral("左边距："), QStringLiteral("右边距：")};
  const char* names[] = {"Edit2", "Edit4", "Edit3", "Edit5", "Edit6", "Edit7"};
  const char* arrows[] = {"SpinBtn_LineSpac", "SpinButton1", "SpinButton2",
                          "SpinButton3",      "SpinButton4", "SpinButton5"};
  QLineEdit** edits[] = {&Edit2, &Edit4, &Edit3, &Edit5, &Edit6, &Edit7};
  for (int i = 0; i < 6; ++i) {
    // Grid row 2 is left for the line colour list: i = 0 and 1 go to rows 0 and 1, i = 2 to 5 go
    // to rows 3 to 6, and the buttons sit on row 8.
    const int row = i < 2 ? i : i + 1;
    auto* label = new QLabel(labels[i], this);
    label->setAccessibleName(labels[i]);
    // The counts start empty and are filled by every FormShow. The margins start at 1 and are
    // overwritten only when an own table is shown; otherwise they keep what the last showing left.
    auto* e = new QLineEdit(i < 2 ? QString() : QStringLiteral("1"), this);
    e->setObjectName(QString::fromLatin1(names[i]));
    // Drops the label's final colon; the result names the edit and, with a suffix, its two arrows.
    const QString caption = labels[i].chopped(1);
    e->setAccessibleName(caption);
    // Digits only, as the key filter let through; margins change by their
    // arrows alone.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    if (i >= 2) e->setReadOnly(true);
    label->setBuddy(e);
    *edits[i] = e;
    auto* up = new QToolButton(this);
    up->setObjectName(QString::fromLatin1(arrows[i]) + QStringLiteral("Up"));
    up->setArrowType(Qt::UpArrow);
    up->setAccessibleName(caption + QStringLiteral("加一"));
    auto* down = new QToolButton(this);
    down->setObjectName(QString::fromLatin1(arrows[i]) + QStringLiteral("Down"));
    down->setArrowType(Qt::DownArrow);
    down->setAccessibleName(caption + QStringLiteral("减一"));
    UpArrows[static_cast<std::size_t>(i)] = up;
    DownArrows[static_cast<std::size_t>(i)] = down;
    // Each lambda holds its own edit pointer; edit and buttons are all children of this dialog.
    connect(up, &QToolButton::clicked, this, [e] { Step(e, 1); });
    connect(down, &QToolButton::clicked, this, [e] { Step(e, -1); });
    grid->addWidget(label, row, 0);
    grid->addWidget(e, row, 1);
    grid->addWidget(up, row, 2);
    grid->addWidget(down, row, 3);
  }
  auto* lineLabel = new QLabel(QStringLiteral("线色："), this);
  lineLabel->setAccessibleName(lineLabel->text());
  ColorComboBox1 = new TColorComboBox(this);
  ColorComboBox1->setObjectName(QStringLiteral("ColorComboBox1"));
  ColorComboBox1->setAccessibleName(QStringLiteral("线色"));
  lineLabel->setBuddy(ColorComboBox1);
  grid->addWidget(lineLabel, 2, 0);
  grid->addWidget(ColorComboBox1, 2, 1, 1, 3);
  Button1 = new QPushButton(QStringLiteral("确定"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setAccessibleName(Button1->text());
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("取消"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setAccessibleName(Button2->text());
  grid->addWidget(Button1, 8, 0, 1, 2);
  grid->addWidget(Button2, 8, 2, 1, 2);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// FormShow runs before the base show, on every showing, so the controls hold fresh values when the
// dialog appears.
void TFrmPara::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFrmPara::FormShow() {
  const TableSession::Geometry g = editor_->GetPageGeometry();
  const TableDocument& doc = editor_->Document();
  ColorComboBox1->SetColorModel(g.colourModel);
  shown_.own = applied_ || editor_->TableOpened();
  if (shown_.own) {
    const std::uint32_t line = doc.ClientLineColor();
    const int item = TableItemOfColour(line);
    // A colour the list does not offer (green on a one-colour sign, a
    // system colour from another program's file) shows as no item, and
    // stays as it is unless the user picks one.
    const bool listed = TableColourOfItem(item) == line && item < ColorComboBox1->count();
    ColorComboBox1->setCurrentIndex(listed ? item : -1);
    shown_.props.lineColour = line;
    const std::array<std::int32_t, 4>& m = editor_->Margins();
    Edit6->setText(QString::number(m[0]));
    Edit3->setText(QString::number(m[1]));
    Edit7->setText(QString::number(m[2]));
    Edit5->setText(QString::number(m[3]));
  } else {
    // The starting line colour: item 1 is shown together with kTableRed, the same pair Shown
    // starts with.
    ColorComboBox1->setCurrentIndex(1);
    shown_.props.lineColour = kTableRed;
  }
  shown_.lineColourItem = ColorComboBox1->currentIndex();
  // Counts show one less than the document's, so a document of 5 rows shows 4; Button1Click adds
  // the one back.
  Edit2->setText(QString::number(doc.RowCount() - 1));
  Edit4->setText(QString::number(doc.ColCount() - 1));
  shown_.props.rows = doc.RowCount() - 1;
  shown_.props.cols = doc.ColCount() - 1;
  QLineEdit* const margins[] = {Edit6, Edit3, Edit7, Edit5};
  // Read back from the edits, so starting margins are recorded too. The array runs Edit6, Edit3,
  // Edit7, Edit5 (left, top, right, bottom by their labels), as in the branch above; text that is
  // not a number reads as 0.
  for (std::size_t i = 0; i < 4; ++i) shown_.props.margins[i] = margins[i]->text().toInt();
}

// Text that is not a number counts as 0, so up on an empty edit gives 1. The value stays within 0
// to 999999999 and is written back normalised: "007" with up gives "8".
void TFrmPara::Step(QLineEdit* edit, int step) {
  bool ok = false;
  long long v = edit->text().toLongLong(&ok);
  if (!ok) v = 0;
  if (step > 0 && v < 999999999) ++v;
  if (step < 0 && v > 0) --v;
  edit->setText(QString::number(v));
}

void TFrmPara::Button1Click() {
  TablePropsInput in;
  in.rows = ToUtf8(Edit2->text().trimmed());
  in.cols = ToUtf8(Edit4->text().trimmed());
  in.margins = {ToUtf8(Edit6->text().trimmed()), ToUtf8(Edit3->text().trimmed()),
                ToUtf8(Edit7->text().trimmed()), ToUtf8(Edit5->text().trimmed())};
  in.lineColourItem = ColorComboBox1->currentIndex();
  const TablePropsCheck check = CheckTableProps(in);
  if (!check.props) {
    // Nothing is applied and the dialog stays open for a correction.
    prompter_.Warn("表格属性", check.message);
    return;
  }
  TableProps p = *check.props;
  // An untouched list keeps the colour shown, even one shown as no item (index -1) because the
  // list lacks it.
  const bool colourKept = ColorComboBox1->currentIndex() == shown_.lineColourItem;
  if (colourKept) p.lineColour = shown_.props.lineColour;
  // Only an own table can be left unchanged; shown with the starting values, OK applies them even
  // when nothing was edited.
  if (shown_.own && colourKept && p.rows == shown_.props.rows && p.cols == shown_.props.cols &&
      p.margins == shown_.props.margins) {
    // Nothing was changed: the table keeps its extents, page and line width
    // as well, which applying would refit.
    accept();
    return;
  }
  const TableSession::Geometry g = editor_->GetPageGeometry();
  // The page size and colour model stay as they are; only the margins change.
  editor_->SetPageGeometry(g.pageWidth, g.pageHeight, p.margins, g.colourModel);
  TableDocument& doc = editor_->Document();
  doc.SetCellLineWidth(1);
  // p.rows is the shown number, one less than the count; a count already equal is not set again.
  if (doc.RowCount() != p.rows + 1) doc.SetRowCount(p.rows + 1);
  if (doc.ColCount() != p.cols + 1) doc.SetColCount(p.cols + 1);
  doc.SetClientLineColor(p.lineColour);
  editor_->FitGridToPage(2);
  // Later showings now treat this table as own and show its line colour and margins.
  applied_ = true;
  accept();
}
