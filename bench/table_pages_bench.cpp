// Converting a table file into main-area pages of a 64 × 32 area, for tables
// of 16 × 16, 64 × 64 and 256 × 256 data cells (the properties dialog's
// largest), each in three shapes:
// - "fitted", as the properties dialog makes it: the columns share the area's
//   width (1 or 2 pixels each), the rows keep the grid's 17, so one row and up
//   to 64 columns to a page: 16, 64 and 1024 pages; drawing is cheap and the
//   layout is most of the time;
// - "text": columns of 20 and rows of 10 with text in every cell, 3 × 3 cells
//   to a page: 36, 484 and 7396 pages; the drawing of the text weighs most;
// - "default": the grid's default 40 × 17 for every cell (columns never
//   fitted to the area), one cell to a page: 256, 4096 and 65536 pages, all
//   of which the old layout of every page made again.
// The conversion fills at most the area's 255 pages.
//
// BM_TableConversion runs each table twice in the same run: "per page" is the
// conversion as it was (RenderTablePagesLaidOutPerPage: each page drawn by
// DrawTablePage, which lays the whole table out again), the baseline; "laid
// out once" is RenderTablePages, the conversion the window calls. Pages per second are counters; the summary
// at the end prints both and their ratio.
//
// BM_TableThroughWindow adds a 256 × 256 file (fitted, default) to the main
// area of a real main window (offscreen) as a user does: the time of the 添加
// click, which converts, writes Ping1.imf and the tree and shows page 1.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/ui/main_area_panel.h"
#include "app/ui/tfrm_main.h"
#include "bench/bench_summary.h"
#include "bench/memory_page_sink.h"
#include "editor/screen_document.h"
#include "platform/gbk.h"
#include "platform/prompter.h"
#include "platform/render/led_font.h"
#include "platform/work_folder.h"
#include "tools/render/table_conversion.h"
#include "tools/table_file.h"
#include "tools/table_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAreaWidth = 64, kAreaHeight = 32;
constexpr int kSizes[] = {16, 64, 256};

const fs::path& BenchDir() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("table_pages_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

enum Shape { kFitted, kText, kDefault };
const char* const kShapeNames[] = {"fitted", "text", "default"};

// A table of n × n data cells (and the title column and row), written once.
fs::path TableFile(int n, int shape) {
  const fs::path path = BenchDir() / ("table" + std::to_string(n) + kShapeNames[shape] + ".bls");
  if (fs::exists(path)) return path;
  TableSession session(kAreaWidth, kAreaWidth, kAreaHeight);
  TableDocument& doc = session.Document();
  doc.SetRowCount(n + 1);
  doc.SetColCount(n + 1);
  if (shape == kFitted) {
    session.FitGridToPage(2);
  } else if (shape == kDefault) {
    for (int c = 1; c <= n; ++c) doc.SetColWidth(c, doc.DefaultColWidth());
    for (int r = 1; r <= n; ++r) doc.SetRowHeight(r, doc.DefaultRowHeight());
  } else {
    for (int c = 1; c <= n; ++c) doc.SetColWidth(c, 20);
    for (int r = 1; r <= n; ++r) doc.SetRowHeight(r, 10);
  }
  const std::uint32_t colours[] = {kTableRed, kTableGreen, kTableYellow};
  for (int c = 1; c <= n; ++c) {
    for (int r = 1; r <= n; ++r) {
      TableCell& cell = doc.Cell(c, r);
      cell.foreText = (c + r) % 4 == 0 ? Utf8ToGbk("温度") : std::to_string(c * r % 1000);
      cell.SetFontColor(colours[(c + r) % 3]);
      cell.SetFontSize(9);
      cell.SetAlignment(taCenter);
    }
  }
  session.SaveTableFile(path);
  return path;
}

TScreenRecord Screen() {
  TScreenRecord r = DefaultScreenRecord();
  r.SetWidth(kAreaWidth);
  r.SetMainWidth(kAreaWidth);
  r.SetHeight(kAreaHeight);
  r.SetMainHeight(kAreaHeight);
  r.SetColourMode(2);
  r.SetMaxPages(255);
  r.SetHasMainArea(1);
  return r;
}

int Convert(int n, int shape, bool once) {
  const TScreenRecord screen = Screen();
  MemorySink sink(MainPageSize(screen));
  if (once) {
    RenderTablePages(TableFile(n, shape), screen, sink);
  } else {
    RenderTablePagesLaidOutPerPage(TableFile(n, shape), screen, sink);
  }
  return sink.Pages();
}

constexpr int kRepetitions = 3;

void BM_TableConversion(benchmark::State& state) {
  const int n = kSizes[state.range(0)];
  const int shape = static_cast<int>(state.range(1));
  const bool once = state.range(2) != 0;
  TableFile(n, shape);
  int pages = 0;
  for (auto _ : state) pages += Convert(n, shape, once);
  state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
  state.counters["pages"] = Convert(n, shape, once);
  state.SetLabel(std::to_string(n) + "x" + std::to_string(n) + " " + kShapeNames[shape] +
                 (once ? " laid out once" : " per page"));
}
BENCHMARK(BM_TableConversion)
    ->ArgsProduct({{0, 1, 2}, {kFitted, kText, kDefault}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Answers every question with OK and the file dialog with the table file.
class FilePrompter final : public Prompter {
 public:
  MsgAnswer Message(const std::string&, const std::string&, MsgIcon, MsgButtons) override {
    ++messages;
    return MsgAnswer::Ok;
  }
  std::string OpenFile(const FileDialogRequest&) override { return file; }
  std::vector<std::string> OpenFiles(const FileDialogRequest&) override { return {file}; }
  std::string SaveFile(const FileDialogRequest&) override { return {}; }
  std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
  std::string file;
  int messages = 0;
};

// One add of the table through a new main window in a new program folder;
// returns the seconds of the click alone.
double AddThroughWindow(int n, int shape) {
  const fs::path dir = BenchDir() / "program";
  fs::remove_all(dir);
  fs::create_directories(dir / "Documents");
  const TScreenRecord screen = Screen();
  Bytes setup(4 + screen.bytes.size(), 0);  // one record, current index 0
  std::copy(screen.bytes.begin(), screen.bytes.end(), setup.begin() + 4);
  {
    std::FILE* f = std::fopen((dir / "SysSetup").c_str(), "wb");
    std::fwrite(setup.data(), 1, setup.size(), f);
    std::fclose(f);
  }
  WorkFolder folder(dir);
  FilePrompter prompter;
  prompter.file = TableFile(n, shape).string();
  ScreenDocument doc;
  auto window = std::make_unique<TFrm_Main>(doc, folder, prompter);
  window->SetTerminateHandler([] {});
  window->SetConfirmSaveImageEditsHook([] {});
  window->show();
  QApplication::processEvents();
  const auto t0 = std::chrono::steady_clock::now();
  window->MainPanel->SpedBtn_Add->click();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  window.reset();
  return s;
}

void BM_TableThroughWindow(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  for (auto _ : state) state.SetIterationTime(AddThroughWindow(256, shape));
  state.SetLabel(std::string("256x256 ") + kShapeNames[shape] + ", added through the main window");
}
BENCHMARK(BM_TableThroughWindow)
    ->Arg(kFitted)
    ->Arg(kDefault)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Keeps the console table and gathers each benchmark's median for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsSummaryRun(run)) continue;
      const double seconds = run.GetAdjustedRealTime() / 1000.0;  // the unit is ms
      const std::string& label = run.report_label;
      if (run.run_name.function_name == "BM_TableThroughWindow") {
        window_[label] = seconds;
        continue;
      }
      Row& row = rows_[label.substr(0, label.find(' ', label.find(' ') + 1))];
      const bool once = run.report_label.find("once") != std::string::npos;
      (once ? row.after : row.before) = seconds;
      row.pages = static_cast<int>(CounterOf(run, "pages"));
    }
  }

  // Returns false when the largest table takes a second or more.
  bool PrintSummary() const {
    std::printf(
        "\nTable conversion on a 64x32 area, median of %d runs: per page (the old layout for\n"
        "every page, the baseline) against laid out once\n",
        kRepetitions);
    for (const char* shape : kShapeNames) {
      for (int n : kSizes) {
        const std::string name = std::to_string(n) + "x" + std::to_string(n) + " " + shape;
        const auto it = rows_.find(name);
        if (it == rows_.end()) continue;
        const Row& r = it->second;
        std::printf(
            "  %-15s %3d pages  per page %7.3f s %7.0f pages/s   laid out once %6.3f s %7.0f pages/s   "
            "x%.1f\n",
            name.c_str(), r.pages, r.before, r.pages / r.before, r.after, r.pages / r.after,
            r.before / r.after);
      }
    }
    bool met = true;
    for (const char* shape : kShapeNames) {
      const auto big = rows_.find(std::string("256x256 ") + shape);
      if (big == rows_.end()) continue;
      met = met && big->second.after < 1.0;
      std::printf("  256x256 %s: %d pages converted in %.3f s: %s\n", shape, big->second.pages,
                  big->second.after,
                  big->second.after < 1.0 ? "goal (under 1 s) met" : "GOAL (under 1 s) MISSED");
    }
    for (const auto& [label, seconds] : window_) std::printf("  %s: %.3f s\n", label.c_str(), seconds);
    return met;
  }

 private:
  struct Row {
    int pages = 0;
    double before = 0, after = 0;
  };
  std::map<std::string, Row> rows_;
  std::map<std::string, double> window_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  InstallLedFontSubstitutes();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  fs::remove_all(BenchDir());
  benchmark::Shutdown();
  return 0;
}
