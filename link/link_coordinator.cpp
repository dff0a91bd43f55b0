#include "link/link_coordinator.h"

#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "editor/send_controls.h"
#include "link/serial_request.h"
#include "platform/command_guard.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/prompter.h"

namespace {

StartOutcome Refused(StartRefusal why) {
  StartOutcome out;
  out.refusal = why;
  return out;
}

}  // namespace

// NetLink's view: the texts and controls go on to the main window; the end
// of an exchange ends the coordinator's transfer.
class LinkCoordinator::NetHooks final : public NetLinkView {
 public:
  explicit NetHooks(LinkCoordinator& c) : c_(c) {}
  void ShowConnectionText(const std::string& text) override { c_.view_.ShowConnectionText(text); }
  void ShowStatusText(const std::string& text) override { c_.view_.ShowStatusText(text); }
  void ApplySendControls(const ControlSteps& steps) override { c_.view_.ApplySendControls(steps); }
  void ApplyRecordChange(const NetRecordChange& change) override {
    // The caption first: a rewrite that fails leaves the record changed in
    // memory, and the button must show it.
    if (change.LockCaption) c_.view_.SetLockCaption(*change.LockCaption);
    ApplyNetRecordChange(c_.folder_, c_.doc_, change);
  }
  void ExchangeAnswered(const NetHandshakeState&) override { Finish(c_.exchange_, TransferOutcome::Done); }
  void ConnectionLost() override { c_.EndExchange(); }
  void Timer6Tick() override { c_.ExpireExchange(); }

 private:
  LinkCoordinator& c_;
};

LinkCoordinator::LinkCoordinator(LinkView& view, ScreenDocument& doc, const WorkFolder& folder,
                                 Prompter& prompter, PostToUi post, LinkPorts ports)
    : view_(view),
      doc_(doc),
      folder_(folder),
      prompter_(prompter),
      post_(std::move(post)),
      clock_(ports.clock ? *ports.clock : TheSystemClock()),
      netTransport_(ports.netTransport
                        ? *ports.netTransport
                        : throw std::invalid_argument("LinkCoordinator needs a TCP transport")),
      netHooks_(std::make_unique<NetHooks>(*this)),
      netLink_(*netHooks_, netTransport_, doc_, prompter_),
      windows_([this](SerialEvent e) { Post([this, e = std::move(e)] { OnSerialEvent(e); }); },
               ports.serialPorts ? std::move(ports.serialPorts) : RealSerialPorts(folder_), prompter_,
               clock_),
      netSender_(
          clock_, [this](NetSendEvent e) { Post([this, e = std::move(e)] { OnNetSendEvent(e); }); },
          std::move(ports.netStreams), ports.netTiming) {}

LinkCoordinator::~LinkCoordinator() {
  // Whatever is still queued for the UI thread finds the coordinator gone.
  alive_.reset();
}

void LinkCoordinator::Post(std::function<void()> f) {
  std::weak_ptr<int> alive = alive_;
  post_([alive, &prompter = prompter_, f = std::move(f)] {
    if (alive.expired()) return;
    GuardCommand(prompter, f);
  });
}

bool LinkCoordinator::IsTransferRunning() const {
  const bool exchangeWaiting = exchange_ && clock_.Now() - exchange_->started < kExchangeReplyWait;
  return serial_ || exchangeWaiting || model4_;
}

void LinkCoordinator::GiveBack(const std::vector<SendWindowClass>& closed) {
  for (SendWindowClass kind : closed) view_.ApplySendControls(ControlsOnClose(kind));
}

void LinkCoordinator::Finish(std::optional<Running>& slot, TransferOutcome outcome) {
  if (!slot) return;
  // The slot is free before the receiver runs: it may start the next one.
  Running ended = std::move(*slot);
  slot.reset();
  if (ended.notify) ended.notify(TransferResult{ended.id, ended.address, outcome});
}

void LinkCoordinator::ExpireExchange() {
  if (!exchange_ || clock_.Now() - exchange_->started < kExchangeReplyWait) return;
  // The text first: whoever is told of the end may start the next transfer.
  view_.ShowStatusText(exchange_->noAnswerText);
  EndExchange();
}

void LinkCoordinator::GiveBackToConnectionState() {
  // The temperature and lock senders take the whole tool bar ("IP连接"
  // with it) before their exchange. Every end of it hands the bar back, or a
  // silent or lost card would leave the user no way to reconnect.
  view_.ApplySendControls(NetAnsweredSteps());
  netLink_.ShowConnectionState();
}

void LinkCoordinator::EndExchange() {
  if (!exchange_) return;
  std::optional<Running> ended = std::exchange(exchange_, std::nullopt);
  GiveBackToConnectionState();
  Finish(ended, TransferOutcome::NoFinalAnswer);
}

void LinkCoordinator::BeginTransfer() {
  const bool serialAbandoned = serial_.has_value();
  // A closed window's threads post nothing more, and what they posted before
  // is dropped as stale.
  GiveBack(windows_.BeginTransfer());
  serial_.reset();
  // The exchange of models 0 to 3 has no end of its own; a new transfer
  // takes its place.
  exchange_.reset();
  if (serialAbandoned) view_.HideProgress();
  ControlSteps off;
  for (std::string_view c : BeginTransferDisabledControls()) off.push_back(ControlStep::Disable(c));
  view_.ApplySendControls(off);
}

StartOutcome LinkCoordinator::Start(TransferRequest request) {
  ExpireExchange();
  // A model-4 thread cannot be stopped, and the serial windows are closed
  // only by BeginTransfer: while either runs, nothing else starts.
  if (serial_ || model4_) return Refused(StartRefusal::Busy);
  const Transport via = request.Via();
  StartOutcome out = Refused(StartRefusal::Busy);
  switch (via) {
    case Transport::Serial: out = StartSerial(request); break;
    case Transport::NetHandshake: out = StartExchange(request); break;
    case Transport::NetModel4:
    case Transport::NetModel4Glyph: out = StartModel4(request); break;
  }
  // A refused start after BeginTransfer has nothing that would ever end and
  // give the controls back. (A serial window that could not open its port
  // gives them back as it closes.)
  if (!out.Started() && via != Transport::Serial && !exchange_ && !model4_) GiveBackToConnectionState();
  return out;
}

StartOutcome LinkCoordinator::StartSerial(TransferRequest& request) {
  const int selectedModel = doc_.HasCurrentSlot() ? doc_.CurrentScreen().Model() : 0;
  StartOutcome out = StartSerialTransfer(windows_, request, doc_.ScreenTable, selectedModel);
  if (!out.Started()) {
    // The window that could not open its port is closed, which gives the
    // send controls back.
    GiveBack(windows_.CloseAll());
    return out;
  }
  Running run;
  run.id = out.id;
  run.address = request.Serial().address;
  run.notify = std::move(request.notify);
  if (request.Serial().showProgress) {
    run.progressMax = request.frame.size();
    view_.ShowProgress(run.progressMax, 0);
  }
  serial_ = std::move(run);
  return out;
}

StartOutcome LinkCoordinator::StartExchange(TransferRequest& request) {
  if (!NetLinkReaches(request.screen)) return Refused(StartRefusal::NotConnected);
  // A new exchange overwrites the handshake state; the old one, if its reply
  // never came, is over.
  exchange_.reset();
  Running run;
  run.id = windows_.NextTransferId();
  run.address = ScreenNumber(request.screenIndex);
  run.notify = std::move(request.notify);
  run.started = clock_.Now();
  run.noAnswerText =
      std::to_string(run.address) + "-" + GbkToUtf8(request.screen.Name()) + "没有应答，请重试！";
  exchange_ = std::move(run);
  const TransferId id = exchange_->id;
  NetHandshakeParams& net = request.Handshake();
  netLink_.BeginExchange(NetExchange{request.screenIndex, std::move(request.frame), std::move(net.netHeader),
                                     net.expectedReply, net.netOpCode});
  StartOutcome out;
  out.id = id;
  return out;
}

StartOutcome LinkCoordinator::StartModel4(TransferRequest& request) {
  const Model4Params m4 = request.Model4();
  NetSendJob job = NetSendJobFor(request.screenIndex, request.screen, std::move(request.frame),
                                 std::move(request.caption), m4.delayMs, m4.introByte, m4.timeoutMs);
  if (m4.glyph) {
    // The cells come from the clock tool window; without a whole set the
    // card would get a header and nothing it could use.
    if (glyphSource_) job.glyph = glyphSource_();
    job.glyph.folder = &folder_;
    if (job.glyph.cells.size() != kGlyphCellCount) return Refused(StartRefusal::NoGlyphCells);
  }
  Running run;
  run.id = windows_.NextTransferId();
  run.address = ScreenNumber(request.screenIndex);
  run.notify = std::move(request.notify);
  // The thread's first event is posted, so it cannot arrive before the id
  // is known here.
  run.screenIndex = request.screenIndex;
  run.threadId = netSender_.StartNetSend(std::move(job));
  model4_ = std::move(run);
  StartOutcome out;
  out.id = model4_->id;
  return out;
}

bool LinkCoordinator::NetLinkReaches(const TScreenRecord& screen) const {
  return netLink_.IsConnectedTo(screen);
}

void LinkCoordinator::ConnectScreen(const TScreenRecord& record) {
  netLink_.ConnectScreen(record);
  // The old connection's reply can no longer come.
  EndExchange();
}

void LinkCoordinator::OnSerialEvent(const SerialEvent& event) {
  if (!windows_.IsCurrent(IdOf(event))) return;
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, SerialStatusEvent>) {
          view_.ShowStatusText(e.text);
        } else if constexpr (std::is_same_v<E, SerialProgressEvent>) {
          view_.SetProgressPosition(e.position);
        } else if constexpr (std::is_same_v<E, SerialProgressHideEvent>) {
          view_.HideProgress();
        } else if constexpr (std::is_same_v<E, SerialRecordEvent>) {
          if (e.effect.lockCaption && e.screenIndex == doc_.CurrentScreenIndex)
            view_.SetLockCaption(*e.effect.lockCaption);
          ApplySerialRecordEffect(folder_, doc_.ScreenTable, e.screenIndex, e.effect);
        } else if constexpr (std::is_same_v<E, SerialPortErrorEvent>) {
          // A line that goes away fails the reader and the writer alike;
          // the user is told once per transfer. Marked before the box, whose
          // own event loop delivers the other thread's report meanwhile.
          if (portFaultTold_ == e.id) return;
          portFaultTold_ = e.id;
          prompter_.Message(kPortErrorTitle, e.text, MsgIcon::None, MsgButtons::Ok);
        } else if constexpr (std::is_same_v<E, SerialOpenFailedEvent>) {
          // Start() refused the transfer and the sender told the user; the
          // window is closed by now, so this never gets here.
        } else if constexpr (std::is_same_v<E, SerialSendDone>) {
          GiveBack(windows_.HandleSendDone(e));
          if (serial_ && serial_->id == e.id) Finish(serial_, TransferResultOf(e).result);
        }
      },
      event);
}

void LinkCoordinator::ScreenRemoved(std::int32_t index) {
  if (!model4_ || model4_->screenIndex < 0) return;
  if (model4_->screenIndex == index)
    model4_->screenIndex = -1;
  else if (model4_->screenIndex > index)
    --model4_->screenIndex;
}

void LinkCoordinator::OnNetSendEvent(const NetSendEvent& event) {
  if (!model4_ || model4_->threadId != event.transferId) return;
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, NetStatusText>) {
          view_.ShowStatusText(e.text);
        } else if constexpr (std::is_same_v<E, NetProgress>) {
          if (e.visible)
            view_.ShowProgress(e.max, e.position);
          else
            view_.HideProgress();
        } else if constexpr (std::is_same_v<E, NetReAddressed>) {
          // The thread knows its screen by the index it started with.
          if (model4_->screenIndex < 0) return;
          NetReAddressed here = e;
          here.screenIndex = model4_->screenIndex;
          if (view_.ShowNewCardAddress(here.ipAddress, here.port)) ApplyNetRecordEvent(folder_, doc_, here);
        } else if constexpr (std::is_same_v<E, NetLockChanged>) {
          if (model4_->screenIndex < 0) return;
          NetLockChanged here = e;
          here.screenIndex = model4_->screenIndex;
          if (here.screenIndex == doc_.CurrentScreenIndex)
            view_.SetLockCaption(here.locked ? kUnlockButtonCaption : kLockButtonCaption);
          ApplyNetRecordEvent(folder_, doc_, here);
        } else if constexpr (std::is_same_v<E, NetIoFailure>) {
          ShowCommandError(prompter_, IoError(e.message, e.path));
        } else if constexpr (std::is_same_v<E, NetTransferEnded>) {
          view_.ApplySendControls(NetEndSteps());
          Finish(model4_, e.succeeded ? TransferOutcome::Done : TransferOutcome::NoFinalAnswer);
        }
      },
      event.body);
}
