#pragma once
// A card simulator for the serial line. The fake line sees each byte's
// parity, lets a card answer in chunks of the test's choosing (each chunk is
// one read of the reader), on time, late, wrong or not at all, and can make
// writes fail, stall or block until a stop.
//
// With a VirtualClock the line runs in virtual time: a read that finds
// nothing due moves the clock to its deadline, a due chunk moves it to the
// chunk's arrival. Single-threaded runs of the send procedure (with
// SimAnswerPump as the answer event) are then exact to the millisecond.
// Without one, reads block in real time, for the threaded session.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/serial_procedure.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

struct SimWrite {
  SerialParity parity;
  Bytes bytes;
  bool operator==(const SimWrite&) const = default;
};
std::string Describe(const std::vector<SimWrite>& writes);
// Consecutive writes of one parity joined, as they look on the wire.
std::vector<SimWrite> JoinByParity(const std::vector<SimWrite>& writes);

// Bytes a card sends back, `delay` after what it answers has arrived.
struct SimChunk {
  Clock::Duration delay{0};
  Bytes bytes;
};

class SimSerialCard {
 public:
  virtual ~SimSerialCard() = default;
  virtual std::vector<SimChunk> OnBytes(SerialParity parity, std::span<const std::uint8_t> bytes) = 0;
};

// A card that answers the header once `headerLength` bytes with the header's
// parity have come, and the data once `dataLength` bytes of the data's
// parity have. An empty answer list keeps it silent at that step.
class ScriptedCard final : public SimSerialCard {
 public:
  ScriptedCard(SerialParity headerParity, std::size_t headerLength, SerialParity dataParity,
               std::size_t dataLength)
      : headerParity_(headerParity),
        headerLength_(headerLength),
        dataParity_(dataParity),
        dataLength_(dataLength) {}
  // A single card of the line: mark header, space data.
  static ScriptedCard Single(std::size_t headerLength, std::size_t dataLength) {
    return ScriptedCard(SerialParity::Mark, headerLength, SerialParity::Space, dataLength);
  }

  std::vector<SimChunk> headerAnswer;
  std::vector<SimChunk> finalAnswer;

  std::vector<SimChunk> OnBytes(SerialParity parity, std::span<const std::uint8_t> bytes) override;

 private:
  SerialParity headerParity_;
  std::size_t headerLength_;
  SerialParity dataParity_;
  std::size_t dataLength_;
  std::size_t headerSeen_ = 0;
  std::size_t dataSeen_ = 0;
  bool headerDone_ = false;
  bool dataDone_ = false;
};

class SimSerialLine final : public SerialLine {
 public:
  explicit SimSerialLine(VirtualClock* clock, SimSerialCard* card = nullptr) : clock_(clock), card_(card) {}

  SerialIo Write(std::span<const std::uint8_t> data, SerialParity parity, std::stop_token stop) override;
  SerialIo Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token stop) override;
  void PurgeInput() override;
  // Moves the virtual clock to when the last write has left the driver's
  // queue (see SetDriverQueue).
  SerialIo WaitUntilSent(std::stop_token stop) override;

  // Input that arrives `delay` from now, as one read.
  void Inject(SimChunk chunk);

  // Faults, counted from write 0 (the header is write 0).
  void FailWritesFrom(std::size_t index, SerialError error);
  void StallWritesFrom(std::size_t index);  // accept 0 bytes, no error
  void BlockWritesFrom(std::size_t index);  // block until the write's stop
  // Every read from now fails, as a port that went away.
  void FailReads(SerialError error);
  // Real-time wait until a write blocks (BlockWritesFrom).
  bool WaitUntilBlocked(std::chrono::milliseconds timeout);

  // Wire time in virtual time: every write takes 11 bits a byte at `baud`.
  void SetWireBaud(int baud) { wireBaud_ = baud; }
  // Writes return at once, as a real port's do, while their bytes wait in
  // the driver's queue and leave it at 11 bits a byte at `baud`: the card
  // sees them, and answers, only then (virtual-time lines only).
  void SetDriverQueueBaud(int baud);
  std::size_t WaitsUntilSent() const;

  std::vector<SimWrite> Writes() const;
  std::size_t WriteCalls() const;
  // Virtual time of each write's start (virtual-time lines only).
  std::vector<Clock::TimePoint> WriteTimes() const;
  std::size_t Purges() const;

 private:
  struct Pending {
    Clock::TimePoint at;
    Bytes bytes;
  };
  Clock::TimePoint NowLocked() const;
  void ScheduleLocked(std::vector<SimChunk> chunks);

  VirtualClock* clock_;
  SimSerialCard* card_;
  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  std::deque<Pending> input_;
  std::vector<SimWrite> writes_;
  std::vector<Clock::TimePoint> writeTimes_;
  std::size_t calls_ = 0;
  std::size_t purges_ = 0;
  std::optional<std::size_t> failFrom_, stallFrom_, blockFrom_;
  SerialError failError_;
  SerialError readError_;
  bool blocked_ = false;
  int wireBaud_ = 0;
  int queueBaud_ = 0;
  std::int64_t queueMicros_ = 0;
  Clock::TimePoint sentAt_{};
  std::size_t waitsUntilSent_ = 0;
  std::int64_t wireMicros_ = 0;  // wire time not yet moved onto the millisecond clock
};

// An opener for sessions that hands out `line` itself (the session owns a
// forwarding handle, the test keeps the line). Records each COM it opened.
std::function<std::unique_ptr<SerialLine>(int, int, SerialError&)> SimOpener(
    SimSerialLine& line, std::vector<int>* opened = nullptr);

// The answer event for single-threaded runs on a virtual clock: instead of a
// reader thread it reads the line itself while it waits, with the reader's
// chunking and matching.
class SimAnswerPump final : public AnswerWait {
 public:
  SimAnswerPump(SerialLine& line, Clock& clock, AnswerKey key) : line_(line), clock_(clock), key_(key) {}
  void Reset() override;
  bool WaitFor(Clock::Duration timeout, std::stop_token stop) override;

 private:
  SerialLine& line_;
  Clock& clock_;
  AnswerKey key_;
  bool set_ = false;
};
