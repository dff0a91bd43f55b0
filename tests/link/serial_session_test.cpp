// The send sessions with their reader and send threads, on the simulated
// line in real time: results, closing, stale events, ports that do not open.
#include "link/serial_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "editor/screen_document.h"
#include "link/serial_request.h"
#include "platform/gbk.h"
#include "support/serial_jobs.h"
#include "support/temp_program_folder.h"
#include "support/test_frames.h"
#include "tests/sim/serial_sim_line.h"

namespace {

using K = SendWindowClass;
using ms = std::chrono::milliseconds;

// A main-area frame of `length` bytes to a 64 × 16 screen on COM 4.
SerialJob Job(K kind, std::size_t length, std::int32_t address = 3) {
  // Extra is fixed at 1. The frame starts with the address and command 0xC2, with 0x11 as
  // TestFrame's third argument.
  SerialJob job =
      TestSerialJob(kind, TestFrame(length, {static_cast<std::uint8_t>(address), 0xC2}, 0x11), 1, address);
  // COM 4 is the port the opener records and the port the open-failure texts name.
  job.comPort = 4;
  job.baudRate = 115200;
  job.screen.width = 64;
  job.screen.height = 16;
  return job;
}

// Picks out the events of one alternative from a drained queue, keeping their order.
template <class E>
std::vector<E> All(const std::vector<SerialEvent>& events) {
  std::vector<E> out;
  for (const auto& e : events)
    if (auto* v = std::get_if<E>(&e)) out.push_back(*v);
  return out;
}

// Matches the end-of-transfer event that WaitFor waits on.
auto IsDone = [](const SerialEvent& e) { return std::holds_alternative<SerialSendDone>(e); };

class SerialSessionTest : public TempProgramFolderTest {
 protected:
  SerialEventQueue queue;
  // The scripted card expects a 6-byte header and 300 bytes, which matches Job(..., 300) on the
  // model 1-4 classes, whose headers are six bytes long.
  ScriptedCard card = ScriptedCard::Single(6, 300);
  // Tests block writes or fail reads on this line to stop a transfer at a chosen point.
  SimSerialLine line{nullptr, &card};
  // Records the port numbers the opener was asked for.
  std::vector<int> opened;
};

// The card answers with the address at once after both the header and the data. The session posts
// three status texts and a done event with result 0, all under the transfer's id.
TEST_F(SerialSessionTest, TransferThroughTheThreads) {
  card.headerAnswer = {{ms(0), {3}}};
  card.finalAnswer = {{ms(0), {3}}};
  SerialSendWindows windows(queue.Sink(), SimOpener(line, &opened), prompter_);
  const auto id = windows.Start(Job(K::SendComm40P, 300));
  ASSERT_TRUE(id);
  EXPECT_EQ(opened, std::vector<int>{4});
  const auto done = queue.WaitFor(IsDone, ms(5000));
  ASSERT_TRUE(done);
  const auto& d = std::get<SerialSendDone>(*done);
  EXPECT_EQ(d.id, *id);
  EXPECT_EQ(d.result, 0);
  // The header and the frame go out with different parity, so grouping the writes by parity gives
  // two blocks, however the data was cut into pieces.
  EXPECT_EQ(JoinByParity(line.Writes()).size(), 2u);

  const auto events = queue.Drain();
  std::vector<std::string> texts;
  for (const auto& s : All<SerialStatusEvent>(events)) texts.push_back(s.text);
  EXPECT_THAT(texts, ::testing::ElementsAre("正在连接3-门口...", "正在向3-门口发送主区域数据...",
                                            "向3-门口发送主区域数据成功！"));
  for (const auto& e : events) EXPECT_EQ(IdOf(e), *id);

  // The window stays current until the consumer handles its done event, which closes the window
  // and returns its class.
  EXPECT_TRUE(windows.IsCurrent(*id));
  EXPECT_EQ(windows.HandleSendDone(d), std::vector<K>{K::SendComm40P});
  EXPECT_FALSE(windows.IsCurrent(*id));
  EXPECT_EQ(windows.Get(K::SendComm40P), nullptr);
}

// A close during a hung write must wake both threads and post no done or hide event, leaving the
// sending text as the last status.
TEST_F(SerialSessionTest, ClosingDuringTheDataPostsNothing) {
  card.headerAnswer = {{ms(0), {3}}};
  card.finalAnswer = {{ms(0), {3}}};
  line.BlockWritesFrom(2);  // header, first piece, then the line hangs
  SerialSendWindows windows(queue.Sink(), SimOpener(line), prompter_);
  ASSERT_TRUE(windows.Start(Job(K::SendComm40MN, 300)));
  ASSERT_TRUE(line.WaitUntilBlocked(ms(5000)));

  // The next transfer's BeginTransfer closes the window; the blocked write
  // and the blocked reader both wake.
  EXPECT_EQ(windows.BeginTransfer(), std::vector<K>{K::SendComm40MN});
  const auto events = queue.Drain();
  EXPECT_TRUE(All<SerialSendDone>(events).empty());
  EXPECT_TRUE(All<SerialProgressHideEvent>(events).empty());
  // There is one progress event, because only the first data piece completed before the line hung.
  EXPECT_EQ(All<SerialProgressEvent>(events).size(), 1u);
  EXPECT_EQ(All<SerialStatusEvent>(events).back().text, "正在向3号显示屏发送主区域数据...");
  // Closing purged the line at least once, and no write followed the blocked third call.
  EXPECT_GE(line.Purges(), 1u);
  EXPECT_EQ(line.WriteCalls(), 3u);
}

// A done event handled after a new transfer has started carries the old id and must not close the
// new window.
TEST_F(SerialSessionTest, DoneEventOfAnOlderTransferIsDropped) {
  card.headerAnswer = {{ms(0), {3}}};
  card.finalAnswer = {{ms(0), {3}}};
  SerialSendWindows windows(queue.Sink(), SimOpener(line), prompter_);
  const auto first = windows.Start(Job(K::SendComm40P, 300));
  ASSERT_TRUE(first);
  const auto done = queue.WaitFor(IsDone, ms(5000));
  ASSERT_TRUE(done);

  // A second transfer starts before the first one's done event is handled.
  windows.BeginTransfer();
  // Blocks from the next write on, so the second transfer hangs at its header and stays current.
  line.BlockWritesFrom(line.WriteCalls());
  const auto second = windows.Start(Job(K::SendComm40P, 300));
  ASSERT_TRUE(second);
  ASSERT_NE(*first, *second);
  ASSERT_TRUE(line.WaitUntilBlocked(ms(5000)));

  EXPECT_FALSE(windows.IsCurrent(*first));
  // Handling the stale event returns no class and leaves the second window in place.
  EXPECT_TRUE(windows.HandleSendDone(std::get<SerialSendDone>(*done)).empty());
  ASSERT_NE(windows.Get(K::SendComm40P), nullptr);
  EXPECT_TRUE(windows.IsCurrent(*second));
  // Ends the blocked second transfer so its threads stop before the test ends.
  windows.CloseAll();
}

// With TryOpenPort, the failure is only posted as an event; with openWithMessages, the prompter
// shows a box as well. In both cases Start returns no id.
TEST_F(SerialSessionTest, PortThatDoesNotOpenIsReportedAndTheControlsComeBack) {
  auto refuse = [](int, int, SerialError& error) -> std::unique_ptr<SerialLine> {
    // Busy with EBUSY yields the text saying the port is in use by another program.
    error = MakeSerialError(SerialErrorKind::Busy, "/dev/ttyUSB3", EBUSY);
    return nullptr;
  };
  SerialSendWindows windows(queue.Sink(), refuse, prompter_);
  EXPECT_FALSE(windows.Start(Job(K::SendComm40PN, 20)));
  auto failed = All<SerialOpenFailedEvent>(queue.Drain());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "无法打开串口 COM4: 串口 /dev/ttyUSB3 正被其他程序使用");
  EXPECT_TRUE(prompter_.Messages().empty()) << "TryOpenPort shows no box";
  // The consumer closes the session on that event, and gets back the class
  // whose controls to enable again.
  EXPECT_TRUE(windows.IsCurrent(failed[0].id));
  EXPECT_EQ(windows.CloseAll(), std::vector<K>{K::SendComm40PN});

  SerialJob forced = Job(K::SendComm40PN, 20);
  forced.openWithMessages = true;  // the forced power command uses OpenPort
  EXPECT_FALSE(windows.Start(forced));
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].text, "无法打开串口 ");
  EXPECT_EQ(All<SerialOpenFailedEvent>(queue.Drain()).size(), 1u);
}

// A read error on the reader thread is posted once as a port error with the system text. The
// transfer then ends as if no answer came, with result 1.
TEST_F(SerialSessionTest, ReaderPortErrorIsShownAndTheTransferTimesOut) {
  line.FailReads(MakeSerialError(SerialErrorKind::Io, "/dev/ttyUSB0", EIO));
  SerialSession session(K::SendComm, queue.Sink(), SimOpener(line));
  ASSERT_TRUE(session.TryOpenPort(4));
  ASSERT_TRUE(session.StartSend(Job(K::SendComm, 20)));
  const auto done = queue.WaitFor(IsDone, ms(5000));
  ASSERT_TRUE(done);
  EXPECT_EQ(std::get<SerialSendDone>(*done).result, 1);
  const auto errors = All<SerialPortErrorEvent>(queue.Drain());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "串口 /dev/ttyUSB0 读写失败：" + SystemErrorText(EIO));
}

// A session opens once, accepts one transfer and cannot be reopened after Close; calling Close a
// second time is allowed.
TEST_F(SerialSessionTest, SessionServesOneTransfer) {
  SerialSession session(K::SendComm, queue.Sink(), SimOpener(line));
  EXPECT_FALSE(session.StartSend(Job(K::SendComm, 20))) << "not open";
  ASSERT_TRUE(session.TryOpenPort(4));
  // Blocking every write keeps the first transfer in progress while the second StartSend is
  // refused.
  line.BlockWritesFrom(0);
  EXPECT_TRUE(session.StartSend(Job(K::SendComm, 20)));
  EXPECT_FALSE(session.StartSend(Job(K::SendComm, 20)));
  session.Close();
  session.Close();
  EXPECT_FALSE(session.TryOpenPort(4)) << "a closed session stays closed";
}

}  // namespace

namespace {

// SerialJobOf copies the window, the baud rate and the request's own screen record, and takes the
// selected model from its argument. StartSerialTransfer reports a port that does not open as
// PortNotOpened, with the COM port and the system text.
TEST_F(SerialSessionTest, RequestsOfTheSendersMapOntoJobs) {
  ScreenDocument doc;
  doc.ScreenTable[2].SetName(Utf8ToGbk("门口"));
  doc.ScreenTable[84].SetName("slot85");
  doc.CurrentScreenIndex = 2;
  doc.ScreenTable[2].SetModel(3);

  TransferRequest r;
  r.screenIndex = 2;
  r.screen = doc.ScreenTable[2];
  // Only the request's copy gets the new width, so the check shows that the job uses that copy and
  // not the table.
  r.screen.SetWidth(320);
  r.Serial().window = SendWindowClass::SendCommGroup40MN;
  r.Serial().comPort = 4;
  r.Serial().baudRate = 57600;
  r.Serial().address = 3;
  r.Serial().extra = 2;
  r.frame = {3, 0xD1, 0x21, 0x02, 0xAA};
  r.caption = "发送主区域数据";
  SerialJob job = SerialJobOf(r, doc.ScreenTable, doc.CurrentScreen().Model());
  EXPECT_EQ(job.window, SendWindowClass::SendCommGroup40MN);
  EXPECT_EQ(job.screen.width, 320) << "the record as the sender saw it";
  EXPECT_EQ(job.selectedModel, 3);
  EXPECT_EQ(job.baudRate, 57600);

  r.Serial().window = SendWindowClass::SendComm;
  // With a frame starting 3, address 0x55 makes the job take the record at index 84, one below the
  // address.
  r.Serial().address = 0x55;  // the FPGA download
  EXPECT_EQ(SerialJobOf(r, doc.ScreenTable, doc.CurrentScreen().Model()).screen.name, "slot85");

  auto refuse = [](int, int, SerialError& error) -> std::unique_ptr<SerialLine> {
    error = MakeSerialError(SerialErrorKind::Io, "/dev/ttyUSB3");
    // The system text set here is what the refusal detail shows after the COM name.
    error.system = "权限不够";
    return nullptr;
  };
  SerialSendWindows windows(queue.Sink(), refuse, prompter_);
  const StartOutcome out = StartSerialTransfer(windows, r, doc.ScreenTable, doc.CurrentScreen().Model());
  EXPECT_EQ(out.refusal, StartRefusal::PortNotOpened);
  EXPECT_EQ(out.detail, "COM4: 权限不够");

  SerialSendWindows working(queue.Sink(), SimOpener(line), prompter_);
  // Blocked writes keep the started transfer current for the check.
  line.BlockWritesFrom(0);
  const StartOutcome started = StartSerialTransfer(working, r, doc.ScreenTable, doc.CurrentScreen().Model());
  EXPECT_TRUE(started.Started());
  EXPECT_TRUE(working.IsCurrent(started.id));
  // Result 1 maps to NoHeaderAnswer, and the event's address field passes through as the card
  // address.
  const TransferResult result = TransferResultOf(SerialSendDone{started.id, 0x55, 1});
  EXPECT_EQ(result.result, TransferOutcome::NoHeaderAnswer);
  EXPECT_EQ(result.cardAddress, 0x55);
}

}  // namespace
