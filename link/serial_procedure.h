#pragma once
// The send thread of a serial transfer, as one procedure over a line, a
// clock and an answer signal, so it runs unchanged on a real port, on the
// card simulator's line and on a virtual clock.
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "link/serial_events.h"
#include "link/serial_protocol.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

// The answer event: the reader sets it when an accepted answer arrives, the
// send thread waits on it. It stays set until reset, so an answer that comes
// while the data is still going out ends the final wait at once.
class AnswerWait {
 public:
  virtual ~AnswerWait() = default;
  virtual void Reset() = 0;
  // True when the event is or becomes set within `timeout`; false on time-out
  // or a stop.
  virtual bool WaitFor(Clock::Duration timeout, std::stop_token stop) = 0;
};

// The event the session's reader thread sets. Waits are in real time.
class AckEvent final : public AnswerWait {
 public:
  void Set();
  void Reset() override;
  bool WaitFor(Clock::Duration timeout, std::stop_token stop) override;
  bool IsSet() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  bool set_ = false;
};

// Who the answers are for: the values StartSend stored.
struct AnswerKey {
  SendWindowClass kind;
  std::int32_t address;
  std::int32_t extra;
};

// One step of the reader: waits up to `timeout` for one chunk (at most 1024
// bytes) and reports whether it is an accepted answer.
struct ReaderStep {
  SerialIo io;
  bool accepted = false;
};
ReaderStep ReadAndMatch(SerialLine& line, const AnswerKey& key, Clock::Duration timeout,
                        std::stop_token stop);

enum class SerialOutcome {
  Done,            // WM_SENDDONE 0
  NoHeaderAnswer,  // 1
  NoFinalAnswer,   // 2
  LineFailed,      // 2: a write failed or made no progress
  Abandoned,       // stopped by a close: nothing was posted
};
int SendDoneResult(SerialOutcome outcome);

// How long `bytes` take on the wire at `baud` (11 bits a byte), to the
// microsecond: a 128-byte piece is 12.2 ms at 115200 baud, and whole
// milliseconds would pace a transfer 6 % behind the wire.
std::chrono::microseconds SerialLineTime(std::size_t bytes, int baud);
// How far the data may be written ahead of the wire: the progress bar lags
// the line by no more, and a stop leaves no more (and a piece) queued.
inline constexpr Clock::Duration kMaxSerialLineAhead{100};

// A line that accepts no byte this many times in a row has failed: without
// the limit a dead port would keep the thread writing for ever.
inline constexpr int kMaxStalledWrites = 8;

// The send thread: header, wait or pause, data in pieces, final wait, and
// the events of each step (status texts, record effects, progress,
// WM_SENDDONE). A stop ends it at once and posts nothing more.
SerialOutcome RunSerialSend(TransferId id, const SerialJob& job, SerialLine& line, Clock& clock,
                            AnswerWait& answers, const SerialEventSink& sink, std::stop_token stop);
