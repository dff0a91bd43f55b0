#pragma once
// What the benchmark programs' summaries read from a reporter's runs: the
// run that stands for a benchmark (its median over the repetitions, or its
// only run) and one of its counters.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

using BenchRun = benchmark::BenchmarkReporter::Run;

inline bool IsSummaryRun(const BenchRun& run) {
  if (run.error_occurred) return false;
  const bool single = run.run_type == BenchRun::RT_Iteration && run.repetitions <= 1;
  const bool median = run.run_type == BenchRun::RT_Aggregate && run.aggregate_name == "median";
  return single || median;
}

inline double CounterOf(const BenchRun& run, const char* name) {
  const auto it = run.counters.find(name);
  return it == run.counters.end() ? 0.0 : it->second.value;
}

// Prints as the console does and keeps each benchmark's summary run, by the
// benchmark's name, for a program's own summary at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (IsSummaryRun(run)) medians[run.run_name.function_name] = run;
  }
  std::map<std::string, Run> medians;
};
