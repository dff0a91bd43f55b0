// The costliest frame of each entry effect on the largest main area, a
// 2048 × 512 two-colour page, as a share of the preview's 15 ms tick (goal:
// the worst effect under 20 %). The costliest frame of an effect is the one
// that copies the most pixels (for the strip effects every frame copies as
// much; the first is taken). Beside it runs the baseline of the same
// iteration: one plain copy of the whole page, so the ratio says how far a
// frame is from the least any frame could cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "editor/page_effects.h"
#include "editor/page_pixels.h"

namespace {

constexpr int kWidth = 2048, kHeight = 512;
constexpr double kTickSeconds = 0.015;
constexpr int kRepetitions = 5;

// Two-colour pages: red, green, yellow and black pixels.
PagePixels SamplePage(unsigned seed) {
  PagePixels p(kWidth, kHeight);
  std::mt19937 rng(seed);
  const std::uint32_t colours[] = {kLedBlack, kLedRed, kLedGreen, kLedYellow};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) p.Set(x, y, colours[rng() % 4]);
  }
  return p;
}

long long CopiedPixels(const EffectStep& step) {
  long long n = 0;
  for (const EffectCopy& c : step) {
    const EffectRect& r = c.to;
    const int w = std::min(r.right, kWidth) - std::max(r.left, 0);
    const int h = std::min(r.bottom, kHeight) - std::max(r.top, 0);
    if (w > 0 && h > 0) n += static_cast<long long>(w) * h;
  }
  return n;
}

int CostliestFrame(int effect) {
  const int frames = EffectStepCount(effect, kWidth, kHeight);
  int best = 0;
  long long most = -1;
  for (int k = 0; k < frames; ++k) {
    const long long n = CopiedPixels(EffectFrame(effect, kWidth, kHeight, k));
    if (n > most) most = n, best = k;
  }
  return best;
}

using SteadyClock = std::chrono::steady_clock;
double Seconds(SteadyClock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_CostliestFrame(benchmark::State& state) {
  const int effect = static_cast<int>(state.range(0));
  static const PagePixels target = SamplePage(1), previous = SamplePage(2);
  PagePixels page(kWidth, kHeight);
  const int frame = CostliestFrame(effect);
  const EffectStep step = EffectFrame(effect, kWidth, kHeight, frame);
  double baseline = 0, work = 0;
  for (auto _ : state) {
    const auto t0 = SteadyClock::now();
    std::memcpy(page.MutableView().bits, target.View().bits, static_cast<std::size_t>(kWidth) * kHeight * 4);
    benchmark::ClobberMemory();
    const auto t1 = SteadyClock::now();
    ApplyEffectStep(step, target.View(), previous.View(), page.MutableView());
    benchmark::DoNotOptimize(page.MutableView().bits);
    benchmark::ClobberMemory();
    const auto t2 = SteadyClock::now();
    baseline += Seconds(t1 - t0);
    work += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  state.SetLabel("effect " + std::to_string(effect) + ", frame " + std::to_string(frame));
  const double iterations = static_cast<double>(state.iterations());
  state.counters["tick_share_pct"] = 100.0 * work / iterations / kTickSeconds;
  state.counters["ratio_to_copy"] = work / baseline;
}
BENCHMARK(BM_CostliestFrame)
    ->DenseRange(kFirstEffect, kLastEffect)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Keeps the console table and gathers each effect's median share for the
// summary.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsSummaryRun(run)) continue;
      rows_.push_back({run.report_label, CounterOf(run, "tick_share_pct"), CounterOf(run, "ratio_to_copy")});
    }
  }
  bool PrintSummary() const {
    std::printf(
        "\nCostliest frame as a share of the 15 ms tick, median of %d runs (goal: worst under 20 %%)\n",
        kRepetitions);
    double worst = 0;
    for (const Row& r : rows_) {
      worst = std::max(worst, r.share);
      std::printf("  %-22s %6.2f %%   %5.2f x a whole-page copy\n", r.label.c_str(), r.share, r.ratio);
    }
    std::printf("Worst: %.2f %% of the tick: %s\n\n", worst,
                worst < 20.0 ? "within the goal" : "ABOVE THE GOAL");
    return worst < 20.0;
  }

 private:
  struct Row {
    std::string label;
    double share, ratio;
  };
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.PrintSummary() ? 0 : 1;
}
