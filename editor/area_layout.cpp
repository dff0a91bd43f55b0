/*
 * Derives a screen's area geometry from its main, clock, temperature and subtitle flags, decides
 * which add and delete items the screen tree popup offers, and carries out one such command.
 * RecordAfterAreaCommand builds the new record and FilesErasedByLayoutReset names the work files
 * it invalidates. RunAreaCommand moves those files aside, commits the record to the table and
 * SysSetup, and only then drops them. OfferedAreaItems uses a per-model rule for screens taller
 * than 32 pixels and a band-counting rule for 16 and 32 pixel screens.
 */
#include "editor/area_layout.h"

#include "editor/work_files.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

namespace fs = std::filesystem;

namespace {

bool HasTopBand(const TScreenRecord& r) {
  return r.HasClock() == 1 || (r.HasTemperature() == 1 && r.Model() >= 1 && r.Model() <= 4);
}

}  // namespace

std::int32_t DeriveMainHeight(const TScreenRecord& r) {
  if (r.HasMainArea() == 0) return 0;
  std::int32_t h = r.Height();
  // Example: Height 64 with a clock and a subtitle leaves 64 − 16 − 16 = 32.
  if (HasTopBand(r)) h -= 16;
  if (r.HasSubtitle() == 1) h -= 16;
  return h;
}

std::int32_t DeriveLayoutCode(const TScreenRecord& r) {
  const bool top = r.HasClock() == 1 || r.HasTemperature() == 1;
  const bool sub = r.HasSubtitle() == 1;
  if (top && sub) return 1;
  if (sub) return 2;
  if (top) return 3;
  return 0;
}

void ApplyAreaLayout(TScreenRecord& r) {
  r.SetMainHeight(DeriveMainHeight(r));
  r.SetMainWidth(r.Width());
  r.SetLayoutCode(DeriveLayoutCode(r));
}

std::vector<std::string> FilesErasedByLayoutReset(int index, int mode) {
  const int n = ScreenNumber(index);
  // The main area's two page files always go; every name is built from the screen number rather
  // than the zero-based index.
  std::vector<std::string> files{WorkFiles::PingLis(n), WorkFiles::PingImf(n)};
  if (mode == kResetDeleteSubtitle) {
    files.push_back(WorkFiles::TitleImf(n));
    files.push_back(WorkFiles::Numbered("Title", n, ".txt"));
  }
  return files;
}

void ResetAreaLayout(const WorkFolder& folder, int index, TScreenRecord& record, int mode) {
  // Erasure stops at the first file that throws, so earlier files in the list may already be gone
  // while the record is untouched.
  for (const auto& name : FilesErasedByLayoutReset(index, mode)) folder.Erase(name);
  ApplyAreaLayout(record);
}

namespace {

// Each area takes one 16-pixel band, and an add is offered only while a band is free; clock and
// temperature share the top band, so either can join the other without room. Example: Height 32
// with main and clock gives 2 bands, 2 used, so no AddSubtitle, yet AddTemperature on models 1 to
// 4.
AreaItems BandRule(const TScreenRecord& r) {
  AreaItems items{};
  const int model = r.Model();
  const bool hasTemperatureBand = model >= 1 && model <= 4;
  const bool main = r.HasMainArea() == 1, clock = r.HasClock() == 1, sub = r.HasSubtitle() == 1;
  const bool temperature = hasTemperatureBand && r.HasTemperature() == 1;
  const int bands = r.Height() / 16;
  const int used = (main ? 1 : 0) + ((clock || temperature) ? 1 : 0) + (sub ? 1 : 0);
  const bool room = used < bands;
  using C = AreaCommand;
  auto set = [&](C c) { items[static_cast<int>(c)] = true; };
  if (main) {
    // Deleting the main area is offered only when the model is 2 or lower.
    if (model <= 2) set(C::DelMain);
  } else if (room) {
    set(C::AddMain);
  }
  if (clock)
    set(C::DelClock);
  else if (room || temperature)
    set(C::AddClock);
  if (hasTemperatureBand) {
    if (temperature)
      set(C::DelTemperature);
    else if (room || clock)
      set(C::AddTemperature);
  }
  if (sub)
    set(C::DelSubtitle);
  else if (room)
    set(C::AddSubtitle);
  return items;
}

}  // namespace

AreaItems OfferedAreaItems(const TScreenRecord& r) {
  AreaItems items{};
  using C = AreaCommand;
  auto set = [&](C c) { items[static_cast<int>(c)] = true; };
  const int model = r.Model();
  const int h = r.Height();
  // A model 2 screen whose height is not a multiple of 32 gets no items, whatever its flags.
  if (model == 2 && h % 32 != 0) return items;
  if (h > 32) {
    // Models 1 to 4 toggle clock, temperature and subtitle freely and never get main-area items;
    // models other than 0 to 4 get nothing.
    if (model >= 1 && model <= 4) {
      set(r.HasClock() == 1 ? C::DelClock : C::AddClock);
      set(r.HasTemperature() == 1 ? C::DelTemperature : C::AddTemperature);
      set(r.HasSubtitle() == 1 ? C::DelSubtitle : C::AddSubtitle);
    } else if (model == 0) {
      // Model 0 reads the bands in use from MainHeight: full height means none, 32 less means
      // both, 16 less means the one whose flag is set; any other value offers nothing.
      const std::int32_t mh = r.MainHeight();
      if (mh == h) {
        set(C::AddClock);
        set(C::AddSubtitle);
      } else if (mh == h - 32) {
        set(C::DelClock);
        set(C::DelSubtitle);
      } else if (mh == h - 16 && r.HasClock() == 1) {
        set(C::DelClock);
        set(C::AddSubtitle);
      } else if (mh == h - 16 && r.HasSubtitle() == 1) {
        set(C::AddClock);
        set(C::DelSubtitle);
      }
    }
    return items;
  }
  if (h == 16 || h == 32) return BandRule(r);
  return items;
}

const AreaCommandInfo& InfoOf(AreaCommand command) {
  // Rows follow the AreaCommand order, since the command's value indexes them.
  static const AreaCommandInfo kInfo[kAreaCommandCount] = {
      {"N_Main", "添加主区", "你确定要添加主显示区域吗? ", NodeKind::MainArea, kResetKeepSubtitle},
      {"N_DelMain", "删除主区", "你确定要删除主显示区域吗? ", NodeKind::Screen, kResetKeepSubtitle},
      {"N_Time", "添加时钟", "你确定要添加时间显示区域吗? ", NodeKind::Clock, kResetKeepSubtitle},
      {"N_DelTime", "删除时钟", "你确定要删除时间显示区域吗? ", NodeKind::Screen, kResetKeepSubtitle},
      {"N_AddTemperature", "添加温度", "你确定要添加温度显示区域吗? ", NodeKind::Temperature,
       kResetKeepSubtitle},
      {"N_DelTemperature", "删除温度", "你确定要删除温度显示区域吗? ", NodeKind::Screen, kResetKeepSubtitle},
      {"N_Title", "添加字幕", "你确定要添加游走字幕显示区域吗? ", NodeKind::Subtitle, kResetKeepSubtitle},
      {"N_DelTitle", "删除字幕", "你确定要删除游走字幕显示区域吗? ", NodeKind::Screen, kResetDeleteSubtitle},
  };
  return kInfo[static_cast<int>(command)];
}

TScreenRecord RecordAfterAreaCommand(AreaCommand command, const TScreenRecord& record) {
  TScreenRecord r = record;
  switch (command) {
    case AreaCommand::AddMain: r.SetHasMainArea(1); break;
    case AreaCommand::DelMain: r.SetHasMainArea(0); break;
    case AreaCommand::AddClock: r.SetHasClock(1); break;
    case AreaCommand::DelClock: r.SetHasClock(0); break;
    case AreaCommand::AddTemperature: r.SetHasTemperature(1); break;
    case AreaCommand::DelTemperature: r.SetHasTemperature(0); break;
    case AreaCommand::AddSubtitle: r.SetHasSubtitle(1); break;
    case AreaCommand::DelSubtitle: r.SetHasSubtitle(0); break;
  }
  r.SetMainAreaSent(0);
  r.SetLockedPage(0);
  r.SetTimePage(0);
  ApplyAreaLayout(r);
  return r;
}

void RunAreaCommand(AreaCommand command, int index, const WorkFolder& folder, TScreenTable& table,
                    std::int32_t maxIndex, std::int32_t currentIndex, const FileRenamer& rename) {
  if (index < 0 || index > maxIndex || index >= kScreenSlots) {
    throw IoError("屏号超出范围: " + std::to_string(ScreenNumber(index)));
  }
  auto& slot = table[static_cast<std::size_t>(index)];
  const TScreenRecord before = slot;
  const TScreenRecord after = RecordAfterAreaCommand(command, before);

  SetAsideFiles aside(folder, rename);
  try {
    // A failure part way puts back the files already moved before rethrowing; the slot has not yet
    // changed.
    for (const auto& name : FilesErasedByLayoutReset(index, InfoOf(command).resetMode))
      aside.MoveAside(index, after, name);
  } catch (...) {
    aside.PutBack();
    throw;
  }
  slot = after;
  try {
    SaveScreenSetup(folder, maxIndex, currentIndex, table);
  } catch (...) {
    // A save that throws while SysSetup nevertheless holds the new table counts as committed: the
    // new record stays, the moved files are dropped, and the error still propagates.
    if (SysSetupHolds(folder, table, maxIndex)) {
      aside.Drop();
    } else {
      slot = before;
      aside.PutBack();
    }
    throw;
  }
  aside.Drop();
}
