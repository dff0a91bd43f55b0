// The timed power dialog opened from the main window's menu: a user sets
// two power periods and sends them to a card behind a pseudo-terminal and
// to a card over TCP, each result read as a screen reader reads it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "link/ui/qt_link_coordinator.h"
#include "main_window_fixture.h"
#include "platform/render/qt_text.h"
#include "settings/timed_power.h"
#include "settings/ui/tfrm_time_onoff.h"
#include "support/ui/heard.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"
#include "tests/sim/serial_pty.h"
#include "tests/sim/tcp_card.h"

namespace {

using namespace std::chrono_literals;

// Builds screen 1 with the given link type. COM port 1 is the port the serial test links its
// pseudo-terminal to, and the timed-power flag makes the menu item enabled.
TScreenRecord Screen(std::uint8_t comm) {
  TScreenRecord r = NamedScreen("屏1", 2);
  r.SetCommType(comm);
  r.SetComPort(1);
  r.SetBaudRate(28800);
  r.SetTimedPowerEnabled(1);  // the menu item is offered for this screen
  return r;
}

// These are the groups SetTwoGroups types ("0800"/"0900", "2000"/"2130"). The tests derive the
// expected frame and .tme image from them, so the two must change together.
PowerGroups TwoGroups() {
  PowerGroups g;
  g[0] = {true, "08:00", "09:00"};
  g[1] = {true, "20:00", "21:30"};
  return g;
}

class TimeOnOffSendTest : public MainWindowTest {
 protected:
  // The menu item "定时开关机" as the user finds it, then `step` inside the
  // dialog, which the user closes.
  void InDialog(const std::function<void(TFrm_TimeONOFF*)>& step) {
    // Finds the item by its visible text, as a user would; with several matches, the last one
    // wins.
    QAction* item = nullptr;
    for (QAction* a : window_->menuBar()->findChildren<QAction*>())
      if (a->text() == FromUtf8("定时开关机")) item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    bool ran = false;
    // The step is registered before the trigger so that it runs inside the opened dialog. `ran`
    // proves the dialog really appeared.
    WhenOpen<TFrm_TimeONOFF>([&](TFrm_TimeONOFF* d) {
      ran = true;
      step(d);
      // Focus moves first, as a mouse click would move it, then the user closes the dialog with
      // Button2.
      d->Button2->setFocus(Qt::MouseFocusReason);
      d->Button2->click();
    });
    item->trigger();
    ASSERT_TRUE(ran);
  }
  // The user checks both groups and types their times.
  static void SetTwoGroups(TFrm_TimeONOFF* d) {
    d->Check_No1->setFocus(Qt::MouseFocusReason);
    d->Check_No1->click();
    Type(d->MaskEdt_On1, "0800");
    Type(d->MaskEdt_Off1, "0900");
    d->Check_No2->setFocus(Qt::MouseFocusReason);
    d->Check_No2->click();
    Type(d->MaskEdt_On2, "2000");
    Type(d->MaskEdt_Off2, "2130");
  }
};

TEST_F(TimeOnOffSendTest, TwoPeriodsGoToASerialCard) {
  WriteSysSetup({Screen(kCommRS232)}, 0);
  PtyPair pty;
  pty.LinkAsCom(folder_, 1);
  Open();
  const Bytes frame = TimedPowerCommand(1, TwoGroups());
  ScriptedCard card = ScriptedCard::Single(6, frame.size());
  // The card answers both the header and the final frame with a single byte 1 after 1 ms.
  card.headerAnswer = {{1ms, {1}}};
  card.finalAnswer = {{1ms, {1}}};
  PtyCard ptyCard(pty, card);

  InDialog([&](TFrm_TimeONOFF* d) {
    SetTwoGroups(d);
    ASSERT_TRUE(d->Btn_SendTimeONFF->isEnabled());
    d->Btn_SendTimeONFF->click();
    // Polled because the send completes through the event loop; on failure, the label's spoken
    // text is printed.
    ASSERT_TRUE(ProcessUntil([&] { return Heard(d->Lbl_State) == "1-屏1定时开关数据发送成功！"; }))
        << Heard(d->Lbl_State);
    // The send button is disabled while sending and must come back enabled afterwards.
    EXPECT_TRUE(ProcessUntil([&] { return d->Btn_SendTimeONFF->isEnabled(); })) << "the send comes back";
  });
  const auto got = ptyCard.Received();
  ASSERT_FALSE(got.empty());
  // The first chunk carries the screen address, the last is the whole command frame, and both the
  // frame and the groups' image are also written to disk.
  EXPECT_EQ(got.front().bytes[0], 1) << "addressed to screen 1";
  EXPECT_EQ(got.back().bytes, frame);
  EXPECT_EQ(ReadFile("TimeONOFF1"), frame);
  EXPECT_EQ(ReadFile("TimeONOFF1.tme"), TmeImage(TwoGroups()));
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(TimeOnOffSendTest, APortThatDoesNotOpenIsTold) {
  WriteSysSetup({Screen(kCommRS232)}, 0);
  folder_.EnsureFolder("Com");
  // com1 points at a path that does not exist, so opening the port fails.
  std::filesystem::create_symlink(Dir() / "no-such-device", Dir() / "Com" / "com1");
  Open();
  InDialog([&](TFrm_TimeONOFF* d) {
    SetTwoGroups(d);
    d->Btn_SendTimeONFF->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    // rfind with position 0 only checks that the message starts with this prefix.
    EXPECT_EQ(prompter_.Messages()[0].text.rfind("无法打开串口 ", 0), 0u) << prompter_.Messages()[0].text;
    EXPECT_TRUE(ProcessUntil([&] { return d->Btn_SendTimeONFF->isEnabled(); }));
    // The failure reaches the user only through the prompter; the state label stays silent.
    EXPECT_EQ(Heard(d->Lbl_State), "");
  });
}

TEST_F(TimeOnOffSendTest, TwoPeriodsGoToANetworkCardWithTheirOwnIntro) {
  TScreenRecord r = Screen(kCommNetwork);
  r.SetIPAddress("127.0.0.1");
  const Bytes frame = TimedPowerCommand(1, TwoGroups());
  const Bytes intro{1, 1, 0xC3, 0xC3, 0xC3, 2};
  // The network card must receive this intro followed by the frame, which is the concatenation
  // that `want` rebuilds below.
  TcpCard card(HandshakeCardScript(intro.size(), {1}, frame.size(), {1}), 1024, 2048);
  r.SetPort(card.Port());
  WriteSysSetup({r}, 0);
  TFrm_Main& w = Open();
  w.TolBtn_TCP->trigger();
  // The TCP link must reach screen 1 before the dialog opens, or the send would have no
  // connection.
  ASSERT_TRUE(ProcessUntil([&] { return w.Link()->Coordinator().NetLinkReaches(doc.ScreenTable[0]); }));
  auto* panel2 = w.findChild<QLabel*>(QStringLiteral("StatusBarE_Panel2"));
  ASSERT_NE(panel2, nullptr);

  InDialog([&](TFrm_TimeONOFF* d) {
    SetTwoGroups(d);
    d->Btn_SendTimeONFF->click();
    // Network results are announced in the main window's status panel, not in the dialog's state
    // label.
    ASSERT_TRUE(ProcessUntil([&] { return Heard(panel2) == "向1-屏1发送定时开关机数据成功！"; }))
        << Heard(panel2);
  });
  Bytes want = intro;
  want.insert(want.end(), frame.begin(), frame.end());
  EXPECT_EQ(card.Received(), want);
  EXPECT_TRUE(prompter_.Messages().empty());
}

}  // namespace
