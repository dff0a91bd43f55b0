/*
 * Tests that derive a screen's main height and layout code from its area flags, that list the add
 * and delete commands offered for each model and height, and that run those commands against a
 * temporary program folder. Screen sets the flags from letters and then calls ApplyAreaLayout, so
 * every expectation is on derived values. The folder tests seed SysSetup with two screens and a
 * set of per-screen files, run a command on screen index 1, and check which files are erased and
 * what SysSetup holds. They also check that a failure partway leaves both the table and the files
 * as they were.
 */
#include "editor/area_layout.h"

#include <gtest/gtest.h>

#include <set>

#include "editor/work_files.h"
#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace {

// Each letter of areas turns on one flag: M main area, C clock, T temperature, S subtitle. Other
// letters are ignored, and an empty string leaves all four off. ApplyAreaLayout runs last, so
// MainHeight and LayoutCode come from these flags rather than from the defaults.
TScreenRecord Screen(int model, int width, int height, const std::string& areas) {
  TScreenRecord r = DefaultScreenRecord();
  r.SetModel(static_cast<std::uint8_t>(model));
  r.SetWidth(width);
  r.SetHeight(height);
  r.SetHasMainArea(areas.find('M') != std::string::npos);
  r.SetHasClock(areas.find('C') != std::string::npos);
  r.SetHasTemperature(areas.find('T') != std::string::npos);
  r.SetHasSubtitle(areas.find('S') != std::string::npos);
  ApplyAreaLayout(r);
  return r;
}

// Maps the offered-items array to the captions of the commands it marks, so rows can give captions
// as a set in any order. An empty set means no command is offered.
std::set<std::string> Offered(const TScreenRecord& r) {
  std::set<std::string> out;
  const AreaItems items = OfferedAreaItems(r);
  for (int i = 0; i < kAreaCommandCount; ++i) {
    if (items[static_cast<std::size_t>(i)]) out.insert(InfoOf(static_cast<AreaCommand>(i)).caption);
  }
  return out;
}

// Each row gives model, height and flags, then the expected main height and layout code. For
// example, model 1 at height 128 with MC gives 112, and adding S gives 96. Model 0 with MT keeps
// the full 128. Width is 256 in every row, and MainWidth must come out as that full width.
TEST(AreaLayout, MainHeightAndLayoutCodeFollowTheFlags) {
  struct Row {
    int model, height;
    const char* areas;
    int mainHeight, layout;
  } rows[] = {
      {1, 128, "M", 128, 0},  {1, 128, "MC", 112, 3},  {1, 128, "MCS", 96, 1}, {1, 128, "MS", 112, 2},
      {1, 128, "MT", 112, 3}, {1, 128, "MCT", 112, 3}, {0, 128, "MT", 128, 3}, {0, 128, "MC", 112, 3},
      {2, 128, "CTS", 0, 1},  {4, 64, "", 0, 0},       {0, 32, "MTS", 16, 1},
  };
  for (const auto& row : rows) {
    const TScreenRecord r = Screen(row.model, 256, row.height, row.areas);
    EXPECT_EQ(r.MainHeight(), row.mainHeight) << row.model << " " << row.areas;
    EXPECT_EQ(r.LayoutCode(), row.layout) << row.model << " " << row.areas;
    EXPECT_EQ(r.MainWidth(), 256);
  }
}

// Each row holds one height, the models that share an answer, the flags and the exact caption set
// expected. The loop expands a row once per model, so {32, {1, 2}, ...} checks two screens.
TEST(AreaLayout, OfferedItemsFollowTheBandTable) {
  struct Row {
    int height;
    std::vector<int> models;
    const char* areas;
    std::set<std::string> items;
  } rows[] = {
      {16, {0}, "M", {"删除主区"}},
      {16, {0}, "", {"添加主区", "添加时钟", "添加字幕"}},
      {16, {0}, "C", {"删除时钟"}},
      {16, {0}, "S", {"删除字幕"}},
      {16, {1}, "M", {"删除主区"}},
      {16, {1}, "", {"添加主区", "添加时钟", "添加温度", "添加字幕"}},
      {16, {1}, "C", {"删除时钟", "添加温度"}},
      {16, {1}, "T", {"添加时钟", "删除温度"}},
      {16, {1}, "CT", {"删除时钟", "删除温度"}},
      {16, {1}, "S", {"删除字幕"}},
      {16, {2, 3, 4}, "M", {}},
      {32, {0}, "M", {"删除主区", "添加时钟", "添加字幕"}},
      {32, {0}, "MS", {"删除主区", "删除字幕"}},
      {32, {0}, "MC", {"删除主区", "删除时钟"}},
      {32, {0}, "", {"添加主区", "添加时钟", "添加字幕"}},
      {32, {0}, "S", {"添加主区", "添加时钟", "删除字幕"}},
      {32, {0}, "C", {"添加主区", "删除时钟", "添加字幕"}},
      {32, {0}, "CS", {"删除时钟", "删除字幕"}},
      {32, {1, 2}, "M", {"删除主区", "添加时钟", "添加温度", "添加字幕"}},
      {32, {1, 2}, "MS", {"删除主区", "删除字幕"}},
      {32, {1, 2}, "MT", {"删除主区", "添加时钟", "删除温度"}},
      {32, {1, 2}, "MC", {"删除主区", "删除时钟", "添加温度"}},
      {32, {1, 2}, "MCT", {"删除主区", "删除时钟", "删除温度"}},
      {32, {1, 2}, "", {"添加主区", "添加时钟", "添加温度", "添加字幕"}},
      {32, {1, 2}, "S", {"添加主区", "添加时钟", "添加温度", "删除字幕"}},
      {32, {1, 2}, "T", {"添加主区", "添加时钟", "删除温度", "添加字幕"}},
      {32, {1, 2}, "TS", {"添加时钟", "删除温度", "删除字幕"}},
      {32, {1, 2}, "C", {"添加主区", "删除时钟", "添加温度", "添加字幕"}},
      {32, {1, 2}, "CS", {"删除时钟", "添加温度", "删除字幕"}},
      {32, {1, 2}, "CT", {"添加主区", "删除时钟", "删除温度", "添加字幕"}},
      {32, {1, 2}, "CTS", {"删除时钟", "删除温度", "删除字幕"}},
      {32, {3, 4}, "M", {"添加时钟", "添加温度", "添加字幕"}},
      {32, {3, 4}, "MS", {"删除字幕"}},
      {32, {3, 4}, "MT", {"添加时钟", "删除温度"}},
      {32, {3, 4}, "MC", {"删除时钟", "添加温度"}},
      {32, {3, 4}, "MCT", {"删除时钟", "删除温度"}},
      // Taller screens: models 1 to 4 by the flags, model 0 by MainHeight.
      {128, {1, 3}, "MC", {"删除时钟", "添加温度", "添加字幕"}},
      {128, {0}, "M", {"添加时钟", "添加字幕"}},
      {128, {0}, "MCS", {"删除时钟", "删除字幕"}},
      {128, {0}, "MC", {"删除时钟", "添加字幕"}},
      {128, {0}, "MS", {"添加时钟", "删除字幕"}},
      {48, {2}, "M", {}},
  };
  for (const auto& row : rows) {
    for (int model : row.models) {
      EXPECT_EQ(Offered(Screen(model, 256, row.height, row.areas)), row.items)
          << "height " << row.height << " model " << model << " areas " << row.areas;
    }
  }
}

// Setting MainHeight after Screen skips the derivation. 80 is none of the heights the rows above
// produce for model 0, and the result must be an empty set, not a default offer.
TEST(AreaLayout, ModelZeroWithAnUnexpectedMainHeightOffersNothing) {
  TScreenRecord r = Screen(0, 256, 128, "M");
  r.SetMainHeight(80);
  EXPECT_TRUE(Offered(r).empty());
}

// The record is run through every command index from 0 to kAreaCommandCount - 1, and each result
// must clear all three fields. DelMain must also take the main height to 0.
TEST(AreaLayout, EveryCommandForgetsSentMarkLockedAndTimePage) {
  TScreenRecord r = Screen(1, 256, 128, "M");
  r.SetMainAreaSent(1);
  r.SetLockedPage(3);
  r.SetTimePage(2);
  for (int c = 0; c < kAreaCommandCount; ++c) {
    const TScreenRecord after = RecordAfterAreaCommand(static_cast<AreaCommand>(c), r);
    EXPECT_EQ(after.MainAreaSent(), 0);
    EXPECT_EQ(after.LockedPage(), 0);
    EXPECT_EQ(after.TimePage(), 0);
  }
  EXPECT_EQ(RecordAfterAreaCommand(AreaCommand::DelMain, r).MainHeight(), 0);
}

// SetUp saves a two-screen table in which index 1 is model 2. It creates every file name a command
// might touch, so each test can tell erased files from kept ones. Names ending in 2 belong to
// screen index 1 and Ping1.imf to index 0; the list file is seeded in two casings.
class AreaCommandTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    TempProgramFolderTest::SetUp();
    table_ = {};
    table_[0] = Screen(1, 256, 128, "M");
    table_[1] = Screen(2, 256, 128, "M");
    SaveScreenSetup(folder_, 1, 1, table_);
    for (const char* f : {"Ping2.imf", "ping2.lis", "PING2.LIS", "Title2.imf", "Title2.Txt", "Ping1.imf",
                          "SetTime2", "Temperature2"}) {
      WriteFile(f, std::string("data"));
    }
  }
  TScreenTable table_;
};

// RunAreaCommand updates table_[1] in place. Adding the clock takes the main height from 128 to
// 112 with layout 3, the same as the MC row of the first table.
TEST_F(AreaCommandTest, AddClockErasesTheMainAreaFilesOfThatScreenAndRewritesSysSetup) {
  RunAreaCommand(AreaCommand::AddClock, 1, folder_, table_, 1, 1);
  EXPECT_EQ(table_[1].HasClock(), 1);
  EXPECT_EQ(table_[1].MainHeight(), 112);
  EXPECT_EQ(table_[1].LayoutCode(), 3);
  // Every spelling of the main-area files goes; nothing else does.
  for (const char* gone : {"Ping2.imf", "ping2.lis", "PING2.LIS"}) EXPECT_FALSE(FileExists(gone)) << gone;
  for (const char* kept : {"Title2.imf", "Title2.Txt", "Ping1.imf", "SetTime2", "Temperature2"}) {
    EXPECT_TRUE(FileExists(kept)) << kept;
  }
  // SysSetup holds 4 leading bytes and then one 388-byte record per screen, so the second screen's
  // HasClock byte sits at 4 + 388 plus that field's offset.
  const Bytes sys = ReadFile("SysSetup");
  ASSERT_EQ(sys.size(), 4u + 2 * 388);
  EXPECT_EQ(sys[4 + 388 + ScreenField::HasClock], 1);
  // No leftovers of the erase.
  int entries = 0;
  // Every directory entry whose name starts with '~' is counted, and a successful command must
  // leave none.
  for (const auto& e : std::filesystem::directory_iterator(Dir()))
    entries += e.path().filename().string()[0] == '~';
  EXPECT_EQ(entries, 0);
}

TEST_F(AreaCommandTest, DeleteSubtitleAlsoErasesTheSubtitleFiles) {
  table_[1] = Screen(2, 256, 128, "MS");
  RunAreaCommand(AreaCommand::DelSubtitle, 1, folder_, table_, 1, 1);
  for (const char* gone : {"Ping2.imf", "ping2.lis", "Title2.imf", "Title2.Txt"}) {
    EXPECT_FALSE(FileExists(gone)) << gone;
  }
  // The names come in a fixed casing and order. Screen index 1 with kResetDeleteSubtitle gives the
  // two main-area names and the two Title names; index 0 with kResetKeepSubtitle gives only its
  // two main-area names.
  EXPECT_EQ(FilesErasedByLayoutReset(1, kResetDeleteSubtitle),
            (std::vector<std::string>{"ping2.lis", "Ping2.imf", "Title2.imf", "Title2.txt"}));
  EXPECT_EQ(FilesErasedByLayoutReset(0, kResetKeepSubtitle),
            (std::vector<std::string>{"ping1.lis", "Ping1.imf"}));
}

TEST_F(AreaCommandTest, ResetAreaLayoutErasesThenDerives) {
  TScreenRecord r = table_[1];
  r.SetHasSubtitle(1);
  // Title2.txt becomes a non-empty directory, so erasing it throws IoError. The record must still
  // equal its copy from before the call, so nothing is derived until every erase succeeds.
  std::filesystem::create_directories(Dir() / "Title2.txt" / "x");  // cannot be erased
  std::filesystem::remove(Dir() / "Title2.Txt");
  const TScreenRecord before = r;
  EXPECT_THROW(ResetAreaLayout(folder_, 1, r, kResetDeleteSubtitle), IoError);
  EXPECT_EQ(r, before);
  // Keeping the subtitle skips the Title files, so this call succeeds and gives 112 with layout 2,
  // the same numbers as the MS row of the first table.
  ResetAreaLayout(folder_, 1, r, kResetKeepSubtitle);
  EXPECT_EQ(r.MainHeight(), 112);
  EXPECT_EQ(r.LayoutCode(), 2);
  EXPECT_FALSE(FileExists("Ping2.imf"));
}

TEST_F(AreaCommandTest, AFileThatCannotBeErasedChangesNothing) {
  const Bytes sysBefore = ReadFile("SysSetup");
  const TScreenTable tableBefore = table_;
  int calls = 0;
  // The injected renamer passes the first call through to RenameFile and throws on the second, so
  // the command fails after one file has already moved. The table, the SysSetup bytes and all
  // three spellings of the main-area files must then match their earlier state.
  auto failSecond = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
    if (++calls == 2) throw IoError("无法删除文件 " + from.string(), from.string());
    RenameFile(from, to);
  };
  EXPECT_THROW(RunAreaCommand(AreaCommand::AddClock, 1, folder_, table_, 1, 1, failSecond), IoError);
  EXPECT_EQ(table_, tableBefore);
  EXPECT_EQ(ReadFile("SysSetup"), sysBefore);
  for (const char* kept : {"Ping2.imf", "ping2.lis", "PING2.LIS"}) EXPECT_TRUE(FileExists(kept)) << kept;
}

TEST_F(AreaCommandTest, ASysSetupThatCannotBeWrittenPutsTheFilesBack) {
  // A folder where the new SysSetup would be renamed in makes the save fail.
  std::filesystem::remove(Dir() / "SysSetup");
  // A non-empty directory named SysSetup makes the save fail. The table and the main-area files
  // must then be as they were before the command.
  std::filesystem::create_directories(Dir() / "SysSetup" / "x");
  const TScreenTable tableBefore = table_;
  EXPECT_ANY_THROW(RunAreaCommand(AreaCommand::AddSubtitle, 1, folder_, table_, 1, 1));
  EXPECT_EQ(table_, tableBefore);
  for (const char* kept : {"Ping2.imf", "ping2.lis", "PING2.LIS"}) EXPECT_TRUE(FileExists(kept)) << kept;
}

}  // namespace
