// A screen removal in a folder where one screen's page file is a link to
// another screen's (two signs showing the same pages): a removal that would
// leave the link pointing at itself, or write the moved screen's address
// into the other screen's file, is refused before anything is written and
// leaves nothing for the next start; one that keeps every screen's pages is
// made.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "editor/screen_table.h"
#include "editor/work_files.h"
#include "platform/io_error.h"
#include "settings/screen_list.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

class LinkedWorkFilesRemovalTest : public TempProgramFolderTest {
 protected:
  ScreenListRefs Refs() { return {table_, last_, current_}; }

  // Three screens, each with its parameters and pages; screen `linked`'s
  // page file a link to screen 1's.
  void ThreeScreensSharingPages(int linked) {
    last_ = 2;
    for (int i = 0; i < 3; ++i) {
      TScreenRecord& r = table_[static_cast<std::size_t>(i)];
      r = DefaultScreenRecord();
      r.SetName("S" + std::to_string(i + 1));
      const auto n = static_cast<std::uint8_t>(i + 1);
      folder_.WriteWhole(WorkFiles::SetPIng(i + 1), Bytes{n, 0xC1, n});
      folder_.WriteWhole(WorkFiles::PingImf(i + 1), Bytes{n, 0xEE, n});
    }
    SaveScreenSetup(folder_, last_, current_, table_);
    fs::remove(Dir() / WorkFiles::PingImf(linked));
    fs::create_symlink(WorkFiles::PingImf(1), Dir() / WorkFiles::PingImf(linked));
  }

  std::map<std::string, std::string> Listing() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(Dir()))
      files[e.path().filename().string()] =
          e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : StringOf(ReadFileAt(e.path()));
    return files;
  }

  TScreenTable table_{};
  std::int32_t last_ = 0, current_ = 0;
};

TEST_F(LinkedWorkFilesRemovalTest, ARemovalThatWouldBreakTheSharedPagesIsRefused) {
  struct Case {
    int linked, removed;
  };
  for (const Case c : {Case{2, 0}, Case{3, 1}, Case{3, 0}}) {
    SCOPED_TRACE("Ping" + std::to_string(c.linked) + ".imf linked, screen " + std::to_string(c.removed + 1) +
                 " removed");
    for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
    ThreeScreensSharingPages(c.linked);
    const auto before = Listing();
    const TScreenTable table = table_;
    try {
      RemoveScreen(Refs(), folder_, c.removed);
      ADD_FAILURE() << "the removal was made";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()), "无法修改文件 " + (Dir() / WorkFiles::PingImf(c.linked)).string() +
                                           ": 它是指向程序文件夹中另一文件 " +
                                           (Dir() / WorkFiles::PingImf(1)).string() + " 的链接");
    }
    EXPECT_EQ(last_, 2);
    EXPECT_TRUE(table_ == table);
    EXPECT_EQ(Listing(), before);
    const InterruptedWrites start = folder_.FinishInterruptedWrites();
    EXPECT_TRUE(start.unfinished.empty() && start.stuck.empty() && start.pending.empty());
    EXPECT_EQ(Listing(), before);
  }
}

// Removing the screen whose page file is the link erases the link alone:
// screen 1 keeps its pages.
TEST_F(LinkedWorkFilesRemovalTest, RemovingTheScreenThatIsTheLinkKeepsTheOthersPages) {
  ThreeScreensSharingPages(3);
  RemoveScreen(Refs(), folder_, 2);
  EXPECT_EQ(last_, 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dir() / WorkFiles::PingImf(3))));
  EXPECT_EQ(ReadFile(WorkFiles::PingImf(1)), (Bytes{1, 0xEE, 1}));
  EXPECT_EQ(ReadFile(WorkFiles::PingImf(2)), (Bytes{2, 0xEE, 2}));
  const InterruptedWrites start = folder_.FinishInterruptedWrites();
  EXPECT_TRUE(start.unfinished.empty() && start.stuck.empty() && start.pending.empty());
}

}  // namespace
