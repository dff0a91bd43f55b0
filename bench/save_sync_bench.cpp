// What it costs to make a save survive a power cut. A SysSetup save (every
// record) and a 255-page Ping<N>.imf save (a 512 x 256 two-colour screen,
// 32 KB a page, 8 MB) are timed three ways in the same run:
//   bare     written to a temporary file and renamed, no sync (what survives
//            a kill, not a power cut)
//   file     the temporary file synced before the rename, the folder not
//   program  the program's own whole write (WorkFolder::WriteWhole, which the
//            SysSetup and page-file saves end in, given the same bytes): the
//            temporary file synced, renamed, and the folder synced
// on tmpfs (/dev/shm) and on the disk that holds the temporary folder. The
// ratios to the bare save are counters, and printed again at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_summary.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kImfPageSize = 512 * 256 * 2 / 8;
constexpr int kImfPages = 255;

enum class Sync { Bare, File, Program };
const char* const kSyncNames[] = {"bare", "file", "program"};

TScreenTable Table() {
  TScreenTable table{};
  for (auto& r : table) r = DefaultScreenRecord();
  return table;
}

Bytes SysSetupBytes(const TScreenTable& table) {
  // The bytes the program's save writes, read back from one save of it.
  const fs::path dir = fs::temp_directory_path() / ("tessaview-bench-bytes-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SaveScreenSetup(WorkFolder(dir), kScreenSlots - 1, 0, table);
  Bytes out = WorkFolder(dir).ReadAll("SysSetup");
  fs::remove_all(dir);
  return out;
}

PageDataFile Imf() {
  PageDataFile file({1, 0xD1, 0, kAreaKindMain}, kImfPageSize);
  for (int k = 1; k <= kImfPages; ++k) {
    auto page = file.AppendPage({static_cast<std::uint8_t>(k % 16), 0, 3, 4});
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(k + i);
  }
  return file;
}

// The save without the folder sync, or without any sync.
void SaveThroughTemp(const fs::path& target, const Bytes& data, bool syncFile) {
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".tmp");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (syncFile && ::fsync(fd) != 0) std::abort();
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) std::abort();
}

fs::path BenchFolder(const fs::path& under, const std::string& name) {
  const fs::path dir = under / ("tessaview-save-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::create_directories(dir);
  return dir;
}

// Each iteration saves the file once each way, in turn, so that a change of
// the machine's load during the run weighs on all three alike. The times
// are taken by hand: the benchmark's own time includes the syncs between.
void RunSaves(benchmark::State& state, const fs::path& dir, std::string_view name, const Bytes& bytes) {
  const WorkFolder folder(dir);
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  double seconds[3] = {};
  int first = 0;
  for (auto _ : state) {
    // The way that goes first changes from one iteration to the next: the
    // first save after the sync below runs on a cold cache.
    first = (first + 1) % 3;
    for (int k = 0; k < 3; ++k) {
      const int s = (first + k) % 3;
      // Each save starts with nothing of the one before waiting to be
      // written, or a sync would pay for the bare save's bytes too.
      ::syncfs(dirFd);
      const auto start = std::chrono::steady_clock::now();
      if (static_cast<Sync>(s) == Sync::Program)
        folder.WriteWhole(name, bytes);
      else
        SaveThroughTemp(dir / std::string(name), bytes, static_cast<Sync>(s) == Sync::File);
      seconds[s] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  ::close(dirFd);
  const double n = static_cast<double>(state.iterations());
  for (int s = 0; s < 3; ++s) state.counters[std::string(kSyncNames[s]) + "_ms"] = 1e3 * seconds[s] / n;
  state.counters["file_x"] = seconds[1] / seconds[0];
  state.counters["program_x"] = seconds[2] / seconds[0];
  state.counters["program_vs_file_x"] = seconds[2] / seconds[1];
  fs::remove_all(dir);
}

void BM_SysSetup(benchmark::State& state, fs::path under) {
  RunSaves(state, BenchFolder(under, "syssetup"), "SysSetup", SysSetupBytes(Table()));
}

void BM_Imf(benchmark::State& state, fs::path under) {
  RunSaves(state, BenchFolder(under, "imf"), WorkFiles::PingImf(1), Imf().ToBytes());
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, fs::path> places[] = {{"tmpfs", "/dev/shm"},
                                                     {"disk", fs::temp_directory_path()}};
  for (const auto& [place, path] : places) {
    benchmark::RegisterBenchmark((std::string("SysSetup/") + place).c_str(), BM_SysSetup, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((std::string("Imf255/") + place).c_str(), BM_Imf, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  MedianReporter summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  std::printf("\nmedian time of one save, and its ratio to the bare save of the same iterations:\n");
  for (const auto& [name, run] : summary.medians) {
    std::printf("  %-15s bare %.3f ms  file %.3f ms (x%.2f)  program %.3f ms (x%.2f, x%.2f of file)\n",
                name.c_str(), CounterOf(run, "bare_ms"), CounterOf(run, "file_ms"), CounterOf(run, "file_x"),
                CounterOf(run, "program_ms"), CounterOf(run, "program_x"),
                CounterOf(run, "program_vs_file_x"));
  }
  benchmark::Shutdown();
  return 0;
}
