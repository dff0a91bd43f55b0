/*
 * Simulated serial lines and cards for tests. ScriptedCard answers once a header's bytes, then
 * once a data block's bytes, arrive with the expected parity. SimSerialLine records every write,
 * can fail, stall or block writes from a given call index, and queues the card's answers by due
 * time for Read. With a test clock, writes, waits and reads advance that clock by computed wire
 * and queue time; without one, Read blocks on a condition variable. SimAnswerPump drains and
 * matches answers, and SimOpener hands out handles that all share one line.
 */
#include "tests/sim/serial_sim_line.h"

#include <algorithm>
#include <cstdio>

std::string Describe(const std::vector<SimWrite>& writes) {
  std::string out;
  for (const auto& w : writes) {
    out += SerialParityName(w.parity);
    out += "[";
    for (std::size_t i = 0; i < w.bytes.size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", w.bytes[i]);
      if (i) out += ' ';
      // More than 20 bytes are cut after 16: 30 bytes print 16 hex pairs then "... (30 bytes)".
      if (i == 16 && w.bytes.size() > 20) {
        out += "... (" + std::to_string(w.bytes.size()) + " bytes)";
        break;
      }
      out += hex;
    }
    out += "] ";
  }
  return out;
}

// Adjacent writes with equal parity merge: None[a], None[b], Mark[c] become None[ab], Mark[c].
std::vector<SimWrite> JoinByParity(const std::vector<SimWrite>& writes) {
  std::vector<SimWrite> out;
  for (const auto& w : writes) {
    if (!out.empty() && out.back().parity == w.parity) {
      out.back().bytes.insert(out.back().bytes.end(), w.bytes.begin(), w.bytes.end());
    } else {
      out.push_back(w);
    }
  }
  return out;
}

std::vector<SimChunk> ScriptedCard::OnBytes(SerialParity parity, std::span<const std::uint8_t> bytes) {
  // Bytes at any other parity are ignored and count toward nothing; the header answer comes once,
  // when the count reaches headerLength_, and after the final answer the card stays silent.
  if (!headerDone_) {
    if (parity != headerParity_) return {};
    headerSeen_ += bytes.size();
    if (headerSeen_ < headerLength_) return {};
    headerDone_ = true;
    return headerAnswer;
  }
  if (dataDone_ || parity != dataParity_) return {};
  dataSeen_ += bytes.size();
  if (dataSeen_ < dataLength_) return {};
  dataDone_ = true;
  return finalAnswer;
}

Clock::TimePoint SimSerialLine::NowLocked() const {
  if (clock_) return clock_->Now();
  return std::chrono::time_point_cast<Clock::Duration>(std::chrono::steady_clock::now());
}

void SimSerialLine::ScheduleLocked(std::vector<SimChunk> chunks) {
  for (auto& c : chunks) {
    // A real-time line delivers at once: its readers block on arrival, not on a time.
    const Clock::TimePoint at = NowLocked() + (clock_ ? c.delay : Clock::Duration(0));
    auto pos = std::upper_bound(input_.begin(), input_.end(), at,
                                [](Clock::TimePoint t, const Pending& p) { return t < p.at; });
    input_.insert(pos, Pending{at, std::move(c.bytes)});
  }
  cv_.notify_all();
}

void SimSerialLine::Inject(SimChunk chunk) {
  std::lock_guard lock(mutex_);
  std::vector<SimChunk> one;
  one.push_back(std::move(chunk));
  ScheduleLocked(std::move(one));
}

void SimSerialLine::FailWritesFrom(std::size_t index, SerialError error) {
  std::lock_guard lock(mutex_);
  failFrom_ = index;
  failError_ = std::move(error);
}

void SimSerialLine::StallWritesFrom(std::size_t index) {
  std::lock_guard lock(mutex_);
  stallFrom_ = index;
}

void SimSerialLine::BlockWritesFrom(std::size_t index) {
  std::lock_guard lock(mutex_);
  blockFrom_ = index;
}

void SimSerialLine::FailReads(SerialError error) {
  {
    std::lock_guard lock(mutex_);
    readError_ = std::move(error);
  }
  cv_.notify_all();
}

bool SimSerialLine::WaitUntilBlocked(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return blocked_; });
}

SerialIo SimSerialLine::Write(std::span<const std::uint8_t> data, SerialParity parity, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The index counts every call, failed, stalled and blocked ones too, so the From indices count
  // Write calls, not recorded writes.
  const std::size_t index = calls_++;
  SerialIo io;
  if (blockFrom_ && index >= *blockFrom_) {
    blocked_ = true;
    cv_.notify_all();
    // The predicate is never true, so only the stop token ends the wait, and the call returns as
    // stopped.
    cv_.wait(lock, stop, [] { return false; });
    io.stopped = true;
    return io;
  }
  if (failFrom_ && index >= *failFrom_) {
    io.error = failError_;
    return io;
  }
  // A stalled write reports 0 bytes written and records nothing.
  if (stallFrom_ && index >= *stallFrom_) return io;
  writeTimes_.push_back(NowLocked());
  writes_.push_back(SimWrite{parity, Bytes(data.begin(), data.end())});
  if (wireBaud_ > 0 && clock_) {
    // Each byte takes 11 bit times: 10 bytes at 9600 give 11458 microseconds, so the clock
    // advances 11 and the remaining 458 carry into the next write.
    wireMicros_ += static_cast<std::int64_t>(data.size()) * 11 * 1'000'000 / wireBaud_;
    clock_->Advance(Clock::Duration(wireMicros_ / 1000));
    wireMicros_ %= 1000;
  }
  // Bytes a queueing driver still holds reach the card when the ones before
  // them have gone.
  Clock::Duration queued{0};
  if (queueBaud_ > 0 && clock_) {
    queueMicros_ += static_cast<std::int64_t>(data.size()) * 11 * 1'000'000 / queueBaud_;
    // sentAt_ is when the driver's queue empties; the card's answers are delayed by the time left
    // until then, since the card hears those bytes only when they leave.
    sentAt_ = std::max(sentAt_, NowLocked()) + Clock::Duration(queueMicros_ / 1000);
    queueMicros_ %= 1000;
    queued = sentAt_ - NowLocked();
  }
  if (card_) {
    std::vector<SimChunk> answer = card_->OnBytes(parity, data);
    for (SimChunk& c : answer) c.delay += queued;
    ScheduleLocked(std::move(answer));
  }
  io.count = data.size();
  return io;
}

SerialIo SimSerialLine::WaitUntilSent(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  ++waitsUntilSent_;
  SerialIo io;
  if (stop.stop_requested()) {
    io.stopped = true;
    return io;
  }
  // Waiting until sent jumps the test clock to the moment the queue empties.
  if (clock_ && NowLocked() < sentAt_) clock_->Advance(sentAt_ - NowLocked());
  return io;
}

void SimSerialLine::SetDriverQueueBaud(int baud) {
  std::lock_guard lock(mutex_);
  queueBaud_ = baud;
}

std::size_t SimSerialLine::WaitsUntilSent() const {
  std::lock_guard lock(mutex_);
  return waitsUntilSent_;
}

SerialIo SimSerialLine::Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  SerialIo io;
  if (stop.stop_requested()) {
    io.stopped = true;
    return io;
  }
  if (readError_) {
    io.error = readError_;
    return io;
  }
  if (clock_) {
    const Clock::TimePoint now = clock_->Now();
    // If nothing is due within the timeout, the clock advances by the whole timeout and the read
    // returns 0 bytes; otherwise it jumps to the first chunk's due time.
    if (input_.empty() || input_.front().at > now + timeout) {
      clock_->Advance(std::max(timeout, Clock::Duration(0)));
      return io;
    }
    if (input_.front().at > now) clock_->Advance(input_.front().at - now);
  } else {
    cv_.wait_for(lock, stop, timeout, [this] { return !input_.empty() || static_cast<bool>(readError_); });
    if (readError_) {
      io.error = readError_;
      return io;
    }
    if (stop.stop_requested()) {
      io.stopped = true;
      return io;
    }
    if (input_.empty()) return io;
  }
  Pending& front = input_.front();
  const std::size_t n = std::min(buffer.size(), front.bytes.size());
  std::copy_n(front.bytes.begin(), n, buffer.begin());
  // A chunk larger than the read buffer comes out over several reads.
  if (n < front.bytes.size()) {
    front.bytes.erase(front.bytes.begin(), front.bytes.begin() + static_cast<std::ptrdiff_t>(n));
  } else {
    input_.pop_front();
  }
  io.count = n;
  return io;
}

void SimSerialLine::PurgeInput() {
  std::lock_guard lock(mutex_);
  ++purges_;
  const Clock::TimePoint now = NowLocked();
  while (!input_.empty() && input_.front().at <= now) input_.pop_front();
}

std::vector<SimWrite> SimSerialLine::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::size_t SimSerialLine::WriteCalls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<Clock::TimePoint> SimSerialLine::WriteTimes() const {
  std::lock_guard lock(mutex_);
  return writeTimes_;
}

std::size_t SimSerialLine::Purges() const {
  std::lock_guard lock(mutex_);
  return purges_;
}

void SimAnswerPump::Reset() {
  // What has arrived by now a reader thread would already have consumed
  // before the reset; consume it here too, so it cannot count afterwards.
  while (ReadAndMatch(line_, key_, Clock::Duration(0), {}).io.count > 0) {
  }
  set_ = false;
}

bool SimAnswerPump::WaitFor(Clock::Duration timeout, std::stop_token stop) {
  const Clock::TimePoint deadline = clock_.Now() + timeout;
  while (!set_) {
    const Clock::Duration left = std::max(deadline - clock_.Now(), Clock::Duration(0));
    const ReaderStep step = ReadAndMatch(line_, key_, left, stop);
    // A read of 0 bytes means timeout, stop or error, so the wait ends with whatever was matched
    // so far.
    if (step.io.count == 0) break;
    if (step.accepted) set_ = true;
  }
  // A stopped wait reports false even if an answer was accepted.
  return set_ && !stop.stop_requested();
}

namespace {
class SimLineHandle final : public SerialLine {
 public:
  explicit SimLineHandle(SimSerialLine& line) : line_(line) {}
  SerialIo Write(std::span<const std::uint8_t> data, SerialParity parity, std::stop_token stop) override {
    return line_.Write(data, parity, stop);
  }
  SerialIo Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token stop) override {
    return line_.Read(buffer, timeout, stop);
  }
  void PurgeInput() override { line_.PurgeInput(); }
  SerialIo WaitUntilSent(std::stop_token stop) override { return line_.WaitUntilSent(stop); }

 private:
  SimSerialLine& line_;
};
}  // namespace

std::function<std::unique_ptr<SerialLine>(int, int, SerialError&)> SimOpener(SimSerialLine& line,
                                                                             std::vector<int>* opened) {
  // Each open records its COM number when asked; every handle forwards to the same line, so
  // reopening continues its records and pending answers.
  return [&line, opened](int com, int, SerialError&) -> std::unique_ptr<SerialLine> {
    if (opened) opened->push_back(com);
    return std::make_unique<SimLineHandle>(line);
  };
}
