#include "settings/screen_list.h"

#include <algorithm>
#include <system_error>

#include "editor/set_aside.h"
#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "platform/prompter.h"
#include "platform/work_folder.h"
#include "settings/brightness.h"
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
  using enum ScreenMark;
  // Every frame a writer keeps for a later send starts with the card's
  // address; the lists, texts and timed-power settings carry no number.
  static const std::vector<NumberedFile> files{
      {"SetPIng", "", AddressByte},
      {"Ping", ".imf", AddressByte},
      {"ping", ".lis", None},
      {"Title", ".imf", AddressByte},
      {"Title", ".Txt", None},
      {"SetTime", "", AddressByte},
      {"Temperature", "", AddressByte},
      {"SignTime", "", AddressByte},
      {"SendSignTime", "", AddressByte},
      {"TimeONOFF", ".tme", None},
      {"TimeONOFF", "", AddressByte},
      {"SetLight", ".ini", IndexSection},
      {"SetON", "", None},
      {"SetOFF", "", None},
  };
  return files;
}

namespace {

// `file`'s name with the number behind its prefix replaced, the rest spelled
// as its writer spelled it.
std::string Renumbered(const fs::path& file, const NumberedFile& f, int from, int to) {
  std::string name = file.filename().string();
  name.replace(std::char_traits<char>::length(f.prefix), std::to_string(from).size(), std::to_string(to));
  return name;
}

bool IsNonEmptyFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0 && !ec;
}

}  // namespace

ScreenRemovalPlan PlanScreenRemoval(const WorkFolder& folder, int index, int count) {
  ScreenRemovalPlan plan;
  const int removed = ScreenNumber(index);
  for (const NumberedFile& f : PerScreenFiles()) {
    const std::string name = WorkFiles::Numbered(f.prefix, removed, f.ext);
    if (!folder.AllSpellings(name).empty()) plan.changes.push_back({name, std::nullopt});
  }
  // Number by number upwards: each move takes a name the erase or the moves
  // of the number below freed. Every file moves as itself, a link as the
  // link; what the move changes in it is set after the moves, under the new
  // name, so it reaches the file the link points to and no other screen's.
  for (int n = removed + 1; n <= count; ++n) {
    for (const NumberedFile& f : PerScreenFiles()) {
      const std::string name = WorkFiles::Numbered(f.prefix, n, f.ext);
      const auto spellings = folder.AllSpellings(name);
      if (spellings.empty()) continue;
      // Two spellings of one file (a folder that tells case apart holds
      // both) cannot both take the new number, whose names would match. The
      // one the writer's name finds goes on; the others go, at this number's
      // turn, before the next number takes its name.
      const fs::path kept = spellings.size() == 1 ? spellings.front() : folder.PathOf(name);
      for (const auto& other : spellings)
        if (other != kept) plan.moves.push_back({other.filename().string(), ""});
      const std::string target = Renumbered(kept, f, n, n - 1);
      plan.moves.push_back({kept.filename().string(), target});
      // An empty file has no address.
      if (f.mark == ScreenMark::AddressByte && IsNonEmptyFile(kept))
        plan.patches.push_back({target, 0, static_cast<std::uint8_t>(n - 1)});
      // Index n - 1 is number n.
      if (f.mark == ScreenMark::IndexSection)
        if (auto text = LightFileMovedTo(folder, kept.filename().string(), n - 1, n - 2))
          plan.changes.push_back({target, Bytes(text->begin(), text->end())});
    }
  }
  return plan;
}

void RemoveScreen(ScreenListRefs s, const WorkFolder& folder, int index) {
  if (s.lastIndex <= 0 || index < 0 || index > s.lastIndex || s.lastIndex >= kScreenSlots)
    throw IoError("无法删除显示屏 " + std::to_string(ScreenNumber(index)));
  ScreenRemovalPlan plan = PlanScreenRemoval(folder, index, s.lastIndex + 1);

  TScreenTable table = s.table;
  for (int i = index; i < s.lastIndex; ++i)
    table[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(i) + 1];
  // The vacated last slot keeps its old content; nothing reads it.
  const std::int32_t last = s.lastIndex - 1;
  const std::int32_t current = index == s.lastIndex ? index - 1 : index;
  plan.changes.push_back({kSysSetupName, ScreenSetupBytes(last, current, table)});

  std::vector<FileChange> changes;
  changes.reserve(plan.changes.size());
  for (const auto& c : plan.changes)
    changes.push_back(
        {c.name, c.data ? std::optional<std::span<const std::uint8_t>>(*c.data) : std::nullopt});
  try {
    folder.WriteTogether(changes, plan.moves, plan.patches);
  } catch (...) {
    // A change that fails once its intent is on disk is completed at the
    // next start; when the new SysSetup already stands, the table follows it.
    if (SysSetupHolds(folder, table, last)) {
      s.table = table;
      s.lastIndex = last;
      s.currentIndex = current;
    }
    throw;
  }
  s.table = table;
  s.lastIndex = last;
  s.currentIndex = current;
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
