// The brightness and FPGA download dialogs, opened from the main window and
// sending through its link to simulated cards: a pseudo-terminal and a TCP
// card on 127.0.0.1. Results are read as a screen reader reads them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include "editor/work_files.h"
#include "link/ui/qt_link_coordinator.h"
#include "main_window_fixture.h"
#include "platform/ini_file.h"
#include "platform/render/qt_text.h"
#include "platform/work_folder.h"
#include "settings/brightness.h"
#include "settings/fpga_image.h"
#include "settings/ui/tfrm_fpga.h"
#include "settings/ui/tfrm_light.h"
#include "settings/ui/tfrm_preset.h"
#include "settings/ui/tpassword_dlg.h"
#include "support/ui/heard.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"
#include "tests/sim/serial_pty.h"
#include "tests/sim/tcp_card.h"

namespace {

using namespace std::chrono_literals;

// Every control a user works with has a name a screen reader says.
void ExpectNamedControls(QWidget* dialog) {
  // findChildren searches every level below the dialog, so controls nested inside group boxes are
  // checked as well as direct children.
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    // Only buttons (which include check boxes and radio buttons), sliders, spin boxes (which
    // include time edits) and list widgets count as controls; labels and group boxes are not
    // checked.
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QSlider*>(w) ||
                         qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QListWidget*>(w);
    if (control) {
      // The object name goes out with each failure so that the unnamed control can be found.
      EXPECT_FALSE(Heard(w).empty()) << w->objectName().toStdString();
    }
  }
}

// A single screen named 屏1 with the given model and link type. COM port 1 matches the
// pseudo-terminal that the serial tests link with LinkAsCom(folder_, 1).
TScreenRecord Screen(int model, std::uint8_t comm) {
  TScreenRecord r = NamedScreen("屏1", model);
  r.SetCommType(comm);
  r.SetComPort(1);
  r.SetBaudRate(28800);
  return r;
}

class LightFpgaWindowTest : public MainWindowTest {
 protected:
  // The status label is looked up by object name on each call, so it always belongs to the window
  // that is open at the time.
  QLabel* Panel2() const { return window_->findChild<QLabel*>(QStringLiteral("StatusBarE_Panel2")); }
  // Reads the first screen record as it was saved to disk, not as it is held in memory: 388 bytes
  // starting at offset 4 of SysSetup.
  TScreenRecord StoredRecord() const {
    const Bytes b = ReadFile("SysSetup");
    TScreenRecord r;
    std::copy(b.begin() + 4, b.begin() + 4 + 388, r.bytes.begin());
    return r;
  }
  template <class D>
  void InDialog(QAction* opener, const std::function<void(D*)>& step) {
    bool ran = false;
    WhenOpen<D>([&](D* d) {
      ran = true;
      step(d);
      d->close();
    });
    opener->trigger();
    // Inside this void helper, a failed ASSERT only returns from InDialog, so the calling test
    // goes on with a failure recorded.
    ASSERT_TRUE(ran);
  }
};

TEST_F(LightFpgaWindowTest, ATimedScheduleGoesToASerialCard) {
  // One RS232 screen of model 3, with screen index 0 as the current one.
  WriteSysSetup({Screen(3, kCommRS232)}, 0);
  PtyPair pty;
  pty.LinkAsCom(folder_, 1);
  // The brightness frame that the card must receive in its last read; it is compared byte for
  // byte.
  const Bytes expected{1, 0xC8, 0x0B, 1, 15, 0x30, 0x07, 0x03, 0xFF, 0xFF, 0xFF, 0x05, 0x19, 0x0C, 0xAA};
  // Single(6, n) builds a card that takes a 6-byte header and then n data bytes, just as
  // SendToCard in the clock test waits for 6 + dataLength. Both the header and the end of the data
  // are answered with 1 after 1 ms.
  ScriptedCard card = ScriptedCard::Single(6, expected.size());
  card.headerAnswer = {{1ms, {1}}};
  card.finalAnswer = {{1ms, {1}}};
  PtyCard ptyCard(pty, card);
  TFrm_Main& w = Open();
  // Config.ini is not written here. The FPGA test writes ShowFPGA=1 and sees this button shown.
  EXPECT_FALSE(w.ToolButton1->isVisible()) << "the service button waits for ShowFPGA=1";

  InDialog<TFrm_Light>(w.TolBtn_Light, [&](TFrm_Light* d) {
    ExpectNamedControls(d);
    EXPECT_EQ(Heard(d->GrpBox_Light), "1号显示屏");
    // Choosing timed mode swaps the manual group for the schedule group.
    d->RadBtn_Auto->click();
    EXPECT_TRUE(d->GrpBox_Auto->isVisible());
    EXPECT_FALSE(d->GrpBox_Hand->isVisible());
    // Group 2 set before group 1 is put back, with a word why.
    d->DateTime[1]->setCurrentSection(QDateTimeEdit::HourSection);
    // 06:30 would be earlier than group 1's 08:00. The dialog asks with a Question icon and sets
    // group 2 to group 1's time, 08:00, rather than back to 11:30.
    d->DateTime[1]->stepBy(-5);  // 11:30 -> 06:30
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0].text, "第二组时间设定不能小于第一组的时间设定。");
    EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Question);
    EXPECT_EQ(d->DateTime[1]->time(), QTime(8, 0));
    // Unchecking group 2 disables both its time and its level.
    d->ChkBox[1]->click();
    EXPECT_FALSE(d->DateTime[1]->isEnabled());
    EXPECT_FALSE(d->TrackBox_Light_Time[1]->isEnabled());
    d->DateTime[0]->setCurrentSection(QDateTimeEdit::HourSection);
    // Group 1 moves from 08:00 to 07:00 and then, with 30 minute steps, to 07:30.
    d->DateTime[0]->stepBy(-1);  // 08:00 -> 07:00
    d->DateTime[0]->setCurrentSection(QDateTimeEdit::MinuteSection);
    d->DateTime[0]->stepBy(30);  // 07:30
    d->TrackBox_Light_Time[0]->setValue(3);
    d->DateTime[2]->setCurrentSection(QDateTimeEdit::HourSection);
    d->DateTime[2]->stepBy(2);  // 17:00 -> 19:00
    d->DateTime[2]->setCurrentSection(QDateTimeEdit::MinuteSection);
    d->DateTime[2]->stepBy(5);  // 19:05
    d->TrackBox_Light_Time[2]->setValue(12);
    // ProcessUntil keeps the event loop running until Panel2 reports success; the panel's actual
    // text is streamed if it never does.
    d->Btn_Auto->click();
    ASSERT_TRUE(ProcessUntil([&] { return Heard(Panel2()) == "向1号显示屏亮度调节操作成功！"; }))
        << Heard(Panel2());
  });
  // For the pseudo-terminal card, Received() is a list of separate reads, and the frame must be
  // the last one.
  const auto got = ptyCard.Received();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().bytes, expected);
  // The only message is still the warning from the time check.
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  // Screen index 0 stores its settings under section "0" of SetLight1.ini: mode 1 for timed, and 0
  // for the unchecked group 2.
  const IniFile ini = IniFile::Load(folder_, "SetLight1.ini");
  EXPECT_EQ(ini.ReadInteger("0", "iLightMode", -1), 1);
  EXPECT_EQ(ini.ReadInteger("0", "iLightBool2", -1), 0);
  // The dialog reads back what it stored.
  InDialog<TFrm_Light>(w.N_Light, [&](TFrm_Light* d) {
    EXPECT_TRUE(d->RadBtn_Auto->isChecked());
    EXPECT_TRUE(d->GrpBox_Auto->isVisible());
    EXPECT_EQ(d->Settings(LightMode::Timed), ReadLightSettings(folder_, 0));
    EXPECT_EQ(d->DateTime[0]->time(), QTime(7, 30));
    EXPECT_FALSE(d->DateTime[1]->isEnabled());
  });
}

TEST_F(LightFpgaWindowTest, AScheduleGoesToANetworkCardAndTheLevelIntoItsRecord) {
  // The record's port is taken from the TcpCard, so the card has to be listening before SysSetup
  // is written.
  TScreenRecord r = Screen(3, kCommNetwork);
  r.SetIPAddress("127.0.0.1");
  const Bytes frame{1, 0xC8, 0x0B, 1, 9, 0x00, 0x08, 0x0F, 0x30, 0x11, 0x0F, 0xFF, 0xFF, 0xFF, 0xAA};
  TcpCard card(HandshakeCardScript(6, {1}, frame.size(), {1}), 1024, 2048);
  r.SetPort(card.Port());
  WriteSysSetup({r}, 0);
  TFrm_Main& w = Open();
  w.TolBtn_TCP->trigger();
  // TolBtn_TCP starts the network link, and the wait holds until the coordinator can reach screen
  // 0.
  ASSERT_TRUE(ProcessUntil([&] { return w.Link()->Coordinator().NetLinkReaches(doc.ScreenTable[0]); }));

  InDialog<TFrm_Light>(w.TolBtn_Light, [&](TFrm_Light* d) {
    // A screen with no brightness file opens in manual mode.
    EXPECT_TRUE(d->RadBtn_Hand->isChecked());
    // The manual level is set before switching to timed mode. Afterwards level 9 is found both in
    // memory and in SysSetup, which shows the level is stored with the schedule.
    d->TrackBox_Light->setValue(9);
    d->RadBtn_Auto->click();
    d->ChkBox[2]->click();  // the first two groups as they come: 08:00 and 11:30 at 15
    d->Btn_Auto->click();
    ASSERT_TRUE(ProcessUntil([&] { return Heard(Panel2()) == "向1-屏1调整亮度成功！"; })) << Heard(Panel2());
  });
  // Here the TCP card's Received() is one flat byte stream: the frame is preceded by six more
  // bytes, all compared together.
  Bytes sent{1, 1, 0xC8, 0x0B, 1, 9};
  sent.insert(sent.end(), frame.begin(), frame.end());
  EXPECT_EQ(card.Received(), sent);
  EXPECT_EQ(doc.ScreenTable[0].Brightness(), 9);
  EXPECT_EQ(StoredRecord().Brightness(), 9);
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(LightFpgaWindowTest, AnFpgaImageGoesToTheLineAt57600Baud) {
  // ShowFPGA=1 is what makes ToolButton1 visible.
  WriteFile("Config.ini", std::string("[Main]\r\nShowFPGA=1\r\n"));
  // Two images in the FPGA folder give the two list entries; Scan5MN.rbf holds the single byte
  // 0x51.
  WriteFile("FPGA/Scan2MN.rbf", Bytes{0x21, 0x22, 0x23});
  WriteFile("FPGA/Scan5MN.rbf", Bytes{0x51});
  WriteSysSetup({Screen(0, kCommRS232)}, 0);
  PtyPair pty;
  pty.LinkAsCom(folder_, 1);
  const Bytes frame{0x55, 2, 0x51, 0xAA};
  // A card that takes a 2-byte header and then the 4-byte frame, and answers each part with 0x55.
  ScriptedCard card = ScriptedCard::Single(2, frame.size());
  card.headerAnswer = {{1ms, {0x55}}};
  card.finalAnswer = {{1ms, {0x55}}};
  PtyCard ptyCard(pty, card);
  TFrm_Main& w = Open();
  EXPECT_TRUE(w.ToolButton1->isVisible());

  InDialog<TFrm_FPGA>(w.ToolButton1, [&](TFrm_FPGA* d) {
    ExpectNamedControls(d);
    ASSERT_EQ(d->Chklst_FPGA->count(), 2);
    EXPECT_EQ(Heard(d->Btn_SendFPGA), "下载");
    // Nothing checked: refused, nothing goes out.
    d->Btn_SendFPGA->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0].text, kNoFpgaImage);
    // Two checked: the write position does not apply.
    d->Chklst_FPGA->item(0)->setCheckState(Qt::Checked);
    d->Chklst_FPGA->item(1)->setCheckState(Qt::Checked);
    // With two images checked, the address spin box is disabled.
    EXPECT_FALSE(d->Spt_FPGAAddress->isEnabled());
    // Unchecking item 0 leaves only item 1, Scan5MN.rbf; its byte 0x51 is the third byte of the
    // expected frame.
    d->Chklst_FPGA->item(0)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(d->SpinButton1Up->isEnabled());
    // Nine Up clicks must leave the address at 7, and five Down clicks then bring it to 2, the
    // second byte of both reads below.
    for (int i = 0; i < 9; ++i) d->SpinButton1Up->click();
    EXPECT_EQ(d->Spt_FPGAAddress->value(), 7);
    for (int i = 0; i < 5; ++i) d->SpinButton1Down->click();
    d->Btn_SendFPGA->click();
    ASSERT_TRUE(ProcessUntil([&] { return Heard(Panel2()) == "向1-屏1下载FPGA程序成功！"; }))
        << Heard(Panel2());
  });
  // The slave line ends at 57600 baud even though the screen record was given 28800.
  EXPECT_EQ(pty.SlaveBaud(), 57600u);
  const auto got = ptyCard.Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, (Bytes{0x55, 2}));
  EXPECT_EQ(got[1].bytes, frame);
  // The only message is still the refusal from the empty send.
  EXPECT_EQ(prompter_.Messages().size(), 1u);
}

// Screen 1 is removed in the screen-parameter dialog; screen 2, now screen
// 1, opens its brightness dialog on the settings it was given.
TEST_F(LightFpgaWindowTest, TheScreenBehindARemovedOneKeepsItsBrightnessSettings) {
  // Two RS485 screens that differ only in name, so only the brightness files can tell them apart.
  TScreenRecord front = Screen(3, kCommRS485), moved = front;
  front.SetName("front");
  moved.SetName("moved");
  // Screen index 1 is current, which is the one that is about to move down.
  WriteSysSetup({front, moved}, 1);
  for (std::uint8_t n : {1, 2})
    WriteFile(WorkFiles::SetPIng(n), Bytes{n, 0xC3, 8, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xAA});
  // Screen 1 has manual level 2. Screen 2 has a timed schedule: level 9, group 1 at 07:30 with
  // level 3, and group 2 off.
  WriteFile("SetLight1.ini", std::string("[0]\r\niLightMode=0\r\niLightPosition=2\r\n"));
  WriteFile("SetLight2.ini", std::string("[1]\r\niLightMode=1\r\niLightPosition=9\r\niLightBool1=1\r\n"
                                         "iLightTime1=07:30:00\r\niLightPosition1=3\r\niLightBool2=0\r\n"));
  TFrm_Main& w = Open();

  bool removed = false;
  // The handlers are nested: the preset handler is registered before OK is clicked, so it catches
  // the dialog that OK opens.
  WhenOpen<TPasswordDlg>([&](TPasswordDlg* prompt) {
    Type(prompt->Password, "168");
    WhenOpen<TFrm_Preset>([&](TFrm_Preset* d) {
      d->ListV_Page->setCurrentRow(0);
      // With row 0 selected, SpBtn_Dec removes the first screen. removed is true only if one row
      // is left.
      d->SpBtn_Dec->click();
      removed = d->ListV_Page->count() == 1;
      d->BitBtn2->click();
    });
    prompt->OKBtn->click();
  });
  // N7 opens the password prompt; the handlers above then type the password and run the preset
  // dialog.
  w.N7->trigger();
  ASSERT_TRUE(removed);
  // The current index moves from 1 to 0 along with the screen.
  ASSERT_EQ(doc.CurrentScreenIndex, 0);

  InDialog<TFrm_Light>(w.TolBtn_Light, [&](TFrm_Light* d) {
    EXPECT_EQ(Heard(d->GrpBox_Light), "1号显示屏");
    EXPECT_TRUE(d->RadBtn_Auto->isChecked());
    // These values come from SetLight2.ini, so the surviving screen kept its own schedule and not
    // screen 1's manual level 2.
    EXPECT_EQ(d->TrackBox_Light->value(), 9);
    EXPECT_TRUE(d->ChkBox[0]->isChecked());
    EXPECT_EQ(d->DateTime[0]->time(), QTime(7, 30));
    EXPECT_EQ(d->TrackBox_Light_Time[0]->value(), 3);
    EXPECT_FALSE(d->ChkBox[1]->isChecked());
  });
  // SetLight2.ini is gone, so the old second file's settings moved into the first file rather than
  // being copied.
  EXPECT_FALSE(FileExists("SetLight2.ini"));
  // Any message shown at all during the removal fails the test.
  for (const auto& m : prompter_.Messages()) ADD_FAILURE() << m.text;
}

}  // namespace
