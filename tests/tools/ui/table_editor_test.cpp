// The table editor window, its properties dialog and the colour lists, driven
// as a user drives them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <cstring>
#include <filesystem>

#include "platform/gbk.h"
#include "support/small_disk.h"
#include "support/temp_program_folder.h"
#include "support/ui/user_input.h"
#include "tools/render/table_renderer.h"
#include "tools/table_file.h"
#include "tools/ui/table_grid_model.h"
#include "tools/ui/tcolor_combo_box.h"
#include "tools/ui/tfrm_cell_edit.h"
#include "tools/ui/tfrm_para.h"

namespace {

QString AccessibleName(QObject* o) {
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(o);
  if (!i) return {};
  // A list box reads out its value as its name on this platform; its caption
  // comes through the label it is labelled by.
  if (qobject_cast<QComboBox*>(o)) {
    for (const auto& [label, relation] : i->relations(QAccessible::Label))
      if (label) return label->text(QAccessible::Name);
    return {};
  }
  return i->text(QAccessible::Name);
}

QStringList Items(const QComboBox& c) {
  QStringList l;
  for (int i = 0; i < c.count(); ++i) l << c.itemText(i);
  return l;
}

class TableEditorWindow : public TempProgramFolderTest {
 protected:
  void Select(TFrm_CellEdit& e, int row, int col, int bottom = -1, int right = -1) {
    e.EasyGrid1->setCurrentIndex(e.GridModel->index(row, col));
    if (bottom >= 0) {
      e.EasyGrid1->selectionModel()->select(
          QItemSelection(e.GridModel->index(row, col), e.GridModel->index(bottom, right)),
          QItemSelectionModel::ClearAndSelect);
    }
  }
  static void Trigger(TFrm_CellEdit& e, QAction* a) {
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
  }
  // A tool button pressed by keys: Ctrl+Tab out of the grid, Tab to it,
  // Space; then back into the grid, as a click there would.
  static void PressButton(TFrm_CellEdit& e, QToolBar* bar, QAction* a) {
    e.EasyGrid1->setFocus();
    PressKey(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(TabTo(bar->widgetForAction(a))) << a->objectName().toStdString();
    PressKey(Qt::Key_Space);
    e.EasyGrid1->setFocus();
  }
  // The properties dialog by keys: `edit` overtyped with `text` (when
  // given), then Enter for "确定".
  void SetProperty(TFrm_CellEdit& e, QLineEdit* TFrmPara::*edit, const QString& text) {
    bool shown = false;
    WhenOpen<TFrmPara>([&](TFrmPara* d) {
      shown = true;
      Activate(d);
      if (edit) {
        (d->*edit)->setFocus();
        (d->*edit)->selectAll();
        TypeKeys(text);
      }
      PressKey(Qt::Key_Return);
      if (d->isVisible()) {
        ADD_FAILURE() << "Enter did not close the dialog";
        d->reject();
      }
    });
    PressButton(e, e.ToolBar1, e.ToolButton3);
    EXPECT_TRUE(shown);
    Activate(&e);
  }
  // Types `text` into the current cell and presses Enter.
  static void TypeCell(TFrm_CellEdit& e, const QString& text) {
    e.EasyGrid1->setFocus();
    TypeKeys(text.left(1));
    QLineEdit* editor = e.EasyGrid1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    TypeKeys(text.mid(1));
    PressKey(Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits on a queued call
  }
};

}  // namespace

TEST(ColorComboBox, ItemsFollowTheColourModelWithoutUserSignals) {
  TColorComboBox box;
  int user = 0;
  QObject::connect(&box, &QComboBox::activated, [&user] { ++user; });
  EXPECT_EQ(Items(box), (QStringList{"黑色", "红色"}));
  box.setCurrentIndex(1);
  box.SetColorModel(2);
  EXPECT_EQ(Items(box), (QStringList{"黑色", "红色", "绿色", "黄色"}));
  box.setCurrentIndex(3);
  box.SetColorModel(2);  // the same model: nothing changes
  EXPECT_EQ(box.count(), 4);
  EXPECT_EQ(box.currentIndex(), 3);
  box.SetColorModel(1);
  EXPECT_EQ(Items(box), (QStringList{"黑色", "红色"}));
  EXPECT_EQ(user, 0);

  // The closed box shows the swatch of its item, inset from the field.
  box.setCurrentIndex(1);
  box.resize(120, 24);
  const QImage shot = box.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(shot.width() / 3, shot.height() / 2)), QColor(255, 0, 0));
  EXPECT_EQ(TColorComboBox::SwatchColour("绿色"), QColor(0, 255, 0));
  EXPECT_EQ(TColorComboBox::SwatchColour("other"), QColor(0, 0, 0));
}

TEST_F(TableEditorWindow, NewTableIsFittedAndEveryControlIsNamed) {
  TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
  EXPECT_EQ(e.GridModel->columnCount(), 5);
  EXPECT_EQ(e.GridModel->rowCount(), 7);
  EXPECT_EQ(e.Edt_Width->text(), "62");
  EXPECT_EQ(e.Edt_Height->text(), "20");
  EXPECT_EQ(e.GridModel->index(0, 1).data().toString(), "A");
  EXPECT_EQ(e.GridModel->index(2, 0).data().toString(), "2");
  EXPECT_FALSE(e.GridModel->flags(e.GridModel->index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_EQ(e.ColorComb_backdropColor->currentIndex(), 0);
  EXPECT_EQ(e.ColorComb_FontColor->currentIndex(), 1);
  EXPECT_EQ(AccessibleName(&e), "表格");
  EXPECT_EQ(AccessibleName(e.ToolBar1->widgetForAction(e.ToolBtnPrior)), "上一页");
  EXPECT_EQ(AccessibleName(e.ToolBar1->widgetForAction(e.ToolBtnNext)), "下一页");
  EXPECT_EQ(AccessibleName(e.ColorComb_FontColor), " 文字");
  EXPECT_EQ(AccessibleName(e.Comb_FontSize), "字号");
  for (QWidget* w : e.findChildren<QWidget*>()) {
    if (qobject_cast<QToolButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QTableView*>(w)) {
      EXPECT_FALSE(AccessibleName(w).isEmpty()) << w->objectName().toStdString();
    }
  }

  e.SetPageGeometry(256, 128, {4, 0, 6, 0}, 1);
  EXPECT_EQ(e.Edt_Width->text(), "60");  // (256 - 4 - 6 - 5) div 4

  // A 16-row area opens with one data row.
  TFrm_CellEdit low(1, 256, 256, 16, folder_, prompter_);
  EXPECT_EQ(low.GridModel->rowCount(), 2);
  EXPECT_EQ(low.Edt_Height->text(), "14");
}

TEST_F(TableEditorWindow, TypingPastingAndFormattingWriteTheCells) {
  TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
  e.show();
  Select(e, 1, 1);
  Type(e.EasyGrid1, "x");
  QWidget* editor = e.EasyGrid1->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  Type(editor, "y");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  QApplication::processEvents();  // the delegate commits on a queued call
  EXPECT_EQ(e.Document().Cell(1, 1).foreText, "xy");
  // Escape in the grid keeps the window (and the unsaved table) open.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(e.EasyGrid1, &escape);
  EXPECT_TRUE(e.isVisible());

  QGuiApplication::clipboard()->setText("a\tb\r\nc\td");
  Select(e, 2, 2);
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(e.EasyGrid1, &paste);
  EXPECT_EQ(e.Document().Cell(2, 2).foreText, "a");
  EXPECT_EQ(e.Document().Cell(3, 2).foreText, "b");
  EXPECT_EQ(e.Document().Cell(2, 3).foreText, "c");
  EXPECT_EQ(e.Document().Cell(3, 3).foreText, "d");

  Select(e, 2, 2, 3, 3);
  Trigger(e, e.ToolButtonBold);
  Trigger(e, e.TBAlgain);
  ASSERT_TRUE(Choose(e.ColorComb_FontColor, "黑色"));
  ASSERT_TRUE(Choose(e.ColorComb_backdropColor, "红色"));
  e.Comb_FontSize->setCurrentText("1x");
  e.Comb_FontSizeChange();
  for (int c = 2; c <= 3; ++c) {
    for (int r = 2; r <= 3; ++r) {
      const TableCell& cell = e.Document().Cell(c, r);
      EXPECT_EQ(cell.FontStyle(), 1);
      EXPECT_EQ(cell.Alignment(), taLeft);
      EXPECT_EQ(cell.FontColor(), kTableBlack);
      EXPECT_EQ(cell.Background(), kTableRed);
      EXPECT_EQ(cell.FontSize(), 12);
    }
  }
  EXPECT_EQ(e.Comb_FontSize->currentText(), "12");
  // The cell's settings show when it is selected.
  Select(e, 1, 1);
  EXPECT_FALSE(e.ToolButtonBold->isChecked());
  EXPECT_EQ(e.ColorComb_FontColor->currentIndex(), 1);
  Select(e, 3, 3);
  EXPECT_TRUE(e.ToolButtonBold->isChecked());
  EXPECT_TRUE(e.TBAlgain->isChecked());
  EXPECT_EQ(e.ColorComb_backdropColor->currentIndex(), 1);

  // Row height arrows: down stops at 10 but still applies it.
  Select(e, 1, 1, 2, 1);
  e.Edt_Height->setText("10");
  e.SpinButton1Down->click();
  EXPECT_EQ(e.Edt_Height->text(), "10");
  EXPECT_EQ(e.Document().RowHeight(1), 10);
  EXPECT_EQ(e.Document().RowHeight(2), 10);
  e.SpinButton2Up->click();
  EXPECT_EQ(e.Document().ColWidth(1), 63);

  // Merging shows as a span; deleting asks first.
  Select(e, 1, 1, 1, 2);
  Trigger(e, e.TBMerger);
  EXPECT_EQ(e.EasyGrid1->columnSpan(1, 1), 2);
  prompter_.Answer(MsgAnswer::Cancel);
  Select(e, 1, 3);
  Trigger(e, e.ToolButton26);
  EXPECT_EQ(e.Document().ColCount(), 5);
  prompter_.Answer(MsgAnswer::Ok);
  Trigger(e, e.ToolButton26);
  EXPECT_EQ(e.Document().ColCount(), 4);
  EXPECT_EQ(e.Document().ColWidth(1), 84);  // refitted: (256 - 4) div 3
  ASSERT_GE(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[0].text, "你确定要删除一列数据");
}

// A screen reader presses a check button through its "Toggle" action.
TEST_F(TableEditorWindow, CheckButtonsRunTheirCommandsThroughTheAccessibleToggle) {
  TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
  e.show();
  auto toggle = [](QToolBar* bar, QAction* a) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(bar->widgetForAction(a));
    ASSERT_TRUE(i && i->actionInterface()) << a->objectName().toStdString();
    ASSERT_TRUE(i->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    i->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  };
  auto cells = [&](auto check) {
    for (int c = 2; c <= 3; ++c)
      for (int r = 2; r <= 3; ++r) check(e.Document().Cell(c, r));
  };
  Select(e, 2, 2, 3, 3);
  toggle(e.ToolBar3, e.ToolButtonBold);
  toggle(e.ToolBar3, e.ToolButtonItalic);
  toggle(e.ToolBar3, e.TBright);
  cells([](const TableCell& c) {
    EXPECT_EQ(c.FontStyle(), 3);
    EXPECT_EQ(c.Alignment(), taRight);
  });
  toggle(e.ToolBar3, e.ToolButtonBold);
  cells([](const TableCell& c) { EXPECT_EQ(c.FontStyle(), 2); });
  EXPECT_FALSE(e.ToolButtonBold->isChecked());

  // Moving the current cell inside the selection shows that cell's
  // alignment and changes none; a click on the pressed button still aligns
  // every selected cell.
  e.Document().Cell(3, 3).SetAlignment(taCenter);
  e.EasyGrid1->selectionModel()->setCurrentIndex(e.GridModel->index(3, 3), QItemSelectionModel::NoUpdate);
  EXPECT_TRUE(e.TBcenter->isChecked());
  EXPECT_EQ(e.Document().Cell(2, 2).Alignment(), taRight);
  e.Document().Cell(2, 2).SetAlignment(taLeft);
  Trigger(e, e.TBcenter);
  cells([](const TableCell& c) { EXPECT_EQ(c.Alignment(), taCenter); });

  toggle(e.ToolBar1, e.ToolButton1);
  EXPECT_TRUE(e.PreviewOn());
  EXPECT_TRUE(e.Panel1->isVisibleTo(&e));
  EXPECT_EQ(AccessibleName(e.StatusPanels[1]), "第1页");
  toggle(e.ToolBar1, e.ToolButton1);
  EXPECT_FALSE(e.PreviewOn());
  EXPECT_FALSE(e.ToolButton1->isChecked());
  EXPECT_TRUE(e.Panel2->isVisibleTo(&e));
}

TEST_F(TableEditorWindow, SaveNamesTheFileAndOpensItAgainUnchanged) {
  TFrm_CellEdit e(3, 256, 256, 128, folder_, prompter_);
  e.Document().Cell(1, 1).foreText = "T";
  prompter_.ChooseFile((Dir() / "Documents" / "table").string());
  std::filesystem::create_directories(Dir() / "Documents");
  Trigger(e, e.TBSave);
  ASSERT_EQ(prompter_.Dialogs().size(), 1u);
  EXPECT_EQ(prompter_.Dialogs()[0].fileName, "表格3-1.bls");
  EXPECT_EQ(prompter_.Dialogs()[0].filters, (std::vector<std::string>{"Dravik Cell(*.bls)"}));
  ASSERT_TRUE(FileExists("Documents/table.bls"));

  TFrm_CellEdit f(3, 256, 256, 128, folder_, prompter_);
  prompter_.ChooseFile((Dir() / "Documents" / "table.bls").string());
  Trigger(f, f.TBOpen);
  EXPECT_EQ(f.GridModel->index(1, 1).data().toString(), "T");
  prompter_.ChooseFile((Dir() / "Documents" / "Again.BLS").string());
  Trigger(f, f.TBSave);
  EXPECT_EQ(ReadFile("Documents/Again.BLS"), ReadFile("Documents/table.bls"));

  // A file that is no table is refused with the box; the grid keeps its table.
  WriteFile("Documents/bad.bls", std::string("not a table"));
  prompter_.ChooseFile((Dir() / "Documents" / "bad.bls").string());
  prompter_.Clear();
  Trigger(f, f.TBOpen);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_NE(prompter_.Messages()[0].text.find("该文件不是一个合法的报表文件。"), std::string::npos);
  EXPECT_EQ(f.GridModel->index(1, 1).data().toString(), "T");
}

TEST_F(TableEditorWindow, PreviewPagesStayInRangeAndMatchTheConversion) {
  TFrm_CellEdit e(1, 128, 128, 32, folder_, prompter_);
  // Six data columns of 61 pixels: three column bands on a 128-wide page.
  Select(e, 1, 2);
  e.TBColRowClick(1);
  e.TBColRowClick(1);
  e.TBColRowClick(1);
  e.TBColRowClick(1);
  ASSERT_EQ(e.Document().ColCount(), 7);
  Select(e, 1, 1, 1, 6);
  e.Edt_Width->setText("60");
  e.SpinButton2Click(1);
  for (int c = 1; c <= 6; ++c) e.Document().Cell(c, 1).foreText = std::string(1, static_cast<char>('0' + c));
  const auto path = Dir() / "p.bls";
  SaveTableDocument(e.Document(), path);

  Trigger(e, e.ToolButton1);
  EXPECT_TRUE(e.Panel1->isVisibleTo(&e));
  EXPECT_FALSE(e.ToolBar2->isEnabled());
  EXPECT_EQ(AccessibleName(e.StatusPanels[0]), "共3页");
  EXPECT_EQ(AccessibleName(e.StatusPanels[1]), "第1页");
  EXPECT_FALSE(e.ToolBtnPrior->isEnabled());
  EXPECT_TRUE(e.ToolBtnNext->isEnabled());

  // The conversion's pages of the saved table, drawn as the main area does.
  TableRenderer conversion(128, 128, 32);
  conversion.SetPageGeometry(128, 32, {0, 0, 128, 32}, 1);
  conversion.LoadTableFile(path);
  ASSERT_EQ(conversion.GetPageCount(), 3);
  auto converted = [&](int page) {
    QImage img(128, 32, QImage::Format_RGB32);
    img.fill(Qt::black);
    conversion.DrawPage(img, QRect(0, 0, 128, 32), page);
    return img;
  };
  EXPECT_EQ(e.PreviewImage(), converted(1));
  Trigger(e, e.ToolBtnNext);
  EXPECT_EQ(e.PreviewImage(), converted(2));
  Trigger(e, e.ToolBtnNext);
  EXPECT_EQ(e.PreviewImage(), converted(3));
  EXPECT_NE(converted(2), converted(3));
  EXPECT_EQ(AccessibleName(e.StatusPanels[1]), "第3页");
  EXPECT_FALSE(e.ToolBtnNext->isEnabled());
  e.ToolBtnNextClick();  // from the last page: stays there
  EXPECT_EQ(e.PreviewPage(), 3);
  EXPECT_TRUE(e.ToolBtnPrior->isEnabled());
  Trigger(e, e.ToolBtnPrior);
  EXPECT_EQ(e.PreviewPage(), 2);

  Trigger(e, e.ToolButton1);
  EXPECT_FALSE(e.PreviewOn());
  EXPECT_FALSE(e.ToolBtnPrior->isEnabled());
  EXPECT_FALSE(e.ToolBtnNext->isEnabled());
  EXPECT_TRUE(e.StatusPanels[0]->text().isEmpty());
  EXPECT_TRUE(e.ToolBar2->isEnabled());
}

TEST_F(TableEditorWindow, PropertiesDialogAppliesOnlyCheckedValues) {
  TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
  e.SetPageGeometry(256, 128, {0, 0, 0, 0}, 2);
  bool shown = false;
  WhenOpen<TFrmPara>([&](TFrmPara* d) {
    shown = true;
    EXPECT_EQ(d->Edit2->text(), "6");
    EXPECT_EQ(d->Edit4->text(), "4");
    EXPECT_EQ(d->ColorComboBox1->count(), 4);
    EXPECT_EQ(AccessibleName(d->Edit2), "行数");
    EXPECT_EQ(AccessibleName(d->Button1), "确定");

    // An emptied count applies nothing and keeps the dialog open.
    const Bytes before = e.Document().Serialize();
    d->Edit2->clear();
    d->Button1->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(e.Document().Serialize(), before);
    ASSERT_EQ(prompter_.Messages().size(), 1u);

    d->Edit2->setText("0");
    d->DownArrows[0]->click();
    EXPECT_EQ(d->Edit2->text(), "0");  // the down arrow at 0 leaves 0
    d->Edit2->setText("7");
    d->UpArrows[0]->click();
    d->Edit4->setText("3");
    for (int i = 0; i < 3; ++i) d->UpArrows[4]->click();  // left margin 1 → 4
    for (int i = 0; i < 5; ++i) d->UpArrows[5]->click();  // right margin 1 → 6
    ASSERT_TRUE(Choose(d->ColorComboBox1, "绿色"));
    d->Button1->click();
  });
  e.ToolButton3Click();
  ASSERT_TRUE(shown);
  EXPECT_EQ(e.Document().RowCount(), 9);
  EXPECT_EQ(e.Document().ColCount(), 4);
  EXPECT_EQ(e.Document().ColWidth(1), (256 - 4 - 6 - 4) / 3);
  EXPECT_EQ(e.Document().RowHeight(8), 17);  // new rows keep the default height
  EXPECT_EQ(e.Document().ClientLineColor(), kTableGreen);
  EXPECT_EQ((e.Margins()), (std::array<std::int32_t, 4>{4, 1, 6, 1}));
  EXPECT_EQ(e.ColorComb_FontColor->count(), 4);  // green and yellow stay

  // The margins are kept for the next showing; Cancel changes nothing.
  WhenOpen<TFrmPara>([&](TFrmPara* d) {
    EXPECT_EQ(d->Edit6->text(), "4");
    d->Edit4->setText("9");
    d->Button2->click();
  });
  e.ToolButton3Click();
  EXPECT_EQ(e.Document().ColCount(), 4);
}

TEST_F(TableEditorWindow, PreviewUsesTheMarginsAndTheMainAreaPagesDoNot) {
  TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
  e.SetPageGeometry(256, 128, {4, 1, 6, 1}, 1);
  for (int c = 1; c <= 4; ++c) e.Document().Cell(c, 1).foreText = "8";
  const auto path = Dir() / "m.bls";
  SaveTableDocument(e.Document(), path);
  Trigger(e, e.ToolButton1);
  const QImage preview = e.PreviewImage();
  Trigger(e, e.ToolButton1);

  TableRenderer conversion(256, 256, 128);
  conversion.SetPageGeometry(256, 128, {0, 0, 256, 128}, 1);
  conversion.LoadTableFile(path);
  ASSERT_EQ(conversion.GetPageCount(), 1);
  QImage converted(256, 128, QImage::Format_RGB32), drawn(256, 128, QImage::Format_RGB32);
  converted.fill(Qt::black);
  conversion.DrawPage(converted, QRect(0, 0, 256, 128), 1);
  // The editor's own drawing for the conversion counts with zero margins.
  ASSERT_EQ(e.GetPageCount(), 1);
  drawn.fill(Qt::black);
  QPainter p(&drawn);
  e.DrawPage(p, QRect(0, 0, 256, 128), 1);
  p.end();
  EXPECT_EQ(drawn, converted);
  EXPECT_NE(preview, converted);
}

// Merged cells, then the column (row) count lowered and raised again in
// "表格属性": the block is cut to the smaller grid and the new cells stand
// alone. The grid, the preview's pages and the saved file are those of a
// table that had the cut block from the start.
TEST_F(TableEditorWindow, AMergeLoweredAndRaisedThroughThePropertiesStaysWhole) {
  struct Case {
    const char* name;
    TableRange merged;     // the block merged first
    TableRange reference;  // the block of the table built at its final shape
    QLineEdit* TFrmPara::*count;
    const char *lowered, *raised;
  };
  const Case cases[] = {
      {"columns: cut to one cell", {2, 1, 4, 1}, {2, 1, 2, 1}, &TFrmPara::Edit4, "2", "4"},
      {"columns: cut to two cells", {1, 1, 3, 2}, {1, 1, 2, 2}, &TFrmPara::Edit4, "2", "4"},
      {"rows: cut to one cell", {1, 2, 1, 4}, {1, 2, 1, 2}, &TFrmPara::Edit2, "2", "6"},
      {"rows: cut to two cells", {2, 1, 3, 3}, {2, 1, 3, 2}, &TFrmPara::Edit2, "2", "5"},
  };
  std::filesystem::create_directories(Dir() / "Documents");
  struct Made {
    Bytes saved;
    std::vector<QImage> pages;
    std::vector<int> spans;  // column and row span of every cell
    QString text;
  };
  auto make = [&](const Case& c, const TableRange& block, const std::string& name) {
    Made m;
    TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
    e.show();
    Activate(&e);
    Select(e, block.top, block.left);
    for (int i = block.left; i < block.right; ++i) PressKey(Qt::Key_Right, Qt::ShiftModifier);
    for (int i = block.top; i < block.bottom; ++i) PressKey(Qt::Key_Down, Qt::ShiftModifier);
    if (!block.IsSingleCell()) PressButton(e, e.ToolBar2, e.TBMerger);
    Select(e, block.top, block.left);
    TypeCell(e, QStringLiteral("合并"));
    SetProperty(e, c.count, QString::fromLatin1(c.lowered));
    SetProperty(e, c.count, QString::fromLatin1(c.raised));
    for (int col = 0; col < e.GridModel->columnCount(); ++col)
      for (int row = 0; row < e.GridModel->rowCount(); ++row)
        m.spans.insert(m.spans.end(), {e.EasyGrid1->columnSpan(row, col), e.EasyGrid1->rowSpan(row, col)});
    m.text = e.GridModel->index(block.top, block.left).data().toString();
    prompter_.ChooseFile((Dir() / "Documents" / name).string());
    PressKey(Qt::Key_S, Qt::ControlModifier);
    m.saved = ReadFile("Documents/" + name);
    PressKey(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(e.PreviewOn());
    m.pages.push_back(e.PreviewImage());
    while (e.ToolBtnNext->isEnabled()) {
      Trigger(e, e.ToolBtnNext);
      m.pages.push_back(e.PreviewImage());
    }
    return m;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Made merged = make(c, c.merged, "merged.bls");
    const Made reference = make(c, c.reference, "reference.bls");
    EXPECT_EQ(merged.text, QStringLiteral("合并"));
    EXPECT_EQ(merged.spans, reference.spans);
    EXPECT_FALSE(merged.saved.empty());
    EXPECT_TRUE(merged.saved == reference.saved) << "the saved files differ";
    ASSERT_EQ(merged.pages.size(), reference.pages.size());
    for (std::size_t i = 0; i < merged.pages.size(); ++i)
      EXPECT_EQ(merged.pages[i], reference.pages[i]) << "page " << i + 1;
  }
}

// A table opened from a file shows its own line colour and margins, and OK
// with nothing changed leaves it as it was; a change of one value keeps the
// others. A new table starts from red lines and margins of 1.
TEST_F(TableEditorWindow, ThePropertiesOfAnOpenedTableChangeOnlyWhatTheUserChanges) {
  std::filesystem::create_directories(Dir() / "Documents");
  // Another screen's table: its page, extents and line width are not the
  // ones this editor would fit.
  TableSession made(256, 200, 100);
  made.SetPageGeometry(200, 100, {2, 3, 4, 5}, 2);
  made.Document().SetRowHeight(2, 33);
  made.Document().SetCellLineWidth(2);
  made.Document().Cell(1, 1).foreText = "x";
  const Bytes green = [&] {
    made.Document().SetClientLineColor(kTableGreen);
    return made.Document().Serialize();
  }();
  made.Document().SetClientLineColor(kTableBlack);
  const Bytes black = made.Document().Serialize();
  WriteFile("Documents/green.bls", green);
  WriteFile("Documents/black.bls", black);

  struct Case {
    const char* file;
    int colourModel;
    int shownItem;  // -1: the list offers no such colour
    std::uint32_t line;
  };
  const Case cases[] = {
      {"black.bls", 1, 0, kTableBlack},
      {"green.bls", 2, 2, kTableGreen},
      {"green.bls", 1, -1, kTableGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " on colour model " + std::to_string(c.colourModel));
    TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
    e.SetPageGeometry(256, 128, {0, 0, 0, 0}, c.colourModel);
    e.show();
    Activate(&e);
    prompter_.ChooseFile((Dir() / "Documents" / c.file).string());
    PressKey(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(e.GridModel->index(1, 1).data().toString(), "x");

    QStringList shown;
    int item = 99;
    WhenOpen<TFrmPara>([&](TFrmPara* d) {
      for (QLineEdit* edit : {d->Edit6, d->Edit3, d->Edit7, d->Edit5}) shown << edit->text();
      item = d->ColorComboBox1->currentIndex();
    });
    SetProperty(e, nullptr, {});
    EXPECT_EQ(shown, (QStringList{"2", "3", "4", "5"}));
    EXPECT_EQ(item, c.shownItem);
    prompter_.ChooseFile((Dir() / "Documents" / "again.bls").string());
    PressKey(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(ReadFile("Documents/again.bls") == ReadFile(std::string("Documents/") + c.file))
        << "OK with nothing changed changed the file";

    // One more row: the line colour and the margins stay the table's.
    SetProperty(e, &TFrmPara::Edit2, QString::number(e.Document().RowCount()));
    EXPECT_EQ(e.Document().RowCount(), made.Document().RowCount() + 1);
    EXPECT_EQ(e.Document().ClientLineColor(), c.line);
    EXPECT_EQ(e.Document().Margins(), (std::array<std::int32_t, 4>{2, 3, 4, 5}));
    EXPECT_EQ(e.Margins(), (std::array<std::int32_t, 4>{2, 3, 4, 5}));
  }

  // A new table: red and margins of 1, as the dialog starts.
  TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
  e.SetPageGeometry(256, 128, {0, 0, 0, 0}, 2);
  e.show();
  Activate(&e);
  e.Document().SetClientLineColor(kTableBlack);
  QStringList shown;
  WhenOpen<TFrmPara>([&](TFrmPara* d) {
    shown << d->ColorComboBox1->currentText() << d->Edit6->text() << d->Edit5->text();
  });
  SetProperty(e, nullptr, {});
  EXPECT_EQ(shown, (QStringList{"红色", "1", "1"}));
  EXPECT_EQ(e.Document().ClientLineColor(), kTableRed);
  EXPECT_EQ(e.Margins(), (std::array<std::int32_t, 4>{1, 1, 1, 1}));

  // Once the dialog has set the table, it shows what it set.
  WhenOpen<TFrmPara>([&](TFrmPara* d) {
    ASSERT_TRUE(Choose(d->ColorComboBox1, "绿色"));
    d->UpArrows[4]->click();  // left margin 2
  });
  SetProperty(e, nullptr, {});
  ASSERT_EQ(e.Document().ClientLineColor(), kTableGreen);
  e.Document().SetRowHeight(1, 33);
  const Bytes set = e.Document().Serialize();
  shown.clear();
  WhenOpen<TFrmPara>([&](TFrmPara* d) { shown << d->ColorComboBox1->currentText() << d->Edit6->text(); });
  SetProperty(e, nullptr, {});
  EXPECT_EQ(shown, (QStringList{"绿色", "2"}));
  EXPECT_TRUE(e.Document().Serialize() == set) << "OK with nothing changed changed the table";
}

// The close box, and any close but Escape, asks about an unsaved table once:
// 是 saves first and closes only when the table was saved, 否 closes, 取消
// stays; with nothing unsaved the window closes without a word.
TEST_F(TableEditorWindow, ClosingAnUnsavedTableAsksOnceAndClosesAsAnswered) {
  std::filesystem::create_directories(Dir() / "Documents");
  enum class Typed { Nothing, Entered, StillInTheCell };
  struct Case {
    const char* name;
    Typed typed;
    MsgAnswer answer;    // to the question, when it is asked
    const char* chosen;  // the save dialog's name on 是 ("" cancels it)
    bool closes;
  };
  const Case cases[] = {
      {"是 saves, then closes", Typed::Entered, MsgAnswer::Yes, "t", true},
      {"是 with the name dialog cancelled stays", Typed::Entered, MsgAnswer::Yes, "", false},
      {"否 closes without saving", Typed::Entered, MsgAnswer::No, nullptr, true},
      {"取消 stays", Typed::Entered, MsgAnswer::Cancel, nullptr, false},
      {"a cell still being typed is unsaved too", Typed::StillInTheCell, MsgAnswer::Yes, "t", true},
      {"nothing changed: no question", Typed::Nothing, MsgAnswer::Cancel, nullptr, true},
  };
  const struct {
    const char* name;
    void (*close)(TFrm_CellEdit&);
  } ways[] = {
      {"the close box", [](TFrm_CellEdit& e) { e.close(); }},
      {"reject", [](TFrm_CellEdit& e) { e.reject(); }},
  };
  for (const auto& way : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ": " + c.name);
      std::filesystem::remove(Dir() / "Documents" / "t.bls");
      prompter_.Clear();
      TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
      e.show();
      Activate(&e);
      Select(e, 1, 1);
      if (c.typed == Typed::Entered) TypeCell(e, QStringLiteral("草稿"));
      if (c.typed == Typed::StillInTheCell) TypeKeys(QStringLiteral("56"));
      if (c.typed != Typed::Nothing) prompter_.Answer(c.answer);
      if (c.chosen)
        prompter_.ChooseFile(*c.chosen ? (Dir() / "Documents" / c.chosen).string() : std::string());

      way.close(e);
      EXPECT_EQ(e.isVisible(), !c.closes);
      // Exactly one question: the close that follows reject() asks nothing.
      ASSERT_EQ(prompter_.Messages().size(), c.typed == Typed::Nothing ? 0u : 1u);
      if (c.typed != Typed::Nothing) {
        EXPECT_EQ(prompter_.Messages()[0].title, "存盘信息");
        EXPECT_EQ(prompter_.Messages()[0].text, "是否保存对文档的修改？");
        EXPECT_EQ(prompter_.Messages()[0].buttons, MsgButtons::YesNoCancel);
      }
      const bool saved = c.chosen && *c.chosen;
      ASSERT_EQ(FileExists("Documents/t.bls"), saved);
      if (saved) {
        EXPECT_EQ(LoadTableDocument(Dir() / "Documents" / "t.bls").Cell(1, 1).foreText,
                  Utf8ToGbk(c.typed == Typed::Entered ? "草稿" : "56"));
      }
      if (e.isVisible()) {
        // What stays open is still unsaved: the next close asks again.
        prompter_.Answer(MsgAnswer::No);
        way.close(e);
        EXPECT_FALSE(e.isVisible());
        EXPECT_EQ(prompter_.Messages().size(), 2u);
      }
    }
  }
}

// 是 with a save that fails on a full disk: the error shows, the window stays
// with its table, the file saved before is whole, and the next close asks
// again.
TEST_F(TableEditorWindow, ASaveThatFailsOnClosingKeepsTheWindowAndTheOldFile) {
  std::filesystem::create_directories(Dir() / "Documents");
  const std::filesystem::path file = Dir() / "Documents" / "t.bls";
  TFrm_CellEdit e(1, 256, 256, 128, folder_, prompter_);
  e.show();
  Activate(&e);
  Select(e, 1, 1);
  TypeCell(e, QStringLiteral("old"));
  prompter_.ChooseFile(file.string());
  PressKey(Qt::Key_S, Qt::ControlModifier);
  // The save goes under the folder the small disk is laid over.
  ASSERT_EQ(prompter_.Dialogs().size(), 1u);
  ASSERT_EQ(prompter_.Dialogs()[0].folder, (Dir() / "Documents").string());
  const Bytes old = ReadFile("Documents/t.bls");
  ASSERT_FALSE(old.empty());

  SmallDisk disk(Dir());
  SKIP_UNLESS_MOUNTED(disk);
  ASSERT_EQ(ReadFile("Documents/t.bls"), old) << "the disk carries the folder's files";
  Select(e, 1, 1);
  TypeCell(e, QStringLiteral("new"));
  disk.Fill();
  prompter_.Clear();
  prompter_.Answer(MsgAnswer::Yes);
  prompter_.ChooseFile(file.string());
  e.close();
  EXPECT_TRUE(e.isVisible());
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[0].text, "是否保存对文档的修改？");
  EXPECT_EQ(prompter_.Messages()[1].icon, MsgIcon::Error);
  EXPECT_NE(prompter_.Messages()[1].text.find(std::strerror(ENOSPC)), std::string::npos)
      << prompter_.Messages()[1].text;
  EXPECT_EQ(ReadFile("Documents/t.bls"), old);
  EXPECT_EQ(e.GridModel->index(1, 1).data().toString(), "new");

  disk.Free();
  prompter_.Clear();
  prompter_.Answer(MsgAnswer::Yes);
  prompter_.ChooseFile(file.string());
  e.close();
  EXPECT_FALSE(e.isVisible());
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(LoadTableDocument(file).Cell(1, 1).foreText, "new");
}
