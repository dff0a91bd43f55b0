#pragma once
// The contract between the senders and the link coordinator.
//
// A sender decides and builds: it reads or builds the command frame, picks
// the transport from the screen's model, communication type and the
// broadcast flag, and fills a TransferRequest with every value the transport
// needs. The coordinator (one, on the UI thread) owns "a transfer is
// running", hands the request to the serial send window, the TCP handshake of
// models 0 to 3 or a model-4 thread, and reports the end as a TransferResult.
//
// Start() either starts the transfer or refuses it; a refused request has
// changed nothing on the line. Senders apply their own record changes (main
// area marked sent, broadcast lock state, SysSetup rewrite) only after a
// start that succeeded, so a port that did not open never counts as sent.
// Refusals are reported back, not shown: the sender tells the user.
#include <cstdint>
#include <functional>
#include <string>

#include "editor/screen_table.h"
#include "platform/bytes.h"

// The address byte that reaches every card on a serial line.
inline constexpr std::uint8_t BroadcastAddress = 0x55;

// How a frame travels.
enum class Transport : std::uint8_t {
  Serial,          // a serial send window (single card or broadcast, see SendWindowClass)
  NetHandshake,    // TCP of models 0 to 3 on the main window's connection (intro, echo, frame, reply)
  NetModel4,       // the model-4 socket transfer thread
  NetModel4Glyph,  // the model-4 glyph download thread (frame byte 1 = 0xD5)
};

// The seven serial send windows: one single-card and (models 1 to 4) one
// broadcast window per model family.
enum class SendWindowClass : std::uint8_t {
  SendComm,           // model 0, single card (also the FPGA download)
  SendComm40P,        // model 1, single card
  SendCommGroup,      // model 1, broadcast
  SendComm40PN,       // model 2, single card
  SendCommGroup40PN,  // model 2, broadcast
  SendComm40MN,       // models 3 and 4, single card
  SendCommGroup40MN,  // models 3 and 4, broadcast
};
inline bool IsBroadcastWindow(SendWindowClass w) {
  return w == SendWindowClass::SendCommGroup || w == SendWindowClass::SendCommGroup40PN ||
         w == SendWindowClass::SendCommGroup40MN;
}

// What the end of a successful transfer does to the screen's record (and the
// lock button), on the UI thread. The serial windows also apply the record
// changes of their own status table (ReplyPending and the like); this names
// the ones that depend on what the sender meant.
enum class RecordEffect : std::uint8_t {
  None,
  LockPage,       // LockedPage := lockPage, button "解锁", RewriteScreenRecord
  UnlockPage,     // LockedPage := 0, button "锁定", RewriteScreenRecord
  RewriteRecord,  // RewriteScreenRecord of the record as it stands (brightness)
};

using TransferId = std::uint64_t;

// The result codes of the serial send windows (WM_SENDDONE's LParam); the
// network transports report Done or NoFinalAnswer.
enum class TransferOutcome : int { Done = 0, NoHeaderAnswer = 1, NoFinalAnswer = 2 };

// The typed end-of-transfer event. A result whose id is not the transfer
// the receiver started last is stale and is dropped by the receiver.
struct TransferResult {
  TransferId id = 0;
  int cardAddress = 0;  // the Address given to the transfer (N, or 0x55)
  TransferOutcome result = TransferOutcome::Done;
};

struct TransferRequest {
  int screenIndex = 0;   // 0-based; N = screenIndex + 1
  TScreenRecord screen;  // the record as it was when the transfer was asked for
  Transport transport = Transport::Serial;
  Bytes frame;          // the CommandFrame, sent unchanged (broadcast windows put 0x55 in byte 0)
  std::string caption;  // the caption of the chosen transport (serial or model-4 caption)

  // Serial.
  SendWindowClass window = SendWindowClass::SendComm;
  int comPort = 1;  // "COM" + comPort
  int baudRate = 28800;
  int address = 0;              // StartSend's Address: N, or 0x55 for the FPGA download
  int extra = 0;                // the serial header value "Extra" (low byte used)
  std::string lockValue = "0";  // page that a lock makes LockedPage (single-card windows of models 1 to 4)
  bool showProgress = false;    // the sender wants the progress bar shown (max = frame length)

  // TCP of models 0 to 3.
  Bytes netHeader;  // [N, N] or [N, N, f1, f2, f3, X]
  std::uint8_t expectedReply = 0;
  int netOpCode = 0;  // selects the success text of the reply

  // Model 4.
  std::uint8_t introByte = 0;
  int timeoutMs = 6000;
  int delayMs = 0;  // IPDelay

  RecordEffect effect = RecordEffect::None;
  int lockPage = 0;

  // Called on the UI thread when the transfer ends (not when it is
  // abandoned by a later BeginTransfer). May be empty.
  std::function<void(const TransferResult&)> notify;
};

// Why Start() did not start a transfer.
enum class StartRefusal : std::uint8_t {
  None,           // started
  PortNotOpened,  // the serial port did not open; detail holds the system's reason
  NotConnected,   // the TCP connection of models 0 to 3 is not up for this screen
  Busy,           // the coordinator cannot take a transfer now (e.g. a model-4 thread still runs)
  NoGlyphCells,   // a model-4 glyph download without its 42 rendered cells
};

struct StartOutcome {
  TransferId id = 0;
  StartRefusal refusal = StartRefusal::None;
  // UTF-8, what the system said, may be empty. For PortNotOpened the port
  // and its error ("COM3: 权限不够"); the sender shows "无法打开串口 " + detail.
  std::string detail;
  bool Started() const { return refusal == StartRefusal::None; }
};

class TransferCoordinator {
 public:
  virtual ~TransferCoordinator() = default;

  // True while a serial transfer, a model-4 thread or a TCP exchange that
  // still awaits its reply is in flight.
  virtual bool IsTransferRunning() const = 0;

  // Closes every open send window (abandoning its transfer, which then
  // reports nothing) and disables the send controls. Senders call it before
  // a serial or model-4 transfer, and the temperature and lock senders
  // before any; Start() never calls it itself.
  virtual void BeginTransfer() = 0;

  // Starts the request or refuses it (see StartRefusal); returns at once.
  // On the serial path it opens the port first and refuses with
  // PortNotOpened when that fails, so no transfer runs on a closed port.
  // The end arrives later through request.notify.
  virtual StartOutcome Start(TransferRequest request) = 0;

  // True when the TCP connection of models 0 to 3 is up and connected to
  // this screen's address (both trimmed of blanks) and port.
  virtual bool NetLinkReaches(const TScreenRecord& screen) const = 0;
};
