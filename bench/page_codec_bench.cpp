// Encoding and decoding of one 2048 × 512 LED page, the largest main-area
// page, in both colour modes, both row orders and with mirroring. Each figure
// is compared with a baseline of the same run that only reads the page's
// pixels once (a plain SSE2 sweep over the same scanlines); the goal is at
// most 2 times that baseline. A second baseline that only writes every pixel
// once is shown beside decoding, which writes the page image.
//
// The summary after the table prints the ratios.
#include <benchmark/benchmark.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "editor/page_codec.h"
#include "editor/render/page_image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kWidth = 2048, kHeight = 512;
constexpr int kRepetitions = 5;

const QImage& SamplePage() {
  static const QImage image = [] {
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    std::mt19937 rng(7);
    const QRgb colours[] = {qRgb(0, 0, 0),     qRgb(255, 0, 0),   qRgb(0, 255, 0),
                            qRgb(255, 255, 0), qRgb(90, 200, 30), qRgb(128, 127, 255)};
    for (int y = 0; y < kHeight; ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < kWidth; ++x) row[x] = colours[rng() % 6];
    }
    return img;
  }();
  return image;
}

struct Mode {
  const char* name;
  int model, colourMode, moduleStyle, dataFlow;
};
// Model 1 stores 16-row bands, model 3 plain rows; data flow 1 mirrors.
constexpr Mode kModes[] = {
    {"one_colour/bands", 1, 1, 0, 0},         {"one_colour/bands/mirrored", 1, 1, 0, 1},
    {"one_colour/rows", 3, 1, 0, 0},          {"one_colour/rows/mirrored", 3, 1, 0, 1},
    {"two_colours/bands", 1, 2, 0, 0},        {"two_colours/bands/mirrored", 1, 2, 0, 1},
    {"two_colours/rows", 3, 2, 0, 0},         {"two_colours/rows/mirrored", 3, 2, 0, 1},
    {"two_colours/rows/swapped", 3, 2, 1, 0},
};

PageFormat FormatOf(const Mode& m) {
  return PageFormat{m.model, m.colourMode, m.moduleStyle, m.dataFlow, kWidth, kHeight};
}

// The baselines: one sweep over the page's pixels that only reads them (a
// sum), and one that only writes them.
std::uint32_t ReadPixelsOnce(const PixelView& view) {
#if defined(__SSE2__)
  __m128i acc0 = _mm_setzero_si128(), acc1 = _mm_setzero_si128();
  for (int y = 0; y < view.height; ++y) {
    const __m128i* row = reinterpret_cast<const __m128i*>(view.Row(y));
    for (int i = 0; i < view.width / 4; i += 2) {
      acc0 = _mm_add_epi32(acc0, _mm_loadu_si128(row + i));
      acc1 = _mm_add_epi32(acc1, _mm_loadu_si128(row + i + 1));
    }
  }
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_add_epi32(acc0, acc1)));
#else
  std::uint32_t acc = 0;
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x) acc += view.Row(y)[x];
  return acc;
#endif
}

void WritePixelsOnce(const MutablePixelView& view, std::uint32_t value) {
  for (int y = 0; y < view.height; ++y) {
    std::uint32_t* row = view.Row(y);
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    for (int x = 0; x < view.width; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
#else
    for (int x = 0; x < view.width; ++x) row[x] = value;
#endif
  }
}

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Each iteration times the baseline and the codec back to back, so a machine
// busy with other work slows both alike and the ratio stays meaningful. The
// reported time is the codec's.
void BM_Encode(benchmark::State& state) {
  const Mode& mode = kModes[state.range(0)];
  const PageFormat f = FormatOf(mode);
  const QImage& page = SamplePage();
  const PixelView view = PixelsOf(page);
  std::vector<std::uint8_t> dest(PageSize(f));
  double baseline = 0, codec = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ReadPixelsOnce(view));
    const auto t1 = Clock::now();
    EncodePageImage(f, page, dest);
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    baseline += Seconds(t1 - t0);
    codec += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t2 - t1));
  }
  state.SetLabel(mode.name);
  state.counters["read_us"] = benchmark::Counter(baseline * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = codec / baseline;
}
BENCHMARK(BM_Encode)
    ->DenseRange(0, std::size(kModes) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

void BM_DecodeIntoPageImage(benchmark::State& state) {
  const Mode& mode = kModes[state.range(0)];
  const PageFormat f = FormatOf(mode);
  std::vector<std::uint8_t> bytes(PageSize(f));
  EncodePageImage(f, SamplePage(), bytes);
  QImage image;
  DecodePageImage(f, bytes, image);  // the page image exists once it shows a page
  const PixelView view = PixelsOf(SamplePage());
  QImage written(kWidth, kHeight, QImage::Format_RGB32);
  const MutablePixelView writeView = MutablePixelsOf(written);
  double baseline = 0, writeBaseline = 0, codec = 0;
  std::uint32_t value = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ReadPixelsOnce(view));
    const auto t1 = Clock::now();
    WritePixelsOnce(writeView, ++value);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    DecodePageImage(f, bytes, image);
    benchmark::DoNotOptimize(image.constBits());
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    baseline += Seconds(t1 - t0);
    writeBaseline += Seconds(t2 - t1);
    codec += Seconds(t3 - t2);
    state.SetIterationTime(Seconds(t3 - t2));
  }
  state.SetLabel(mode.name);
  state.counters["read_us"] = benchmark::Counter(baseline * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = codec / baseline;
  state.counters["ratio_to_write"] = codec / writeBaseline;
}
BENCHMARK(BM_DecodeIntoPageImage)
    ->DenseRange(0, std::size(kModes) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Keeps the console table and gathers each benchmark's median ratio for the
// summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsSummaryRun(run)) continue;
      Row row;
      row.name = run.run_name.function_name + "/" + run.run_name.args;
      row.label = run.report_label;
      row.ratio = CounterOf(run, "ratio");
      row.ratioToWrite = CounterOf(run, "ratio_to_write");
      rows_.push_back(row);
    }
  }

  // Returns false when a ratio is above the goal.
  bool PrintSummary() const {
    std::printf("\nRatio to the read-once baseline, median of %d runs (goal: at most 2.00)\n", kRepetitions);
    double worst = 0;
    for (const Row& row : rows_) {
      worst = std::max(worst, row.ratio);
      std::printf("  %-26s %-30s %5.2f", row.name.c_str(), row.label.c_str(), row.ratio);
      if (row.ratioToWrite > 0) std::printf("   (to the write-once baseline: %4.2f)", row.ratioToWrite);
      std::printf("\n");
    }
    std::printf("  worst %.2f: %s\n", worst, worst <= 2.0 ? "goal met" : "GOAL MISSED");
    return worst <= 2.0;
  }

 private:
  struct Row {
    std::string name, label;
    double ratio = 0, ratioToWrite = 0;
  };
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
