#include "link/serial_procedure.h"

#include <algorithm>
#include <array>

void AckEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

void AckEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool AckEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool AckEvent::WaitFor(Clock::Duration timeout, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, stop, timeout, [this] { return set_; });
  return set_ && !stop.stop_requested();
}

ReaderStep ReadAndMatch(SerialLine& line, const AnswerKey& key, Clock::Duration timeout,
                        std::stop_token stop) {
  std::array<std::uint8_t, kSerialReadChunk> buffer{};
  ReaderStep step;
  step.io = line.Read(buffer, timeout, stop);
  if (step.io.count > 0) {
    step.accepted = IsAcceptedAnswer(key.kind, key.address, key.extra,
                                     std::span<const std::uint8_t>(buffer.data(), step.io.count));
  }
  return step;
}

std::chrono::microseconds SerialLineTime(std::size_t bytes, int baud) {
  if (baud <= 0) return std::chrono::microseconds(0);
  // Start bit, 8 data bits, the parity bit and a stop bit; rounded up, so a
  // pacing that errs runs behind the wire, never ahead of it.
  const std::int64_t bits = static_cast<std::int64_t>(bytes) * 11 * 1'000'000;
  return std::chrono::microseconds((bits + baud - 1) / baud);
}

int SendDoneResult(SerialOutcome outcome) {
  switch (outcome) {
    case SerialOutcome::Done: return 0;
    case SerialOutcome::NoHeaderAnswer: return 1;
    default: return 2;
  }
}

namespace {

class Run {
 public:
  Run(TransferId id, const SerialJob& job, SerialLine& line, Clock& clock, AnswerWait& answers,
      const SerialEventSink& sink, std::stop_token stop)
      : id_(id), job_(job), line_(line), clock_(clock), answers_(answers), sink_(sink), stop_(stop) {}

  SerialOutcome Single() {
    Status(SerialStatus::Connecting);
    const Bytes header = BuildSerialHeader(job_);
    if (auto r = Write(header, SerialParity::Mark)) return *r;
    if (!answers_.WaitFor(Clock::Duration(HeaderWaitMs(job_)), stop_)) {
      if (stop_.stop_requested()) return SerialOutcome::Abandoned;
      return Finish(SerialOutcome::NoHeaderAnswer, SerialStatus::NoHeaderAnswer);
    }
    answers_.Reset();
    Status(SerialStatus::Sending);
    if (!clock_.SleepFor(Clock::Duration(kPauseBeforeDataMs), stop_)) return SerialOutcome::Abandoned;
    if (auto r = Pieces(job_.frame, SerialParity::Space)) return *r;
    if (auto r = Sent()) return *r;
    if (!answers_.WaitFor(Clock::Duration(FinalWaitMs(job_.window)), stop_)) {
      if (stop_.stop_requested()) return SerialOutcome::Abandoned;
      return Finish(SerialOutcome::NoFinalAnswer, SerialStatus::NoFinalAnswer);
    }
    if (!clock_.SleepFor(Clock::Duration(kPauseAfterFinalMs), stop_)) return SerialOutcome::Abandoned;
    answers_.Reset();
    return Finish(SerialOutcome::Done, SerialStatus::Done);
  }

  SerialOutcome Broadcast() {
    Status(SerialStatus::Connecting);
    if (auto r = Write(BuildSerialHeader(job_), SerialParity::Mark)) return *r;
    const Clock::Duration pause(BroadcastPauseMs(job_));
    if (job_.window == SendWindowClass::SendCommGroup40MN) {
      if (!clock_.SleepFor(pause, stop_)) return SerialOutcome::Abandoned;
      answers_.Reset();
      Status(SerialStatus::Sending);
    } else {
      answers_.Reset();
      Status(SerialStatus::Sending);
      if (!clock_.SleepFor(pause, stop_)) return SerialOutcome::Abandoned;
    }
    Bytes frame = job_.frame;
    if (!frame.empty()) frame[0] = BroadcastAddress;
    if (auto r = Pieces(frame, SerialParity::Mark)) return *r;
    if (auto r = Sent()) return *r;
    if (!clock_.SleepFor(Clock::Duration(kPauseAfterFinalMs), stop_)) return SerialOutcome::Abandoned;
    answers_.Reset();
    return Finish(SerialOutcome::Done, SerialStatus::Done);
  }

 private:
// GCC 12 at -O3 warns that the members of the variant's other alternatives
// "may be used uninitialized" when the event is moved into the sink: it
// follows every alternative's move through the inlined visit. Only the one
// the variant holds is moved.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  void Emit(SerialEvent e) {
    if (!stop_.stop_requested()) sink_(std::move(e));
  }
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic pop
#endif

  void Status(SerialStatus code) {
    SerialRecordEffect effect = RecordEffectFor(job_, code);
    if (!effect.Empty()) Emit(SerialRecordEvent{id_, job_.screenIndex, effect});
    Emit(SerialStatusEvent{id_, BuildStatusText(job_, code)});
  }

  SerialOutcome Finish(SerialOutcome outcome, SerialStatus code) {
    Status(code);
    Emit(SerialProgressHideEvent{id_});
    Emit(SerialSendDone{id_, job_.address, SendDoneResult(outcome)});
    return outcome;
  }

  SerialOutcome Failed(const SerialError& error) {
    Emit(SerialPortErrorEvent{id_, SerialErrorText(error)});
    return Finish(SerialOutcome::LineFailed, SerialStatus::NoFinalAnswer);
  }

  // Writes all of `data`; a value when the transfer ends here.
  std::optional<SerialOutcome> Write(std::span<const std::uint8_t> data, SerialParity parity) {
    std::size_t done = 0;
    int stalls = 0;
    while (done < data.size()) {
      const SerialIo io = line_.Write(data.subspan(done), parity, stop_);
      if (io.stopped || stop_.stop_requested()) return SerialOutcome::Abandoned;
      done += io.count;
      if (!io.Ok()) return Failed(io.error);
      stalls = io.count == 0 ? stalls + 1 : 0;
      if (stalls >= kMaxStalledWrites) return Failed(MakeSerialError(SerialErrorKind::TimedOut, ""));
    }
    return std::nullopt;
  }

  // The waits after the data count from its last byte on the wire, not
  // from the moment the driver took it.
  std::optional<SerialOutcome> Sent() {
    const SerialIo io = line_.WaitUntilSent(stop_);
    if (io.stopped || stop_.stop_requested()) return SerialOutcome::Abandoned;
    if (!io.Ok()) return Failed(io.error);
    return std::nullopt;
  }

  // A driver takes kilobytes at once, seconds of wire time at 9600 baud:
  // written as fast as it takes them, the progress bar would run ahead of
  // the line, and a stop would leave the rest going out to the card. Each
  // piece therefore waits until what went before is within
  // kMaxSerialLineAhead of leaving the wire.
  std::optional<SerialOutcome> Pieces(std::span<const std::uint8_t> frame, SerialParity parity) {
    using std::chrono::microseconds;
    const auto now = [this] { return microseconds(clock_.Now().time_since_epoch()); };
    std::size_t sent = 0;
    microseconds lineFree = now();  // when the bytes written so far have left
    while (sent < frame.size()) {
      if (stop_.stop_requested()) return SerialOutcome::Abandoned;
      if (const microseconds ahead = lineFree - now(); ahead > kMaxSerialLineAhead) {
        // The sleep may end late; the pace does not, as it counts from the
        // line's time, not from the wake-up.
        const auto sleep = std::chrono::ceil<Clock::Duration>(ahead - kMaxSerialLineAhead);
        if (!clock_.SleepFor(sleep, stop_)) return SerialOutcome::Abandoned;
      }
      const std::size_t n = std::min(kSerialPieceSize, frame.size() - sent);
      // The piece goes on the wire from when it was written (or when the
      // line is free), not from when the write returned: a port whose
      // writes last until the bytes are out has already spent the time.
      const microseconds written = now();
      if (auto r = Write(frame.subspan(sent, n), parity)) return r;
      lineFree = std::max(lineFree, written) + SerialLineTime(n, job_.baudRate);
      sent += n;
      Emit(SerialProgressEvent{id_, sent});
    }
    return std::nullopt;
  }

  TransferId id_;
  const SerialJob& job_;
  SerialLine& line_;
  Clock& clock_;
  AnswerWait& answers_;
  const SerialEventSink& sink_;
  std::stop_token stop_;
};

}  // namespace

SerialOutcome RunSerialSend(TransferId id, const SerialJob& job, SerialLine& line, Clock& clock,
                            AnswerWait& answers, const SerialEventSink& sink, std::stop_token stop) {
  Run run(id, job, line, clock, answers, sink, stop);
  return IsBroadcastWindow(job.window) ? run.Broadcast() : run.Single();
}
