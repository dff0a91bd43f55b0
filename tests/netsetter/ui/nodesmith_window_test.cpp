// The Nodesmith window: the warning, the send, the delay written after
// every attempt, and its controls as a screen reader reads them.
#include "netsetter/ui/nodesmith_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <memory>
#include <optional>

#include "platform/ini_file.h"
#include "platform/net_delay.h"
#include "platform/render/qt_text.h"
#include "platform/udp_socket.h"
#include "platform/ui/ip_edit.h"
#include "support/temp_program_folder.h"
#include "support/ui/address_keys.h"
#include "support/ui/window_walk.h"

namespace nodesmith {
namespace {

// The loopback address in the form given to Bind and SetRoute.
constexpr std::uint32_t kLoopback = 0x7F000001;
const std::string kWarning = "如果局域网连接多个控制卡，严禁使用该种(UDP广播)方式设置IP地址。";

QString ReadOut(QObject* o) {
  // Reads the accessible Name, which is the text a screen reader announces for the object.
  return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
}

// card stands in for the controller, bound to loopback on a free port. The window's route sends
// there. The window is built on the temporary folder, so Config.ini is read and written inside it.
class NodesmithWindowTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    ASSERT_EQ(card.Create(), 0);
    ASSERT_EQ(card.Bind(kLoopback, 0), 0);
    window = std::make_unique<TFrm_Main>(prompter_, WorkFolder(Dir()));
    window->SetRoute({0, kLoopback, card.LocalPort()});
  }
  std::vector<std::uint8_t> Received(std::chrono::milliseconds wait = std::chrono::milliseconds(2000)) {
    std::vector<std::uint8_t> buf(64);
    const long got = card.ReceiveWithin(buf, wait);
    buf.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buf;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& m : prompter_.Messages()) t.push_back(m.text);
    return t;
  }
  std::optional<std::string> StoredDelay() const {
    // nullopt means the file was never written, which is kept apart from any value stored in it.
    if (!FileExists("Config.ini")) return std::nullopt;
    return IniFile::Load(WorkFolder(Dir()), "Config.ini").Read("Main", "iIPDelay");
  }
  void LeaveDelayBox() {
    // The FocusOut event is sent straight to the delay box, where the value is clamped, so no real
    // focus change is needed.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(window->edt_ReIPDelay, &out);
  }

  UdpSocket card;
  std::unique_ptr<TFrm_Main> window;
};

TEST_F(NodesmithWindowTest, CancelInTheWarningSendsAndWritesNothing) {
  prompter_.Answer(MsgAnswer::Cancel);
  window->Btn_ReIPSetup->click();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  const ShownMessage& m = prompter_.Messages()[0];
  EXPECT_EQ(m.title, "警告");
  EXPECT_EQ(m.text, kWarning);
  EXPECT_EQ(m.icon, MsgIcon::Warning);
  EXPECT_EQ(m.buttons, MsgButtons::OkCancel);
  // Waiting 150 ms with nothing received shows that Cancel sent no datagram.
  EXPECT_TRUE(Received(std::chrono::milliseconds(150)).empty());
  EXPECT_FALSE(FileExists("Config.ini"));
}

TEST_F(NodesmithWindowTest, OkSendsTheFieldsAndStoresTheDelay) {
  // The stored value 90 must be replaced by 30, and the unrelated key Other must survive the
  // rewrite.
  WriteFile("Config.ini", std::string("[Main]\r\nOther=1\r\niIPDelay=90\r\n"));
  window->EdtPC_IP->SetIPString("192.168.1.50");
  window->EdtPC_YanMa->SetIPString("255.255.255.0");
  window->EdtPC_WangGuan->SetIPString("192.168.1.1");
  window->EdtPC_Port->setValue(5000);
  window->edt_ReIPDelay->setEditText("30");
  prompter_.Answer(MsgAnswer::Ok);
  window->Btn_ReIPSetup->click();
  EXPECT_EQ(Texts(), std::vector<std::string>{kWarning});
  const std::vector<std::uint8_t> want{0x00, 0xC0, 0xA8, 0x01, 0x32, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8,
                                       0x01, 0x01, 0x88, 0x13, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0x01, 0x04};
  EXPECT_EQ(Received(), want);
  EXPECT_EQ(StoredDelay(), "30");
  EXPECT_EQ(IniFile::Load(WorkFolder(Dir()), "Config.ini").Read("Main", "Other"), "1");
}

TEST_F(NodesmithWindowTest, TheDelayIsWrittenAfterAFailedSendWithTheTextsInOrder) {
  UdpSocket holder;
  ASSERT_EQ(holder.Create(), 0);
  ASSERT_EQ(holder.Bind(0, 0), 0);
  // Holding the local port makes the bind fail, and destination port 0 makes the send fail. The
  // delay is written anyway, with its default of 50.
  window->SetRoute({holder.LocalPort(), kLoopback, 0});
  prompter_.Answer(MsgAnswer::Ok);
  window->Btn_ReIPSetup->click();
  EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, "bind fail", "send fail", "Not Send all"}));
  EXPECT_EQ(StoredDelay(), "50");
}

TEST_F(NodesmithWindowTest, ADelayThatIsNoIntegerIsToldAndNotWritten) {
  WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=90\r\n"));
  window->edt_ReIPDelay->setEditText("5.5");
  prompter_.Answer(MsgAnswer::Ok);
  window->Btn_ReIPSetup->click();
  // A non-integer delay does not stop the send. The 22-byte datagram still goes out, and the
  // stored 90 stays unchanged.
  EXPECT_EQ(Received().size(), 22u);
  EXPECT_EQ(Texts(), (std::vector<std::string>{kWarning, NotAnIntegerText("5.5")}));
  EXPECT_EQ(StoredDelay(), "90");
}

TEST_F(NodesmithWindowTest, TheDelayBoxShowsTheRateAndClampsOnLeaving) {
  // The box starts at 50 with 12 preset entries. The rate label follows every edit at once,
  // without leaving the box.
  EXPECT_EQ(window->edt_ReIPDelay->currentText(), "50");
  EXPECT_EQ(window->edt_ReIPDelay->count(), 12);
  EXPECT_EQ(ToUtf8(ReadOut(window->Lbl_Baud1)), "通讯速率：28KB/S");
  window->edt_ReIPDelay->setEditText("5");
  EXPECT_EQ(ToUtf8(ReadOut(window->Lbl_Baud1)), "通讯速率：285KB/S");
  window->edt_ReIPDelay->setEditText("200");
  EXPECT_EQ(ToUtf8(ReadOut(window->Lbl_Baud1)), "通讯速率：7KB/S");
  window->edt_ReIPDelay->setEditText("400");
  // Leaving the box clamps 400 down to 200, and later 2 up to 5.
  LeaveDelayBox();
  EXPECT_EQ(window->edt_ReIPDelay->currentText(), "200");
  window->edt_ReIPDelay->setEditText("2");
  LeaveDelayBox();
  EXPECT_EQ(window->edt_ReIPDelay->currentText(), "5");
}

TEST_F(NodesmithWindowTest, AnAddressTypedByKeysIsTheAddressSent) {
  // The window is shown and activated because key presses reach the address edit only in an active
  // window.
  window->show();
  QApplication::setActiveWindow(window.get());
  window->activateWindow();
  for (const AddressKeys& c : AddressKeyCases()) {
    SCOPED_TRACE(c.what);
    window->EdtPC_IP->SetIPString(kAddressKeysStart);
    PressAddressKeys(window->EdtPC_IP, c);
    EXPECT_EQ(ToUtf8(window->EdtPC_IP->IPString()), c.address);
    prompter_.Answer(MsgAnswer::Ok);
    window->Btn_ReIPSetup->click();
    const std::vector<std::uint8_t> sent = Received();
    ASSERT_EQ(sent.size(), 22u);
    // Bytes 1 to 4 of the datagram are read back as a dotted address, to compare with what the
    // keys produced.
    const std::string address = std::to_string(sent[1]) + "." + std::to_string(sent[2]) + "." +
                                std::to_string(sent[3]) + "." + std::to_string(sent[4]);
    EXPECT_EQ(address, c.address);
  }
}

TEST_F(NodesmithWindowTest, DefaultsAndEveryControlAreReadable) {
  EXPECT_EQ(window->windowTitle(), "Nodesmith");
  EXPECT_EQ(window->size(), QSize(309, 230));
  EXPECT_EQ(window->EdtPC_IP->IPString(), "192.168.0.175");
  EXPECT_EQ(window->EdtPC_WangGuan->IPString(), "192.168.0.1");
  EXPECT_EQ(window->EdtPC_YanMa->IPString(), "255.255.255.0");
  EXPECT_EQ(window->EdtPC_Port->value(), 1026);
  EXPECT_EQ(window->EdtPC_Port->minimum(), 0);
  EXPECT_EQ(window->EdtPC_Port->maximum(), 65535);
  // Each control's accessible name must equal its caption.
  const std::pair<QObject*, const char*> controls[] = {
      {window->EdtPC_IP, "远程IP"},
      {window->EdtPC_WangGuan, "默认网关"},
      {window->EdtPC_YanMa, "子网掩码"},
      {window->EdtPC_Port, "远程端口"},
      {window->edt_ReIPDelay->lineEdit(), "发送延时"},
      {window->Btn_ReIPSetup, "设置"},
      {window->Label8, "ms"},
  };
  for (const auto& [control, caption] : controls) EXPECT_EQ(ToUtf8(ReadOut(control)), caption);
  EXPECT_EQ(ToUtf8(ReadOut(window->RzLabel4)),
            "    该设置方法常用于控制卡与计算机单机对连时的UDP\n\n方式的IP地址设定。");
}

// Walked as a screen reader walks it, at its designed size: announced as a
// window, every control named by its caption, and every text whole (the
// rate label and the UDP note are the longest).
TEST_F(NodesmithWindowTest, AScreenReaderHearsAWindowOfNamedControlsWithWholeTexts) {
  window->show();
  // Events are processed so the shown window is laid out before its controls are walked.
  QApplication::processEvents();
  EXPECT_THAT(AccessibilityFaults(window.get()), ::testing::IsEmpty());
  // Each delay gives a different rate text, and each one must fit uncut.
  for (const char* delay : {"5", "50", "300"}) {
    window->edt_ReIPDelay->setEditText(delay);
    EXPECT_THAT(CutTexts(window.get()), ::testing::IsEmpty()) << delay;
  }
}

}  // namespace
}  // namespace nodesmith
