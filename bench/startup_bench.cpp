// Start-up: from starting the process to the first paint of its window, on
// the offscreen platform. The program's real start (main_window_launcher:
// document, TFrm_Main, show, on a program folder holding the delivered files
// and the SysSetup of a first start) against a bare Qt window started the
// same way (bare_window_launcher). Goal: at most 1.2 times the bare window.
// Peak memory is each child's ru_maxrss.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_summary.h"
#include "bench/launch/first_paint.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRepetitions = 5;

struct Launch {
  bool shown = false;
  double seconds = 0;
  double peakMB = 0;
};

Launch RunLauncher(const char* exe, const std::string& arg) {
  char* argv[] = {const_cast<char*>(exe), const_cast<char*>(arg.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, exe, nullptr, nullptr, argv, environ) != 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Launch r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.shown = WIFEXITED(status) && WEXITSTATUS(status) == kShownExitCode;
  r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KB
  // The launchers end without unlocking: their single-instance lock and
  // socket go, or the next start would first clear a stale lock.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(std::getenv("XDG_RUNTIME_DIR"), ec)) fs::remove(e.path(), ec);
  return r;
}

// A program folder as delivered, after the first start wrote its SysSetup.
const fs::path& ProgramDir() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("tessaview-startup-" + std::to_string(::getpid()));
    fs::create_directories(d);
    fs::copy(TV_DATA_DIR, d, fs::copy_options::recursive);
    RunLauncher(TV_MAIN_LAUNCHER, d.string());
    return d;
  }();
  return dir;
}

// `arg`: the program folder for the program's launcher; "text" or nothing
// for the baseline's.
void BM_Start(benchmark::State& state, const char* exe, const char* arg) {
  double peak = 0;
  for (auto _ : state) {
    const Launch r = RunLauncher(exe, arg ? std::string(arg) : ProgramDir().string());
    if (!r.shown) {
      state.SkipWithError("the launcher ended without showing its window");
      return;
    }
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peakMB);
  }
  state.counters["peak_MB"] = peak;
}
BENCHMARK_CAPTURE(BM_Start, bare_window, TV_BARE_LAUNCHER, "")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_Start, text_window, TV_BARE_LAUNCHER, "text")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(BM_Start, main_window, TV_MAIN_LAUNCHER, nullptr)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(kRepetitions);

class StartReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!IsSummaryRun(run)) continue;
      const std::string& name = run.run_name.function_name;  // "BM_Start/bare_window"
      rows_[name.substr(name.find('/') + 1)] = {run.GetAdjustedRealTime(), CounterOf(run, "peak_MB")};
    }
  }

  void PrintSummary() const {
    const auto bare = rows_.find("bare_window"), text = rows_.find("text_window"),
               main = rows_.find("main_window");
    if (bare == rows_.end() || text == rows_.end() || main == rows_.end()) {
      std::printf("\nstart-up: a launcher failed\n");
      return;
    }
    const Row& b = bare->second;
    std::printf("\nStart-up to the first paint, median of %d runs\n", kRepetitions);
    for (const auto* row : {&*bare, &*text, &*main})
      std::printf("  %-12s %7.1f ms (x%.2f)  peak %6.1f MB (x%.2f)\n", row->first.c_str(), row->second.ms,
                  row->second.ms / b.ms, row->second.peakMB, row->second.peakMB / b.peakMB);
    const double ratio = main->second.ms / b.ms;
    std::printf("  main window against the bare window: %.2f (goal: at most 1.20): %s\n", ratio,
                ratio <= 1.2 ? "goal met" : "GOAL MISSED");
  }

 private:
  struct Row {
    double ms = 0, peakMB = 0;
  };
  std::map<std::string, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The children's runtime folder (Qt warns without one; the single-instance
  // lock lives there).
  const fs::path runtime =
      fs::temp_directory_path() / ("tessaview-startup-run-" + std::to_string(::getpid()));
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  StartReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  std::error_code ec;
  fs::remove_all(ProgramDir(), ec);
  fs::remove_all(runtime, ec);
  benchmark::Shutdown();
  return 0;
}
