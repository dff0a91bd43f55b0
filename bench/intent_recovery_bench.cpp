// What the start's recovery (WorkFolder::FinishInterruptedWrites) of a
// change killed after its intent file costs, as the intent grows: a small
// intent and one of nearly the largest size the start reads (4 MiB), both of
// byte patches, are completed in turn in each iteration, on tmpfs
// (/dev/shm) so that the disk's syncs do not hide the work. Two shapes:
//   spread  20 patches a file, over as many files as the steps need (the
//           patches grouped by file)
//   linked  every patch through one link to a file beside the folder, each
//           step naming the file the link points to
// The time of a step in the large intent over that in the small one is a
// counter (near 1 when the work grows with the intent's size, not its
// square), and printed again at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_summary.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPatchesAFile = 20;
constexpr std::size_t kFileBytes = 64, kLinkedFileBytes = 4096;

enum class Shape { Spread, Linked };

void WriteBytes(const fs::path& path, std::size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, '.');
}

std::string FileName(int k) {
  char name[16];
  std::snprintf(name, sizeof name, "f%05d", k);
  return name;
}

// A folder of its own with the files an intent of `steps` patches names,
// and the intent's text.
struct Recovery {
  fs::path root, dir;
  std::string intentName, intent;
  int steps = 0;

  Recovery(Shape shape, int stepCount, const std::string& tag) : steps(stepCount) {
    root = fs::path("/dev/shm") / ("tessaview-intent-bench-" + std::to_string(::getpid()) + "-" + tag);
    dir = root / "prog";
    fs::create_directories(dir);
    intent = "TVINTENT1\n";
    if (shape == Shape::Spread) {
      for (int k = 0; k * kPatchesAFile < steps; ++k) WriteBytes(dir / FileName(k), kFileBytes);
      for (int i = 0; i < steps; ++i)
        intent += "P " + std::to_string(i % kFileBytes) + " " + std::to_string(i % 256) + " " +
                  FileName(i / kPatchesAFile) + "\n";
      intentName = "." + FileName(0) + ".intent";
    } else {
      fs::create_directories(root / "out");
      WriteBytes(root / "out" / "pages", kLinkedFileBytes);
      fs::create_symlink("../out/pages", dir / "Ping1.imf");
      for (int i = 0; i < steps; ++i)
        intent += "P " + std::to_string(i % kLinkedFileBytes) + " " + std::to_string(i % 256) +
                  " Ping1.imf\nT ../out/pages\n";
      intentName = ".Ping1.imf.intent";
    }
  }
  ~Recovery() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The seconds the start takes to complete the change; negative when it
  // did not.
  double Run() const {
    std::ofstream(dir / intentName, std::ios::binary) << intent;
    const WorkFolder folder(dir);
    const auto start = std::chrono::steady_clock::now();
    const InterruptedWrites left = folder.FinishInterruptedWrites();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool done = left.unfinished.empty() && left.stuck.empty() && !fs::exists(dir / intentName);
    return done ? seconds : -1;
  }
};

void BM_Recovery(benchmark::State& state, Shape shape, int smallSteps, int largeSteps) {
  const Recovery small(shape, smallSteps, "small"), large(shape, largeSteps, "large");
  if (large.intent.size() >= (4u << 20)) {
    state.SkipWithError("the large intent is past the start's cap");
    return;
  }
  double seconds[2] = {};
  bool largeFirst = false, failed = false;
  for (auto _ : state) {
    // The intent that goes first changes from one iteration to the next.
    largeFirst = !largeFirst;
    for (int k = 0; k < 2 && !failed; ++k) {
      const bool isLarge = (k == 0) == largeFirst;
      const double s = (isLarge ? large : small).Run();
      failed = s < 0;
      seconds[isLarge] += s;
    }
    if (failed) {
      state.SkipWithError("the start did not complete the change");
      break;
    }
  }
  if (failed) return;
  const double n = static_cast<double>(state.iterations());
  const double smallPerStep = seconds[0] / n / smallSteps, largePerStep = seconds[1] / n / largeSteps;
  state.counters["steps_small"] = smallSteps;
  state.counters["steps_large"] = largeSteps;
  state.counters["intent_kib_large"] = static_cast<double>(large.intent.size()) / 1024;
  state.counters["ns_per_step_small"] = 1e9 * smallPerStep;
  state.counters["ns_per_step_large"] = 1e9 * largePerStep;
  state.counters["large_vs_small_x"] = largePerStep / smallPerStep;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("Recovery/spread", BM_Recovery, Shape::Spread, 2000, 190000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("Recovery/linked", BM_Recovery, Shape::Linked, 1000, 100000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  MedianReporter summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  std::printf("\nmedian time of one step of the start's recovery, small and large intent:\n");
  for (const auto& [name, run] : summary.medians)
    std::printf("  %-16s %6.0f steps %.0f ns  %6.0f steps (%.0f KiB) %.0f ns  x%.2f\n", name.c_str(),
                CounterOf(run, "steps_small"), CounterOf(run, "ns_per_step_small"),
                CounterOf(run, "steps_large"), CounterOf(run, "intent_kib_large"),
                CounterOf(run, "ns_per_step_large"), CounterOf(run, "large_vs_small_x"));
  benchmark::Shutdown();
  return 0;
}
