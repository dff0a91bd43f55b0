// The screen-parameter dialog's sends through the main window's link: the
// parameter file to a card behind a pseudo-terminal and over TCP, and a
// model-4 card re-addressed, each result read as a screen reader reads it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "editor/work_files.h"
#include "link/command_frame.h"
#include "link/transport_table.h"
#include "link/ui/qt_link_coordinator.h"
#include "main_window_fixture.h"
#include "platform/ini_file.h"
#include "platform/render/qt_text.h"
#include "platform/ui/ip_edit.h"
#include "platform/work_folder.h"
#include "settings/param_sender.h"
#include "settings/ui/tfrm_preset.h"
#include "settings/ui/tpassword_dlg.h"
#include "support/ui/heard.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"
#include "tests/sim/serial_pty.h"
#include "tests/sim/tcp_card.h"

namespace {

using namespace std::chrono_literals;

// Takes the first buffer by value and appends the second, so the expected wire bytes can be
// written as an intro followed by a frame, as in the last checks of the network and model-4 sends.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds screen 1, named "屏1", on COM1 with locked page 2. Model 4 gets 115200 baud and any other
// model 28800. The locked page lets later checks see that a send leaves the record's lock alone.
TScreenRecord Screen(int model, std::uint8_t comm) {
  TScreenRecord r = NamedScreen("屏1", model);
  r.SetCommType(comm);
  r.SetComPort(1);
  r.SetBaudRate(model == 4 ? 115200 : 28800);
  r.SetLockedPage(2);
  return r;
}

class PresetSendTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The delay starts at 0, so the model-4 test can see the 65 typed in the dialog reach both the
    // document and this file.
    WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=0\r\n"));
    // The dialog rewrites it from the record when it shows the screen.
    WriteFile("SetPIng1", Bytes{1, 0xC1, 8, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xAA});
  }
  // "设置屏参", the password, then `step` inside the dialog.
  void InDialog(const std::function<void(TFrm_Preset*)>& step) {
    // The step may never run if the prompt or the dialog fails to open; this flag turns that case
    // into a failed assertion rather than a silent pass.
    bool ran = false;
    // The handlers are armed before the menu action fires, because both windows are modal. The
    // dialog's handler is nested so it is armed only once the prompt is up.
    WhenOpen<TPasswordDlg>([&](TPasswordDlg* prompt) {
      Type(prompt->Password, "168");
      WhenOpen<TFrm_Preset>([&](TFrm_Preset* d) {
        ran = true;
        step(d);
        // Runs after the step, so every check inside the dialog happens before it closes.
        d->BitBtn2->click();
      });
      // Comes after the inner handler is armed, since this click is what opens the parameter
      // dialog.
      prompt->OKBtn->click();
    });
    window_->N7->trigger();
    ASSERT_TRUE(ran);
  }
  // Reads back what the dialog saved: the 388 bytes of the first record, after the 4-byte header
  // of SysSetup.
  TScreenRecord StoredRecord() const {
    const Bytes b = ReadFile("SysSetup");
    TScreenRecord r;
    std::copy(b.begin() + 4, b.begin() + 4 + 388, r.bytes.begin());
    return r;
  }
};

TEST_F(PresetSendTest, ParametersGoToASerialCardAndTheDialogSaysSo) {
  WriteSysSetup({Screen(2, kCommRS232)}, 0);
  PtyPair pty;
  // Links the pseudo-terminal as COM1 of the program folder before the window opens, so the dialog
  // lists it.
  pty.LinkAsCom(folder_, 1);
  TFrm_Main& w = Open();
  const Bytes file = ReadFile("SetPIng1");
  ASSERT_GE(file.size(), 12u);
  ScriptedCard card = ScriptedCard::Single(6, 12);
  // The scripted card answers 1, after 1 ms, to both the header and the final frame.
  card.headerAnswer = {{1ms, {1}}};
  card.finalAnswer = {{1ms, {1}}};
  PtyCard ptyCard(pty, card);

  InDialog([&](TFrm_Preset* d) {
    ASSERT_TRUE(d->CombCOMM->findText("COM1") >= 0) << "the link of the program folder is offered";
    ASSERT_TRUE(d->BitBtn3->isEnabled());
    d->BitBtn3->click();
    // Heard reads the label's accessible name; the test waits until it reports success for screen
    // 1.
    ASSERT_TRUE(ProcessUntil([&] { return Heard(d->Lbl_State) == "1-屏1加载参数成功！"; }))
        << Heard(d->Lbl_State);
    ASSERT_TRUE(ProcessUntil([&] { return d->BitBtn3->isEnabled(); })) << "the send control comes back";
  });
  const auto got = ptyCard.Received();
  ASSERT_FALSE(got.empty());
  // The file is read again after the send, because the dialog rewrites it from the record; the
  // last frame must carry it whole.
  EXPECT_EQ(got.back().bytes, ReadFile("SetPIng1"));
  EXPECT_EQ(got.front().bytes[0], 1) << "addressed to screen 1";
  EXPECT_EQ(doc.ScreenTable[0].LockedPage(), 2) << "the table keeps its lock";
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_TRUE(w.isEnabled());
}

TEST_F(PresetSendTest, AStoredPortWithNoDeviceIsShownAndSentToAsStored) {
  TScreenRecord r = Screen(2, kCommRS232);
  // Port 7 has no device yet when the window and dialog open.
  r.SetComPort(7);
  WriteSysSetup({r}, 0);
  PtyPair pty;
  Open();
  ScriptedCard card = ScriptedCard::Single(6, 12);
  card.headerAnswer = {{1ms, {1}}};
  card.finalAnswer = {{1ms, {1}}};
  PtyCard ptyCard(pty, card);
  InDialog([&](TFrm_Preset* d) {
    EXPECT_EQ(ToUtf8(d->CombCOMM->currentText()), "COM7") << "not the first port found";
    // The device comes after the list was made: the send still opens COM7.
    pty.LinkAsCom(folder_, 7);
    d->BitBtn3->click();
    ASSERT_TRUE(ProcessUntil([&] { return Heard(d->Lbl_State) == "1-屏1加载参数成功！"; }))
        << Heard(d->Lbl_State);
  });
  EXPECT_FALSE(ptyCard.Received().empty());
  // The dialog's save keeps the port the user never changed.
  EXPECT_EQ(StoredRecord().ComPort(), 7);
}

TEST_F(PresetSendTest, APortThatDoesNotOpenIsToldAndTheSendControlComesBack) {
  WriteSysSetup({Screen(2, kCommRS232)}, 0);
  folder_.EnsureFolder("Com");
  // A dangling link makes com1 exist by name while opening it fails.
  std::filesystem::create_symlink(Dir() / "no-such-device", Dir() / "Com" / "com1");
  Open();
  InDialog([&](TFrm_Preset* d) {
    d->BitBtn3->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    // Taking the reverse find at position 0 is a prefix test on the message text.
    EXPECT_EQ(prompter_.Messages()[0].text.rfind("无法打开串口 ", 0), 0u) << prompter_.Messages()[0].text;
    EXPECT_TRUE(ProcessUntil([&] { return d->BitBtn3->isEnabled(); }));
    EXPECT_EQ(Heard(d->Lbl_State), "");
  });
  // The lock page from the record is unchanged, which shows no parameters were stored.
  EXPECT_EQ(StoredRecord().LockedPage(), 2) << "nothing was sent, nothing stored";
}

TEST_F(PresetSendTest, ParametersGoToANetworkCardOnceConnected) {
  TScreenRecord r = Screen(2, kCommNetwork);
  r.SetIPAddress("127.0.0.1");
  WriteSysSetup({r}, 0);
  TFrm_Main& w = Open();
  // Built from the record and the current file only to size the card's script. What gets sent is
  // read after the dialog closes.
  const auto request = ParamFileRequest(0, doc.ScreenTable[0], ReadFile("SetPIng1"), 0);
  ASSERT_TRUE(request);
  // The script is sized from the request's handshake header and frame, with 1 and the handshake's
  // expected reply as the card's answers.
  TcpCard card(HandshakeCardScript(request->Handshake().netHeader.size(), {1}, request->frame.size(),
                                   {request->Handshake().expectedReply}),
               1024, 2048);
  // The card's port is known only once it listens. It is set in memory and saved, so both tables
  // agree before the dialog opens.
  doc.ScreenTable[0].SetPort(card.Port());
  SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  auto* panel2 = w.findChild<QLabel*>(QStringLiteral("StatusBarE_Panel2"));
  ASSERT_NE(panel2, nullptr);

  InDialog([&](TFrm_Preset* d) {
    // Not connected yet: refused with the screen's name.
    d->BitBtn3->click();
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0].text, "请与1-屏1建立连接！");
    ASSERT_TRUE(d->Btn_Connect->isVisible());
    d->Btn_Connect->click();
    // The second click is only made once the coordinator's link reaches this screen.
    ASSERT_TRUE(ProcessUntil([&] { return w.Link()->Coordinator().NetLinkReaches(doc.ScreenTable[0]); }));
    d->BitBtn3->click();
    // A network send reports on the main window's status bar, not on the dialog's label.
    ASSERT_TRUE(ProcessUntil([&] { return Heard(panel2) == "1-屏1加载屏参数成功！"; })) << Heard(panel2);
  });
  // The intro carries the file as the dialog left it: [N, N, C1, 08, width high, 08].
  const Bytes sent = ReadFile("SetPIng1");
  // The intro is [1, 1, 0xC1, 8, byte 3 of the file, 8], followed by the file.
  EXPECT_EQ(card.Received(), Concat(Bytes{1, 1, 0xC1, 8, sent[3], 8}, sent));
  // The one message is still the earlier refusal; the send itself adds none.
  EXPECT_EQ(prompter_.Messages().size(), 1u);
}

TEST_F(PresetSendTest, AModel4CardTakesItsNewAddressAndTheDialogShowsIt) {
  TScreenRecord r = Screen(4, kCommNetwork);
  r.SetIPAddress("127.0.0.1");
  // The frame is built up front only so the card knows to wait for the 6-byte intro plus this
  // frame.
  const Bytes frame = *ReAddressFrame(0, "10.1.2.3", 1030);
  TcpCard card(Model4CardScript(6 + frame.size(), LoopbackAddressReply()));
  r.SetPort(card.Port());
  WriteSysSetup({r}, 0);
  Open();

  InDialog([&](TFrm_Preset* d) {
    // The old-address fields start from the stored address and the card's port.
    ASSERT_EQ(d->IPEdit_Old->IPString(), "127.0.0.1");
    ASSERT_EQ(d->Edt_OldPort->value(), card.Port());
    TypeAddress(d->IPEdit_New, "10.1.2.3");
    d->Edt_NewPort->setValue(1030);
    d->edt_ReIPDelay->setEditText("65");
    d->RzButton1->click();
    // Once the card answers, the old-address fields take the new address.
    ASSERT_TRUE(ProcessUntil([&] { return d->IPEdit_Old->IPString() == "10.1.2.3"; }))
        << d->IPEdit_Old->IPString().toStdString();
    EXPECT_EQ(d->Edt_OldPort->value(), 1030);
    EXPECT_EQ(Heard(d->IPEdit_Old), "远程原IP");
  });
  ASSERT_TRUE(card.WaitReceived(6 + frame.size(), 5000ms));
  // The intro here is [1, 1, 0xD6, 6, 10, 6], followed by the re-address frame.
  EXPECT_EQ(card.Received(), Concat(Bytes{1, 1, 0xD6, 6, 10, 6}, frame));
  EXPECT_EQ(doc.ScreenTable[0].IPAddress(), "10.1.2.3");
  EXPECT_EQ(doc.ScreenTable[0].Port(), 1030);
  // The previous address is kept as the old address.
  EXPECT_EQ(doc.ScreenTable[0].OldIPAddress(), "127.0.0.1");
  EXPECT_EQ(StoredRecord().IPAddress(), "10.1.2.3");
  EXPECT_EQ(doc.IPDelay, 65);
  EXPECT_EQ(IniFile::Load(folder_, "Config.ini").ReadInteger("Main", "iIPDelay", 0), 65);
  EXPECT_TRUE(prompter_.Messages().empty());
}

// The card takes its time to answer; meanwhile the user removes the screen
// in front of it. The answer is the card's, and lands on its screen's record
// where that now stands, not on the screen that took its old place.
TEST_F(PresetSendTest, ANewAddressAnsweredAfterARemovalInFrontLandsOnItsOwnScreen) {
  const Bytes frame = *ReAddressFrame(1, "10.1.2.3", 1030);
  // The 1500 ms pause leaves the reply pending while screen 1 is removed.
  TcpCardScript script{TcpCardStep::Receive(6 + frame.size()), TcpCardStep::Pause(1500ms),
                       TcpCardStep::Send(LoopbackAddressReply())};
  TcpCard card(script);
  TScreenRecord first = Screen(4, kCommNetwork), second = first, third = first;
  first.SetName("front");
  second.SetName("card");
  second.SetIPAddress("127.0.0.1");
  second.SetPort(card.Port());
  third.SetName("behind");
  third.SetIPAddress("192.168.7.7");
  third.SetPort(1500);
  // Index 1 makes the middle, "card" screen the current one.
  WriteSysSetup({first, second, third}, 1);
  // Screens 2 and 3 get their own parameter files, each led by its number; screen 1's comes from
  // SetUp.
  for (std::uint8_t n : {2, 3})
    WriteFile(WorkFiles::SetPIng(n), Bytes{n, 0xC1, 8, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xAA});
  Open();

  InDialog([&](TFrm_Preset* d) {
    d->ListV_Page->setCurrentRow(1);
    ASSERT_EQ(d->IPEdit_Old->IPString(), "127.0.0.1");
    TypeAddress(d->IPEdit_New, "10.1.2.3");
    d->Edt_NewPort->setValue(1030);
    d->RzButton1->click();
    // Waits until the whole request has arrived, so the removal happens while the answer is still
    // outstanding.
    ASSERT_TRUE(ProcessUntil([&] { return card.Received().size() >= 6 + frame.size(); }));
    d->ListV_Page->setCurrentRow(0);
    // Removes "front", which shifts "card" to row 0 and "behind" to row 1.
    d->SpBtn_Dec->click();
    ASSERT_EQ(d->ListV_Page->count(), 2);
    ASSERT_EQ(d->Edt_Name->text(), "card");
    ASSERT_TRUE(ProcessUntil([&] { return d->IPEdit_Old->IPString() == "10.1.2.3"; }))
        << d->IPEdit_Old->IPString().toStdString();
    EXPECT_EQ(d->Edt_OldPort->value(), 1030);
  });
  // The last index is the count minus one: two screens remain.
  EXPECT_EQ(doc.LastScreenIndex, 1);
  EXPECT_EQ(doc.ScreenTable[0].Name(), "card");
  EXPECT_EQ(doc.ScreenTable[0].IPAddress(), "10.1.2.3");
  EXPECT_EQ(doc.ScreenTable[0].Port(), 1030);
  EXPECT_EQ(doc.ScreenTable[1].Name(), "behind");
  EXPECT_EQ(doc.ScreenTable[1].IPAddress(), "192.168.7.7");
  EXPECT_EQ(doc.ScreenTable[1].Port(), 1500);
  // The first stored record is now "card", with its new address.
  EXPECT_EQ(StoredRecord().IPAddress(), "10.1.2.3");
  EXPECT_TRUE(prompter_.Messages().empty());
}

}  // namespace
