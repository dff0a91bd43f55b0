#include "settings/screen_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/work_files.h"
#include "platform/gbk.h"
#include "platform/io_error.h"
#include "settings/brightness.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

class ScreenListTest : public TempProgramFolderTest {
 protected:
  ScreenListRefs Refs() { return {table_, last_, current_}; }
  // n screens, screen k named "S<k>" and a distinct width, each with its
  // parameter file and main-area page file.
  void MakeScreens(int n) {
    last_ = n - 1;
    current_ = 0;
    for (int i = 0; i < n; ++i) {
      TScreenRecord r = DefaultScreenRecord();
      r.SetCommType(kCommRS485);
      r.SetName("S" + std::to_string(i + 1));
      r.SetWidth(64 + 16 * i);
      table_[static_cast<std::size_t>(i)] = r;
      Bytes frame = ScreenParameterFrame(r);
      frame[0] = static_cast<std::uint8_t>(i + 1);
      WriteFile(WorkFiles::SetPIng(i + 1), frame);
      WriteFile(WorkFiles::PingImf(i + 1),
                Bytes{static_cast<std::uint8_t>(i + 1), 0xEE, static_cast<std::uint8_t>(i + 1)});
    }
    SaveScreenSetup(folder_, last_, current_, table_);
  }

  TScreenTable table_{};
  std::int32_t last_ = 0, current_ = 0;
};

TEST_F(ScreenListTest, AddedScreenFollowsTheLinkOfThePreviousOne) {
  MakeScreens(1);
  table_[0].SetBaudRate(57600);
  // The slot held another screen once: nothing of it survives.
  table_[1].SetHasTemperature(1);
  table_[1].SetOldPort(77);
  table_[1].SetTimePage(4);
  ASSERT_EQ(AddScreen(Refs(), folder_, prompter_), AddScreenResult::Added);
  EXPECT_EQ(last_, 1);
  EXPECT_EQ(current_, 1);
  const TScreenRecord& r = table_[1];
  EXPECT_EQ(r.CommType(), kCommRS485);
  EXPECT_EQ(r.BaudRate(), 57600);
  EXPECT_EQ(r.Port(), 0);
  EXPECT_EQ(r.HasTemperature(), 0);
  EXPECT_EQ(r.OldPort(), 0);
  EXPECT_EQ(r.TimePage(), 0);
  EXPECT_EQ(GbkToUtf8(r.Name()), "显示屏");
  EXPECT_EQ(r.MaxPages(), 255);
  EXPECT_EQ(r.Changed(), 1);
  EXPECT_EQ(ReadFile("SetPIng2"),
            (Bytes{0x02, 0xC1, 0x08, 0x01, 0x00, 0x00, 0x80, 0x01, 0x04, 0x01, 0xFF, 0xAA}));
  EXPECT_EQ(ReadFile("SysSetup").size(), 4 + 2 * kScreenRecordSize);

  // Behind a network screen: a network screen at 0.0.0.0:1024, whatever port
  // the previous one used.
  table_[1].SetCommType(kCommNetwork);
  table_[1].SetPort(1500);
  ASSERT_EQ(AddScreen(Refs(), folder_, prompter_), AddScreenResult::Added);
  EXPECT_EQ(table_[2].CommType(), kCommNetwork);
  EXPECT_EQ(table_[2].IPAddress(), "0.0.0.0");
  EXPECT_EQ(table_[2].Port(), 1024);
  EXPECT_EQ(table_[2].BaudRate(), 9600);
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(ScreenListTest, AtMost64ScreensAndNoneBehindAScreenWithoutSize) {
  MakeScreens(1);
  for (int i = 1; i < 64; ++i) ASSERT_EQ(AddScreen(Refs(), folder_, prompter_), AddScreenResult::Added);
  EXPECT_EQ(last_, 63);
  EXPECT_EQ(AddScreen(Refs(), folder_, prompter_), AddScreenResult::Full);
  EXPECT_EQ(last_, 63);
  EXPECT_FALSE(FileExists("SetPIng65"));
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(ReadFile("SysSetup").size(), 24836u);

  MakeScreens(2);
  const struct {
    int w, h;
    const char* text;
  } missing[] = {{0, 128, "请设置2号屏横向点数。"},
                 {256, 0, "请设置2号屏纵向点数。"},
                 {0, 0, "请设置2号屏横、纵向点数。"}};
  for (const auto& m : missing) {
    prompter_.Clear();
    table_[1].SetWidth(m.w);
    table_[1].SetHeight(m.h);
    EXPECT_EQ(AddScreen(Refs(), folder_, prompter_), AddScreenResult::PreviousWithoutSize);
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    EXPECT_EQ(prompter_.Messages()[0].text, m.text);
    EXPECT_EQ(prompter_.Messages()[0].title, "注意：");
    EXPECT_EQ(last_, 1);
  }
}

TEST_F(ScreenListTest, RemovalIsPlannedAsOneChangeOfEveryNumberBehind) {
  MakeScreens(3);
  WriteFile("Ping2.LIS", std::string("list of 2"));
  WriteFile("ping3.lis", std::string("list of 3"));
  WriteFile("TimeONOFF3", Bytes{3, 0xC3});
  WriteFile("SetTime3", Bytes{});  // empty: no address to patch
  WriteFile("SetLight2.ini", std::string("[1]\r\niLightPosition=2\r\n"));
  WriteFile("SetLight3.ini", std::string("[2]\r\niLightPosition=3\r\n"));
  const ScreenRemovalPlan plan = PlanScreenRemoval(folder_, 0, 3);

  std::vector<std::string> changes;
  for (const auto& c : plan.changes)
    changes.push_back(c.name + (c.data ? "=" + StringOf(*c.data) : " erased"));
  // A brightness file moves as the others do; its section takes the new
  // index under the new name.
  EXPECT_EQ(changes, (std::vector<std::string>{"SetPIng1 erased", "Ping1.imf erased",
                                               "SetLight1.ini=[0]\r\niLightPosition=2\r\n",
                                               "SetLight2.ini=[1]\r\niLightPosition=3\r\n"}));
  std::vector<std::string> moves;
  for (const auto& m : plan.moves) moves.push_back(m.from + ">" + m.to);
  EXPECT_EQ(moves,
            (std::vector<std::string>{"SetPIng2>SetPIng1", "Ping2.imf>Ping1.imf", "Ping2.LIS>Ping1.LIS",
                                      "SetLight2.ini>SetLight1.ini", "SetPIng3>SetPIng2",
                                      "Ping3.imf>Ping2.imf", "ping3.lis>ping2.lis", "SetTime3>SetTime2",
                                      "TimeONOFF3>TimeONOFF2", "SetLight3.ini>SetLight2.ini"}));
  std::vector<std::string> patches;
  for (const auto& p : plan.patches)
    patches.push_back(p.name + "@" + std::to_string(p.offset) + "=" + std::to_string(p.value));
  EXPECT_EQ(patches, (std::vector<std::string>{"SetPIng1@0=1", "Ping1.imf@0=1", "SetPIng2@0=2",
                                               "Ping2.imf@0=2", "TimeONOFF2@0=2"}));
  // Planning changes nothing.
  EXPECT_TRUE(FileExists("SetPIng1"));
  EXPECT_EQ(StringOf(ReadFile("SetLight3.ini")), "[2]\r\niLightPosition=3\r\n");
}

TEST_F(ScreenListTest, RemovedScreensFilesGoAndTheOthersMoveWithTheirScreens) {
  MakeScreens(4);
  WriteFile("ping3.lis", std::string("list of 3"));
  WriteFile("Ping3.LIS", std::string("other spelling of 3"));
  WriteFile("Title4.imf", Bytes{4, 1, 2});
  WriteFile("TimeONOFF2.tme", std::string("power of 2"));
  WriteFile("TimeONOFF3", Bytes{3, 0xC3, 1});
  WriteFile("SetLight2.ini", std::string("[1]\r\niLightPosition=2\r\n"));
  WriteFile("SetLight4.ini", std::string("[3]\r\niLightMode=1\r\niLightPosition=4\r\n"));
  WriteFile("SetPIng12", Bytes{12});  // a number no move touches
  current_ = 1;
  RemoveScreen(Refs(), folder_, 1);

  EXPECT_EQ(last_, 2);
  EXPECT_EQ(current_, 1);
  EXPECT_EQ(table_[1].Name(), "S3");
  EXPECT_EQ(table_[2].Name(), "S4");
  // Screen 2's files are gone; screen 3's are now screen 2's, screen 4's
  // screen 3's, each carrying its new address.
  EXPECT_FALSE(FileExists("TimeONOFF2.tme"));
  EXPECT_EQ(ReadFile("Ping2.imf"), (Bytes{2, 0xEE, 3}));
  EXPECT_EQ(ReadFile("Ping3.imf"), (Bytes{3, 0xEE, 4}));
  EXPECT_FALSE(FileExists("Ping4.imf"));
  EXPECT_EQ(ReadFile("SetPIng2")[0], 2);
  EXPECT_EQ(ReadFile("SetPIng2")[4], 64 + 32);  // screen 3's width
  EXPECT_EQ(ReadFile("SetPIng3")[0], 3);
  EXPECT_FALSE(FileExists("SetPIng4"));
  EXPECT_EQ(ReadFile("Title3.imf"), (Bytes{3, 1, 2}));
  EXPECT_EQ(ReadFile("TimeONOFF2"), (Bytes{2, 0xC3, 1}));
  // Of two spellings of one list, the one the program's name finds moves
  // on; the other cannot take a name that matches the first.
  EXPECT_EQ(StringOf(ReadFile("ping2.lis")), "list of 3");
  EXPECT_FALSE(FileExists("Ping2.LIS"));
  EXPECT_FALSE(FileExists("Ping3.LIS"));
  EXPECT_EQ(ReadFile("SetPIng12"), Bytes{12});
  // Screen 3 had no brightness file: number 2 has none now. Screen 4's
  // settings are read under its new index.
  EXPECT_FALSE(FileExists("SetLight2.ini"));
  EXPECT_EQ(StringOf(ReadFile("SetLight3.ini")), "[2]\r\niLightMode=1\r\niLightPosition=4\r\n");
  EXPECT_FALSE(FileExists("SetLight4.ini"));
  EXPECT_EQ(ReadLightSettings(folder_, 2).level, 4);
  for (const auto& e : fs::directory_iterator(Dir())) {
    EXPECT_EQ(e.path().filename().string().find("~"), std::string::npos);
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
  const Bytes setup = ReadFile("SysSetup");
  ASSERT_EQ(setup.size(), 4 + 3 * kScreenRecordSize);
  EXPECT_EQ(GetU16LE(setup, 0), 2);
  EXPECT_EQ(GetU16LE(setup, 2), 1);

  // Removing the last screen selects the new last one.
  current_ = 2;
  RemoveScreen(Refs(), folder_, 2);
  EXPECT_EQ(last_, 1);
  EXPECT_EQ(current_, 1);
  EXPECT_FALSE(FileExists("Ping3.imf"));
  EXPECT_FALSE(FileExists("SetLight3.ini"));
  EXPECT_EQ(ReadFile("Ping2.imf"), (Bytes{2, 0xEE, 3}));
}

// A page file in a second spelling, wherever it stands behind the removed
// screen: the spelling the program's name finds moves down with its screen,
// the other goes, and every other screen's files move as planned.
TEST_F(ScreenListTest, ASecondSpellingIsDroppedWhereverItStands) {
  struct Placement {
    const char* what;
    int removedIndex;
    int spelledScreen;  // the screen whose page file has a second spelling
  };
  for (const Placement& p : {Placement{"the screen just behind", 0, 2}, Placement{"two screens behind", 0, 3},
                             Placement{"the last screen", 0, 5}, Placement{"the removed screen", 1, 2}}) {
    SCOPED_TRACE(p.what);
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
    MakeScreens(5);
    const std::string other = "PING" + std::to_string(p.spelledScreen) + ".IMF";
    WriteFile(other, std::string("other spelling"));
    current_ = p.removedIndex;
    ASSERT_NO_THROW(RemoveScreen(Refs(), folder_, p.removedIndex));
    EXPECT_EQ(last_, 3);
    // Number m now holds the screen that stood at m, or at m + 1 behind the
    // removed one, with its address.
    for (int m = 1; m <= 4; ++m) {
      const int was = m <= p.removedIndex ? m : m + 1;
      EXPECT_EQ(ReadFile(WorkFiles::PingImf(m)),
                (Bytes{static_cast<std::uint8_t>(m), 0xEE, static_cast<std::uint8_t>(was)}))
          << m;
      EXPECT_EQ(table_[static_cast<std::size_t>(m - 1)].Name(), "S" + std::to_string(was));
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ping1.imf", "Ping2.imf", "Ping3.imf", "Ping4.imf", "SetPIng1",
                                               "SetPIng2", "SetPIng3", "SetPIng4", "SysSetup"}));
  }
}

TEST_F(ScreenListTest, ARemovalThatCannotBeMadeChangesNothing) {
  MakeScreens(3);
  WriteFile("SetLight3.ini", std::string("[2]\r\niLightPosition=3\r\n"));
  // A folder where screen 3's clock frame would be.
  fs::create_directory(Dir() / "SetTime3");
  const TScreenTable before = table_;
  const Bytes setup = ReadFile("SysSetup");
  EXPECT_THROW(RemoveScreen(Refs(), folder_, 0), IoError);
  EXPECT_EQ(last_, 2);
  EXPECT_EQ(current_, 0);
  EXPECT_TRUE(table_ == before);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(ReadFile(WorkFiles::PingImf(n)),
              (Bytes{static_cast<std::uint8_t>(n), 0xEE, static_cast<std::uint8_t>(n)}));
    EXPECT_EQ(ReadFile(WorkFiles::SetPIng(n))[0], n);
  }
  EXPECT_EQ(StringOf(ReadFile("SetLight3.ini")), "[2]\r\niLightPosition=3\r\n");
  EXPECT_FALSE(FileExists("SetLight2.ini"));
  EXPECT_EQ(ReadFile("SysSetup"), setup);
  for (const auto& e : fs::directory_iterator(Dir()))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(ScreenListTest, CloseCleansChangedScreensAndUnusedNumbers) {
  MakeScreens(3);
  TScreenRecord& changed = table_[1];
  changed.SetChanged(1);
  changed.SetHasClock(1);
  changed.SetHasSubtitle(1);
  changed.SetMainHeight(96);
  changed.SetLayoutCode(1);
  changed.SetMainAreaSent(1);
  changed.SetTimePage(3);
  for (const char* name :
       {"Ping2.imf", "ping2.lis", "Title2.imf", "Title2.Txt", "SetTime2", "Temperature2", "SetLight2.ini",
        "SignTime2", "Ping1.lis", "SignTime4", "SetPIng4", "SetON65", "SetOFF9", "TimeONOFF4.tme"})
    WriteFile(name, std::string("x"));
  int cleared = 0;
  const auto failures = CleanUpOnClose(Refs(), folder_, [&] { ++cleared; });
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(cleared, 1);
  for (const char* gone : {"Ping2.imf", "ping2.lis", "Title2.imf", "Title2.Txt", "SetTime2", "Temperature2",
                           "SetLight2.ini", "SignTime2", "SignTime4", "SetPIng4", "SetON65", "SetOFF9"})
    EXPECT_FALSE(FileExists(gone)) << gone;
  // Kept: the changed screen's parameters, unchanged screens' files, timed power.
  for (const char* kept : {"SetPIng2", "Ping1.lis", "Ping1.imf", "TimeONOFF4.tme"})
    EXPECT_TRUE(FileExists(kept)) << kept;
  EXPECT_EQ(changed.Changed(), 0);
  EXPECT_EQ(changed.HasClock() + changed.HasSubtitle(), 0);
  EXPECT_EQ(changed.MainHeight(), changed.Height());
  EXPECT_EQ(changed.LayoutCode(), 0);
  EXPECT_EQ(changed.MainAreaSent(), 0);
  EXPECT_EQ(changed.TimePage(), 0);
  const Bytes setup = ReadFile("SysSetup");
  EXPECT_EQ(setup[4 + kScreenRecordSize + ScreenField::Changed], 0);
}

TEST_F(ScreenListTest, FailedDeleteAtCloseIsReportedAndTheRestGoesOn) {
  MakeScreens(2);
  table_[0].SetChanged(1);
  // A folder under a work file's name cannot be erased as a file.
  fs::create_directories(Dir() / "Title1.imf" / "inside");
  WriteFile("SetTime1", std::string("x"));
  WriteFile("Ping5.imf", std::string("x"));
  const auto failures = CleanUpOnClose(Refs(), folder_);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Title1.imf"), std::string::npos);
  EXPECT_FALSE(FileExists("SetTime1"));
  EXPECT_FALSE(FileExists("Ping5.imf"));
  EXPECT_EQ(table_[0].Changed(), 1);  // tried again at the next close
  EXPECT_TRUE(FileExists("SysSetup"));
}

TEST_F(ScreenListTest, OneRateForEverySerialScreen) {
  MakeScreens(3);
  table_[2].SetCommType(kCommNetwork);
  ApplyBaudRateToAll(Refs(), 28800);
  EXPECT_EQ(table_[0].BaudRate(), 28800);
  EXPECT_EQ(table_[1].BaudRate(), 28800);
  EXPECT_EQ(table_[2].BaudRate(), 9600);
}

}  // namespace
