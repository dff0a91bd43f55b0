// INI files (Config.ini and the other profiles): the profile reader, the
// promise that an unchanged profile gives back its bytes, a write read back,
// and the Config.ini settings read at start (the send delay, the password).
#include <string>

#include "editor/config_settings.h"
#include "editor/work_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/ini_file.h"
#include "settings/password.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = TextOf({data, size});
  IniFile ini = IniFile::FromText(text);
  FUZZ_CHECK(ini.Text() == text);

  // Every section and key the file names reads back as something.
  int visited = 0;
  for (const auto& section : ini.Sections()) {
    FUZZ_CHECK(ini.HasSection(section));
    for (const auto& [key, value] : ini.Entries(section)) {
      FUZZ_CHECK(ini.Read(section, key).has_value());
      (void)ini.ReadInteger(section, key, -1);
      if (++visited > 200) break;
    }
    if (visited > 200) break;
  }

  // A value written is what is read, before and after the text round trip.
  ini.WriteInteger("Main", "iIPDelay", 77);
  ini.WriteString("Fuzz", "Key", "v=1");
  FUZZ_CHECK(ini.ReadInteger("Main", "iIPDelay", 0) == 77);
  FUZZ_CHECK(ini.ReadString("Fuzz", "Key", "") == "v=1");
  const IniFile again = IniFile::FromText(ini.Text());
  FUZZ_CHECK(again.ReadInteger("Main", "iIPDelay", 0) == 77);
  FUZZ_CHECK(again.ReadString("Fuzz", "Key", "") == "v=1");

  // Config.ini as the programs read it at start and at the password box.
  PutFuzzFile(WorkFiles::kConfigIni, {data, size});
  (void)ReadIPDelay(FuzzFolder());
  (void)CheckPassword(FuzzFolder(), "168");
  return 0;
}
