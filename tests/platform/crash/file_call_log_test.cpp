// The recorder's model of symbolic links, on calls made here rather than by
// a save, so that what it must record is known exactly: a write through a
// link lands in the file the link points to, a link made by symlink() is a
// name that a power cut may lose until its folder is synced, and a rename
// of a link moves the link.
#include "file_call_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A file of the test's own, with the mode and owner its files get.
FolderEntry File(const std::string& text, std::uint32_t mode = 0644 & ~CurrentUmask()) {
  return {BytesOf(text), false, mode, (std::uint64_t{::geteuid()} << 32) | ::getegid()};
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

// A file's new mode is lost by a power cut until an fsync of it; an
// fdatasync, which syncs its bytes alone, does not keep it.
TEST(FileCallLogTest, AModeSetIsKeptOnlyOnceTheFileIsSynced) {
  TempDir dir;
  WriteFileAt(dir.Path() / "a", BytesOf("a"));
  WriteFileAt(dir.Path() / "b", BytesOf("b"));
  ::chmod((dir.Path() / "a").c_str(), 0644);
  ::chmod((dir.Path() / "b").c_str(), 0644);
  StartFileCallLog(dir.Path());
  for (const char* name : {"a", "b"}) {
    const int fd = ::open((dir.Path() / name).c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, 0600), 0);
    ASSERT_EQ(std::string_view(name) == "a" ? ::fsync(fd) : ::fdatasync(fd), 0);
    ::close(fd);
  }
  const FileCallLog log = StopFileCallLog();
  for (const auto& what : log.unrecorded) ADD_FAILURE() << what;
  std::set<FolderContent> states;
  ForEachPowerCutState(log, [&](const FolderContent& state, bool saved) {
    if (saved) states.insert(state);
  });
  const std::set<FolderContent> expected{{{"a", File("a", 0600)}, {"b", File("b", 0600)}},
                                         {{"a", File("a", 0600)}, {"b", File("b", 0644)}}};
  EXPECT_EQ(states, expected);
}

}  // namespace
