/*
 * Tests the senders for the main area, subtitle, clock and temperature. Each case sets up a screen
 * through the shared fixture: Configure, Rec, flags, prompter_ answers and files written with
 * WriteFile. It then calls one sender and checks what the fake coordinator `link` recorded, the
 * messages and status lines, and the record and change flags afterwards. Looping cases assign a
 * fresh FakeCoordinator first, so each iteration's `calls` and `requests` start empty. The order
 * BeginTransfer then Start is asserted wherever a path begins a transfer. The network handshake
 * path for the main area on models 0 to 2 records Start alone.
 */
#include <gtest/gtest.h>

#include "editor/work_files.h"
#include "fake_coordinator.h"
#include "link/area_senders.h"
#include "support/test_frames.h"

class AreaSenderTest : public SenderTest {};

// Each case pairs a model and broadcast setting with the window class the request must carry.
// Model 0 with broadcast still expects SendComm, the same class as a plain single-card send, while
// the other models switch to a group class when broadcasting.
TEST_F(AreaSenderTest, MainAreaGoesOutUnchangedAndMarksTheRecordAtTheStart) {
  struct Case {
    const char* name;
    int model;
    bool broadcast;
    SendWindowClass window;
  };
  for (const Case& c : {Case{"model 0, broadcast: single card", 0, true, SendWindowClass::SendComm},
                        Case{"model 1", 1, false, SendWindowClass::SendComm40P},
                        Case{"model 1, broadcast", 1, true, SendWindowClass::SendCommGroup},
                        Case{"model 2, broadcast", 2, true, SendWindowClass::SendCommGroup40PN},
                        Case{"model 3", 3, false, SendWindowClass::SendComm40MN},
                        Case{"model 4, broadcast", 4, true, SendWindowClass::SendCommGroup40MN}}) {
    SCOPED_TRACE(c.name);
    // Without this reset the `calls` list would hold the previous case's BeginTransfer and Start,
    // and the exact-list assertion below would fail.
    link = FakeCoordinator{};
    Configure(1, c.model, kCommRS232);
    Rec(1).SetHasMainArea(1);
    Rec(1).SetMainAreaSent(0);
    // A nonzero locked page is set so the case can observe that a started main-area send resets it
    // to 0.
    Rec(1).SetLockedPage(4);
    flags.MainAreaChanged = 1;
    // The 3 passed last here reappears as Serial().extra below, and the file is also compared byte
    // for byte with the frame sent.
    const Bytes file = PageFile(2, MainAreaCode(c.model), 3);
    WriteFile("ping2.imf", file);
    ctx.broadcast = c.broadcast;
    // The work file number is one above the screen index, as in every case here: PingImf(2) goes
    // with screen index 1.
    SendMainArea(ctx, WorkFiles::PingImf(2), 1);
    ASSERT_EQ(link.calls, (std::vector<std::string>{"BeginTransfer", "Start"}));
    const TransferRequest& r = link.Last();
    EXPECT_EQ(r.frame, file);
    EXPECT_EQ(r.Serial().window, c.window);
    EXPECT_EQ(r.Serial().extra, 3);
    EXPECT_EQ(r.caption, "发送主区域数据");
    EXPECT_TRUE(r.Serial().showProgress);
    EXPECT_EQ(Rec(1).MainAreaSent(), 1);
    EXPECT_EQ(Rec(1).LockedPage(), 0);
    // The changed record must also match the stored copy, so MainAreaSent and the cleared lock are
    // saved as well as set.
    EXPECT_EQ(Stored(1), Rec(1));
    // The flag is cleared only because the start succeeded; the refused-port case below expects it
    // to stay 1.
    EXPECT_EQ(flags.MainAreaChanged, 0);
  }
}

// With no main area, no Ping file is written at all, yet a fixed 10-byte frame is sent with extra
// 1, and MainAreaSent is stored as 1.
TEST_F(AreaSenderTest, ScreenWithoutMainAreaGetsTheEmptyFrame) {
  Configure(0, 2, kCommRS232);
  Rec(0).SetHasMainArea(0);
  Rec(0).SetLayoutCode(3);
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame, (Bytes{1, 0xD1, 3, 2, 1, 0, 0, 0, 1, 0xAA}));
  EXPECT_EQ(link.Last().Serial().extra, 1);
  EXPECT_EQ(Stored(0).MainAreaSent(), 1);
}

// The same missing file gives two outcomes. With main height 16 the sender only posts a status
// line and leaves MainAreaSent 0. With height 0 it sends the 10-byte empty frame and marks the
// area sent.
TEST_F(AreaSenderTest, MissingPageFileSendsTheEmptyFrameOnlyWhenTheBandsTakeTheRows) {
  Rec(0).SetHasMainArea(1);
  Rec(0).SetMainHeight(16);
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  EXPECT_EQ(status, (std::vector<std::string>{"没有找到Ping1.imf文件！"}));
  EXPECT_TRUE(link.requests.empty());
  EXPECT_EQ(Rec(0).MainAreaSent(), 0);

  Rec(0).SetMainHeight(0);
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame.size(), 10u);
  EXPECT_EQ(Rec(0).MainAreaSent(), 1);
}

// Both files are too short: 3 bytes, and 10 bytes whose content does not fit. Each is treated like
// a missing file, so two status lines appear, one per call, and neither a request nor the sent
// mark results.
TEST_F(AreaSenderTest, PageFileCutShortIsRefusedAndNothingIsSent) {
  Rec(0).SetHasMainArea(1);
  Rec(0).SetMainHeight(0);
  for (const Bytes& shortFile : {Bytes{1, 0xD1, 0}, Bytes{1, 0xD1, 0, 2, 3, 1, 0, 3, 5, 0xAA}}) {
    WriteFile("Ping1.imf", shortFile);
    SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  }
  EXPECT_EQ(status.size(), 2u);
  EXPECT_EQ(status[0], "没有找到Ping1.imf文件！");
  EXPECT_TRUE(link.requests.empty());
  EXPECT_EQ(Stored(0).MainAreaSent(), 0);
}

// A refused start shows the port error with its detail appended after the port name. It leaves
// both the live and stored MainAreaSent at 0 and keeps MainAreaChanged at 1.
TEST_F(AreaSenderTest, PortThatDidNotOpenIsToldAndNothingIsMarkedSent) {
  Rec(0).SetHasMainArea(0);
  flags.MainAreaChanged = 1;
  link.refuse = StartRefusal::PortNotOpened;
  link.refusalDetail = "COM3: 没有那个文件或目录";
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"无法打开串口 COM3: 没有那个文件或目录"}));
  EXPECT_EQ(Rec(0).MainAreaSent(), 0);
  EXPECT_EQ(Stored(0).MainAreaSent(), 0);
  EXPECT_EQ(flags.MainAreaChanged, 1);

  // With the detail cleared, the message is just the port name. The first SendSubtitle finds no
  // file and only sets status, so the last message afterwards comes from the second, refused call.
  link.refusalDetail.clear();
  SendSubtitle(ctx, WorkFiles::TitleImf(1), Rec(0), 0);  // no file: status only
  WriteFile("Title1.imf", PageFile(1, 0xD2, 1));
  flags.SubtitleChanged = 1;
  SendSubtitle(ctx, WorkFiles::TitleImf(1), Rec(0), 0);
  EXPECT_EQ(Messages().back(), "无法打开串口 COM3");
  EXPECT_EQ(flags.SubtitleChanged, 1);
}

// Network sends for models 0 to 2 use the handshake transport with op code 2. Model 0's header is
// just {1, 1}, and model 2 expects reply 1 where the others expect 3. Model 4 takes its own
// transport after BeginTransfer, with the intro byte matching the file's third PageFile argument
// and the delay taken from doc.IPDelay.
TEST_F(AreaSenderTest, NetworkMainAreaRepliesByModel) {
  WriteFile("Ping1.imf", PageFile(1, 0xC2, 3));
  Rec(0).SetHasMainArea(1);
  struct Case {
    int model;
    Bytes header;
    int reply;
  };
  for (const Case& c :
       {Case{0, {1, 1}, 3}, Case{1, {1, 1, 0xC2, 0, 2, 3}, 3}, Case{2, {1, 1, 0xC2, 0, 2, 3}, 1}}) {
    SCOPED_TRACE(testing::Message() << "model " << c.model);
    link = FakeCoordinator{};
    Configure(0, c.model, kCommNetwork);
    SendMainArea(ctx, WorkFiles::PingImf(1), 0);
    ASSERT_EQ(link.calls, (std::vector<std::string>{"Start"})) << c.model;  // no BeginTransfer on this path
    EXPECT_EQ(link.Last().Via(), Transport::NetHandshake);
    EXPECT_EQ(link.Last().Handshake().netHeader, c.header);
    EXPECT_EQ(link.Last().Handshake().expectedReply, c.reply);
    EXPECT_EQ(link.Last().Handshake().netOpCode, 2);
    // The progress bar is a serial parameter: the TCP path has none to show.
    EXPECT_FALSE(std::holds_alternative<SerialParams>(link.Last().params));
  }
  link = FakeCoordinator{};
  Configure(0, 4, kCommNetwork);
  doc.IPDelay = 120;
  SendMainArea(ctx, WorkFiles::PingImf(1), 0);
  ASSERT_EQ(link.calls, (std::vector<std::string>{"BeginTransfer", "Start"}));
  EXPECT_EQ(link.Last().Via(), Transport::NetModel4);
  EXPECT_EQ(link.Last().Model4().introByte, 3);
  EXPECT_EQ(link.Last().Model4().delayMs, 120);
  EXPECT_EQ(link.Last().caption, "主区域数据");
}

// A clock send is refused with a message while the main area is unsent, and nothing is previewed.
// A 5-byte clock file counts as missing. A whole ClockAreaFrame23 file goes out unchanged in the
// group window with extra 0, clears ClockChanged and brings `previewed` to 2.
TEST_F(AreaSenderTest, ClockWaitsForTheMainAreaAndNeedsAWholeClockFile) {
  Rec(0).SetHasMainArea(1);
  Rec(0).SetMainAreaSent(0);
  SendClock(ctx, WorkFiles::SetTime(1), Rec(0), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"请先加载主区域数据文件 "}));
  EXPECT_EQ(previewed, 0);

  Rec(0).SetMainAreaSent(1);
  WriteFile("SetTime1", Bytes{1, 0xC2, 0x0B, 1, 0x24});
  SendClock(ctx, WorkFiles::SetTime(1), Rec(0), 0);
  EXPECT_EQ(status, (std::vector<std::string>{"没有找到SetTime1文件！"}));
  EXPECT_TRUE(link.requests.empty());

  const Bytes clock = ClockAreaFrame23(1, 1, 0x24, 1, 0, FrameDateTime::Of(2026, 3, 1, 14, 5, 9));
  WriteFile("SetTime1", clock);
  flags.ClockChanged = 1;
  ctx.broadcast = true;
  SendClock(ctx, WorkFiles::SetTime(1), Rec(0), 0);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame, clock);
  EXPECT_EQ(link.Last().Serial().window, SendWindowClass::SendCommGroup40PN);
  EXPECT_EQ(link.Last().Serial().extra, 0);
  EXPECT_EQ(flags.ClockChanged, 0);
  EXPECT_EQ(previewed, 2);
}

// The 7-byte temperature file is not sent as is; a 15-byte frame is built from it. Only the byte
// at index 3 (3 broadcasting, 2 otherwise) and the extra (0 versus 1) differ between the two runs.
// Each send asks first, so an Ok answer is queued before every call.
TEST_F(AreaSenderTest, TemperatureAloneOnModels2And3IsBuiltWithItsAreaMode) {
  WriteFile("Temperature1", Bytes{1, 0xC2, 0x00, 0x21, 0x01, 0x02, 0xAA});
  Rec(0).SetHasTemperature(1);
  for (bool broadcast : {false, true}) {
    link = FakeCoordinator{};
    prompter_.Answer(MsgAnswer::Ok);
    ctx.broadcast = broadcast;
    flags.TemperatureChanged = 1;
    SendTemperature(ctx, WorkFiles::Temperature(1), Rec(0), 0);
    ASSERT_EQ(link.calls, (std::vector<std::string>{"BeginTransfer", "Start"}));
    const Bytes& f = link.Last().frame;
    EXPECT_EQ(f, (Bytes{1, 0xC2, 0x0B, static_cast<std::uint8_t>(broadcast ? 3 : 2), 0x02, 1, 0x21, 0x10,
                        0x09, 0x08, 0x05, 0x03, 0x01, 0x07, 0xAA}));
    EXPECT_EQ(link.Last().Serial().extra, broadcast ? 0 : 1);
    EXPECT_EQ(flags.TemperatureChanged, 0);
  }
  // Over the network the temperature send also begins the transfer first.
  link = FakeCoordinator{};
  prompter_.Answer(MsgAnswer::Ok);
  // On the network, model 3 begins the transfer and then starts a handshake with header {1, 1},
  // reply 2 and op code 3.
  Configure(0, 3, kCommNetwork);
  SendTemperature(ctx, WorkFiles::Temperature(1), Rec(0), 0);
  ASSERT_EQ(link.calls, (std::vector<std::string>{"BeginTransfer", "Start"}));
  EXPECT_EQ(link.Last().Handshake().netHeader, (Bytes{1, 1}));
  EXPECT_EQ(link.Last().Handshake().expectedReply, 0x02);
  EXPECT_EQ(link.Last().Handshake().netOpCode, 3);
}

// Cancelling the sensor prompt still clears TemperatureChanged and shows the sensor message, but
// confirms nothing. With Ok, a 4-byte file is rejected with its own message before any coordinator
// call.
TEST_F(AreaSenderTest, TemperatureRefusals) {
  Rec(0).SetHasTemperature(1);
  flags.TemperatureChanged = 1;
  prompter_.Answer(MsgAnswer::Cancel);
  SendTemperature(ctx, WorkFiles::Temperature(1), Rec(0), 0);
  EXPECT_EQ(flags.TemperatureChanged, 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"使用温度显示控制卡需要外接温度传感器！"}));
  EXPECT_EQ(confirmed, 0);

  prompter_.Answer(MsgAnswer::Ok);
  WriteFile("Temperature1", Bytes{1, 0xC2, 0x00, 0x21});  // short
  SendTemperature(ctx, WorkFiles::Temperature(1), Rec(0), 0);
  EXPECT_EQ(Messages().back(), "没有找到温度设置文件");
  EXPECT_TRUE(link.calls.empty());
}

// For model 1, one request combines the clock and temperature files: code 0xCC at index 1, the
// clock file's 3 at index 2, and the temperature byte 0x21 at index 3, with extra 8. The aggregate
// sets all four flags. Afterwards the clock, temperature and subtitle flags are clear and
// MainAreaChanged stays 1.
TEST_F(AreaSenderTest, TemperatureButtonPicksTheFrameByModel) {
  const Bytes clock1 = ClockAreaFrame01(1, 0xC1, 0, 3, FrameDateTime::Of(2026, 3, 1, 14, 5, 9), 0x24);
  WriteFile("SetTime1", clock1);
  WriteFile("Temperature1", Bytes{1, 0xCB, 0x00, 0x21, 0x01, 0x02, 0xAA});
  Configure(0, 1, kCommRS485);
  Rec(0).SetHasClock(1);
  Rec(0).SetHasTemperature(1);
  flags = {1, 1, 1, 1};
  TemperatureClick(ctx, doc.CurrentScreenIndex);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame[1], 0xCC);
  EXPECT_EQ(link.Last().frame[2], 3);
  EXPECT_EQ(link.Last().frame[3], 0x21);
  EXPECT_EQ(link.Last().caption, "发送时钟温度数据");
  EXPECT_EQ(link.Last().Serial().extra, 8);
  EXPECT_EQ(flags.ClockChanged + flags.TemperatureChanged + flags.SubtitleChanged, 0);
  EXPECT_EQ(flags.MainAreaChanged, 1);

  // Model 4 sends its own clock frame, which carries the temperature.
  link = FakeCoordinator{};
  Configure(0, 4, kCommNetwork);
  // A 20-byte clock file whose byte 2 (0x10) becomes the model 4 intro byte; the frame goes out
  // unchanged.
  Bytes clock4(20, 0xFF);
  clock4[0] = 1;
  clock4[1] = 0xC2;
  clock4[2] = 0x10;
  clock4[19] = 0xAA;
  WriteFile("SetTime1", clock4);
  TemperatureClick(ctx, doc.CurrentScreenIndex);
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.Last().frame, clock4);
  EXPECT_EQ(link.Last().Model4().introByte, 0x10);
}
