/*
 * Runs the serial send windows. SerialSendWindows keeps at most one SerialSession per window
 * class. For a job it closes any leftover session in that slot, creates a fresh one with a new
 * transfer id, sets the baud rate, opens the port and starts the send. Each session owns its line,
 * a reader thread that matches incoming bytes against the answer key set by StartSend and sets
 * ack_, and a sender thread running RunSerialSend with that same ack_. Both threads report through
 * Emit, which drops every event once Close has set closed_, and a current done event closes all
 * sessions through HandleSendDone.
 */
#include "link/serial_session.h"

#include <array>
#include <system_error>

#include "platform/prompter.h"

SerialLineOpener RealSerialPorts(const WorkFolder& folder) {
  // The lambda holds `folder` by reference, so every call of the opener needs the folder still
  // alive.
  return [&folder](int comPort, int baud, SerialError& error) -> std::unique_ptr<SerialLine> {
    return SerialPort::OpenCom(folder, comPort, baud, error);
  };
}

SerialSession::SerialSession(SendWindowClass kind, SerialEventSink sink, SerialLineOpener opener,
                             Clock& clock, TransferId id)
    : kind_(kind), id_(id), sink_(std::move(sink)), opener_(std::move(opener)), clock_(clock) {}

SerialSession::~SerialSession() {
  Close();
}

void SerialSession::Emit(SerialEvent e) {
  std::lock_guard lock(sinkMutex_);
  // Close sets closed_ under this same mutex, so once it has passed that point no event from
  // either thread reaches the sink, even before the threads are joined.
  if (!closed_ && sink_) sink_(std::move(e));
}

bool SerialSession::Open(int comPort) {
  // A closed session, or one whose line is already open, refuses the open; otherwise the fields of
  // the previous failure are cleared first.
  if (closed_ || line_) return false;
  openError_.clear();
  openDetail_.clear();
  openFailure_ = {};
  readerFailed_ = false;
  SerialError error;
  std::unique_ptr<SerialLine> line = opener_ ? opener_(comPort, baudRate_, error) : nullptr;
  if (!line) {
    openFailure_ = error;
    // Example: COM4 failing with a cause gives "COM4: " plus PortOpenFailureText of it; with no
    // cause, or no opener at all, the detail is just "COM4".
    openDetail_ = "COM" + std::to_string(comPort) + (error ? ": " + PortOpenFailureText(error) : "");
    openError_ = kCannotOpenPortText + openDetail_;
    Emit(SerialOpenFailedEvent{id_, openError_});
    return false;
  }
  line_ = std::move(line);
  ack_.Reset();
  try {
    // The reader starts only after line_ is set, since ReaderLoop uses line_ unchecked; if the
    // thread cannot start, the line is dropped so IsOpen stays false, and readerFailed_ tells
    // OpenPort which message to show.
    reader_ = std::jthread([this](std::stop_token stop) { ReaderLoop(stop); });
  } catch (const std::system_error&) {
    line_.reset();
    readerFailed_ = true;
    openDetail_ = kReaderThreadErrorText;
    openError_ = kReaderThreadErrorText;
    Emit(SerialOpenFailedEvent{id_, openError_});
    return false;
  }
  return true;
}

bool SerialSession::TryOpenPort(int comPort) {
  return Open(comPort);
}

bool SerialSession::OpenPort(Prompter& prompter, int comPort) {
  if (Open(comPort)) return true;
  // The box shows only the fixed text; the port and reason travel in the posted event and
  // LastOpenError.
  prompter.Message("", readerFailed_ ? kReaderThreadErrorText : kCannotOpenPortText, MsgIcon::Warning,
                   MsgButtons::Ok);
  return false;
}

void SerialSession::ReaderLoop(std::stop_token stop) {
  std::array<std::uint8_t, kSerialReadChunk> buffer{};
  while (!stop.stop_requested()) {
    // Each read waits at most kReaderPoll and also watches the stop token, so Close ends this loop
    // within one poll.
    const SerialIo io = line_->Read(buffer, kReaderPoll, stop);
    if (io.stopped) break;
    if (!io.Ok()) {
      // Reading stops for the rest of the session; the transfer then ends by
      // its time-out, and the user sees why.
      Emit(SerialPortErrorEvent{id_, SerialErrorText(io.error)});
      line_->PurgeInput();
      return;
    }
    if (io.count == 0) continue;
    std::optional<AnswerKey> key;
    {
      std::lock_guard lock(keyMutex_);
      // Copied under keyMutex_ because StartSend writes key_ from the UI thread while this loop
      // runs.
      key = key_;
    }
    // Input before StartSend belongs to no transfer of this session.
    if (key && IsAcceptedAnswer(key->kind, key->address, key->extra,
                                std::span<const std::uint8_t>(buffer.data(), io.count))) {
      ack_.Set();
    }
  }
}

bool SerialSession::StartSend(const SerialJob& job) {
  // started_ limits a session to one transfer; a second StartSend returns false without sending.
  if (closed_ || !line_ || started_) return false;
  started_ = true;
  job_ = job;
  // The window class always comes from the session, whatever the job carried.
  job_.window = kind_;
  {
    std::lock_guard lock(keyMutex_);
    // The key is in place before the sender thread exists, so an answer to its first write is not
    // ignored.
    key_ = AnswerKey{kind_, job_.address, job_.extra};
  }
  sender_ = std::jthread([this](std::stop_token stop) {
    SerialEventSink emit = [this](SerialEvent e) { Emit(std::move(e)); };
    // The thread uses job_ and *line_ by reference; job_ is not written again, and Close joins
    // this thread before it resets line_.
    RunSerialSend(id_, job_, *line_, clock_, ack_, emit, stop);
  });
  return true;
}

void SerialSession::Close() {
  {
    std::lock_guard lock(sinkMutex_);
    // A second Close returns here, so the destructor after an explicit Close does nothing.
    if (closed_) return;
    closed_ = true;
  }
  reader_.request_stop();
  sender_.request_stop();
  // Both threads are told to stop before either join, so neither join waits out the other thread's
  // poll; the line outlives both.
  if (sender_.joinable()) sender_.join();
  if (reader_.joinable()) reader_.join();
  if (line_) {
    // What the driver still queues would reach the card after the session
    // ended, and a serial close waits for it to drain.
    line_->DiscardOutput();
    line_->PurgeInput();
    clock_.SleepFor(kClosePause, {});
  }
  line_.reset();
}

SerialSendWindows::SerialSendWindows(SerialEventSink sink, SerialLineOpener opener, Prompter& prompter,
                                     Clock& clock)
    : sink_(std::move(sink)), opener_(std::move(opener)), prompter_(prompter), clock_(clock) {}

SerialSendWindows::~SerialSendWindows() {
  CloseAll();
}

SerialSession& SerialSendWindows::Ensure(SendWindowClass kind) {
  auto& slot = slots_[Index(kind)];
  // Each new session takes a fresh id, so events of an earlier session never match the current
  // one.
  if (!slot) slot = std::make_unique<SerialSession>(kind, sink_, opener_, clock_, NextTransferId());
  return *slot;
}

std::vector<SendWindowClass> SerialSendWindows::CloseAll() {
  std::vector<SendWindowClass> closed;
  // Closing follows kSerialCloseOrder, not slot order, and the returned list keeps that order.
  for (SendWindowClass kind : kSerialCloseOrder) {
    auto& slot = slots_[Index(kind)];
    if (!slot) continue;
    slot->Close();
    slot.reset();
    closed.push_back(kind);
  }
  return closed;
}

std::optional<TransferId> SerialSendWindows::Start(const SerialJob& job) {
  auto& slot = slots_[Index(job.window)];
  // A session serves one transfer; one left over from an earlier one (the
  // caller skipped BeginTransfer) is closed rather than reused.
  if (slot && (slot->IsOpen() || slot->Closed())) {
    slot->Close();
    slot.reset();
  }
  SerialSession& session = Ensure(job.window);
  session.SetBaudRate(job.baudRate);
  const bool open =
      job.openWithMessages ? session.OpenPort(prompter_, job.comPort) : session.TryOpenPort(job.comPort);
  if (!open) return std::nullopt;
  // The session here is open, not closed and has not sent, so StartSend's checks pass.
  session.StartSend(job);
  return session.Id();
}

bool SerialSendWindows::IsCurrent(TransferId id) const {
  for (const auto& slot : slots_) {
    // Ids come from NextTransferId and are unique within the link, so a match on a session that is
    // still open identifies the current transfer.
    if (slot && !slot->Closed() && slot->Id() == id) return true;
  }
  return false;
}

std::vector<SendWindowClass> SerialSendWindows::HandleSendDone(const SerialSendDone& done) {
  if (!IsCurrent(done.id)) return {};
  // Only a current done event pauses and closes; a stale one returns an empty list above.
  clock_.SleepFor(Clock::Duration(5), {});
  return CloseAll();
}
