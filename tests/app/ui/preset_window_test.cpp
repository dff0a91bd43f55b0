// Setting up screens through the main window: "设置屏参", the password, the
// screen-parameter dialog, and what the window shows after it closed.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "main_window_fixture.h"
#include "platform/gbk.h"
#include "platform/render/qt_text.h"
#include "platform/ui/ip_edit.h"
#include "settings/ui/tfrm_preset.h"
#include "settings/ui/tpassword_dlg.h"
#include "support/ui/user_input.h"

namespace {

// Returns the widget's accessible name, the text a screen reader speaks, or an empty string when
// the widget has no accessible interface.
QString Heard(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

TEST_F(MainWindowTest, AUserAddsAndSetsUpAScreenThroughScreenParameters) {
  // A nonzero delay in Config.ini is present when the window opens.
  WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=50\r\n"));
  TFrm_Main& w = Open();
  // The window starts with a single screen in the tree.
  ASSERT_EQ(w.TreV_Ping->topLevelItemCount(), 1);

  bool walked = false;
  WhenOpen<TPasswordDlg>([&](TPasswordDlg* prompt) {
    Type(prompt->Password, "168");
    WhenOpen<TFrm_Preset>([&](TFrm_Preset* d) {
      ASSERT_TRUE(Choose(d->Comb_SendType, "RS485"));  // one RS232 screen has no company
      d->SpBtn_Add->click();
      ASSERT_EQ(d->ListV_Page->count(), 2);
      // Choose reports whether the text was found in the combo box, so a missing entry fails here
      // rather than later.
      ASSERT_TRUE(Choose(d->Comb_ConTrType, "QK-M40"));
      d->SpEd_Width->stepBy(2);  // 256 -> 288
      d->SpEd_High->stepBy(-4);  // 128 -> 64
      ASSERT_TRUE(Choose(d->Comb_SendMode, FromUtf8("网络传输")));
      TypeAddress(d->IPEdit, "127.0.0.1");
      // The added screen comes with a name, which is cleared so the typed name stands alone.
      d->Edt_Name->clear();
      Type(d->Edt_Name, FromUtf8("东门"));
      walked = true;
      d->BitBtn2->click();
    });
    prompt->OKBtn->click();
  });
  // Opens the password prompt; the handlers armed above walk the dialog from there.
  w.N7->trigger();
  ASSERT_TRUE(walked);
  // No modal window is left once the dialog is closed.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // The tree holds the new screen and shows it.
  ASSERT_EQ(w.TreV_Ping->topLevelItemCount(), 2);
  // A tree entry reads as the screen's number and name.
  EXPECT_EQ(ToUtf8(w.TreV_Ping->topLevelItem(1)->text(0)), "2-东门");
  EXPECT_EQ(w.TreV_Ping->currentItem(), w.TreV_Ping->topLevelItem(1));
  EXPECT_EQ(doc.CurrentScreenIndex, 1);
  EXPECT_TRUE(w.TolBtn_TCP->isVisible()) << "a network screen of model 0 connects from the tool bar";
  auto* panel0 = w.findChild<QLabel*>(QStringLiteral("StatusBarE_Panel0"));
  ASSERT_NE(panel0, nullptr);
  EXPECT_TRUE(Heard(panel0).startsWith(FromUtf8("2-东门,QK-M40"))) << Heard(panel0).toStdString();
  EXPECT_TRUE(Heard(panel0).contains(QStringLiteral("288×64"))) << Heard(panel0).toStdString();

  // And SysSetup holds both.
  const Bytes setup = ReadFile("SysSetup");
  // SysSetup holds the 4-byte header followed by two records.
  ASSERT_EQ(setup.size(), 4 + 2 * kScreenRecordSize);
  // The header holds the last index, 1 for two screens.
  EXPECT_EQ(GetU16LE(setup, 0), 1);
  TScreenRecord stored;
  std::copy_n(setup.begin() + 4 + kScreenRecordSize, kScreenRecordSize, stored.bytes.begin());
  // The name is stored in GBK and converted here to compare as UTF-8.
  EXPECT_EQ(GbkToUtf8(stored.Name()), "东门");
  EXPECT_EQ(stored.Model(), 0);
  EXPECT_EQ(stored.Width(), 288);
  EXPECT_EQ(stored.Height(), 64);
  EXPECT_EQ(stored.CommType(), kCommNetwork);
  EXPECT_EQ(stored.IPAddress(), "127.0.0.1");
  // The stored record matches the one in memory byte for byte.
  EXPECT_EQ(stored, doc.ScreenTable[1]);
  EXPECT_TRUE(prompter_.Messages().empty());
}

}  // namespace
