// The main window's controls as a user meets them by keys: what they offer
// is what can be stored, what they show is what is stored, and the status
// panels say what happened while a hint is up.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "app/ui/main_area_panel.h"
#include "main_window_fixture.h"
#include "platform/render/qt_text.h"
#include "support/ui/user_input.h"

namespace {

// A 32×16 screen keeps each one-colour page to 32 × 16 / 8 = 64 bytes.
constexpr int kW = 32, kH = 16;

TScreenRecord SmallScreen() {
  TScreenRecord r = NamedScreen("屏1", 2);
  r.SetWidth(kW);
  r.SetMainWidth(kW);
  r.SetHeight(kH);
  r.SetMainHeight(kH);
  r.SetCommType(kCommRS232);
  return r;
}

// Ping1.imf of two one-colour pages of the small screen; page 2 is the time
// page when `timePage`.
Bytes TwoPages(bool timePage) {
  // A header followed by one 4-byte entry per page. As a time page, page 2's entry is {1, 1, 0,
  // 0}, the same entry the panel test sees the time-page command write.
  Bytes f{1, 0xD1, 0, 2, 2, 3, 255, 5, 7};
  if (timePage)
    f.insert(f.end(), {1, 1, 0, 0});
  else
    f.insert(f.end(), {3, 255, 5, 7});
  // Two pages of 64 bytes each: 128 bytes of 0xFF.
  f.insert(f.end(), 2 * kW * kH / 8, 0xFF);
  f.push_back(0xAA);
  return f;
}

bool Disabled(QWidget* w) {
  // The state is read the way a screen reader reads it; a widget with no accessible interface
  // counts as enabled.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a && a->state().disabled;
}

class MainWindowControlsTest : public MainWindowTest {
 protected:
  // The screen with one file of two pages; its main area node chosen and
  // the file tree focused, as a user leaves it to walk the pages.
  TFrm_Main& OpenOnTheFileTree(bool timePage) {
    TScreenRecord r = SmallScreen();
    if (timePage) r.SetTimePage(2);
    WriteSysSetup({r}, 0);
    WriteFile("Ping1.imf", TwoPages(timePage));
    WriteFile("ping1.lis",
              std::string("D:\\a.rtf\r\n\tPage1\r\n\t") + (timePage ? "TimePage2" : "Page2") + "\r\n");
    TFrm_Main& w = Open();
    // Child 0 of the screen node is the main area. Clicking it loads the file tree, and focus is
    // then put on the tree for the key presses.
    Click(ScreenNode(0)->child(0));
    Activate(&w);
    w.TrVew_File->setFocus();
    return w;
  }
  QString Selected() const {
    QTreeWidgetItem* item = window_->TrVew_File->currentItem();
    // This is an empty string when no item is current.
    return item ? item->text(0) : QString();
  }
};

TEST_F(MainWindowControlsTest, TheEffectGroupTakesChoicesOnlyWhileAPageIsSelected) {
  // Both cases run in one test; window_ is reset at the end of each pass so the next Open builds a
  // fresh window.
  for (const bool timePage : {false, true}) {
    SCOPED_TRACE(timePage ? "with a time page" : "plain pages");
    TFrm_Main& w = OpenOnTheFileTree(timePage);
    auto* group = Control<QGroupBox>("GroupBox4");
    QWidget* del = w.MainPanel->SpedBtn_Del;
    QWidget* inMode = Control<QComboBox>("Comb_InMode");
    ASSERT_EQ(Selected(), "Page1");
    EXPECT_FALSE(Disabled(group));
    EXPECT_TRUE(Disabled(del));
    // Up moves from Page1 to the file node, where the effect group is off and Delete is on; End
    // then moves to the last page.
    PressKey(Qt::Key_Up);
    ASSERT_EQ(Selected(), "D:\\a.rtf");
    EXPECT_TRUE(Disabled(group)) << "a file node has no entry to store a choice in";
    EXPECT_TRUE(Disabled(inMode));
    EXPECT_FALSE(Disabled(del));
    PressKey(Qt::Key_End);
    ASSERT_EQ(ToUtf8(Selected()), timePage ? "TimePage2" : "Page2");
    EXPECT_FALSE(Disabled(group));
    EXPECT_TRUE(Disabled(del));
    EXPECT_FALSE(Disabled(Control<QSpinBox>("SpEdt_RunSpeed")));
    window_.reset();
  }
}

TEST_F(MainWindowControlsTest, DeletingTheLastFileLeavesDeleteAndTheEffectsOff) {
  TFrm_Main& w = OpenOnTheFileTree(false);
  PressKey(Qt::Key_Home);
  ASSERT_EQ(Selected(), "D:\\a.rtf");
  ASSERT_TRUE(TabTo(w.MainPanel->SpedBtn_Del));
  // Space presses the focused Delete button. No message may appear, so the delete asks nothing.
  PressKey(Qt::Key_Space, " ");
  ASSERT_EQ(w.TrVew_File->topLevelItemCount(), 0);
  EXPECT_FALSE(FileExists("ping1.lis"));
  EXPECT_TRUE(Disabled(w.MainPanel->SpedBtn_Del)) << "an empty list has nothing to delete";
  EXPECT_TRUE(Disabled(Control<QGroupBox>("GroupBox4")));
  EXPECT_TRUE(prompter_.Messages().empty());

  // An area that starts empty is the same.
  window_.reset();
  Open();
  Click(ScreenNode(0)->child(0));
  EXPECT_TRUE(Disabled(window_->MainPanel->SpedBtn_Del));
  EXPECT_TRUE(Disabled(Control<QGroupBox>("GroupBox4")));
}

TEST_F(MainWindowControlsTest, TheEffectListAndEditsShowTheirCaptionsOnTheirLeft) {
  OpenOnTheFileTree(false);
  const std::pair<const char*, const char*> captions[] = {
      {"Comb_InMode", "入场方式"}, {"SpEdt_RunSpeed", "运行速度"}, {"SpEdt_ShowTime", "停留时间"}};
  for (const auto& [name, text] : captions) {
    SCOPED_TRACE(name);
    QWidget* control = Control<QWidget>(name);
    QLabel* caption = nullptr;
    // The caption is found through its buddy, the same link a reader uses to name the control.
    for (QLabel* l : Control<QGroupBox>("GroupBox4")->findChildren<QLabel*>())
      if (l->buddy() == control) caption = l;
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(ToUtf8(caption->text()), text);
    const QRect c = caption->geometry(), box = control->geometry();
    EXPECT_LE(c.right(), box.left()) << "on the left";
    // The two rectangles overlap vertically, so they stand on the same line.
    EXPECT_TRUE(c.top() < box.bottom() && box.top() < c.bottom()) << "on the same line";
  }
}

TEST_F(MainWindowControlsTest, TheBroadcastListIsReadWithItsLabelAndHint) {
  WriteSysSetup({NamedScreen("大厅", 2), NamedScreen("门口", 3)}, 0);
  TFrm_Main& w = Open();
  // N_GroupFlag shows the broadcast list.
  w.N_GroupFlag->trigger();
  ASSERT_TRUE(w.LstBox_PingGroup->isVisible());
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.LstBox_PingGroup);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ToUtf8(list->text(QAccessible::Name)), "广播列表");
  EXPECT_EQ(ToUtf8(list->text(QAccessible::Description)), "广播发送列表");
  EXPECT_EQ(ToUtf8(w.LstBox_PingGroup->toolTip()), "广播发送列表");
  // The label shown above it, which readers take as the list's caption.
  auto* label = Control<QLabel>("Lbl_PingGroup");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_LE(label->geometry().bottom(), w.LstBox_PingGroup->geometry().top()) << "above the list";
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(label);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(ToUtf8(shown->text(QAccessible::Name)), "广播列表");
  bool labels = false;
  // The label must declare a Labelled relation to the list's own interface.
  for (const auto& [target, relation] : shown->relations(QAccessible::Labelled)) labels |= target == list;
  EXPECT_TRUE(labels) << "the label is the list's";
  ASSERT_EQ(w.LstBox_PingGroup->count(), 2);
  // Items are shown as the screen number followed by the name.
  EXPECT_EQ(ToUtf8(w.LstBox_PingGroup->item(1)->text()), "2-门口");
}

TEST_F(MainWindowControlsTest, TheStatusPanelsStayWhileAToolButtonsHintShows) {
  TFrm_Main& w = Open();
  w.SetStatusText(2, QStringLiteral("向1-显示屏发送主区域数据成功！"));
  for (QAction* a : w.ToolBar1->actions()) {
    QWidget* button = w.ToolBar1->widgetForAction(a);
    // Separators and hidden buttons have no hint to show and are skipped.
    if (a->isSeparator() || !button || !button->isVisible()) continue;
    SCOPED_TRACE(a->objectName().toStdString());
    // The pointer comes to rest on the button.
    QEnterEvent enter(QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)), button->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(button, &enter);
    QApplication::processEvents();
    for (QLabel* panel : w.StatusPanels) EXPECT_TRUE(panel->isVisible()) << panel->objectName().toStdString();
    EXPECT_EQ(ToUtf8(w.StatusText(2)), "向1-显示屏发送主区域数据成功！");
    EXPECT_TRUE(w.StatusBarE->currentMessage().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
  }
}

TEST_F(MainWindowControlsTest, ASysSetupWhoseCurrentIndexIsBeyondItsLastLoadsOnScreenOne) {
  // The current index 5 is beyond the two stored screens. Loading falls back to screen 1 without a
  // message and without rewriting SysSetup.
  WriteSysSetup({NamedScreen("东门"), NamedScreen("西门")}, 5);
  const Bytes stored = ReadFile("SysSetup");
  TFrm_Main& w = Open();
  EXPECT_TRUE(prompter_.Messages().empty());
  ASSERT_EQ(w.TreV_Ping->topLevelItemCount(), 2);
  EXPECT_EQ(ToUtf8(ScreenNode(1)->text(0)), "2-西门");
  EXPECT_EQ(w.TreV_Ping->currentItem(), ScreenNode(0));
  EXPECT_EQ(doc.CurrentScreenIndex, 0);
  // rfind with position 0 tests for a prefix: panel 0 starts with the current screen's label.
  EXPECT_EQ(ToUtf8(w.StatusText(0)).rfind("1-东门,", 0), 0u) << ToUtf8(w.StatusText(0));
  EXPECT_EQ(ReadFile("SysSetup"), stored) << "the start rewrites nothing";
}

TEST_F(MainWindowControlsTest, TheClockRefreshPausesWhileAClockOrTemperatureListIsDroppedDown) {
  TScreenRecord r = SmallScreen();
  r.SetWidth(256);
  r.SetMainWidth(256);
  r.SetHeight(32);
  r.SetMainHeight(16);
  r.SetHasClock(1);
  r.SetHasTemperature(1);
  // Layout 3 with both clock and temperature on; the clock is under child 0 of the screen node and
  // the temperature under child 1.
  r.SetLayoutCode(3);
  WriteSysSetup({r}, 0);
  TFrm_Main& w = Open();
  const std::pair<int, const char*> lists[] = {
      {0, "Comb_DateTime"}, {0, "Comb_TimerColor"}, {1, "Comb_Temperature"}};
  for (const auto& [child, name] : lists) {
    SCOPED_TRACE(name);
    Click(ScreenNode(0)->child(child));
    auto* list = Control<QComboBox>(name);
    ASSERT_TRUE(list->isVisible());
    Activate(&w);
    ASSERT_TRUE(w.Timer3->isActive());
    ASSERT_TRUE(TabTo(list));
    // Timer3, the clock refresh, stops as soon as a list gets the focus, stays stopped while the
    // list is dropped down and after Escape, and restarts only when the focus leaves.
    EXPECT_FALSE(w.Timer3->isActive()) << "paused while the list has the focus";
    PressKey(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(list->view()->isVisible()) << "dropped down";
    EXPECT_FALSE(w.Timer3->isActive()) << "still paused under the open list";
    PressKey(Qt::Key_Escape);
    ASSERT_FALSE(list->view()->isVisible());
    EXPECT_FALSE(w.Timer3->isActive());
    ASSERT_TRUE(TabTo(w.TreV_Ping));
    EXPECT_TRUE(w.Timer3->isActive()) << "runs again once the list is left";
  }
}

}  // namespace
