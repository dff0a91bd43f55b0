/*
 * Tests the control senders: power, clock set, screen parameters, lock and unlock, reset, count
 * time, glyph data and raw frame files. Each case configures screens through the shared fixture,
 * queues prompter_ answers where a sender asks first, writes the input files, and inspects the
 * requests and calls the fake coordinator recorded. Several cases check that a prompt answer gates
 * the send. They also check that a refused start leaves saved records and captions unchanged, and
 * that broken or short files end in a message with no transfer.
 */
#include <gtest/gtest.h>

#include "editor/work_files.h"
#include "fake_coordinator.h"
#include "link/control_senders.h"

class ControlSenderTest : public SenderTest {};

// With timed power enabled, the forced-power command first shows an OkCancel prompt. Cancel means
// no coordinator call; Ok sends the 5-byte frame over the network handshake with op code 6 and
// expected reply 0xFF.
TEST_F(ControlSenderTest, ForcedPowerWarnsWhenTimedPowerIsOn) {
  Configure(0, 1, kCommNetwork);
  Rec(0).SetTimedPowerEnabled(1);
  prompter_.Answer(MsgAnswer::Cancel);
  SendPowerCommand(ctx, 0xFF, 0, Rec(0));
  EXPECT_TRUE(link.calls.empty());
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].buttons, MsgButtons::OkCancel);

  prompter_.Answer(MsgAnswer::Ok);
  SendPowerCommand(ctx, 0xFF, 0, Rec(0));
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xC4, 0x01, 0xFF, 0xAA}));
  EXPECT_EQ(link.Last().Handshake().netHeader, (Bytes{1, 1, 0xC4, 0x01, 0xFF, 0xFF}));
  EXPECT_EQ(link.Last().Handshake().expectedReply, 0xFF);
  EXPECT_EQ(link.Last().Handshake().netOpCode, 6);
}

// Screen index 2 gives address 3 in both frame and header. Without timed power the network header
// shrinks to {3, 3} for every model 0 to 3, no prompt appears, and the reply expected is the
// address.
TEST_F(ControlSenderTest, ForcedPowerWithoutTimedPowerUsesTheShortIntro) {
  for (int model = 0; model <= 3; ++model) {
    link = FakeCoordinator{};
    Configure(2, model, kCommNetwork);
    SendPowerCommand(ctx, 0, 2, Rec(2));
    ASSERT_EQ(link.requests.size(), 1u);
    EXPECT_EQ(link.Last().frame, (Bytes{3, 0xC4, 0x01, 0x00, 0xAA}));
    EXPECT_EQ(link.Last().Handshake().netHeader, (Bytes{3, 3})) << model;
    EXPECT_EQ(link.Last().Handshake().expectedReply, 3);
  }
  EXPECT_TRUE(prompter_.Messages().empty());
  // On a serial line the failed open is told, and nothing is started behind it.
  link = FakeCoordinator{};
  // The refused serial start is reported by port name only, since no detail is set. The request is
  // still recorded, with extra 0.
  link.refuse = StartRefusal::PortNotOpened;
  Configure(2, 3, kCommRS232);
  SendPowerCommand(ctx, 0, 2, Rec(2));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"无法打开串口 COM3"}));
  EXPECT_EQ(link.Last().Serial().extra, 0x00);
}

// Models 0 and 1 build a 14-byte 0xC1 frame from the screen, with extra 8, until a "settime1" file
// exists. After that, the file's bytes are sent unchanged under the clock-data caption. Model 3
// gets the 11-byte 0xCD clock-set frame with extra 0 whether a file is present or not.
TEST_F(ControlSenderTest, ClockSetOfModels0And1SendsTheClockAreaWhenItHasOne) {
  Configure(0, 0, kCommRS232);
  Rec(0).SetLayoutCode(2);
  ClockSetClick(ctx, doc.CurrentScreenIndex);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame,
            (Bytes{1, 0xC1, 2, 1, 0x08, 0x10, 0x09, 0x08, 0x05, 0x03, 0x01, 0x07, 0x0E, 0xAA}));
  EXPECT_EQ(link.Last().caption, "校时");
  EXPECT_EQ(link.Last().Serial().extra, 8);

  const Bytes clockArea = ClockAreaFrame01(1, 0xC1, 2, 3, FrameDateTime::Of(2026, 3, 1, 14, 5, 9), 0x24);
  WriteFile("settime1", clockArea);
  ClockSetClick(ctx, doc.CurrentScreenIndex);
  ASSERT_EQ(link.requests.size(), 2u);
  EXPECT_EQ(link.Last().frame, clockArea);
  EXPECT_EQ(link.Last().caption, "发送时钟数据");

  // Models 2-4 always get the clock-set frame.
  Configure(0, 3, kCommRS232);
  ClockSetClick(ctx, doc.CurrentScreenIndex);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xCD, 0x07, 0x10, 0x09, 0x08, 0x05, 0x03, 0x01, 0x07, 0xAA}));
  EXPECT_EQ(link.Last().Serial().extra, 0);
}

TEST_F(ControlSenderTest, ScreenParamsClearTheLockInSysSetupOnly) {
  Rec(1).SetLockedPage(5);
  // The setup is saved with lock 5 so the case can see which copy the parameter send changes. The
  // first attempt, after the warning is accepted, fails on the missing "SetPIng2" file.
  SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  doc.CurrentScreenIndex = 1;
  prompter_.Answer(MsgAnswer::Ok);
  ScreenParamsClick(ctx, doc.CurrentScreenIndex);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"重新加载显示屏参数后，原显示内容将被清除.\n需重新发送显示屏内容！",
                                      "找不到文件SetPIng2"}));
  EXPECT_TRUE(link.requests.empty());

  const Bytes params = ScreenParamsFrame(Rec(1), 2);
  WriteFile("SetPing2", params);
  ctx.broadcast = true;  // never broadcast
  prompter_.Answer(MsgAnswer::Ok);
  ScreenParamsClick(ctx, doc.CurrentScreenIndex);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame, params);
  // Broadcast is on, but the parameter frame still uses the single-card window. After the send,
  // only the stored copy loses its lock: Rec keeps 5, and Stored shows 0.
  EXPECT_EQ(link.Last().Serial().window, SendWindowClass::SendComm40PN);
  EXPECT_EQ(Rec(1).LockedPage(), 5);
  EXPECT_EQ(Stored(1).LockedPage(), 0);

  // A refused start leaves SysSetup alone.
  SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  link.refuse = StartRefusal::PortNotOpened;
  SendScreenParams(ctx, "SetPIng2", Rec(1), 1);
  EXPECT_EQ(Stored(1).LockedPage(), 5);
}

// PageOfNodeText takes the number at the end of a node's text. A single-card lock sends the 0xFF,
// 3 frame but changes neither the caption nor the record. Each broadcast toggles the caption
// between lock and unlock text and stores the page, then 0. The single-card caption ends in a
// space, the broadcast one does not.
TEST_F(ControlSenderTest, LockFramesAndWhenTheStateSwitches) {
  EXPECT_EQ(PageOfNodeText("Page3"), 3);
  EXPECT_EQ(PageOfNodeText("TimePage12"), 12);
  Rec(0).SetHasMainArea(0);

  std::string caption = "锁定";
  SendLockCommand(ctx, 0, 3, caption);
  ASSERT_EQ(link.calls, (std::vector<std::string>{"BeginTransfer", "Start"}));
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xC5, 0x02, 0xFF, 0x03, 0xAA}));
  EXPECT_EQ(link.Last().Serial().lockValue, "3");
  EXPECT_EQ(link.Last().effect, RecordEffect::LockPage);
  EXPECT_EQ(link.Last().caption, "发送锁、解屏命令 ");
  // A single card switches the state when it answers.
  EXPECT_EQ(caption, "锁定");
  EXPECT_EQ(Rec(0).LockedPage(), 0);

  ctx.broadcast = true;
  SendLockCommand(ctx, 0, 3, caption);
  EXPECT_EQ(link.Last().Serial().window, SendWindowClass::SendCommGroup40PN);
  EXPECT_EQ(link.Last().caption, "发送锁、解屏命令");
  EXPECT_EQ(caption, "解锁");
  EXPECT_EQ(Stored(0).LockedPage(), 3);
  SendLockCommand(ctx, 0, 3, caption);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xC5, 0x02, 0x00, 0x00, 0xAA}));
  EXPECT_EQ(caption, "锁定");
  EXPECT_EQ(Stored(0).LockedPage(), 0);

  // Model 1 has its own codes; a refused broadcast switches nothing.
  Configure(0, 1, kCommRS485);
  link.refuse = StartRefusal::PortNotOpened;
  SendLockCommand(ctx, 0, 3, caption);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xC9, 0x01, 0x03, 0xAA}));
  EXPECT_EQ(caption, "锁定");
  EXPECT_EQ(Stored(0).LockedPage(), 0);

  // The main area must have been sent first.
  link = FakeCoordinator{};
  // With a main area present but not sent, the lock is refused with a message before any
  // coordinator call.
  Rec(0).SetHasMainArea(1);
  SendLockCommand(ctx, 0, 3, caption);
  EXPECT_TRUE(link.calls.empty());
  EXPECT_EQ(Messages().back(), "请先加载主区域数据文件 ");
}

// Model 0 sends reset with no prompt. Model 1 asks first and sends the 0xCD frame only on Ok.
// Model 2 on the network sends the 0xCF frame with op code 12, and its header repeats the frame
// bytes after the doubled address, then a trailing 0.
TEST_F(ControlSenderTest, ResetAsksAndHasNoFormOnModel0) {
  Configure(0, 0, kCommRS232);
  SendResetCommand(ctx, 0, Rec(0), 0);
  EXPECT_TRUE(prompter_.Messages().empty());
  Configure(0, 1, kCommRS232);
  prompter_.Answer(MsgAnswer::Cancel);
  SendResetCommand(ctx, 0, Rec(0), 0);
  EXPECT_TRUE(link.requests.empty());
  prompter_.Answer(MsgAnswer::Ok);
  SendResetCommand(ctx, 0, Rec(0), 0);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xCD, 0x01, 0x00, 0xAA}));
  Configure(0, 2, kCommNetwork);
  prompter_.Answer(MsgAnswer::Ok);
  SendResetCommand(ctx, 0, Rec(0), 0);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xCF, 0x00, 0xAA}));
  EXPECT_EQ(link.Last().Handshake().netHeader, (Bytes{1, 1, 0xCF, 0x00, 0xAA, 0x00}));
  EXPECT_EQ(link.Last().Handshake().netOpCode, 12);
}

namespace {
// Builds a count-time file: address n, code 0xC7 and the claimed count, zero-padded to 31 bytes.
// Then come `records` 40-byte areas of little-endian ints at offsets 0, 4, 12, 16 and 20, and a
// closing 0xAA. Count and records are separate so a file can claim more than it holds. For
// example, SignTimeFile(1, 2, 2) is 31 + 80 + 1 = 112 bytes.
Bytes SignTimeFile(int n, int count, int records) {
  Bytes f{static_cast<std::uint8_t>(n), 0xC7, static_cast<std::uint8_t>(count)};
  f.resize(31, 0);
  for (int k = 0; k < records; ++k) {
    Bytes area(40, 0);
    PutI32LE(area, 0, n);
    PutI32LE(area, 4, k + 1);
    PutI32LE(area, 12, 8 * k);
    PutI32LE(area, 16, 16);
    PutI32LE(area, 20, 1);
    f.insert(f.end(), area.begin(), area.end());
  }
  f.push_back(0xAA);
  return f;
}
}  // namespace

// With count 0 the sent frame shrinks to 4 bytes, which the sender also writes to SendSignTime1,
// and it returns 0. The single-card window is used although broadcast is on. With two items each
// takes 21 bytes, so the frame is 4 + 42 = 46 bytes, the extra equals the item count, and index 24
// holds the second area's k + 1 value.
TEST_F(ControlSenderTest, CountTimeWritesTheFrameItSends) {
  WriteFile("SignTime1", SignTimeFile(1, 0, 0));
  ctx.broadcast = true;
  EXPECT_EQ(SendSignTime(ctx, Rec(0), 0), 0);
  EXPECT_EQ(ReadFile("SendSignTime1"), (Bytes{1, 0xC7, 0x00, 0xAA}));
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xC7, 0x00, 0xAA}));
  EXPECT_EQ(link.Last().Serial().window, SendWindowClass::SendComm40PN);
  EXPECT_EQ(link.Last().caption, "发送时钟计时数据");
  EXPECT_EQ(confirmed, 0);

  WriteFile("SignTime1", SignTimeFile(1, 2, 2));
  EXPECT_EQ(SendSignTime(ctx, Rec(0), 0), 2);
  EXPECT_EQ(link.Last().frame.size(), 4u + 2 * 21);
  EXPECT_EQ(link.Last().Serial().extra, 2);
  EXPECT_EQ(ReadFile("SendSignTime1"), link.Last().frame);
  EXPECT_EQ(link.Last().frame[3 + 21], 2);  // slot of the second item
}

// All three files are refused with no call, no SendSignTime1 file and no message: count 3 with two
// areas, nine areas counted as nine, and a 2-byte file.
TEST_F(ControlSenderTest, CountTimeFileThatClaimsMoreThanItHoldsIsNotSent) {
  for (const Bytes& bad : {SignTimeFile(1, 3, 2), SignTimeFile(1, 9, 9), Bytes{1, 0xC7}}) {
    WriteFile("SignTime1", bad);
    EXPECT_FALSE(SendSignTime(ctx, Rec(0), 0));
  }
  EXPECT_TRUE(link.calls.empty());
  EXPECT_FALSE(FileExists("SendSignTime1"));
  EXPECT_TRUE(prompter_.Messages().empty());
}

// A missing glyph file yields only a status line. The file's bytes are sent between an address,
// 0xD5, 0x2A prefix and a closing 0xAA. On model 4 over the network the glyph transport is used,
// with 0x2A as its intro byte.
TEST_F(ControlSenderTest, GlyphDataFrameAndItsModel4Thread) {
  SendGlyphData(ctx, "Code-12", Rec(0), 0);
  EXPECT_EQ(status, (std::vector<std::string>{"没有找到相关文件！"}));
  EXPECT_TRUE(link.calls.empty());

  const Bytes cells{8, 16, 0xAA, 0x55, 0xFF};
  WriteFile("Code-12", cells);
  SendGlyphData(ctx, "Code-12", Rec(0), 0);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xD5, 0x2A, 8, 16, 0xAA, 0x55, 0xFF, 0xAA}));
  EXPECT_EQ(link.Last().caption, "字模数据");
  Configure(0, 4, kCommNetwork);
  SendGlyphData(ctx, "Code-12", Rec(0), 0);
  EXPECT_EQ(link.Last().Via(), Transport::NetModel4Glyph);
  EXPECT_EQ(link.Last().Model4().introByte, 0x2A);
}

// The raw file goes out unchanged, over the serial transport, even with a network screen of model
// 3. On model 1 over RS232 the request count stays at 1, so that second call adds nothing.
TEST_F(ControlSenderTest, RawFrameFilesGoOnTheSerialLineUnchanged) {
  SendRawFrameFile(ctx, RawFrameFile::SetCountTime, doc.CurrentScreenIndex);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"找不到文件SetCountTime"}));
  const Bytes raw{1, 0x77, 0xAA, 0x55, 0xAA};
  WriteFile("SetWordMode", raw);
  Configure(0, 3, kCommNetwork);
  SendRawFrameFile(ctx, RawFrameFile::SetWordMode, doc.CurrentScreenIndex);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().Via(), Transport::Serial);
  EXPECT_EQ(link.Last().Serial().window, SendWindowClass::SendComm40MN);
  EXPECT_EQ(link.Last().frame, raw);
  EXPECT_EQ(link.Last().caption, "发送字模");
  Configure(0, 1, kCommRS232);
  SendRawFrameFile(ctx, RawFrameFile::SetWordMode, doc.CurrentScreenIndex);
  EXPECT_EQ(link.requests.size(), 1u);
}

// The not-connected message names the screen as "2-屏2", and a busy coordinator makes SendClockSet
// return false. The messages accumulate in the order shown.
TEST_F(ControlSenderTest, RefusedStartsAreTold) {
  Configure(1, 2, kCommNetwork);
  link.refuse = StartRefusal::NotConnected;
  SendClockSet(ctx, Rec(1), 1);
  link.refuse = StartRefusal::Busy;
  EXPECT_FALSE(SendClockSet(ctx, Rec(1), 1));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"请与2-屏2建立连接！", "正在发送数据，请稍后再试！"}));

  // A parameter file too short for its header is refused like a missing one.
  link = FakeCoordinator{};
  // This 4-byte parameter file is shorter than its header, so it gets the same not-found message
  // and makes no call.
  WriteFile("SetPIng2", Bytes{2, 0xC1, 0x08, 0x01});
  SendScreenParams(ctx, "SetPIng2", Rec(1), 1);
  EXPECT_EQ(Messages().back(), "找不到文件SetPIng2");
  EXPECT_TRUE(link.calls.empty());
}
