// Performs one save of the program's work files, for the kill tests: the test
// starts it many times and kills it at chosen points of the save.
//   save_kill_helper <folder> <kind> base|save|start [kill <step> <delay µs>]
// "base" writes the files as they stand before the save (an older whole
// write); "save" performs the save under test on top of them; "start" does
// what the program's start does to the folder before it reads anything. With "kill" the
// process stops itself with SIGKILL: at the <step>-th change the writer
// makes to the folder (0: just before the save starts) when <delay> is 0,
// else <delay> µs after that point, from a second thread, so the kill lands
// // inside a system call (the kernel stops a large write part way). Without
// "kill" it prints how many changes the save made. Kinds: SysSetup,
// SysSetupRecord, Imf, ImfPage, ImfEntries, Lis, Bls, SignTime, SetPIng (one
// file each); AreaChange (a clock added: the main-area files go), CleanUp
// (the parameter dialog's close after a screen's hardware changed), Import
// (screen parameters imported), Pair and PairErase (a page list and its
// pages saved, or erased, together). Exit 2 on bad arguments, 3 when the
// save failed.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "editor/area_layout.h"
#include "editor/main_file_list.h"
#include "editor/page_file.h"
#include "editor/screen_table.h"
#include "editor/set_aside.h"
#include "editor/time_areas.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "settings/screen_backup.h"
#include "settings/screen_list.h"
#include "settings/screen_params.h"
#include "support/scripted_prompter.h"
#include "tools/table_file.h"

namespace {

int g_steps = 0;
int g_killStep = -1;
long g_killDelayUs = 0;
std::atomic<bool> g_armed{false};

// A delayed kill comes from a thread that is already running and spins, so
// the delay is not lost in starting a thread or waking one: delays of a few
// µs must land inside the write that follows the step.
void StartKiller() {
  std::thread([] {
    while (!g_armed.load(std::memory_order_acquire)) {
    }
    const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(g_killDelayUs);
    while (std::chrono::steady_clock::now() < at) {
    }
    ::kill(::getpid(), SIGKILL);
  }).detach();
}

void KillNowOrSoon() {
  if (g_killDelayUs == 0) ::kill(::getpid(), SIGKILL);
  g_armed.store(true, std::memory_order_release);
}

bool g_counting = false;

}  // namespace

// The writers' step observer: counts the steps of the save and stops the
// process at the chosen one.
void OnWriteStep(WriteStep) {
  if (g_counting && ++g_steps == g_killStep) KillNowOrSoon();
}

namespace {

// Content large enough that writing it takes many pages of the page cache:
// a page of a 2048 x 512 two-colour screen is 256 KB.
constexpr std::size_t kPageSize = 2048 * 512 * 2 / 8;
constexpr int kPages = 6;

TScreenTable Table(std::uint8_t fill) {
  TScreenTable table{};
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t b = 0; b < kScreenRecordSize; ++b)
      table[i].bytes[b] = static_cast<std::uint8_t>(fill + i + b);
  return table;
}

PageDataFile Imf(std::uint8_t fill) {
  PageDataFile file({1, 0xD1, 0, kAreaKindMain}, kPageSize);
  for (int k = 1; k <= kPages; ++k) {
    auto page = file.AppendPage({static_cast<std::uint8_t>(k), 0, 3, 4});
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(fill + k + i);
  }
  return file;
}

std::string Lis(char tag) {
  std::string text;
  for (int f = 0; f < 51; ++f) {
    text += "D:\\texts\\" + std::string(40, tag) + std::to_string(f) + ".rtf\r\n";
    for (int p = 1; p <= 5; ++p) text += "\tPage" + std::to_string(f * 5 + p) + "\r\n";
  }
  return text;
}

TableDocument TableDoc(char tag) {
  TableDocument doc(40, 120);
  for (std::int32_t r = 0; r < doc.RowCount(); ++r)
    for (std::int32_t c = 0; c < doc.ColCount(); ++c)
      doc.Cell(c, r).foreText = std::string(24, tag) + std::to_string(r * 100 + c);
  return doc;
}

void SignTime(const WorkFolder& folder, std::uint8_t fill) {
  TimeAreaSlots slots;
  for (int s = 1; s <= kTimeAreaSlotCount; ++s) {
    for (auto& b : slots[s].bytes) b = static_cast<std::uint8_t>(fill + s);
    slots[s].SetScreenNumber(1);
  }
  if (!WriteSignTimeFile(folder, 1, slots, {"宋体", 12})) throw IoError("SignTime1 not written");
}

TScreenRecord Screen(int width) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetWidth(width);
  return r;
}

// A screen with its main area shown on a 2048 x 512 sign.
TScreenRecord BigScreen() {
  TScreenRecord r = DefaultScreenRecord();
  r.SetWidth(2048);
  r.SetHeight(512);
  ApplyAreaLayout(r);
  return r;
}

// The main-area files of screen 1; the list in a spelling of its own, which
// must come back as it was.
void MainAreaFiles(const WorkFolder& folder) {
  Imf(0x10).Save(folder, WorkFiles::PingImf(1));
  folder.WriteWhole("PING1.LIS", Lis('a'));
}

void SaveOneScreen(const WorkFolder& folder, const TScreenRecord& screen) {
  TScreenTable table{};
  table[0] = screen;
  SaveScreenSetup(folder, 0, 0, table);
}

bool BaseOfAreaFiles(std::string_view kind, const WorkFolder& folder) {
  if (kind == "AreaChange") {
    SaveOneScreen(folder, BigScreen());
    MainAreaFiles(folder);
  } else if (kind == "CleanUp") {
    // Screen 1's model was changed in the dialog, which marks it.
    TScreenTable table{};
    table[0] = BigScreen();
    table[0].SetHasClock(1);
    ApplyAreaLayout(table[0]);
    table[0].SetChanged(1);
    table[1] = BigScreen();
    SaveScreenSetup(folder, 1, 0, table);
    MainAreaFiles(folder);
    for (const std::string& name : {WorkFiles::SignTime(1), WorkFiles::TitleImf(1), WorkFiles::TitleTxt(1),
                                    WorkFiles::SetTime(1), WorkFiles::Temperature(1), WorkFiles::SetLight(1)})
      folder.WriteWhole(name, "old " + name);
  } else if (kind == "Import") {
    SaveOneScreen(folder, Screen(256));
    folder.WriteWhole(WorkFiles::SetPIng(1), ScreenParameterFrame(Screen(256)));
    MainAreaFiles(folder);
    folder.WriteWhole(WorkFiles::TitleImf(1), std::string("old subtitle pages"));
    folder.WriteWhole(WorkFiles::TitleTxt(1), std::string("old subtitle"));
    const WorkFolder backup(folder.EnsureFolder("backup"));
    SaveOneScreen(backup, Screen(512));
    backup.WriteWhole("SetPing1", ScreenParameterFrame(Screen(512)));
  } else if (kind == "Pair" || kind == "PairErase") {
    MainAreaFiles(folder);
  } else {
    return false;
  }
  return true;
}

bool SaveOfAreaFiles(std::string_view kind, const WorkFolder& folder) {
  TScreenTable table{};
  std::int32_t last = 0, current = 0;
  if (kind == "AreaChange" || kind == "CleanUp") LoadScreenSetup(folder, last, current, table);
  if (kind == "AreaChange") {
    RunAreaCommand(AreaCommand::AddClock, 0, folder, table, last, current);
  } else if (kind == "CleanUp") {
    if (!CleanUpOnClose({table, last, current}, folder).empty()) throw IoError("a file stayed");
  } else if (kind == "Import") {
    ScriptedPrompter prompter;
    prompter.ChooseFile((folder.Dir() / "backup").string());
    if (ImportScreenParams(folder, prompter) != ImportOutcome::Imported) throw IoError("not imported");
  } else if (kind == "Pair") {
    const Bytes pages = Imf(0x80).ToBytes();
    SaveMainAreaFiles(folder, 1, MainFileList::FromLis(Lis('b')), &pages);
  } else if (kind == "PairErase") {
    SaveMainAreaFiles(folder, 1, MainFileList{}, nullptr);
  } else {
    return false;
  }
  return true;
}

void Base(std::string_view kind, const WorkFolder& folder) {
  if (BaseOfAreaFiles(kind, folder)) return;
  if (kind == "SysSetup" || kind == "SysSetupRecord")
    SaveScreenSetup(folder, kScreenSlots - 1, 3, Table(0x10));
  else if (kind == "Imf" || kind == "ImfPage" || kind == "ImfEntries")
    Imf(0x10).Save(folder, WorkFiles::PingImf(1));
  else if (kind == "Lis")
    SaveMainFileList(folder, 1, MainFileList::FromLis(Lis('a')));
  else if (kind == "Bls")
    SaveTableDocument(TableDoc('a'), folder.Dir() / "表格1-1.bls");
  else if (kind == "SignTime")
    SignTime(folder, 0x10);
  else if (kind == "SetPIng")
    folder.WriteWhole(WorkFiles::SetPIng(1), ScreenParameterFrame(Screen(256)));
  else
    throw std::invalid_argument("kind");
}

void Save(std::string_view kind, const WorkFolder& folder) {
  if (SaveOfAreaFiles(kind, folder)) return;
  if (kind == "SysSetup") {
    SaveScreenSetup(folder, kScreenSlots - 1, 5, Table(0x80));
  } else if (kind == "SysSetupRecord") {
    // Record 10 lies across the first 4 KB boundary of the file.
    TScreenTable table = Table(0x10);
    table[10].bytes.fill(0xEE);
    RewriteScreenRecord(folder, table, 10);
  } else if (kind == "Imf") {
    Imf(0x80).Save(folder, WorkFiles::PingImf(1));
  } else if (kind == "ImfPage") {
    const Bytes page(kPageSize, 0xEE);
    if (!WriteImfPage(folder, WorkFiles::PingImf(1), 5, page)) throw IoError("page not written");
  } else if (kind == "ImfEntries") {
    WriteImfPageEffect(folder, WorkFiles::PingImf(1), {2, {7, 255, 9, 9}, true, 0});
  } else if (kind == "Lis") {
    SaveMainFileList(folder, 1, MainFileList::FromLis(Lis('b')));
  } else if (kind == "Bls") {
    SaveTableDocument(TableDoc('b'), folder.Dir() / "表格1-1.bls");
  } else if (kind == "SignTime") {
    SignTime(folder, 0x80);
  } else if (kind == "SetPIng") {
    if (!RewriteParameterFile(folder, 0, Screen(512))) throw IoError("SetPIng1 not written");
  } else {
    throw std::invalid_argument("kind");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) return 2;
  const std::string_view kind = argv[2], phase = argv[3];
  if (argc == 7) {
    if (std::string_view(argv[4]) != "kill") return 2;
    g_killStep = std::atoi(argv[5]);
    g_killDelayUs = std::atol(argv[6]);
  }
  const WorkFolder folder(argv[1]);
  try {
    if (phase == "base") {
      Base(kind, folder);
      return 0;
    }
    if (phase == "start") {
      FinishInterruptedChanges(folder);
      return 0;
    }
    if (phase != "save") return 2;
    g_counting = true;
    if (g_killStep >= 0 && g_killDelayUs > 0) StartKiller();
    if (g_killStep == 0) KillNowOrSoon();
    Save(kind, folder);
  } catch (const std::invalid_argument&) {
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
  // A delayed kill may still be on its way: the save is over, so wait for it
  // rather than report a finished run.
  if (g_killStep >= 0 && g_killStep <= g_steps) ::pause();
  std::printf("%d\n", g_steps);
  return 0;
}
