// Whole transfers through the real serial adapter, with a card behind a
// pseudo-terminal that a "Com/com<n>" link makes COM 7. The pty does not pace
// by baud rate, so nothing here is timed.
#include "tests/sim/serial_pty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "link/serial_session.h"
#include "platform/gbk.h"
#include "support/serial_jobs.h"
#include "support/temp_program_folder.h"
#include "support/test_frames.h"

namespace {

using K = SendWindowClass;
using ms = std::chrono::milliseconds;

// Screen 2 ("大厅", 128 × 32) on COM 7, with a screen of model 2 selected.
SerialJob Job(K kind, Bytes frame, std::int32_t extra) {
  SerialJob job = TestSerialJob(kind, std::move(frame), extra, 2);
  job.comPort = 7;
  job.baudRate = 28800;
  job.screen = SerialScreenFacts{Utf8ToGbk("大厅"), 128, 32, 2, 0x11};
  job.selectedModel = 2;
  return job;
}

class SerialPtyTest : public TempProgramFolderTest {
 protected:
  PtyPair pty;
  SerialEventQueue queue;
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    pty.LinkAsCom(folder_, 7);
  }
  SerialSendDone WaitDone() {
    auto done = queue.WaitFor([](const SerialEvent& e) { return std::holds_alternative<SerialSendDone>(e); },
                              ms(10000));
    EXPECT_TRUE(done);
    return done ? std::get<SerialSendDone>(*done) : SerialSendDone{0, 0, -1};
  }
};

TEST_F(SerialPtyTest, SingleCardTransferWithMarkHeaderAndSpaceData) {
  Bytes frame(300, 0x00);
  frame[0] = 2;
  frame[1] = 0xD1;
  frame[2] = 0x11;
  frame[3] = 0x01;
  frame[4] = 0x01;
  for (std::size_t i = 5; i + 1 < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  frame.back() = 0xAA;
  ScriptedCard card = ScriptedCard::Single(6, frame.size());
  card.headerAnswer = {{ms(1), {2}}};
  card.finalAnswer = {{ms(1), {2}}};
  PtyCard ptyCard(pty, card);

  SerialSendWindows windows(queue.Sink(), RealSerialPorts(folder_), prompter_);
  const auto id = windows.Start(Job(K::SendComm40PN, frame, 1));
  ASSERT_TRUE(id) << windows.Get(K::SendComm40PN)->LastOpenError();
  EXPECT_EQ(pty.SlaveBaud(), 28800u);
  EXPECT_TRUE(pty.SlaveHasBother());

  // While the session holds COM 7, nobody else opens it.
  SerialError error;
  EXPECT_FALSE(SerialPort::OpenCom(folder_, 7, 28800, error));
  EXPECT_EQ(error.kind, SerialErrorKind::Busy);

  const SerialSendDone done = WaitDone();
  EXPECT_EQ(done.id, *id);
  EXPECT_EQ(done.result, 0);
  const std::vector<SimWrite> expected = {
      {SerialParity::Mark, {2, 2, 0xD1, 0x11, 0x01, 0x01}},
      {SerialParity::Space, frame},
  };
  EXPECT_EQ(ptyCard.Received(), expected) << Describe(ptyCard.Received());
  EXPECT_EQ(windows.HandleSendDone(done), std::vector<K>{K::SendComm40PN});
  EXPECT_TRUE(SerialPort::OpenCom(folder_, 7, 28800, error))
      << "closing frees the port: " << SerialErrorText(error);
}

TEST_F(SerialPtyTest, BroadcastGoesOutWithMarkParityAndNeedsNoAnswer) {
  const Bytes clockSet = {2, 0xCD, 0x07, 0x10, 0x09, 0x08, 0x05, 0x03, 0x01, 0x07, 0xAA};
  ScriptedCard card(SerialParity::Mark, 10, SerialParity::Mark, clockSet.size());  // a silent card
  PtyCard ptyCard(pty, card);
  SerialSendWindows windows(queue.Sink(), RealSerialPorts(folder_), prompter_);
  ASSERT_TRUE(windows.Start(Job(K::SendCommGroup40PN, clockSet, 0)));
  EXPECT_EQ(WaitDone().result, 0);
  Bytes wire = {0x55, 0x55, 7, 1, 2, 0x11, 0xCD, 0x07, 0x10, 0x09};
  wire.insert(wire.end(), clockSet.begin(), clockSet.end());
  wire[10] = 0x55;
  ASSERT_TRUE(ptyCard.WaitForBytes(wire.size(), ms(2000)));
  EXPECT_EQ(ptyCard.Received(), (std::vector<SimWrite>{{SerialParity::Mark, wire}}))
      << Describe(ptyCard.Received());
}

// At 9600 baud 4000 bytes are 4.6 s of wire time. A pty takes them all at
// once, as a driver's queue would; the session keeps to the line's pace, so a
// stop in the middle ends at once and leaves the rest unsent.
TEST_F(SerialPtyTest, AStopDuringTheDataEndsAtOnceAndSendsNoMore) {
  const Bytes frame = TestFrame(4000, {2, 0xC4});
  ScriptedCard card = ScriptedCard::Single(6, frame.size());
  card.headerAnswer = {{ms(1), {2}}};
  PtyCard ptyCard(pty, card);
  SerialSendWindows windows(queue.Sink(), RealSerialPorts(folder_), prompter_);
  SerialJob job = Job(K::SendComm40PN, frame, 1);
  job.baudRate = 9600;
  ASSERT_TRUE(windows.Start(job));
  ASSERT_TRUE(ptyCard.WaitForBytes(6 + 256, ms(5000)));

  const auto before = std::chrono::steady_clock::now();
  windows.BeginTransfer();  // a new transfer takes over
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, ms(2000)) << "well before the 4.6 s the queue would take";

  std::this_thread::sleep_for(ms(300));
  std::size_t received = 0;
  for (const SimWrite& w : ptyCard.Received()) received += w.bytes.size();
  EXPECT_LT(received, 6 + frame.size() / 2) << "the rest of the frame is not sent after the stop";
}

TEST_F(SerialPtyTest, SilentCardTimesOutAfterTheHeader) {
  ScriptedCard card = ScriptedCard::Single(2, 1);
  PtyCard ptyCard(pty, card);
  SerialSendWindows windows(queue.Sink(), RealSerialPorts(folder_), prompter_);
  ASSERT_TRUE(windows.Start(Job(K::SendComm, {2, 0xC4, 0x01, 0x00, 0xAA}, 0)));
  EXPECT_EQ(WaitDone().result, 1);
  EXPECT_EQ(ptyCard.Received(), (std::vector<SimWrite>{{SerialParity::Mark, {2, 2}}}));
}

}  // namespace
