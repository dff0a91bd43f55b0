// Work files a user keeps elsewhere through symbolic links, in the saves that
// change several files at once: each save leaves every work file with the
// bytes it leaves in a folder without links, each link stays a link (a moved
// one under its new name), the files they point to take the bytes, and no
// hidden file is left on either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/main_file_list.h"
#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "settings/screen_backup.h"
#include "settings/screen_list.h"
#include "settings/screen_params.h"
#include "support/folder_listing.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

struct LinkedSave {
  const char* what;
  std::function<void(const WorkFolder&)> before;
  std::function<void(const WorkFolder&, ScriptedPrompter&)> save;
  std::vector<std::string> linked;
  // Each link after the save, with the name whose link it was before.
  std::map<std::string, std::string> linksAfter;
};

std::ostream& operator<<(std::ostream& os, const LinkedSave& s) {
  return os << s.what;
}

TScreenTable Screens(int count) {
  TScreenTable table{};
  for (int i = 0; i < count; ++i) {
    TScreenRecord& r = table[static_cast<std::size_t>(i)];
    r = DefaultScreenRecord();
    r.SetName("S" + std::to_string(i + 1));
    r.SetWidth(64 + 32 * i);
  }
  return table;
}

void ScreensWithPages(const WorkFolder& folder, int count) {
  SaveScreenSetup(folder, count - 1, 0, Screens(count));
  for (int n = 1; n <= count; ++n) {
    const auto b = static_cast<std::uint8_t>(n);
    folder.WriteWhole(WorkFiles::SetPIng(n), Bytes{b, 0xC1, b});
    folder.WriteWhole(WorkFiles::PingImf(n), Bytes{b, 0xEE, b, b});
    folder.WriteWhole(WorkFiles::PingLis(n), "list of " + std::to_string(n));
  }
}

// The backup an import reads, beside the program folder.
fs::path BackupOf(const WorkFolder& folder) {
  return folder.Dir().parent_path() / (folder.Dir().filename().string() + "-backup");
}

const std::vector<LinkedSave>& Saves() {
  static const std::vector<LinkedSave> saves{
      {"MainAreaSave",
       [](const WorkFolder& f) { ScreensWithPages(f, 1); },
       [](const WorkFolder& f, ScriptedPrompter&) {
         const Bytes pages{1, 0xD1, 0, 1, 9, 9, 9};
         SaveMainAreaFiles(f, 1, MainFileList::FromLis("C:\\a.rtf\r\n\tPage1\r\n"), &pages);
       },
       {"Ping1.imf", "ping1.lis"},
       {{"Ping1.imf", "Ping1.imf"}, {"ping1.lis", "ping1.lis"}}},
      {"Removal",
       [](const WorkFolder& f) { ScreensWithPages(f, 3); },
       [](const WorkFolder& f, ScriptedPrompter&) {
         TScreenTable table{};
         std::int32_t last = 0, current = 0;
         LoadScreenSetup(f, last, current, table);
         RemoveScreen({table, last, current}, f, 0);
       },
       {"SysSetup", "Ping3.imf", "SetPIng2"},
       {{"SysSetup", "SysSetup"}, {"Ping2.imf", "Ping3.imf"}, {"SetPIng1", "SetPIng2"}}},
      {"Import",
       [](const WorkFolder& f) {
         ScreensWithPages(f, 2);
         const WorkFolder backup(BackupOf(f));
         fs::create_directories(backup.Dir());
         SaveScreenSetup(backup, 0, 0, Screens(1));
         backup.WriteWhole("SetPing1", Bytes{1, 0xC1, 0x22});
       },
       [](const WorkFolder& f, ScriptedPrompter& prompter) {
         prompter.ChooseFile(BackupOf(f).string());
         ASSERT_EQ(ImportScreenParams(f, prompter), ImportOutcome::Imported);
       },
       {"SysSetup", "SetPIng1", "Ping1.imf"},
       {{"SysSetup", "SysSetup"}, {"SetPIng1", "SetPIng1"}}},
  };
  return saves;
}

class LinkedWorkFilesTest : public ::testing::TestWithParam<LinkedSave> {};

TEST_P(LinkedWorkFilesTest, ASaveOfSeveralFilesKeepsTheLinksAndWritesTheirFiles) {
  const LinkedSave& s = GetParam();
  TempDir plainRun, linkedRun;
  const fs::path plain = plainRun.Path() / "plain", linked = linkedRun.Path() / "prog",
                 outside = linkedRun.Path() / "outside";
  fs::create_directories(plain);
  fs::create_directories(linked);
  fs::create_directories(outside);
  s.before(WorkFolder(plain));
  s.before(WorkFolder(linked));
  // Relative links, as a user may make them, to files beside the folder.
  std::map<std::string, std::string> texts;
  for (const auto& name : s.linked) {
    fs::rename(linked / name, outside / ("kept-" + name));
    texts[name] = "../outside/kept-" + name;
    fs::create_symlink(texts[name], linked / name);
  }
  std::map<std::string, Bytes> outsideBefore;
  for (const auto& e : fs::directory_iterator(outside))
    outsideBefore[e.path().filename().string()] = ReadFileAt(e.path());

  ScriptedPrompter plainPrompter, linkedPrompter;
  s.save(WorkFolder(plain), plainPrompter);
  s.save(WorkFolder(linked), linkedPrompter);

  EXPECT_EQ(WorkFileContents(linked), WorkFileContents(plain));
  std::map<std::string, std::string> links;
  for (const auto& e : fs::directory_iterator(linked))
    if (fs::is_symlink(fs::symlink_status(e.path())))
      links[e.path().filename().string()] = fs::read_symlink(e.path());
  std::map<std::string, std::string> expected;
  for (const auto& [after, was] : s.linksAfter) expected[after] = texts.at(was);
  EXPECT_EQ(links, expected);
  // A link the save erased leaves the file it pointed to as it was.
  for (const auto& name : s.linked) {
    const bool kept = std::any_of(s.linksAfter.begin(), s.linksAfter.end(),
                                  [&](const auto& l) { return l.second == name; });
    if (!kept) {
      EXPECT_EQ(ReadFileAt(outside / ("kept-" + name)), outsideBefore.at("kept-" + name)) << name;
    }
  }
  EXPECT_EQ(HiddenIn(linked), std::vector<std::string>{});
  EXPECT_EQ(HiddenIn(outside), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EverySave, LinkedWorkFilesTest, ::testing::ValuesIn(Saves()),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
