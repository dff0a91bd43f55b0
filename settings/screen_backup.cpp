#include "settings/screen_backup.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "editor/screen_table.h"
#include "editor/set_aside.h"
#include "editor/work_files.h"
#include "platform/io_error.h"

namespace fs = std::filesystem;

namespace {

// The names as these commands spell them in their messages.
std::string SetPingName(int n) {
  return "SetPing" + std::to_string(n);
}
const std::string kQuotedSysSetup = std::string("\"") + kSysSetupName + "\"";

void Tell(Prompter& prompter, const std::string& text) {
  prompter.Warn(kBackupTitle, text);
}

// The message for imported files that could not be written: the file the
// error names.
std::string FailedImportText(const IoError& e, int lastIndex, const std::string& sysSetupFailed) {
  const std::string file = fs::path(e.Path()).filename().string();
  for (int n = 1; n <= lastIndex + 1; ++n)
    if (SameNameNoCase(file, WorkFiles::SetPIng(n))) return "导入文件" + SetPingName(n) + "失败！";
  return sysSetupFailed;
}

// Read a file when it is there and readable; a missing or unreadable one
// both count as a failed copy.
std::optional<Bytes> ReadOrNothing(const WorkFolder& folder, std::string_view name) {
  try {
    return folder.ReadIfExists(name);
  } catch (const IoError&) {
    return std::nullopt;
  }
}

bool WriteOrFail(const WorkFolder& folder, std::string_view name, const Bytes& data) {
  try {
    folder.WriteWhole(name, data);
    return true;
  } catch (const IoError&) {
    return false;
  }
}

bool IsProgramFolder(const fs::path& chosen, const WorkFolder& program) {
  std::error_code ec;
  return fs::equivalent(chosen, program.Dir(), ec);
}

}  // namespace

std::string BackupStartFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

bool BackupScreenParams(const WorkFolder& program, std::int32_t lastScreenIndex, Prompter& prompter) {
  const std::string chosen = prompter.ChooseFolder("备份屏参", BackupStartFolder());
  if (chosen.empty()) return false;
  const fs::path dir(chosen);
  if (IsProgramFolder(dir, program)) {
    Tell(prompter, kBackupIsProgramFolder);
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
      Tell(prompter, "不能创建目录！ " + chosen + " 目录,备份失败！");
      return false;
    }
  }
  const WorkFolder backup(dir);
  const auto setup = ReadOrNothing(program, kSysSetupName);
  if (!setup || !WriteOrFail(backup, kSysSetupName, *setup)) {
    Tell(prompter, "备份文件" + kQuotedSysSetup + "失败！");
    return false;
  }
  for (int n = 1; n <= lastScreenIndex + 1; ++n) {
    const auto params = ReadOrNothing(program, WorkFiles::SetPIng(n));
    if (!params || !WriteOrFail(backup, SetPingName(n), *params)) {
      Tell(prompter, "备份文件" + SetPingName(n) + "失败！");
      return false;
    }
  }
  Tell(prompter, kBackupDone);
  return true;
}

ImportOutcome ImportScreenParams(const WorkFolder& program, Prompter& prompter) {
  const std::string chosen = prompter.ChooseFolder("导入屏参", BackupStartFolder());
  if (chosen.empty()) return ImportOutcome::Cancelled;
  const fs::path dir(chosen);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    Tell(prompter, "目录！ " + chosen + " 不存在,导入失败！");
    return ImportOutcome::Failed;
  }
  if (IsProgramFolder(dir, program)) {
    Tell(prompter, kImportIsProgramFolder);
    return ImportOutcome::Failed;
  }
  const WorkFolder backup(dir);
  const std::string sysSetupFailed = "导入文件" + kQuotedSysSetup + "失败！";

  // The whole backup is read and checked first: a SysSetup the program would
  // refuse at its next start, or a missing SetPing, must not replace the
  // working configuration half-way.
  const auto setup = ReadOrNothing(backup, kSysSetupName);
  if (!setup) {
    Tell(prompter, sysSetupFailed);
    return ImportOutcome::Failed;
  }
  std::int32_t lastIndex = 0;
  try {
    lastIndex = CheckScreenSetup(*setup, backup.PathOf(kSysSetupName).string());
  } catch (const IoError&) {
    Tell(prompter, sysSetupFailed);
    return ImportOutcome::Failed;
  }
  std::vector<Bytes> params;
  for (int n = 1; n <= lastIndex + 1; ++n) {
    auto p = ReadOrNothing(backup, SetPingName(n));
    if (!p) {
      Tell(prompter, "导入文件" + SetPingName(n) + "失败！");
      return ImportOutcome::Failed;
    }
    params.push_back(std::move(*p));
  }

  // The area files were made for the old screens: they step aside first and
  // go once the new SysSetup is in place. One that cannot go (IoError) ends
  // the import before anything was replaced, and before the restart.
  SetAsideFiles aside(program);
  try {
    for (int n = 1; n <= lastIndex + 1; ++n) {
      TScreenRecord imported;
      std::copy_n(
          setup->begin() + static_cast<std::ptrdiff_t>(kSysSetupHeaderSize +
                                                       static_cast<std::size_t>(n - 1) * kScreenRecordSize),
          kScreenRecordSize, imported.bytes.begin());
      for (const std::string& f :
           {WorkFiles::PingLis(n), WorkFiles::PingImf(n), WorkFiles::TitleImf(n), WorkFiles::TitleTxt(n)})
        aside.MoveAside(n - 1, imported, f);
    }
  } catch (...) {
    aside.PutBack();
    throw;
  }
  // SysSetup and the parameter files are one change: a kill leaves the old
  // set or the new one, never new screens with old parameters.
  std::vector<FileChange> files{{kSysSetupName, std::span<const std::uint8_t>(*setup)}};
  for (int n = 1; n <= lastIndex + 1; ++n)
    files.push_back(
        {WorkFiles::SetPIng(n), std::span<const std::uint8_t>(params[static_cast<std::size_t>(n - 1)])});
  try {
    program.WriteTogether(files);
  } catch (const IoError& e) {
    // Almost always nothing was replaced and the area files come back. When
    // the new SysSetup is already in (a later rename failed; the next start
    // completes the rest), they belong to the old screens and go.
    if (program.ReadIfExists(kSysSetupName) == *setup)
      aside.Drop();
    else
      aside.PutBack();
    Tell(prompter, FailedImportText(e, lastIndex, sysSetupFailed));
    return ImportOutcome::Failed;
  }
  aside.Drop();
  Tell(prompter, kImportDone);
  return ImportOutcome::Imported;
}
