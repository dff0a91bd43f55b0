// Model-4 transfers: what goes out when (on a virtual clock, through a
// recording stream), how the reply is judged, what the UI thread is handed,
// and the same over real sockets to loopback cards.
#include "link/net_send_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "link/glyph_send_thread.h"
#include "link/net_controls.h"
#include "platform/gbk.h"
#include "sim/tcp_card.h"
#include "support/temp_program_folder.h"
#include "support/test_frames.h"

using namespace std::chrono_literals;

namespace {

// The far end of the recording streams: what each send carried and when,
// and the answers to give.
struct FakeCard {
  // Bound to the fixture's virtual clock, so each recorded send time is the clock's reading at
  // that moment and the gaps between sends can be checked exactly.
  explicit FakeCard(Clock& c) : clock(c) {}
  struct Sent {
    Clock::TimePoint time;
    Bytes bytes;
  };
  Clock& clock;
  std::mutex mutex;
  std::vector<Sent> sends;
  SocketErrorKind createError = SocketErrorKind::None;
  SocketErrorKind connectError = SocketErrorKind::None;
  // Compared with the count of sends already recorded, so the failing send is itself never
  // recorded, and -1 never matches.
  int failSendAt = -1;  // index of the send that fails
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  // Each Receive takes one piece; once the deque is empty every further Receive reports the end of
  // the stream, so an empty deque stands for a card that never answers.
  std::deque<Bytes> replyPieces;  // one per Receive; then the end of the stream
  // Counts Receive calls, so tests can check whether the thread waited for a reply at all.
  int receives = 0;
  // Called while the card's mutex is held, so it must not take that mutex itself; a callback that
  // locked it would deadlock, since std::mutex is not recursive.
  std::function<void(std::size_t)> onSend;  // after each send, with its index

  // Locks because the sending thread may still be appending; callers that read `sends` directly do
  // so only after WaitAll.
  std::vector<std::size_t> Sizes() {
    std::lock_guard lock(mutex);
    std::vector<std::size_t> s;
    for (const Sent& x : sends) s.push_back(x.bytes.size());
    return s;
  }
};

class RecordingStream final : public NetStream {
 public:
  explicit RecordingStream(FakeCard& card) : card_(card) {}
  // Returns the configured error kind; with the default None the socket counts as created.
  SocketError Create() override { return {card_.createError, {}}; }
  SocketError Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds,
                      std::stop_token) override {
    std::lock_guard lock(card_.mutex);
    card_.address = address;
    card_.port = port;
    return {card_.connectError, {}};
  }
  // Each successful send is stamped with the clock's current time, and the stamps are used for the
  // pause checks in the tests.
  SocketError Send(std::span<const std::uint8_t> data, std::stop_token) override {
    std::lock_guard lock(card_.mutex);
    if (static_cast<int>(card_.sends.size()) == card_.failSendAt) return {SocketErrorKind::Reset, {}};
    card_.sends.push_back({card_.clock.Now(), Bytes(data.begin(), data.end())});
    if (card_.onSend) card_.onSend(card_.sends.size() - 1);
    return {};
  }
  TcpSocket::ReadResult Receive(std::span<std::uint8_t> into, std::chrono::milliseconds,
                                std::stop_token) override {
    std::lock_guard lock(card_.mutex);
    ++card_.receives;
    if (card_.replyPieces.empty()) return {0, true, {}};
    const Bytes piece = card_.replyPieces.front();
    card_.replyPieces.pop_front();
    // A piece longer than the thread's buffer is cut to the buffer, and the rest of it is dropped
    // rather than kept for the next read.
    const std::size_t n = std::min(piece.size(), into.size());
    std::copy_n(piece.begin(), n, into.begin());
    return {n, false, {}};
  }
  void Close() override {}

 private:
  FakeCard& card_;
};

// What the threads hand to the UI thread, with the clock's time.
struct EventLog {
  explicit EventLog(Clock& c) : clock(c) {}
  Clock& clock;
  std::mutex mutex;
  std::vector<std::pair<Clock::TimePoint, NetSendEvent>> events;

  // Each event is stamped with the clock's time when it arrives, which lets EndTime be compared
  // with the last send.
  NetSendSink Sink() {
    return [this](NetSendEvent e) {
      std::lock_guard lock(mutex);
      events.emplace_back(clock.Now(), std::move(e));
    };
  }
  // An id of 0 collects the status texts of every transfer; any other id keeps only that
  // transfer's texts, as when two transfers run at once.
  std::vector<std::string> Texts(std::uint64_t id = 0) {
    std::lock_guard lock(mutex);
    std::vector<std::string> t;
    for (const auto& [time, e] : events)
      if (const auto* s = std::get_if<NetStatusText>(&e.body); s && (id == 0 || e.transferId == id))
        t.push_back(s->text);
    return t;
  }
  template <class T>
  std::vector<T> All() {
    std::lock_guard lock(mutex);
    std::vector<T> out;
    for (const auto& [time, e] : events)
      if (const auto* x = std::get_if<T>(&e.body)) out.push_back(*x);
    return out;
  }
  // Returns the time of the first NetTransferEnded event, or nothing if the thread ended without
  // handing one on.
  std::optional<Clock::TimePoint> EndTime() {
    std::lock_guard lock(mutex);
    for (const auto& [time, e] : events)
      if (std::holds_alternative<NetTransferEnded>(e.body)) return time;
    return std::nullopt;
  }
};

// Builds a network screen with model 4, old port 1026 beside port 1025, and a GBK-encoded name;
// the expected status texts show that name as "1-东门".
TScreenRecord Model4Screen(const char* ip) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(4);
  r.SetName(Utf8ToGbk("东门"));
  r.SetCommType(kCommNetwork);
  r.SetIPAddress(ip);
  r.SetPort(1025);
  r.SetOldPort(1026);
  return r;
}

// A main-area frame of `pages` pages whose rest after the head is `rest`
// bytes long.
Bytes MainAreaFrame(std::uint8_t pages, std::size_t rest) {
  // For pages 3 and rest 2921 the frame is 5 + 12 + 2921 = 2938 bytes, and its head is the first
  // 17 of them.
  return TestFrame(5 + 4u * pages + rest, {1, 0xD1, 0x00, 0x02, pages});
}

const Bytes kClockSet{1, 0xCD, 0x07, 0x10, 0x09, 0x08, 0x05, 0x03, 0x01, 0x07, 0xAA};

}  // namespace

class NetSendThreadTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    doc.ScreenTable[0] = Model4Screen("127.0.0.1");
    doc.ScreenTable[1] = Model4Screen("127.0.0.2");
    doc.LastScreenIndex = 1;
    SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
    // Every Run consumes the pieces, so tests that run more than one transfer refill them before
    // each further run.
    card_.replyPieces = {LoopbackAddressReply()};
  }

  // Screen defaults to 0 and intro to 8, and the transfer's name "主区域数据" shows up in the status
  // texts.
  NetSendJob Job(Bytes packet, int delayMs = 50, std::uint8_t intro = 8, int screen = 0) {
    return NetSendJobFor(screen, doc.ScreenTable[static_cast<std::size_t>(screen)], std::move(packet),
                         "主区域数据", delayMs, intro);
  }

  // Runs one transfer to its end on the recording stream.
  void Run(NetSendJob job) {
    // The factory hands each transfer a new RecordingStream, but all of them share card_, so sends
    // and replies from every run end up in one place.
    NetSender sender(clock_, log_.Sink(), [this] { return std::make_unique<RecordingStream>(card_); });
    start_ = clock_.Now();
    sender.StartNetSend(std::move(job));
    // After WaitAll returns no thread touches card_ or log_, so the tests may read them without
    // locking.
    sender.WaitAll();
  }

  Clock::Duration At(std::size_t send) {
    std::lock_guard lock(card_.mutex);
    // Subtracting two At values cancels start_, so only the gaps between sends matter.
    return card_.sends.at(send).time - start_;
  }

  ScreenDocument doc;
  VirtualClock clock_;
  FakeCard card_{clock_};
  EventLog log_{clock_};
  Clock::TimePoint start_;
};

TEST_F(NetSendThreadTest, AreaDataHeadGoesFirstAndTheRestInChunks) {
  struct Row {
    std::uint8_t pages;
    std::size_t head;
    std::size_t rest;
    std::vector<std::size_t> chunks;
  };
  // For 3 pages the head is 5 + 4 * 3 = 17 bytes and the rest of 2921 goes as 1460, 1460 and 1; a
  // rest of exactly 1460 needs one chunk, and 1461 leaves a 1-byte chunk.
  const std::vector<Row> rows = {
      {3, 17, 2921, {1460, 1460, 1}},
      {1, 9, 1460, {1460}},
      {1, 9, 1461, {1460, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rest);
    card_.sends.clear();
    card_.replyPieces = {LoopbackAddressReply()};
    const Bytes frame = MainAreaFrame(row.pages, row.rest);
    Run(Job(frame, 50, row.pages));
    // The first send is always the 6-byte intro: a leading 1, the frame's first four bytes and the
    // job's intro value, which is the page count here.
    std::vector<std::size_t> expected = {6, row.head};
    expected.insert(expected.end(), row.chunks.begin(), row.chunks.end());
    EXPECT_EQ(card_.Sizes(), expected);
    EXPECT_EQ(card_.sends[0].bytes, (Bytes{1, 1, 0xD1, 0x00, 0x02, row.pages}));
    // The head 1000 ms after the intro, each chunk 50 ms after the send
    // before it.
    EXPECT_EQ(At(1) - At(0), 1000ms);
    for (std::size_t i = 2; i < expected.size(); ++i) EXPECT_EQ(At(i) - At(i - 1), 50ms);
    // Joining every send after the intro must rebuild the frame byte for byte, so the split may
    // neither drop nor repeat bytes.
    Bytes joined;
    for (std::size_t i = 1; i < card_.sends.size(); ++i)
      joined.insert(joined.end(), card_.sends[i].bytes.begin(), card_.sends[i].bytes.end());
    EXPECT_EQ(joined, frame);
  }
}

TEST_F(NetSendThreadTest, AClockSetHasNoHeadAndANegativeDelayIsTheDefault) {
  // A negative delay falls back to kDefaultIPDelay, and this frame goes as a single send after the
  // intro because it has no head to split off.
  Run(Job(kClockSet, -1));
  ASSERT_EQ(card_.Sizes(), (std::vector<std::size_t>{6, kClockSet.size()}));
  EXPECT_EQ(card_.sends[0].bytes, (Bytes{1, 1, 0xCD, 0x07, 0x10, 8}));
  EXPECT_EQ(card_.sends[1].bytes, kClockSet);
  EXPECT_EQ(At(1) - At(0), Clock::Duration(kDefaultIPDelay));
}

TEST_F(NetSendThreadTest, TextsProgressAndTheEndStep) {
  const Bytes frame = MainAreaFrame(1, 3000);
  Run(Job(frame));
  EXPECT_EQ(log_.Texts(),
            (std::vector<std::string>{"创建Socket套接字成功.", "连接主机 127.0.0.1 成功.",
                                      "正在向1-东门发送主区域数据......", "向1-东门发送主区域数据成功。"}));
  // Progress counts only the rest after the head: max is 3000, the last visible position reaches
  // it, and a final event hides the bar.
  const auto progress = log_.All<NetProgress>();
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front().max, 3000u);
  EXPECT_EQ(progress[progress.size() - 2].position, 3000u);
  EXPECT_FALSE(progress.back().visible);
  // The controls come back 2000 ms after the last send (the reply was there).
  ASSERT_TRUE(log_.EndTime());
  EXPECT_EQ(*log_.EndTime() - card_.sends.back().time, 2000ms);
  ASSERT_EQ(log_.All<NetTransferEnded>().size(), 1u);
  EXPECT_TRUE(log_.All<NetTransferEnded>()[0].succeeded);

  // The end steps rerun the main send rule and enable the toolbar and the preset button, but leave
  // the lock, temperature and timed-power controls alone.
  const ControlSteps end = NetEndSteps();
  EXPECT_EQ(end.front(), ControlStep::Run(SendRule::Main));
  EXPECT_NE(std::find(end.begin(), end.end(), ControlStep::Enable("ToolBar1")), end.end());
  EXPECT_NE(std::find(end.begin(), end.end(), ControlStep::Enable(kPresetSendButton)), end.end());
  for (const ControlStep& s : end) {
    EXPECT_NE(s.control, "Btn_LockDivide");
    EXPECT_NE(s.control, "BlBtn_Temperature");
    EXPECT_NE(s.control, kTimedPowerSendButton);
    EXPECT_NE(s, ControlStep::Run(SendRule::Temperature));
  }
}

TEST_F(NetSendThreadTest, TheReplyMustCarryTheCardsAddress) {
  struct Row {
    const char* what;
    const char* screenAddress;
    std::deque<Bytes> pieces;
    bool succeeds;
  };
  // The reply is checked against the stored address with surrounding blanks ignored, and it may
  // arrive over several reads; extra bytes after the first four do not fail it, while a wrong,
  // short or missing reply does, and so does a stored address written with leading zeros.
  const std::vector<Row> rows = {
      {"right", "127.0.0.1", {{127, 0, 0, 1}}, true},
      {"right, with blanks around the stored address", " 127.0.0.1", {{127, 0, 0, 1}}, true},
      {"longer than four bytes", "127.0.0.1", {{127, 0, 0, 1, 9, 9}}, true},
      {"split over two reads", "127.0.0.1", {{127, 0}, {0, 1}}, true},
      {"wrong", "127.0.0.1", {{127, 0, 0, 2}}, false},
      {"none", "127.0.0.1", {}, false},
      {"none, for a screen stored as 0.0.0.0", "0.0.0.0", {}, false},
      {"short, for a screen stored as 0.0.0.0", "0.0.0.0", {{0, 0}}, false},
      {"leading zeros never match", "127.000.000.001", {{127, 0, 0, 1}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Cleared directly, without the mutex, because no thread is running between iterations.
    log_.events.clear();
    card_.replyPieces = row.pieces;
    doc.ScreenTable[0].SetIPAddress(row.screenAddress);
    Run(Job(kClockSet));
    const std::string text = std::string("向1-东门发送主区域数据") + (row.succeeds ? "成功。" : "失败。");
    ASSERT_FALSE(log_.Texts().empty());
    EXPECT_EQ(log_.Texts().back(), text);
    ASSERT_EQ(log_.All<NetTransferEnded>().size(), 1u);
    EXPECT_EQ(log_.All<NetTransferEnded>()[0].succeeded, row.succeeds);
  }
}

TEST_F(NetSendThreadTest, FailuresBeforeTheReply) {
  struct Row {
    const char* what;
    SocketErrorKind createError, connectError;
    int failSendAt;
    std::string text;
    std::size_t sends;
  };
  // For a rest of 4000 the sends are the intro, the 9-byte head and chunks of 1460, 1460 and 1080;
  // with failSendAt 3 the second chunk fails and three sends are recorded.
  const std::vector<Row> rows = {
      {"no socket", SocketErrorKind::Io, SocketErrorKind::None, -1, "创建Socket套接字失败.", 0},
      {"no connection", SocketErrorKind::None, SocketErrorKind::Refused, -1, "连接主机 127.0.0.1 失败.", 0},
      {"the intro fails", SocketErrorKind::None, SocketErrorKind::None, 0, "向1-东门发送主区域数据失败。", 0},
      {"a chunk fails", SocketErrorKind::None, SocketErrorKind::None, 3, "向1-东门发送主区域数据失败。", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    log_.events.clear();
    card_.sends.clear();
    card_.receives = 0;
    card_.createError = row.createError;
    card_.connectError = row.connectError;
    card_.failSendAt = row.failSendAt;
    Run(Job(MainAreaFrame(1, 4000)));
    EXPECT_EQ(log_.Texts().back(), row.text);
    EXPECT_EQ(card_.sends.size(), row.sends);
    // Every row fails before the reply, so no row may reach Receive.
    EXPECT_EQ(card_.receives, 0) << "no reply is awaited";
    ASSERT_EQ(log_.All<NetTransferEnded>().size(), 1u);
    EXPECT_FALSE(log_.All<NetTransferEnded>()[0].succeeded);
  }
}

TEST_F(NetSendThreadTest, ReAddressingGoesToTheOldPortAndStoresWhatTheFrameCarried) {
  // New address 192.168.1.20, new port 1030, screen 1.
  const Bytes frame{0x01, 0xD6, 0x06, 0xC0, 0xA8, 0x01, 0x14, 0x06, 0x04, 0xAA};
  // The event still names screen 0, the transfer's own screen, and not whichever screen is
  // selected when the card answers.
  doc.CurrentScreenIndex = 1;  // another screen selected by the time the card answers
  Run(NetSendJobFor(0, doc.ScreenTable[0], frame, "重新IP配置请求命令", 50, 6));
  // Re-addressing connects on the old port, 1026, not on the screen's port.
  EXPECT_EQ(card_.port, 1026);
  EXPECT_EQ(card_.address, 0x7F000001u);
  EXPECT_EQ(card_.sends[0].bytes, (Bytes{1, 1, 0xD6, 0x06, 0xC0, 6}));
  const auto moved = log_.All<NetReAddressed>();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].screenIndex, 0);
  EXPECT_EQ(moved[0].ipAddress, "192.168.1.20");
  EXPECT_EQ(moved[0].port, 1030);

  // Applying the event updates both the in-memory table and the saved setup, and only for the
  // screen the event names.
  ApplyNetRecordEvent(folder_, doc, moved[0]);
  EXPECT_EQ(doc.ScreenTable[0].IPAddress(), "192.168.1.20");
  EXPECT_EQ(doc.ScreenTable[0].Port(), 1030);
  EXPECT_EQ(doc.ScreenTable[1].IPAddress(), "127.0.0.2");
  TScreenTable stored{};
  std::int32_t last = 0, current = 0;
  LoadScreenSetup(folder_, last, current, stored);
  EXPECT_EQ(stored[0].IPAddress(), "192.168.1.20");
  EXPECT_EQ(stored[0].Port(), 1030);
}

TEST_F(NetSendThreadTest, ALockOfModelFourIsHandedOnWithItsPage) {
  Run(Job(Bytes{1, 0xC5, 0x02, 0xFF, 4, 0xAA}, 50, 1));
  ASSERT_EQ(log_.All<NetLockChanged>().size(), 1u);
  const NetLockChanged lock = log_.All<NetLockChanged>()[0];
  EXPECT_TRUE(lock.locked);
  EXPECT_EQ(lock.lockedPage, 4);
  ApplyNetRecordEvent(folder_, doc, lock);
  EXPECT_EQ(doc.ScreenTable[0].LockedPage(), 4);

  log_.events.clear();
  card_.replyPieces = {LoopbackAddressReply()};
  // Unlocking reports page 0 even though the frame carries no page.
  Run(Job(Bytes{1, 0xC5, 0x02, 0x00, 0x00, 0xAA}, 50, 1));
  EXPECT_FALSE(log_.All<NetLockChanged>().at(0).locked);
  EXPECT_EQ(log_.All<NetLockChanged>().at(0).lockedPage, 0);
  // A failed transfer changes no record.
  log_.events.clear();
  // With no reply the transfer fails, and a failed transfer hands on no lock change.
  card_.replyPieces.clear();
  Run(Job(Bytes{1, 0xC5, 0x02, 0xFF, 4, 0xAA}, 50, 1));
  EXPECT_TRUE(log_.All<NetLockChanged>().empty());
}

// The same threads over real sockets to cards on 127.0.0.1.
class NetSendLoopbackTest : public NetSendThreadTest {
 protected:
  NetSendJob LoopbackJob(Bytes packet, std::uint16_t port, int timeoutMs = 3000) {
    // A delay of 0 keeps the loopback runs short; the port is replaced with the test card's port,
    // since the screen's 1025 is not listening.
    NetSendJob job = Job(std::move(packet), 0);
    job.port = port;
    job.timeoutMs = timeoutMs;
    return job;
  }
  NetSendTiming timing_{.connectTimeout = 2000ms};
};

TEST_F(NetSendLoopbackTest, RepliesFromARealCard) {
  const Bytes frame = MainAreaFrame(2, 5000);
  struct Row {
    const char* what;
    TcpCardScript script;
    int timeoutMs;
    bool succeeds;
  };
  // The card script must receive the 6-byte intro plus the whole frame before it answers.
  const std::size_t total = 6 + frame.size();
  const std::vector<Row> rows = {
      {"right", Model4CardScript(total, LoopbackAddressReply()), 3000, true},
      {"split over two writes", Model4CardScript(total, LoopbackAddressReply(), 30ms), 3000, true},
      {"wrong address", Model4CardScript(total, {10, 0, 0, 1}), 3000, false},
      {"silence", Model4CardScript(total, {}), 200, false},
      {"short, then closed",
       {TcpCardStep::Receive(total), TcpCardStep::Send({127, 0}), TcpCardStep::Close()},
       3000,
       false},
      {"reset", {TcpCardStep::Receive(total), TcpCardStep::Reset()}, 3000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    log_.events.clear();
    // Each row has its own card; the sender is destroyed inside the inner block before the
    // received bytes are read.
    TcpCard card(row.script);
    {
      NetSender sender(clock_, log_.Sink(), TcpNetStreams(), timing_);
      sender.StartNetSend(LoopbackJob(frame, card.Port(), row.timeoutMs));
      sender.WaitAll();
    }
    // The default intro value is 8, since LoopbackJob does not set one.
    Bytes expected{1, 1, 0xD1, 0x00, 0x02, 8};
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(card.Received(), expected);
    EXPECT_EQ(log_.Texts().back(),
              std::string("向1-东门发送主区域数据") + (row.succeeds ? "成功。" : "失败。"));
  }
}

TEST_F(NetSendLoopbackTest, ARefusedConnectionSendsNothing) {
  // Gives a port where connecting is refused; the texts stop after the connect failure, and no
  // send is made.
  RefusedPort refused;
  {
    NetSender sender(clock_, log_.Sink(), TcpNetStreams(), timing_);
    sender.StartNetSend(LoopbackJob(kClockSet, refused.Port()));
    sender.WaitAll();
  }
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{"创建Socket套接字成功.", "连接主机 127.0.0.1 失败."}));
  EXPECT_EQ(log_.All<NetTransferEnded>().size(), 1u);
}

TEST_F(NetSendLoopbackTest, TwoTransfersKeepTheirOwnState) {
  // The first card answers 100 ms late, so the two transfers overlap.
  TcpCard first(Model4CardScript(6 + kClockSet.size(), LoopbackAddressReply(), 100ms));
  const Bytes lock{2, 0xC5, 0x02, 0xFF, 3, 0xAA};
  doc.ScreenTable[1].SetIPAddress("127.0.0.1");
  TcpCard second(Model4CardScript(6 + lock.size(), LoopbackAddressReply()));
  std::uint64_t a = 0, b = 0;
  {
    NetSender sender(clock_, log_.Sink(), TcpNetStreams(), timing_);
    a = sender.StartNetSend(LoopbackJob(kClockSet, first.Port()));
    NetSendJob other = NetSendJobFor(1, doc.ScreenTable[1], lock, "锁、解屏命令", 0, 1, 3000);
    other.port = second.Port();
    b = sender.StartNetSend(other);
    sender.WaitAll();
  }
  EXPECT_NE(a, b);
  EXPECT_EQ(first.Received().size(), 6 + kClockSet.size());
  // The intro for the lock frame carries 2 in its first two bytes and intro value 1, followed by
  // the frame itself.
  EXPECT_EQ(second.Received(), (Bytes{2, 2, 0xC5, 0x02, 0xFF, 1, 2, 0xC5, 0x02, 0xFF, 3, 0xAA}));
  EXPECT_EQ(log_.Texts(a).back(), "向1-东门发送主区域数据成功。");
  EXPECT_EQ(log_.Texts(b).back(), "向2-东门发送锁、解屏命令成功。");
  // Only the lock transfer hands on a lock change, and it names screen 1, not the clock-set
  // transfer's screen 0.
  const auto locks = log_.All<NetLockChanged>();
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].screenIndex, 1);
}

TEST_F(NetSendLoopbackTest, ClosingStopsAWaitingThreadWithNoFurtherEvents) {
  TcpCard card(Model4CardScript(6 + kClockSet.size(), {}));
  {
    // Uses the system clock because the thread really waits on a socket here; the 600000 ms
    // timeout means only the sender's destruction can end the wait.
    NetSender sender(TheSystemClock(), log_.Sink(), TcpNetStreams(), timing_);
    sender.StartNetSend(LoopbackJob(kClockSet, card.Port(), 600000));
    ASSERT_TRUE(card.WaitReceived(6 + kClockSet.size(), 5s));
    EXPECT_EQ(sender.Running(), 1u);
  }  // the window closes while the thread waits for the reply
  // Stopping a thread this way hands on neither an ended event nor the failure text.
  EXPECT_TRUE(log_.All<NetTransferEnded>().empty());
  EXPECT_NE(log_.Texts().back(), "向1-东门发送主区域数据失败。");
}

namespace {

// A glyph set of `size` with the cell widths of the generator (narrow, wide,
// three and four narrow) and distinct contents; the bytes do not matter to
// the thread, which sends what it is given.
std::vector<Bytes> SyntheticGlyphCells(int size) {
  // Height 16 and widths 8, 16, 24 and 32 give cells of 18, 34, 50 and 66 bytes, counting the two
  // leading width and height bytes.
  int narrow = 8, wide = 16, three = 24, four = 32, height = 16;
  // Size 48 quadruples each width and uses height 64; every other size, including 36, keeps the
  // size-12 widths.
  if (size == 48) narrow = 32, wide = 64, three = 96, four = 128, height = 64;
  std::vector<int> widths;
  // 13 narrow, 22 wide, 6 three-wide and 1 four-wide cells make 42; at size 12 that is 13*18 +
  // 22*34 + 6*50 + 66 = 1348 bytes, and at size 48 13*258 + 22*514 + 6*770 + 1026 = 20308.
  for (int i = 1; i <= 42; ++i) {
    if (i <= 10 || i == 32 || i == 33 || i == 35)
      widths.push_back(narrow);
    else if (i <= 31 || i == 34)
      widths.push_back(wide);
    else if (i == 37)
      widths.push_back(four);
    else
      widths.push_back(three);
  }
  std::vector<Bytes> cells;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // Each cell is filled with its own byte, 0xC0 plus its index, so a swapped or repeated cell
    // would change the bytes that are compared.
    Bytes cell(2 + static_cast<std::size_t>(height * widths[i] / 8), static_cast<std::uint8_t>(0xC0 + i));
    cell[0] = static_cast<std::uint8_t>(widths[i]);
    cell[1] = static_cast<std::uint8_t>(height);
    cells.push_back(cell);
  }
  return cells;
}

}  // namespace

class GlyphSendTest : public NetSendThreadTest {
 protected:
  NetSendJob GlyphJob(int size, int delayMs = 100) {
    // The frame only chooses the thread; its bytes are not sent.
    NetSendJob job = NetSendJobFor(0, doc.ScreenTable[0], Bytes{1, 0xD5, 0x2A, 0xAA}, "字模数据", 50, 0x2A);
    job.glyph.size = size;
    job.glyph.cells = SyntheticGlyphCells(size);
    // The delay is reached through a pointer that copies of the job share, so a value stored while
    // the thread runs applies to the pauses still to come.
    job.glyph.delayMs->store(delayMs);
    // The thread writes the cells it sent into this folder as "Code-<size>".
    job.glyph.folder = &folder_;
    return job;
  }
};

TEST_F(GlyphSendTest, SizeTwelveSendsTheCellsOneByOneAndStoresThem) {
  const NetSendJob job = GlyphJob(12);
  Run(job);
  const std::vector<std::size_t> sizes = card_.Sizes();
  ASSERT_EQ(sizes.size(), 2u + 42u);
  EXPECT_EQ(card_.sends[0].bytes, (Bytes{1, 1, 0xD5, 0x2A, 0x08, 0x10}));
  // After the intro only the frame's first three bytes are sent, then one send per cell, each 100
  // ms after the one before.
  EXPECT_EQ(card_.sends[1].bytes, (Bytes{1, 0xD5, 0x2A}));
  Bytes cells;
  for (std::size_t i = 2; i < card_.sends.size(); ++i) {
    EXPECT_EQ(card_.sends[i].bytes, job.glyph.cells[i - 2]);
    EXPECT_EQ(At(i) - At(i - 1), 100ms);
    cells.insert(cells.end(), card_.sends[i].bytes.begin(), card_.sends[i].bytes.end());
  }
  EXPECT_EQ(At(1) - At(0), 100ms);
  // sizes[i] belongs to cell i - 2, so 12 is the first wide cell, 37 the first three-wide cell and
  // 38 the four-wide cell.
  EXPECT_EQ(sizes[2], 18u);   // a digit
  EXPECT_EQ(sizes[12], 34u);  // a Chinese character
  EXPECT_EQ(sizes[37], 50u);  // "Mon"
  EXPECT_EQ(sizes[38], 66u);  // "Tues"
  EXPECT_EQ(cells.size(), 1348u);
  EXPECT_EQ(ReadFile("Code-12"), cells);
  EXPECT_EQ(log_.Texts().back(), "向1-东门发送字模数据成功。");
}

TEST_F(GlyphSendTest, ANewDelayAppliesToTheCellsNotYetSent) {
  NetSendJob job = GlyphJob(12);
  const auto delay = job.glyph.delayMs;
  // Send indices count the intro and the short frame, so index 11 is the tenth cell; the new value
  // is first used for the pause after that send.
  card_.onSend = [delay](std::size_t i) {
    if (i == 11) delay->store(GlyphDelayFromText("150", delay->load()));
    // GlyphDelayFromText returns the previous value when the text is not a plain whole number.
    if (i == 21) delay->store(GlyphDelayFromText("15O", delay->load()));  // a typo keeps 150
  };
  Run(job);
  EXPECT_EQ(At(11) - At(10), 100ms);
  EXPECT_EQ(At(12) - At(11), 150ms);
  EXPECT_EQ(At(30) - At(29), 150ms);
}

TEST_F(GlyphSendTest, OtherSizesWrongRepliesAndBrokenSets) {
  // Size 48 has the same intro as 12.
  Run(GlyphJob(48));
  EXPECT_EQ(card_.sends[0].bytes, (Bytes{1, 1, 0xD5, 0x2A, 0x08, 0x10}));
  EXPECT_EQ(ReadFile("Code-48").size(), 20308u);

  // A size the list does not offer: no cell, no file, the reply still awaited.
  card_.sends.clear();
  card_.receives = 0;
  card_.replyPieces = {LoopbackAddressReply()};
  // Size 36 sends only the intro and the three frame bytes, writes no file, still waits for one
  // reply and succeeds.
  Run(GlyphJob(36));
  EXPECT_EQ(card_.Sizes(), (std::vector<std::size_t>{6, 3}));
  EXPECT_FALSE(FileExists("Code-36"));
  EXPECT_EQ(card_.receives, 1);
  EXPECT_EQ(log_.Texts().back(), "向1-东门发送字模数据成功。");

  // A wrong address after every cell: failure, although the file is written.
  folder_.Erase("Code-12");
  card_.sends.clear();
  // A single wrong piece answers the first Receive, and then the stream ends.
  card_.replyPieces = {{10, 0, 0, 9}};
  Run(GlyphJob(12));
  EXPECT_EQ(card_.sends.size(), 44u);
  EXPECT_EQ(ReadFile("Code-12").size(), 1348u);
  EXPECT_EQ(log_.Texts().back(), "向1-东门发送字模数据失败。");

  // A set that is not whole is not sent.
  folder_.Erase("Code-12");
  card_.sends.clear();
  card_.replyPieces = {LoopbackAddressReply()};
  NetSendJob broken = GlyphJob(12);
  // With 41 cells the set is refused after the frame bytes: no cells are sent, no file is written,
  // and the transfer fails.
  broken.glyph.cells.pop_back();
  Run(broken);
  EXPECT_EQ(card_.sends.size(), 2u);
  EXPECT_FALSE(FileExists("Code-12"));
  EXPECT_EQ(log_.Texts().back(), "向1-东门发送字模数据失败。");
}

TEST_F(GlyphSendTest, AFailedFileWriteIsReported) {
  // A folder that does not exist makes the file write fail; that is reported as one NetIoFailure,
  // while the transfer itself still ends in success.
  const WorkFolder gone(Dir() / "gone");
  NetSendJob job = GlyphJob(12);
  job.glyph.folder = &gone;
  Run(job);
  ASSERT_EQ(log_.All<NetIoFailure>().size(), 1u);
  EXPECT_EQ(log_.Texts().back(), "向1-东门发送字模数据成功。");
  EXPECT_EQ(log_.All<NetTransferEnded>().size(), 1u);
}

TEST(GlyphDelay, OnlyAWholeNumberChangesThePause) {
  EXPECT_EQ(GlyphDelayFromText("150", 100), 150);
  EXPECT_EQ(GlyphDelayFromText("0", 100), 0);
  // Empty text, letters, a sign, a decimal point, a leading blank, an exponent and a value too
  // large all keep the old pause.
  for (const char* bad : {"", "abc", "-5", "5.", " 50", "1e3", "9999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(GlyphDelayFromText(bad, 100), 100);
  }
}
