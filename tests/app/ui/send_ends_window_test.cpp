// Every send of the main window, through the window, against each way its
// transfer can end: the card answers, stays silent, drops the connection, or
// the send is refused. Whatever the end, the tool bar comes back and the
// user can connect again. Also where the keyboard focus goes while a send
// has its button off, and which sends ask about unsaved image edits.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "link/command_frame.h"
#include "link/serial_events.h"
#include "link/serial_protocol.h"
#include "link/ui/qt_link_coordinator.h"
#include "main_window_fixture.h"
#include "platform/clock.h"
#include "platform/port_errors.h"
#include "platform/render/qt_text.h"
#include "support/ui/process_until.h"
#include "support/ui/user_input.h"
#include "tests/sim/serial_pty.h"
#include "tests/sim/tcp_card.h"

namespace {

using namespace std::chrono_literals;

constexpr char kConnected[] = "已与IP:127.0.0.1(1-屏1)建立连接！";

// A page-data file of `pages` pages for a 64 × 16 one-colour area.
Bytes PageFile(int model, int pages) {
  // Sized first and filled by index: GCC 12 at -O3 takes an insert of a
  // braced list into this vector for a write past its end.
  const auto n = static_cast<std::size_t>(pages);
  Bytes f(5 + n * 4 + n * 128 + 1, 0x55);
  f[0] = 1;
  f[1] = MainAreaCommand(model);
  f[2] = 0;
  f[3] = 2;
  f[4] = static_cast<std::uint8_t>(pages);
  for (std::size_t p = 0; p < n; ++p) {
    f[5 + p * 4] = 1;
    f[6 + p * 4] = 0;
    f[7 + p * 4] = 3;
    f[8 + p * 4] = 5;
  }
  f.back() = 0xAA;
  return f;
}

// The areas a send needs on the screen; the rest of the screen is the same
// for every send.
struct Areas {
  bool clock = false;
  bool temperature = false;
};

TScreenRecord Screen(int model, std::uint8_t comm, Areas areas) {
  TScreenRecord r = NamedScreen("屏1", model);
  r.SetWidth(64);
  r.SetMainWidth(64);
  r.SetHeight(48);
  r.SetMainHeight(16);
  r.SetColourMode(1);
  r.SetCommType(comm);
  r.SetComPort(1);
  r.SetIPAddress("127.0.0.1");
  r.SetHasMainArea(1);
  r.SetMainAreaSent(1);
  r.SetHasSubtitle(1);
  r.SetHasClock(areas.clock ? 1 : 0);
  r.SetHasTemperature(areas.temperature ? 1 : 0);
  r.SetTimedPowerEnabled(0);
  return r;
}

// One send command as the user gives it: the control, the questions it asks
// first (answered OK), the areas it needs, and whether it asks about unsaved
// image edits (and after how many questions).
struct Sender {
  const char* name;
  const char* control;  // objectName of the action or button
  int okQuestions = 0;
  Areas areas{};
  bool asksAboutEdits = true;
  bool needsPage = false;  // a page node selected (the lock button)
  // What a model-2 card answers once it has the frame: its address, but the
  // temperature frame's alignment byte for the temperature send.
  std::uint8_t reply = 1;
  // "系统复位" is not among what a connection enables; only an answered
  // exchange turns it on, so a main-area send goes first.
  bool afterAnAnswer = false;
  // The intro's length: [N, N] for the temperature area alone and for
  // forced power without timed power, else [N, N, F1, F2, F3, X].
  std::size_t intro = 6;
};

const Sender kNetworkSenders[] = {
    {.name = "Temperature",
     .control = "N_Temperature",
     .okQuestions = 1,
     .areas = {.temperature = true},
     .reply = 0x31,
     .intro = 2},
    {.name = "Lock", .control = "Btn_LockDivide", .needsPage = true},
    {.name = "MainArea", .control = "TlBtn_Main"},
    {.name = "Clock", .control = "N6", .areas = {.clock = true}},
    {.name = "ClockAndTemperature",
     .control = "N_Temperature",
     .areas = {.clock = true, .temperature = true}},
    {.name = "Subtitle", .control = "TlBtn_Title"},
    {.name = "PowerOn", .control = "ToolButton7", .intro = 2},
    {.name = "PowerOff", .control = "TlBtn_OFF", .intro = 2},
    {.name = "ClockSet", .control = "ToolButton10"},
    {.name = "ScreenParams", .control = "N22", .okQuestions = 1, .asksAboutEdits = false},
    {.name = "Reset", .control = "N_Reset", .okQuestions = 1, .afterAnAnswer = true},
    {.name = "CountTime", .control = "N27", .asksAboutEdits = false},
};

class SendWindowTest : public MainWindowTest {
 protected:
  void WriteWorkFiles(const TScreenRecord& r) {
    WriteSysSetup({r}, 0);
    const Bytes pages = PageFile(r.Model(), 2);
    WriteFile("Ping1.imf", pages);
    WriteFile("ping1.lis", std::string("D:\\a.rtf\r\n\tPage1\r\n\tPage2\r\n"));
    WriteFile("Title1.Txt", std::string("ABC"));
    WriteFile("Temperature1", Bytes{0x01, 0xC2, 0x00, 0x01, 0x01, 0x31, 0xAA});
    WriteFile("SetPIng1", Bytes{0x01, 0xC1, 0x08, 0x01, 0x00, 0x00, 0x80, 0x01, 0x04, 0x01, 0xFF, 0xAA});
    Bytes signTime{0x01, 0xC7, 0x00};
    signTime.resize(31, 0);
    WriteFile("SignTime1", signTime);
    WriteFile("SetWordMode", Bytes{0x01, 0xD6, 0x00, 0xAA});
    WriteFile("SetCountTime", Bytes{0x01, 0xD7, 0x00, 0xAA});
  }

  TFrm_Main& OpenFor(const Sender& s, const TScreenRecord& r) {
    WriteWorkFiles(r);
    TFrm_Main& w = Open();
    // The ticks come when the test says.
    w.Timer6->stop();
    if (s.needsPage) {
      Click(ScreenNode(0)->child(0));
      w.TrVew_File->setCurrentItem(w.TrVew_File->topLevelItem(0)->child(1));
    }
    return w;
  }

  bool Enabled(const char* name) const {
    if (auto* a = window_->findChild<QAction*>(QString::fromLatin1(name))) {
      QWidget* onBar = window_->ToolBar1->widgetForAction(a);
      return a->isEnabled() && (!onBar || onBar->isEnabled());
    }
    auto* b = window_->findChild<QAbstractButton*>(QString::fromLatin1(name));
    return b && b->isEnabled();
  }
  // The user's press: a menu item, a tool button or a push button.
  void Press(const Sender& s) {
    for (int i = 0; i < s.okQuestions; ++i) prompter_.Answer(MsgAnswer::Ok);
    if (auto* a = window_->findChild<QAction*>(QString::fromLatin1(s.control)))
      a->trigger();
    else
      window_->findChild<QAbstractButton*>(QString::fromLatin1(s.control))->click();
  }
  bool ToolBarLive() const { return window_->ToolBar1->isEnabled() && Enabled("TolBtn_TCP"); }
  bool Running() const { return window_->Link()->Coordinator().IsTransferRunning(); }
  std::string Status(int panel) const { return ToUtf8(window_->StatusText(panel)); }
  bool SaidOnce(const std::string& text) const {
    int n = 0;
    for (const ShownMessage& m : prompter_.Messages()) n += m.text == text;
    return n == 1;
  }
  // A tick, the press, and the transfer that runs with the tool bar off
  // until it ends.
  void SendWithTheBarOffUntilItEnds(const Sender& s) {
    window_->Timer6Timer();
    ASSERT_TRUE(Enabled(s.control));
    Press(s);
    ASSERT_TRUE(Running());
    ASSERT_FALSE(window_->ToolBar1->isEnabled());
    ASSERT_TRUE(ProcessUntil([&] { return !Running(); }));
  }
  // The buttons every screen gets back from the tick.
  void ExpectPowerAndClockSetLive() const {
    for (const char* c : {"ToolButton7", "TlBtn_OFF", "ToolButton10"}) EXPECT_TRUE(Enabled(c)) << c;
  }
  // "IP连接" and one tick: the send controls are live for a connected card.
  void Connect() {
    window_->TolBtn_TCP->trigger();
    ASSERT_TRUE(ProcessUntil([&] { return window_->Link()->Link().IsConnectedTo(doc.Screen(0)); }));
    window_->Timer6Timer();
    ASSERT_EQ(Status(1), kConnected);
  }

  VirtualClock clock_;
};

// ------------------------------------------- network screens, models 0 to 3

enum class End { Answer, Silence, Drop, Refused };

struct NetCase {
  Sender sender;
  End end;
};

void PrintTo(const NetCase& c, std::ostream* os) {
  *os << c.sender.name << " end " << static_cast<int>(c.end);
}

std::string NetCaseName(const testing::TestParamInfo<NetCase>& info) {
  static const char* const kEnds[] = {"Answer", "Silence", "Drop", "Refused"};
  return std::string(info.param.sender.name) + "_" + kEnds[static_cast<int>(info.param.end)];
}

// The card of a model-2 screen takes the intro, echoes its address and
// answers with it once the frame has begun to come: the echo and the reply
// must come in reads of their own.
TcpCardScript ScriptFor(End end, std::size_t intro, std::uint8_t reply) {
  using S = TcpCardStep;
  switch (end) {
    case End::Answer:
      return {S::Receive(intro), S::Send({1}), S::Receive(1), S::Pause(50ms), S::Send({reply})};
    case End::Silence: return {S::Receive(intro), S::Send({1})};
    case End::Drop: return {S::Receive(1), S::Reset()};
    case End::Refused: return {S::Pause(400ms), S::Close()};
  }
  return {};
}

TcpCardScript ScriptFor(const Sender& s, End end) {
  using S = TcpCardStep;
  TcpCardScript script;
  // The main-area send whole, so that the next exchange starts afresh.
  if (s.afterAnAnswer)
    script = {S::Receive(6), S::Send({1}), S::Receive(PageFile(2, 2).size()), S::Pause(150ms), S::Send({1})};
  for (TcpCardStep& step : ScriptFor(end, s.intro, s.reply)) script.push_back(std::move(step));
  return script;
}

class NetworkSendEndTest : public SendWindowTest, public testing::WithParamInterface<NetCase> {};

TEST_P(NetworkSendEndTest, GivesTheToolBarBack) {
  const Sender& s = GetParam().sender;
  const End end = GetParam().end;
  TcpCard card(ScriptFor(s, end), 1024, 2048);
  TScreenRecord r = Screen(2, kCommNetwork, s.areas);
  r.SetPort(card.Port());
  TFrm_Main& w = OpenFor(s, r);
  LinkPorts ports;
  ports.clock = &clock_;
  w.RestartLink(std::move(ports));
  Connect();
  if (s.afterAnAnswer) {
    window_->TlBtn_Main->trigger();
    ASSERT_TRUE(ProcessUntil([&] { return Status(2).find("成功") != std::string::npos; })) << Status(2);
    w.SetStatusText(2, {});
  }
  ASSERT_TRUE(Enabled(s.control));

  if (end == End::Refused) {
    // The card closed the connection between two ticks: the control still
    // reads live, but the send finds no connection.
    ASSERT_TRUE(ProcessUntil([&] { return !w.Link()->Link().IsConnectedTo(doc.Screen(0)); }));
    ASSERT_TRUE(Enabled(s.control));
  }
  Press(s);
  switch (end) {
    case End::Answer:
      ASSERT_TRUE(ProcessUntil([&] { return Status(2).find("成功") != std::string::npos; })) << Status(2);
      break;
    case End::Silence:
      ASSERT_TRUE(card.WaitReceived(2, 5000ms));
      ASSERT_TRUE(ProcessUntil([&] { return Status(2).find("正在向") == 0; })) << Status(2);
      ASSERT_TRUE(Running());
      clock_.Advance(10s);
      w.Timer6Timer();
      EXPECT_EQ(Status(2), "1-屏1没有应答，请重试！");
      break;
    case End::Drop:
      ASSERT_TRUE(ProcessUntil([&] { return !w.Link()->Link().IsConnectedTo(doc.Screen(0)); }));
      break;
    case End::Refused: EXPECT_TRUE(SaidOnce("请与1-屏1建立连接！")); break;
  }
  EXPECT_FALSE(Running());
  EXPECT_TRUE(ToolBarLive());
  if (end == End::Answer || end == End::Silence) {
    ExpectPowerAndClockSetLive();
  } else {
    // Gone: the tick shows it, and the user connects again from the tool bar.
    w.Timer6Timer();
    EXPECT_EQ(Status(1), "请与1-屏1建立连接！");
    EXPECT_TRUE(ToolBarLive());
    Connect();
  }
  w.Timer6Timer();
  // A new connection gives no "系统复位" (an answer does).
  if (!s.afterAnAnswer || end == End::Answer || end == End::Silence) {
    EXPECT_TRUE(Enabled(s.control)) << "the send can be given again";
  }
}

std::vector<NetCase> NetCases() {
  std::vector<NetCase> cases;
  for (const Sender& s : kNetworkSenders)
    for (End e : {End::Answer, End::Silence, End::Drop, End::Refused}) cases.push_back({s, e});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EverySender, NetworkSendEndTest, testing::ValuesIn(NetCases()), NetCaseName);

// ---------------------------------------------- network screens of model 4

// A model-4 transfer runs on its own connection: the card answers with its
// address, drops the connection, or nobody listens. (A card that stays
// silent ends the same way after the thread's 6 s reply wait; that path is
// the thread's, the same for every send.)
enum class Model4End { Answer, Drop, Refused };

struct Model4Case {
  Sender sender;
  Model4End end;
};

void PrintTo(const Model4Case& c, std::ostream* os) {
  *os << c.sender.name << " end " << static_cast<int>(c.end);
}

class Model4SendEndTest : public SendWindowTest, public testing::WithParamInterface<Model4Case> {};

TEST_P(Model4SendEndTest, GivesTheToolBarBack) {
  const Sender& s = GetParam().sender;
  const Model4End end = GetParam().end;
  using S = TcpCardStep;
  std::unique_ptr<TcpCard> card;
  std::unique_ptr<RefusedPort> refused;
  int port = 0;
  if (end == Model4End::Refused) {
    refused = std::make_unique<RefusedPort>();
    port = refused->Port();
  } else {
    card = std::make_unique<TcpCard>(end == Model4End::Answer ? TcpCardScript{S::Receive(1), S::Pause(100ms),
                                                                              S::Send(LoopbackAddressReply())}
                                                              : TcpCardScript{S::Receive(1), S::Reset()});
    port = card->Port();
  }
  TScreenRecord r = Screen(4, kCommNetwork, s.areas);
  r.SetPort(port);
  TFrm_Main& w = OpenFor(s, r);
  // The thread's pauses (1 s before the area data, 2 s before the controls
  // come back) run on the virtual clock.
  LinkPorts ports;
  ports.clock = &clock_;
  w.RestartLink(std::move(ports));
  SendWithTheBarOffUntilItEnds(s);
  if (HasFatalFailure()) return;
  const bool succeeded = Status(2).find("成功") != std::string::npos;
  EXPECT_EQ(succeeded, end == Model4End::Answer) << Status(2);
  // Model 4 has no "IP连接": each transfer connects on its own.
  EXPECT_TRUE(w.ToolBar1->isEnabled());
  ExpectPowerAndClockSetLive();
}

std::vector<Model4Case> Model4Cases() {
  std::vector<Model4Case> cases;
  for (const Sender& s : kNetworkSenders)
    for (Model4End e : {Model4End::Answer, Model4End::Drop, Model4End::Refused}) cases.push_back({s, e});
  return cases;
}

std::string Model4CaseName(const testing::TestParamInfo<Model4Case>& info) {
  static const char* const kEnds[] = {"Answer", "Drop", "Refused"};
  return std::string(info.param.sender.name) + "_" + kEnds[static_cast<int>(info.param.end)];
}

INSTANTIATE_TEST_SUITE_P(EverySender, Model4SendEndTest, testing::ValuesIn(Model4Cases()), Model4CaseName);

// ------------------------------------------------------------ serial screens

std::vector<Sender> SerialSenders() {
  std::vector<Sender> senders(std::begin(kNetworkSenders), std::end(kNetworkSenders));
  // The two raw frame files go out on the serial line only.
  senders.push_back({.name = "WordMode", .control = "N25", .asksAboutEdits = false});
  senders.push_back({.name = "CountTimeSettings", .control = "N26", .asksAboutEdits = false});
  return senders;
}

std::string SenderName(const testing::TestParamInfo<Sender>& info) {
  return info.param.name;
}

class SerialSendTest : public SendWindowTest, public testing::WithParamInterface<Sender> {
 protected:
  // Messages already shown each time pending image edits are settled.
  std::vector<std::size_t> confirmedAfter_;
};

void PrintTo(const Sender& s, std::ostream* os) {
  *os << s.name;
}

// The port does not open: the send is told, the controls come back; and the
// unsaved image edits were asked about only by the sends that ask, after
// their own question where they have one.
TEST_P(SerialSendTest, APortThatDoesNotOpenGivesTheToolBarBackAndOnlyAskingSendsAskAboutEdits) {
  const Sender& s = GetParam();
  folder_.EnsureFolder("Com");
  std::filesystem::create_symlink(Dir() / "no-such-device", Dir() / "Com" / "com1");
  TFrm_Main& w = OpenFor(s, Screen(2, kCommRS232, s.areas));
  w.SetConfirmSaveImageEditsHook([this] { confirmedAfter_.push_back(prompter_.Messages().size()); });
  w.Timer6Timer();
  ASSERT_TRUE(Enabled(s.control));

  Press(s);
  const auto told = std::find_if(prompter_.Messages().begin(), prompter_.Messages().end(),
                                 [](const ShownMessage& m) { return m.text.rfind("无法打开串口 ", 0) == 0; });
  EXPECT_NE(told, prompter_.Messages().end()) << "the send was not tried";
  // A serial screen has no "IP连接".
  ASSERT_TRUE(ProcessUntil([&] { return w.ToolBar1->isEnabled(); }));
  EXPECT_FALSE(Running());
  ExpectPowerAndClockSetLive();
  if (s.asksAboutEdits)
    EXPECT_EQ(confirmedAfter_, std::vector<std::size_t>{static_cast<std::size_t>(s.okQuestions)});
  else
    EXPECT_TRUE(confirmedAfter_.empty());
}

INSTANTIATE_TEST_SUITE_P(EverySender, SerialSendTest, testing::ValuesIn(SerialSenders()), SenderName);

// A card on the line that never answers: the send window gives up, says so,
// and the controls come back.
TEST_P(SerialSendTest, ACardThatNeverAnswersGivesTheToolBarBack) {
  const Sender& s = GetParam();
  PtyPair pty;
  pty.LinkAsCom(folder_, 1);
  ScriptedCard silent = ScriptedCard::Single(6, 1 << 20);
  PtyCard card(pty, silent);
  TFrm_Main& w = OpenFor(s, Screen(2, kCommRS232, s.areas));
  SendWithTheBarOffUntilItEnds(s);
  if (HasFatalFailure()) return;
  EXPECT_NE(Status(2).find("没有应答"), std::string::npos) << Status(2);
  ASSERT_TRUE(ProcessUntil([&] { return w.ToolBar1->isEnabled(); }));
  ExpectPowerAndClockSetLive();
}

// The line goes away in the middle of the data (a USB adapter pulled out):
// the reader and the writer both meet it, and the user is told once per
// transfer, then the status bar says the send failed. The next transfer's
// fault is its own and is told again.
TEST_F(SendWindowTest, ALineThatGoesAwayMidSendIsToldOnceAndTheSendFails) {
  const Bytes file = PageFile(2, 30);  // 4.5 s of wire time at 9600 baud
  TFrm_Main& w = OpenFor(Sender{}, Screen(2, kCommRS232, {}));
  WriteFile("Ping1.imf", file);
  const auto portErrors = [this] {
    std::vector<std::string> texts;
    for (const ShownMessage& m : prompter_.Messages())
      if (m.title == kPortErrorTitle) texts.push_back(m.text);
    return texts;
  };
  for (int transfer = 1; transfer <= 2; ++transfer) {
    SCOPED_TRACE(transfer);
    PtyPair pty;
    pty.LinkAsCom(folder_, 1);
    ScriptedCard card = ScriptedCard::Single(6, file.size());
    card.headerAnswer = {{1ms, {1}}};
    PtyCard ptyCard(pty, card);
    ptyCard.HangUpAfter(6 + kSerialPieceSize);
    w.SetStatusText(2, {});
    SendWithTheBarOffUntilItEnds(Sender{.name = "MainArea", .control = "TlBtn_Main"});
    if (HasFatalFailure()) return;
    EXPECT_EQ(Status(2), "发送1-屏1数据过程中错误，发送失败！");
    // The other thread's report of the same fault may still be on its way.
    const auto settled = std::chrono::steady_clock::now() + 200ms;
    ProcessUntil([&] { return std::chrono::steady_clock::now() > settled; });
    const std::vector<std::string> told = portErrors();
    ASSERT_EQ(told.size(), static_cast<std::size_t>(transfer));
    EXPECT_EQ(told.back(),
              "串口 " + (Dir() / "Com" / "com1").string() + " 读写失败：" + SystemErrorText(EIO));
    EXPECT_TRUE(ProcessUntil([&] { return w.ToolBar1->isEnabled(); }));
  }
}

// ------------------------------------------------------------- the keyboard

struct KeyCase {
  const char* name;
  std::uint8_t comm;
};

class KeyboardSendTest : public SendWindowTest, public testing::WithParamInterface<KeyCase> {
 protected:
  PtyPair pty_;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// Space on " 主区 ": while the send runs its button is off (the whole tool
// bar on a serial screen), the focus waits where no key runs a command (not
// on "表格", whose Space would open the table editor), and comes back to
// " 主区 " when the card has answered.
TEST_P(KeyboardSendTest, TheFocusWaitsForTheSendButtonAndNoKeyRunsAnotherCommand) {
  const bool network = GetParam().comm == kCommNetwork;
  const Bytes file = PageFile(2, 2);
  std::unique_ptr<TcpCard> tcp;
  std::unique_ptr<ScriptedCard> serial;
  std::unique_ptr<PtyCard> ptyCard;
  TScreenRecord r = Screen(2, GetParam().comm, {});
  if (network) {
    using S = TcpCardStep;
    tcp = std::make_unique<TcpCard>(
        TcpCardScript{S::Receive(6), S::Send({1}), S::Receive(file.size()), S::Pause(600ms), S::Send({1})},
        1024, 2048);
    r.SetPort(tcp->Port());
  } else {
    pty_.LinkAsCom(folder_, 1);
    serial = std::make_unique<ScriptedCard>(ScriptedCard::Single(6, file.size()));
    serial->headerAnswer = {{1ms, {1}}};
    serial->finalAnswer = {{600ms, {1}}};
    ptyCard = std::make_unique<PtyCard>(pty_, *serial);
  }
  TFrm_Main& w = OpenFor(Sender{}, r);
  Activate(&w);
  if (network) Connect();
  QWidget* mainButton = w.ToolBar1->widgetForAction(w.TlBtn_Main);
  QWidget* tableButton = w.ToolBar1->widgetForAction(w.ToolButton6);
  ASSERT_TRUE(TabTo(mainButton));

  PressKey(Qt::Key_Space);
  ASSERT_TRUE(Running());
  // A network send leaves the tool bar on; the next tick takes the send
  // buttons while the exchange runs.
  if (network) w.Timer6Timer();
  ASSERT_FALSE(mainButton->isEnabled());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, tableButton) << "the next Space would open the table editor";
  EXPECT_EQ(focus, &w) << (focus ? focus->objectName().toStdString() : "no focus");
  const std::size_t told = prompter_.Messages().size();
  PressKey(Qt::Key_Space);
  PressKey(Qt::Key_Return);
  EXPECT_EQ(prompter_.Messages().size(), told);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  ASSERT_TRUE(ProcessUntil([&] { return !Running() && mainButton->isEnabled(); }));
  EXPECT_TRUE(mainButton->hasFocus()) << "the focus is back on the button";
  EXPECT_EQ(Status(2), "向1-屏1发送主区域数据成功！");
}

INSTANTIATE_TEST_SUITE_P(SerialAndNetwork, KeyboardSendTest,
                         testing::Values(KeyCase{"Serial", kCommRS232}, KeyCase{"Network", kCommNetwork}),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
