// SetLight<N>.ini, the brightness settings of a screen: the reader (the
// first byte picks the screen, so the section), every value it gives within
// what the dialog and the command take, a write back that reads the same and
// keeps the file's other sections, and the command built of what was read.
#include <string>

#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/ini_file.h"
#include "platform/io_error.h"
#include "settings/brightness.h"

namespace {

bool InRange(const LightTime& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59;
}
bool InRange(int level) {
  return level >= 0 && level <= kLightLevelMax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes in(data, size);
  const int screenIndex = in.Byte() % 4;
  const auto file = in.Rest();
  const std::string name = WorkFiles::SetLight(screenIndex + 1);
  PutFuzzFile(name, file);

  LightSettings settings;
  try {
    settings = ReadLightSettings(FuzzFolder(), screenIndex);
  } catch (const IoError&) {
    return 0;  // refused as unreadable: the dialog keeps its defaults
  }
  const int mode = static_cast<int>(settings.mode);
  FUZZ_CHECK(mode >= 0 && mode <= 2);
  FUZZ_CHECK(InRange(settings.level));
  for (const LightGroup& g : settings.groups) FUZZ_CHECK(InRange(g.time) && InRange(g.level));
  FUZZ_CHECK(ParseLightTime(LightTimeText(settings.groups[0].time)) == settings.groups[0].time);

  // Written back, the section reads as it was read and the other sections
  // keep every value.
  const IniFile before = IniFile::FromText(TextOf(file));
  WriteLightSettings(FuzzFolder(), screenIndex, settings);
  FUZZ_CHECK(ReadLightSettings(FuzzFolder(), screenIndex) == settings);
  const IniFile after = IniFile::Load(FuzzFolder(), name);
  const std::string section = std::to_string(screenIndex);
  int visited = 0;
  for (const auto& other : before.Sections()) {
    if (other == section) continue;
    for (const auto& [key, value] : before.Entries(other)) {
      FUZZ_CHECK(after.Read(other, key) == before.Read(other, key));
      if (++visited > 200) break;
    }
    if (visited > 200) break;
  }

  for (LightMode m : {LightMode::Manual, LightMode::Timed, LightMode::Automatic})
    FUZZ_CHECK(!BrightnessCommand(screenIndex, m, settings).empty());
  for (int changed = 0; changed < 3; ++changed) {
    auto groups = settings.groups;
    (void)KeepScheduleInOrder(groups, changed);
    for (const LightGroup& g : groups) FUZZ_CHECK(InRange(g.time));
  }
  return 0;
}
