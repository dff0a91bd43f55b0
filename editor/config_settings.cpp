/*
 * Reads Config.ini from the work folder: ReadIPDelay turns any exception from loading or reading
 * into the default, and ConfigIniRefusal reports why the file, when present, could not be opened.
 */
#include "editor/config_settings.h"

#include <unistd.h>

#include <exception>
#include <filesystem>

#include "editor/work_files.h"
#include "platform/ini_file.h"
#include "platform/io_error.h"
#include "platform/work_folder.h"

std::int32_t ReadIPDelay(const WorkFolder& folder) {
  int value = kIPDelayWhenMissing;
  try {
    value = IniFile::Load(folder, WorkFiles::kConfigIni).ReadInteger("Main", "iIPDelay", kIPDelayWhenMissing);
  } catch (const std::exception&) {
    // The old profile read fell back to its default without a word.
    value = kIPDelayWhenMissing;
  }
  return value == 0 ? 100 : value;
}

std::string ConfigIniRefusal(const WorkFolder& folder) {
  const auto path = folder.PathOf(WorkFiles::kConfigIni);
  std::error_code ec;
  // An absent file, or one whose existence cannot be checked, is not refused.
  if (!std::filesystem::exists(path, ec)) return {};
  try {
    ::close(OpenRegularForReading(path));
  } catch (const IoError& e) {
    return std::string(e.what()) + "; 程序按默认设置运行";
  }
  return {};
}
