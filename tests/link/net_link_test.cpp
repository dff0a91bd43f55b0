// The models 0 to 3 link as a state machine: fed with reads, errors and
// timer ticks through a fake transport, read back through a recording view.
#include "link/net_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "link/net_link_socket.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "sim/tcp_card.h"
#include "support/net_link_events.h"
#include "support/temp_program_folder.h"
#include "support/test_frames.h"

namespace {

// Stands in for the socket. It records every host, port and byte block the link hands it. It
// reports connected only after an Open the test lets succeed, until Close or until the test clears
// the flag itself.
class FakeTransport final : public NetLinkTransport {
 public:
  void Close() override { connected = false; }
  // The host is stored as received, so a test can check that the link trims blanks before opening.
  bool Open(std::string_view host, int port) override {
    opened.emplace_back(host);
    openedPort = port;
    connected = openSucceeds;
    return openSucceeds;
  }
  bool Connected() const override { return connected; }
  void Send(std::span<const std::uint8_t> bytes) override { sent.emplace_back(bytes.begin(), bytes.end()); }

  bool openSucceeds = true;
  bool connected = false;
  std::vector<std::string> opened;
  int openedPort = 0;
  std::vector<Bytes> sent;
};

// Records what the link shows. panel1 keeps only the latest connection text, panel2 keeps every
// status text in order, and controls keeps each batch of control steps.
class RecordingView final : public NetLinkView {
 public:
  RecordingView(ScreenDocument& screens, const WorkFolder& folder) : doc(screens), folder_(folder) {}
  void ShowConnectionText(const std::string& text) override { panel1 = text; }
  void ShowStatusText(const std::string& text) override { panel2.push_back(text); }
  void ApplySendControls(const ControlSteps& steps) override { controls.push_back(steps); }
  void ApplyRecordChange(const NetRecordChange& change) override {
    changes.push_back(change);
    // Each change is also applied to the document and to SysSetup in the folder, so tests can read
    // a locked page back from either place.
    ApplyNetRecordChange(folder_, doc, change);
  }
  void ExchangeAnswered(const NetHandshakeState&) override { ++answered; }
  void ConnectionLost() override { ++lost; }
  ScreenDocument& doc;
  const WorkFolder& folder_;

  // Disables and Enables look only at the most recent batch of control steps, not at earlier
  // ticks.
  bool Disables(std::string_view c) const {
    const ControlSteps& last = controls.back();
    return std::find(last.begin(), last.end(), ControlStep::Disable(c)) != last.end();
  }
  bool Enables(std::string_view c) const {
    const ControlSteps& last = controls.back();
    return std::find(last.begin(), last.end(), ControlStep::Enable(c)) != last.end();
  }

  // Starts as "unset" so a tick that writes an empty text can be told apart from a tick that
  // writes nothing.
  std::string panel1 = "unset";
  std::vector<std::string> panel2;
  std::vector<ControlSteps> controls;
  std::vector<NetRecordChange> changes;
  int answered = 0;
  int lost = 0;
};

// Every test screen starts from the default record on port 1030. ConnectScreen is expected to open
// that port.
TScreenRecord NetworkScreen(std::uint8_t model, const char* name, const char* ip) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(model);
  r.SetName(Utf8ToGbk(name));
  r.SetCommType(kCommNetwork);
  r.SetIPAddress(ip);
  r.SetPort(1030);
  return r;
}

}  // namespace

class NetLinkTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    // The three screens are models 2, 1 and 0 on consecutive addresses, so the handshake table
    // reaches each of them. Saving them gives record rewrites a SysSetup to update.
    doc.ScreenTable[0] = NetworkScreen(2, "大厅", "192.168.1.50");
    doc.ScreenTable[1] = NetworkScreen(1, "门口", "192.168.1.51");
    doc.ScreenTable[2] = NetworkScreen(0, "站台", "192.168.1.52");
    doc.LastScreenIndex = 2;
    SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  }

  void Read(std::initializer_list<std::uint8_t> bytes) {
    const Bytes b(bytes);
    link_.ClientSocketRead(b);
  }

  // Loads the record from SysSetup on disk rather than from the document, to show that a change
  // was written.
  TScreenRecord StoredRecord(int index) {
    TScreenTable table{};
    std::int32_t last = 0, current = 0;
    LoadScreenSetup(folder_, last, current, table);
    return table[static_cast<std::size_t>(index)];
  }

  ScreenDocument doc;
  FakeTransport transport_;
  // Members are built in declaration order, so doc and transport_ exist before view_ and link_
  // bind references to them.
  RecordingView view_{doc, folder_};
  NetLink link_{view_, transport_, doc, prompter_};
};

// One row per handshake: the reads in order and what panel 2 shows last.
struct HandshakeCase {
  const char* what;
  int screen;
  std::uint8_t expectedReply;
  std::int32_t opCode;
  std::vector<Bytes> reads;
  // Whether the frame followed the intro. That happens only after the screen number is echoed in a
  // read of its own.
  bool frameSent;
  std::string lastText;  // empty: no success text
};

// Each case begins a fresh exchange whose intro is the screen number twice. On success the flow
// is: intro out, echo in, frame out with a sending text, reply in, success text.
TEST_F(NetLinkTest, HandshakeTable) {
  const Bytes frame{1, 0xD1, 0x00, 0x03, 0x03, 0xAA};
  // In the model 0 cases the expected reply is the page count 5, so a second 3 after the frame is
  // no success. Echo and reply arriving in one read match neither step.
  const std::vector<HandshakeCase> cases = {
      {"model 2 echoes N twice", 0, 1, NetOpCode::MainArea, {{1}, {1}}, true, "向1-大厅发送主区域数据成功！"},
      {"model 0 replies the page count",
       2,
       5,
       NetOpCode::MainArea,
       {{3}, {5}},
       true,
       "向3-站台发送主区域数据成功！"},
      {"model 0: N after the frame is not the page count", 2, 5, NetOpCode::MainArea, {{3}, {3}}, true, ""},
      {"a reply of 0x00 matches", 1, 0, NetOpCode::SystemReset, {{2}, {0}}, true, "2-门口系统复位操作成功！"},
      {"echo and reply in one read match nothing", 0, 1, NetOpCode::MainArea, {{1, 1}}, false, ""},
      {"a wrong echo is dropped", 0, 1, NetOpCode::MainArea, {{2}, {1}}, true, ""},
      {"a reply before the echo is no success", 2, 5, NetOpCode::MainArea, {{5}}, false, ""},
      {"clock set", 0, 1, NetOpCode::ClockSet, {{1}, {1}}, true, "向1-大厅发送校时数据成功！"},
      {"brightness", 0, 1, NetOpCode::Brightness, {{1}, {1}}, true, "向1-大厅调整亮度成功！"},
  };
  for (const HandshakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    transport_.sent.clear();
    view_.panel2.clear();
    // The 1-based screen number, as the texts and the intro show it.
    const std::uint8_t n = static_cast<std::uint8_t>(c.screen + 1);
    const Bytes intro{n, n, 0xD1, 0x00, 0x03, 0x03};
    // The same frame is used in every case; only screen, expected reply and opcode vary.
    link_.BeginExchange(c.screen, frame, c.expectedReply, c.opCode, intro);
    for (const Bytes& r : c.reads) link_.ClientSocketRead(r);
    ASSERT_GE(transport_.sent.size(), 1u);
    EXPECT_EQ(transport_.sent[0], intro);
    if (c.frameSent) {
      ASSERT_EQ(transport_.sent.size(), 2u);
      EXPECT_EQ(transport_.sent[1], frame);
      const std::string sending = "正在向" + std::to_string(n) + "-" +
                                  GbkToUtf8(doc.ScreenTable[c.screen].Name()) + "发送数据，请稍等...";
      ASSERT_FALSE(view_.panel2.empty());
      EXPECT_EQ(view_.panel2.front(), sending);
    } else {
      EXPECT_EQ(transport_.sent.size(), 1u);
    }
    // panel2 holds exactly two texts, the sending text and the result, only when the reply
    // matched. Any other count means no success text.
    const std::string last = view_.panel2.size() == 2 ? view_.panel2.back() : "";
    EXPECT_EQ(last, c.lastText);
  }
}

// The reply is judged against the index given to BeginExchange, even after the selection has
// moved. A success clears that record's ReplyPending.
TEST_F(NetLinkTest, TheReplyIsJudgedForTheScreenItWasSentTo) {
  // Screen 3 sends, screen 1 is selected before the reply comes.
  doc.CurrentScreenIndex = 2;
  link_.BeginExchange(2, Bytes{3, 0xCD, 0x07, 0, 0, 0, 0, 0, 0, 0, 0xAA}, 8, NetOpCode::ClockSet,
                      Bytes{3, 3});
  Read({3});
  doc.CurrentScreenIndex = 0;
  // Set by hand so the test can see the success clear it back to 0.
  doc.ScreenTable[2].SetReplyPending(1);
  Read({8});
  EXPECT_EQ(view_.panel2.back(), "向3-站台发送校时数据成功！");
  EXPECT_EQ(doc.ScreenTable[2].ReplyPending(), 0);
  // A repeat of the reply is not taken a second time.
  view_.panel2.clear();
  Read({8});
  EXPECT_TRUE(view_.panel2.empty());
}

// Model 1 locks with 0xC9 and unlocks with 0xCA. On success the page from the frame (5, then 0) is
// stored in the document and in SysSetup, and the lock button caption flips.
TEST_F(NetLinkTest, LockAndUnlockOnModelOne) {
  doc.CurrentScreenIndex = 1;
  link_.BeginExchange(1, Bytes{2, 0xC9, 0x01, 5, 0xAA}, 1, NetOpCode::LockPage,
                      Bytes{2, 2, 0xC9, 0x01, 5, 1});
  Read({2});
  Read({1});
  EXPECT_EQ(view_.panel2.back(), "向2-门口锁定操作成功！");
  ASSERT_EQ(view_.changes.size(), 1u);
  // After a lock, the caption offered is the unlocking one.
  EXPECT_EQ(view_.changes[0].LockCaption, "解锁");
  EXPECT_EQ(doc.ScreenTable[1].LockedPage(), 5);
  EXPECT_EQ(StoredRecord(1).LockedPage(), 5);

  link_.BeginExchange(1, Bytes{2, 0xCA, 0x01, 0, 0xAA}, 1, NetOpCode::LockPage,
                      Bytes{2, 2, 0xCA, 0x01, 0, 1});
  Read({2});
  Read({1});
  EXPECT_EQ(view_.panel2.back(), "向2-门口解屏操作成功！");
  EXPECT_EQ(view_.changes.back().LockCaption, "锁定");
  EXPECT_EQ(StoredRecord(1).LockedPage(), 0);
  // The controls come back after the reply, the lock button by its routine.
  const ControlSteps& steps = view_.controls.back();
  // The lock button is restored by running its rule rather than by a plain enable.
  EXPECT_NE(std::find(steps.begin(), steps.end(), ControlStep::Run(SendRule::LockButton)), steps.end());
  EXPECT_TRUE(view_.Enables("ToolBar1"));
}

// A model 2 lock to index 0 while index 1 is selected still stores page 7 for index 0. It gives no
// LockCaption, so the selected screen's button is left alone.
TEST_F(NetLinkTest, ALockOfAnotherScreenLeavesTheSelectedScreensButton) {
  doc.CurrentScreenIndex = 1;
  link_.BeginExchange(0, Bytes{1, 0xC5, 0x02, 0xFF, 7, 0xAA}, 1, NetOpCode::LockPage,
                      Bytes{1, 1, 0xC5, 2, 0xFF, 1});
  Read({1});
  Read({1});
  EXPECT_EQ(view_.panel2.back(), "向1-大厅锁、解屏操作成功！");
  EXPECT_EQ(StoredRecord(0).LockedPage(), 7);
  EXPECT_EQ(view_.changes.back().LockCaption, std::nullopt);
}

// With SysSetup erased, the record rewrite throws IoError out of ClientSocketRead. Exactly one
// more control batch has been applied by then, so the controls are not left switched off.
TEST_F(NetLinkTest, AFailedRewriteStillBringsTheControlsBack) {
  folder_.Erase("SysSetup");
  link_.BeginExchange(0, Bytes{1, 0xC8, 0x0B, 0, 5, 0xAA}, 1, NetOpCode::Brightness, Bytes{1, 1});
  Read({1});
  const std::size_t before = view_.controls.size();
  EXPECT_THROW(Read({1}), IoError);
  EXPECT_EQ(view_.controls.size(), before + 1);
}

// One link is walked through the tick's cases in order. Panel 1 and the control batch follow the
// selected screen and the connection at that moment.
TEST_F(NetLinkTest, Timer6States) {
  // Not connected: the connect request and every send control off.
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "请与1-大厅建立连接！");
  EXPECT_TRUE(view_.Disables("TlBtn_Main"));
  EXPECT_TRUE(view_.Disables(kTimedPowerSendButton));

  // Connected to the selected screen's address, given with blanks.
  TScreenRecord blanks = doc.ScreenTable[0];
  blanks.SetIPAddress(" 192.168.1.50 ");
  // Open must receive the address trimmed. The connected text shown below keeps the blanks it was
  // given, unlike the socket test's address without blanks.
  link_.ConnectScreen(blanks);
  EXPECT_EQ(transport_.opened.back(), "192.168.1.50");
  EXPECT_EQ(transport_.openedPort, 1030);
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "已与IP: 192.168.1.50 (1-大厅)建立连接！");
  const ControlSteps& steps = view_.controls.back();
  // When connected, the batch starts by running the main-area rule, then enables the other send
  // controls.
  EXPECT_EQ(steps.front(), ControlStep::Run(SendRule::Main));
  EXPECT_TRUE(view_.Enables(kPresetSendButton));
  EXPECT_TRUE(view_.Enables("Scr_WorkArea"));

  // Another network screen selected: its address is not the host.
  doc.CurrentScreenIndex = 1;
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "请与2-门口建立连接！");

  // A serial screen: panel 1 empty, only power and clock set forced on.
  doc.ScreenTable[1].SetCommType(kCommRS232);
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "");
  EXPECT_EQ(view_.controls.back(),
            (ControlSteps{ControlStep::Enable("ToolButton7"), ControlStep::Enable("TlBtn_OFF"),
                          ControlStep::Enable("ToolButton10")}));

  // Model 4 is not served by this link.
  doc.ScreenTable[1] = NetworkScreen(4, "新屏", "192.168.1.50");
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "");

  // The connection lost: back to the request on the next tick.
  doc.CurrentScreenIndex = 0;
  // Clearing the fake's flag drops the connection without any socket event. The tick alone must
  // notice it.
  transport_.connected = false;
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "请与1-大厅建立连接！");
}

// A connection is judged by trimmed address and port together. Index 1 shares index 0's address
// apart from blanks, so it matches only once its port is also 1030.
TEST_F(NetLinkTest, AScreenIsConnectedOnlyAtItsOwnAddressAndPort) {
  doc.ScreenTable[1].SetIPAddress(" 192.168.1.50 ");
  doc.ScreenTable[1].SetPort(1031);
  link_.ConnectScreen(doc.ScreenTable[0]);
  EXPECT_TRUE(link_.IsConnectedTo(doc.ScreenTable[0]));
  EXPECT_FALSE(link_.IsConnectedTo(doc.ScreenTable[1])) << "same address, another port";
  doc.CurrentScreenIndex = 1;
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "请与2-门口建立连接！");
  doc.ScreenTable[1].SetPort(1030);
  EXPECT_TRUE(link_.IsConnectedTo(doc.ScreenTable[1])) << "blanks around the address do not matter";
}

// An RS485 screen is never opened. A failed Open is attempted once, leaves the link unconnected
// and shows no box.
TEST_F(NetLinkTest, ConnectScreenOpensOnlyNetworkScreensAndSwallowsAFailedOpen) {
  TScreenRecord serial = doc.ScreenTable[0];
  serial.SetCommType(kCommRS485);
  link_.ConnectScreen(serial);
  EXPECT_TRUE(transport_.opened.empty());

  transport_.openSucceeds = false;
  link_.ConnectScreen(doc.ScreenTable[0]);
  EXPECT_EQ(transport_.opened.size(), 1u);
  EXPECT_FALSE(transport_.Connected());
  EXPECT_TRUE(prompter_.Messages().empty());
}

// ClientSocketError takes the code by reference and must set it to 0. 10054 and 10053 give two
// boxes, 10048 and 10038 one, and 10061 and 10060 none. Every box has the same title and the error
// icon.
TEST_F(NetLinkTest, SocketErrorBoxes) {
  struct Row {
    int code;
    std::vector<std::string> boxes;
  };
  const std::vector<Row> rows = {
      {10054, {"服务器已关闭，请稍后再拨.......", "连接被重置！"}},
      {10053, {"服务器已关闭，请稍后再拨.......", "软件导致连接退出！"}},
      {10048, {"地址已经被使用！"}},
      {10038, {"在一个非法的 Socket 对象上执行操作！"}},
      {10061, {}},
      {10060, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    prompter_.Clear();
    int code = row.code;
    link_.ClientSocketError(code);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(prompter_.Messages().size(), row.boxes.size());
    for (std::size_t i = 0; i < row.boxes.size(); ++i) {
      EXPECT_EQ(prompter_.Messages()[i].title, "系统提示");
      EXPECT_EQ(prompter_.Messages()[i].text, row.boxes[i]);
      EXPECT_EQ(prompter_.Messages()[i].icon, MsgIcon::Error);
    }
  }
}

TEST(NetLinkErrors, KernelErrorsMapToTheirWinSockCodes) {
  // Through the kind the socket layer makes of the kernel's errno.
  const auto code = [](int errnoValue) { return WinSockCodeOf(MakeSocketError(errnoValue).kind); };
  EXPECT_EQ(code(ECONNRESET), 10054);
  EXPECT_EQ(code(EPIPE), 10053);
  EXPECT_EQ(code(ECONNREFUSED), 10061);
  EXPECT_EQ(code(ETIMEDOUT), 10060);
  EXPECT_EQ(code(ENETUNREACH), 10051);
  // EHOSTUNREACH maps to a code that has no message boxes.
  EXPECT_TRUE(SocketErrorMessages(code(EHOSTUNREACH)).empty());
}

// The same link over a real socket to a card on loopback, driven by a poll
// loop as the program's socket notifiers drive it.
class NetLinkSocketTest : public TempProgramFolderTest {
 protected:
  // SetLink points the socket's events at link_. link_ was already built with socket_ as its
  // transport, so socket_ must be declared before it.
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    doc.ScreenTable[0] = NetworkScreen(2, "大厅", "127.0.0.1");
    socket_.SetLink(&link_);
  }

  // Runs the socket's events until `done` holds; false when 5 s pass first.
  bool Pump(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (socket_.Fd() < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      DispatchSocketEvents(socket_, 20);
    }
    return true;
  }

  // Only record 0 is used; its port is set to the card's before connecting.
  void ConnectTo(std::uint16_t port) {
    doc.ScreenTable[0].SetPort(port);
    link_.ConnectScreen(doc.ScreenTable[0]);
  }

  bool Shown(const std::string& text) const {
    return std::find(view_.panel2.begin(), view_.panel2.end(), text) != view_.panel2.end();
  }

  ScreenDocument doc;
  RecordingView view_{doc, folder_};
  NetLinkSocket socket_;
  NetLink link_{view_, socket_, doc, prompter_};
};

TEST_F(NetLinkSocketTest, AWholeExchangeWithAModelTwoCard) {
  const Bytes intro{1, 1, 0xD1, 0x00, 0x03, 0x03};
  // The frame is 65539 bytes, so the link must go on writing across several ready events before
  // the card has all of it.
  const Bytes frame = TestFrame(65536 + 3, {1, 0xD1}, 0x55);  // 64 KiB of pages: more than one write takes
  // The card is scripted to take the 6-byte intro, answer 1, take the whole frame and answer 1
  // again.
  TcpCard card(HandshakeCardScript(intro.size(), {1}, frame.size(), {1}));
  ConnectTo(card.Port());
  ASSERT_TRUE(Pump([&] { return socket_.Connected(); }));
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "已与IP:127.0.0.1(1-大厅)建立连接！");

  link_.BeginExchange(0, frame, 1, NetOpCode::MainArea, intro);
  ASSERT_TRUE(Pump([&] { return Shown("向1-大厅发送主区域数据成功！"); }));
  Bytes expected = intro;
  expected.insert(expected.end(), frame.begin(), frame.end());
  // The card must receive the intro and the frame back to back, with nothing in between and
  // nothing repeated.
  EXPECT_EQ(card.Received(), expected);
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(view_.answered, 1);
  EXPECT_EQ(view_.lost, 0);
}

// A card that keeps sending: each read event takes a bounded amount, and a
// text longer than any answer of the handshake ends the exchange and the
// connection instead of being gathered in memory.
TEST_F(NetLinkSocketTest, ACardThatKeepsSendingIsCutOff) {
  // After taking the 2-byte intro, the card sends 8 MiB of 0x31, far longer than any handshake
  // answer.
  TcpCard card({TcpCardStep::Receive(2), TcpCardStep::Send(Bytes(8 << 20, 0x31))});
  ConnectTo(card.Port());
  ASSERT_TRUE(Pump([&] { return socket_.Connected(); }));
  link_.BeginExchange(0, Bytes{1, 0xC4, 0x01, 0x00, 0xAA}, 1, NetOpCode::ForcePower, Bytes{1, 1});
  ASSERT_TRUE(Pump([&] { return socket_.Fd() < 0; }));
  EXPECT_TRUE(Shown("1-大厅的应答数据异常，已断开连接，请重试！"));
  EXPECT_EQ(view_.lost, 1);
  EXPECT_EQ(view_.answered, 0);
  EXPECT_TRUE(prompter_.Messages().empty()) << "a cut-off is not a socket error";
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "请与1-大厅建立连接！");
}

// A reset gives the same two boxes as code 10054 in SocketErrorBoxes and counts one lost
// connection.
TEST_F(NetLinkSocketTest, AResetShowsTwoBoxesAndTheNextTickAsksForAConnection) {
  TcpCard card({TcpCardStep::Receive(2), TcpCardStep::Reset()});
  ConnectTo(card.Port());
  ASSERT_TRUE(Pump([&] { return socket_.Connected(); }));
  link_.BeginExchange(0, Bytes{1, 0xC4, 0x01, 0x00, 0xAA}, 1, NetOpCode::ForcePower, Bytes{1, 1});
  ASSERT_TRUE(Pump([&] { return !socket_.Connected(); }));
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[0].text, "服务器已关闭，请稍后再拨.......");
  EXPECT_EQ(prompter_.Messages()[1].text, "连接被重置！");
  EXPECT_EQ(view_.lost, 1);
  EXPECT_EQ(view_.answered, 0);
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "请与1-大厅建立连接！");
}

// An orderly close counts as a lost connection, but like a refused connect it shows no box. The
// next tick asks for a connection again.
TEST_F(NetLinkSocketTest, AnOrderlyCloseAndARefusedConnectShowNothing) {
  {
    TcpCard card({TcpCardStep::Receive(2), TcpCardStep::Close()});
    ConnectTo(card.Port());
    ASSERT_TRUE(Pump([&] { return socket_.Connected(); }));
    link_.BeginExchange(0, Bytes{1, 0xC4, 0x01, 0x00, 0xAA}, 1, NetOpCode::ForcePower, Bytes{1, 1});
    ASSERT_TRUE(Pump([&] { return socket_.Fd() < 0; }));
    EXPECT_EQ(view_.lost, 1);
  }
  {
    // The connect to this port fails. The test only waits for the socket to give up its
    // descriptor.
    RefusedPort refused;
    ConnectTo(refused.Port());
    ASSERT_TRUE(Pump([&] { return socket_.Fd() < 0; }));
  }
  EXPECT_TRUE(prompter_.Messages().empty());
  link_.Timer6Timer();
  EXPECT_EQ(view_.panel1, "请与1-大厅建立连接！");
}
