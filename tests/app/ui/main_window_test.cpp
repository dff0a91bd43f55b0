/*
 * Drives the main window through its fixture. Each test writes SysSetup and other work files into
 * the temporary folder, opens the window, then acts on it by tree clicks, key and mouse events,
 * triggered actions or direct handler calls. Answers queued on the scripted prompter before a step
 * decide each confirmation. The checks read back the prompter's recorded messages, the files on
 * disk and the shared ScreenDocument. The fixture's counters show when the program would end and
 * how often pending page edits were settled, and one plain test checks the placement arithmetic
 * with no window at all.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>

#include "app/ui/main_area_panel.h"
#include "app/ui/screen_groups.h"
#include "editor/config_settings.h"
#include "editor/ui/area_menu.h"
#include "editor/ui/page_canvas_widget.h"
#include "editor/ui/screen_placement.h"
#include "editor/ui/screen_work_area.h"
#include "editor/ui/subtitle_panel.h"
#include "main_window_fixture.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/render/qt_text.h"
#include "support/ui/user_input.h"
#include "tools/ui/tabout_box.h"

// Starts from the default record so every other field keeps its default value. The name is stored
// as GBK bytes, which lets tests write UTF-8 literals, and the model is narrowed to one byte; with
// the declared default, NamedScreen("x") is a model 2 screen.
TScreenRecord NamedScreen(const char* utf8Name, int model) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetName(Utf8ToGbk(utf8Name));
  r.SetModel(static_cast<std::uint8_t>(model));
  return r;
}

namespace {

// With an empty folder, opening the window creates SysSetup and SetPIng1 and shows a one-screen
// tree, and a first start raises no prompter message at all.
TEST_F(MainWindowTest, FirstStartMakesTheDefaultScreenAndShowsIt) {
  TFrm_Main& w = Open();
  // One record: 4 header bytes plus 388 for the record gives 392, the same layout WriteSysSetup
  // builds.
  EXPECT_EQ(ReadFile("SysSetup").size(), 392u);
  EXPECT_EQ(ReadFile("SetPIng1"),
            (Bytes{0x01, 0xC1, 0x08, 0x01, 0x00, 0x00, 0x80, 0x01, 0x04, 0x01, 0xFF, 0xAA}));
  ASSERT_EQ(w.TreV_Ping->topLevelItemCount(), 1);
  // A screen node's label is its one-based number, a hyphen, then the name.
  EXPECT_EQ(ToUtf8(ScreenNode(0)->text(0)), "1-显示屏");
  ASSERT_EQ(ScreenNode(0)->childCount(), 1);
  EXPECT_EQ(ToUtf8(ScreenNode(0)->child(0)->text(0)), "主区域");
  EXPECT_EQ(w.TreV_Ping->currentItem(), ScreenNode(0));
  EXPECT_EQ(ToUtf8(w.StatusText(0)), "1-显示屏,QK-M40PN,256×128,单色");
  EXPECT_EQ(ToUtf8(w.TreV_Ping->toolTip()), "QK-M40PN,串口1,256×128,单色");
  EXPECT_EQ(ToUtf8(w.windowTitle()), "Tessaview图文编辑系统");
  EXPECT_EQ(w.width(), 798);
  EXPECT_EQ(w.height() - w.menuBar()->sizeHint().height(), 528) << "the client area lies below the menu bar";
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the window cannot be resized";
  EXPECT_EQ(doc.IPDelay, 50);
  EXPECT_FALSE(w.ProgressB_State->isVisible());
  // No work files yet: nothing to send.
  EXPECT_FALSE(w.N8->isEnabled());
  EXPECT_FALSE(w.TlBtn_Main->isEnabled());
  EXPECT_FALSE(w.N11->isEnabled());
  EXPECT_FALSE(w.N6->isEnabled());
  EXPECT_FALSE(w.N_Temperature->isEnabled());
  // The lists of the default screen (model 2, 256 x 128, one colour).
  EXPECT_EQ(ToUtf8(w.Groups->Title()->Comb_Font->currentText()), "宋体");
  // Index 16, checked next, is the last of the 17 input-mode entries.
  EXPECT_EQ(Control<QComboBox>("Comb_InMode")->count(), 17);
  EXPECT_EQ(ToUtf8(Control<QComboBox>("Comb_InMode")->itemText(16)), "*静止显示");
  EXPECT_EQ(Control<QComboBox>("Comb_DateTime")->count(), 7);
  EXPECT_EQ(ToUtf8(w.Groups->Title()->Comb_TitleColor->currentText()), "红");
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(MainWindowTest, StartUpReadsSysSetupAndAlwaysSelectsScreenOne) {
  TScreenRecord second = NamedScreen("A-B", 1);
  second.SetHasClock(1);
  second.SetHasSubtitle(1);
  TScreenRecord third = NamedScreen("大厅", 0);
  // The stored current index is 2, the third screen, yet start-up must select the first; the count
  // field is written as 2 because WriteSysSetup stores count minus one.
  WriteSysSetup({NamedScreen("门口"), second, third}, 2);
  WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=0\r\n"));
  WriteFile("PING1.LIS", std::string("x"));
  WriteFile("ping1.imf", std::string("x"));
  TFrm_Main& w = Open();
  // LastScreenIndex mirrors the stored count field (three records stored as 2), while
  // CurrentScreenIndex ignores the stored 2 and starts at 0.
  EXPECT_EQ(doc.LastScreenIndex, 2);
  EXPECT_EQ(doc.CurrentScreenIndex, 0);
  // A Config.ini delay of 0 does not stay 0: the document ends with 100, whereas the first-start
  // test, with no Config.ini, sees 50.
  EXPECT_EQ(doc.IPDelay, 100);
  ASSERT_EQ(w.TreV_Ping->topLevelItemCount(), 3);
  EXPECT_EQ(ToUtf8(ScreenNode(1)->text(0)), "2-A-B");
  ASSERT_EQ(ScreenNode(1)->childCount(), 3);
  EXPECT_EQ(ToUtf8(ScreenNode(1)->child(0)->text(0)), "时钟");
  EXPECT_EQ(ToUtf8(ScreenNode(1)->child(2)->text(0)), "游走字幕");
  // PING1.LIS and ping1.imf differ in letter case from the Ping1.imf spelling used in other tests,
  // so the main-area file lookup must ignore case.
  EXPECT_TRUE(w.N8->isEnabled()) << "both main-area files exist, spelled either way";
  EXPECT_TRUE(Control<QPushButton>("BitBtn_Main")->isEnabled());

  // A name with "-" still selects its own screen.
  Click(ScreenNode(1)->child(0));
  // Clicking the clock child of the second screen makes index 1 current: the hyphen inside the
  // name "A-B" does not disturb the number before the first hyphen.
  EXPECT_EQ(doc.CurrentScreenIndex, 1);
  EXPECT_TRUE(Control<QGroupBox>("GrpTime")->isVisibleTo(&w));
  EXPECT_EQ(ToUtf8(Control<QGroupBox>("GrpTime")->title()), "2-A-B－时钟属性");
  EXPECT_TRUE(w.N6->isEnabled());
  EXPECT_FALSE(w.N8->isEnabled()) << "screen 2 has no main-area files";
  Click(ScreenNode(2));
  EXPECT_EQ(doc.CurrentScreenIndex, 2);
  EXPECT_FALSE(w.N_GroupFlag->isVisible()) << "model 0 offers no broadcast";
  EXPECT_FALSE(Control<QGroupBox>("GrpTime")->isVisibleTo(&w));
}

TEST_F(MainWindowTest, MenusAndToolBarAsDesigned) {
  TFrm_Main& w = Open();
  // Every action listed must be hidden on the default model 2 serial screen; the streamed
  // objectName identifies which one failed.
  for (QAction* hidden :
       {w.N18, w.N19, w.N23, w.N24, w.N_Subarea, w.N_Light, w.N_Nodesmith, w.TolBtn_Light, w.ToolButton1,
        w.MN_Aux->menuAction(), w.MN_Language->menuAction(), w.MN_Other->menuAction()}) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  EXPECT_FALSE(w.N18->isEnabled());
  EXPECT_EQ(ToUtf8(w.TlBtn_Main->text()), " 主区 ");
  EXPECT_EQ(ToUtf8(w.TlBtn_Main->toolTip()), "发送主区域数据");
  EXPECT_EQ(ToUtf8(w.ToolButton4->toolTip()), "打开画笔");
  EXPECT_TRUE(w.TolBtn_Preview->isCheckable());
  EXPECT_TRUE(w.N_GroupFlag->isCheckable());
  for (QAction* a : {w.TlBtn_Save, w.TlBtn_Main, w.ToolButton8, w.N8, w.N20}) {
    EXPECT_FALSE(a->objectName().isEmpty());
  }
  // Each status panel is its own label: a screen reader reads the text it
  // shows as its name, and what it is for as its description.
  for (QLabel* panel : w.StatusPanels) {
    EXPECT_TRUE(panel->accessibleName().isEmpty()) << "a fixed name would hide the shown text";
    EXPECT_FALSE(panel->accessibleDescription().isEmpty());
  }
  EXPECT_EQ(w.StatusPanels[0]->width(), 235);
  EXPECT_EQ(w.StatusPanels[2]->width(), 260);
  EXPECT_EQ(w.ProgressB_State->geometry(), QRect(239, 5, 229, 18));
  // Four timers start with the window and four stay idle; only two intervals are pinned down.
  EXPECT_TRUE(w.Timer3->isActive() && w.Timer6->isActive() && w.Timer7->isActive() && w.Timer8->isActive());
  EXPECT_FALSE(w.Timer1->isActive() || w.Timer2->isActive() || w.Timer4->isActive() || w.Timer5->isActive());
  EXPECT_EQ(w.Timer3->interval(), 500);
  EXPECT_EQ(w.Timer6->interval(), 700);
  EXPECT_EQ(w.findChild<QTreeWidget*>(QStringLiteral("TrVew_File")), w.TrVew_File);
}

TEST_F(MainWindowTest, ClosingWritesTheCurrentIndexButExitLeavesSysSetupAsItWas) {
  WriteSysSetup({NamedScreen("一"), NamedScreen("二"), NamedScreen("三")}, 1);
  TFrm_Main& w = Open();
  // Clicking the third screen makes index 2 current, which the exit path must not write back over
  // the stored 1.
  Click(ScreenNode(2));
  const Bytes before = ReadFile("SysSetup");

  // The first answer is Cancel, so the first exit question neither ends the program nor writes;
  // Messages()[1] below is the second question.
  prompter_.Answer(MsgAnswer::Cancel);
  w.ToolButton8Click();
  EXPECT_EQ(terminated_, 0);
  prompter_.Answer(MsgAnswer::Ok);
  w.ToolButton8Click();
  EXPECT_EQ(terminated_, 1);
  EXPECT_EQ(ReadFile("SysSetup"), before) << "退出 writes nothing";
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[1].text, "你确定要退出系统吗? ");
  EXPECT_EQ(prompter_.Messages()[1].title, "提示");
  EXPECT_EQ(prompter_.Messages()[1].icon, MsgIcon::Question);
}

TEST_F(MainWindowTest, ClosingTheWindowAsksAndWritesSysSetupWithTheCurrentIndex) {
  WriteSysSetup({NamedScreen("一"), NamedScreen("二"), NamedScreen("三")}, 1);
  TFrm_Main& w = Open();
  Click(ScreenNode(2));
  prompter_.Answer(MsgAnswer::Cancel);
  // QWidget::close returns false when the close event is ignored, which is how Cancel keeps the
  // window open.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(GetU16LE(ReadFile("SysSetup"), 2), 1) << "Cancel keeps the window and the file";
  const int confirmsBefore = confirms_;
  prompter_.Answer(MsgAnswer::Ok);
  EXPECT_TRUE(w.close());
  const Bytes after = ReadFile("SysSetup");
  // Three records after Ok give 4 + 3 × 388 = 1168 bytes; bytes 0–1 hold count minus one (2) and
  // bytes 2–3 hold the current index, now 2 from the click.
  ASSERT_EQ(after.size(), 4u + 3 * 388);
  EXPECT_EQ(GetU16LE(after, 0), 2);
  EXPECT_EQ(GetU16LE(after, 2), 2);
  EXPECT_EQ(terminated_, 1);
  EXPECT_EQ(confirms_, confirmsBefore + 2)
      << "pending page edits are settled before the question and at close";
}

TEST_F(MainWindowTest, ADamagedSysSetupIsReportedAndNeverOverwrittenAtClose) {
  // The header claims six records (5 stored as count minus one), which would need 4 + 6 × 388
  // bytes, but only seven bytes exist, so loading ends in one error box.
  WriteFile("SysSetup", Bytes{5, 0, 0, 0, 1, 2, 3});
  TFrm_Main& w = Open();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Error);
  // The table in memory is no screen of the user's: a send says so and opens
  // no port.
  w.ToolButton7Click();
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[1].text, "屏幕参数文件 SysSetup 未能读入，无法发送！");
  prompter_.Answer(MsgAnswer::Ok);
  EXPECT_TRUE(w.close());
  // The damaged bytes survive the close, unlike the rewrite seen in the previous test.
  EXPECT_EQ(ReadFile("SysSetup"), (Bytes{5, 0, 0, 0, 1, 2, 3}));
}

TEST_F(MainWindowTest, LeavingAnEditedScreenAsksOnceAboutThatScreen) {
  TScreenRecord sent = NamedScreen("门口");
  sent.SetMainAreaSent(1);
  TScreenRecord other = NamedScreen("大厅");
  other.SetMainAreaSent(1);
  WriteSysSetup({sent, other}, 0);
  TFrm_Main& w = Open();
  // Two flags are raised on screen 1, main area and clock. Leaving asks only about the main area,
  // clears that flag whatever the answer, and keeps the clock flag.
  w.Changes().Raise(0, ChangedArea::MainArea);
  w.Changes().Raise(0, ChangedArea::Clock);
  prompter_.Answer(MsgAnswer::Cancel);
  Click(ScreenNode(1));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "保存");
  EXPECT_EQ(prompter_.Messages()[0].text, "1-门口主区域信息已修改，是否发送?");
  EXPECT_FALSE(w.Changes().Is(0, ChangedArea::MainArea));
  EXPECT_TRUE(w.Changes().Is(0, ChangedArea::Clock)) << "one question per click";
  // Cancel declines the send but does not block the move to screen 2.
  EXPECT_EQ(doc.CurrentScreenIndex, 1);

  // Screen 1's remaining change is not offered when leaving screen 2.
  prompter_.Clear();
  Click(ScreenNode(0));
  // Returning to screen 1 from screen 2 asks nothing, although screen 1 still has its clock flag
  // raised.
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(doc.CurrentScreenIndex, 0);

  // Arrow keys: no question, but pending page edits are settled first.
  const int confirmsBefore = confirms_;
  w.TreV_Ping->setCurrentItem(ScreenNode(1));
  // A key release after moving the current item is what the tree's keyboard path reacts to; no
  // answer is queued because no question is expected.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(w.TreV_Ping, &release);
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(doc.CurrentScreenIndex, 1);
  // The screen selection and the page list's selection both settle them.
  EXPECT_GT(confirms_, confirmsBefore);
}

TEST_F(MainWindowTest, AddingAClockErasesTheMainAreaFilesAndSelectsTheNewNode) {
  WriteSysSetup({NamedScreen("大厅", 1)}, 0);
  WriteFile("Ping1.imf", std::string("x"));
  WriteFile("ping1.lis", std::string("x"));
  TFrm_Main& w = Open();
  EXPECT_TRUE(w.N8->isEnabled());

  // Cancel: nothing changes.
  const Bytes before = ReadFile("SysSetup");
  prompter_.Answer(MsgAnswer::Cancel);
  // RunAreaCommand asks before acting; with Cancel the SysSetup bytes and the main-area image stay
  // as they were.
  w.RunAreaCommand(AreaCommand::AddClock);
  EXPECT_EQ(ReadFile("SysSetup"), before);
  EXPECT_TRUE(FileExists("Ping1.imf"));
  EXPECT_EQ(prompter_.Messages().back().title, "显示区域设置");
  EXPECT_EQ(prompter_.Messages().back().text, "你确定要添加时间显示区域吗? ");

  prompter_.Answer(MsgAnswer::Ok);
  // After Ok both main-area files are removed, so the main area has to be converted again, as the
  // N8 check below expects.
  w.RunAreaCommand(AreaCommand::AddClock);
  EXPECT_FALSE(FileExists("Ping1.imf"));
  EXPECT_FALSE(FileExists("ping1.lis"));
  // The main area drops to 112 rows, matching the 256 × 112 screen image checked below.
  EXPECT_EQ(doc.ScreenTable[0].MainHeight(), 112);
  EXPECT_EQ(doc.ScreenTable[0].LayoutCode(), 3);
  // Records start at byte 4, so the first record's HasClock byte sits at 4 +
  // ScreenField::HasClock.
  EXPECT_EQ(ReadFile("SysSetup")[4 + ScreenField::HasClock], 1);
  ASSERT_EQ(ScreenNode(0)->childCount(), 2);
  // The new clock node becomes the current item, first of the screen's two children.
  EXPECT_EQ(w.TreV_Ping->currentItem(), ScreenNode(0)->child(0));
  EXPECT_EQ(ToUtf8(w.TreV_Ping->currentItem()->text(0)), "时钟");
  EXPECT_FALSE(w.N8->isEnabled()) << "the main area must be converted again";
  EXPECT_TRUE(w.N6->isEnabled());
  EXPECT_EQ(w.WorkArea->ScreenImage()->geometry(), QRect(3, 19, 256, 112));

  // The popup offers what the new state allows.
  w.PopupMenu1Popup();
  EXPECT_TRUE(w.PopupMenu1->Item(AreaCommand::DelClock)->isVisible());
  EXPECT_FALSE(w.PopupMenu1->Item(AreaCommand::AddClock)->isVisible());
  EXPECT_FALSE(w.PopupMenu1->Item(AreaCommand::DelMain)->isVisible());
}

TEST_F(MainWindowTest, SendControlsFollowFilesLockedPageAndARunningTransfer) {
  TScreenRecord r = NamedScreen("大厅", 2);
  r.SetLockedPage(3);
  r.SetHasClock(1);
  WriteSysSetup({r}, 0);
  WriteFile("ping1.lis", std::string("x"));
  WriteFile("Ping1.imf", std::string("x"));
  TFrm_Main& w = Open();
  // Status panel 2 reports the locked page straight from the record.
  EXPECT_EQ(ToUtf8(w.StatusText(2)), "1-大厅锁定显示第3页。");
  auto* page = new QTreeWidgetItem(w.TrVew_File, QStringList(QStringLiteral("Page3")));
  w.TrVew_File->setCurrentItem(page);
  // RefreshSendControls(0) re-evaluates screen 1's controls. The lock button shows the unlock
  // caption while the selected page name Page3 matches locked page 3, and the lock caption once it
  // reads Page4.
  w.RefreshSendControls(0);
  EXPECT_EQ(ToUtf8(Control<QPushButton>("Btn_LockDivide")->text()), "解锁");
  EXPECT_TRUE(Control<QPushButton>("Btn_LockDivide")->isEnabled());
  page->setText(0, QStringLiteral("Page4"));
  w.RefreshSendControls(0);
  EXPECT_EQ(ToUtf8(Control<QPushButton>("Btn_LockDivide")->text()), "锁定");

  bool running = true;
  // A query that reports a running transfer disables all four send actions and the lock button.
  // The lambda captures running by reference, so flipping it later changes the answer without
  // installing a new query.
  w.SetTransferRunningQuery([&] { return running; });
  w.RefreshSendControls(0);
  for (QAction* a : {w.N8, w.TlBtn_Main, w.N6, w.TlBtn_Time})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_FALSE(Control<QPushButton>("Btn_LockDivide")->isEnabled());
  Click(ScreenNode(0));
  EXPECT_FALSE(w.N8->isEnabled()) << "selecting the screen again does not re-enable sending";
  running = false;
  // Only another refresh after the transfer ends brings the send controls back.
  w.RefreshSendControls(0);
  EXPECT_TRUE(w.N8->isEnabled());
  EXPECT_TRUE(w.N6->isEnabled());
}

TEST_F(MainWindowTest, BroadcastModeTogglesTheScreenListPanel) {
  WriteSysSetup({NamedScreen("大厅", 2)}, 0);
  TFrm_Main& w = Open();
  ASSERT_TRUE(w.N_GroupFlag->isVisible());
  // Triggering the checkable broadcast action twice shows, then hides, the group panel; while the
  // panel is shown the screen tree is 305 pixels high.
  w.N_GroupFlag->trigger();
  EXPECT_TRUE(w.N_GroupFlag->isChecked());
  EXPECT_TRUE(w.Pnl_ScreenGroup->isVisible());
  EXPECT_EQ(w.TreV_Ping->height(), 305);
  w.N_GroupFlag->trigger();
  EXPECT_FALSE(w.N_GroupFlag->isChecked());
  EXPECT_FALSE(w.Pnl_ScreenGroup->isVisible());
}

TEST_F(MainWindowTest, NetworkScreensHideBroadcastAndShowTheConnectButton) {
  TScreenRecord net = NamedScreen("网", 1);
  net.SetCommType(kCommNetwork);
  TScreenRecord m3 = NamedScreen("亮", 3);
  WriteSysSetup({NamedScreen("串", 1), net, m3}, 0);
  TFrm_Main& w = Open();
  // Broadcast is turned on while the first screen, a serial model 1 screen, is shown.
  w.N_GroupFlag->trigger();
  ASSERT_TRUE(w.N_GroupFlag->isChecked());
  ASSERT_FALSE(w.Pnl_ScreenGroup->isHidden());
  // Selecting the network screen clears the check, hides the action and shows the TCP connect
  // button.
  Click(ScreenNode(1));
  EXPECT_FALSE(w.N_GroupFlag->isChecked());
  EXPECT_FALSE(w.N_GroupFlag->isVisible());
  EXPECT_TRUE(w.Pnl_ScreenGroup->isHidden()) << "a cleared mark hides the group list";
  EXPECT_TRUE(w.TolBtn_TCP->isVisible());
  // Model 3 shows N_Light and TolBtn_Light and hides TCP; the group panel stays hidden because the
  // check was cleared.
  Click(ScreenNode(2));
  EXPECT_TRUE(w.N_Light->isVisible());
  EXPECT_TRUE(w.TolBtn_Light->isVisible());
  EXPECT_FALSE(w.TolBtn_TCP->isVisible());
  EXPECT_TRUE(w.Pnl_ScreenGroup->isHidden()) << "back on a serial screen, no broadcast is offered";
  // One click turns broadcast mode on again.
  w.N_GroupFlag->trigger();
  EXPECT_TRUE(w.N_GroupFlag->isChecked());
  EXPECT_FALSE(w.Pnl_ScreenGroup->isHidden());
}

TEST_F(MainWindowTest, HotKeyOpensTheAboutBoxOnlyForAltKeypadStar) {
  TFrm_Main& w = Open();
  QString opened;
  // Rejects whatever modal widget is up and records its class name; an empty name afterwards means
  // no dialog opened.
  auto closeModal = [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened = QString::fromLatin1(modal->metaObject()->className());
      static_cast<QDialog*>(modal)->reject();
    }
  };
  auto press = [&](Qt::KeyboardModifiers mods) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Asterisk, mods, QStringLiteral("*"));
    QApplication::sendEvent(w.TreV_Ping, &key);
    // The timer fires while the loop below processes events for about 20 × 10 ms, so a box opened
    // by the key is closed rather than left waiting.
    QTimer::singleShot(50, closeModal);
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  // Holding Ctrl as well, even with Alt and the keypad star, opens nothing.
  press(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_TRUE(opened.isEmpty());
  press(Qt::AltModifier);  // the main keyboard's "*"
  EXPECT_TRUE(opened.isEmpty());
  const int confirmsBefore = confirms_;
  // Only Alt with the keypad modifier opens TAboutBox, and pending page edits are settled on the
  // way.
  press(Qt::AltModifier | Qt::KeypadModifier);
  EXPECT_EQ(opened, QStringLiteral("TAboutBox"));
  // The screen selection and the page list's selection both settle them.
  EXPECT_GT(confirms_, confirmsBefore);
}

TEST_F(MainWindowTest, PaintProgramsAreTriedInOrderAndNoneIsNoError) {
  TFrm_Main& w = Open();
  QStringList tried;
  // The starter records each program it is asked for and reports success only for mtpaint, so the
  // search stops at the third name.
  w.SetPaintStarter([&](const QString& p) {
    tried << p;
    return p == QStringLiteral("mtpaint");
  });
  w.N10Click();
  EXPECT_EQ(tried, (QStringList{"kolourpaint", "pinta", "mtpaint"}));
  tried.clear();
  w.SetPaintStarter([&](const QString& p) {
    tried << p;
    return false;
  });
  // With every start failing, all four candidates are tried and no error message follows.
  w.N10Click();
  EXPECT_EQ(tried.size(), 4);
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST(MainWindowPlacement, DesignedPlaceOn800By600ElseCentred) {
  // Screens of 800 × 600, 800 × 768 and 1280 × 600 all give the fixed position 212, 165 for an 806
  // × 560 window.
  EXPECT_EQ(PlaceMainWindow(800, 600, 806, 560), (WindowPosition{212, 165}));
  EXPECT_EQ(PlaceMainWindow(800, 768, 806, 560), (WindowPosition{212, 165}));
  EXPECT_EQ(PlaceMainWindow(1280, 600, 806, 560), (WindowPosition{212, 165}));
  // Otherwise the window is centred: (1024 − 798) / 2 = 113 and (768 − 528) / 2 = 120.
  EXPECT_EQ(PlaceMainWindow(1024, 768, 798, 528), (WindowPosition{113, 120}));
}

}  // namespace

namespace {

TEST_F(MainWindowTest, GroupsFollowTheNodeKindAndModel) {
  TScreenRecord v = NamedScreen("V", 4);
  v.SetHasClock(1);
  TScreenRecord bare = NamedScreen("空", 1);
  bare.SetHasMainArea(0);
  bare.SetHasSubtitle(1);
  WriteSysSetup({v, bare}, 0);
  TFrm_Main& w = Open();
  // Lists the visible property groups in a fixed order, so a comparison reveals both missing and
  // extra groups.
  auto shown = [&] {
    QStringList names;
    for (QGroupBox* g : {Control<QGroupBox>("GrpPrimary"), Control<QGroupBox>("GrpDownTitle"),
                         Control<QGroupBox>("GrpTime"), Control<QGroupBox>("Grp_TimeE"),
                         Control<QGroupBox>("GrpTemperature"), Control<QGroupBox>("GrpPing")}) {
      if (g->isVisibleTo(&w)) names << g->objectName();
    }
    return names;
  };
  EXPECT_TRUE(shown().isEmpty()) << "the screen node shows no group";
  // Screen 1, model 4, has the clock and then the main area as children; model 4's clock uses
  // Grp_TimeE, not GrpTime.
  Click(ScreenNode(0)->child(0));
  EXPECT_EQ(shown(), QStringList{"Grp_TimeE"}) << "model 4 has its own clock group";
  Click(ScreenNode(0)->child(1));
  EXPECT_EQ(shown(), QStringList{"GrpPrimary"});
  EXPECT_FALSE(w.N_Subarea->isVisible());
  // Screen 2 has no main area, so its only child is the subtitle.
  Click(ScreenNode(1)->child(0));
  EXPECT_EQ(shown(), QStringList{"GrpDownTitle"});
  EXPECT_EQ(ToUtf8(Control<QGroupBox>("GrpDownTitle")->title()), "2-空－游走字幕属性");
  EXPECT_TRUE(w.N_Subarea->isVisible()) << "a screen without main area offers 分区设置";
}

TEST_F(MainWindowTest, DeletingTheSubtitleErasesItsFilesAndSelectsTheScreenNode) {
  TScreenRecord r = NamedScreen("大厅", 1);
  r.SetHasSubtitle(1);
  r.SetHeight(128);
  WriteSysSetup({r}, 0);
  // Subtitle text and image, a main-area image and a one-byte SetTime1; the delete must remove the
  // first three and keep the clock file.
  for (const char* f : {"Title1.imf", "title1.TXT", "Ping1.imf", "SetTime1"}) WriteFile(f, std::string("x"));
  TFrm_Main& w = Open();
  Click(ScreenNode(0)->child(1));
  // Text typed into the title box beforehand must be cleared by the delete.
  w.Groups->Title()->Edt_Title->setText(QStringLiteral("欢迎"));
  prompter_.Answer(MsgAnswer::Ok);
  w.RunAreaCommand(AreaCommand::DelSubtitle);
  // The one-byte SetTime1 is also told about, when the screen's clock
  // settings load.
  const auto& said = prompter_.Messages();
  // any_of rather than a fixed index, because other messages, such as the one about SetTime1, can
  // come before the question.
  EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                          [](const auto& m) { return m.text == "你确定要删除游走字幕显示区域吗? "; }));
  for (const char* gone : {"Title1.imf", "title1.TXT", "Ping1.imf"}) EXPECT_FALSE(FileExists(gone)) << gone;
  EXPECT_TRUE(FileExists("SetTime1"));
  EXPECT_TRUE(w.Groups->Title()->Edt_Title->text().isEmpty());
  EXPECT_EQ(w.TreV_Ping->currentItem(), ScreenNode(0));
  EXPECT_EQ(doc.ScreenTable[0].HasSubtitle(), 0);
  // With the subtitle gone and no clock, the layout code is 0.
  EXPECT_EQ(doc.ScreenTable[0].LayoutCode(), 0);
  EXPECT_FALSE(w.N11->isEnabled());
}

}  // namespace

namespace {

TEST_F(MainWindowTest, TheRightButtonOpensTheAreaMenuWithoutMovingTheSelection) {
  WriteSysSetup({NamedScreen("一", 1), NamedScreen("二", 3)}, 0);
  TFrm_Main& w = Open();
  ASSERT_EQ(w.TreV_Ping->currentItem(), ScreenNode(0));
  // The press lands at the centre of the second screen's row, in viewport coordinates, with the
  // matching global point.
  const QPoint at = w.TreV_Ping->visualItemRect(ScreenNode(1)).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, w.TreV_Ping->viewport()->mapToGlobal(at), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w.TreV_Ping->viewport(), &press);
  QApplication::processEvents();
  EXPECT_EQ(w.TreV_Ping->currentItem(), ScreenNode(0)) << "the menu acts on the screen the view shows";
  EXPECT_TRUE(w.PopupMenu1->isVisible());
  // Items of screen 1 (model 1, 128 rows, main area only).
  EXPECT_TRUE(w.PopupMenu1->Item(AreaCommand::AddClock)->isVisible());
  EXPECT_TRUE(w.PopupMenu1->Item(AreaCommand::AddTemperature)->isVisible());
  EXPECT_FALSE(w.PopupMenu1->Item(AreaCommand::DelMain)->isVisible());
  w.PopupMenu1->hide();
  EXPECT_EQ(doc.CurrentScreenIndex, 0);
}

// The Menu key and Shift+F10 open the popup on the selected node; arrows and
// Enter choose in it.
TEST_F(MainWindowTest, TheAreaMenuOpensAndAddsAnAreaByKeys) {
  WriteSysSetup({NamedScreen("一", 1)}, 0);
  TFrm_Main& w = Open();
  // Activate gives the window focus so key presses reach the tree, as the next check requires.
  Activate(&w);
  ASSERT_TRUE(w.TreV_Ping->hasFocus());
  // Moves down at most ten times until the wanted item is active, then queues Ok for the
  // confirmation and presses Return.
  auto choose = [&](AreaCommand command) {
    QAction* item = w.PopupMenu1->Item(command);
    for (int i = 0; i < 10 && w.PopupMenu1->activeAction() != item; ++i) PressKey(Qt::Key_Down);
    ASSERT_EQ(w.PopupMenu1->activeAction(), item);
    prompter_.Answer(MsgAnswer::Ok);
    PressKey(Qt::Key_Return);
    QApplication::processEvents();
  };
  // Each case opens the menu by a different key and adds a different area, so both additions must
  // be stored when the loop ends.
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    AreaCommand command;
  } cases[] = {{Qt::Key_Menu, Qt::NoModifier, AreaCommand::AddClock},
               {Qt::Key_F10, Qt::ShiftModifier, AreaCommand::AddSubtitle}};
  for (const auto& c : cases) {
    PressKey(c.key, c.modifiers);
    ASSERT_TRUE(w.PopupMenu1->isVisible()) << c.key;
    EXPECT_EQ(QApplication::activePopupWidget(), w.PopupMenu1);
    choose(c.command);
    EXPECT_FALSE(w.PopupMenu1->isVisible());
    // The offscreen platform gives the window no activation back when a
    // popup closes, as a window manager does.
    Activate(&w);
    EXPECT_TRUE(w.TreV_Ping->hasFocus()) << "the focus stays in the tree";
  }
  EXPECT_EQ(doc.ScreenTable[0].HasClock(), 1);
  EXPECT_EQ(doc.ScreenTable[0].HasSubtitle(), 1);
  // The first record's subtitle flag is read at 4 + ScreenField::HasSubtitle.
  EXPECT_EQ(ReadFile("SysSetup")[4 + ScreenField::HasSubtitle], 1);
  ASSERT_GE(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages().back().text, "你确定要添加游走字幕显示区域吗? ");
}

}  // namespace

namespace {

// Pending page edits that cannot be saved end the command that settles them
// with the error box; no exception reaches the event loop, and the command
// changes nothing.
TEST_F(MainWindowTest, AFailedSaveOfPendingEditsEndsTheCommandWithItsError) {
  WriteSysSetup({NamedScreen("大厅", 2)}, 0);
  TFrm_Main& w = Open();
  // From here every settling of pending edits throws, so each command that settles them must stop
  // with an error box.
  w.SetConfirmSaveImageEditsHook([] { throw IoError("无法写入 Ping1.imf", "Ping1.imf"); });
  prompter_.Clear();

  // The broadcast toggle, the add button and the page selection each settle edits first; each
  // fails, giving the three error messages checked below.
  w.N_GroupFlag->trigger();
  EXPECT_FALSE(w.N_GroupFlag->isChecked()) << "the check mark matches the pane";
  EXPECT_FALSE(w.Pnl_ScreenGroup->isVisible());
  w.MainPanel->SpedBtn_Add->click();
  EXPECT_TRUE(prompter_.Dialogs().empty()) << "no file is asked for";
  auto* page = new QTreeWidgetItem(w.TrVew_File, QStringList(QStringLiteral("Page1")));
  w.TrVew_File->setCurrentItem(page);
  ASSERT_EQ(prompter_.Messages().size(), 3u);
  for (const ShownMessage& m : prompter_.Messages()) {
    EXPECT_EQ(m.icon, MsgIcon::Error);
    EXPECT_NE(m.text.find("Ping1.imf"), std::string::npos) << m.text;
  }
  // The throwing hook is removed so it does not outlast the checks.
  w.SetConfirmSaveImageEditsHook(nullptr);
}

TEST_F(MainWindowTest, AnAreaCommandThatDoesNotHappenLeavesTheShownScreenCurrent) {
  WriteSysSetup({NamedScreen("一", 1), NamedScreen("二", 1)}, 0);
  WriteFile("Ping2.imf", std::string("x"));
  TFrm_Main& w = Open();
  ASSERT_EQ(doc.CurrentScreenIndex, 0);
  // The tree's current node moved without a selection (Home, End, typing).
  w.TreV_Ping->setCurrentItem(ScreenNode(1));
  const Bytes before = ReadFile("SysSetup");

  // The command acts on the shown screen, index 0, not on the tree's current node; Cancel leaves
  // both the index and the file unchanged.
  prompter_.Answer(MsgAnswer::Cancel);
  w.RunAreaCommand(AreaCommand::AddClock);
  EXPECT_EQ(doc.CurrentScreenIndex, 0) << "Cancel";
  EXPECT_EQ(ReadFile("SysSetup"), before);

  // A SysSetup that cannot be written refuses the command.
  std::filesystem::remove(Dir() / "SysSetup");
  std::filesystem::create_directories(Dir() / "SysSetup" / "x");
  prompter_.Answer(MsgAnswer::Ok);
  w.RunAreaCommand(AreaCommand::AddClock);
  EXPECT_EQ(prompter_.Messages().back().icon, MsgIcon::Error);
  EXPECT_EQ(doc.CurrentScreenIndex, 0) << "refused";
  // Screen 2 gains no clock and keeps its main-area image, so a refused write changes nothing.
  EXPECT_EQ(doc.ScreenTable[1].HasClock(), 0);
  EXPECT_TRUE(FileExists("Ping2.imf"));
  // rfind with position 0 tests that the status text starts with screen 1's label.
  EXPECT_EQ(ToUtf8(w.StatusText(0)).rfind("1-一", 0), 0u) << "the view still shows screen 1";
}

TEST_F(MainWindowTest, ArrowKeysSettlePendingEditsBeforeTheShownScreenChanges) {
  WriteSysSetup({NamedScreen("一", 1), NamedScreen("二", 1)}, 0);
  TFrm_Main& w = Open();
  std::vector<int> screensAtConfirm;
  // The hook records which screen is current at each settling; the first entry must be the screen
  // being left.
  w.SetConfirmSaveImageEditsHook([&] { screensAtConfirm.push_back(doc.CurrentScreenIndex); });
  w.TreV_Ping->setCurrentItem(ScreenNode(1));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(w.TreV_Ping, &release);
  EXPECT_EQ(doc.CurrentScreenIndex, 1);
  ASSERT_FALSE(screensAtConfirm.empty());
  EXPECT_EQ(screensAtConfirm.front(), 0) << "the edits of the screen being left are settled first";
  w.SetConfirmSaveImageEditsHook(nullptr);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, EveryControlHasAnAccessibleName) {
  TFrm_Main& w = Open();
  QStringList unnamed;
  for (QWidget* c : w.findChildren<QWidget*>()) {
    // Only these widget kinds count as controls; labels and plain containers are not checked.
    const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                         qobject_cast<QLineEdit*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
                         qobject_cast<QAbstractItemView*>(c) || qobject_cast<QTextEdit*>(c) ||
                         qobject_cast<QGroupBox*>(c) || qobject_cast<QProgressBar*>(c);
    // Qt's own parts of a control (a tool bar's extension button, a
    // combo's popup view, a tree's hidden header) are named by the control
    // that holds them.
    if (!control || c->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QHeaderView*>(c))
      continue;
    // Each unnamed control is reported as objectName/class, so one failure message lists them all.
    if (c->accessibleName().isEmpty()) unnamed << c->objectName() + "/" + c->metaObject()->className();
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

}  // namespace

namespace {

TEST_F(MainWindowTest, ToolBarButtonsInOrderWithCaptionsAndHints) {
  TFrm_Main& w = Open();
  // Twenty entries, separators written as "-", each with its caption and the start of its tool
  // tip; an empty second string means no hint is checked.
  const std::vector<std::pair<const char*, const char*>> designed = {
      {" 保存 ", "保存"},
      {"修饰", "空心"},
      {" 预览 ", "预览"},
      {"-", ""},
      {"IP连接", "连接网络"},
      {" 主区 ", "发送主区域数据"},
      {" 时钟 ", "发送时钟区域数据"},
      {" 字幕 ", "发送游走字幕数据"},
      {"-", ""},
      {"表格", "表格"},
      {"写字板", "打开写字板"},
      {" 画图 ", "打开画笔"},
      {"-", ""},
      {" 开机 ", "强制开机"},
      {" 关机 ", "强制关机"},
      {" 校时 ", "校正时钟"},
      {"调亮", ""},
      {"FPGA", "FPGA程序下载"},
      {"-", ""},
      {"退出", "退出"},
  };
  const QList<QAction*> actions = w.ToolBar1->actions();
  // The count guards the index loop below: a missing or extra action fails here first.
  ASSERT_EQ(actions.size(), static_cast<int>(designed.size()));
  for (std::size_t i = 0; i < designed.size(); ++i) {
    QAction* a = actions[static_cast<int>(i)];
    if (std::string(designed[i].first) == "-") {
      EXPECT_TRUE(a->isSeparator()) << i;
      continue;
    }
    EXPECT_EQ(ToUtf8(a->text()), designed[i].first) << i;
    // Captions that carry no hint show none (the old tool tip was empty); a
    // tool tip may name a shortcut after the hint. The hint is no status
    // tip: that would cover the status panels.
    if (*designed[i].second) {
      EXPECT_TRUE(a->toolTip().startsWith(FromUtf8(designed[i].second))) << i;
    }
    EXPECT_TRUE(a->statusTip().isEmpty()) << i;
    // widgetForAction yields null for an action that has no widget, and then the name check is
    // skipped.
    if (QWidget* b = w.ToolBar1->widgetForAction(a)) {
      EXPECT_FALSE(b->accessibleName().isEmpty()) << i;
    }
  }
}

TEST_F(MainWindowTest, TwoWindowsInTwoFoldersKeepToTheirOwnFilesAndPrompters) {
  // Nothing is process-wide: a second window with its own folder, prompter
  // and document reads and writes only its own, in the same process.
  WriteSysSetup({NamedScreen("东门"), NamedScreen("西门")}, 0);
  // A second folder, prompter and document, all local to this test; the second window is destroyed
  // at the end of the test body, before the fixture's window.
  TempDir otherDir;
  const WorkFolder otherFolder(otherDir.Path());
  ScriptedPrompter otherPrompter;
  ScreenDocument otherDoc;
  TFrm_Main& w = Open();
  TFrm_Main other(otherDoc, otherFolder, otherPrompter);
  // A no-op handler, since the fixture's counter belongs to the first window.
  other.SetTerminateHandler([] {});
  other.show();
  QApplication::processEvents();

  EXPECT_EQ(w.TreV_Ping->topLevelItemCount(), 2);
  ASSERT_EQ(other.TreV_Ping->topLevelItemCount(), 1) << "a folder without SysSetup starts with one screen";
  EXPECT_TRUE(otherFolder.Exists("SysSetup"));
  // The other folder's SysSetup is kept to show that the first window's close does not rewrite it.
  const Bytes otherSetup = otherFolder.ReadAll("SysSetup");

  Click(ScreenNode(1));
  prompter_.Clear();
  prompter_.Answer(MsgAnswer::Ok);
  EXPECT_TRUE(w.close());
  EXPECT_EQ(prompter_.Messages().size(), 1u) << "the question went to this window's prompter";
  EXPECT_TRUE(otherPrompter.Messages().empty());
  // The first window stored its current index, 1 from the click, in its own folder.
  EXPECT_EQ(GetU16LE(ReadFile("SysSetup"), 2), 1);
  EXPECT_EQ(otherFolder.ReadAll("SysSetup"), otherSetup) << "the other folder was not touched";
}

}  // namespace
