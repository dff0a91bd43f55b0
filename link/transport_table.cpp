/*
 * Holds one row per send operation and turns an operation, a screen record and the frame the
 * sender built into a TransferRequest. MakeTransferRequest looks up the row, checks the model
 * range, then takes one of three paths. The serial path is used when the record's CommType is not
 * network or the row is serial-only, the model-4 thread for network model 4, and otherwise the TCP
 * handshake of models 0 to 3. Each path evaluates the row's ValueRules against the frame and the
 * screen number. A needed value that is absent, or that points past the frame's end, makes the
 * whole request nullopt.
 */
#include "link/transport_table.h"

#include <array>
#include <stdexcept>

namespace {
using enum SendOperation;
// N evaluates to the screen number, and FBi to byte i of the frame.
constexpr ValueRule N = kScreenNumber;
constexpr ValueRule FB2 = FrameByte(2), FB3 = FrameByte(3), FB4 = FrameByte(4);
constexpr NetHeaderRule kNo = kNoHeader, kShort = kShortHeader;

// clang-format off
constexpr std::array<TransportRow, 15> kTable{{
  // op, models, serialOnly,
  //   Extra: single m1, single m2-4, model 0, broadcast m1, broadcast m2-4,
  //   header m0, m1, m2-3, reply m0-1, m2-3, NetOpCode, intro, captions
  {MainArea, 0, 4, false,
   FB4, FB4, FB4, FB4, FB4,
   kShort, LongHeader(FB4), LongHeader(FB4), FB4, N, 2, FB4,
   "发送主区域数据", "发送主区域数据", "主区域数据"},
  {ClockArea, 0, 4, false,
   Const(8), Const(8), Const(8), Const(8), Const(0),
   kShort, LongHeader(Const(8)), LongHeader(Const(8)), FB4, N, 3, Const(0x10),
   "发送时钟数据", "发送时钟数据", "时钟数据"},
  {Subtitle, 0, 4, false,
   FB4, FB4, FB4, FB4, FB4,
   kShort, LongHeader(FB4), LongHeader(FB4), FB4, N, 5, FB4,
   "发送游走字幕区域数据", "发送游走字幕区域数据", "游走字幕数据"},
  {Temperature, 1, 3, false,
   Const(1), Const(1), kAbsent, Const(1), Const(0),
   kNo, kShort, kShort, FB4, FB4, 3, kAbsent,
   "发送温度显示数据", "发送温度显示数据", nullptr},
  {ClockTemperature, 1, 3, false,
   Const(8), Const(8), kAbsent, Const(8), Const(0),
   kNo, LongHeader(Const(8)), LongHeader(Const(8)), Const(8), N, 4, kAbsent,
   "发送时钟温度数据", "发送时钟温度数据", nullptr},
  {ForcePower, 0, 4, false,
   FB3, FB3, FB3, FB3, Const(0),
   kShort, LongHeader(FB3), LongHeader(FB3), FB3, N, 6, FB3,
   "发送强制开关机命令", "发送强制开关机命令", "强制开关机命令"},
  {ClockSet, 0, 4, false,
   Const(8), Const(0), Const(8), Const(8), Const(0),
   kShort, LongHeader(Const(8)), LongHeader(Const(8)), Const(8), N, 9, Const(8),
   "校时", "校时", "校时命令"},
  {ScreenParams, 0, 4, false,
   Const(8), Const(8), Const(8), kAbsent, kAbsent,
   kShort, LongHeader(Const(8)), LongHeader(Const(8)), Const(8), N, 1, Const(8),
   "发送屏参数据", "发送屏参数据", "屏参数数据"},
  {LockUnlock, 1, 4, false,
   Const(1), Const(1), kAbsent, Const(1), Const(0),
   kNo, LongHeader(Const(1)), LongHeader(Const(1)), Const(1), N, 11, Const(1),
   "发送锁、解屏命令 ", "发送锁、解屏命令", "锁、解屏命令"},
  {SystemReset, 1, 4, false,
   Const(0), Const(0), kAbsent, Const(0), Const(0),
   kNo, LongHeader(Const(0)), LongHeader(Const(0)), Const(0), N, 12, Const(0),
   "系统复位", "系统复位", "系统复位命令"},
  {CountTime, 2, 4, false,
   kAbsent, FB2, kAbsent, kAbsent, kAbsent,
   kNo, kNo, LongHeader(Const(8)), kAbsent, N, 13, Const(8),
   "发送时钟计时数据", "发送时钟计时数据", "时钟计时数据"},
  {GlyphData, 2, 4, false,
   kAbsent, Const(0), kAbsent, kAbsent, kAbsent,
   kNo, kNo, LongHeader(Const(8)), kAbsent, N, 14, Const(0x2A),
   "字模数据", "字模数据", "字模数据"},
  {SetCountTime, 2, 4, true,
   kAbsent, Const(0), kAbsent, kAbsent, kAbsent,
   kNo, kNo, kNo, kAbsent, kAbsent, 0, kAbsent,
   "发送倒计时、安全天数设置命令", "发送倒计时、安全天数设置命令", nullptr},
  {SetWordMode, 2, 4, true,
   kAbsent, Const(0), kAbsent, kAbsent, kAbsent,
   kNo, kNo, kNo, kAbsent, kAbsent, 0, kAbsent,
   "发送字模", "发送字模", nullptr},
  // The intro of model 3 carries mode and manual level: [N, N, C8, 0B, mode, level].
  {Brightness, 3, 4, false,
   kAbsent, Const(11), kAbsent, kAbsent, Const(1),
   kNo, kNo, LongHeader(FB4), kAbsent, N, 15, FB4,
   "发送亮度调节", "发送亮度调节", "亮度调节命令"},
}};
// clang-format on

bool MayBroadcast(const TransportRow& row, int model) {
  // Presence decides, not the value: ClockArea's Const(0) for models 2 to 4 still allows
  // broadcast. Model 1 has its own column; models 2 to 4 share one.
  return model == 1 ? row.extraBroadcast1.Present() : row.extraBroadcast24.Present();
}
}  // namespace

std::optional<std::uint8_t> Evaluate(ValueRule rule, std::span<const std::uint8_t> frame, int n) {
  switch (rule.kind) {
    case ValueRule::Kind::Absent: return std::nullopt;
    case ValueRule::Kind::Const: return rule.value;
    case ValueRule::Kind::FrameByte:
      // Example: FB4 on a four-byte frame (indexes 0 to 3) gives nullopt, and MakeTransferRequest
      // then refuses.
      if (rule.value >= frame.size()) return std::nullopt;
      return frame[rule.value];
    // N is cut to one byte, so screen 256 evaluates to 0.
    case ValueRule::Kind::ScreenNumber: return static_cast<std::uint8_t>(n);
  }
  // Reached only for a kind outside the enum's four values.
  return std::nullopt;
}

std::span<const TransportRow> TransportTable() {
  return kTable;
}

const TransportRow& TransportRowOf(SendOperation op) {
  for (const auto& row : kTable)
    if (row.op == op) return row;
  // Each of the fifteen SendOperation values has a row in kTable, so only a value outside the enum
  // reaches this throw.
  throw std::logic_error("send operation without a transport row");
}

SendWindowClass SerialWindowFor(int model, bool broadcast, const TransportRow& row) {
  // The broadcast flag is ignored on model 0 and for rows without a broadcast Extra. The default
  // case takes models 3 and 4 and any other model number.
  const bool group = broadcast && model >= 1 && MayBroadcast(row, model);
  switch (model) {
    case 0: return SendWindowClass::SendComm;
    case 1: return group ? SendWindowClass::SendCommGroup : SendWindowClass::SendComm40P;
    case 2: return group ? SendWindowClass::SendCommGroup40PN : SendWindowClass::SendComm40PN;
    default: return group ? SendWindowClass::SendCommGroup40MN : SendWindowClass::SendComm40MN;
  }
}

std::optional<TransferRequest> MakeTransferRequest(SendOperation op, int screenIndex,
                                                   const TScreenRecord& rec, bool broadcast, Bytes frame,
                                                   int ipDelay) {
  const TransportRow& row = TransportRowOf(op);
  const int model = rec.Model();
  // Example: Temperature allows models 1 to 3, so a model-4 screen gets nullopt.
  if (model < row.minModel || model > row.maxModel) return std::nullopt;
  const int n = ScreenNumber(screenIndex);

  TransferRequest r;
  r.screenIndex = screenIndex;
  r.screen = rec;

  // serialOnly rows (SetCountTime, SetWordMode) go to the serial window even for a network screen.
  if (rec.CommType() != kCommNetwork || row.serialOnly) {
    SerialParams serial;
    serial.address = n;
    serial.comPort = rec.ComPort();
    serial.baudRate = rec.BaudRate();
    serial.window = SerialWindowFor(model, broadcast, row);
    ValueRule extra;
    // The Extra column follows the chosen window. Example: ClockSet gives Const(8) on a model-1
    // single-card window but Const(0) on models 2 to 4, which fall to the default case.
    switch (serial.window) {
      case SendWindowClass::SendComm: extra = row.extraModel0; break;
      case SendWindowClass::SendComm40P: extra = row.extraSingle1; break;
      case SendWindowClass::SendCommGroup: extra = row.extraBroadcast1; break;
      case SendWindowClass::SendCommGroup40PN:
      case SendWindowClass::SendCommGroup40MN: extra = row.extraBroadcast24; break;
      default: extra = row.extraSingle24; break;
    }
    const auto x = Evaluate(extra, frame, n);
    // Example: MainArea on a frame shorter than five bytes has no byte 4 for Extra and is refused.
    if (!x) return std::nullopt;
    serial.extra = *x;
    r.caption = IsBroadcastWindow(serial.window) ? row.broadcastCaption : row.serialCaption;
    r.params = std::move(serial);
  } else if (model == 4) {
    const auto intro = Evaluate(row.intro, frame, n);
    // Byte 1 is read next for the glyph flag, hence the two-byte minimum. Rows whose intro is
    // absent have no model-4 network path.
    if (!intro || frame.size() < 2) return std::nullopt;
    Model4Params m4;
    m4.glyph = frame[1] == kCmdGlyphData;
    m4.introByte = *intro;
    m4.timeoutMs = 6000;
    m4.delayMs = ipDelay;
    r.params = m4;
    r.caption = row.model4Caption;
  } else {
    // The header column follows the model (0, 1, or 2 and 3), and the reply column pairs models 0
    // and 1, then 2 and 3.
    const NetHeaderRule& h = model == 0 ? row.header0 : model == 1 ? row.header1 : row.header23;
    const auto reply = Evaluate(model <= 1 ? row.reply01 : row.reply23, frame, n);
    // Example: CountTime on a network model-1 screen has no header1 and no reply01, so it is
    // refused.
    if (h.kind == NetHeaderRule::Kind::Absent || !reply) return std::nullopt;
    NetHandshakeParams net;
    // Example: MainArea for screen 3 with frame byte 4 equal to 7 gives [3, 3, f1, f2, f3, 7] on
    // models 1 to 3, and the short [3, 3] on model 0.
    net.netHeader = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n)};
    if (h.kind == NetHeaderRule::Kind::Long) {
      const auto x = Evaluate(h.x, frame, n);
      // Bytes 1 to 3 are copied into the header, so the frame needs at least four bytes whatever X
      // reads.
      if (!x || frame.size() < 4) return std::nullopt;
      net.netHeader.insert(net.netHeader.end(), {frame[1], frame[2], frame[3], *x});
    }
    net.expectedReply = *reply;
    net.netOpCode = row.netOpCode;
    r.params = std::move(net);
    r.caption = row.serialCaption;
  }
  // The frame is moved in last because every path above still reads it.
  r.frame = std::move(frame);
  return r;
}
