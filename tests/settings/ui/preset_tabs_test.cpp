// The scan tab and the clock-set row of the screen-parameter dialog, driven
// as a user drives them, with the delivered pattern list and pictures.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>

#include "editor/screen_table.h"
#include "platform/render/qt_text.h"
#include "platform/ui/ip_edit.h"
#include "platform/work_folder.h"
#include "settings/ui/tfrm_preset.h"
#include "support/temp_program_folder.h"
#include "support/ui/heard.h"
#include "support/ui/user_input.h"

namespace {

class PresetTabsTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    // TV_SOURCE_DIR points at the source tree. Its pattern list and picture folder are copied into
    // the program folder before the setup is loaded, so the dialog finds them.
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::copy(data / "DataFlyTo.ini", Dir() / "DataFlyTo.ini");
    std::filesystem::copy(data / "Bmp Units", Dir() / "Bmp Units", std::filesystem::copy_options::recursive);
    LoadScreenSetup(folder_, last_, current_, table_);
  }
  PresetHooks Hooks() {
    PresetHooks h;
    h.serialPorts = [] { return std::vector<std::string>{"COM1"}; };
    return h;
  }
  TScreenTable table_{};
  std::int32_t last_ = 0, current_ = 0;
};

TEST_F(PresetTabsTest, ScanModeAndPatternReachTheRecordAndTheParameterFile) {
  TFrm_Preset d(nullptr, {table_, last_, current_}, folder_, prompter_, Hooks());
  // Choosing QK-V shows the scan tab, with sixteen-line scan preselected and its picture loaded.
  ASSERT_TRUE(Choose(d.Comb_ConTrType, "QK-V"));
  const int scanTab = d.RzPageControl1->indexOf(d.TabSht_Scan);
  EXPECT_TRUE(d.RzPageControl1->isTabVisible(scanTab));
  EXPECT_TRUE(d.RadScan_Sixteen->isChecked());
  EXPECT_EQ(Heard(d.Img_Scan), "Bmp Units/16-1.bmp");
  EXPECT_FALSE(d.Img_Scan->pixmap().isNull()) << "the delivered picture loads";

  // Four-line scan stores scan mode 2 and offers six patterns, beginning with "2.1 ".
  d.RadScan_Four->click();
  EXPECT_EQ(table_[0].ScanMode(), 2);
  EXPECT_EQ(d.Comb_Scan->count(), 6);
  EXPECT_TRUE(d.Comb_Scan->currentText().startsWith("2.1 "));
  EXPECT_EQ(Heard(d.Img_Scan), "Bmp Units/4-1.bmp");

  d.RadScan_Two->click();
  ASSERT_TRUE(Choose(d.Comb_Scan, d.Comb_Scan->itemText(2)));
  EXPECT_EQ(table_[0].ScanMode(), 3);
  EXPECT_EQ(table_[0].DataFlowPattern(), 3);
  EXPECT_EQ(Heard(d.Img_Scan), "Bmp Units/2-3.bmp");
  // The frame grows from 12 to 15 bytes: offsets 11 and 12 both carry 3, and the frame ends with
  // 0xAA.
  const Bytes file = ReadFile("SetPIng1");
  ASSERT_EQ(file.size(), 15u);
  EXPECT_EQ(file[11], 3);
  EXPECT_EQ(file[12], 3);
  EXPECT_EQ(file[14], 0xAA);
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(PresetTabsTest, TheClockSetTimeIsStoredUniqueAndEmptiedWhenOff) {
  last_ = 1;
  table_[1] = table_[0];
  table_[1].SetAutoTimeCheck("07:30");
  table_[0].SetCommType(kCommRS485);
  table_[1].SetCommType(kCommRS485);
  WriteFile("SetPIng2", ReadFile("SetPIng1"));
  SaveScreenSetup(folder_, last_, current_, table_);
  // Screen 1 starts with the clock-set off, which shows as an unchecked box with 00 in a disabled
  // field.
  TFrm_Preset d(nullptr, {table_, last_, current_}, folder_, prompter_, Hooks());
  ASSERT_EQ(table_[0].Model(), 2);
  EXPECT_TRUE(d.Check_AutoRevT->isEnabled());
  EXPECT_FALSE(d.Check_AutoRevT->isChecked());
  EXPECT_FALSE(d.Edt_Hour->isEnabled());
  EXPECT_EQ(d.Edt_Hour->text(), "00");

  // Switching it on stores 00:00 right away, and seven hour-up clicks then give 07.
  d.Check_AutoRevT->click();
  EXPECT_TRUE(d.Edt_Hour->isEnabled());
  EXPECT_EQ(table_[0].AutoTimeCheck(), "00:00");
  for (int k = 0; k < 7; ++k) d.SpinBtn_HourUp->click();
  EXPECT_EQ(d.Edt_Hour->text(), "07");
  d.Edt_Minute->selectAll();
  Type(d.Edt_Minute, "30");
  // Typing "3" then "0" reaches 07:30, which screen 2 already has, so the prompt warns once. The
  // record keeps 07:00, and one minute-up click then stores 07:31.
  ASSERT_EQ(prompter_.Messages().size(), 1u) << "screen 2 has 07:30";
  EXPECT_EQ(prompter_.Messages()[0].text, "每个显示屏设置自动校时时间不能一致。");
  EXPECT_EQ(table_[0].AutoTimeCheck(), "07:00") << "neither 07:3 nor the duplicate is stored";
  d.SpinBtn_MinuteUp->click();
  EXPECT_EQ(table_[0].AutoTimeCheck(), "07:31");

  d.Edt_Hour->selectAll();
  // An hour of 25 is refused with a range message, the field is emptied and the record keeps
  // 07:31.
  Type(d.Edt_Hour, "25");
  EXPECT_EQ(prompter_.Messages().back().text, "请输入0到23之间的数字");
  EXPECT_EQ(d.Edt_Hour->text(), "");
  EXPECT_EQ(table_[0].AutoTimeCheck(), "07:31");

  // Switching off empties the stored time, resets the hour to 00 and disables the minute field.
  d.Check_AutoRevT->click();
  EXPECT_EQ(table_[0].AutoTimeCheck(), "");
  EXPECT_EQ(d.Edt_Hour->text(), "00");
  EXPECT_FALSE(d.Edt_Minute->isEnabled());
}

// The tabs a screen reader finds on the tab bar, in order.
std::vector<std::string> HeardTabs(QTabWidget* tabs) {
  std::vector<std::string> names;
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs->tabBar());
  // Keeps only page tabs that are not invisible, in bar order. A null bar yields an empty list.
  for (int i = 0; bar && i < bar->childCount(); ++i) {
    QAccessibleInterface* tab = bar->child(i);
    if (tab->role() == QAccessible::PageTab && !tab->state().invisible)
      names.push_back(ToUtf8(tab->text(QAccessible::Name)));
  }
  return names;
}

TEST_F(PresetTabsTest, TabsAModelHasNotAreNotOnTheTabBar) {
  TFrm_Preset d(nullptr, {table_, last_, current_}, folder_, prompter_, Hooks());
  d.show();
  using Tabs = std::vector<std::string>;
  ASSERT_TRUE(Choose(d.Comb_ConTrType, "QK-M40"));
  EXPECT_EQ(HeardTabs(d.RzPageControl1), Tabs{"屏参设置"});
  // A model without extra tabs has them removed from the widget, not just hidden, so the count is
  // 1.
  EXPECT_EQ(d.RzPageControl1->count(), 1) << "no hidden tab to press";
  ASSERT_TRUE(Choose(d.Comb_ConTrType, "QK-V"));
  EXPECT_EQ(HeardTabs(d.RzPageControl1), (Tabs{"屏参设置", "扫描设置"}));
  ASSERT_TRUE(Choose(d.Comb_SendMode, "网络传输"));
  EXPECT_EQ(HeardTabs(d.RzPageControl1), (Tabs{"屏参设置", "网络配置", "扫描设置"}));
  d.RzPageControl1->setCurrentWidget(d.TabShet_IP);
  // Switching to a model without the network tab while that tab is current returns to the first
  // tab.
  ASSERT_TRUE(Choose(d.Comb_ConTrType, "QK-M40N"));
  EXPECT_EQ(HeardTabs(d.RzPageControl1), Tabs{"屏参设置"});
  EXPECT_EQ(d.RzPageControl1->currentWidget(), d.TabSheet1);
  EXPECT_FALSE(d.TabShet_IP->isVisible());
}

TEST_F(PresetTabsTest, AModel4NetworkScreenKeepsItsAddressOnTheNetworkTab) {
  table_[0].SetModel(4);
  table_[0].SetCommType(kCommNetwork);
  table_[0].SetIPAddress("192.168.0.175");
  table_[0].SetPort(1026);
  SaveScreenSetup(folder_, last_, current_, table_);
  std::int32_t delay = 80;
  PresetHooks hooks = Hooks();
  // The delay hook's value of 80 appears in the delay box.
  hooks.ipDelay = &delay;
  TFrm_Preset d(nullptr, {table_, last_, current_}, folder_, prompter_, hooks);
  EXPECT_TRUE(d.RzPageControl1->isTabVisible(d.RzPageControl1->indexOf(d.TabShet_IP)));
  EXPECT_FALSE(d.GrpBox_IP->isVisibleTo(&d));
  EXPECT_EQ(d.IPEdit_New->IPString(), "192.168.0.175");
  EXPECT_EQ(d.edt_ReIPDelay->currentText(), "80");
  EXPECT_EQ(Heard(d.Lbl_Baud2), "通讯速率：17KB/S");
  // Typing into the old-address field stores the address and updates the new-address field too.
  TypeAddress(d.IPEdit_Old, "10.0.0.9");
  EXPECT_EQ(table_[0].IPAddress(), "10.0.0.9");
  EXPECT_EQ(d.IPEdit_New->IPString(), "10.0.0.9") << "both show the stored address";
  d.Edt_OldPort->setValue(1500);
  EXPECT_EQ(table_[0].Port(), 1500);
}

}  // namespace
