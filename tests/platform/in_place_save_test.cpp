// A whole save written in place (by a user whose new file could not keep the
// file's owner or group) may change the file's size; a kill in the middle
// leaves the file grown or cut, with its undo file beside it. The next start
// gives it back its old bytes and its old size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/work_folder.h"
#include "support/temp_program_folder.h"
#include "support/undo_file.h"

namespace fs = std::filesystem;

namespace {

class InPlaceSaveTest : public TempProgramFolderTest {};

TEST_F(InPlaceSaveTest, ATornWholeWriteInPlaceIsUndoneWhateverSizeItLeft) {
  struct Torn {
    const char* what;
    std::string old, left;  // the file before the save, and as the kill left it
  };
  const std::vector<Torn> torn{
      {"grown past its old end", "old table", "new table, longer th"},
      {"cut short of its old end", "the old, longer table", "the new"},
      {"an empty file grown", "", "new"},
      {"written over at its old size", "old table", "new tabla"},
  };
  for (const auto& t : torn) {
    SCOPED_TRACE(t.what);
    WriteFile("SysSetup", t.left);
    ::chmod((Dir() / "SysSetup").c_str(), 04755);
    WriteFile(".SysSetup.undo", WholeUndoOf(Dir() / "SysSetup", BytesOf(t.old)));
    const InterruptedWrites w = folder_.FinishInterruptedWrites();
    EXPECT_TRUE(w.unfinished.empty());
    EXPECT_EQ(ReadFile("SysSetup"), BytesOf(t.old));
    EXPECT_FALSE(FileExists(".SysSetup.undo"));
    struct stat st {};
    ::stat((Dir() / "SysSetup").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 04755u);
  }
  // Another file put in its place since (another inode) is left as it is.
  WriteFile("SysSetup", std::string("old"));
  const Bytes undo = WholeUndoOf(Dir() / "SysSetup", BytesOf("old"));
  // The old file stays under another name, so the new one cannot reuse
  // its inode.
  fs::create_hard_link(Dir() / "SysSetup", Dir() / "Kept");
  fs::remove(Dir() / "SysSetup");
  WriteFile("SysSetup", std::string("someone else's"));
  WriteFile(".SysSetup.undo", undo);
  folder_.FinishInterruptedWrites();
  EXPECT_EQ(ReadFile("SysSetup"), BytesOf("someone else's"));
  EXPECT_FALSE(FileExists(".SysSetup.undo"));
}

}  // namespace
