// Every row of the per-operation transport values, per model and path.
#include <gtest/gtest.h>

#include "link/transport_table.h"

namespace {
// Requests are made for screen index 2, whose card address is expected as kN = 3. Both the serial
// address and the network header's leading pair are checked against kN.
constexpr int kIndex = 2, kN = 3;
// A row value of X means MakeTransferRequest must give no request for that model and path.
constexpr int X = -1;  // no such path for this model

// Frame bytes 2, 3 and 4 stand for the count, value and page count the
// operations read: 0x12, 0x13, 0x14.
Bytes FrameFor(SendOperation op) {
  // Only GlyphData frames carry 0xD5 as their code byte. The network test expects that code in the
  // header in place of 0xE1.
  const std::uint8_t code = op == SendOperation::GlyphData ? 0xD5 : 0xE1;
  return {kN, code, 0x12, 0x13, 0x14, 0x15, 0xAA};
}

// Port 4 and baud rate 57600 must reach every serial request unchanged.
TScreenRecord Screen(int model, std::uint8_t comm) {
  TScreenRecord r;
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetCommType(comm);
  r.SetComPort(4);
  r.SetBaudRate(57600);
  return r;
}

// One row per SendOperation, holding what the transport table must give it on each model and path.
// A nullptr model 4 caption is never compared, because that operation makes no model 4 network
// request or goes out serially.
struct Row {
  SendOperation op;
  int extra[5];    // single-card windows, models 0..4
  int extraBc[5];  // with the broadcast flag on, models 0..4 (model 0 stays single)
  bool mayBroadcast;
  const char* header[4];  // models 0..3: "-" none, "S" [N, N], or the X value of the long intro
  int reply[4];
  int opCode;
  int intro;  // model 4
  const char* caption;
  const char* bcCaption;
  const char* m4Caption;
};

// clang-format off
const Row kRows[] = {
  {SendOperation::MainArea, {0x14, 0x14, 0x14, 0x14, 0x14}, {0x14, 0x14, 0x14, 0x14, 0x14}, true,
   {"S", "20", "20", "20"}, {0x14, 0x14, kN, kN}, 2, 0x14, "发送主区域数据", "发送主区域数据", "主区域数据"},
  {SendOperation::ClockArea, {8, 8, 8, 8, 8}, {8, 8, 0, 0, 0}, true,
   {"S", "8", "8", "8"}, {0x14, 0x14, kN, kN}, 3, 0x10, "发送时钟数据", "发送时钟数据", "时钟数据"},
  {SendOperation::Subtitle, {0x14, 0x14, 0x14, 0x14, 0x14}, {0x14, 0x14, 0x14, 0x14, 0x14}, true,
   {"S", "20", "20", "20"}, {0x14, 0x14, kN, kN}, 5, 0x14, "发送游走字幕区域数据", "发送游走字幕区域数据", "游走字幕数据"},
  {SendOperation::Temperature, {X, 1, 1, 1, X}, {X, 1, 0, 0, X}, true,
   {"-", "S", "S", "S"}, {X, 0x14, 0x14, 0x14}, 3, X, "发送温度显示数据", "发送温度显示数据", nullptr},
  {SendOperation::ClockTemperature, {X, 8, 8, 8, X}, {X, 8, 0, 0, X}, true,
   {"-", "8", "8", "8"}, {X, 8, kN, kN}, 4, X, "发送时钟温度数据", "发送时钟温度数据", nullptr},
  {SendOperation::ForcePower, {0x13, 0x13, 0x13, 0x13, 0x13}, {0x13, 0x13, 0, 0, 0}, true,
   {"S", "19", "19", "19"}, {0x13, 0x13, kN, kN}, 6, 0x13, "发送强制开关机命令", "发送强制开关机命令", "强制开关机命令"},
  {SendOperation::ClockSet, {8, 8, 0, 0, 0}, {8, 8, 0, 0, 0}, true,
   {"S", "8", "8", "8"}, {8, 8, kN, kN}, 9, 8, "校时", "校时", "校时命令"},
  {SendOperation::ScreenParams, {8, 8, 8, 8, 8}, {8, 8, 8, 8, 8}, false,
   {"S", "8", "8", "8"}, {8, 8, kN, kN}, 1, 8, "发送屏参数据", "发送屏参数据", "屏参数数据"},
  {SendOperation::LockUnlock, {X, 1, 1, 1, 1}, {X, 1, 0, 0, 0}, true,
   {"-", "1", "1", "1"}, {X, 1, kN, kN}, 11, 1, "发送锁、解屏命令 ", "发送锁、解屏命令", "锁、解屏命令"},
  {SendOperation::SystemReset, {X, 0, 0, 0, 0}, {X, 0, 0, 0, 0}, true,
   {"-", "0", "0", "0"}, {X, 0, kN, kN}, 12, 0, "系统复位", "系统复位", "系统复位命令"},
  {SendOperation::CountTime, {X, X, 0x12, 0x12, 0x12}, {X, X, 0x12, 0x12, 0x12}, false,
   {"-", "-", "8", "8"}, {X, X, kN, kN}, 13, 8, "发送时钟计时数据", "发送时钟计时数据", "时钟计时数据"},
  {SendOperation::GlyphData, {X, X, 0, 0, 0}, {X, X, 0, 0, 0}, false,
   {"-", "-", "8", "8"}, {X, X, kN, kN}, 14, 0x2A, "字模数据", "字模数据", "字模数据"},
  {SendOperation::SetCountTime, {X, X, 0, 0, 0}, {X, X, 0, 0, 0}, false,
   {"-", "-", "-", "-"}, {X, X, X, X}, 0, X, "发送倒计时、安全天数设置命令", "", nullptr},
  {SendOperation::SetWordMode, {X, X, 0, 0, 0}, {X, X, 0, 0, 0}, false,
   {"-", "-", "-", "-"}, {X, X, X, X}, 0, X, "发送字模", "", nullptr},
  {SendOperation::Brightness, {X, X, X, 11, 11}, {X, X, X, 1, 1}, true,
   {"-", "-", "-", "20"}, {X, X, X, kN}, 15, 0x14, "发送亮度调节", "发送亮度调节", "亮度调节命令"},
};
// clang-format on

SendWindowClass SingleWindow(int model) {
  // Indexed by model 0 to 4; models 3 and 4 share a window class.
  const SendWindowClass w[] = {SendWindowClass::SendComm, SendWindowClass::SendComm40P,
                               SendWindowClass::SendComm40PN, SendWindowClass::SendComm40MN,
                               SendWindowClass::SendComm40MN};
  return w[model];
}
SendWindowClass GroupWindow(int model) {
  // Model 0 has no group window, so its entry is the single window and a broadcast on model 0
  // stays single.
  const SendWindowClass w[] = {SendWindowClass::SendComm, SendWindowClass::SendCommGroup,
                               SendWindowClass::SendCommGroup40PN, SendWindowClass::SendCommGroup40MN,
                               SendWindowClass::SendCommGroup40MN};
  return w[model];
}
}  // namespace

TEST(TransportTable, HoldsOneRowPerOperation) {
  // Comparing with std::size(kRows) means an operation added to the table but not here, or the
  // reverse, fails.
  EXPECT_EQ(TransportTable().size(), std::size(kRows));
  // TransportRowOf must return the row for the asked operation, not merely some row.
  for (const Row& row : kRows) EXPECT_EQ(TransportRowOf(row.op).op, row.op);
}

// Covers 15 rows by 5 models by both broadcast settings on an RS485 screen, 150 cases in all.
TEST(TransportTable, SerialValuesPerWindow) {
  for (const Row& row : kRows) {
    for (int model = 0; model <= 4; ++model) {
      for (bool broadcast : {false, true}) {
        SCOPED_TRACE(testing::Message() << "op " << int(row.op) << " model " << model << " bc " << broadcast);
        const int want = broadcast ? row.extraBc[model] : row.extra[model];
        const auto r =
            MakeTransferRequest(row.op, kIndex, Screen(model, kCommRS485), broadcast, FrameFor(row.op), 0);
        if (want == X) {
          EXPECT_FALSE(r);
          continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->Via(), Transport::Serial);
        // The group window is chosen only when broadcast is asked, the operation allows it and the
        // model is above 0. For example, ScreenParams with broadcast on keeps the single window
        // and caption.
        const bool group = broadcast && row.mayBroadcast && model > 0;
        EXPECT_EQ(r->Serial().window, group ? GroupWindow(model) : SingleWindow(model));
        // The value belongs to the chosen window. ClockArea on model 2 gives 8 alone but 0 when
        // broadcast.
        EXPECT_EQ(r->Serial().extra, want);
        EXPECT_EQ(r->caption, group ? row.bcCaption : row.caption);
        EXPECT_EQ(r->Serial().address, kN);
        EXPECT_EQ(r->Serial().comPort, 4);
        EXPECT_EQ(r->Serial().baudRate, 57600);
        // The frame goes into the request byte for byte as given.
        EXPECT_EQ(r->frame, FrameFor(row.op));
      }
    }
  }
}

// Broadcast is passed as true here, and the expected header, reply and opcode come from the row
// alone.
TEST(TransportTable, NetworkValuesOfModels0To3) {
  for (const Row& row : kRows) {
    for (int model = 0; model <= 3; ++model) {
      SCOPED_TRACE(testing::Message() << "op " << int(row.op) << " model " << model);
      const auto r =
          MakeTransferRequest(row.op, kIndex, Screen(model, kCommNetwork), true, FrameFor(row.op), 0);
      const std::string header = row.header[model];
      // These two operations go out on the serial line even for a network screen. Only the models
      // where they have a serial value give a request.
      const bool serialOnly = row.op == SendOperation::SetCountTime || row.op == SendOperation::SetWordMode;
      if (serialOnly) {
        // Sent on the serial line whatever the CommType.
        if (row.extra[model] == X) {
          EXPECT_FALSE(r);
        } else {
          ASSERT_TRUE(r);
          EXPECT_EQ(r->Via(), Transport::Serial);
        }
        continue;
      }
      // A header of "-" means the operation has no network form on this model.
      if (header == "-") {
        EXPECT_FALSE(r);
        continue;
      }
      ASSERT_TRUE(r);
      EXPECT_EQ(r->Via(), Transport::NetHandshake);
      // The header starts with the address twice. The long form goes on with the frame's code, its
      // bytes 2 and 3 and the row's value: MainArea on model 1 gives {3, 3, 0xE1, 0x12, 0x13, 20}.
      Bytes want{kN, kN};
      if (header != "S")
        want.insert(want.end(), {0xE1, 0x12, 0x13, static_cast<std::uint8_t>(std::stoi(header))});
      if (row.op == SendOperation::GlyphData) want[2] = 0xD5;
      EXPECT_EQ(r->Handshake().netHeader, want);
      // A reply of kN means the card is expected to answer with its address, 3 here, rather than a
      // fixed value.
      EXPECT_EQ(r->Handshake().expectedReply, row.reply[model]);
      EXPECT_EQ(r->Handshake().netOpCode, row.opCode);
    }
  }
}

// Model 4 requests are made with broadcast off and a delay of 150, which must come back as
// delayMs. Every operation that makes a request expects a 6000 ms timeout.
TEST(TransportTable, Model4NetworkValues) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "op " << int(row.op));
    const auto r = MakeTransferRequest(row.op, kIndex, Screen(4, kCommNetwork), false, FrameFor(row.op), 150);
    if (row.op == SendOperation::SetCountTime || row.op == SendOperation::SetWordMode) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->Via(), Transport::Serial);
      continue;
    }
    if (row.intro == X) {
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r);
    // GlyphData alone takes the glyph variant of the model 4 path.
    EXPECT_EQ(r->Via(),
              row.op == SendOperation::GlyphData ? Transport::NetModel4Glyph : Transport::NetModel4);
    EXPECT_EQ(r->Model4().introByte, row.intro);
    EXPECT_EQ(r->caption, row.m4Caption);
    EXPECT_EQ(r->Model4().timeoutMs, 6000);
    EXPECT_EQ(r->Model4().delayMs, 150);
  }
}

TEST(TransportTable, FrameTooShortForItsValuesGivesNoRequest) {
  // The page count is frame byte 4; a 4-byte frame cannot say it.
  EXPECT_FALSE(
      MakeTransferRequest(SendOperation::MainArea, 0, Screen(1, kCommRS232), false, {1, 0xC2, 0, 2}, 0));
  // SystemReset builds from four bytes on a model 2 network screen. The length check therefore
  // depends on which frame bytes each operation reads.
  EXPECT_TRUE(MakeTransferRequest(SendOperation::SystemReset, 0, Screen(2, kCommNetwork), false,
                                  {1, 0xCF, 0x00, 0xAA}, 0));
}
