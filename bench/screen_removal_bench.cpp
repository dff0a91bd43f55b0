// What it costs to remove a screen as one change. Screen 1 of 64 screens is
// removed, each screen with its parameter file, 20 pages (a 512 x 256
// two-colour screen, 32 KB a page), its page list and its brightness
// settings, two ways in the same run:
//   before  the file operations of the removal as it was before it became
//           one change: the removed screen's files renamed aside, every later
//           file renamed to its new number one by one, the address bytes
//           written through an unsynced stream, SysSetup written whole and
//           synced, the files aside deleted (kept here as the baseline)
//   after   RemoveScreen: one WorkFolder::WriteTogether (every moved file
//           staged as a link, the intent synced, the steps, the syncs)
// on tmpfs (/dev/shm) and on the disk that holds the temporary folder. The
// ratio of the two is a counter, and printed again at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_summary.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/work_folder.h"
#include "settings/brightness.h"
#include "settings/screen_list.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScreens = 64;
constexpr std::size_t kPageSize = 512 * 256 * 2 / 8;
constexpr int kPages = 20;

TScreenTable Table() {
  TScreenTable table{};
  for (int i = 0; i < kScreens; ++i) {
    TScreenRecord& r = table[static_cast<std::size_t>(i)];
    r = DefaultScreenRecord();
    r.SetName("S" + std::to_string(i + 1));
  }
  return table;
}

// The folder every iteration starts from, laid out once.
void LayOut(const fs::path& dir) {
  const WorkFolder folder(dir);
  const TScreenTable table = Table();
  SaveScreenSetup(folder, kScreens - 1, 0, table);
  for (int i = 0; i < kScreens; ++i) {
    const int n = ScreenNumber(i);
    Bytes frame = ScreenParameterFrame(table[static_cast<std::size_t>(i)]);
    frame[0] = static_cast<std::uint8_t>(n);
    folder.WriteWhole(WorkFiles::SetPIng(n), frame);
    PageDataFile pages({static_cast<std::uint8_t>(n), 0xD1, 0, kAreaKindMain}, kPageSize);
    for (int k = 1; k <= kPages; ++k) {
      auto page = pages.AppendPage({static_cast<std::uint8_t>(k), 0, 3, 4});
      for (std::size_t b = 0; b < page.size(); ++b) page[b] = static_cast<std::uint8_t>(n + k + b);
    }
    pages.Save(folder, WorkFiles::PingImf(n));
    std::string list;
    for (int k = 1; k <= kPages; ++k) list += "\tPage" + std::to_string(k) + "\r\n";
    folder.WriteWhole(WorkFiles::PingLis(n), list);
    LightSettings light;
    light.level = n % 16;
    WriteLightSettings(folder, i, light);
  }
}

// The per-screen files as the removal before this change knew them, with
// whether byte 0 is the card address.
struct OldNumberedFile {
  const char* prefix;
  const char* ext;
  bool addressed;
};
constexpr OldNumberedFile kOldFiles[] = {
    {"SetPIng", "", true},        {"Ping", ".imf", true},   {"ping", ".lis", false},
    {"Title", ".imf", true},      {"Title", ".Txt", false}, {"SetTime", "", false},
    {"Temperature", "", false},   {"SignTime", "", false},  {"SendSignTime", "", false},
    {"TimeONOFF", ".tme", false}, {"TimeONOFF", "", false}, {"SetLight", ".ini", false},
    {"SetON", "", false},         {"SetOFF", "", false},
};

void OldRename(const fs::path& from, const fs::path& to) {
  if (fs::exists(fs::symlink_status(to))) std::abort();
  fs::rename(from, to);
}

void OldSetAddress(const fs::path& file, std::uint8_t value) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  char old = 0;
  if (!f.get(old)) return;
  f.seekp(0);
  f.put(static_cast<char>(value));
  f.flush();
}

// The removal of screen index 0 as it was made before.
void OldRemoveFirstScreen(const WorkFolder& folder, TScreenTable table) {
  std::vector<fs::path> aside;
  int serial = 0;
  for (const auto& f : kOldFiles) {
    for (const fs::path& p : folder.AllSpellings(WorkFiles::Numbered(f.prefix, 1, f.ext))) {
      const fs::path to =
          p.parent_path() / ("~removed-" + std::to_string(serial++) + "-0-" + p.filename().string());
      OldRename(p, to);
      aside.push_back(to);
    }
  }
  for (int n = 2; n <= kScreens; ++n) {
    const std::string oldDigits = std::to_string(n), newDigits = std::to_string(n - 1);
    for (const auto& f : kOldFiles) {
      for (const fs::path& p : folder.AllSpellings(WorkFiles::Numbered(f.prefix, n, f.ext))) {
        std::string name = p.filename().string();
        name.replace(std::char_traits<char>::length(f.prefix), oldDigits.size(), newDigits);
        OldRename(p, p.parent_path() / name);
        if (f.addressed) OldSetAddress(p.parent_path() / name, static_cast<std::uint8_t>(n - 1));
      }
    }
  }
  for (int i = 0; i < kScreens - 1; ++i)
    table[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(i) + 1];
  SaveScreenSetup(folder, kScreens - 2, 0, table);
  for (const fs::path& p : aside) fs::remove(p);
}

void NewRemoveFirstScreen(const WorkFolder& folder, TScreenTable table) {
  std::int32_t last = kScreens - 1, current = 0;
  RemoveScreen({table, last, current}, folder, 0);
}

fs::path BenchFolder(const fs::path& under, const std::string& name) {
  const fs::path dir = under / ("tessaview-removal-bench-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Each iteration removes the screen once each way, in turn and from a fresh
// copy of the laid-out folder, so that a change of the machine's load weighs
// on both alike. The times are taken by hand: the copies and the syncs
// between are not part of a removal.
void BM_RemoveFirstOf64(benchmark::State& state, fs::path under) {
  const fs::path base = BenchFolder(under, "base");
  LayOut(base);
  const TScreenTable table = Table();
  const fs::path work = BenchFolder(under, "work");
  const int dirFd = ::open(under.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  double seconds[2] = {};
  int first = 0;
  for (auto _ : state) {
    first = 1 - first;
    for (int k = 0; k < 2; ++k) {
      const int way = (first + k) % 2;
      fs::remove_all(work);
      fs::copy(base, work);
      // Nothing of the copy waits to be written when the removal starts.
      ::syncfs(dirFd);
      const WorkFolder folder(work);
      const auto start = std::chrono::steady_clock::now();
      if (way == 0)
        OldRemoveFirstScreen(folder, table);
      else
        NewRemoveFirstScreen(folder, table);
      seconds[way] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  ::close(dirFd);
  const double n = static_cast<double>(state.iterations());
  state.counters["before_ms"] = 1e3 * seconds[0] / n;
  state.counters["after_ms"] = 1e3 * seconds[1] / n;
  state.counters["after_x"] = seconds[1] / seconds[0];
  fs::remove_all(work);
  fs::remove_all(base);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, fs::path> places[] = {{"tmpfs", "/dev/shm"},
                                                     {"disk", fs::temp_directory_path()}};
  for (const auto& [place, path] : places) {
    benchmark::RegisterBenchmark((std::string("RemoveFirstOf64/") + place).c_str(), BM_RemoveFirstOf64, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  MedianReporter summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  std::printf("\nmedian time of removing screen 1 of %d, before and after it became one change:\n", kScreens);
  for (const auto& [name, run] : summary.medians) {
    std::printf("  %-22s before %.3f ms  after %.3f ms (x%.2f)\n", name.c_str(), CounterOf(run, "before_ms"),
                CounterOf(run, "after_ms"), CounterOf(run, "after_x"));
  }
  benchmark::Shutdown();
  return 0;
}
