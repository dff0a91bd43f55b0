// Converting rich-text files that no writer makes but anyone can: a
// plain-text file of 8 MiB of blanks (one paragraph, read in pieces), the
// same after a word that wraps, and an RTF of 40,000 runs each in its own
// colour. Each is converted from disk as
// the window converts it (read, laid out, drawn, encoded) beside a small
// file of the same kind in the same run, and the time per byte of the large
// one is compared with that of the small one: a conversion that grows
// faster than its file shows as a ratio above 1. The goal is at most 2.
//
// The summary after the table prints the ratios.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/bench_summary.h"
#include "bench/memory_page_sink.h"
#include "editor/main_area_conversion.h"
#include "editor/render/main_area_sources.h"
#include "platform/render/led_font.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRepetitions = 3;

struct Kind {
  const char* name;
  int width, height, colourMode;
  std::size_t small, large;  // blanks, or runs
};
constexpr Kind kKinds[] = {
    {"blanks in plain text", 256, 128, 1, 64u << 10, 8u << 20},
    // 40,000 runs of three characters fill some fifteen pages of the largest
    // sign, well short of the page limit.
    {"runs each in its own colour", 2048, 512, 2, 2'000, 40'000},
    // A word that ends the first line short of its edge, then the blanks:
    // the word's end is sought anew as each piece comes.
    {"a word, then blanks", 256, 128, 1, 64u << 10, 8u << 20},
};

const fs::path& BenchDir() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("rich_text_scale_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Colour i of the document: all different, none black or automatic.
std::string ColourEntry(std::size_t i) {
  return "\\red" + std::to_string(i & 0xFF) + "\\green" + std::to_string((i >> 8) & 0xFF) + "\\blue" +
         std::to_string(128 + (i >> 16) % 128) + ";";
}

fs::path File(int kind, bool large) {
  const std::size_t n = large ? kKinds[kind].large : kKinds[kind].small;
  const fs::path path =
      BenchDir() / ("doc" + std::to_string(kind) + "_" + std::to_string(n) + (kind == 1 ? ".rtf" : ".txt"));
  if (fs::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  if (kind == 0 || kind == 2) {
    // Fifteen 16-column ideographs and a word of six 8-column letters: the
    // word goes to the next line, whose end the blanks put off.
    if (kind == 2)
      for (int i = 0; i < 15; ++i) out << "\xD6\xD0";
    out << (kind == 2 ? "abcdef" : "") << std::string(n, ' ');
    return path;
  }
  out << "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 "
         "\\'cb\\'ce\\'cc\\'e5;}}{\\colortbl ;";
  for (std::size_t i = 0; i < n; ++i) out << ColourEntry(i);
  out << "}\\pard\\f0\\fs24 ";
  for (std::size_t i = 0; i < n; ++i) out << "\\cf" << i + 1 << " ab ";
  out << "\\par}";
  return path;
}

void BM_RichTextPerByte(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool large = state.range(1) != 0;
  const fs::path path = File(kind, large);
  const Kind& k = kKinds[kind];
  const TScreenRecord record = ConversionScreen(k.width, k.height, k.colourMode);
  int pages = 0;
  for (auto _ : state) {
    MemorySink sink(MainPageSize(record));
    RenderRichTextFile(path, record, sink);
    pages = sink.Pages();
  }
  const auto bytes = static_cast<double>(fs::file_size(path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.counters["pages"] = pages;
  state.counters["file_KiB"] = bytes / 1024;
  state.SetLabel(std::string(kKinds[kind].name) + (large ? ", large" : ", small"));
}
BENCHMARK(BM_RichTextPerByte)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Keeps the console table and gathers each benchmark's median time per byte
// for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsSummaryRun(run)) continue;
      const std::string& label = run.report_label;
      const bool large = label.ends_with(", large");
      const double seconds = run.GetAdjustedRealTime() / 1000.0;  // the unit is ms
      const double bytes = CounterOf(run, "file_KiB") * 1024;
      Row& row = rows_[label.substr(0, label.rfind(','))];
      (large ? row.large : row.small) = seconds / std::max(bytes, 1.0);
      (large ? row.largeBytes : row.smallBytes) = bytes;
    }
  }

  // Returns false when a ratio is above the goal.
  bool PrintSummary() const {
    std::printf("\nTime per byte, large file against small, median of %d runs (goal: at most 2.00)\n",
                kRepetitions);
    double worst = 0;
    int compared = 0;
    for (const auto& [name, r] : rows_) {
      if (r.small <= 0 || r.large <= 0) continue;
      ++compared;
      const double ratio = r.large / r.small;
      worst = std::max(worst, ratio);
      std::printf("  %-28s large %6.0f KiB %6.1f ns/B, small %4.0f KiB %6.1f ns/B: x%.2f\n", name.c_str(),
                  r.largeBytes / 1024, r.large * 1e9, r.smallBytes / 1024, r.small * 1e9, ratio);
    }
    if (compared == 0) {
      std::printf("  no kind ran both files\n");
      return true;
    }
    std::printf("  worst %.2f: %s\n", worst, worst <= 2.0 ? "goal met" : "GOAL MISSED");
    return worst <= 2.0;
  }

 private:
  struct Row {
    double small = 0, large = 0, smallBytes = 0, largeBytes = 0;
  };
  std::map<std::string, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  InstallLedFontSubstitutes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  fs::remove_all(BenchDir());
  benchmark::Shutdown();
  return 0;
}
