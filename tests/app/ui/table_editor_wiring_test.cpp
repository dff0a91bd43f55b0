// "表格" in the main window: a table made in the editor and saved reaches the
// main area as the pages its preview showed.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <filesystem>

#include "app/ui/main_area_panel.h"
#include "editor/page_codec.h"
#include "editor/page_file.h"
#include "editor/render/page_image.h"
#include "main_window_fixture.h"
#include "platform/gbk.h"
#include "support/ui/user_input.h"
#include "tools/table_file.h"
#include "tools/ui/table_grid_model.h"
#include "tools/ui/tfrm_cell_edit.h"

namespace {

class TableEditorWiringTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    screen_ = NamedScreen("屏1", 2);
    screen_.SetWidth(128);
    screen_.SetMainWidth(128);
    screen_.SetHeight(32);
    screen_.SetMainHeight(32);
    screen_.SetColourMode(1);
    screen_.SetHasMainArea(1);
    WriteSysSetup({screen_}, 0);
    std::filesystem::create_directories(Dir() / "Documents");
  }

  // Types `text` into cell (row, col) and presses Enter, as a user does.
  static void TypeCell(TFrm_CellEdit* e, int row, int col, const QString& text) {
    e->EasyGrid1->setCurrentIndex(e->GridModel->index(row, col));
    Type(e->EasyGrid1, text.left(1));
    QLineEdit* editor = e->EasyGrid1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    Type(editor, text.mid(1));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QApplication::processEvents();
  }
  static void SelectRow1(TFrm_CellEdit* e, int left, int right) {
    e->EasyGrid1->setCurrentIndex(e->GridModel->index(1, left));
    e->EasyGrid1->selectionModel()->select(
        QItemSelection(e->GridModel->index(1, left), e->GridModel->index(1, right)),
        QItemSelectionModel::ClearAndSelect);
  }

  TScreenRecord screen_;
};

TEST_F(TableEditorWiringTest, ATableMadeInTheEditorReachesTheMainAreaAsPreviewed) {
  TFrm_Main& w = Open();
  std::vector<QImage> previewed;
  bool opened = false;
  WhenOpen<TFrm_CellEdit>([&](TFrm_CellEdit* e) {
    opened = true;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(e);
    EXPECT_EQ(a->text(QAccessible::Name), "表格");
    ASSERT_EQ(e->GridModel->columnCount(), 3);  // (128 - 1) div 61 + 1
    ASSERT_EQ(e->GridModel->rowCount(), 2);     // an area of 32 rows: one data row
    TypeCell(e, 1, 1, "表格");
    TypeCell(e, 1, 2, "AB");
    EXPECT_EQ(e->Document().Cell(1, 1).foreText, Utf8ToGbk("表格"));
    // Two columns of 91 pixels: two pages on the 128-wide area.
    SelectRow1(e, 1, 2);
    e->Edt_Width->setText("90");
    e->SpinButton2Up->click();
    SelectRow1(e, 1, 2);
    e->TBMerger->trigger();
    EXPECT_EQ(e->EasyGrid1->columnSpan(1, 1), 2);

    prompter_.ChooseFile((Dir() / "Documents" / "made").string());
    e->TBSave->trigger();
    e->ToolButton1->trigger();
    previewed.push_back(e->PreviewImage());
    while (e->ToolBtnNext->isEnabled()) {
      e->ToolBtnNext->trigger();
      previewed.push_back(e->PreviewImage());
    }
    e->reject();
  });
  w.ToolButton6->trigger();
  ASSERT_TRUE(opened);
  ASSERT_EQ(previewed.size(), 2u);
  EXPECT_NE(previewed[0], previewed[1]);
  ASSERT_FALSE(prompter_.Dialogs().empty());
  EXPECT_EQ(prompter_.Dialogs().back().fileName, "表格1-1.bls");
  ASSERT_TRUE(FileExists("Documents/made.bls"));

  prompter_.ChooseFile((Dir() / "Documents" / "made.bls").string());
  w.MainPanel->SpedBtn_Add->click();
  const PageFormat format = MainPageFormat(screen_);
  const auto imf = PageDataFile::Load(folder_, "Ping1.imf", PageSize(format));
  ASSERT_TRUE(imf.has_value());
  ASSERT_EQ(imf->PageCount(), 2);
  for (int p = 1; p <= 2; ++p) {
    Bytes expected(PageSize(format));
    EncodePageImage(format, previewed[static_cast<std::size_t>(p - 1)], expected);
    const auto page = imf->Page(p);
    EXPECT_EQ(Bytes(page.begin(), page.end()), expected) << "page " << p;
  }

  // Opened in a new editor and saved again, the file is the same bytes.
  bool again = false;
  WhenOpen<TFrm_CellEdit>([&](TFrm_CellEdit* e) {
    again = true;
    prompter_.ChooseFile((Dir() / "Documents" / "made.bls").string());
    e->TBOpen->trigger();
    EXPECT_EQ(e->GridModel->index(1, 1).data().toString(), "表格");
    prompter_.ChooseFile((Dir() / "Documents" / "again.bls").string());
    e->TBSave->trigger();
    e->reject();
  });
  w.N_Excel->trigger();
  ASSERT_TRUE(again);
  EXPECT_EQ(ReadFile("Documents/again.bls"), ReadFile("Documents/made.bls"));
}

// A keyboard user: Tab into the main window's tool bar, Ctrl+Tab out of the
// grid, the usual shortcuts and Escape.
TEST_F(TableEditorWiringTest, ATableIsMadeAndSavedByKeysAlone) {
  TFrm_Main& w = Open();
  Activate(&w);
  bool opened = false;
  QModelIndex typed;
  WhenOpen<TFrm_CellEdit>([&](TFrm_CellEdit* e) {
    opened = true;
    Activate(e);
    EXPECT_TRUE(e->EasyGrid1->hasFocus()) << "the editor opens in the grid";
    EXPECT_EQ(e->TBSave->toolTip(), "保存当前编辑的文件 (Ctrl+S)");

    PressKey(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(e->EasyGrid1->hasFocus());
    if (TabTo(e->ToolBar2->widgetForAction(e->ToolButton22))) PressKey(Qt::Key_Space);  // "插入行"
    EXPECT_EQ(e->Document().RowCount(), 3);
    if (TabTo(e->EasyGrid1)) {
      typed = e->EasyGrid1->currentIndex();
      PressKey(Qt::Key_5);
      PressKey(Qt::Key_6);
    }
    // Saved while the cell is still being typed: its text is saved too.
    prompter_.ChooseFile((Dir() / "Documents" / "keys").string());
    PressKey(Qt::Key_S, Qt::ControlModifier);
    PressKey(Qt::Key_Escape);  // ends the cell's edit
    EXPECT_TRUE(e->isVisible());
    PressKey(Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(e->PreviewOn());
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(e->PreviewOn()) << "Escape leaves the preview first";
    EXPECT_TRUE(e->isVisible());
    PressKey(Qt::Key_Escape);
    if (e->isVisible()) {
      ADD_FAILURE() << "Escape did not close the saved table";
      e->reject();
    }
  });
  ASSERT_TRUE(TabTo(w.ToolBar1->widgetForAction(w.ToolButton6)));
  PressKey(Qt::Key_Space);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(typed.isValid());
  ASSERT_TRUE(FileExists("Documents/keys.bls"));
  const TableDocument saved = LoadTableDocument(Dir() / "Documents" / "keys.bls");
  EXPECT_EQ(saved.RowCount(), 3);
  EXPECT_EQ(saved.Cell(typed.column(), typed.row()).foreText, "56");
}

// Escape keeps a changed table open without a word; closing all the
// program's windows goes to the editor first and stops at its 取消, before
// the main window is asked; the close box asks, and 否 ends the editor.
TEST_F(TableEditorWiringTest, EscapeKeepsAChangedTableAndEveryOtherCloseAsks) {
  TFrm_Main& w = Open();
  bool opened = false, keptByEscape = false, keptByCloseAll = false;
  WhenOpen<TFrm_CellEdit>([&](TFrm_CellEdit* e) {
    opened = true;
    Activate(e);
    PressKey(Qt::Key_7);
    PressKey(Qt::Key_Return);
    QApplication::processEvents();
    PressKey(Qt::Key_Escape);
    keptByEscape = e->isVisible() && prompter_.Messages().empty();

    prompter_.Answer(MsgAnswer::Cancel);
    QApplication::closeAllWindows();
    keptByCloseAll = e->isVisible() && w.isVisible();

    prompter_.Answer(MsgAnswer::No);
    e->close();
    if (e->isVisible()) {
      ADD_FAILURE() << "否 did not close the editor";
      e->done(QDialog::Rejected);
    }
  });
  w.ToolButton6->trigger();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(keptByEscape);
  EXPECT_TRUE(keptByCloseAll);
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  for (const ShownMessage& m : prompter_.Messages()) EXPECT_EQ(m.text, "是否保存对文档的修改？");
  EXPECT_EQ(terminated_, 0);
  EXPECT_TRUE(w.isVisible());
}

}  // namespace
