#include "platform/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

class WorkFolderTest : public TempProgramFolderTest {};

TEST_F(WorkFolderTest, ReaderFindsAnySpellingAndWriterKeepsTheExistingOne) {
  WriteFile("Ping1.imf", std::string("abc"));
  const WorkFolder& f = ProgramFolder();
  EXPECT_TRUE(f.Exists("ping1.imf"));
  EXPECT_EQ(f.ReadAll("PING1.IMF"), BytesOf("abc"));
  f.WriteWhole("ping1.imf", std::string("xyz"));
  EXPECT_EQ(ReadFile("Ping1.imf"), BytesOf("xyz"));
  EXPECT_FALSE(FileExists("ping1.imf"));
}

TEST_F(WorkFolderTest, FoldersAreMatchedWithoutCaseToo) {
  WriteFile("Bmp Units/Scan1.bmp", std::string("b"));
  EXPECT_EQ(ProgramFolder().PathOf("bmp units/SCAN1.BMP"), Dir() / "Bmp Units" / "Scan1.bmp");
  EXPECT_EQ(ProgramFolder().PathOf("BMP UNITS\\new.bmp"), Dir() / "Bmp Units" / "new.bmp");
}

TEST_F(WorkFolderTest, EraseRemovesEverySpellingAndMissingIsNoError) {
  WriteFile("SetTime1", std::string("a"));
  WriteFile("settime1", std::string("b"));
  ProgramFolder().Erase("SETTIME1");
  EXPECT_FALSE(FileExists("SetTime1"));
  EXPECT_FALSE(FileExists("settime1"));
  EXPECT_NO_THROW(ProgramFolder().Erase("SetTime1"));
}

TEST_F(WorkFolderTest, WholeWriteLeavesNoTemporaryFileAndFailsCleanly) {
  WriteFile("SysSetup", std::string("old"));
  ProgramFolder().WriteWhole("SysSetup", std::string("new"));
  int files = 0;
  for (const auto& e : fs::directory_iterator(Dir())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_THROW(ProgramFolder().WriteWhole("no such folder/x", std::string("y")), IoError);
  if (geteuid() != 0) {
    // A folder that cannot be written: the old file stays whole.
    chmod(Dir().c_str(), 0555);
    EXPECT_THROW(ProgramFolder().WriteWhole("SysSetup", std::string("newer")), IoError);
    chmod(Dir().c_str(), 0755);
    EXPECT_EQ(ReadFile("SysSetup"), BytesOf("new"));
  }
}

TEST_F(WorkFolderTest, PatchWritesInPlaceAndRefusesShortOrMissingFiles) {
  WriteFile("SysSetup", std::string("0123456789"));
  const Bytes patch{'a', 'b'};
  ProgramFolder().PatchAt("syssetup", 4, patch);
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("0123ab6789"));
  EXPECT_THROW(ProgramFolder().PatchAt("SysSetup", 9, patch), IoError);
  EXPECT_THROW(ProgramFolder().PatchAt("Missing", 0, patch), IoError);
}

// What the start does with files a killed run may have left: an undo file
// that no longer fits its file (replaced since) is dropped without touching
// the file, and a temporary file of a writer still running is kept.
TEST_F(WorkFolderTest, StartKeepsFilesThatAreNotLeftOversOfAKilledRun) {
  WriteFile("SysSetup", std::string("0123456789"));
  ProgramFolder().PatchAt("SysSetup", 2, Bytes{'a'});
  WriteFile(".SysSetup.undo", std::string("TVUNDO1\n") + std::string(24, '\0'));
  const std::string running = ".SysSetup.tmp" + std::to_string(getpid()) + "-7";
  WriteFile(running, std::string("half"));
  ProgramFolder().FinishInterruptedWrites();
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("01a3456789"));
  EXPECT_FALSE(FileExists(".SysSetup.undo"));
  EXPECT_TRUE(FileExists(running));
}

TEST_F(WorkFolderTest, MissingFileReadThrowsAndReadIfExistsSaysNothing) {
  EXPECT_THROW(ProgramFolder().ReadAll("Ping9.imf"), IoError);
  EXPECT_FALSE(ProgramFolder().ReadIfExists("Ping9.imf").has_value());
}

TEST_F(WorkFolderTest, AnUnreadableFileIsTheIoErrorNamingIt) {
  fs::create_directories(Dir() / "Ping9.imf");
  try {
    ProgramFolder().ReadIfExists("ping9.imf");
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
  EXPECT_TRUE(ProgramFolder().Exists("setping1"));
  ProgramFolder().WriteWhole("SysSetup", std::string("s"));
  fs::current_path(before);
  EXPECT_TRUE(FileExists("SysSetup"));
  EXPECT_FALSE(fs::exists(elsewhere.Path() / "SysSetup"));
}

TEST_F(WorkFolderTest, HeadReadStopsAtItsLimitOrTheFileEnd) {
  WriteFile("Ping1.imf", std::string("0123456789"));
  EXPECT_EQ(ProgramFolder().ReadHeadIfExists("ping1.imf", 4), BytesOf("0123"));
  EXPECT_EQ(ProgramFolder().ReadHeadIfExists("ping1.imf", 99), BytesOf("0123456789"));
  EXPECT_FALSE(ProgramFolder().ReadHeadIfExists("Ping2.imf", 4).has_value());
  fs::create_directory(Dir() / "Ping3.imf");
  EXPECT_THROW(ProgramFolder().ReadHeadIfExists("Ping3.imf", 4), IoError);
}
