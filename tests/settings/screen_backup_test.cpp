/*
 * Tests copying the screen table SysSetup and each screen's parameter file to a chosen folder, and
 * importing them back. Backups write the parameter files as SetPing<n>, while the program folder
 * holds SetPIng<n>. An import replaces SysSetup and the parameter files of the screens in the
 * imported table, erases those screens' area files and announces a restart. A bad backup leaves
 * the program folder untouched. The fixture tags program and backup bytes with 0x11 and 0x22 so
 * each check can tell which copy it reads. prompter_ supplies folder choices, and no choice stands
 * for a cancelled dialog.
 */
#include "settings/screen_backup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "editor/screen_table.h"
#include "platform/io_error.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// A SysSetup of `screens` records whose bytes tell the tables apart, each a
// 256 x 128 screen.
Bytes SysSetupOf(int screens, std::uint8_t tag) {
  // Every byte starts as the tag. The header's first u16 is the last screen index, screens - 1,
  // and the second is the current index 0, so a two-screen table holds 1 at offset 0. Each record
  // gets the sizes the import checks.
  Bytes b(kSysSetupHeaderSize + kScreenRecordSize * static_cast<std::size_t>(screens), tag);
  PutU16LE(b, 0, static_cast<std::uint16_t>(screens - 1));
  PutU16LE(b, 2, 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(screens); ++i) {
    const std::size_t at = kSysSetupHeaderSize + i * kScreenRecordSize;
    PutI32LE(b, at + ScreenField::Width, 256);
    PutI32LE(b, at + ScreenField::Height, 128);
    PutI32LE(b, at + ScreenField::MainWidth, 256);
    PutI32LE(b, at + ScreenField::MainHeight, 128);
  }
  return b;
}

Bytes Params(int n, std::uint8_t tag) {
  // Byte 3 carries the screen number and byte 4 the tag.
  return Bytes{1, 0xC1, 8, static_cast<std::uint8_t>(n), tag, 0xFF, 0xAA};
}

class ScreenBackupTest : public TempProgramFolderTest {
 public:  // the case table's makers use the fixture
  // The program folder with `screens` screens, each with its area files.
  void ProgramWith(int screens) {
    WriteFile("SysSetup", SysSetupOf(screens, 0x11));
    for (int n = 1; n <= screens; ++n) {
      WriteFile("SetPIng" + std::to_string(n), Params(n, 0x11));
      for (const char* f : {"Ping%d.imf", "ping%d.lis", "Title%d.imf", "Title%d.Txt"}) {
        char name[32];
        // Each pattern is formatted with n, so screen 2 gets Ping2.imf, ping2.lis, Title2.imf and
        // Title2.Txt.
        std::snprintf(name, sizeof name, f, n);
        WriteFile(name, std::string("old area"));
      }
    }
  }
  // A backup folder holding `screens` screens (SysSetup tagged 0x22).
  fs::path BackupWith(int screens) {
    // Always the same saved folder. The failure cases remove it between runs so that each one
    // starts empty.
    const fs::path b = backup_.Path() / "saved";
    WriteFileAt(b / "SysSetup", SysSetupOf(screens, 0x22));
    for (int n = 1; n <= screens; ++n) WriteFileAt(b / ("SetPing" + std::to_string(n)), Params(n, 0x22));
    return b;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& m : prompter_.Messages()) t.push_back(m.text);
    return t;
  }
  // Every file of the program folder with its bytes.
  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> files;
    // Top-level entries only, keyed by name. Two equal snapshots show that no program file was
    // added, removed or changed.
    for (const auto& e : fs::directory_iterator(Dir()))
      files[e.path().filename().string()] = ReadFileAt(e.path());
    return files;
  }

  TempDir backup_;
};

TEST_F(ScreenBackupTest, BackupOfThreeScreensCreatesTheFolderAndCopiesEveryFile) {
  ProgramWith(3);
  const fs::path target = backup_.Path() / "new" / "folder";
  prompter_.ChooseFile(target.string());
  // The second argument is the last screen index, 2 for three screens. The nested target folder is
  // created, and it ends up holding exactly SysSetup and three SetPing files.
  EXPECT_TRUE(BackupScreenParams(folder_, 2, prompter_));
  EXPECT_EQ(ReadFileAt(target / "SysSetup"), ReadFile("SysSetup"));
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(ReadFileAt(target / ("SetPing" + std::to_string(n))), ReadFile("SetPIng" + std::to_string(n)))
        << n;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 4);
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "提示");
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Warning);
  EXPECT_EQ(prompter_.Messages()[0].text, "备份数据成功！");
}

TEST_F(ScreenBackupTest, BackupStopsAtAMissingSetPingWithItsMessage) {
  ProgramWith(3);
  fs::remove(Dir() / "SetPIng2");
  const fs::path target = backup_.Path() / "b";
  WriteFileAt(target / "SetPing3", Bytes{9});  // an older backup's file stays as it was
  prompter_.ChooseFile(target.string());
  // Copying goes SysSetup, SetPing1, SetPing2 in order and stops at the first missing source. What
  // was already copied stays, and later files such as the stale SetPing3 are not written.
  EXPECT_FALSE(BackupScreenParams(folder_, 2, prompter_));
  EXPECT_TRUE(fs::exists(target / "SysSetup"));
  EXPECT_TRUE(fs::exists(target / "SetPing1"));
  EXPECT_FALSE(fs::exists(target / "SetPing2"));
  EXPECT_EQ(ReadFileAt(target / "SetPing3"), Bytes{9});
  EXPECT_EQ(Texts(), std::vector<std::string>{"备份文件SetPing2失败！"});
}

TEST_F(ScreenBackupTest, BackupFailuresAreReportedAndCancelSaysNothing) {
  ProgramWith(1);
  // Cancelled folder dialog: silent.
  EXPECT_FALSE(BackupScreenParams(folder_, 0, prompter_));
  EXPECT_TRUE(prompter_.Messages().empty());
  // A folder that cannot be made: a file stands where its parent should be.
  WriteFileAt(backup_.Path() / "plain", Bytes{1});
  const std::string blocked = (backup_.Path() / "plain" / "sub").string();
  prompter_.ChooseFile(blocked);
  EXPECT_FALSE(BackupScreenParams(folder_, 0, prompter_));
  // No SysSetup to copy.
  fs::remove(Dir() / "SysSetup");
  prompter_.ChooseFile((backup_.Path() / "c").string());
  EXPECT_FALSE(BackupScreenParams(folder_, 0, prompter_));
  // Only the two failures show messages, and the blocked path appears inside the first.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"不能创建目录！ " + blocked + " 目录,备份失败！",
                                               "备份文件\"SysSetup\"失败！"}));
}

TEST_F(ScreenBackupTest, TheProgramFolderIsNeverTheBackupFolder) {
  ProgramWith(2);
  const auto before = Snapshot();
  // Spelled differently on purpose: a trailing separator, the same folder.
  prompter_.ChooseFile(Dir().string() + "/");
  // The trailing separator does not hide that the choice is the program folder. Backup and import
  // are each refused with their own fixed text.
  EXPECT_FALSE(BackupScreenParams(folder_, 1, prompter_));
  prompter_.Answer(MsgAnswer::Ok);
  prompter_.ChooseFile(Dir().string());
  EXPECT_EQ(ImportScreenParams(folder_, prompter_), ImportOutcome::Failed);
  EXPECT_EQ(Snapshot(), before) << "the originals and the area files are all still there";
  EXPECT_EQ(Texts(), (std::vector<std::string>{kBackupIsProgramFolder, kImportIsProgramFolder}));
}

TEST_F(ScreenBackupTest, ImportOfTwoScreensErasesTheirAreaFilesAndKeepsTheOthers) {
  ProgramWith(3);
  const fs::path from = BackupWith(2);
  WriteFile("PING1.IMF", std::string("another spelling"));
  prompter_.ChooseFile(from.string());
  // Screens 1 and 2 are in the imported table, so their parameter files are replaced and their
  // area files erased, including the differently cased PING1.IMF. Screen 3 lies beyond the table
  // and keeps everything.
  EXPECT_EQ(ImportScreenParams(folder_, prompter_), ImportOutcome::Imported);
  EXPECT_EQ(ReadFile("SysSetup"), SysSetupOf(2, 0x22)) << "byte for byte as imported";
  EXPECT_EQ(ReadFile("SetPIng1"), Params(1, 0x22));
  EXPECT_EQ(ReadFile("SetPIng2"), Params(2, 0x22));
  EXPECT_EQ(ReadFile("SetPIng3"), Params(3, 0x11)) << "beyond the imported table: left alone";
  for (int n = 1; n <= 2; ++n) {
    for (const std::string f : {"Ping%.imf", "ping%.lis", "Title%.imf", "Title%.Txt"}) {
      std::string name = f;
      name.replace(name.find('%'), 1, std::to_string(n));
      EXPECT_FALSE(FileExists(name)) << name;
    }
  }
  EXPECT_FALSE(FileExists("PING1.IMF"));
  EXPECT_TRUE(FileExists("Ping3.imf"));
  EXPECT_EQ(Texts(), std::vector<std::string>{"导入数据成功，系统设置变化，将重新启动本软件!"});
}

TEST_F(ScreenBackupTest, ABadOrMissingBackupChangesNothing) {
  struct Case {
    const char* what;
    std::function<fs::path(ScreenBackupTest&)> make;
    std::string message;
  };
  // Every bad backup must fail before any program file changes. This holds even when only SetPing2
  // is missing and SysSetup and SetPing1 alone would have been acceptable.
  const std::vector<Case> cases = {
      {"no such folder", [](ScreenBackupTest& t) { return t.backup_.Path() / "absent"; },
       "目录！ %F 不存在,导入失败！"},
      {"no SysSetup",
       [](ScreenBackupTest& t) {
         const fs::path b = t.BackupWith(2);
         fs::remove(b / "SysSetup");
         return b;
       },
       "导入文件\"SysSetup\"失败！"},
      {"short SysSetup",
       [](ScreenBackupTest& t) {
         const fs::path b = t.BackupWith(2);
         WriteFileAt(b / "SysSetup", Bytes(100, 0));
         return b;
       },
       "导入文件\"SysSetup\"失败！"},
      {"SysSetup claims more records than it holds",
       [](ScreenBackupTest& t) {
         const fs::path b = t.BackupWith(2);
         Bytes s = SysSetupOf(2, 0x22);
         // A last index of 2 claims three records in a file sized for two.
         PutU16LE(s, 0, 2);
         WriteFileAt(b / "SysSetup", s);
         return b;
       },
       "导入文件\"SysSetup\"失败！"},
      {"a screen size no card has",
       [](ScreenBackupTest& t) {
         const fs::path b = t.BackupWith(2);
         Bytes s = SysSetupOf(2, 0x22);
         // The second record's width is set to the largest int32 value.
         PutI32LE(s, kSysSetupHeaderSize + kScreenRecordSize + ScreenField::Width, 2147483647);
         WriteFileAt(b / "SysSetup", s);
         return b;
       },
       "导入文件\"SysSetup\"失败！"},
      {"SetPing2 missing",
       [](ScreenBackupTest& t) {
         const fs::path b = t.BackupWith(2);
         fs::remove(b / "SetPing2");
         return b;
       },
       "导入文件SetPing2失败！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program is rebuilt each time so that the snapshot starts from three screens.
    ProgramWith(3);
    const auto before = Snapshot();
    const fs::path from = c.make(*this);
    prompter_.Clear();
    prompter_.ChooseFile(from.string());
    EXPECT_EQ(ImportScreenParams(folder_, prompter_), ImportOutcome::Failed);
    EXPECT_EQ(Snapshot(), before);
    std::string expected = c.message;
    // %F stands for the chosen backup path in the expected message.
    if (auto at = expected.find("%F"); at != std::string::npos) expected.replace(at, 2, from.string());
    EXPECT_EQ(Texts(), std::vector<std::string>{expected});
    fs::remove_all(backup_.Path() / "saved");
  }
  // A cancelled folder dialog: nothing shown, nothing changed.
  prompter_.Clear();
  // With no folder chosen, the import reports Cancelled and shows nothing.
  EXPECT_EQ(ImportScreenParams(folder_, prompter_), ImportOutcome::Cancelled);
  EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(ScreenBackupTest, AnAreaFileThatCannotBeErasedEndsTheImportWithAnError) {
  // A non-empty folder by the area file's name cannot be removed, even by
  // root.
  ProgramWith(1);
  fs::remove(Dir() / "Ping1.imf");
  fs::create_directories(Dir() / "Ping1.imf" / "inside");
  const fs::path from = BackupWith(1);
  prompter_.ChooseFile(from.string());
  // The erase failure surfaces as IoError rather than as a message.
  EXPECT_THROW(ImportScreenParams(folder_, prompter_), IoError);
  EXPECT_TRUE(prompter_.Messages().empty()) << "no success message, so no restart";
}

}  // namespace
