/*
 * Runs the TCP link of models 0 to 3 and its helpers: the record change an answered exchange
 * applies, the WinSock error boxes and each op code's success text. BeginExchange stores the frame
 * and sends the intro. ClientSocketRead sends the frame once the card's echo arrives, then passes
 * the expected reply byte to ReplyArrived, which shows the text, hands the record change to the
 * view, gives the controls back and reports ExchangeAnswered. Timer6Timer gates the send controls
 * by whether the socket reaches the selected screen.
 */
#include "link/net_link.h"

#include <exception>
#include <utility>

#include "editor/send_controls.h"
#include "editor/text_helpers.h"
#include "link/command_frame.h"
#include "platform/gbk.h"
#include "platform/prompter.h"

namespace {

// Joins number and name with a hyphen: screen 3 named "A" gives "3-A".
std::string ScreenLabel(int n, std::string_view name) {
  return std::to_string(n) + "-" + std::string(name);
}

// Lock frames: model 1 [N, 0xC9, 1, page, 0xAA] locks and [N, 0xCA, 1, 0, 0xAA]
// unlocks; models 2-4 [N, 0xC5, 2, 0xFF, page, 0xAA] locks and [N, 0xC5, 2, 0, 0,
// 0xAA] unlocks. What was sent is read from the frame itself: the button's
// caption may show another screen by the time the reply comes.
struct LockOutcome {
  bool locked;
  std::int32_t page;
};
// Needs four bytes so that bytes 1 and 3 exist. Model 1 is judged by its command byte alone. Other
// models count as a lock only with 0xFF at byte 3 and a byte 4; any other lock frame reads as an
// unlock to page 0. For example, [N, kCmdLock, 2, 0xFF, 7] gives locked page 7.
std::optional<LockOutcome> LockOutcomeOf(std::uint8_t model, std::span<const std::uint8_t> packet) {
  if (packet.size() < 4) return std::nullopt;
  if (model == 1) {
    if (packet[1] == kCmdLockM40P) return LockOutcome{true, packet[3]};
    if (packet[1] == kCmdUnlockM40P) return LockOutcome{false, 0};
    return std::nullopt;
  }
  if (packet[1] != kCmdLock) return std::nullopt;
  if (packet[3] == 0xFF && packet.size() >= 5) return LockOutcome{true, packet[4]};
  return LockOutcome{false, 0};
}

// Only disables and runs no rule, so nothing comes back on from the work files while the selected
// screen is not connected.
ControlSteps DisconnectedSteps() {
  using S = ControlStep;
  ControlSteps steps;
  for (std::string_view c :
       {"TlBtn_Main", "TlBtn_Time", "TlBtn_Title", "BitBtn_Main", "BitBtn_Title", "BitBtn_Time", "N8", "N6",
        "N11", "ToolButton7", "TlBtn_OFF", "N12", "N21", "N22", "ToolButton10"})
    steps.push_back(S::Disable(c));
  steps.push_back(S::Disable(kTimedPowerSendButton));
  for (std::string_view c : {"N_Temperature", "Btn_LockDivide", "BlBtn_Temperature", "N_Reset"})
    steps.push_back(S::Disable(c));
  return steps;
}

// The four group rules run first and decide their own groups. Btn_LockDivide, N_Temperature,
// BlBtn_Temperature and N_Reset, which DisconnectedSteps turned off, are not enabled here.
ControlSteps ConnectedSteps() {
  using S = ControlStep;
  ControlSteps steps = {S::Run(SendRule::Main), S::Run(SendRule::Time), S::Run(SendRule::Temperature),
                        S::Run(SendRule::Title)};
  for (std::string_view c : {"ToolButton7", "TlBtn_OFF", "N12", "N21", "N22", "ToolButton10"})
    steps.push_back(S::Enable(c));
  steps.push_back(S::Enable(kPresetSendButton));
  steps.push_back(S::Enable(kTimedPowerSendButton));
  for (std::string_view c : {"ScrollBox1", "ScrollBox2", "Scr_WorkArea"}) steps.push_back(S::Enable(c));
  return steps;
}

}  // namespace

// The index is checked first because the screen may be gone by the time the reply comes. The page
// and flag are set before the rewrite, so the rewritten record holds both; a change with no field
// set does nothing.
void ApplyNetRecordChange(const WorkFolder& folder, ScreenDocument& doc, const NetRecordChange& change) {
  if (!doc.IsStoredScreen(change.ScreenIndex)) return;
  TScreenRecord& record = doc.Screen(change.ScreenIndex);
  if (change.LockedPage) record.SetLockedPage(*change.LockedPage);
  if (change.ReplyPending) record.SetReplyPending(*change.ReplyPending);
  if (change.Rewrite) RewriteScreenRecord(folder, doc.ScreenTable, change.ScreenIndex);
}

// Codes not listed give an empty list and so no box, among them kWinSockUnknown. Codes 10053 and
// 10054 give two boxes, shown in this order.
std::vector<std::string> SocketErrorMessages(int code) {
  switch (code) {
    case 10004: return {"操作被终止！"};
    case 10013: return {"访问被拒绝！"};
    case 10014: return {"地址错误！"};
    case 10022: return {"参数错误！"};
    case 10024: return {"打开太多的Socket！"};
    case 10035: return {"没有可以获取的资料！"};
    case 10036: return {"操作正在执行中！"};
    case 10038: return {"在一个非法的 Socket 对象上执行操作！"};
    case 10039: return {"目标地址缺失！"};
    case 10040: return {"数据太长！"};
    case 10041: return {"协议类型错误！"};
    case 10042: return {"错误的协议选项！"};
    case 10043: return {"协议不支持！"};
    case 10044: return {"Socket 类型不支持！"};
    case 10045: return {"不支持指定操作！"};
    case 10046: return {"协议族不支持！"};
    case 10047: return {"所使用的地址族不在支持之列！"};
    case 10048: return {"地址已经被使用！"};
    case 10049: return {"设置地址失败！"};
    case 10050: return {"网络关闭！"};
    case 10051: return {"网络不可达！"};
    case 10052: return {"网络被重置！"};
    case 10053: return {"服务器已关闭，请稍后再拨.......", "软件导致连接退出！"};
    case 10054: return {"服务器已关闭，请稍后再拨.......", "连接被重置！"};
    case 10055: return {"缓冲不足！"};
    case 10056: return {"Socket 已经连接！"};
    default: return {};
  }
}

// TimedOut, Refused and HostUnreachable get codes that SocketErrorMessages does not list, so, like
// None, they show no box.
int WinSockCodeOf(SocketErrorKind kind) {
  switch (kind) {
    case SocketErrorKind::None: return 0;
    case SocketErrorKind::AccessDenied: return 10013;
    case SocketErrorKind::AddressInUse: return 10048;
    case SocketErrorKind::AddressNotAvailable: return 10049;
    case SocketErrorKind::NetworkDown: return 10050;
    case SocketErrorKind::NetworkUnreachable: return 10051;
    case SocketErrorKind::NetworkReset: return 10052;
    case SocketErrorKind::Aborted: return 10053;
    case SocketErrorKind::Reset: return 10054;
    case SocketErrorKind::NoBuffers: return 10055;
    case SocketErrorKind::TimedOut: return 10060;
    case SocketErrorKind::Refused: return 10061;
    case SocketErrorKind::HostUnreachable: return 10065;
    // An orderly close ends the connection without an error event; a stop
    // and anything else have no code of the table and show nothing.
    case SocketErrorKind::Closed:
    case SocketErrorKind::Stopped:
    case SocketErrorKind::Io: return kWinSockUnknown;
  }
  return kWinSockUnknown;
}

// Unknown op codes give an empty text, which ReplyArrived does not show, so panel 2 keeps its
// previous text.
std::string NetSuccessText(std::int32_t opCode, int n, std::string_view name, std::uint8_t model,
                           std::span<const std::uint8_t> packet) {
  const std::string to = "向" + ScreenLabel(n, name);
  switch (opCode) {
    case NetOpCode::ScreenParams: return ScreenLabel(n, name) + "加载屏参数成功！";
    case NetOpCode::MainArea: return to + "发送主区域数据成功！";
    case NetOpCode::ClockArea: return to + "发送时钟区域数据成功！";
    case NetOpCode::ClockTemperature: return to + "发送温度区域数据成功！";
    case NetOpCode::Subtitle: return to + "发送游走字幕区域数据成功！";
    case NetOpCode::ForcePower:
    case NetOpCode::ForcePowerAlt: return ScreenLabel(n, name) + "强制开关机成功！";
    case NetOpCode::TimedPower: return to + "发送定时开关机数据成功！";
    case NetOpCode::ClockSet: return to + "发送校时数据成功！";
    case NetOpCode::CountTimeAlt: return to + "发送计时数据成功！";
    // The text follows the frame's command byte (byte 1) and the model. A frame shorter than two
    // bytes reads as 0, and a byte that does not fit the model gives no text.
    case NetOpCode::LockPage: {
      const std::uint8_t code = packet.size() > 1 ? packet[1] : 0;
      if (model == 1 && code == kCmdLockM40P) return to + "锁定操作成功！";
      if (model == 1 && code == kCmdUnlockM40P) return to + "解屏操作成功！";
      if (model != 1 && code == kCmdLock) return to + "锁、解屏操作成功！";
      return {};
    }
    case NetOpCode::SystemReset: return ScreenLabel(n, name) + "系统复位操作成功！";
    case NetOpCode::CountTime: return to + "设置时钟计时成功！";
    case NetOpCode::GlyphData: return to + "发送字模数据成功！";
    case NetOpCode::Brightness: return to + "调整亮度成功！";
    default: return {};
  }
}

// The first Close runs in every case, so choosing a screen that is not on the network still drops
// the old connection. host_ and port_ change before Open, so after a failed Open, IsConnectedTo is
// false through Connected alone.
void NetLink::ConnectScreen(TScreenRecord record) {
  transport_.Close();
  if (record.CommType() != kCommNetwork) return;
  // The component was closed twice before every open; closing is idempotent.
  transport_.Close();
  port_ = record.Port();
  host_ = record.IPAddress();
  // A host or port that cannot be used closes the socket again, silently.
  if (!transport_.Open(TrimBlanks(host_), port_)) transport_.Close();
}

// Both sides are trimmed because Open got the trimmed host, while host_ keeps the record's text
// with its blanks.
bool NetLink::IsConnectedTo(const TScreenRecord& record) const {
  return transport_.Connected() && TrimBlanks(record.IPAddress()) == TrimBlanks(host_) &&
         record.Port() == port_;
}

void NetLink::Timer6Timer() {
  view_.Timer6Tick();
  ShowConnectionState();
}

// With no stored screen selected, panel 1 and the controls stay as they are. Model 4 and
// non-network screens do not use this socket: panel 1 is emptied and only three tool buttons are
// enabled.
void NetLink::ShowConnectionState() {
  if (!doc_.IsStoredScreen(doc_.CurrentScreenIndex)) return;
  const TScreenRecord& record = doc_.CurrentScreen();
  const int n = ScreenNumber(doc_.CurrentScreenIndex);
  const std::string name = GbkToUtf8(record.Name());
  if (record.Model() == 4 || record.CommType() != kCommNetwork) {
    view_.ShowConnectionText("");
    view_.ApplySendControls({ControlStep::Enable("ToolButton7"), ControlStep::Enable("TlBtn_OFF"),
                             ControlStep::Enable("ToolButton10")});
    return;
  }
  if (!IsConnectedTo(record)) {
    view_.ShowConnectionText("请与" + ScreenLabel(n, name) + "建立连接！");
    view_.ApplySendControls(DisconnectedSteps());
    return;
  }
  view_.ShowConnectionText("已与IP:" + host_ + "(" + ScreenLabel(n, name) + ")" + "建立连接！");
  view_.ApplySendControls(ConnectedSteps());
}

// Replaces any earlier exchange's state, so a reply still due for that exchange is no longer
// taken. The awaited echo is one character holding ScreenNumber of the index; if that number is 3,
// the card must send the single byte 3. Phase 1 holds the frame back until the echo arrives.
void NetLink::BeginExchange(std::int32_t screenIndex, Bytes packet, std::uint8_t expectedReply,
                            std::int32_t opCode, std::span<const std::uint8_t> intro) {
  state_.EchoText = std::string(1, static_cast<char>(ScreenNumber(screenIndex)));
  state_.Packet = std::move(packet);
  state_.Phase = 1;
  state_.ExpectedReply = expectedReply;
  state_.OpCode = opCode;
  state_.ScreenIndex = screenIndex;
  state_.Answered = false;
  transport_.Send(intro);
}

void NetLink::ClientSocketRead(std::span<const std::uint8_t> text) {
  // Whole-text matches only: an echo and a reply that come in one read match
  // nothing, so a card that answers before it got the frame is never taken
  // for a success.
  if (text.size() > kLongestHandshakeText) {
    // Whatever the card is doing, it is not answering this exchange.
    transport_.Close();
    // The failure text is shown only for an unanswered exchange on a stored screen. Setting
    // Answered afterwards stops later reads of this exchange from counting.
    if (doc_.IsStoredScreen(state_.ScreenIndex) && !state_.Answered) {
      const TScreenRecord& record = doc_.Screen(state_.ScreenIndex);
      view_.ShowStatusText(ScreenLabel(ScreenNumber(state_.ScreenIndex), GbkToUtf8(record.Name())) +
                           "的应答数据异常，已断开连接，请重试！");
    }
    state_.Answered = true;
    view_.ConnectionLost();
    return;
  }
  const std::string_view got(reinterpret_cast<const char*>(text.data()), text.size());
  // A screen deleted while its exchange ran takes no answer.
  if (!doc_.IsStoredScreen(state_.ScreenIndex) || state_.Answered) return;
  // Only the exact echo moves the exchange on: the frame goes out, panel 2 says it is sending, and
  // Phase 0 makes the next read a candidate reply.
  if (state_.Phase == 1 && got == state_.EchoText) {
    transport_.Send(state_.Packet);
    const TScreenRecord& record = doc_.Screen(state_.ScreenIndex);
    view_.ShowStatusText("正在向" + ScreenLabel(ScreenNumber(state_.ScreenIndex), GbkToUtf8(record.Name())) +
                         "发送数据，请稍等...");
    state_.Phase = 0;
    return;
  }
  // The reply counts only once the frame has gone out: a reply byte that
  // comes while the echo is still awaited would report a frame the card
  // never received.
  if (state_.Phase == 0 && got.size() == 1 && static_cast<std::uint8_t>(got[0]) == state_.ExpectedReply)
    ReplyArrived();
}

void NetLink::ReplyArrived() {
  state_.Answered = true;
  const std::int32_t index = state_.ScreenIndex;
  const TScreenRecord& record = doc_.Screen(index);
  const std::string text = NetSuccessText(state_.OpCode, ScreenNumber(index), GbkToUtf8(record.Name()),
                                          record.Model(), state_.Packet);
  if (!text.empty()) view_.ShowStatusText(text);

  NetRecordChange change;
  change.ScreenIndex = index;
  // ClockSet and CountTime clear ReplyPending. A lock frame sets the page (0 on unlock) and asks
  // for a rewrite. Brightness only rewrites, and other op codes change no record.
  switch (state_.OpCode) {
    case NetOpCode::ClockSet:
    case NetOpCode::CountTime: change.ReplyPending = 0; break;
    case NetOpCode::LockPage:
      if (const auto lock = LockOutcomeOf(record.Model(), state_.Packet)) {
        change.LockedPage = lock->locked ? lock->page : 0;
        change.Rewrite = true;
        // A locked screen's button offers unlocking and an unlocked one offers locking; the
        // captions of other screens are left alone.
        if (index == doc_.CurrentScreenIndex)
          change.LockCaption = lock->locked ? kUnlockButtonCaption : kLockButtonCaption;
      }
      break;
    case NetOpCode::Brightness: change.Rewrite = true; break;
    default: break;
  }
  // A failed rewrite is shown by the caller's guard, after the controls are
  // back: the transfer itself has ended.
  std::exception_ptr failure;
  // The view is called only when a record field changes. LockCaption is never set without
  // LockedPage, so this test loses no caption.
  if (change.LockedPage || change.ReplyPending || change.Rewrite) {
    try {
      view_.ApplyRecordChange(change);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  view_.ApplySendControls(NetAnsweredSteps());
  view_.ExchangeAnswered(state_);
  if (failure) std::rethrow_exception(failure);
}

// Every box for the code is shown in order, then the code is set to 0 whether it was known or not.
void NetLink::ClientSocketError(int& errorCode) {
  for (const std::string& message : SocketErrorMessages(errorCode))
    prompter_.Message("系统提示", message, MsgIcon::Error, MsgButtons::Ok);
  errorCode = 0;
}
