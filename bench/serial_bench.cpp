// A 64 KiB main-area frame sent at 115200 baud to a simulated model-3 card.
//
// A pseudo-terminal does not pace by baud rate, so the wire is modelled on a
// virtual clock: every write takes 11 bits a byte at the line's rate, and the
// card answers one character time after the last byte it answers has come.
// The procedure's own waits (5 ms before the data, 200 ms after the final
// answer) are part of the ideal time; anything beyond wire time plus those
// waits is overhead. The CPU the procedure spends on one transfer is measured
// in real time against a baseline that only copies the frame into the line
// in 128-byte pieces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>

#include "link/serial_procedure.h"
#include "tests/support/inline_answer_wait.h"

namespace {

constexpr int kBaud = 115200;
constexpr std::size_t kFrameBytes = 64 * 1024;

std::int64_t WireMicros(std::size_t bytes) {
  return static_cast<std::int64_t>(bytes) * 11 * 1'000'000 / kBaud;
}

// A line whose writes take wire time and whose card answers the header and
// the end of the frame with its address.
class PacedCardLine final : public SerialLine {
 public:
  PacedCardLine(VirtualClock& clock, std::size_t headerBytes, std::size_t frameBytes, std::uint8_t address)
      : clock_(clock), headerBytes_(headerBytes), frameBytes_(frameBytes), address_(address) {}

  SerialIo Write(std::span<const std::uint8_t> data, SerialParity parity, std::stop_token) override {
    // The wire starts where the clock is now (after a pause) or where the
    // previous byte left it, whichever is later.
    micros_ = std::max(micros_, NowMicros()) + WireMicros(data.size());
    Sync();
    seen_ += data.size();
    if (seen_ == headerBytes_ || seen_ == headerBytes_ + frameBytes_) {
      answers_.push_back(micros_ + WireMicros(1));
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
  std::size_t headerBytes_, frameBytes_, seen_ = 0;
  std::uint8_t address_;
  std::int64_t micros_ = 0;
  std::deque<std::int64_t> answers_;
};

SerialJob MainAreaJob() {
  SerialJob job;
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

Figures RunOnce(const SerialJob& job) {
  VirtualClock clock;
  const std::size_t headerBytes = BuildSerialHeader(job).size();
  PacedCardLine line(clock, headerBytes, job.frame.size(), static_cast<std::uint8_t>(job.address));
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
  f.idealMs = static_cast<double>(WireMicros(headerBytes) + WireMicros(1) + WireMicros(job.frame.size()) +
                                  WireMicros(1)) /
                  1000.0 +
              kPauseBeforeDataMs + kPauseAfterFinalMs;
  return f;
}

// Baseline: the least a sender must do, the frame copied into a line in
// 128-byte pieces.
void BM_CopyFrameInPieces(benchmark::State& state) {
  const SerialJob job = MainAreaJob();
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

void BM_SerialSend64KiB(benchmark::State& state) {
  const SerialJob job = MainAreaJob();
  Figures f;
  for (auto _ : state) {
    f = RunOnce(job);
    benchmark::DoNotOptimize(f.result);
  }
  state.counters["result"] = f.result;
  state.counters["transfer_ms"] = f.transferMs;
  state.counters["ideal_ms"] = f.idealMs;
  state.counters["overhead_pct"] = 100.0 * (f.transferMs - f.idealMs) / f.idealMs;
}
BENCHMARK(BM_SerialSend64KiB)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const SerialJob job = MainAreaJob();
  const Figures f = RunOnce(job);
  constexpr int kRuns = 200;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) benchmark::DoNotOptimize(RunOnce(job).result);
  const double cpuMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / kRuns;
  std::printf(
      "64 KiB main area at %d baud: transfer %.0f ms on the modelled wire; wire time plus the 5 ms and "
      "200 ms waits %.1f ms; waiting overhead %.2f %% (the virtual clock counts whole milliseconds, so "
      "+-2 ms is rounding); CPU per transfer %.3f ms = %.4f %% of the transfer; goal < 2 %%; result %d\n",
      kBaud, f.transferMs, f.idealMs, 100.0 * (f.transferMs - f.idealMs) / f.idealMs, cpuMs,
      100.0 * cpuMs / f.idealMs, f.result);
  return 0;
}
