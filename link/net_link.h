#pragma once
// The TCP link of models 0 to 3: one connection owned by the main window,
// on the UI thread. A sender starts an exchange (intro, the card's echo of
// its address, the frame, one reply byte); the link shows the connection
// state every 700 ms and gates the send controls by it.
//
// This is the Qt-free state machine. It is fed with socket events (bytes
// read, errors, the end of the connection) and timer ticks, talks to the
// socket through NetLinkTransport, and shows its results through
// NetLinkView and the prompter. NetLinkSocket (net_link_socket.h) is the
// real transport.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/screen_document.h"
#include "editor/screen_table.h"
#include "link/net_controls.h"
#include "platform/bytes.h"
#include "platform/port_errors.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"

// Which success text and side effect the reply of an exchange triggers.
namespace NetOpCode {
inline constexpr std::int32_t ScreenParams = 1, MainArea = 2, ClockArea = 3, ClockTemperature = 4,
                              Subtitle = 5, ForcePower = 6, ForcePowerAlt = 7, TimedPower = 8, ClockSet = 9,
                              CountTimeAlt = 10, LockPage = 11, SystemReset = 12, CountTime = 13,
                              GlyphData = 14, Brightness = 15;
}

// The exchange in flight. ScreenIndex is the screen the exchange was started
// for: its texts and record changes go to that screen even when another one
// is selected by the time the reply comes.
struct NetHandshakeState {
  std::string EchoText;    // Chr(N)
  Bytes Packet;            // the whole CommandFrame
  std::uint8_t Phase = 0;  // 1 intro sent, waiting for the echo; 0 frame sent or idle
  std::uint8_t ExpectedReply = 0;
  std::int32_t OpCode = 0;
  std::int32_t ScreenIndex = -1;
  bool Answered = false;  // the reply came; a repeat of it is not taken again
};

// What a sender of models 0 to 3 hands to the link: the screen, the frame,
// the intro ([N, N] or [N, N, F1, F2, F3, header value]), the reply byte the
// card sends when it has taken the frame, and the NetOpCode.
struct NetExchange {
  std::int32_t screenIndex = 0;
  Bytes frame;
  Bytes intro;
  std::uint8_t expectedReply = 0;
  std::int32_t opCode = 0;
};

// Record fields an answered exchange changes, for the screen table's ScreenIndex.
struct NetRecordChange {
  std::int32_t ScreenIndex = -1;
  std::optional<std::int32_t> LockedPage;
  std::optional<std::uint8_t> ReplyPending;
  bool Rewrite = false;  // RewriteScreenRecord after the change
  // "锁定"/"解锁" for Btn_LockDivide; only when the exchange's screen is the
  // selected one (the button shows the selected screen).
  std::optional<std::string> LockCaption;
  bool operator==(const NetRecordChange&) const = default;
};
// Applies a change to the document's screen table and rewrites the record
// when asked. An index that no longer names a screen changes nothing. Throws
// IoError from the rewrite (the caller's command guard shows it).
void ApplyNetRecordChange(const WorkFolder& folder, ScreenDocument& doc, const NetRecordChange& change);

// The message boxes ("系统提示", error icon) for a WinSock error code; most
// codes show one box, 10053 and 10054 two, and unknown codes (among them
// 10060 time-out and 10061 refused) none.
std::vector<std::string> SocketErrorMessages(int winSockCode);
// The WinSock code of a socket error's kind, as the table above is keyed;
// kWinSockUnknown for kinds the table has no code for.
inline constexpr int kWinSockUnknown = 10000;
int WinSockCodeOf(SocketErrorKind kind);

// The text panel 2 shows when the reply of `opCode` arrives for screen
// number `n` named `name` (UTF-8) of `model`; empty when the code shows none.
std::string NetSuccessText(std::int32_t opCode, int n, std::string_view name, std::uint8_t model,
                           std::span<const std::uint8_t> packet);

class NetLinkView {
 public:
  virtual ~NetLinkView() = default;
  virtual void ShowConnectionText(const std::string& text) = 0;  // status panel 1
  virtual void ShowStatusText(const std::string& text) = 0;      // status panel 2
  virtual void ApplySendControls(const ControlSteps& steps) = 0;
  // The main window calls ApplyNetRecordChange and sets the lock caption.
  virtual void ApplyRecordChange(const NetRecordChange& change) = 0;
  // The reply was taken, after its text, record change and controls: the
  // exchange is over (the coordinator reports its end).
  virtual void ExchangeAnswered(const NetHandshakeState& state) {}
  // The connection ended (closed or reset by the card, or an error); an
  // exchange in flight gets no reply now.
  virtual void ConnectionLost() {}
  // The 700 ms tick, before the connection state is shown.
  virtual void Timer6Tick() {}
};

class NetLinkTransport {
 public:
  virtual ~NetLinkTransport() = default;
  // Ends any connection; nothing is reported.
  virtual void Close() = 0;
  // Starts connecting. False when the host or port cannot be used; nothing is
  // shown then and the transport stays closed.
  virtual bool Open(std::string_view host, int port) = 0;
  // True from the completed connect until the peer, an error or Close ends it.
  virtual bool Connected() const = 0;
  // Sends the bytes whole (queued while the kernel's buffer is full). Errors
  // come back as NetLink::ClientSocketError.
  virtual void Send(std::span<const std::uint8_t> bytes) = 0;
};

// What one read event of the socket takes at most before the event loop
// runs again: a card that keeps sending must not hold the window.
inline constexpr std::size_t kMaxReadPerEvent = 64 * 1024;
// The longest text the handshake takes: its echo and its reply are one byte
// each. A card that sends more than this at once is not speaking the
// handshake; the exchange fails and the connection is closed.
inline constexpr std::size_t kLongestHandshakeText = 1460;

class NetLink {
 public:
  // The texts and the tick read the screens of `doc`, which outlives the link.
  // Socket errors show their boxes through `prompter`.
  NetLink(NetLinkView& view, NetLinkTransport& transport, const ScreenDocument& doc, Prompter& prompter)
      : view_(view), transport_(transport), doc_(doc), prompter_(prompter) {}

  // Connects the main window's socket for a record (the tool button "IP连接"
  // and the screen-parameter dialog's "连接").
  void ConnectScreen(TScreenRecord record);

  // The 700 ms tick, for the selected screen.
  void Timer6Timer();
  // The tick's panel 1 text and send-control gate, without the tick.
  void ShowConnectionState();

  // A sender's start of an exchange: fills the handshake state and sends the
  // intro ([N, N] or [N, N, F1, F2, F3, X]).
  void BeginExchange(std::int32_t screenIndex, Bytes packet, std::uint8_t expectedReply, std::int32_t opCode,
                     std::span<const std::uint8_t> intro);
  void BeginExchange(NetExchange exchange) {
    BeginExchange(exchange.screenIndex, std::move(exchange.frame), exchange.expectedReply, exchange.opCode,
                  exchange.intro);
  }

  // Socket events. `text` is what one read event took (at most
  // kMaxReadPerEvent bytes).
  void ClientSocketRead(std::span<const std::uint8_t> text);
  // Shows the boxes of `errorCode` (a WinSock code) and clears it.
  void ClientSocketError(int& errorCode);
  // The connection is gone (after an error's boxes, or an orderly close).
  void ClientSocketDisconnect() { view_.ConnectionLost(); }

  // True when the connection is up and made to this record's address and
  // port (addresses trimmed of blanks): two screens behind one address with
  // different ports are two cards.
  bool IsConnectedTo(const TScreenRecord& record) const;

  const NetHandshakeState& Handshake() const { return state_; }
  const std::string& Host() const { return host_; }
  int Port() const { return port_; }

 private:
  void ReplyArrived();

  NetLinkView& view_;
  NetLinkTransport& transport_;
  const ScreenDocument& doc_;
  Prompter& prompter_;
  NetHandshakeState state_;
  std::string host_;
  int port_ = 1024;
};
