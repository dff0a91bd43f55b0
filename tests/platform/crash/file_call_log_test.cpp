// The recorder's model of symbolic links, on calls made here rather than by
// a save, so that what it must record is known exactly: a write through a
// link lands in the file the link points to, a link made by symlink() is a
// name that a power cut may lose until its folder is synced, and a rename
// of a link moves the link.
#include "file_call_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/work_folder.h"
#include "power_cut_states.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

void PrintTo(const FolderEntry& e, std::ostream* os) {
  *os << (e.link ? "-> " : "") << std::string(e.bytes.begin(), e.bytes.end());
}

namespace {

FolderEntry File(const std::string& text) {
  return {BytesOf(text)};
}

FolderEntry LinkTo(const std::string& text) {
  return {BytesOf(text), true};
}

TEST(FileCallLogTest, LinksAreNamesAndWritesGoThroughThemToTheirFiles) {
  TempDir dir;
  const fs::path prog = dir.Path() / "prog";
  WriteFileAt(dir.Path() / "outside" / "page", BytesOf("old"));
  fs::create_directory(prog);
  fs::create_symlink("../outside/page", prog / "kept");

  StartFileCallLog(dir.Path());
  const int fd = ::open((prog / "kept").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "new", 3, 0), 3);
  ASSERT_EQ(::fsync(fd), 0);
  ::close(fd);
  ASSERT_EQ(::symlink("../outside/page", (prog / "made").c_str()), 0);
  SyncFolder(prog);
  ASSERT_EQ(::rename((prog / "made").c_str(), (prog / "moved").c_str()), 0);
  ASSERT_EQ(::symlink("../outside/page", (prog / "late").c_str()), 0);
  const FileCallLog log = StopFileCallLog();
  for (const auto& what : log.unrecorded) ADD_FAILURE() << what;

  std::set<FolderContent> states;
  ForEachPowerCutState(log, [&](const FolderContent& state, bool saved) {
    if (saved) states.insert(state);
  });
  // The synced write is in the page, not in the link; the link made before
  // the folder's sync stays, under its old name or its new one; the one made
  // after it may be lost.
  std::set<FolderContent> expected;
  for (const char* name : {"prog/made", "prog/moved"}) {
    FolderContent state{{"outside/page", File("new")},
                        {"prog/kept", LinkTo("../outside/page")},
                        {name, LinkTo("../outside/page")}};
    expected.insert(state);
    state["prog/late"] = LinkTo("../outside/page");
    expected.insert(state);
  }
  EXPECT_EQ(states, expected);
}

}  // namespace
