#include "editor/set_aside.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

std::string Hex(std::uint64_t v, bool upper) {
  char buf[17];
  std::snprintf(buf, sizeof buf, upper ? "%016llX" : "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

class SetAsideTest : public TempProgramFolderTest {
 protected:
  void SetUp() override {
    table_[0] = DefaultScreenRecord();
    table_[1] = DefaultScreenRecord();
    table_[1].SetHasClock(1);
    SaveScreenSetup(folder_, 1, 0, table_);
  }
  TScreenTable table_{};
};

// What a start does with what a killed change left aside, case by case: the
// change reached SysSetup (the file goes) or it did not (the file comes back
// under its own spelling).
TEST_F(SetAsideTest, TheStartPutsBackOrDeletesByWhatSysSetupHolds) {
  TScreenRecord other = table_[1];
  other.SetHasSubtitle(1);
  const struct Case {
    const char* what;
    std::string aside;
    bool back;  // else deleted
  } cases[] = {
      {"SysSetup holds the tagged record",
       "~erasing-2-" + Hex(RecordFingerprint(table_[1]), false) + "-0-Ping2.imf", false},
      {"another record", "~erasing-2-" + Hex(RecordFingerprint(other), false) + "-0-ping2.LIS", true},
      {"the record of another screen",
       "~erasing-1-" + Hex(RecordFingerprint(table_[1]), false) + "-0-Title1.imf", true},
      {"a screen SysSetup does not hold",
       "~erasing-3-" + Hex(RecordFingerprint(table_[1]), false) + "-0-Ping3.imf", true},
      {"the name in other case", "~ERASING-2-" + Hex(RecordFingerprint(table_[1]), true) + "-1-TITLE2.TXT",
       false},
  };
  for (const auto& c : cases) WriteFile(c.aside, std::string(c.what));
  ResolveSetAsideFiles(folder_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(FileExists(c.aside));
    const std::string original = c.aside.substr(c.aside.find('-', c.aside.find('-', 11) + 1) + 1);
    EXPECT_EQ(FileExists(original), c.back) << original;
    if (c.back) {
      EXPECT_EQ(ReadFile(original), BytesOf(c.what));
    }
  }
}

TEST_F(SetAsideTest, WithoutAReadableSysSetupEverythingComesBackUnlessItsNameIsTaken) {
  const std::string tagged = "~erasing-2-" + Hex(RecordFingerprint(table_[1]), false) + "-0-";
  WriteFile(tagged + "Ping2.imf", std::string("pages"));
  WriteFile(tagged + "ping2.lis", std::string("list"));
  WriteFile("ping2.lis", std::string("a newer list"));
  // Neither another name's file nor a damaged one is taken for an aside.
  WriteFile("~erasing-2-xyz-0-Ping2.imf", std::string("x"));
  WriteFile("SysSetup", std::string("sh"));
  ResolveSetAsideFiles(folder_);
  EXPECT_EQ(ReadFile("Ping2.imf"), BytesOf("pages"));
  EXPECT_EQ(ReadFile("ping2.lis"), BytesOf("a newer list"));
  EXPECT_TRUE(FileExists(tagged + "ping2.lis"));
  EXPECT_TRUE(FileExists("~erasing-2-xyz-0-Ping2.imf"));
}

// A change that fails before SysSetup puts the files back; one that got
// there drops them. A folder under a work file's name is not moved at all.
TEST_F(SetAsideTest, MovedFilesGoBackOrGo) {
  WriteFile("Ping2.imf", std::string("pages"));
  WriteFile("PING2.imf", std::string("other spelling"));
  SetAsideFiles aside(folder_);
  aside.MoveAside(1, table_[1], "ping2.imf");
  EXPECT_FALSE(folder_.Exists("Ping2.imf"));
  fs::create_directories(Dir() / "Title2.imf" / "inside");
  EXPECT_THROW(aside.MoveAside(1, table_[1], "Title2.imf"), IoError);
  EXPECT_TRUE(fs::is_directory(Dir() / "Title2.imf"));
  aside.PutBack();
  EXPECT_EQ(ReadFile("Ping2.imf"), BytesOf("pages"));
  EXPECT_EQ(ReadFile("PING2.imf"), BytesOf("other spelling"));

  aside.MoveAside(1, table_[1], "ping2.imf");
  aside.Drop();
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir())) ++entries;
  EXPECT_EQ(entries, 2u);  // SysSetup and the folder
}

}  // namespace

// After a save of SysSetup threw, the caller asks whether it is in place all
// the same: only the very records asked for count.
TEST_F(SetAsideTest, SysSetupHoldsOnlyTheTableItWasSavedWith) {
  EXPECT_TRUE(SysSetupHolds(folder_, table_, 1));
  EXPECT_FALSE(SysSetupHolds(folder_, table_, 0)) << "one record fewer than stored";
  TScreenTable changed = table_;
  changed[1].SetHasSubtitle(1);
  EXPECT_FALSE(SysSetupHolds(folder_, changed, 1));
  folder_.Erase(kSysSetupName);
  EXPECT_FALSE(SysSetupHolds(folder_, table_, 1)) << "a missing SysSetup holds nothing";
}
