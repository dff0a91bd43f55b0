// The send procedure of every window class on the simulated line and a
// virtual clock: what goes on the wire with which parity, and when.
#include "link/serial_procedure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/gbk.h"
#include "support/serial_jobs.h"
#include "support/test_frames.h"
#include "tests/sim/serial_sim_line.h"

namespace {

using K = SendWindowClass;
using ms = std::chrono::milliseconds;
// Every run uses this id, so the done event can be checked to carry the transfer id it was started
// with.
constexpr TransferId kId = 42;

// The frame has the requested total length and starts with address, code, 0x21, 0x02, 0x03. Those
// three bytes after the code reappear in the expected 40-class headers below.
Bytes Frame(std::uint8_t address, std::uint8_t code, std::size_t length) {
  return TestFrame(length, {address, code, 0x21, 0x02, 0x03});
}

// Screen 3, with a screen of model 3 selected in the main window.
SerialJob Job(K kind, Bytes frame, std::int32_t extra) {
  SerialJob job = TestSerialJob(kind, std::move(frame), extra);
  job.selectedModel = 3;
  return job;
}

// The event's time since the run started, read from the virtual clock, so tests compare exact
// millisecond values.
struct Stamped {
  ms at;
  SerialEvent event;
};

// One run of the procedure, single-threaded on a virtual clock.
struct SimRun {
  SerialJob job;
  VirtualClock clock;
  ScriptedCard card;
  // Built from pointers to `clock` and `card`. These are declared above it, so they are
  // constructed first; moving them below would hand the line unbuilt objects.
  SimSerialLine line{&clock, &card};
  std::vector<Stamped> events;
  // Left as Abandoned unless Go runs the procedure; the stopped-run test expects this value back.
  SerialOutcome outcome = SerialOutcome::Abandoned;

  // The card is moved into the run, and tests may still replace `run.card` before calling Go, as
  // the broadcast rows do.
  SimRun(SerialJob j, ScriptedCard c) : job(std::move(j)), card(std::move(c)) {}

  // The answer pump is keyed by window class, address and extra. The sink stamps each event with
  // elapsed virtual time as it arrives. Returning *this lets construction, Go and the checks
  // chain.
  SimRun& Go(std::stop_token stop = {}) {
    SimAnswerPump pump(line, clock, AnswerKey{job.window, job.address, job.extra});
    const auto start = clock.Now();
    SerialEventSink sink = [&](SerialEvent e) { events.push_back({clock.Now() - start, std::move(e)}); };
    outcome = RunSerialSend(kId, job, line, clock, pump, sink, stop);
    return *this;
  }
  // Gives the first SerialSendDone event, if any, along with its time.
  std::optional<Stamped> Done() const {
    for (const auto& s : events)
      if (std::holds_alternative<SerialSendDone>(s.event)) return s;
    return std::nullopt;
  }
  // Status texts in posting order; tests read back() for the final outcome message.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& s : events)
      if (auto* t = std::get_if<SerialStatusEvent>(&s.event)) out.push_back(t->text);
    return out;
  }
  template <class E>
  std::size_t Count() const {
    std::size_t n = 0;
    for (const auto& s : events) n += std::holds_alternative<E>(s.event);
    return n;
  }
};

// The card answers with the single byte 3, the address every Frame here uses. It answers
// headerDelay after the header and finalDelay after the final answer's trigger. The early-answer
// test passes a frame length of 1 to make that trigger the first piece.
ScriptedCard Answering(std::size_t headerLength, std::size_t frameLength, ms headerDelay, ms finalDelay) {
  ScriptedCard card = ScriptedCard::Single(headerLength, frameLength);
  card.headerAnswer = {{headerDelay, {3}}};
  card.finalAnswer = {{finalDelay, {3}}};
  return card;
}

// Sets no answers, unlike Answering, and the timeout tests that use it expect neither answer to
// arrive.
ScriptedCard Silent() {
  return ScriptedCard::Single(1, 1);
}

// Single-card rows finish at 10 ms for the header answer, plus a 5 ms pause before the data, plus
// the 30 ms final answer, plus a 200 ms closing pause: 245 ms. Broadcast rows wait a fixed,
// class-dependent pause after the header instead of any answer. The header always goes with mark
// parity.
TEST(SerialProcedure, WireSequenceAndTimingPerClass) {
  struct Row {
    K kind;
    std::uint8_t code;
    std::int32_t extra;
    Bytes header;
    SerialParity dataParity;
    ms done;  // header answer 10 ms, final answer 30 ms after the last byte, no wire time
  };
  const Row rows[] = {
      {K::SendComm, 0xC2, 3, {3, 3}, SerialParity::Space, ms(10 + 5 + 30 + 200)},
      {K::SendComm40P, 0xC2, 3, {3, 3, 0xC2, 0x21, 0x02, 3}, SerialParity::Space, ms(245)},
      {K::SendComm40PN, 0xD1, 3, {3, 3, 0xD1, 0x21, 0x02, 0x03}, SerialParity::Space, ms(245)},
      {K::SendComm40MN, 0xD1, 3, {3, 3, 0xD1, 0x21, 0x02, 0x03}, SerialParity::Space, ms(245)},
      // Broadcast: a fixed pause after the header, the data with mark parity, 200 ms.
      {K::SendCommGroup,
       0xC2,
       3,
       {0x55, 0x55, 15, 7, 1, 0x21, 0xC2, 0x21, 0x02, 0x03},
       SerialParity::Mark,
       ms(400 + 200)},
      {K::SendCommGroup40PN,
       0xD1,
       3,
       {0x55, 0x55, 15, 7, 1, 0x21, 0xD1, 0x21, 0x02, 0x03},
       SerialParity::Mark,
       ms(350 + 200)},
      {K::SendCommGroup40MN,
       0xD1,
       3,
       {0x55, 0x55, 15, 7, 1, 0x21, 0xD1, 0x21, 0x02, 0x03},
       SerialParity::Mark,
       ms(1000 + 200)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(SerialKindName(r.kind));
    const Bytes frame = Frame(3, r.code, 200);
    SimRun run(Job(r.kind, frame, r.extra), Answering(r.header.size(), frame.size(), ms(10), ms(30)));
    // Broadcast classes get a card built for mark parity in place of the answering card.
    if (IsBroadcastWindow(r.kind)) run.card = ScriptedCard(SerialParity::Mark, 1, SerialParity::Mark, 1);
    run.Go();

    Bytes sent = frame;
    // In broadcast, the frame's first byte, the address, is sent as 0x55.
    if (IsBroadcastWindow(r.kind)) sent[0] = 0x55;
    // A 200-byte frame leaves in two writes, 128 bytes and then 72, one progress event for each.
    const std::vector<SimWrite> expected = {
        {SerialParity::Mark, r.header},
        {r.dataParity, Bytes(sent.begin(), sent.begin() + 128)},
        {r.dataParity, Bytes(sent.begin() + 128, sent.end())},
    };
    EXPECT_EQ(run.line.Writes(), expected) << Describe(run.line.Writes());
    EXPECT_EQ(run.outcome, SerialOutcome::Done);
    ASSERT_TRUE(run.Done());
    const SerialSendDone done = std::get<SerialSendDone>(run.Done()->event);
    EXPECT_EQ(done.id, kId);
    EXPECT_EQ(done.address, 3);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(run.Done()->at, r.done);
    EXPECT_EQ(run.Texts().size(), 3u);  // codes 0, 1, 3
    EXPECT_EQ(run.Count<SerialProgressEvent>(), 2u);
    EXPECT_EQ(run.Count<SerialProgressHideEvent>(), 1u);
  }
}

// The data write waits for the 37 ms header answer and then the 5 ms pause, so it comes 42 ms
// after the header write.
TEST(SerialProcedure, SingleCardDataWaitsForTheHeaderAnswerAndFivePause) {
  const Bytes frame = Frame(3, 0xC2, 20);
  SimRun run(Job(K::SendComm40P, frame, 1), Answering(6, frame.size(), ms(37), ms(0)));
  run.Go();
  const auto times = run.line.WriteTimes();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[1] - times[0], ms(37 + 5));
}

// The header wait depends on more than the class. The 40P class waits 2150 ms with extra 3 but
// 2050 ms with extra 1, and the 0xCD clock-set frame waits 2000 ms even with extra 8. SendComm
// waits 1000 ms.
TEST(SerialProcedure, HeaderTimeOuts) {
  const Bytes clockSet = {3, 0xCD, 0x07, 1, 2, 3, 4, 5, 6, 7, 0xAA};
  struct Row {
    K kind;
    Bytes frame;
    std::int32_t extra;
    ms wait;
  };
  const Row rows[] = {
      {K::SendComm40P, Frame(3, 0xC2, 50), 3, ms(2150)}, {K::SendComm40P, Frame(3, 0xC2, 50), 1, ms(2050)},
      {K::SendComm40P, clockSet, 8, ms(2000)},           {K::SendComm40PN, Frame(3, 0xD1, 50), 3, ms(2150)},
      {K::SendComm40MN, clockSet, 0, ms(2000)},          {K::SendComm, Frame(3, 0xC2, 50), 3, ms(1000)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(SerialKindName(r.kind)) + " x=" + std::to_string(r.extra));
    SimRun run(Job(r.kind, r.frame, r.extra), Silent());
    run.Go();
    EXPECT_EQ(run.outcome, SerialOutcome::NoHeaderAnswer);
    EXPECT_EQ(run.line.Writes().size(), 1u) << "only the header goes out";
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(std::get<SerialSendDone>(run.Done()->event).result, 1);
    EXPECT_EQ(run.Done()->at, r.wait);
    EXPECT_THAT(run.Texts().back(), ::testing::HasSubstr("没有应答，请重试！"));
    EXPECT_EQ(run.Count<SerialRecordEvent>(), 1u);  // ReplyPending := 0
  }
}

// The card is told 999 frame bytes, more than the 5 sent, so the final answer never comes. The
// timeout counts after the 5 ms data pause: 3000 ms for the 40P and 40MN classes and 1000 ms for
// SendComm, ending with result 2.
TEST(SerialProcedure, FinalTimeOuts) {
  struct Row {
    K kind;
    ms wait;
  };
  for (const Row& r :
       {Row{K::SendComm40P, ms(3000)}, Row{K::SendComm40MN, ms(3000)}, Row{K::SendComm, ms(1000)}}) {
    SCOPED_TRACE(SerialKindName(r.kind));
    const Bytes frame = Frame(3, 0xC4, 5);
    SimRun run(Job(r.kind, frame, 0),
               Answering(BuildSerialHeader(Job(r.kind, frame, 0)).size(), 999, ms(0), ms(0)));
    run.Go();
    EXPECT_EQ(run.outcome, SerialOutcome::NoFinalAnswer);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(std::get<SerialSendDone>(run.Done()->event).result, 2);
    EXPECT_EQ(run.Done()->at, ms(5) + r.wait);
    EXPECT_THAT(run.Texts().back(), ::testing::HasSubstr("数据过程中错误，发送失败！"));
  }
}

// With extra 3 the header deadline is 2150 ms, and an answer exactly at it counts. A read
// containing other bytes, or two answers, fails, and so does address 4. Garbage followed by the
// answer in a read of its own succeeds.
TEST(SerialProcedure, LateWrongAndSplitHeaderAnswers) {
  struct Row {
    const char* what;
    std::vector<SimChunk> answer;
    int result;
  };
  const Row rows[] = {
      {"in time", {{ms(2100), {3}}}, 0},
      {"at the deadline", {{ms(2150), {3}}}, 0},
      {"late", {{ms(2200), {3}}}, 1},
      {"with other bytes in one read", {{ms(10), {3, 7}}}, 1},
      {"two answers in one read", {{ms(10), {3, 3}}}, 1},
      {"the wrong card", {{ms(10), {4}}}, 1},
      {"garbage, then the answer as its own read", {{ms(10), {9, 9}}, {ms(20), {3}}}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Bytes frame = Frame(3, 0xC2, 40);
    ScriptedCard card = ScriptedCard::Single(6, frame.size());
    card.headerAnswer = r.answer;
    card.finalAnswer = {{ms(1), {3}}};
    SimRun run(Job(K::SendComm40P, frame, 3), card);
    run.Go();
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(std::get<SerialSendDone>(run.Done()->event).result, r.result);
  }
}

// A 128-byte frame is one piece with progress 128. A 129-byte frame is 128 + 1 with progress 128,
// then 129. A 257-byte frame is 128 + 128 + 1. Progress reports the cumulative byte count. Joining
// the data writes gives back the frame.
TEST(SerialProcedure, PiecesOfAtMost128Bytes) {
  for (std::size_t length : {std::size_t{128}, std::size_t{129}, std::size_t{257}}) {
    SCOPED_TRACE(length);
    const Bytes frame = Frame(3, 0xC2, length);
    SimRun run(Job(K::SendComm40P, frame, 1), Answering(6, length, ms(0), ms(0)));
    run.Go();
    std::vector<std::size_t> pieces;
    for (const auto& w : run.line.Writes()) pieces.push_back(w.bytes.size());
    std::vector<std::size_t> progress;
    for (const auto& s : run.events)
      if (auto* p = std::get_if<SerialProgressEvent>(&s.event)) progress.push_back(p->position);
    if (length == 128) {
      EXPECT_EQ(pieces, (std::vector<std::size_t>{6, 128}));
      EXPECT_EQ(progress, (std::vector<std::size_t>{128}));
    } else if (length == 129) {
      EXPECT_EQ(pieces, (std::vector<std::size_t>{6, 128, 1}));
      EXPECT_EQ(progress, (std::vector<std::size_t>{128, 129}));
    } else {
      EXPECT_EQ(pieces, (std::vector<std::size_t>{6, 128, 128, 1}));
    }
    EXPECT_EQ(JoinByParity(run.line.Writes())[1].bytes, frame);
  }
}

// The final answer has already come when the last piece is written, so the run ends the 200 ms
// pause after the last write, with no final wait.
TEST(SerialProcedure, AnswerDuringTheDataEndsTheFinalWaitAtOnce) {
  const Bytes frame = Frame(3, 0xC2, 600);
  // The card answers as soon as the first piece has come.
  SimRun run(Job(K::SendComm40P, frame, 1), Answering(6, 1, ms(0), ms(0)));
  run.Go();
  EXPECT_EQ(run.outcome, SerialOutcome::Done);
  // The header went out at the start; the only wait after the last piece is
  // the 200 ms pause after the answer.
  const auto at = run.line.WriteTimes();
  EXPECT_EQ(run.Done()->at, at.back() - at.front() + ms(200));
}

TEST(SerialProcedure, WaitsAfterTheDataCountFromItsLastByteOnTheWire) {
  // A real port's write returns once the driver holds the bytes: at 9600 baud
  // 4000 queued bytes take 4583 ms to leave, longer than the final wait.
  const Bytes frame = Frame(3, 0xC4, 4000);
  // At 11 bits per byte (start, 8 data, parity, stop), 4000 bytes take 44000 / 9600 s, about 4583
  // ms.
  const ms wire(4583);
  for (K kind : {K::SendComm40PN, K::SendCommGroup40PN}) {
    SCOPED_TRACE(SerialKindName(kind));
    const std::size_t header = BuildSerialHeader(Job(kind, frame, 0)).size();
    SimRun run(Job(kind, frame, 0), Answering(header, frame.size(), ms(10), ms(10)));
    if (IsBroadcastWindow(kind)) run.card = ScriptedCard(SerialParity::Mark, 1, SerialParity::Mark, 1);
    run.line.SetDriverQueueBaud(9600);
    run.Go();
    EXPECT_EQ(run.outcome, SerialOutcome::Done);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(std::get<SerialSendDone>(run.Done()->event).result, 0);
    EXPECT_GE(run.Done()->at, wire + ms(200));
    // The procedure waits for the queued bytes to leave exactly once before its final wait.
    EXPECT_EQ(run.line.WaitsUntilSent(), 1u);
  }
}

TEST(SerialProcedure, DataIsWrittenNoFurtherAheadOfTheWireThanItsLimit) {
  // The driver takes every write at once; the bytes leave at 9600 baud.
  const Bytes frame = Frame(3, 0xC4, 4000);
  // With a 128-byte piece size, 4000 bytes make 32 data writes plus the header, hence more than 30
  // writes.
  SimRun run(Job(K::SendComm40PN, frame, 0), Answering(6, frame.size(), ms(10), ms(10)));
  run.job.baudRate = 9600;
  run.line.SetDriverQueueBaud(9600);
  run.Go();
  EXPECT_EQ(run.outcome, SerialOutcome::Done);
  const std::vector<Clock::TimePoint> at = run.line.WriteTimes();
  const std::vector<SimWrite> writes = run.line.Writes();
  ASSERT_EQ(writes.size(), at.size());
  ASSERT_GT(writes.size(), 30u);
  // Write 1 is the first piece of data; each later one goes out when what
  // was written before it is within the limit of having left the wire.
  std::size_t before = 0;
  for (std::size_t i = 1; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    const auto elapsed = at[i] - at[1];
    EXPECT_LE(SerialLineTime(before, 9600) - elapsed, kMaxSerialLineAhead + ms(1));
    before += writes[i].bytes.size();
  }
  // ... so the progress bar reaches the end about when the last byte leaves.
  EXPECT_GE(at.back() - at[1], SerialLineTime(frame.size() - kSerialPieceSize, 9600) - kMaxSerialLineAhead);
}

TEST(SerialProcedure, ThePaceIsTheWires) {
  // A line that takes every write at once, as a pseudo-terminal does: the
  // pacing alone spreads the data over the wire time, the last piece going
  // when the ones before it are within the limit of having left. At 115200
  // baud a piece is 12.2 ms, not 13. A line whose writes last until the
  // bytes are out (a full driver queue) has spent the wire time in them:
  // the pacing adds no pause of its own.
  struct Row {
    const char* what;
    int baud;
    bool writesTakeWireTime;
    Clock::Duration ahead;
  };
  const Row rows[] = {
      {"taken at once, 115200", 115200, false, kMaxSerialLineAhead},
      {"taken at once, 9600", 9600, false, kMaxSerialLineAhead},
      {"wire time, 9600", 9600, true, ms(0)},
      {"wire time, 115200", 115200, true, ms(0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Bytes frame = Frame(3, 0xC4, 16000);
    SimRun run(Job(K::SendComm40PN, frame, 0), Answering(6, frame.size(), ms(10), ms(10)));
    run.job.baudRate = row.baud;
    if (row.writesTakeWireTime) run.line.SetWireBaud(row.baud);
    run.Go();
    EXPECT_EQ(run.outcome, SerialOutcome::Done);
    const std::vector<Clock::TimePoint> at = run.line.WriteTimes();
    // 16000 bytes in 128-byte pieces make 125 data writes, plus the header write.
    ASSERT_EQ(at.size(), 1 + (frame.size() + kSerialPieceSize - 1) / kSerialPieceSize);
    using fms = std::chrono::duration<double, std::milli>;
    // Everything but the last piece must have crossed the wire, less the allowed lead. At 9600
    // baud that is 15872 × 11 / 9600 s, about 18187 ms, minus the limit; when writes themselves
    // take the wire time, nothing is subtracted.
    const fms due = SerialLineTime(frame.size() - kSerialPieceSize, row.baud) - row.ahead;
    EXPECT_NEAR(fms(at.back() - at[1]).count(), due.count(), 1.0);
  }
}

// `from` is the write index at which failing or stalling begins. A stalled 40MN run makes its
// header and first data write, then gives up after kMaxStalledWrites calls. A stalled broadcast
// gives up on the header itself. Each row ends with result 2 and exactly one port error event.
TEST(SerialProcedure, FailingWritesEndTheTransferWithResult2) {
  struct Row {
    const char* what;
    K kind;
    std::size_t from;
    bool stall;
    std::size_t calls;
  };
  const Row rows[] = {
      {"header write fails", K::SendComm40P, 0, false, 1},
      {"data write fails", K::SendComm40P, 1, false, 2},
      {"data writes make no progress", K::SendComm40MN, 2, true, 2 + kMaxStalledWrites},
      {"broadcast data write fails", K::SendCommGroup40PN, 1, false, 2},
      {"broadcast writes make no progress", K::SendCommGroup, 0, true, kMaxStalledWrites},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Bytes frame = Frame(3, 0xC2, 300);
    SimRun run(Job(r.kind, frame, 1),
               Answering(BuildSerialHeader(Job(r.kind, frame, 1)).size(), 300, ms(0), ms(0)));
    if (r.stall) {
      run.line.StallWritesFrom(r.from);
    } else {
      run.line.FailWritesFrom(r.from, MakeSerialError(SerialErrorKind::Io, "/dev/ttyUSB0", EIO));
    }
    run.Go();
    EXPECT_EQ(run.outcome, SerialOutcome::LineFailed);
    EXPECT_EQ(run.line.WriteCalls(), r.calls);
    ASSERT_TRUE(run.Done());
    EXPECT_EQ(std::get<SerialSendDone>(run.Done()->event).result, 2);
    EXPECT_EQ(run.Count<SerialPortErrorEvent>(), 1u);
    EXPECT_THAT(run.Texts().back(), ::testing::HasSubstr("数据过程中错误，发送失败！"));
  }
}

// A stop requested before the run starts leaves the outcome Abandoned and posts no event at all,
// not even a done event.
TEST(SerialProcedure, StoppedRunPostsNothing) {
  std::stop_source stop;
  stop.request_stop();
  SimRun run(Job(K::SendComm40P, Frame(3, 0xC2, 10), 1), Silent());
  run.Go(stop.get_token());
  EXPECT_EQ(run.outcome, SerialOutcome::Abandoned);
  EXPECT_TRUE(run.events.empty());
}

}  // namespace
