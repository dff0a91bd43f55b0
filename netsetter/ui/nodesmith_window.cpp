/*
 * Builds Nodesmith's fixed-size window and runs its one command. The constructor creates captioned
 * address edits, a port box, the delay box and the set button, makes each label the buddy of its
 * control, and lays them on a seven-row grid on the central widget. A click first asks for
 * confirmation. It then builds the parameter datagram from the three edits and the port, sends it
 * along route_, and writes the delay box's whole-number value to the work folder. Every message
 * goes through Show, on the same prompter the error box uses.
 */
#include "netsetter/ui/nodesmith_window.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/command_guard.h"
#include "platform/net_delay.h"
#include "platform/prompter.h"
#include "platform/render/qt_text.h"
#include "platform/ui/delay_box.h"
#include "platform/ui/ip_edit.h"
#include "platform/ui/ip_field_edit.h"

namespace nodesmith {

namespace {

// Shown with OK and Cancel before any send; anything but OK ends the click with nothing sent and
// no delay written.
constexpr char kWarning[] = "如果局域网连接多个控制卡，严禁使用该种(UDP广播)方式设置IP地址。";
constexpr char kInputStyle[] = "color: aqua; background-color: black; font-family: \"宋体\";";

QLabel* Caption(const char* text, QWidget* parent) {
  return new QLabel(FromUtf8(text), parent);
}

// The edit takes the label's text as its caption, and the label's buddy is the first octet field,
// so the label's shortcut lands at the start of the address.
TIPEdit* IPEdit(const char* name, QLabel* label, const char* address, QWidget* parent) {
  auto* e = new TIPEdit(parent);
  e->setObjectName(name);
  e->SetCaption(label->text());
  e->SetIPString(QString::fromLatin1(address));
  e->setStyleSheet(kInputStyle);
  label->setBuddy(e->Field(0));
  return e;
}

}  // namespace

TFrm_Main::TFrm_Main(Prompter& prompter, WorkFolder folder, QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), folder_(std::move(folder)) {
  setObjectName(QStringLiteral("Frm_Main"));
  setWindowTitle(QStringLiteral("Nodesmith"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(309, 230);
  setAccessibleName(windowTitle());
  auto* client = new QWidget(this);
  client->setObjectName("Pnl_Client");
  setCentralWidget(client);

  RzLabel1 = Caption("远程IP", this);
  EdtPC_IP = IPEdit("EdtPC_IP", RzLabel1, "192.168.0.175", this);
  RzLabel2 = Caption("默认网关", this);
  EdtPC_WangGuan = IPEdit("EdtPC_WangGuan", RzLabel2, "192.168.0.1", this);
  RzLabel7 = Caption("子网掩码", this);
  EdtPC_YanMa = IPEdit("EdtPC_YanMa", RzLabel7, "255.255.255.0", this);

  RzLabel3 = Caption("远程端口", this);
  EdtPC_Port = new QSpinBox(this);
  EdtPC_Port->setObjectName("EdtPC_Port");
  EdtPC_Port->setAccessibleName(RzLabel3->text());
  // A port is 16 bits: a larger number would reach the card cut short.
  EdtPC_Port->setRange(0, 65535);
  EdtPC_Port->setValue(1026);
  EdtPC_Port->setStyleSheet(kInputStyle);
  RzLabel3->setBuddy(EdtPC_Port);

  Label7 = Caption("发送延时", this);
  edt_ReIPDelay = new QComboBox(this);
  edt_ReIPDelay->setObjectName("edt_ReIPDelay");
  edt_ReIPDelay->setAccessibleName(Label7->text());
  edt_ReIPDelay->setStyleSheet(kInputStyle);
  Label7->setBuddy(edt_ReIPDelay);
  Label8 = Caption("ms", this);
  Lbl_Baud1 = new QLabel(this);
  Lbl_Baud1->setObjectName("Lbl_Baud1");
  Lbl_Baud1->setAccessibleDescription(FromUtf8("通讯速率"));
  // The delay box reports through Show, the same plain message box the send steps use.
  BindDelayBox(edt_ReIPDelay, Lbl_Baud1, [this](const std::string& text) { Show(text); });

  RzLabel4 = Caption("    该设置方法常用于控制卡与计算机单机对连时的UDP\n\n方式的IP地址设定。", this);
  RzLabel4->setObjectName("RzLabel4");
  RzLabel4->setStyleSheet("color: blue");
  Btn_ReIPSetup = new QPushButton(FromUtf8("设置"), this);
  Btn_ReIPSetup->setObjectName("Btn_ReIPSetup");
  Btn_ReIPSetup->setAccessibleName(Btn_ReIPSetup->text());
  connect(Btn_ReIPSetup, &QPushButton::clicked, this, [this] { Btn_ReIPSetupClick(); });

  // Columns are caption, control and extra; the address edits and the port span columns 1 and 2,
  // while row 4 splits into the delay box with its unit and the rate label.
  auto* g = new QGridLayout(client);
  // Narrow margins: the UDP note's first line takes the window's width.
  g->setContentsMargins(6, 6, 6, 6);
  g->addWidget(RzLabel1, 0, 0);
  g->addWidget(EdtPC_IP, 0, 1, 1, 2);
  g->addWidget(RzLabel2, 1, 0);
  g->addWidget(EdtPC_WangGuan, 1, 1, 1, 2);
  g->addWidget(RzLabel7, 2, 0);
  g->addWidget(EdtPC_YanMa, 2, 1, 1, 2);
  g->addWidget(RzLabel3, 3, 0);
  g->addWidget(EdtPC_Port, 3, 1, 1, 2);
  g->addWidget(Label7, 4, 0);
  auto* delay = new QHBoxLayout;
  delay->addWidget(edt_ReIPDelay);
  delay->addWidget(Label8);
  g->addLayout(delay, 4, 1);
  g->addWidget(Lbl_Baud1, 4, 2);
  g->addWidget(RzLabel4, 5, 0, 1, 3);
  g->addWidget(Btn_ReIPSetup, 6, 2, Qt::AlignRight);
}

void TFrm_Main::Show(const std::string& text) {
  prompter_.Message("Nodesmith", text, MsgIcon::None, MsgButtons::Ok);
}

void TFrm_Main::Btn_ReIPSetupClick() {
  if (prompter_.Message("警告", kWarning, MsgIcon::Warning, MsgButtons::OkCancel) != MsgAnswer::Ok) return;
  // An exception from the send or the delay write is caught here and shown in the error box
  // instead of leaving the click handler.
  GuardCommand(prompter_, [&] {
    // Arguments go address, mask, gateway, which is the datagram's order and differs from the
    // order of the edits on screen; the port cast keeps the value because the spin box stays
    // within 0..65535.
    const auto datagram = BuildNetParamDatagram(ToUtf8(EdtPC_IP->IPString()), ToUtf8(EdtPC_YanMa->IPString()),
                                                ToUtf8(EdtPC_WangGuan->IPString()),
                                                static_cast<std::uint16_t>(EdtPC_Port->value()));
    // The edits always hold four octets; a datagram that could not be
    // built is not sent at all rather than sent wrong.
    if (datagram) SendNetParams(*datagram, route_, [this](const std::string& text) { Show(text); });
    // The delay is kept after every attempt, but only as a whole number: a
    // bad text is told and the stored value stays.
    const auto delayValue = DelayOfBox(edt_ReIPDelay);
    if (!delayValue) {
      Show(NotAnIntegerText(ToUtf8(edt_ReIPDelay->currentText())));
      return;
    }
    WriteIPDelay(folder_, *delayValue);
  });
}

}  // namespace nodesmith
