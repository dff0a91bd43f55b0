#include "settings/screen_list.h"

#include <fstream>
#include <system_error>

#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"
#include "settings/model_table.h"

namespace fs = std::filesystem;

std::string ScreenListLine(int number) {
  return std::to_string(number) + "号显示屏";
}

TScreenRecord NewScreenRecord(const TScreenRecord& previous) {
  TScreenRecord r;  // zeros
  r.SetModel(2);
  r.SetName(Utf8ToGbk("显示屏"));
  if (previous.CommType() == kCommRS485) {
    r.SetCommType(kCommRS485);
    r.SetBaudRate(previous.BaudRate());
  } else {
    r.SetCommType(kCommNetwork);
    r.SetBaudRate(9600);
    r.SetIPAddress("0.0.0.0");
    r.SetPort(1024);
  }
  r.SetComPort(1);
  r.SetColourMode(1);
  r.SetDividerCode(4);
  r.SetWidth(256);
  r.SetMainWidth(256);
  r.SetHeight(128);
  r.SetMainHeight(128);
  r.SetMemoryKB(512);
  r.SetMaxPages(255);
  r.SetTimedPowerEnabled(1);
  r.SetHasMainArea(1);
  r.SetChanged(1);
  r.SetBrightness(15);
  return r;
}

AddScreenResult AddScreen(ScreenListRefs s, const WorkFolder& folder, Prompter& prompter) {
  if (s.lastIndex >= kMaxScreens - 1) return AddScreenResult::Full;
  const int count = s.lastIndex + 1;
  const TScreenRecord& previous = s.table[static_cast<std::size_t>(s.lastIndex)];
  const char* missing = nullptr;
  if (previous.Width() == 0 && previous.Height() == 0)
    missing = "号屏横、纵向点数。";
  else if (previous.Width() == 0)
    missing = "号屏横向点数。";
  else if (previous.Height() == 0)
    missing = "号屏纵向点数。";
  if (missing) {
    prompter.Message(kAddScreenTitle, "请设置" + std::to_string(count) + missing, MsgIcon::Question,
                     MsgButtons::Ok);
    return AddScreenResult::PreviousWithoutSize;
  }
  const int index = s.lastIndex + 1;
  TScreenRecord& slot = s.table[static_cast<std::size_t>(index)];
  const TScreenRecord record = NewScreenRecord(previous);
  Bytes frame = ScreenParameterFrame(record);
  frame[0] = static_cast<std::uint8_t>(ScreenNumber(index));
  // The parameter file first: a screen without one could not be shown.
  folder.WriteWhole(WorkFiles::SetPIng(ScreenNumber(index)), frame);
  const TScreenRecord before = slot;
  const std::int32_t lastBefore = s.lastIndex, currentBefore = s.currentIndex;
  slot = record;
  s.lastIndex = index;
  s.currentIndex = index;
  try {
    SaveScreenSetup(folder, s.lastIndex, s.currentIndex, s.table);
  } catch (...) {
    slot = before;
    s.lastIndex = lastBefore;
    s.currentIndex = currentBefore;
    throw;
  }
  return AddScreenResult::Added;
}

const std::vector<NumberedFile>& PerScreenFiles() {
  static const std::vector<NumberedFile> files{
      {"SetPIng", "", true},        {"Ping", ".imf", true},   {"ping", ".lis", false},
      {"Title", ".imf", true},      {"Title", ".Txt", false}, {"SetTime", "", false},
      {"Temperature", "", false},   {"SignTime", "", false},  {"SendSignTime", "", false},
      {"TimeONOFF", ".tme", false}, {"TimeONOFF", "", false}, {"SetLight", ".ini", false},
      {"SetON", "", false},         {"SetOFF", "", false},
  };
  return files;
}

void RenameWorkFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw IoError("无法重命名文件 " + from.string() + ": " + ec.message(), from.string());
}

namespace {

struct Renamed {
  fs::path from, to;
};
struct Patched {
  fs::path file;
  std::uint8_t old;
};

// A name in the folder that no work-file lookup matches.
fs::path RemovedName(const fs::path& file, int serial) {
  for (int attempt = 0;; ++attempt) {
    fs::path p = file.parent_path() / ("~removed-" + std::to_string(serial) + "-" + std::to_string(attempt) +
                                       "-" + file.filename().string());
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) return p;
  }
}

// Byte 0 of a page-data or parameter file is the card address; returns what
// it held. An empty file has no address.
std::optional<std::uint8_t> SetAddressByte(const fs::path& file, std::uint8_t value) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) throw IoError("无法打开文件 " + file.string(), file.string());
  char old = 0;
  if (!f.get(old)) return std::nullopt;
  f.seekp(0);
  f.put(static_cast<char>(value));
  f.flush();
  if (!f) throw IoError("无法写入文件 " + file.string(), file.string());
  return static_cast<std::uint8_t>(old);
}

class FileMoves {
 public:
  explicit FileMoves(const FileRenamer& rename) : rename_(rename) {}
  void Rename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A rename never replaces a file: on this system it would do so silently.
    if (fs::exists(fs::symlink_status(to, ec))) throw IoError("文件已存在: " + to.string(), to.string());
    rename_(from, to);
    renamed_.push_back({from, to});
  }
  void PatchAddress(const fs::path& file, std::uint8_t value) {
    if (const auto old = SetAddressByte(file, value)) patched_.push_back({file, *old});
  }
  // Best effort: undoing a rename in the folder where it just succeeded.
  void PutBack() {
    for (auto it = patched_.rbegin(); it != patched_.rend(); ++it) {
      try {
        SetAddressByte(it->file, it->old);
      } catch (const IoError&) {
      }
    }
    for (auto it = renamed_.rbegin(); it != renamed_.rend(); ++it) {
      std::error_code ec;
      fs::rename(it->to, it->from, ec);
    }
  }

 private:
  const FileRenamer& rename_;
  std::vector<Renamed> renamed_;
  std::vector<Patched> patched_;
};

}  // namespace

void RemoveScreen(ScreenListRefs s, const WorkFolder& folder, int index, const FileRenamer& rename) {
  if (s.lastIndex <= 0 || index < 0 || index > s.lastIndex || s.lastIndex >= kScreenSlots)
    throw IoError("无法删除显示屏 " + std::to_string(ScreenNumber(index)));
  const int count = s.lastIndex + 1;
  const TScreenTable before = s.table;
  const std::int32_t lastBefore = s.lastIndex, currentBefore = s.currentIndex;

  FileMoves moves(rename);
  std::vector<fs::path> removed;
  try {
    // The removed screen's files step aside; they are deleted once all else
    // has succeeded.
    int serial = 0;
    for (const NumberedFile& f : PerScreenFiles()) {
      for (const fs::path& p :
           folder.AllSpellings(WorkFiles::Numbered(f.prefix, ScreenNumber(index), f.ext))) {
        const fs::path aside = RemovedName(p, serial++);
        moves.Rename(p, aside);
        removed.push_back(aside);
      }
    }
    // Every later screen's files take its new number, each keeping the
    // spelling its writer gave it.
    for (int n = ScreenNumber(index) + 1; n <= count; ++n) {
      const std::string oldDigits = std::to_string(n), newDigits = std::to_string(n - 1);
      for (const NumberedFile& f : PerScreenFiles()) {
        for (const fs::path& p : folder.AllSpellings(WorkFiles::Numbered(f.prefix, n, f.ext))) {
          std::string name = p.filename().string();
          name.replace(std::char_traits<char>::length(f.prefix), oldDigits.size(), newDigits);
          const fs::path target = p.parent_path() / name;
          moves.Rename(p, target);
          if (f.addressed) moves.PatchAddress(target, static_cast<std::uint8_t>(n - 1));
        }
      }
    }
    for (int i = index; i < s.lastIndex; ++i)
      s.table[static_cast<std::size_t>(i)] = s.table[static_cast<std::size_t>(i) + 1];
    // The vacated last slot keeps its old content; nothing reads it.
    s.currentIndex = index == s.lastIndex ? index - 1 : index;
    s.lastIndex = s.lastIndex - 1;
    SaveScreenSetup(folder, s.lastIndex, s.currentIndex, s.table);
  } catch (...) {
    s.table = before;
    s.lastIndex = lastBefore;
    s.currentIndex = currentBefore;
    moves.PutBack();
    throw;
  }
  for (const fs::path& p : removed) {
    std::error_code ec;
    fs::remove(p, ec);
    // A leftover that cannot be removed carries no work-file name any more.
  }
}

std::vector<std::string> FilesOfChangedScreen(int n) {
  return {WorkFiles::PingLis(n),  WorkFiles::PingImf(n),
          WorkFiles::TitleImf(n), WorkFiles::Numbered("Title", n, ".txt"),
          WorkFiles::SetTime(n),  WorkFiles::Temperature(n),
          WorkFiles::SetLight(n)};
}

std::vector<std::string> FilesOfUnusedNumber(int n) {
  return {WorkFiles::SignTime(n),
          WorkFiles::PingLis(n),
          WorkFiles::PingImf(n),
          WorkFiles::TitleImf(n),
          WorkFiles::Numbered("Title", n, ".txt"),
          WorkFiles::SetOn(n),
          WorkFiles::SetOff(n),
          WorkFiles::SetPIng(n),
          WorkFiles::SetTime(n),
          WorkFiles::Temperature(n),
          WorkFiles::SetLight(n)};
}

namespace {

// Erases one file; a failure is noted and the caller goes on.
bool EraseNoting(const WorkFolder& folder, const std::string& name, std::vector<std::string>& failures) {
  try {
    folder.Erase(name);
    return true;
  } catch (const IoError& e) {
    failures.push_back(e.what());
    return false;
  }
}

// Sets aside the files of changed screen `index`, whose record `r` is to be
// saved without its areas and, when every file goes, unmarked. A file that
// cannot go is noted and keeps the screen marked, so the next close tries
// again; the files set aside are then tagged with the marked record.
void SetAsideScreenFiles(SetAsideFiles& aside, int index, TScreenRecord& r,
                         std::vector<std::string>& failures) {
  const int n = ScreenNumber(index);
  std::vector<std::string> names{WorkFiles::SignTime(n)};
  for (const std::string& name : FilesOfChangedScreen(n)) names.push_back(name);
  for (const bool all : {true, false}) {
    r.SetChanged(all ? 0 : 1);
    const std::size_t mark = aside.Mark();
    std::vector<std::string> failed;
    for (const std::string& name : names) {
      try {
        aside.MoveAside(index, r, name);
      } catch (const IoError& e) {
        failed.push_back(e.what());
      }
    }
    if (failed.empty()) return;
    if (!all) {
      failures.insert(failures.end(), failed.begin(), failed.end());
      return;
    }
    // The files that went are tagged with an unmarked record the screen will
    // not have: back they come, to go again with the marked one.
    aside.PutBack(mark);
  }
}

}  // namespace

std::vector<std::string> CleanUpOnClose(ScreenListRefs s, const WorkFolder& folder,
                                        const std::function<void()>& clearTimeAreas) {
  std::vector<std::string> failures;
  const TScreenTable before = s.table;
  SetAsideFiles aside(folder);
  bool anyChanged = false;
  const int last = std::min<int>(s.lastIndex, kScreenSlots - 1);
  for (int i = 0; i <= last; ++i) {
    TScreenRecord& r = s.table[static_cast<std::size_t>(i)];
    if (r.Changed() != 1) continue;
    anyChanged = true;
    r.SetHasClock(0);
    r.SetHasTemperature(0);
    r.SetHasSubtitle(0);
    r.SetMainAreaSent(0);
    r.SetTimePage(0);
    ApplyAreaLayout(r);
    SetAsideScreenFiles(aside, i, r, failures);
  }
  for (int n = s.lastIndex + 2; n <= kMaxScreens + 1; ++n)
    for (const std::string& name : FilesOfUnusedNumber(n)) EraseNoting(folder, name, failures);
  // The time areas are cleared only with the change in SysSetup, so a save
  // that fails leaves the screens and their areas as they were.
  try {
    SaveScreenSetup(folder, s.lastIndex, s.currentIndex, s.table);
  } catch (...) {
    if (SysSetupHolds(folder, s.table, s.lastIndex)) {
      aside.Drop();
      if (anyChanged && clearTimeAreas) clearTimeAreas();
    } else {
      s.table = before;
      aside.PutBack();
    }
    throw;
  }
  aside.Drop();
  if (anyChanged && clearTimeAreas) clearTimeAreas();
  return failures;
}

void ApplyBaudRateToAll(ScreenListRefs s, std::int32_t rate) {
  for (int i = 0; i <= s.lastIndex && i < kScreenSlots; ++i) {
    TScreenRecord& r = s.table[static_cast<std::size_t>(i)];
    if (r.CommType() == kCommRS232 || r.CommType() == kCommRS485) r.SetBaudRate(rate);
  }
}
