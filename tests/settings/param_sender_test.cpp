// The dialog's send of SetPIng<N> and its re-addressing command, against a
// link that records what it is asked.
#include "settings/param_sender.h"

#include <gtest/gtest.h>

#include "link/fake_coordinator.h"
#include "platform/ini_file.h"
#include "platform/net_delay.h"

namespace {

// Supplies ParamFile, a twelve-byte parameter frame whose first byte is the screen number n and
// whose other bytes are the same for every n.
class ParamSenderTest : public SenderTest {
 protected:
  Bytes ParamFile(int n) const {
    return {static_cast<std::uint8_t>(n), 0xC1, 8, 1, 0, 0, 0x80, 1, 4, 1, 0xFF, 0xAA};
  }
};

// Each serial row pins the send window and extra value expected for a model on its line. The
// address 3 agrees with the number of screen index 2 and with the frame's first byte.
TEST_F(ParamSenderTest, TheTransportFollowsTheModelAndTheLine) {
  const Bytes file = ParamFile(3);
  struct Case {
    int model;
    std::uint8_t comm;
    SendWindowClass window;
    int extra;
  } serial[] = {
      {0, kCommRS232, SendWindowClass::SendComm, 8},     {1, kCommRS485, SendWindowClass::SendComm40P, 8},
      {2, kCommRS485, SendWindowClass::SendComm40PN, 0}, {3, kCommRS485, SendWindowClass::SendComm40MN, 0},
      {4, kCommRS232, SendWindowClass::SendComm40MN, 0},
  };
  for (const Case& c : serial) {
    Configure(2, c.model, c.comm);
    // The last argument is the delay. On model 4's network path it reaches the request as
    // Model4().delayMs, so 65 gives 65.
    const auto r = ParamFileRequest(2, Rec(2), file, 50);
    ASSERT_TRUE(r) << c.model;
    ASSERT_EQ(r->Via(), Transport::Serial);
    EXPECT_EQ(r->Serial().window, c.window) << c.model;
    EXPECT_EQ(r->Serial().extra, c.extra) << c.model;
    EXPECT_EQ(r->Serial().address, 3);
    EXPECT_EQ(r->Serial().lockValue, "0");
    EXPECT_EQ(r->caption, "发送屏参数据");
    EXPECT_EQ(r->frame, file);
  }
  // Network: [N, N] on model 0, the six-byte intro on 1 to 3; the card
  // answers 8 on models 0 and 1, its address on 2 and 3.
  struct Net {
    int model;
    Bytes header;
    int reply;
  } net[] = {{0, {3, 3}, 8},
             {1, {3, 3, 0xC1, 8, 1, 8}, 8},
             {2, {3, 3, 0xC1, 8, 1, 8}, 3},
             {3, {3, 3, 0xC1, 8, 1, 8}, 3}};
  for (const Net& c : net) {
    Configure(2, c.model, kCommNetwork);
    const auto r = ParamFileRequest(2, Rec(2), file, 50);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Handshake().netHeader, c.header) << c.model;
    EXPECT_EQ(r->Handshake().expectedReply, c.reply) << c.model;
    EXPECT_EQ(r->Handshake().netOpCode, 1);
  }
  // Model 4 on the network uses neither handshake header. It gets intro byte 8, a 6000 ms timeout,
  // the caller's delay and a shorter caption than the serial sends.
  Configure(2, 4, kCommNetwork);
  const auto r = ParamFileRequest(2, Rec(2), file, 65);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Model4().introByte, 8);
  EXPECT_EQ(r->Model4().timeoutMs, 6000);
  EXPECT_EQ(r->Model4().delayMs, 65);
  EXPECT_EQ(r->caption, "屏参数数据");
}

// A send that starts writes the screen record to the stored table with its locked page cleared to
// 0, while the in-memory table row keeps page 3. The link sees BeginTransfer before Start.
TEST_F(ParamSenderTest, AStartedSendStoresTheRecordWithoutItsLock) {
  Configure(1, 2, kCommRS485);
  Rec(1).SetLockedPage(3);
  WriteFile("SetPing2", ParamFile(2));  // the backup's spelling names the same file
  ASSERT_TRUE(SendParamFile(ctx, "SetPIng2", Rec(1), 1));
  EXPECT_EQ(link.calls, (std::vector<std::string>{"BeginTransfer", "Start"}));
  EXPECT_EQ(link.Last().frame, ParamFile(2));
  EXPECT_EQ(Stored(1).LockedPage(), 0);
  EXPECT_EQ(Rec(1).LockedPage(), 3) << "the table keeps its own lock";
}

TEST_F(ParamSenderTest, MissingFileAndRefusedStartSendAndStoreNothing) {
  Configure(1, 2, kCommRS485);
  Rec(1).SetLockedPage(3);
  // Saving first puts locked page 3 in the stored table, so finding it still 3 afterwards shows
  // that a failed send stores nothing.
  SaveScreenSetup(folder_, doc.LastScreenIndex, doc.CurrentScreenIndex, doc.ScreenTable);
  EXPECT_FALSE(SendParamFile(ctx, "SetPIng2", Rec(1), 1));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"找不到文件SetPIng2"}));
  // A missing file is caught before the link is asked for anything.
  EXPECT_TRUE(link.requests.empty());

  WriteFile("SetPIng2", ParamFile(2));
  link.refuse = StartRefusal::PortNotOpened;
  link.refusalDetail = "COM3: 没有那个文件或目录";
  EXPECT_FALSE(SendParamFile(ctx, "SetPIng2", Rec(1), 1));
  // The link's refusal detail is appended after the fixed serial-port text.
  EXPECT_EQ(Messages().back(), "无法打开串口 COM3: 没有那个文件或目录");
  EXPECT_EQ(Stored(1).LockedPage(), 3);

  // A network screen of models 0 to 3 needs the connection to that screen.
  Configure(1, 2, kCommNetwork);
  link.refuse = StartRefusal::NotConnected;
  EXPECT_FALSE(SendParamFile(ctx, "SetPIng2", Rec(1), 1));
  // The message names the screen as number-name, with index 1 giving number 2.
  EXPECT_EQ(Messages().back(), "请与2-屏2建立连接！");
}

TEST_F(ParamSenderTest, ResultTexts) {
  // The text is the screen number, a dash and the name, followed by a success or failure ending.
  EXPECT_EQ(ParamLoadResultText(3, "东门", true), "3-东门加载参数成功！");
  EXPECT_EQ(ParamLoadResultText(3, "东门", false), "3-东门加载参数失败！");
}

TEST_F(ParamSenderTest, ReAddressingSendsTheNewAddressToTheOldOne) {
  EXPECT_EQ(ReAddressFrame(0, "192.168.1.20", 1030),
            (Bytes{0x01, 0xD6, 0x06, 0xC0, 0xA8, 0x01, 0x14, 0x06, 0x04, 0xAA}));
  Configure(0, 4, kCommNetwork);
  // Success records the old address and port both on the table row and on the request's copy of
  // the screen. Port 5000 = 0x1388 is sent as 88 13.
  ASSERT_EQ(SendReAddress(ctx, Rec(0), 0, "127.0.0.1", 1026, "10.0.0.7", 5000, 40), ReAddressRefusal::None);
  const TransferRequest& r = link.Last();
  EXPECT_EQ(r.frame, (Bytes{1, 0xD6, 6, 10, 0, 0, 7, 0x88, 0x13, 0xAA}));
  EXPECT_EQ(r.caption, "重新IP配置请求命令");
  EXPECT_EQ(r.Model4().introByte, 6);
  EXPECT_EQ(r.Model4().timeoutMs, 6000);
  EXPECT_EQ(r.Model4().delayMs, 40);
  EXPECT_EQ(Rec(0).OldIPAddress(), "127.0.0.1");
  EXPECT_EQ(Rec(0).OldPort(), 1026);
  EXPECT_EQ(r.screen.OldPort(), 1026) << "the transfer connects to the old port";
}

TEST_F(ParamSenderTest, ReAddressingRefusesBadPortsAndAddresses) {
  Configure(0, 4, kCommNetwork);
  const TScreenRecord before = Rec(0);
  struct Case {
    const char *oldIp, *newIp;
    int oldPort, newPort;
    ReAddressRefusal why;
  } cases[] = {
      {"127.0.0.1", "10.0.0.7", 1026, 0, ReAddressRefusal::BadNewAddress},
      {"127.0.0.1", "10.0.0.7", 1026, 65536, ReAddressRefusal::BadNewAddress},
      {"127.0.0.1", "10.0.0", 1026, 1026, ReAddressRefusal::BadNewAddress},
      {"127.0.0.1", "10.0.0.256", 1026, 1026, ReAddressRefusal::BadNewAddress},
      {"127.0.0", "10.0.0.7", 1026, 1026, ReAddressRefusal::BadOldAddress},
      {"127.0.0.1", "10.0.0.7", 0, 1026, ReAddressRefusal::BadOldAddress},
  };
  for (const Case& c : cases) {
    // Ports 0 and 65536, addresses of three parts and an octet of 256 are all refused before
    // anything is sent or stored. Each refusal shows exactly one message, six in all.
    EXPECT_EQ(SendReAddress(ctx, Rec(0), 0, c.oldIp, c.oldPort, c.newIp, c.newPort, 50), c.why)
        << c.oldIp << " " << c.newIp;
  }
  EXPECT_TRUE(link.requests.empty());
  EXPECT_EQ(Rec(0), before);
  EXPECT_EQ(prompter_.Messages().size(), std::size(cases));
}

TEST_F(ParamSenderTest, TheDelayIsStoredBesideTheOtherSettings) {
  WriteFile("Config.ini", std::string("[Main]\r\niIPDelay=50\r\nOther=1\r\n"));
  // Only iIPDelay in the Main section is rewritten; the other key keeps its value.
  WriteIPDelay(folder_, 65);
  const IniFile ini = IniFile::Load(folder_, "Config.ini");
  EXPECT_EQ(ini.ReadInteger("Main", "iIPDelay", 0), 65);
  EXPECT_EQ(ini.ReadInteger("Main", "Other", 0), 1);
}

}  // namespace
