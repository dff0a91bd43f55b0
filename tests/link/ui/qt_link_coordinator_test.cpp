// The coordinator as the program builds it: transport events reach the UI
// thread as queued Qt calls, and the TCP link runs on socket notifiers.
#include "link/ui/qt_link_coordinator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <thread>

#include "editor/work_files.h"
#include "link/area_senders.h"
#include "link/transport_table.h"
#include "support/test_frames.h"
#include "support/ui/process_until.h"
#include "tests/link/fake_coordinator.h"
#include "tests/link/ui/recording_link_view.h"
#include "tests/sim/serial_sim_line.h"
#include "tests/sim/tcp_card.h"

namespace {

using namespace std::chrono_literals;

// Fixture for the coordinator tests. Each test first configures its screen and ports, then calls
// Build, because the coordinator is made with those ports. After that, every transfer result is
// collected in results.
class QtLinkCoordinatorTest : public SenderTest {
 protected:
  void SetUp() override {
    SenderTest::SetUp();
    // Each result is recorded together with whether it was reported on the fixture's own thread,
    // which is the thread that ProcessUntil drives. The flag keeps only the last call's answer.
    ctx.notify = [this](const TransferResult& r) {
      results.push_back(r);
      notifiedOnUiThread = std::this_thread::get_id() == uiThread;
    };
  }
  void Build(LinkPorts ports = {}) {
    // view, doc, folder_ and prompter_ are given to the coordinator. ctx.link then points into the
    // adapter, so ctx must not be used after the adapter is reset.
    adapter = std::make_unique<QtLinkCoordinator>(view, doc, folder_, prompter_, std::move(ports));
    ctx.link = &adapter->Coordinator();
  }
  void TearDown() override {
    // The coordinator is destroyed before the base tear-down, so its workers and notifiers stop
    // while the objects it was built with still exist.
    adapter.reset();
    SenderTest::TearDown();
  }

  RecordingLinkView view;
  std::unique_ptr<QtLinkCoordinator> adapter;
  std::vector<TransferResult> results;
  const std::thread::id uiThread = std::this_thread::get_id();
  bool notifiedOnUiThread = false;
};

TEST_F(QtLinkCoordinatorTest, SerialEventsArriveAsQueuedCalls) {
  const Bytes file = PageFile(1, MainAreaCode(2), 2);
  WriteFile("Ping1.imf", file);
  Configure(0, 2, kCommRS232);
  Rec(0).SetHasMainArea(1);
  ScriptedCard card = ScriptedCard::Single(6, file.size());
  // The scripted card answers both the header and the final block at once with {1}, so the
  // transfer ends as Done.
  card.headerAnswer = {{0ms, {1}}};
  card.finalAnswer = {{0ms, {1}}};
  SimSerialLine line{nullptr, &card};
  LinkPorts ports;
  ports.serialPorts = SimOpener(line);
  Build(std::move(ports));

  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  // The send has returned but the transfer is still running. The result can only come through
  // queued calls run by the event loop, not by a direct call.
  ASSERT_TRUE(adapter->Coordinator().IsTransferRunning());
  ASSERT_TRUE(ProcessUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results[0].result, TransferOutcome::Done);
  EXPECT_TRUE(notifiedOnUiThread);
  EXPECT_TRUE(view.Shown("向1-屏1发送主区域数据成功！"));
  EXPECT_FALSE(adapter->Coordinator().IsTransferRunning());
}

TEST_F(QtLinkCoordinatorTest, TcpExchangeRunsOnTheSocketNotifiers) {
  const Bytes file = PageFile(1, MainAreaCode(2), 2);
  WriteFile("Ping1.imf", file);
  Configure(0, 2, kCommNetwork);
  Rec(0).SetHasMainArea(1);
  const auto request = MakeTransferRequest(SendOperation::MainArea, 0, Rec(0), false, file, 0);
  ASSERT_TRUE(request);
  TcpCard card(HandshakeCardScript(request->Handshake().netHeader.size(), {1}, file.size(),
                                   {request->Handshake().expectedReply}));
  Rec(0).SetPort(card.Port());
  Build();
  adapter->Coordinator().ConnectScreen(Rec(0));
  // The connection must complete on the socket notifiers, through the event loop, before anything
  // is sent.
  ASSERT_TRUE(ProcessUntil([&] { return adapter->Coordinator().NetLinkReaches(Rec(0)); }));
  // Calling Timer6Timer directly puts the connection text into panel1 without waiting for the
  // timer to fire.
  adapter->Link().Timer6Timer();
  EXPECT_EQ(view.panel1, "已与IP:127.0.0.1(1-屏1)建立连接！");

  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_TRUE(ProcessUntil([&] { return !results.empty(); }));
  EXPECT_EQ(results[0].result, TransferOutcome::Done);
  EXPECT_TRUE(view.Shown("向1-屏1发送主区域数据成功！"));
}

TEST_F(QtLinkCoordinatorTest, ClosingWhileAModelFourThreadRunsStopsItAndReportsNothing) {
  const Bytes file = PageFile(1, MainAreaCode(4), 2);
  WriteFile("Ping1.imf", file);
  // The first argument, 6 + file.size(), is the byte count WaitReceived waits for, so once it
  // returns the whole upload has reached the card.
  TcpCard card(Model4CardScript(6 + file.size(), {}));  // takes everything, never answers
  Configure(0, 4, kCommNetwork);
  Rec(0).SetHasMainArea(1);
  Rec(0).SetPort(card.Port());
  LinkPorts ports;
  // A short head pause lets the upload reach the card quickly.
  ports.netTiming.headPause = 10ms;
  Build(std::move(ports));
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_TRUE(card.WaitReceived(6 + file.size(), 5000ms));
  // The thread now waits up to 6 s for the reply; closing must not.
  QElapsedTimer timer;
  timer.start();
  // Closing must stop the waiting worker well within the 3000 ms limit, far below the 6 s reply
  // wait.
  adapter.reset();
  EXPECT_LT(timer.elapsed(), 3000);
  // Any call the worker queued before it stopped is delivered here. An empty results list shows
  // that nothing was reported after closing.
  QCoreApplication::processEvents();
  EXPECT_TRUE(results.empty());
}

}  // namespace
