#pragma once
// The one link coordinator of the main window, on the UI thread. It owns
// "a transfer is running" and hands each sender's TransferRequest to the
// serial send windows, the TCP link of models 0 to 3 or a model-4 thread.
//
// The transports' threads never touch the window: what they report is
// handed to the UI thread through the PostToUi function given at
// construction (a queued Qt call in the program, a queue the test drains),
// and applied there. Every event carries its transfer's id; an event of a
// transfer that is no longer the current one is dropped, so a late result
// of an abandoned transfer changes nothing. Each event runs under the command
// guard: a record rewrite that fails shows the error box and the events
// after it still apply.
//
// Record changes are applied once, here or in the transport code that knows
// them: the serial windows' status table (ReplyPending, LockedPage, the
// rewrite), NetLink's reply side effects and the model-4 lock and
// re-addressing events. A request's own `effect` names what these already
// cover, so it is not applied a second time.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/net_controls.h"
#include "link/net_link.h"
#include "link/net_send_thread.h"
#include "link/serial_session.h"
#include "link/transfer.h"
#include "platform/clock.h"

// What the coordinator shows in the main window. Message boxes go through
// the installed Prompter, not through here. All calls come on the UI thread.
class LinkView {
 public:
  virtual ~LinkView() = default;
  // Status panel 1: the TCP connection state of models 0 to 3 (UTF-8).
  virtual void ShowConnectionText(const std::string& text) = 0;
  // Status panel 2: the texts of a transfer (UTF-8).
  virtual void ShowStatusText(const std::string& text) = 0;
  // ProgressB_State: Max, Position and shown.
  virtual void ShowProgress(std::size_t max, std::size_t position) = 0;
  // ProgressB_State.Position only; the bar stays shown or hidden as it is.
  virtual void SetProgressPosition(std::size_t position) = 0;
  // ProgressB_State: Position 0 and hidden.
  virtual void HideProgress() = 0;
  // The caption of Btn_LockDivide, "锁定" or "解锁". Only sent for the
  // selected screen (the button shows that one).
  virtual void SetLockCaption(const std::string& caption) = 0;
  // Enables or disables the named controls and runs the send-control
  // routines (UpdateMainSendControls, ...), in order. A control of a dialog
  // ("Frm_Preset.BitBtn3") is skipped when the dialog is not open.
  virtual void ApplySendControls(const ControlSteps& steps) = 0;
  // A model-4 card took its new address. True: the record of the screen it
  // was sent for takes `ipAddress` and `port` (the main window always says
  // so, since the card now answers only there, and an open screen-parameter
  // dialog shows them afterwards). False: the record keeps its address.
  virtual bool ShowNewCardAddress(const std::string& ipAddress, int port) = 0;
};

// Runs `call` later on the UI thread, in the order posted. Called from any
// thread; must never block on the UI thread.
using PostToUi = std::function<void(std::function<void()> call)>;

// The glyph cells of a model-4 glyph download, rendered on the UI thread
// with the clock tool window's font and size when the download starts, and
// the tool window's delay box. Set by the UI layer that can draw them; when
// unset the download sends no cell.
using GlyphSource = std::function<GlyphDownload()>;

// The ports and sockets the coordinator drives. The program takes the
// defaults; tests put the card simulators here.
struct LinkPorts {
  SerialLineOpener serialPorts;              // the real ports of the program folder when empty
  NetLinkTransport* netTransport = nullptr;  // required: the main window's TCP socket
  NetStreamFactory netStreams = TcpNetStreams();
  NetSendTiming netTiming;
  Clock* clock = nullptr;  // the system clock when null
};

class LinkCoordinator final : public TransferCoordinator {
 public:
  // `doc` is the screen document the transfers' record changes go to, and
  // `folder` the program folder its records are rewritten in; `prompter`
  // shows the port and socket errors. All three outlive the coordinator.
  LinkCoordinator(LinkView& view, ScreenDocument& doc, const WorkFolder& folder, Prompter& prompter,
                  PostToUi post, LinkPorts ports);
  // Stops the model-4 threads and closes the send windows, reporting nothing.
  ~LinkCoordinator() override;
  LinkCoordinator(const LinkCoordinator&) = delete;
  LinkCoordinator& operator=(const LinkCoordinator&) = delete;

  bool IsTransferRunning() const override;
  void BeginTransfer() override;
  StartOutcome Start(TransferRequest request) override;
  bool NetLinkReaches(const TScreenRecord& screen) const override;

  // The TCP link of models 0 to 3: the main window calls Link().Timer6Timer()
  // after a screen selection, and the socket driver feeds it.
  NetLink& Link() { return netLink_; }
  // ConnectScreen for the "IP连接" button and the screen-parameter dialog. An
  // exchange still awaiting its reply on the old connection is abandoned.
  void ConnectScreen(const TScreenRecord& record);

  void SetGlyphSource(GlyphSource source) { glyphSource_ = std::move(source); }

  // Screen `index` was removed and the screens behind it moved down one
  // index (the screen-parameter dialog stays usable while a model-4 thread
  // runs). What the thread reports for its screen (a new address, a lock)
  // lands on that screen's record where it stands now; a removed screen's
  // report changes no record.
  void ScreenRemoved(std::int32_t index);

 private:
  struct Running {
    TransferId id = 0;
    int address = 0;
    std::function<void(const TransferResult&)> notify;
    std::uint64_t threadId = 0;     // model 4: the NetSender's id
    std::int32_t screenIndex = -1;  // model 4: its screen's index now, -1 once removed
    std::size_t progressMax = 0;
    Clock::TimePoint started{};
    std::string noAnswerText;  // TCP exchange: panel 2 when the card never replies
  };
  class NetHooks;

  StartOutcome StartSerial(TransferRequest& request);
  StartOutcome StartExchange(TransferRequest& request);
  StartOutcome StartModel4(TransferRequest& request);
  // Posts `f` to the UI thread; it runs only while this coordinator lives.
  void Post(std::function<void()> f);
  void OnSerialEvent(const SerialEvent& e);
  void OnNetSendEvent(const NetSendEvent& e);
  void GiveBack(const std::vector<SendWindowClass>& closed);
  static void Finish(std::optional<Running>& slot, TransferOutcome outcome);
  // Ends an exchange whose reply wait has run out, telling the user.
  void ExpireExchange();
  // Ends the exchange in flight without its reply (silence, a lost or a
  // replaced connection): the controls come back as a reply gives them,
  // then the connection state gates them.
  void EndExchange();
  void GiveBackToConnectionState();

  LinkView& view_;
  ScreenDocument& doc_;
  const WorkFolder& folder_;
  Prompter& prompter_;
  PostToUi post_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  Clock& clock_;
  NetLinkTransport& netTransport_;
  std::unique_ptr<NetHooks> netHooks_;
  NetLink netLink_;
  GlyphSource glyphSource_;

  std::optional<Running> serial_;
  // The serial transfer whose port fault has been shown (0: none yet).
  TransferId portFaultTold_ = 0;
  std::optional<Running> exchange_;
  // A card of models 0 to 3 that never replies leaves its exchange open
  // until the next one; past this wait it no longer holds up other sends
  // (the automatic clock set waits for an idle link).
  static constexpr Clock::Duration kExchangeReplyWait{10000};
  std::optional<Running> model4_;

  // Last: their threads post through post_ and alive_, so they stop first.
  SerialSendWindows windows_;
  NetSender netSender_;
};
