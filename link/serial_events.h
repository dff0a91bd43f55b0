#pragma once
// What a serial transfer's threads hand to the UI thread. The threads never
// touch the screen table, the status bar or the buttons: each change is an
// event carrying the transfer's id, pushed through a sink that must not block
// (the UI layer turns it into a queued call; tests use SerialEventQueue).
// Whoever consumes the events drops those of a transfer that is no longer
// the current one, so a late event of a closed window changes nothing.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "link/serial_protocol.h"

// Status panel 2 of the main window.
struct SerialStatusEvent {
  TransferId id;
  std::string text;
};
// ProgressB_State.Position; the caller set Max to the frame length.
struct SerialProgressEvent {
  TransferId id;
  std::size_t position;
};
struct SerialProgressHideEvent {
  TransferId id;
};
// The record changes of a status code (ApplySerialRecordEffect, then the
// lock button's caption). Comes before the status text of the same code. A
// rewrite that throws IoError is shown by the consumer's guard; the record
// keeps its new values, and the caption and the status text still apply.
struct SerialRecordEvent {
  TransferId id;
  int screenIndex;
  SerialRecordEffect effect;
};
// The port failed under the reader or a write or parity switch failed: shown
// as a message box titled kPortErrorTitle, once per transfer (a line that
// went away fails both threads). The transfer then ends by its own time-out
// or failure.
inline constexpr char kPortErrorTitle[] = "Notice";
struct SerialPortErrorEvent {
  TransferId id;
  std::string text;
};
// The port did not open. The consumer shows the text (status panel 2) and
// closes the session, which gives the send controls back.
struct SerialOpenFailedEvent {
  TransferId id;
  std::string text;
};
// WM_SENDDONE: result 0 done, 1 no answer to the header, 2 no final answer
// or the line failed while sending.
struct SerialSendDone {
  TransferId id;
  std::int32_t address;
  int result;
};

using SerialEvent =
    std::variant<SerialStatusEvent, SerialProgressEvent, SerialProgressHideEvent, SerialRecordEvent,
                 SerialPortErrorEvent, SerialOpenFailedEvent, SerialSendDone>;
using SerialEventSink = std::function<void(SerialEvent)>;

TransferId IdOf(const SerialEvent& e);

// A thread-safe queue of events, for tests and for a UI layer that drains it
// on a timer or a wake-up.
class SerialEventQueue {
 public:
  void Push(SerialEvent e);
  SerialEventSink Sink() {
    return [this](SerialEvent e) { Push(std::move(e)); };
  }
  std::vector<SerialEvent> Drain();
  // Waits (real time) until an event not yet drained satisfies `pred`;
  // nullopt on time-out. Events stay queued.
  std::optional<SerialEvent> WaitFor(const std::function<bool(const SerialEvent&)>& pred,
                                     std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<SerialEvent> events_;
};
