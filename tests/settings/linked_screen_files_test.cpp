// A removal of a screen with some of the screens' files kept elsewhere
// through symbolic links: every file moves with its screen by one rule, a
// link as the link, so each screen keeps its own files, and what the move
// changes (an address byte, the brightness section) reaches the file of the
// screen it belongs to. The same removal in a folder without links gives
// every work file the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "settings/brightness.h"
#include "settings/screen_list.h"
#include "support/folder_listing.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// Every per-screen file, '#' standing for the number; the binary ones begin
// with the screen's address.
const std::vector<std::string> kScreenFiles{
    "SetPIng#",  "Ping#.imf",     "ping#.lis",      "Title#.imf", "Title#.Txt",    "SetTime#", "Temperature#",
    "SignTime#", "SendSignTime#", "TimeONOFF#.tme", "TimeONOFF#", "SetLight#.ini", "SetON#",   "SetOFF#"};

std::string Named(const std::string& pattern, int n) {
  std::string name = pattern;
  name.replace(name.find('#'), 1, std::to_string(n));
  return name;
}

bool Addressed(const std::string& pattern) {
  return !pattern.ends_with(".lis") && !pattern.ends_with(".Txt") && !pattern.ends_with(".tme") &&
         !pattern.ends_with(".ini") && !pattern.starts_with("SetO");
}

// Screen n's brightness: level n + 2, and a line of its own the move keeps.
int LevelOf(int n) {
  return n + 2;
}

void MakeScreens(const WorkFolder& folder, int count) {
  TScreenTable table{};
  for (int i = 0; i < count; ++i) {
    TScreenRecord& r = table[static_cast<std::size_t>(i)];
    r = DefaultScreenRecord();
    r.SetName("S" + std::to_string(i + 1));
    r.SetWidth(64 + 32 * i);
  }
  SaveScreenSetup(folder, count - 1, 0, table);
  for (int n = 1; n <= count; ++n) {
    const auto b = static_cast<std::uint8_t>(n);
    for (const std::string& pattern : kScreenFiles) {
      const std::string name = Named(pattern, n);
      if (pattern == "SetLight#.ini") {
        folder.WriteWhole(name, "; screen " + std::to_string(n) + "\r\n");
        LightSettings light;
        light.level = LevelOf(n);
        WriteLightSettings(folder, n - 1, light);
      } else if (Addressed(pattern)) {
        folder.WriteWhole(name, Bytes{b, static_cast<std::uint8_t>(name.size()), b});
      } else {
        folder.WriteWhole(name, name + " of screen " + std::to_string(n));
      }
    }
  }
}

void Remove(const WorkFolder& folder, int index) {
  TScreenTable table{};
  std::int32_t last = 0, current = 0;
  LoadScreenSetup(folder, last, current, table);
  RemoveScreen({table, last, current}, folder, index);
}

struct LinkedRemoval {
  const char* what;
  int count;
  int removedIndex;
  std::vector<std::string> linked;  // the work files kept outside
  bool absolute = false;            // links by absolute path, else relative
};

std::ostream& operator<<(std::ostream& os, const LinkedRemoval& r) {
  return os << r.what;
}

class LinkedScreenFilesTest : public ::testing::TestWithParam<LinkedRemoval> {};

TEST_P(LinkedScreenFilesTest, EveryFileMovesWithItsScreenAndALinkTakesItsScreensChange) {
  const LinkedRemoval& r = GetParam();
  TempDir plainRun, linkedRun;
  const fs::path plain = plainRun.Path() / "plain", linked = linkedRun.Path() / "prog",
                 outside = linkedRun.Path() / "outside";
  for (const fs::path& dir : {plain, linked, outside}) fs::create_directories(dir);
  MakeScreens(WorkFolder(plain), r.count);
  MakeScreens(WorkFolder(linked), r.count);
  std::map<std::string, std::string> texts;
  std::map<std::string, Bytes> outsideBefore;
  for (const std::string& name : r.linked) {
    const fs::path file = outside / ("kept-" + name);
    fs::rename(linked / name, file);
    texts[name] = r.absolute ? file.string() : "../outside/kept-" + name;
    fs::create_symlink(texts[name], linked / name);
    outsideBefore[name] = ReadFileAt(file);
  }

  Remove(WorkFolder(plain), r.removedIndex);
  Remove(WorkFolder(linked), r.removedIndex);

  EXPECT_EQ(WorkFileContents(linked), WorkFileContents(plain));
  // Each link is where its screen went, with its text; the removed screen's
  // links are gone and their files hold what they held.
  const int removed = ScreenNumber(r.removedIndex);
  std::map<std::string, std::string> expected;
  for (const std::string& pattern : kScreenFiles)
    for (int n = 1; n <= r.count; ++n)
      if (n != removed && texts.contains(Named(pattern, n)))
        expected[Named(pattern, n < removed ? n : n - 1)] = texts.at(Named(pattern, n));
  const auto removedFilesKept = [&] {
    for (const std::string& pattern : kScreenFiles) {
      const std::string name = Named(pattern, removed);
      if (texts.contains(name)) {
        EXPECT_EQ(ReadFileAt(outside / ("kept-" + name)), outsideBefore.at(name)) << name;
      }
    }
  };
  EXPECT_EQ(LinksIn(linked), expected);
  removedFilesKept();
  // Every screen reads its own brightness under its new index.
  const WorkFolder folder(linked);
  for (int i = 0; i < r.count - 1; ++i) {
    const int was = i + 1 < removed ? i + 1 : i + 2;
    EXPECT_EQ(ReadLightSettings(folder, i).level, LevelOf(was)) << "index " << i;
  }
  EXPECT_EQ(HiddenIn(linked), std::vector<std::string>{});
  EXPECT_EQ(HiddenIn(outside), std::vector<std::string>{});

  // The brightness dialog's saves after the removal go to each screen's own
  // file, through its link where it has one.
  for (const fs::path& dir : {plain, linked}) {
    for (int i = 0; i < r.count - 1; ++i) {
      LightSettings light;
      light.level = 12 - i;
      WriteLightSettings(WorkFolder(dir), i, light);
    }
  }
  EXPECT_EQ(WorkFileContents(linked), WorkFileContents(plain));
  EXPECT_EQ(LinksIn(linked), expected);
  removedFilesKept();
}

std::vector<std::string> AllOf(int n) {
  std::vector<std::string> names;
  for (const std::string& pattern : kScreenFiles) names.push_back(Named(pattern, n));
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    WhichFilesAreLinks, LinkedScreenFilesTest,
    ::testing::Values(
        LinkedRemoval{"SecondOfThreeItsLightLinked", 3, 1, {"SetLight2.ini"}},
        LinkedRemoval{"SecondOfThreeTheNextLightLinked", 3, 1, {"SetLight3.ini"}},
        LinkedRemoval{"SecondOfThreeBothLightsLinked", 3, 1, {"SetLight2.ini", "SetLight3.ini"}},
        LinkedRemoval{"FirstOfThreeLaterLightsLinked", 3, 0, {"SetLight2.ini", "SetLight3.ini"}},
        LinkedRemoval{
            "FirstOfThreeEveryLightLinked", 3, 0, {"SetLight1.ini", "SetLight2.ini", "SetLight3.ini"}},
        LinkedRemoval{"FirstOfThreeAbsoluteLinks", 3, 0, {"SetLight1.ini", "SetLight3.ini"}, true},
        LinkedRemoval{"LastOfThreeItsLightLinked", 3, 2, {"SetLight3.ini", "SetLight2.ini"}},
        LinkedRemoval{"SecondOfFourEveryFileOfTheNextLinked", 4, 1, AllOf(3)},
        LinkedRemoval{"FirstOfThreeEveryFileOfTheRemovedLinked", 3, 0, AllOf(1)}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
