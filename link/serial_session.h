#pragma once
// The serial send windows: one session per transfer, of one of the seven
// classes. A session opens the port, runs a reader thread from the open to
// the close and a send thread for the transfer, and reports everything
// through events (serial_events.h). It is never reused: the next transfer
// closes it and makes a new one.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_events.h"
#include "link/serial_procedure.h"
#include "link/serial_protocol.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/serial_port.h"

// Opens COM n at a baud rate; nullptr with the cause in `error` on failure.
using SerialLineOpener =
    std::function<std::unique_ptr<SerialLine>(int comPort, int baud, SerialError& error)>;
// The real ports, COM n found through the links of `folder` (which outlives
// the opener).
SerialLineOpener RealSerialPorts(const WorkFolder& folder);

inline constexpr char kCannotOpenPortText[] = "无法打开串口 ";
inline constexpr char kReaderThreadErrorText[] = "ReadThread Error!";

// The answer waits of a session are real time (the reader thread sets the
// event); its pauses run on `clock`. Exact timing on a virtual clock is the
// send procedure's (serial_procedure.h), run single-threaded.
class SerialSession {
 public:
  // `id` names the session's transfers in its events.
  SerialSession(SendWindowClass kind, SerialEventSink sink, SerialLineOpener opener,
                Clock& clock = TheSystemClock(), TransferId id = 1);
  ~SerialSession();
  SerialSession(const SerialSession&) = delete;
  SerialSession& operator=(const SerialSession&) = delete;

  SendWindowClass Kind() const { return kind_; }
  // The id every event of this session carries.
  TransferId Id() const { return id_; }

  void SetBaudRate(int baud) { baudRate_ = baud; }
  int BaudRate() const { return baudRate_; }
  // Opens the port and starts the reader. On failure posts
  // SerialOpenFailedEvent (the user learns why, and the consumer closes the
  // session, which gives the send controls back) and returns false.
  bool TryOpenPort(int comPort);
  // The same, and also shows "无法打开串口 " (or "ReadThread Error!" when the
  // reader could not start) in a message box of `prompter`.
  bool OpenPort(Prompter& prompter, int comPort);
  bool IsOpen() const { return line_ != nullptr; }
  // "无法打开串口 COM4: <reason>" (PortOpenFailureText), the part after the
  // fixed text, and the cause itself.
  const std::string& LastOpenError() const { return openError_; }
  const std::string& LastOpenDetail() const { return openDetail_; }
  const SerialError& LastOpenFailure() const { return openFailure_; }

  // Starts the send thread and returns at once. False (and nothing sent)
  // when the port is not open or this session already ran a transfer.
  bool StartSend(const SerialJob& job);

  // FormClose: stops both threads at once (a transfer in progress is
  // abandoned and posts nothing more), drops pending input, waits 20 ms and
  // closes the port. Safe to call twice.
  void Close();
  bool Closed() const { return closed_; }

  // The serial line, for tests that look at it. Null before the open.
  SerialLine* Line() { return line_.get(); }

  static constexpr Clock::Duration kReaderPoll{500};
  static constexpr Clock::Duration kClosePause{20};

 private:
  bool Open(int comPort);
  void Emit(SerialEvent e);
  void ReaderLoop(std::stop_token stop);

  const SendWindowClass kind_;
  const TransferId id_;
  SerialEventSink sink_;
  SerialLineOpener opener_;
  Clock& clock_;
  int baudRate_ = kDefaultSerialBaud;
  std::string openError_;
  std::string openDetail_;
  SerialError openFailure_;
  bool readerFailed_ = false;

  std::unique_ptr<SerialLine> line_;
  AckEvent ack_;
  std::mutex keyMutex_;
  std::optional<AnswerKey> key_;  // set by StartSend; the reader ignores input before it
  SerialJob job_;                 // written before the send thread starts, then only read
  bool started_ = false;

  std::mutex sinkMutex_;
  bool closed_ = false;

  std::jthread reader_;
  std::jthread sender_;
};

// The seven form variables of the main window, and the routines that close
// them: BeginTransfer before every serial and model-4 transfer, and the
// WM_SENDDONE handler after one. Lives on the UI thread.
class SerialSendWindows {
 public:
  // `prompter` shows the open failures of jobs that ask for a message.
  SerialSendWindows(SerialEventSink sink, SerialLineOpener opener, Prompter& prompter,
                    Clock& clock = TheSystemClock());
  ~SerialSendWindows();

  SerialSession* Get(SendWindowClass kind) { return slots_[Index(kind)].get(); }
  // A new id for a transfer of this link (never 0): the sessions' and the
  // network transfers' ids come from here, so no two of them share one.
  TransferId NextTransferId() { return nextId_++; }
  // The class's session, created when its variable is empty.
  SerialSession& Ensure(SendWindowClass kind);

  // Closes the open sessions in kSerialCloseOrder and empties their
  // variables. Returns the kinds it closed, in that order, so the caller can
  // give back each one's controls (ControlsOnClose).
  std::vector<SendWindowClass> CloseAll();
  // BeginTransfer's part here; the caller then disables
  // BeginTransferDisabledControls().
  std::vector<SendWindowClass> BeginTransfer() { return CloseAll(); }

  // A whole start after BeginTransfer: create, SetBaudRate, TryOpenPort (or
  // OpenPort when the job asks), StartSend. Returns the transfer id, or
  // nullopt when the port did not open (SerialOpenFailedEvent was posted).
  std::optional<TransferId> Start(const SerialJob& job);

  // True when `id` belongs to a session that is still open: the consumer
  // drops every other event.
  bool IsCurrent(TransferId id) const;
  // TFrm_Main.WMSendDone: a done event of the current transfer waits 5 ms and
  // closes every session (returned as CloseAll does); an older one is dropped
  // and closes nothing.
  std::vector<SendWindowClass> HandleSendDone(const SerialSendDone& done);

 private:
  static std::size_t Index(SendWindowClass kind) { return static_cast<std::size_t>(kind); }

  SerialEventSink sink_;
  SerialLineOpener opener_;
  Prompter& prompter_;
  Clock& clock_;
  std::array<std::unique_ptr<SerialSession>, 7> slots_;
  TransferId nextId_ = 1;
};
