#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

class WorkFolderTest : public TempProgramFolderTest {};

TEST_F(WorkFolderTest, ReaderFindsAnySpellingAndWriterKeepsTheExistingOne) {
  WriteFile("Ping1.imf", std::string("abc"));
  const WorkFolder& f = folder_;
  EXPECT_TRUE(f.Exists("ping1.imf"));
  EXPECT_EQ(f.ReadAll("PING1.IMF"), BytesOf("abc"));
  f.WriteWhole("ping1.imf", std::string("xyz"));
  EXPECT_EQ(ReadFile("Ping1.imf"), BytesOf("xyz"));
  EXPECT_FALSE(FileExists("ping1.imf"));
}

TEST_F(WorkFolderTest, FoldersAreMatchedWithoutCaseToo) {
  WriteFile("Bmp Units/Scan1.bmp", std::string("b"));
  EXPECT_EQ(folder_.PathOf("bmp units/SCAN1.BMP"), Dir() / "Bmp Units" / "Scan1.bmp");
  EXPECT_EQ(folder_.PathOf("BMP UNITS\\new.bmp"), Dir() / "Bmp Units" / "new.bmp");
}

TEST_F(WorkFolderTest, EraseRemovesEverySpellingAndMissingIsNoError) {
  WriteFile("SetTime1", std::string("a"));
  WriteFile("settime1", std::string("b"));
  folder_.Erase("SETTIME1");
  EXPECT_FALSE(FileExists("SetTime1"));
  EXPECT_FALSE(FileExists("settime1"));
  EXPECT_NO_THROW(folder_.Erase("SetTime1"));
}

TEST_F(WorkFolderTest, WholeWriteLeavesNoTemporaryFileAndFailsCleanly) {
  WriteFile("SysSetup", std::string("old"));
  folder_.WriteWhole("SysSetup", std::string("new"));
  int files = 0;
  for (const auto& e : fs::directory_iterator(Dir())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_THROW(folder_.WriteWhole("no such folder/x", std::string("y")), IoError);
  if (geteuid() != 0) {
    // A folder that cannot be written: the old file stays whole.
    chmod(Dir().c_str(), 0555);
    EXPECT_THROW(folder_.WriteWhole("SysSetup", std::string("newer")), IoError);
    chmod(Dir().c_str(), 0755);
    EXPECT_EQ(ReadFile("SysSetup"), BytesOf("new"));
  }
}

TEST_F(WorkFolderTest, PatchWritesInPlaceAndRefusesShortOrMissingFiles) {
  WriteFile("SysSetup", std::string("0123456789"));
  const Bytes patch{'a', 'b'};
  folder_.PatchAt("syssetup", 4, patch);
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("0123ab6789"));
  EXPECT_THROW(folder_.PatchAt("SysSetup", 9, patch), IoError);
  EXPECT_THROW(folder_.PatchAt("Missing", 0, patch), IoError);
}

// What the start does with files a killed run may have left: an undo file
// that no longer fits its file (replaced since) is dropped without touching
// the file, and a temporary file of a writer still running is kept.
TEST_F(WorkFolderTest, StartKeepsFilesThatAreNotLeftOversOfAKilledRun) {
  WriteFile("SysSetup", std::string("0123456789"));
  folder_.PatchAt("SysSetup", 2, Bytes{'a'});
  WriteFile(".SysSetup.undo", std::string("TVUNDO1\n") + std::string(24, '\0'));
  const std::string running = ".SysSetup.tmp" + std::to_string(getpid()) + "-7";
  WriteFile(running, std::string("half"));
  folder_.FinishInterruptedWrites();
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("01a3456789"));
  EXPECT_FALSE(FileExists(".SysSetup.undo"));
  EXPECT_TRUE(FileExists(running));
}

// Files changed together: each keeps the spelling it had, an erase takes
// every spelling, and nothing of the change is left beside them. A name held
// by a folder refuses the change before anything is touched.
TEST_F(WorkFolderTest, FilesChangedTogetherAllChangeOrNoneDoes) {
  WriteFile("PING1.imf", std::string("old pages"));
  WriteFile("ping1.lis", std::string("old list"));
  WriteFile("Ping1.LIS", std::string("old list too"));
  const Bytes pages = BytesOf("new pages"), list = BytesOf("new list");
  const std::vector<FileChange> erase{{"Ping1.imf", std::span<const std::uint8_t>(pages)},
                                      {"ping1.lis", std::nullopt}};
  folder_.WriteTogether(erase);
  EXPECT_EQ(ReadFile("PING1.imf"), pages);
  EXPECT_FALSE(folder_.Exists("ping1.lis"));

  fs::create_directories(Dir() / "Title1.imf" / "inside");
  const std::vector<FileChange> refused{{"ping1.lis", std::span<const std::uint8_t>(list)},
                                        {"title1.IMF", std::nullopt}};
  EXPECT_THROW(folder_.WriteTogether(refused), IoError);
  EXPECT_FALSE(folder_.Exists("ping1.lis"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PING1.imf", "Title1.imf"}));
}

TEST_F(WorkFolderTest, MissingFileReadThrowsAndReadIfExistsSaysNothing) {
  EXPECT_THROW(folder_.ReadAll("Ping9.imf"), IoError);
  EXPECT_FALSE(folder_.ReadIfExists("Ping9.imf").has_value());
}

TEST_F(WorkFolderTest, AnUnreadableFileIsTheIoErrorNamingIt) {
  fs::create_directories(Dir() / "Ping9.imf");
  try {
    folder_.ReadIfExists("ping9.imf");
    ADD_FAILURE() << "read a folder";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("Ping9.imf"), std::string::npos) << e.what();
  }
}

TEST_F(WorkFolderTest, PathsDoNotFollowTheCurrentDirectory) {
  WriteFile("SetPIng1", std::string("p"));
  const fs::path before = fs::current_path();
  TempDir elsewhere;
  fs::current_path(elsewhere.Path());
  EXPECT_TRUE(folder_.Exists("setping1"));
  folder_.WriteWhole("SysSetup", std::string("s"));
  fs::current_path(before);
  EXPECT_TRUE(FileExists("SysSetup"));
  EXPECT_FALSE(fs::exists(elsewhere.Path() / "SysSetup"));
}

TEST_F(WorkFolderTest, HeadReadStopsAtItsLimitOrTheFileEnd) {
  WriteFile("Ping1.imf", std::string("0123456789"));
  EXPECT_EQ(folder_.ReadHeadIfExists("ping1.imf", 4), BytesOf("0123"));
  EXPECT_EQ(folder_.ReadHeadIfExists("ping1.imf", 99), BytesOf("0123456789"));
  EXPECT_FALSE(folder_.ReadHeadIfExists("Ping2.imf", 4).has_value());
  fs::create_directory(Dir() / "Ping3.imf");
  EXPECT_THROW(folder_.ReadHeadIfExists("Ping3.imf", 4), IoError);
}
