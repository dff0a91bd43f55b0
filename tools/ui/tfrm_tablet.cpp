/*
 * Runs the rich-text pad: a QTextEdit on a black face with menus, three tool bars, a row of face,
 * colour, size and line height controls, a find and replace dialog and file commands. Text moves
 * between the editor's QTextDocument and an RtfDocument record through PadToRtf and RtfToPad,
 * which back saving as RTF and loading RTF, text and converted Word files.
 * RichEdit1SelectionChange shows the format at the caret in the controls and raises showingFormat_
 * so the marks it sets run no commands. The modified flag, DocumentName, TabletSaveName and
 * TabletUntitled decide whether and where a save happens before the text is replaced or the pad
 * closes.
 */
#include "tools/ui/tfrm_tablet.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "editor/work_files.h"
#include "platform/command_guard.h"
#include "platform/prompter.h"
#include "platform/render/led_font.h"
#include "platform/render/qt_text.h"
#include "platform/rtf_writer.h"
#include "platform/ui/accessible_caption.h"
#include "platform/ui/event_wait.h"
#include "platform/ui/key_reach.h"
#include "platform/ui/narrow_tool_buttons.h"
#include "platform/work_folder.h"
#include "tools/save_question.h"
#include "tools/writing_pad.h"

namespace fs = std::filesystem;

// SaveClick writes in place only when DocumentName differs from this name; a new document gets it
// back.
const QString TFrm_Tablet::kUntitled = QStringLiteral("未命名");
const QString TFrm_Tablet::kCaption = QStringLiteral("写字板");

namespace {

// The charset a run keeps, beside its face (the editor itself has none).
constexpr int kCharsetProperty = QTextFormat::UserProperty + 1;

// The only colours the colour list offers and the only ones RichEdit1SelectionChange maps back to
// an item.
const QColor kRed(255, 0, 0), kYellow(255, 255, 0), kGreen(0, 255, 0);

// Black lists with aqua text; white with black text while a list is open.
const char kListStyle[] =
    "QComboBox, QLineEdit { background: black; color: aqua; }"
    "QComboBox QAbstractItemView { background: white; color: black; }";

// Reads a run's format from a QTextCharFormat and fills gaps with fixed values: no face gives the
// default face, no charset property gives 134, and no point size gives 24 half points.
RtfCharFormat RtfFormatOf(const QTextCharFormat& f) {
  RtfCharFormat r;
  const QStringList families = f.fontFamilies().toStringList();
  const QString face = families.isEmpty() ? QString() : families.first();
  r.face = face.isEmpty() ? std::string("宋体") : ToUtf8(face);
  r.charset = f.hasProperty(kCharsetProperty) ? f.intProperty(kCharsetProperty) : 134;
  const double pt = f.fontPointSize();
  // Half points are rounded to nearest and kept within 1 to kMaxHalfPoints: 10.5 pt gives 21, 12
  // pt gives 24.
  r.halfPoints = pt > 0 ? std::clamp(static_cast<int>(pt * 2 + 0.5), 1, kMaxHalfPoints) : 24;
  r.bold = f.fontWeight() >= QFont::Bold;
  r.italic = f.fontItalic();
  r.underline = f.fontUnderline();
  r.strikeOut = f.fontStrikeOut();
  // Only an explicit brush sets the colour; without one r.colour keeps the record's default.
  if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
    const QColor c = f.foreground().color();
    r.colour = RtfColour{false, static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                         static_cast<std::uint8_t>(c.blue())};
  }
  return r;
}

// Reverses RtfFormatOf: 21 half points become 10.5 pt. An automatic colour sets no foreground, so
// such text takes the editor palette's text colour.
QTextCharFormat QtFormatOf(const RtfCharFormat& r) {
  QTextCharFormat f;
  f.setFontFamilies({FromUtf8(r.face)});
  f.setProperty(kCharsetProperty, r.charset);
  f.setFontPointSize(r.halfPoints / 2.0);
  f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(r.italic);
  f.setFontUnderline(r.underline);
  f.setFontStrikeOut(r.strikeOut);
  if (!r.colour.automatic) f.setForeground(QColor(r.colour.red, r.colour.green, r.colour.blue));
  return f;
}

// Maps a block's line height to a rule and value. Proportional heights divide their percent by 5
// under rule 5 (150 % gives 30). Fixed and minimum heights multiply by 15 under rules 4 and 3 (20
// gives 300). Any other type gives rule 0 with value 0.
void SpacingOf(const QTextBlockFormat& b, RtfParagraph& p) {
  switch (b.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
      p.lineRule = 5;
      p.lineValue = static_cast<int>(b.lineHeight() / 5 + 0.5);
      break;
    case QTextBlockFormat::FixedHeight:
      p.lineRule = 4;
      p.lineValue = static_cast<int>(b.lineHeight() * 15 + 0.5);
      break;
    case QTextBlockFormat::MinimumHeight:
      p.lineRule = 3;
      p.lineValue = static_cast<int>(b.lineHeight() * 15 + 0.5);
      break;
    default: p.lineRule = 0, p.lineValue = 0;
  }
}

// Inverts SpacingOf for rules 3, 4 and 5, so 30 under rule 5 gives back 150 %. Rules 1 and 2 are
// fixed 150 % and 200 %, which SpacingOf never yields, and any other rule gives 100 %.
void SpacingInto(const RtfParagraph& p, QTextBlockFormat& b) {
  switch (p.lineRule) {
    case 1: b.setLineHeight(150, QTextBlockFormat::ProportionalHeight); break;
    case 2: b.setLineHeight(200, QTextBlockFormat::ProportionalHeight); break;
    case 3: b.setLineHeight(p.lineValue / 15.0, QTextBlockFormat::MinimumHeight); break;
    case 4: b.setLineHeight(p.lineValue / 15.0, QTextBlockFormat::FixedHeight); break;
    case 5: b.setLineHeight(p.lineValue * 5, QTextBlockFormat::ProportionalHeight); break;
    default: b.setLineHeight(100, QTextBlockFormat::ProportionalHeight); break;
  }
}

// Centre is tested first, then right, then justify; AlignLeft, or no horizontal flag, counts as
// left.
RtfAlign AlignOf(Qt::Alignment a) {
  if (a & Qt::AlignHCenter) return RtfAlign::Centre;
  if (a & Qt::AlignRight) return RtfAlign::Right;
  if (a & Qt::AlignJustify) return RtfAlign::Justify;
  return RtfAlign::Left;
}

Qt::Alignment QtAlignOf(RtfAlign a) {
  switch (a) {
    case RtfAlign::Centre: return Qt::AlignHCenter;
    case RtfAlign::Right: return Qt::AlignRight;
    case RtfAlign::Justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
  }
}

// The outline is 21 × 13 so its pen stays inside the 22 × 14 pixmap, the icon size FillColourList
// sets.
QIcon Swatch(const QColor& c) {
  QPixmap pm(22, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(Qt::black);
  p.setBrush(c);
  p.drawRect(0, 0, 21, 13);
  return QIcon(pm);
}

// The find and replace dialogs of the pad.
class PadFindDialog : public QDialog {
 public:
  // The replace edit is built for the find dialog too, only hidden, so both pointers are always
  // set for the button lambdas.
  PadFindDialog(TFrm_Tablet* pad, Prompter& prompter, bool replace) : QDialog(pad) {
    setWindowTitle(replace ? QStringLiteral("替换") : QStringLiteral("查找"));
    setObjectName(replace ? QStringLiteral("ReplaceDialog1") : QStringLiteral("FindDialog1"));
    auto* layout = new QVBoxLayout(this);
    auto row = [&](const QString& caption, const char* name, bool shown) {
      auto* line = new QHBoxLayout;
      auto* label = new QLabel(caption, this);
      auto* edit = new QLineEdit(this);
      edit->setObjectName(QString::fromLatin1(name));
      edit->setAccessibleName(caption);
      label->setBuddy(edit);
      line->addWidget(label);
      line->addWidget(edit);
      layout->addLayout(line);
      label->setVisible(shown);
      edit->setVisible(shown);
      return edit;
    };
    FindEdit = row(QStringLiteral("查找内容"), "FindText", true);
    ReplaceEdit = row(QStringLiteral("替换为"), "ReplaceText", replace);
    auto* buttons = new QHBoxLayout;
    auto add = [&](const QString& caption, auto f) {
      auto* b = new QPushButton(caption, this);
      b->setAccessibleName(caption);
      // No button is auto-default and only find-next is made default, so Enter in either edit
      // finds the next match.
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, [&prompter, f] { GuardCommand(prompter, f); });
      buttons->addWidget(b);
      return b;
    };
    add(QStringLiteral("查找下一个"), [this, pad] { pad->FindNext(FindEdit->text()); })->setDefault(true);
    if (replace) {
      add(QStringLiteral("替换"), [this, pad] { pad->ReplaceNext(FindEdit->text(), ReplaceEdit->text()); });
      add(QStringLiteral("全部替换"),
          [this, pad] { pad->ReplaceAll(FindEdit->text(), ReplaceEdit->text()); });
    }
    // Cancel only closes; ShowFind makes the dialog delete itself on close.
    add(QStringLiteral("取消"), [this] { close(); });
    layout->addLayout(buttons);
    setAccessibleName(windowTitle());
  }
  QLineEdit *FindEdit, *ReplaceEdit;
};

}  // namespace

// Each block becomes one paragraph with the block's alignment and spacing, or several when it
// holds line separators. Neighbouring runs of equal format are joined, and the text is converted
// by ToGbk.
RtfDocument PadToRtf(const QTextDocument& doc) {
  RtfDocument out;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    RtfParagraph para;
    para.align = AlignOf(block.blockFormat().alignment());
    SpacingOf(block.blockFormat(), para);
    para.endFormat = RtfFormatOf(block.charFormat());
    // finish stores the paragraph and empties its runs but keeps its alignment and spacing, so the
    // lines after a separator share them. The end format becomes the last run's, or stays the
    // block's when there is no run.
    auto finish = [&] {
      if (!para.runs.empty()) para.endFormat = para.runs.back().format;
      out.paragraphs.push_back(para);
      para.runs.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (!frag.isValid()) continue;
      const RtfCharFormat format = RtfFormatOf(frag.charFormat());
      QString text = frag.text();
      // No-break spaces become plain spaces, and object replacement characters, which embedded
      // objects occupy, are dropped.
      text.replace(QChar::Nbsp, QLatin1Char(' '));
      text.remove(QChar::ObjectReplacementCharacter);
      // A line break inside a paragraph (Shift+Enter) starts a new line of
      // the same paragraph format, which is how the conversion reads it.
      const QStringList lines = text.split(QChar::LineSeparator);
      // Example: "ab", separator, "cd" ends one paragraph with "ab" and starts the next with "cd".
      // An empty piece, as between two separators, adds no run, but its finish still stores an
      // empty paragraph.
      for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) finish();
        if (lines[i].isEmpty()) continue;
        RtfRun run{format, ToGbk(lines[i])};
        if (!para.runs.empty() && para.runs.back().format == format)
          para.runs.back().text += run.text;
        else
          para.runs.push_back(std::move(run));
      }
    }
    // Stores the block's last paragraph; a block with no text still gives one empty paragraph.
    finish();
  }
  return out;
}

// Rebuilds the document from the record. The first paragraph formats the block clear() leaves, and
// each later one inserts a block. The paragraph's end format becomes the block char format, so a
// paragraph without runs still carries its format.
void RtfToPad(const RtfDocument& rtf, QTextDocument& doc) {
  doc.clear();
  QTextCursor cursor(&doc);
  std::size_t count = rtf.paragraphs.size();
  // A trailing empty paragraph is dropped when there is more than one, so a record ending in one
  // adds no empty last line; a lone empty paragraph still gives the one block.
  if (count > 1 && rtf.paragraphs.back().Empty()) --count;
  for (std::size_t i = 0; i < count; ++i) {
    const RtfParagraph& p = rtf.paragraphs[i];
    QTextBlockFormat block;
    block.setAlignment(QtAlignOf(p.align));
    SpacingInto(p, block);
    if (i == 0) {
      cursor.setBlockFormat(block);
      cursor.setBlockCharFormat(QtFormatOf(p.endFormat));
    } else {
      cursor.insertBlock(block, QtFormatOf(p.endFormat));
    }
    for (const RtfRun& run : p.runs) cursor.insertText(FromGbk(run.text), QtFormatOf(run.format));
  }
}

// Goes through SpacingInto, so a byte and rule set spacing exactly as a read file does.
// mergeBlockFormat changes the caret's block, or every block the selection touches, and keeps
// their other settings.
void SetLineSpacing(QTextEdit* editor, std::uint8_t spacing, std::uint8_t rule) {
  RtfParagraph p;
  p.lineRule = rule;
  p.lineValue = spacing;
  QTextBlockFormat f;
  SpacingInto(p, f);
  QTextCursor c = editor->textCursor();
  c.mergeBlockFormat(f);
}

TFrm_Tablet::TFrm_Tablet(int screenIndex, int colourMode, const WorkFolder& folder, Prompter& prompter,
                         QWidget* parent)
    : QDialog(parent),
      screenIndex_(screenIndex),
      colourMode_(colourMode),
      folder_(folder),
      prompter_(prompter) {
  setObjectName(QStringLiteral("Frm_Tablet"));
  // Actions come first because BuildControls puts them on the tool bars and connects them;
  // ResetEditor then needs the combo boxes BuildControls makes.
  BuildActions();
  BuildControls();
  // FormCreate.
  ResetEditor();
  TabletSaveName = QString::fromStdString(PadSaveName(screenIndex_));
  // ConfirmSaveChanges moves this number on when a save takes the current numbered document name.
  TabletDocNumber = 1;
  SetDocumentName(kUntitled);
}

TFrm_Tablet::~TFrm_Tablet() = default;

void TFrm_Tablet::BuildActions() {
  // Each action is also added to the dialog. Through WidgetWithChildrenShortcut its shortcut then
  // works while the focus is anywhere inside the pad, and only there.
  auto act = [this](const char* name, const QString& caption, QKeySequence key = {}) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      a->setToolTip(WithShortcut(caption, key));
    }
    addAction(a);
    return a;
  };
  FileOpen1 = act("FileOpen1", QStringLiteral("打开"), QKeySequence(Qt::CTRL | Qt::Key_O));
  Action1 = act("Action1", QStringLiteral("保存"), QKeySequence::Save);
  EditCut1 = act("EditCut1", QStringLiteral("剪切"), QKeySequence(Qt::CTRL | Qt::Key_X));
  EditCopy1 = act("EditCopy1", QStringLiteral("复制"), QKeySequence(Qt::CTRL | Qt::Key_C));
  EditPaste1 = act("EditPaste1", QStringLiteral("粘贴"), QKeySequence(Qt::CTRL | Qt::Key_V));
  EditSelectAll1 = act("EditSelectAll1", QStringLiteral("选择全部"), QKeySequence(Qt::CTRL | Qt::Key_A));
  EditUndo1 = act("EditUndo1", QStringLiteral("撤销"), QKeySequence(Qt::CTRL | Qt::Key_Z));
  EditDelete1 = act("EditDelete1", QStringLiteral("删除"), QKeySequence(Qt::Key_Delete));
  RichEditBold1 = act("RichEditBold1", QStringLiteral("粗体"), QKeySequence(Qt::CTRL | Qt::Key_B));
  RichEditItalic1 = act("RichEditItalic1", QStringLiteral("斜体"), QKeySequence(Qt::CTRL | Qt::Key_I));
  RichEditUnderline1 =
      act("RichEditUnderline1", QStringLiteral("下划线"), QKeySequence(Qt::CTRL | Qt::Key_U));
  RichEditStrikeOut1 = act("RichEditStrikeOut1", QStringLiteral("删除线"));
  RichEditBullets1 = act("RichEditBullets1", QStringLiteral("项目编号"));
  RichEditAlignLeft1 = act("RichEditAlignLeft1", QStringLiteral("左对齐"));
  RichEditAlignRight1 = act("RichEditAlignRight1", QStringLiteral("右对齐"));
  RichEditAlignCenter1 = act("RichEditAlignCenter1", QStringLiteral("中对齐"));
  SearchFind1 = act("SearchFind1", QStringLiteral("查找..."), QKeySequence(Qt::CTRL | Qt::Key_F));
  SearchFindNext1 = act("SearchFindNext1", QStringLiteral("查找下一个"), QKeySequence(Qt::Key_F3));
  SearchReplace1 = act("SearchReplace1", QStringLiteral("替换"));
  SearchFindFirst1 = act("SearchFindFirst1", QStringLiteral("查找第一个"));
  FileSaveAs1 = act("FileSaveAs1", QStringLiteral("另存为"));
  for (QAction* a : {RichEditBold1, RichEditItalic1, RichEditUnderline1, RichEditStrikeOut1,
                     RichEditAlignLeft1, RichEditAlignRight1, RichEditAlignCenter1})
    a->setCheckable(true);
  // Stays on its tool bar's list but is not shown.
  RichEditBullets1->setVisible(false);
}

void TFrm_Tablet::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // The layout leaves the pad's size to FitFormToEditor's resize instead of holding it to the
  // layout's minimum.
  layout->setSizeConstraint(QLayout::SetNoConstraint);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  layout->setMenuBar(MainMenu1);
  // Menu items are actions of their own with no shortcut; below they are connected to the same
  // commands as the tool bar actions.
  auto item = [this](QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  QMenu* file = MainMenu1->addMenu(QStringLiteral("文件[&F]"));
  N_New = item(file, "N_New", QStringLiteral("新建[&N]"));
  N_Open = item(file, "N_Open", QStringLiteral("打开[&O]"));
  N_Save = item(file, "N_Save", QStringLiteral("保存[&S]"));
  N_SaveAs = item(file, "N_SaveAs", QStringLiteral("另存为[&A]"));
  N_Exit = item(file, "N_Exit", QStringLiteral("退出[&E]"));
  QMenu* edit = MainMenu1->addMenu(QStringLiteral("编辑[&E]"));
  N_SelectAll = item(edit, "N_SelectAll", QStringLiteral("全选[&A]"));
  N_Undo = item(edit, "N_Undo", QStringLiteral("撤消[&U]"));
  N_Cut = item(edit, "N_Cut", QStringLiteral("剪切[&X]"));
  N_Copy = item(edit, "N_Copy", QStringLiteral("复制[&C]"));
  N_Paste = item(edit, "N_Paste", QStringLiteral("粘贴[&P]"));
  N_Delete = item(edit, "N_Delete", QStringLiteral("删除[&D]"));

  auto bar = [this, layout](const char* name, std::initializer_list<QAction*> actions) {
    auto* b = new QToolBar(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(QString::fromLatin1(name));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    NameOverflowButton(b);
    for (QAction* a : actions) {
      b->addAction(a);
      // A tool button drops the caption's "..."; the reader hears it whole.
      if (QWidget* w = b->widgetForAction(a)) w->setAccessibleName(a->text());
    }
    // Not every command has a shortcut ("删除线", the alignments): Tab must
    // reach the buttons.
    ReachByTab(b);
    // Eight captioned buttons a row in the pad's narrowest width.
    NarrowToolButtons(b);
    layout->addWidget(b);
    return b;
  };
  ToolActionBar3 = bar("ToolActionBar3", {FileOpen1, Action1, EditCut1, EditCopy1, EditPaste1, EditSelectAll1,
                                          EditUndo1, EditDelete1});
  ToolActionBar1 = bar("ToolActionBar1",
                       {RichEditBold1, RichEditItalic1, RichEditUnderline1, RichEditStrikeOut1,
                        RichEditBullets1, RichEditAlignLeft1, RichEditAlignRight1, RichEditAlignCenter1});
  ToolActionBar2 = bar("ToolActionBar2", {SearchFind1, SearchFindNext1, SearchReplace1, SearchFindFirst1});

  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setStyleSheet(QString::fromLatin1(kListStyle));
  auto* row = new QHBoxLayout(Panel2);
  row->setContentsMargins(4, 2, 4, 2);
  ComboBox1 = new QComboBox(Panel2);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setToolTip(QStringLiteral("字体"));
  NameByCaption(ComboBox1, QStringLiteral("字体"));
  ComboBox1->setMinimumContentsLength(6);
  ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBox3 = new QComboBox(Panel2);
  ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
  NameByCaption(ComboBox3, QStringLiteral("颜色"));
  ComboBox2 = new QComboBox(Panel2);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->setEditable(true);
  ComboBox2->setInsertPolicy(QComboBox::NoInsert);
  // A typed size stays as typed: "3" is not completed to "36".
  ComboBox2->setCompleter(nullptr);
  for (const char* s :
       {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
    ComboBox2->addItem(QString::fromLatin1(s));
  NameByCaption(ComboBox2, QStringLiteral("字号"));
  // eventFilter checks each typed key of the size box and of the line height edit against
  // PadAcceptsKey.
  ComboBox2->lineEdit()->installEventFilter(this);
  Label_LineSpace = new QLabel(QStringLiteral("行高"), Panel2);
  // Read-only, so it changes by its arrows alone; ResetEditor replaces this starting text.
  Edt_LineSpace = new QLineEdit(QStringLiteral("0.75"), Panel2);
  Edt_LineSpace->setObjectName(QStringLiteral("Edt_LineSpace"));
  Edt_LineSpace->setReadOnly(true);
  Edt_LineSpace->setToolTip(QStringLiteral("行间距"));
  // Heard by the caption on screen; the hint keeps its own wording.
  Edt_LineSpace->setAccessibleName(Label_LineSpace->text());
  Edt_LineSpace->setMaximumWidth(48);
  Edt_LineSpace->installEventFilter(this);
  Label_LineSpace->setBuddy(Edt_LineSpace);
  SpinBtn_LineSpac = new QWidget(Panel2);
  SpinBtn_LineSpac->setObjectName(QStringLiteral("SpinBtn_LineSpac"));
  auto* spin = new QVBoxLayout(SpinBtn_LineSpac);
  spin->setContentsMargins(0, 0, 0, 0);
  spin->setSpacing(0);
  SpinBtn_Up = new QToolButton(SpinBtn_LineSpac);
  SpinBtn_Up->setArrowType(Qt::UpArrow);
  SpinBtn_Up->setAccessibleName(QStringLiteral("行高增大"));
  SpinBtn_Down = new QToolButton(SpinBtn_LineSpac);
  SpinBtn_Down->setArrowType(Qt::DownArrow);
  SpinBtn_Down->setAccessibleName(QStringLiteral("行高减小"));
  for (QToolButton* b : {SpinBtn_Up, SpinBtn_Down}) {
    b->setFixedSize(16, 10);
    spin->addWidget(b);
  }
  row->addWidget(ComboBox1, 2);
  row->addWidget(ComboBox3, 1);
  row->addWidget(ComboBox2, 1);
  row->addWidget(Label_LineSpace);
  row->addWidget(Edt_LineSpace);
  row->addWidget(SpinBtn_LineSpac);
  layout->addWidget(Panel2);

  // ScrollContent is not resized by the box: PlaceEditor sizes it and the editor inside it, and
  // ScrollCaretIntoView moves the view.
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setAccessibleName(QStringLiteral("ScrollBox1"));
  ScrollContent = new QWidget;
  RichEdit1 = new QTextEdit(ScrollContent);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setAccessibleName(QStringLiteral("RichEdit1"));
  RichEdit1->setAcceptRichText(true);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The sign's black face behind the LED colours.
  QPalette pal = RichEdit1->palette();
  pal.setColor(QPalette::Base, Qt::black);
  pal.setColor(QPalette::Text, kRed);
  RichEdit1->setPalette(pal);
  RichEdit1->document()->setDocumentMargin(1);
  ScrollBox1->setWidget(ScrollContent);
  // The box keeps its fixed size at the top left; the stretch below it takes any extra height.
  layout->addWidget(ScrollBox1, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addStretch(1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  P_Undo = PopupMenu1->addAction(QStringLiteral("撤消[&U]"));
  P_Delete = PopupMenu1->addAction(QStringLiteral("删除[&D]"));
  P_Cut = PopupMenu1->addAction(QStringLiteral("剪切"));
  P_Copy = PopupMenu1->addAction(QStringLiteral("复制"));
  P_Paste = PopupMenu1->addAction(QStringLiteral("粘贴"));
  P_SelectAll = PopupMenu1->addAction(QStringLiteral("全选[&A]"));
  connect(RichEdit1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(RichEdit1->mapToGlobal(at)); });

  // Every trigger of the action runs its command through GuardCommand with the pad's prompter.
  auto guarded = [this](QAction* a, auto f) {
    connect(a, &QAction::triggered, this, [this, f] { GuardCommand(prompter_, f); });
  };
  // Editing.
  for (QAction* a : {EditCut1, N_Cut, P_Cut})
    guarded(a, [this] {
      RichEdit1->cut();
      SetPasteItems();
    });
  for (QAction* a : {EditCopy1, N_Copy, P_Copy})
    guarded(a, [this] {
      RichEdit1->copy();
      SetPasteItems();
    });
  for (QAction* a : {EditPaste1, N_Paste, P_Paste}) guarded(a, [this] { RichEdit1->paste(); });
  for (QAction* a : {EditSelectAll1, N_SelectAll, P_SelectAll})
    guarded(a, [this] { RichEdit1->selectAll(); });
  // Removes the selection only; RichEdit1SelectionChange keeps these items disabled while nothing
  // is selected.
  for (QAction* a : {EditDelete1, N_Delete, P_Delete})
    guarded(a, [this] { RichEdit1->textCursor().removeSelectedText(); });
  guarded(EditUndo1, [this] { RichEdit1->undo(); });
  // Formatting. The check buttons run on a change of their mark, however
  // it changed: a click, a shortcut or a screen reader's toggle. The marks
  // the pad sets itself to show the format at the caret ask for nothing.
  auto marked = [this](QAction* a, auto f) {
    connect(a, &QAction::toggled, this, [this, f] {
      if (!showingFormat_) GuardCommand(prompter_, f);
    });
  };
  marked(RichEditBold1, [this] {
    QTextCharFormat f;
    f.setFontWeight(RichEditBold1->isChecked() ? QFont::Bold : QFont::Normal);
    MergeFormat(f);
  });
  marked(RichEditItalic1, [this] {
    QTextCharFormat f;
    f.setFontItalic(RichEditItalic1->isChecked());
    MergeFormat(f);
  });
  marked(RichEditUnderline1, [this] {
    QTextCharFormat f;
    f.setFontUnderline(RichEditUnderline1->isChecked());
    MergeFormat(f);
  });
  marked(RichEditStrikeOut1, [this] {
    QTextCharFormat f;
    f.setFontStrikeOut(RichEditStrikeOut1->isChecked());
    MergeFormat(f);
  });
  // An alignment un-pressed by the user is applied all the same, and shown
  // pressed again: the paragraph always has one.
  auto align = [this](Qt::Alignment a) {
    RichEdit1->setAlignment(a);
    RichEdit1SelectionChange();
  };
  marked(RichEditAlignLeft1, [align] { align(Qt::AlignLeft); });
  marked(RichEditAlignRight1, [align] { align(Qt::AlignRight); });
  marked(RichEditAlignCenter1, [align] { align(Qt::AlignHCenter); });
  // Search.
  guarded(SearchFind1, [this] { ShowFind(false); });
  guarded(SearchReplace1, [this] { ShowFind(true); });
  // With no remembered text, find-next and find-first open the find dialog instead.
  guarded(SearchFindNext1, [this] {
    if (findText_.isEmpty())
      ShowFind(false);
    else
      FindNext(findText_);
  });
  guarded(SearchFindFirst1, [this] {
    if (findText_.isEmpty())
      ShowFind(false);
    else
      FindFirst(findText_);
  });
  // Files.
  // Every command that replaces the text asks first about unsaved changes.
  guarded(N_New, [this] { NewWithConfirmation(); });
  guarded(N_Open, [this] { OpenWithConfirmation(); });
  // N_Open and FileOpen1 both ask first and then open, but only FileOpen1 recolours the text for
  // colour mode 1.
  guarded(FileOpen1, [this] { FileOpen1Accept(); });
  for (QAction* a : {N_Save, Action1}) guarded(a, [this] { SaveClick(); });
  // The menu's save-as suggests the screen's save name; the tool bar's suggests a fixed document
  // name.
  guarded(N_SaveAs, [this] { SaveAsClick(QString::fromStdString(PadSaveName(screenIndex_))); });
  guarded(FileSaveAs1, [this] { SaveAsClick(QStringLiteral("文档-1")); });
  guarded(N_Exit, [this] { ExitClick(); });

  // Any caret move or selection change refreshes the controls from the format at the caret.
  connect(RichEdit1, &QTextEdit::selectionChanged, this, [this] { RichEdit1SelectionChange(); });
  connect(RichEdit1, &QTextEdit::cursorPositionChanged, this, [this] { RichEdit1SelectionChange(); });
  // Mode 1 scrolls back to the left edge when the caret falls left of the view.
  connect(RichEdit1, &QTextEdit::textChanged, this, [this] {
    SetPasteItems();
    ScrollCaretIntoView(1);
  });
  RichEdit1->installEventFilter(this);
  // activated comes only from a user's pick, never from the setCurrentIndex calls
  // RichEdit1SelectionChange makes.
  connect(ComboBox1, &QComboBox::activated, this,
          [this] { GuardCommand(prompter_, [this] { ComboBox1Change(); }); });
  connect(ComboBox3, &QComboBox::activated, this,
          [this] { GuardCommand(prompter_, [this] { ComboBox3Change(); }); });
  connect(ComboBox2, &QComboBox::activated, this,
          [this] { GuardCommand(prompter_, [this] { ComboBox2Change(); }); });
  // A typed size applies on each edited keystroke; text set by code does not emit textEdited.
  connect(ComboBox2->lineEdit(), &QLineEdit::textEdited, this,
          [this] { GuardCommand(prompter_, [this] { ComboBox2Change(); }); });
  connect(SpinBtn_Up, &QToolButton::clicked, this, [this] { StepLineSpacing(+1); });
  connect(SpinBtn_Down, &QToolButton::clicked, this, [this] { StepLineSpacing(-1); });
  FillColourList();
}

// Refilled on each showing. Red is always item 0, which RichEdit1SelectionChange relies on, and
// colour mode 1 offers red alone.
void TFrm_Tablet::FillColourList() {
  ComboBox3->clear();
  ComboBox3->addItem(Swatch(kRed), QStringLiteral("红"));
  if (colourMode_ != 1) {
    ComboBox3->addItem(Swatch(kYellow), QStringLiteral("黄"));
    ComboBox3->addItem(Swatch(kGreen), QStringLiteral("绿"));
  }
  ComboBox3->setIconSize(QSize(22, 14));
}

// Merges into the selection, or into the format that typing will use when nothing is selected, and
// gives the focus back to the editor after a tool bar click.
void TFrm_Tablet::MergeFormat(const QTextCharFormat& f) {
  RichEdit1->mergeCurrentCharFormat(f);
  RichEdit1->setFocus();
}

// Paste is enabled when the clipboard holds text or HTML; no mime data disables it.
void TFrm_Tablet::SetPasteItems() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  const bool text = mime && (mime->hasText() || mime->hasHtml());
  for (QAction* a : {N_Paste, P_Paste, EditPaste1}) a->setEnabled(text);
}

// Returns the pad to a new document: face list, size 12, red, left alignment and the starting line
// height. The modified flag is cleared last, so these changes do not count as edits. DocumentName
// is left for the caller to set.
void TFrm_Tablet::ResetEditor() {
  SetPasteItems();
  ComboBox1->clear();
  QStringList families = QFontDatabase::families();
  // The LED face is a substitute, not an installed family; it is offered
  // by its own name all the same.
  if (!families.contains(kSongTiFamily)) families.prepend(kSongTiFamily);
  ComboBox1->addItems(families);
  // The empty last item is what RichEdit1SelectionChange shows for a mixed or unlisted face;
  // ComboBox1Change applies no face for it.
  ComboBox1->addItem(QString());
  int songTi = ComboBox1->findText(kSongTiFamily);
  ComboBox1->setCurrentIndex(songTi >= 0 ? songTi : std::min(1, ComboBox1->count() - 1));
  ComboBox2->setCurrentIndex(ComboBox2->findText(QStringLiteral("12")));
  ComboBox3->setCurrentIndex(0);

  RichEdit1->clear();
  QTextCharFormat f;
  f.setFontFamilies({ComboBox1->currentText()});
  f.setProperty(kCharsetProperty, 134);
  f.setFontPointSize(12);
  f.setForeground(kRed);
  RichEdit1->setCurrentCharFormat(f);
  RichEdit1->document()->setDefaultFont(LedFont(ComboBox1->currentText(), 12));
  RichEdit1->setAlignment(Qt::AlignLeft);
  spacing_ = kPadSpacingStart;
  Edt_LineSpace->setText(QString::fromStdString(PadSpacingText(spacing_)));
  // The starting value goes through PadSpacingByte under rule 5, the same path ApplyLineSpacing
  // takes.
  SetLineSpacing(RichEdit1, PadSpacingByte(spacing_), 5);
  RichEdit1->document()->setModified(false);
  TabletUntitled = true;
}

void TFrm_Tablet::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  SetPasteItems();
  RichEdit1->setFocus();
  // TabletCharset is taken from the caret's format on each showing; eventFilter then keeps typed
  // text to it.
  TabletCharset = RtfFormatOf(RichEdit1->currentCharFormat()).charset;
  FillColourList();
  RichEdit1SelectionChange();
}

// Example: an editor of 128 × 32 in a box client of 400 × 48 with a 1-pixel frame gives a box of
// 402 × 50 and content of 400 × 32. A narrow editor thus still leaves the content as wide as the
// box, and FitFormToEditor can move it within.
void TFrm_Tablet::PlaceEditor(int editorWidth, int editorHeight, int boxClientWidth, int boxClientHeight) {
  RichEdit1->setFixedSize(editorWidth, editorHeight);
  RichEdit1->move(0, 0);
  const int frame = 2 * ScrollBox1->frameWidth();
  ScrollBox1->setFixedSize(boxClientWidth + frame, boxClientHeight + frame);
  ScrollContent->resize(std::max(editorWidth, boxClientWidth), editorHeight);
}

// FitPadFormToEditor works out the pad's size, the editor's left offset and whether to centre,
// from the editor's size and the box's client width. The minimum size is cleared first so the
// resize can also shrink the pad, and the box is kept no wider than the pad.
void TFrm_Tablet::FitFormToEditor() {
  const int clientWidth = ScrollBox1->width() - 2 * ScrollBox1->frameWidth();
  const PadFormPlacement p = FitPadFormToEditor(RichEdit1->width(), RichEdit1->height(), clientWidth);
  setMinimumSize(0, 0);
  resize(p.formWidth, p.formHeight);
  ScrollBox1->setFixedWidth(std::min(ScrollBox1->width(), p.formWidth));
  RichEdit1->move(p.editorLeft, 0);
  if (p.centre) {
    if (QScreen* s = screen()) {
      const QRect area = s->availableGeometry();
      move(area.center().x() - p.formWidth / 2, area.center().y() - p.formHeight / 2);
    }
  }
}

void TFrm_Tablet::SetToolBarColour(const QColor& colour) {
  for (QToolBar* b : {ToolActionBar3, ToolActionBar1, ToolActionBar2}) {
    QPalette pal = b->palette();
    pal.setColor(QPalette::Window, colour);
    b->setPalette(pal);
    // Without autoFillBackground the bar would not paint the Window colour just set.
    b->setAutoFillBackground(true);
  }
}

void TFrm_Tablet::SetWordConverter(WordConverter converter) {
  converter_ = std::move(converter);
}

void TFrm_Tablet::SetDocumentName(const QString& name) {
  DocumentName = name;
  // Only the file name part goes into the title, so a full path shows as its last component.
  setWindowTitle(QFileInfo(name).fileName() + QStringLiteral(" - ") + kCaption);
  setAccessibleName(windowTitle());
}

void TFrm_Tablet::RichEdit1SelectionChange() {
  const QTextCursor c = RichEdit1->textCursor();
  const RtfCharFormat f = RtfFormatOf(RichEdit1->currentCharFormat());
  // A format that changes inside the selection shows as no choice.
  bool mixedFace = false, mixedColour = false, mixedSize = false;
  if (c.hasSelection()) {
    QTextCursor probe(RichEdit1->document());
    // The format at position pos is that of the character before it, so start+1 to end covers each
    // selected character once. The walk stops once face, colour and size are all mixed.
    for (int pos = c.selectionStart() + 1; pos <= c.selectionEnd(); ++pos) {
      probe.setPosition(pos);
      const RtfCharFormat g = RtfFormatOf(probe.charFormat());
      mixedFace |= g.face != f.face;
      mixedColour |= !(g.colour == f.colour);
      mixedSize |= g.halfPoints != f.halfPoints;
      if (mixedFace && mixedColour && mixedSize) break;
    }
  }
  // The blockers keep the three lists' change signals quiet while they are set.
  const QSignalBlocker b1(ComboBox1), b2(ComboBox2), b3(ComboBox3);
  const int face = mixedFace ? -1 : ComboBox1->findText(FromUtf8(f.face));
  // A mixed face, or one not in the list, shows the empty last item.
  ComboBox1->setCurrentIndex(face >= 0 ? face : ComboBox1->count() - 1);
  if (!mixedSize) {
    const QString size = QString::number(f.Points());
    const int i = ComboBox2->findText(size);
    if (i >= 0)
      ComboBox2->setCurrentIndex(i);
    else
      ComboBox2->setEditText(size);
  }
  if (mixedColour) {
    ComboBox3->setCurrentIndex(-1);
  } else if (!f.colour.automatic) {
    const QColor col(f.colour.red, f.colour.green, f.colour.blue);
    // Yellow and green are found by text, which gives -1, no item, on a red-only list. -2 marks
    // any other colour and leaves the list as it was, as an automatic colour does.
    const int i = col == kRed      ? 0
                  : col == kYellow ? ComboBox3->findText(QStringLiteral("黄"))
                  : col == kGreen  ? ComboBox3->findText(QStringLiteral("绿"))
                                   : -2;
    if (i != -2) ComboBox3->setCurrentIndex(i);
  }
  const bool selected = c.hasSelection();
  for (QAction* a : {EditCut1, EditCopy1, EditDelete1, N_Cut, N_Copy, N_Delete, P_Cut, P_Copy, P_Delete})
    a->setEnabled(selected);
  // showingFormat_ is true only until the function returns, so the marks set below run no
  // commands.
  const QScopedValueRollback<bool> showing(showingFormat_, true);
  RichEditBold1->setChecked(f.bold);
  RichEditItalic1->setChecked(f.italic);
  RichEditUnderline1->setChecked(f.underline);
  RichEditStrikeOut1->setChecked(f.strikeOut);
  const RtfAlign align = AlignOf(c.blockFormat().alignment());
  RichEditAlignLeft1->setChecked(align == RtfAlign::Left);
  RichEditAlignRight1->setChecked(align == RtfAlign::Right);
  RichEditAlignCenter1->setChecked(align == RtfAlign::Centre);
  RtfParagraph p;
  SpacingOf(c.blockFormat(), p);
  // Rule 5 carries its value as is. Rules 1 and 2 show 30 and 40, the values 150 % and 200 % give
  // under rule 5, and any other rule shows 20, which is 100 %. Example: a 150 % block shows 30.
  const int tw = p.lineRule == 5 ? p.lineValue : p.lineRule == 1 ? 30 : p.lineRule == 2 ? 40 : 20;
  spacing_ = std::clamp(tw, 0, kPadSpacingCeiling);
  Edt_LineSpace->setText(QString::fromStdString(PadSpacingText(spacing_)));
}

void TFrm_Tablet::ScrollCaretIntoView(int mode) {
  RichEdit1->ensureCursorVisible();
  // The editor is as wide as the area; the scroll box shows the part of it
  // that holds the caret.
  const QRect caret = RichEdit1->cursorRect();
  const QPoint at = RichEdit1->viewport()->mapTo(ScrollContent, caret.topLeft());
  QScrollBar* h = ScrollBox1->horizontalScrollBar();
  const int visible = ScrollBox1->viewport()->width();
  // Example: with the view 300 wide at 0 and the caret at x 350, the bar moves to 50. Mode 1,
  // after a text change, jumps to 0 when the caret is left of the view; mode 2, for arrow keys,
  // stops at the caret.
  if (at.x() > h->value() + visible)
    h->setValue(at.x() - visible);
  else if (at.x() < h->value())
    h->setValue(mode == 1 ? 0 : at.x());
  QScrollBar* v = ScrollBox1->verticalScrollBar();
  const int bottom = at.y() + caret.height();
  // Vertically the view only ever scrolls down, far enough to show the caret's bottom.
  if (bottom > v->value() + ScrollBox1->viewport()->height())
    v->setValue(bottom - ScrollBox1->viewport()->height());
}

void TFrm_Tablet::StepLineSpacing(int delta) {
  spacing_ = delta > 0 ? PadSpacingUp(spacing_) : PadSpacingDown(spacing_);
  Edt_LineSpace->setText(QString::fromStdString(PadSpacingText(spacing_)));
  ApplyLineSpacing();
}

void TFrm_Tablet::ApplyLineSpacing() {
  // The edit's text is parsed back; a negative result means nothing to apply.
  const int tw = PadSpacingOfText(ToUtf8(Edt_LineSpace->text()));
  if (tw < 0) return;
  SetLineSpacing(RichEdit1, PadSpacingByte(tw), 5);
}

void TFrm_Tablet::ComboBox1Change() {
  const QString face = ComboBox1->currentText();
  if (!face.isEmpty()) {
    QTextCharFormat f;
    f.setFontFamilies({face});
    f.setProperty(kCharsetProperty, TabletCharset);
    RichEdit1->mergeCurrentCharFormat(f);
  }
  // Read back either way, including for the empty item, so the next typed text keeps the charset
  // just applied.
  TabletCharset = RtfFormatOf(RichEdit1->currentCharFormat()).charset;
  RichEdit1->setFocus();
}

void TFrm_Tablet::ComboBox2Change() {
  // PadSizeText normalises the typed size and the box shows the result; an empty result applies
  // nothing. setEditText emits no textEdited, so this handler does not call itself.
  const std::string text = PadSizeText(ToUtf8(ComboBox2->currentText()));
  if (FromUtf8(text) != ComboBox2->currentText()) ComboBox2->setEditText(FromUtf8(text));
  if (text.empty()) return;
  QTextCharFormat f;
  f.setFontPointSize(std::stoi(text));
  RichEdit1->mergeCurrentCharFormat(f);
}

void TFrm_Tablet::ComboBox3Change() {
  const QString item = ComboBox3->currentText();
  QTextCharFormat f;
  // Any text but yellow or green, including no item at all, gives red.
  f.setForeground(item == QStringLiteral("黄") ? kYellow : item == QStringLiteral("绿") ? kGreen : kRed);
  MergeFormat(f);
}

bool TFrm_Tablet::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (o == ComboBox2->lineEdit() || o == Edt_LineSpace) {
      const QString t = k->text();
      // Keys that type nothing (arrows, Tab, Escape, shortcuts) pass; only
      // typed characters are checked.
      const bool typing = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return ||
                          k->key() == Qt::Key_Enter || (!t.isEmpty() && t.at(0).isPrint());
      const bool control = !typing || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
      if (!control) {
        // PadAcceptsKey is given 8 for Backspace, 13 for Return and Enter, and the character's
        // code otherwise.
        const char32_t key = k->key() == Qt::Key_Backspace                               ? 8
                             : (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) ? 13
                                                                                         : t.at(0).unicode();
        if (!PadAcceptsKey(key)) {
          // A refused key in the size box resets it to 12 and applies that size. In both edits the
          // key is swallowed.
          if (o == ComboBox2->lineEdit()) {
            ComboBox2->setEditText(QStringLiteral("12"));
            GuardCommand(prompter_, [this] { ComboBox2Change(); });
          }
          return true;
        }
      }
    } else if (o == RichEdit1 && (k->modifiers() & Qt::ControlModifier) &&
               (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)) {
      // Tab is a character of the text; Ctrl+Tab leaves the editor for the
      // format controls, as in other rich-text editors.
      const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
      focusNextPrevChild(!back);
      return true;
    } else if (o == RichEdit1) {
      // Typed text keeps the charset the pad took last.
      if (RtfFormatOf(RichEdit1->currentCharFormat()).charset != TabletCharset) {
        // The merge comes before the editor sees the key, so the character typed takes this
        // charset.
        QTextCharFormat f;
        f.setProperty(kCharsetProperty, TabletCharset);
        RichEdit1->mergeCurrentCharFormat(f);
      }
      const int key = k->key();
      if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // The zero-delay timer runs after the editor has moved the caret for this key.
        QTimer::singleShot(0, this, [this] { ScrollCaretIntoView(2); });
      }
    }
  }
  return QDialog::eventFilter(o, e);
}

std::string TFrm_Tablet::DocumentsFolder() const {
  // The dialogs start there, so it is made when it is missing.
  return folder_.EnsureFolder(WorkFiles::kDocumentsFolder).string();
}

std::string TFrm_Tablet::AskSaveName(const std::string& title, const QString& suggested) {
  FileDialogRequest r;
  r.title = title;
  r.folder = DocumentsFolder();
  r.fileName = ToUtf8(suggested);
  r.filters = {"RTF格式(*.rtf)"};
  std::string chosen = prompter_.SaveFile(r);
  // The default extension.
  if (!chosen.empty() && fs::path(chosen).extension().empty()) {
    // Example: "notes" becomes "notes.rtf"; a name with any extension, even ".txt", is kept as
    // chosen.
    chosen += ".rtf";
    // The dialog asked about the name as typed, not about this one.
    std::error_code ec;
    if (fs::exists(chosen, ec) &&
        !prompter_.ConfirmOkCancel("提示", "文件 \"" + chosen + "\" 已存在，是否覆盖？"))
      return {};
  }
  return chosen;
}

void TFrm_Tablet::WriteDocument(const QString& path) {
  const fs::path p(ToUtf8(path));
  const std::string rtf = WriteRtf(PadToRtf(*RichEdit1->document()));
  // A bare file name, with no folder part, is written to the program folder.
  WorkFolder(p.parent_path().empty() ? folder_.Dir() : p.parent_path())
      .WriteWhole(p.filename().string(), rtf);
}

QString TFrm_Tablet::OpenChosen(const std::string& chosen) {
  if (chosen.empty()) return {};
  std::string path = chosen;
  std::string ext = fs::path(chosen).extension().string();
  // Compared in lower case, so ".DOCX" converts too.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".doc" || ext == ".docx") {
    // The office suite takes seconds: the pad repaints and shows the busy
    // cursor meanwhile, disabled so that nothing pressed starts a second open.
    WordConverter converter = converter_;
    converter.SetWaiter(HandleEventsFor);
    std::string rtf;
    bool converted = false;
    {
      // Busy's destructor restores the cursor, the enabling and converting_, however the block is
      // left.
      struct Busy {
        TFrm_Tablet& pad;
        explicit Busy(TFrm_Tablet& p) : pad(p) {
          pad.converting_ = true;
          pad.setEnabled(false);
          QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~Busy() {
          QApplication::restoreOverrideCursor();
          pad.setEnabled(true);
          pad.converting_ = false;
        }
      } busy(*this);
      converted = ConvertDocToRtf(prompter_, chosen, rtf, converter);
    }
    if (!converted) return {};
    // The converted RTF replaces the chosen file: the pad loads and names it and later saves to
    // it, not to the Word file.
    path = rtf;
  }
  // Text and RTF files both go through ReadRichText.
  LoadDocument(FromUtf8(path));
  return FromUtf8(path);
}

void TFrm_Tablet::LoadDocument(const QString& fileName) {
  const fs::path p(ToUtf8(fileName));
  // Read from the file's own folder. TabletSaveName then points saves back at the file, and the
  // modified flag is cleared last so loading does not count as an edit.
  const Bytes data = WorkFolder(p.parent_path()).ReadAll(p.filename().string());
  const RtfDocument doc =
      ReadRichText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  RtfToPad(doc, *RichEdit1->document());
  SetDocumentName(fileName);
  TabletSaveName = fileName;
  TabletUntitled = false;
  RichEdit1->setFocus();
  RichEdit1SelectionChange();
  RichEdit1->document()->setModified(false);
}

namespace {
FileDialogRequest OpenRequest(const std::string& folder, const char* title) {
  FileDialogRequest r;
  r.title = title;
  r.folder = folder;
  // The open dialog offers text, RTF and Word files from the documents folder.
  r.filters = {"文本文档(*.txt)", "RTF格式(*.rtf)", "Word文档(*.doc *.docx)"};
  return r;
}
}  // namespace

void TFrm_Tablet::FileOpen1Accept() {
  if (!ConfirmSaveChanges()) return;
  if (OpenChosen(prompter_.OpenFile(OpenRequest(DocumentsFolder(), "打开"))).isEmpty()) return;
  // Colour mode 1 turns all text red and marks the document modified, since it now differs from
  // the file.
  if (colourMode_ == 1) {
    // A one-colour sign shows only red.
    QTextCursor all(RichEdit1->document());
    all.select(QTextCursor::Document);
    QTextCharFormat red;
    red.setForeground(kRed);
    all.mergeCharFormat(red);
    RichEdit1->document()->setModified(true);
  }
}

void TFrm_Tablet::SaveClick() {
  // A named document is written back to DocumentName without a dialog; an untitled one goes to
  // save-as with the screen's save name.
  if (DocumentName != kUntitled) {
    WriteDocument(DocumentName);
    RichEdit1->document()->setModified(false);
  } else {
    SaveAsClick(QString::fromStdString(PadSaveName(screenIndex_)));
  }
}

bool TFrm_Tablet::SaveAsClick(const QString& suggested) {
  // Only the chosen file is written: the document's old file stays as it was.
  const std::string chosen = AskSaveName("另存为", suggested);
  if (chosen.empty()) return false;
  WriteDocument(FromUtf8(chosen));
  SetDocumentName(FromUtf8(chosen));
  // The save question now writes there too.
  TabletSaveName = FromUtf8(chosen);
  TabletUntitled = false;
  RichEdit1->document()->setModified(false);
  return true;
}

void TFrm_Tablet::ExitClick() {
  close();
}

bool TFrm_Tablet::FormCloseQuery() {
  // The save here always shows the save dialog, suggesting TabletSaveName. Cancelling it returns
  // false to MayCloseOnUnsaved.
  return MayCloseOnUnsaved(prompter_, RichEdit1->document()->isModified(), [this] {
    const std::string chosen = AskSaveName("保存", TabletSaveName);
    if (chosen.empty()) return false;
    WriteDocument(FromUtf8(chosen));
    RichEdit1->document()->setModified(false);
    return true;
  });
}

void TFrm_Tablet::reject() {
  // Closed under a conversion, the pad would be gone when its text arrives.
  if (converting_) return;
  bool close = false;
  // A save that fails keeps the pad open with its text.
  GuardCommand(prompter_, [&] { close = FormCloseQuery(); });
  if (close) {
    // The find dialog, a child of the pad, is closed with it.
    if (findDialog_) findDialog_->close();
    QDialog::reject();
  }
}

bool TFrm_Tablet::ConfirmSaveChanges() {
  // Returns true when the command may go on: nothing modified, No, or a finished save. Cancel on
  // the question or on the save dialog returns false.
  if (!RichEdit1->document()->isModified()) return true;
  const MsgAnswer a = AskSaveChanges(prompter_);
  if (a == MsgAnswer::Cancel) return false;
  // On No the text stays as it is until the command replaces it: an open
  // whose dialog is then cancelled keeps the text, and it is still unsaved.
  if (a != MsgAnswer::Yes) return true;
  if (TabletUntitled) {
    const std::string chosen = AskSaveName("保存", TabletSaveName);
    if (chosen.empty()) return false;
    WriteDocument(FromUtf8(chosen));
    // When the chosen name holds the current numbered document name, the number moves on to the
    // next.
    if (FromUtf8(chosen).contains(QStringLiteral("文档-") + QString::number(TabletDocNumber)))
      ++TabletDocNumber;
    // The text is that file's now, should the command not replace it.
    SetDocumentName(FromUtf8(chosen));
    TabletSaveName = FromUtf8(chosen);
    TabletUntitled = false;
  } else {
    // A titled document is written to TabletSaveName without asking.
    WriteDocument(TabletSaveName);
  }
  RichEdit1->document()->setModified(false);
  return true;
}

void TFrm_Tablet::NewWithConfirmation() {
  if (!ConfirmSaveChanges()) return;
  // Set before ResetEditor, which leaves the name alone; the save name goes back to the screen's.
  SetDocumentName(kUntitled);
  ResetEditor();
  TabletSaveName = QString::fromStdString(PadSaveName(screenIndex_));
}

void TFrm_Tablet::OpenWithConfirmation() {
  if (!ConfirmSaveChanges()) return;
  OpenChosen(prompter_.OpenFile(OpenRequest(DocumentsFolder(), "打开")));
}

void TFrm_Tablet::ShowFind(bool replace) {
  // One find dialog at a time: the old one closes and so deletes itself.
  if (findDialog_) findDialog_->close();
  auto* d = new PadFindDialog(this, prompter_, replace);
  d->setAttribute(Qt::WA_DeleteOnClose);
  d->FindEdit->setText(findText_);
  findDialog_ = d;
  // The old dialog is deleted later, when findDialog_ already holds the new one; the check stops
  // its destroyed signal from clearing that new pointer.
  connect(d, &QObject::destroyed, this, [this, d] {
    if (findDialog_ == d) findDialog_ = nullptr;
  });
  d->show();
}

bool TFrm_Tablet::Find(const QString& text, bool fromStart, bool report) {
  // Remembered even when empty, which makes find-next open the dialog again.
  findText_ = text;
  if (text.isEmpty()) return false;
  QTextCursor from = RichEdit1->textCursor();
  if (fromStart) from.movePosition(QTextCursor::Start);
  // Starts at the selection's end, so a match already selected is passed over. fromStart moves a
  // copy to the start, whose end is then 0. The search stops at the end of the text without
  // wrapping, and with no flags it ignores case.
  const QTextCursor found = RichEdit1->document()->find(text, from.selectionEnd());
  if (found.isNull()) {
    if (report) prompter_.Inform(ToUtf8(kCaption), "找不到\"" + ToUtf8(text) + "\"");
    return false;
  }
  RichEdit1->setTextCursor(found);
  return true;
}

bool TFrm_Tablet::FindNext(const QString& text) {
  return Find(text, false, true);
}

bool TFrm_Tablet::FindFirst(const QString& text) {
  // The caret itself moves to the start too, so after a failed search it stays there.
  QTextCursor c = RichEdit1->textCursor();
  c.movePosition(QTextCursor::Start);
  RichEdit1->setTextCursor(c);
  return Find(text, true, true);
}

bool TFrm_Tablet::ReplaceNext(const QString& text, const QString& with) {
  QTextCursor c = RichEdit1->textCursor();
  // Replaces only a selection that is exactly the text, as a previous find leaves it, then finds
  // the next match.
  if (c.hasSelection() && c.selectedText() == text) {
    c.insertText(with);
    RichEdit1->setTextCursor(c);
  }
  return Find(text, false, true);
}

int TFrm_Tablet::ReplaceAll(const QString& text, const QString& with) {
  findText_ = text;
  if (text.isEmpty()) return 0;
  int count = 0;
  QTextCursor edit(RichEdit1->document());
  // One edit block makes the whole replacement a single undo step.
  edit.beginEditBlock();
  QTextCursor at = RichEdit1->document()->find(text, 0);
  while (!at.isNull()) {
    at.insertText(with);
    ++count;
    // Resumes after the inserted text, so a replacement that holds the text, as "a" by "aa", is
    // not matched again.
    at = RichEdit1->document()->find(text, at.position());
  }
  edit.endEditBlock();
  if (count == 0) prompter_.Inform(ToUtf8(kCaption), "找不到\"" + ToUtf8(text) + "\"");
  return count;
}
