// The link coordinator end to end: a real sender hands its request to the
// coordinator, which drives the simulated serial line, a TCP card of models
// 0 to 3 and a model-4 card on 127.0.0.1. The UI thread is the test thread,
// draining the queue the transports post to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "editor/work_files.h"
#include "fake_coordinator.h"
#include "link/auto_clock_set.h"
#include "link/control_senders.h"
#include "link/link_coordinator.h"
#include "link/net_link_socket.h"
#include "link/transport_table.h"
#include "platform/clock.h"
#include "support/net_link_events.h"
#include "support/test_frames.h"
#include "tests/link/ui/recording_link_view.h"
#include "tests/sim/serial_sim_line.h"
#include "tests/sim/tcp_card.h"

namespace {

using namespace std::chrono_literals;

// A card on the serial line that answers its address to every header (a
// mark-parity write) and, once `dataLength` data bytes have come, once more.
class AnsweringCard final : public SimSerialCard {
 public:
  // A mark-parity write restarts the count and answers if answerHeader is set. Other writes add to
  // the count, and the final answer comes only when the count equals dataLength exactly.
  std::vector<SimChunk> OnBytes(SerialParity parity, std::span<const std::uint8_t> bytes) override {
    if (parity == SerialParity::Mark) {
      seen_ = 0;
      return answerHeader ? Answer() : std::vector<SimChunk>{};
    }
    seen_ += bytes.size();
    return seen_ == dataLength && answerFinal ? Answer() : std::vector<SimChunk>{};
  }
  std::uint8_t address = 1;
  std::size_t dataLength = 0;
  bool answerHeader = true;
  bool answerFinal = true;

 private:
  std::vector<SimChunk> Answer() const { return {{0ms, {address}}}; }
  // Data bytes seen since the last header.
  std::size_t seen_ = 0;
};

// Runs a real coordinator on the test's UI queue. Its serial opener fails with openError when one
// is set, and otherwise opens the simulated line and records each port number. Its network side is
// the test socket with short pauses, and each transfer result is collected in results.
class CoordinatorTest : public SenderTest {
 protected:
  void SetUp() override {
    SenderTest::SetUp();
    LinkPorts ports;
    ports.serialPorts = [this](int com, int baud, SerialError& error) -> std::unique_ptr<SerialLine> {
      if (openError) {
        error = openError;
        return nullptr;
      }
      return SimOpener(line, &opened)(com, baud, error);
    };
    ports.netTransport = &socket;
    ports.netTiming = NetSendTiming{.headPause = 20ms, .endPause = 20ms, .connectTimeout = 2000ms};
    coordinator =
        std::make_unique<LinkCoordinator>(view, doc, folder_, prompter_, ui.Poster(), std::move(ports));
    // The socket reports its events to the coordinator's link; this pairing is repeated whenever
    // the coordinator is rebuilt.
    socket.SetLink(&coordinator->Link());
    ctx.link = coordinator.get();
    ctx.notify = [this](const TransferResult& r) { results.push_back(r); };
  }
  void TearDown() override {
    // The coordinator goes first, while the line, card, socket and view it was built over still
    // exist.
    coordinator.reset();
    SenderTest::TearDown();
  }

  // Plays the UI thread (the queued calls and the socket's events) until
  // `done` holds; false after 8 s.
  bool RunUntil(const std::function<bool()>& done) {
    // Each round runs queued UI calls, then waits on socket events if a socket is open or on the
    // queue otherwise; done is tested before each round, so a condition that already holds returns
    // true at once.
    const auto deadline = std::chrono::steady_clock::now() + 8s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ui.RunPending();
      if (socket.Fd() < 0) {
        ui.RunPending(5ms);
        continue;
      }
      DispatchSocketEvents(socket, 5);
    }
    return true;
  }
  // Runs the UI thread for a while, for what must not happen.
  void RunFor(std::chrono::milliseconds d) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) ui.RunPending(5ms);
  }
  // A transfer has ended once its notify callback has delivered a result.
  bool Ended() const { return !results.empty(); }

  // Screen 1 with a main area sent through a card on the serial line.
  void SerialScreen(int model) {
    Configure(0, model, kCommRS232);
    Rec(0).SetHasMainArea(1);
    Rec(0).SetMainAreaSent(0);
    // broadcast off, so each send addresses screen 1 alone.
    ctx.broadcast = false;
  }
  // Screen 1 on the network at 127.0.0.1:`port`.
  void NetworkScreen(int model, std::uint16_t port) {
    Configure(0, model, kCommNetwork);
    Rec(0).SetHasMainArea(1);
    Rec(0).SetPort(port);
  }
  // A coordinator of the TCP link alone whose waits run on `clock`.
  void OnVirtualClock(VirtualClock& clock) {
    // Rebuilds the coordinator with no serial opener and with waits read from clock, so a test can
    // step past a reply wait without sleeping.
    LinkPorts ports;
    ports.netTransport = &socket;
    ports.clock = &clock;
    coordinator =
        std::make_unique<LinkCoordinator>(view, doc, folder_, prompter_, ui.Poster(), std::move(ports));
    socket.SetLink(&coordinator->Link());
    ctx.link = coordinator.get();
  }
  // Connects screen 1 to the given local port and requires the link to reach it before the test
  // goes on.
  void ConnectTo(std::uint16_t port) {
    Rec(0).SetPort(port);
    coordinator->ConnectScreen(Rec(0));
    ASSERT_TRUE(RunUntil([&] { return socket.Connected(); }));
    ASSERT_TRUE(coordinator->NetLinkReaches(Rec(0)));
  }

  RecordingLinkView view;
  UiQueue ui;
  AnsweringCard card;
  // The answering card is the line's second argument; the first is null.
  SimSerialLine line{nullptr, &card};
  std::vector<int> opened;
  SerialError openError;
  NetLinkSocket socket;
  std::unique_ptr<LinkCoordinator> coordinator;
  std::vector<TransferResult> results;
};

// The controls a transfer disables at its start, one Disable step each, in
// BeginTransferDisabledControls order.
ControlSteps BeginTransferSteps() {
  ControlSteps off;
  for (std::string_view c : BeginTransferDisabledControls()) off.push_back(ControlStep::Disable(c));
  return off;
}

TEST_F(CoordinatorTest, SerialMainAreaEndsWithItsResultAndGivesTheControlsBack) {
  struct Row {
    const char* what;
    bool header, final;
    TransferOutcome outcome;
  };
  const Bytes file = PageFile(1, MainAreaCode(0), 3);
  WriteFile("Ping1.imf", file);
  for (const Row& row : {Row{"answered", true, true, TransferOutcome::Done},
                         Row{"no answer to the header", false, true, TransferOutcome::NoHeaderAnswer},
                         Row{"no final answer", true, false, TransferOutcome::NoFinalAnswer}}) {
    SCOPED_TRACE(row.what);
    SerialScreen(0);
    results.clear();
    view = RecordingLinkView{};
    card.answerHeader = row.header;
    card.answerFinal = row.final;
    // dataLength is the whole file, so in the answered row the final answer only comes once every
    // byte has arrived.
    card.dataLength = file.size();

    SendMainArea(ctx, WorkFiles::PingImf(1), 0);
    EXPECT_TRUE(coordinator->IsTransferRunning());
    EXPECT_EQ(view.controls.front(), BeginTransferSteps());
    EXPECT_TRUE(view.progressVisible);
    // Progress is counted in bytes, up to the file's length.
    EXPECT_EQ(view.progressMax, file.size());
    // Marked sent when the transfer started, whatever comes of it.
    EXPECT_EQ(Stored(0).MainAreaSent(), 1);

    ASSERT_TRUE(RunUntil([&] { return Ended(); }));
    EXPECT_FALSE(coordinator->IsTransferRunning());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].result, row.outcome);
    EXPECT_EQ(results[0].cardAddress, 1);
    EXPECT_FALSE(view.progressVisible);
    EXPECT_EQ(view.controls.back(), ControlsOnClose(SendWindowClass::SendComm));
    // Only a done outcome may leave the success text in panel 2.
    const bool succeeded = view.panel2.back().find("成功") != std::string::npos;
    EXPECT_EQ(succeeded, row.outcome == TransferOutcome::Done) << view.panel2.back();
    // A further 20 ms must not bring a second result.
    RunFor(20ms);
    EXPECT_EQ(results.size(), 1u);
  }
  // Each of the three transfers opened its port afresh, port 3 every time.
  EXPECT_EQ(opened, (std::vector<int>{3, 3, 3}));
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(CoordinatorTest, APortThatDoesNotOpenIsToldAndGivesTheControlsBack) {
  SerialScreen(2);
  WriteFile("Ping1.imf", PageFile(1, MainAreaCode(2), 2));
  // The opener fails, so the send never starts a transfer.
  openError = MakeSerialError(SerialErrorKind::AccessDenied, "/dev/ttyS2", EACCES);
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"无法打开串口 COM3: 没有权限访问串口 /dev/ttyS2"}));
  EXPECT_FALSE(coordinator->IsTransferRunning());
  ASSERT_EQ(view.controls.size(), 2u);
  EXPECT_EQ(view.controls[0], BeginTransferSteps());
  EXPECT_EQ(view.controls[1], ControlsOnClose(SendWindowClass::SendComm40PN));
  // MainAreaSent stays 0, because it is only set when a transfer has started.
  EXPECT_EQ(Stored(0).MainAreaSent(), 0);
  EXPECT_FALSE(view.progressVisible);
  RunFor(30ms);
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(view.panel2.empty());  // the window's own open-failure event is stale by then
}

// A line that is gone fails the reader and the writer of the same transfer:
// one box for the two reports, and the next transfer's fault gets its own.
TEST_F(CoordinatorTest, ALineFaultIsToldOncePerTransfer) {
  SerialScreen(2);
  WriteFile("Ping1.imf", PageFile(1, MainAreaCode(2), 2));
  const SerialError gone = MakeSerialError(SerialErrorKind::Io, "/dev/ttyUSB0", EIO);
  line.FailReads(gone);
  line.FailWritesFrom(0, gone);
  // The same failing line serves both transfers; the message list grows by exactly one per
  // transfer, although reader and writer both fail.
  for (std::size_t transfer = 1; transfer <= 2; ++transfer) {
    SCOPED_TRACE(transfer);
    results.clear();
    SendMainArea(ctx, WorkFiles::PingImf(1), 0);
    ASSERT_TRUE(RunUntil([&] { return Ended(); }));
    RunFor(50ms);
    EXPECT_EQ(results[0].result, TransferOutcome::NoFinalAnswer);
    EXPECT_EQ(Messages(), std::vector<std::string>(transfer, SerialErrorText(gone)));
    EXPECT_EQ(view.panel2.back(), "发送1-屏1数据过程中错误，发送失败！");
  }
}

TEST_F(CoordinatorTest, ASerialLockChangesTheRecordOnce) {
  SerialScreen(2);
  Rec(0).SetMainAreaSent(1);
  Rec(0).SetLockedPage(0);
  card.dataLength = 6;  // [1, 0xC5, 2, 0xFF, page, 0xAA]
  std::string caption = kLockButtonCaption;
  SendLockCommand(ctx, 0, 3, caption);
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_EQ(results[0].result, TransferOutcome::Done);
  // The live record and the stored one both take the locked page 3 once the lock succeeds.
  EXPECT_EQ(Rec(0).LockedPage(), 3);
  EXPECT_EQ(Stored(0).LockedPage(), 3);
  EXPECT_EQ(view.lockCaptions, (std::vector<std::string>{"解锁"}));

  results.clear();
  caption = kUnlockButtonCaption;
  SendLockCommand(ctx, 0, 3, caption);
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_EQ(Stored(0).LockedPage(), 0);
  // Each lock command reports the lock button's next caption once.
  EXPECT_EQ(view.lockCaptions, (std::vector<std::string>{"解锁", "锁定"}));
}

TEST_F(CoordinatorTest, BeginTransferAbandonsARunningTransferAndDropsWhatItPosted) {
  SerialScreen(2);
  const Bytes file = PageFile(1, MainAreaCode(2), 40);
  WriteFile("Ping1.imf", file);
  card.dataLength = file.size();
  line.BlockWritesFrom(2);  // header and the first piece go out, then the line hangs
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_TRUE(line.WaitUntilBlocked(5000ms));
  EXPECT_TRUE(coordinator->IsTransferRunning());
  ASSERT_GT(ui.Pending(), 0u);  // its texts and progress wait for the UI thread

  // BeginTransfer ends the hung transfer at once; what it had already posted must then be dropped,
  // so no text, progress or result arrives afterwards.
  coordinator->BeginTransfer();
  EXPECT_FALSE(coordinator->IsTransferRunning());
  RunFor(50ms);
  EXPECT_TRUE(view.panel2.empty());
  EXPECT_EQ(view.progressPosition, 0u);
  EXPECT_TRUE(results.empty());
  // The closed window gave its controls back before they went off again.
  ASSERT_GE(view.controls.size(), 3u);
  EXPECT_EQ(view.controls[view.controls.size() - 2], ControlsOnClose(SendWindowClass::SendComm40PN));
  EXPECT_EQ(view.controls.back(), BeginTransferSteps());
}

TEST_F(CoordinatorTest, ALateResultOfAnEarlierTransferIsDropped) {
  SerialScreen(0);
  const Bytes file = PageFile(1, MainAreaCode(0), 2);
  WriteFile("Ping1.imf", file);
  card.dataLength = file.size();
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  // Its end is posted (200 ms after the final answer) but not yet handled
  // when the next transfer begins.
  std::this_thread::sleep_for(700ms);
  ASSERT_TRUE(results.empty());

  // Starting the second transfer makes the first's queued end stale, so exactly one result, the
  // second's, arrives.
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  RunFor(50ms);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, TransferOutcome::Done);
  EXPECT_FALSE(coordinator->IsTransferRunning());
}

TEST_F(CoordinatorTest, TcpExchangeOfModelsZeroToThree) {
  const Bytes file = PageFile(1, MainAreaCode(2), 3);
  WriteFile("Ping1.imf", file);
  NetworkScreen(2, 0);

  // Not connected: refused, and the sender says so.
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"请与1-屏1建立连接！"}));
  EXPECT_FALSE(coordinator->IsTransferRunning());

  // Builds the request the sender will make, to learn the handshake header length and reply the
  // card script must use.
  const auto request = MakeTransferRequest(SendOperation::MainArea, 0, Rec(0), false, file, 0);
  ASSERT_TRUE(request);
  TcpCard answering(HandshakeCardScript(request->Handshake().netHeader.size(), {1}, file.size(),
                                        {request->Handshake().expectedReply}));
  ConnectTo(answering.Port());
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  EXPECT_TRUE(coordinator->IsTransferRunning());
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_EQ(results[0].result, TransferOutcome::Done);
  EXPECT_EQ(results[0].cardAddress, 1);
  EXPECT_FALSE(coordinator->IsTransferRunning());
  EXPECT_TRUE(view.Shown("向1-屏1发送主区域数据成功！"));
  // The card must receive exactly the handshake header followed by the file.
  Bytes wire = request->Handshake().netHeader;
  wire.insert(wire.end(), file.begin(), file.end());
  EXPECT_EQ(answering.Received(), wire);
  EXPECT_EQ(Stored(0).MainAreaSent(), 1);

  // The card resets the connection instead of answering: the exchange ends
  // without its reply.
  results.clear();
  // The card takes the header and then resets the connection.
  TcpCard resetting({TcpCardStep::Receive(request->Handshake().netHeader.size()), TcpCardStep::Reset()});
  ConnectTo(resetting.Port());
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_EQ(results[0].result, TransferOutcome::NoFinalAnswer);
  EXPECT_FALSE(coordinator->IsTransferRunning());
  EXPECT_THAT(Messages(), ::testing::Contains("连接被重置！"));
}

TEST_F(CoordinatorTest, BeginTransferEndsAnExchangeStillAwaitingItsReply) {
  const Bytes file = PageFile(1, MainAreaCode(2), 3);
  WriteFile("Ping1.imf", file);
  NetworkScreen(2, 0);
  const auto request = MakeTransferRequest(SendOperation::MainArea, 0, Rec(0), false, file, 0);
  ASSERT_TRUE(request);
  TcpCard card({TcpCardStep::Receive(request->Handshake().netHeader.size()), TcpCardStep::Send({1}),
                TcpCardStep::Receive(file.size()), TcpCardStep::Pause(200ms),
                TcpCardStep::Send({request->Handshake().expectedReply})});
  ConnectTo(card.Port());
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  // Waits until the whole header and file have reached the card, while its reply is still held
  // back by the pause.
  ASSERT_TRUE(RunUntil(
      [&] { return card.Received().size() == request->Handshake().netHeader.size() + file.size(); }));
  EXPECT_TRUE(coordinator->IsTransferRunning());

  coordinator->BeginTransfer();
  // After being ended, the transfer must not report the reply that arrives 200 ms later.
  EXPECT_FALSE(coordinator->IsTransferRunning());
  // The card's late reply is still the link's to show, but the abandoned
  // transfer reports nothing.
  ASSERT_TRUE(RunUntil([&] { return view.Shown("向1-屏1发送主区域数据成功！"); }));
  RunFor(20ms);
  EXPECT_TRUE(results.empty());
}

TEST_F(CoordinatorTest, TcpLockOfModelTwoChangesTheRecordOnce) {
  NetworkScreen(2, 0);
  Rec(0).SetMainAreaSent(1);
  const Bytes frame = LockFrame(2, 1, 5);
  const auto request = MakeTransferRequest(SendOperation::LockUnlock, 0, Rec(0), false, frame, 0);
  ASSERT_TRUE(request);
  TcpCard card(HandshakeCardScript(request->Handshake().netHeader.size(), {1}, frame.size(),
                                   {request->Handshake().expectedReply}));
  ConnectTo(card.Port());
  std::string caption = kLockButtonCaption;
  SendLockCommand(ctx, 0, 5, caption);
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_EQ(results[0].result, TransferOutcome::Done);
  // As on the serial line, the record and the stored copy both take page 5.
  EXPECT_EQ(Rec(0).LockedPage(), 5);
  EXPECT_EQ(Stored(0).LockedPage(), 5);
  EXPECT_EQ(view.lockCaptions, (std::vector<std::string>{"解锁"}));
}

TEST_F(CoordinatorTest, ModelFourTransferOnLoopback) {
  struct Row {
    const char* what;
    Bytes reply;
    TransferOutcome outcome;
  };
  const Bytes file = PageFile(1, MainAreaCode(4), 3);
  WriteFile("Ping1.imf", file);
  for (const Row& row : {Row{"right address", LoopbackAddressReply(), TransferOutcome::Done},
                         Row{"another card's address", {10, 0, 0, 9}, TransferOutcome::NoFinalAnswer}}) {
    SCOPED_TRACE(row.what);
    results.clear();
    view = RecordingLinkView{};
    // The card expects six bytes beyond the file and then sends row.reply; only the loopback
    // address counts as done.
    TcpCard card(Model4CardScript(6 + file.size(), row.reply));
    NetworkScreen(4, card.Port());
    SendMainArea(ctx, WorkFiles::PingImf(1), 0);
    EXPECT_TRUE(coordinator->IsTransferRunning());
    EXPECT_EQ(view.controls.front(), BeginTransferSteps());

    // One transfer at a time: the clock set waits until this one has ended.
    Rec(0).SetMainAreaSent(1);
    // A second send is refused with the busy message while the first transfer runs.
    EXPECT_FALSE(SendClockSet(ctx, Rec(0), 0));
    EXPECT_THAT(Messages(), ::testing::Contains(std::string(SenderText::kLinkBusy)));
    prompter_.Clear();

    ASSERT_TRUE(RunUntil([&] { return Ended(); }));
    EXPECT_EQ(results[0].result, row.outcome);
    EXPECT_FALSE(coordinator->IsTransferRunning());
    EXPECT_EQ(view.controls.back(), NetEndSteps());
    EXPECT_FALSE(view.progressVisible);
    // Model 4 ends with its own wording, success or failure by outcome.
    EXPECT_EQ(view.panel2.back(), std::string("向1-屏1发送主区域数据") +
                                      (row.outcome == TransferOutcome::Done ? "成功。" : "失败。"));
    // The card receives the full frame in both rows, so the outcome rests on the reply alone.
    EXPECT_EQ(card.Received().size(), 6 + file.size());
  }
}

TEST_F(CoordinatorTest, ModelFourLockAndReAddressingChangeTheRecordOnce) {
  {
    TcpCard card(Model4CardScript(6 + 6, LoopbackAddressReply()));
    NetworkScreen(4, card.Port());
    Rec(0).SetMainAreaSent(1);
    Rec(0).SetLockedPage(0);
    std::string caption = kLockButtonCaption;
    SendLockCommand(ctx, 0, 7, caption);
    ASSERT_TRUE(RunUntil([&] { return Ended(); }));
    EXPECT_EQ(results[0].result, TransferOutcome::Done);
    EXPECT_EQ(Stored(0).LockedPage(), 7);
    EXPECT_EQ(view.lockCaptions, (std::vector<std::string>{"解锁"}));
  }
  // The card takes a new address: the record follows only while the
  // screen-parameter dialog is open.
  for (bool dialogOpen : {false, true}) {
    SCOPED_TRACE(dialogOpen);
    results.clear();
    view.presetDialogOpen = dialogOpen;
    const Bytes frame{1, 0xD6, 6, 127, 0, 0, 1, 0x39, 0x30, 0xAA};  // 127.0.0.1:12345
    TcpCard card(Model4CardScript(6 + frame.size(), LoopbackAddressReply()));
    NetworkScreen(4, 0);
    // The transfer goes to the old port, where the card listens, while the frame names the new
    // port 12345.
    Rec(0).SetOldPort(card.Port());
    Rec(0).SetIPAddress("127.0.0.1");
    TransferRequest request;
    request.screenIndex = 0;
    request.screen = Rec(0);
    request.params = Model4Params{};
    request.frame = frame;
    request.caption = "网络参数";
    request.notify = ctx.notify;
    // Clears any earlier transfer so the hand-built request can start directly.
    coordinator->BeginTransfer();
    ASSERT_TRUE(coordinator->Start(request).Started());
    ASSERT_TRUE(RunUntil([&] { return Ended(); }));
    EXPECT_EQ(results[0].result, TransferOutcome::Done);
    // The card's new port reaches the record only with the dialog open, though the new address is
    // reported both times.
    EXPECT_EQ(Rec(0).Port(), dialogOpen ? 12345 : 0);
    if (dialogOpen) {
      EXPECT_EQ(Stored(0).Port(), 12345);
    }
  }
  EXPECT_EQ(view.newAddresses, (std::vector<std::string>{"127.0.0.1:12345", "127.0.0.1:12345"}));
}

}  // namespace

// Steps a virtual clock past the reply wait.
TEST_F(CoordinatorTest, AnUnansweredExchangeStopsHoldingUpOtherSendsAfterItsWait) {
  // A card that takes the frame and never replies.
  VirtualClock clock;
  OnVirtualClock(clock);

  const Bytes file = PageFile(1, MainAreaCode(2), 3);
  WriteFile("Ping1.imf", file);
  NetworkScreen(2, 0);
  const auto request = MakeTransferRequest(SendOperation::MainArea, 0, Rec(0), false, file, 0);
  ASSERT_TRUE(request);
  TcpCard silent({TcpCardStep::Receive(request->Handshake().netHeader.size()), TcpCardStep::Send({1}),
                  TcpCardStep::Receive(file.size()), TcpCardStep::Pause(5s)});
  ConnectTo(silent.Port());
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_TRUE(RunUntil(
      [&] { return silent.Received().size() == request->Handshake().netHeader.size() + file.size(); }));
  // At 9999 ms after the frame, a tick leaves the exchange running with nothing shown.
  clock.Advance(9999ms);
  coordinator->Link().Timer6Timer();
  EXPECT_TRUE(coordinator->IsTransferRunning());
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(view.Shown("1-屏1没有应答，请重试！"));
  clock.Advance(1ms);
  // One more millisecond frees the link without a tick.
  EXPECT_FALSE(coordinator->IsTransferRunning());
  // The next tick tells the user, with the serial windows' words, and the
  // transfer ends as a failure, which gives the send controls back.
  coordinator->Link().Timer6Timer();
  EXPECT_TRUE(view.Shown("1-屏1没有应答，请重试！"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, TransferOutcome::NoFinalAnswer);
  // A third tick must not report the same exchange again.
  coordinator->Link().Timer6Timer();
  EXPECT_EQ(results.size(), 1u) << "told once";
}

// The stale exchange is reported by the next send itself, with no tick in between.
TEST_F(CoordinatorTest, AnUnansweredExchangeIsToldWhenTheNextSendStartsBeforeATick) {
  VirtualClock clock;
  OnVirtualClock(clock);
  NetworkScreen(2, 0);
  // The card takes two bytes and never answers.
  TcpCard silent({TcpCardStep::Receive(2), TcpCardStep::Pause(5s)});
  ConnectTo(silent.Port());
  SendClockSet(ctx, Rec(0), 0);
  ASSERT_TRUE(coordinator->IsTransferRunning());
  clock.Advance(10s);
  SendClockSet(ctx, Rec(0), 0);
  EXPECT_TRUE(view.Shown("1-屏1没有应答，请重试！"));
  EXPECT_EQ(results.size(), 1u);
}

// Two screens behind one address, told apart by their ports: a connection
// to one never carries a send for the other.
TEST_F(CoordinatorTest, TheConnectionBelongsToAnAddressAndAPort) {
  // Two cards behind one address answer different handshake bytes, so a send can be told apart by
  // the card it reaches.
  TcpCard cardA(HandshakeCardScript(2, {1}, 0, {}));
  TcpCard cardB(HandshakeCardScript(2, {2}, 0, {}));
  NetworkScreen(2, 0);
  Configure(1, 2, kCommNetwork);
  Rec(1).SetIPAddress(Rec(0).IPAddress());
  Rec(1).SetPort(cardB.Port());
  Rec(1).SetAutoTimeCheck("12:00");
  doc.LastScreenIndex = 1;
  ConnectTo(cardA.Port());
  // A connection to card A does not count as reaching screen 2, which shares its address but has
  // another port.
  EXPECT_FALSE(coordinator->NetLinkReaches(Rec(1)));

  // With screen 2 current, the link's tick asks for a connection to it.
  doc.CurrentScreenIndex = 1;
  coordinator->Link().Timer6Timer();
  EXPECT_EQ(view.panel1, "请与2-" + GbkToUtf8(Rec(1).Name()) + "建立连接！");

  AutoClockSet timer;
  // Screen 2 is due at 12:00; its clock set must not go out over screen 1's connection, and no
  // transfer may start.
  timer.Tick(ctx, "12:00");
  RunFor(100ms);
  EXPECT_TRUE(cardA.Received().empty()) << "screen 2's clock set went to screen 1's card";
  EXPECT_FALSE(coordinator->IsTransferRunning());
}

// A model-4 glyph request is refused while no glyph source is set, and nothing starts.
TEST_F(CoordinatorTest, AGlyphDownloadWithoutItsCellsIsRefused) {
  NetworkScreen(4, 0);
  TransferRequest request;
  request.screenIndex = 0;
  request.screen = Rec(0);
  request.params = Model4Params{.glyph = true};
  request.frame = Bytes{1, 0xD5, 0x2A, 0xAA};
  const StartOutcome out = coordinator->Start(request);
  EXPECT_EQ(out.refusal, StartRefusal::NoGlyphCells);
  EXPECT_FALSE(coordinator->IsTransferRunning());

  // A source that yields fewer than the 42 cells is no better.
  coordinator->SetGlyphSource([] {
    GlyphDownload d;
    // 41 cells, one short of the 42 the glyph download needs.
    d.cells.assign(41, Bytes{12, 16});
    return d;
  });
  EXPECT_EQ(coordinator->Start(request).refusal, StartRefusal::NoGlyphCells);
  EXPECT_FALSE(coordinator->IsTransferRunning());
}
