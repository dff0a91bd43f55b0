// A 64 KiB main-area frame sent to a simulated model-3 card, at 9600 and
// 115200 baud, on two kinds of line.
//
// The wire is modelled on a virtual clock, 11 bits a byte at the line's rate,
// and the card answers one character time after the last byte it answers has
// come. A line "whose writes take the wire time" is a port whose driver queue
// is full: each write returns once its bytes have gone. A line "that takes
// writes at once" is a pseudo-terminal: no baud pacing at all, the card has
// every byte as soon as it is written, so only the procedure's own pacing
// spreads the data over the wire time. The procedure's waits (5 ms before the
// data, 200 ms after the final answer) are part of the ideal time; the figure
// is how far the transfer lies from wire time plus those waits. The CPU the
// procedure spends on one transfer is measured in real time against a
// baseline that only copies the frame into the line in 128-byte pieces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

#include "link/serial_procedure.h"
#include "tests/support/inline_answer_wait.h"

namespace {

constexpr std::size_t kFrameBytes = 64 * 1024;

std::int64_t WireMicros(std::size_t bytes, int baud) {
  return static_cast<std::int64_t>(bytes) * 11 * 1'000'000 / baud;
}

enum class LineKind { WritesTakeWireTime, WritesTakenAtOnce };
const char* KindName(LineKind k) {
  return k == LineKind::WritesTakeWireTime ? "writes take the wire time" : "writes taken at once (pty)";
}

// A line whose card answers the header and the end of the frame with its
// address.
class CardLine final : public SerialLine {
 public:
  CardLine(VirtualClock& clock, LineKind kind, int baud, std::size_t headerBytes, std::size_t frameBytes,
           std::uint8_t address)
      : clock_(clock),
        kind_(kind),
        baud_(baud),
        headerBytes_(headerBytes),
        frameBytes_(frameBytes),
        address_(address) {}

  SerialIo Write(std::span<const std::uint8_t> data, SerialParity, std::stop_token) override {
    // The bytes start where the clock is now (after a pause) or where the
    // previous byte left the wire, whichever is later; on a pseudo-terminal
    // they are there at once.
    micros_ = std::max(micros_, NowMicros());
    if (kind_ == LineKind::WritesTakeWireTime) {
      micros_ += WireMicros(data.size(), baud_);
      Sync();
    }
    seen_ += data.size();
    if (seen_ == headerBytes_ || seen_ == headerBytes_ + frameBytes_) {
      answers_.push_back(micros_ + WireMicros(1, baud_));
    }
    return SerialIo{data.size(), {}, false};
  }
  SerialIo Read(std::span<std::uint8_t> buffer, Clock::Duration timeout, std::stop_token) override {
    const std::int64_t nowMicros = NowMicros();
    if (answers_.empty() || answers_.front() > nowMicros + timeout.count() * 1000) {
      clock_.Advance(timeout);
      return {};
    }
    micros_ = std::max(micros_, answers_.front());
    answers_.pop_front();
    Sync();
    buffer[0] = address_;
    return SerialIo{1, {}, false};
  }
  void PurgeInput() override {}

 private:
  std::int64_t NowMicros() const { return (clock_.Now() - start_).count() * 1000; }
  // Moves the millisecond clock up to the wire's microsecond time.
  void Sync() {
    const auto target = start_ + Clock::Duration(micros_ / 1000);
    if (target > clock_.Now()) clock_.Advance(target - clock_.Now());
    micros_ = std::max(micros_, NowMicros());
  }

  VirtualClock& clock_;
  Clock::TimePoint start_ = clock_.Now();
  LineKind kind_;
  int baud_;
  std::size_t headerBytes_, frameBytes_, seen_ = 0;
  std::uint8_t address_;
  std::int64_t micros_ = 0;
  std::deque<std::int64_t> answers_;
};

SerialJob MainAreaJob(int baud) {
  SerialJob job;
  // The pace is the job's: a job left at the default rate on a faster line
  // is paced at the default rate.
  job.baudRate = baud;
  job.window = SendWindowClass::SendComm40MN;
  job.address = 1;
  job.screenIndex = 0;
  job.extra = 4;
  job.frame.assign(kFrameBytes, 0x5A);
  job.frame[0] = 1;
  job.frame[1] = 0xD1;
  job.frame[2] = 0x21;
  job.frame[3] = 0x02;
  job.frame[4] = 4;
  job.frame.back() = 0xAA;
  job.caption = "发送主区域数据";
  job.screen = SerialScreenFacts{"bench", 256, 128, 1, 0x21};
  return job;
}

struct Figures {
  double transferMs = 0;
  double idealMs = 0;
  int result = -1;
};

Figures RunOnce(const SerialJob& job, LineKind kind) {
  VirtualClock clock;
  const std::size_t headerBytes = BuildSerialHeader(job).size();
  CardLine line(clock, kind, job.baudRate, headerBytes, job.frame.size(),
                static_cast<std::uint8_t>(job.address));
  InlineAnswerWait pump(line, clock, AnswerKey{job.window, job.address, job.extra});
  Figures f;
  const auto start = clock.Now();
  SerialEventSink sink = [&](SerialEvent e) {
    if (auto* done = std::get_if<SerialSendDone>(&e)) {
      f.result = done->result;
      f.transferMs = static_cast<double>((clock.Now() - start).count());
    }
  };
  RunSerialSend(1, job, line, clock, pump, sink, {});
  const int baud = job.baudRate;
  f.idealMs = static_cast<double>(WireMicros(headerBytes, baud) + WireMicros(1, baud) +
                                  WireMicros(job.frame.size(), baud) + WireMicros(1, baud)) /
                  1000.0 +
              kPauseBeforeDataMs + kPauseAfterFinalMs;
  return f;
}

double DeviationPct(const Figures& f) {
  return 100.0 * (f.transferMs - f.idealMs) / f.idealMs;
}

// Baseline: the least a sender must do, the frame copied into a line in
// 128-byte pieces.
void BM_CopyFrameInPieces(benchmark::State& state) {
  const SerialJob job = MainAreaJob(115200);
  Bytes sink;
  sink.reserve(job.frame.size());
  for (auto _ : state) {
    sink.clear();
    for (std::size_t at = 0; at < job.frame.size(); at += kSerialPieceSize) {
      const std::size_t n = std::min(kSerialPieceSize, job.frame.size() - at);
      sink.insert(sink.end(), job.frame.begin() + static_cast<std::ptrdiff_t>(at),
                  job.frame.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    benchmark::DoNotOptimize(sink.data());
  }
}
BENCHMARK(BM_CopyFrameInPieces)->Unit(benchmark::kMicrosecond);

// Arguments: the line kind (0 writes take the wire time, 1 taken at once)
// and the baud rate.
void BM_SerialSend64KiB(benchmark::State& state) {
  const auto kind = static_cast<LineKind>(state.range(0));
  const SerialJob job = MainAreaJob(static_cast<int>(state.range(1)));
  Figures f;
  for (auto _ : state) {
    f = RunOnce(job, kind);
    benchmark::DoNotOptimize(f.result);
  }
  state.counters["result"] = f.result;
  state.counters["transfer_ms"] = f.transferMs;
  state.counters["ideal_ms"] = f.idealMs;
  state.counters["deviation_pct"] = DeviationPct(f);
}
BENCHMARK(BM_SerialSend64KiB)
    ->ArgsProduct({{0, 1}, {9600, 115200}})
    ->ArgNames({"line", "baud"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  constexpr int kRuns = 50;
  for (const int baud : {9600, 115200}) {
    const SerialJob job = MainAreaJob(baud);
    for (const LineKind kind : {LineKind::WritesTakeWireTime, LineKind::WritesTakenAtOnce}) {
      const Figures f = RunOnce(job, kind);
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(RunOnce(job, kind).result);
      const double cpuMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kRuns;
      std::printf(
          "64 KiB main area at %d baud, %s: transfer %.0f ms on the modelled wire; wire time plus the 5 ms "
          "and 200 ms waits %.1f ms; off by %+.2f %% (goal within 2 %%; the virtual clock counts whole "
          "milliseconds); CPU per transfer %.3f ms = %.4f %% of the transfer; result %d\n",
          baud, KindName(kind), f.transferMs, f.idealMs, DeviationPct(f), cpuMs, 100.0 * cpuMs / f.idealMs,
          f.result);
    }
  }
  return 0;
}
