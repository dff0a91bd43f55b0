// The start's clean-up (FinishInterruptedChanges) on files it finds in the
// program folder that no killed run of the program left: it acts only on the
// hidden leftovers of the program's own names, through no link but its
// Documents and Bmp Units themselves, drops what is too large to be the
// program's unread, and goes on past what it cannot remove. Each case plants its files, runs the clean-up and
// checks that nothing but the program's own leftovers changed, outside the folder included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/set_aside.h"
#include "platform/work_folder.h"
#include "power_cut_states.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

// Every entry under `dir`: a file's bytes (its size when large), "<link>
// target" for a link (not followed), "<folder>" for a folder.
std::map<std::string, std::string> Listing(const fs::path& dir) {
  // Keys are paths relative to dir in generic form, so an entry inside a subfolder reads as
  // "Documents/x", the same spelling the cases' removed sets use. The iterator does not descend
  // through a linked folder, so a link is listed once, as its target, and nothing behind it.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(dir).generic_string();
    if (it->is_symlink()) {
      out[name] = "<link> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[name] = "<folder>";
    } else if (it->file_size() > (1 << 20)) {
      out[name] = "<size> " + std::to_string(it->file_size());
    } else {
      const Bytes b = ReadFileAt(it->path());
      out[name] = std::string(b.begin(), b.end());
    }
  }
  return out;
}

// Temp-file name of a writer numbered EndedPid(): "SysSetup" gives ".SysSetup.tmp<n>-1". A case in
// the suite builds the same name with the test's own getpid() and expects that file kept.
std::string DeadTemp(const std::string& name) {
  return "." + name + ".tmp" + std::to_string(EndedPid()) + "-1";
}

void Put(const fs::path& path, const std::string& text) {
  WriteFileAt(path, BytesOf(text));
}

// An undo file of a patch of `length` bytes at `offset` in a file of `size`
// bytes, putting back `old`.
std::string UndoFile(std::uint64_t offset, std::uint64_t size, const std::string& old) {
  // Layout: the magic, then offset, size and old's length, each as 8 bytes with the low byte
  // first, then old itself. UndoFile(2, 10, "ab") is 8 + 24 + 2 = 34 bytes, with offset 2 stored
  // as 02 followed by seven zero bytes.
  std::string undo = "TVUNDO1\n";
  for (const std::uint64_t v : {offset, size, static_cast<std::uint64_t>(old.size())})
    for (int i = 0; i < 8; ++i) undo.push_back(static_cast<char>(v >> (8 * i)));
  return undo + old;
}

// ftruncate sets the length without writing data, so a huge size costs little disk on a file
// system that keeps holes. An ASSERT failure here returns from Sparse only, and the test goes on.
void Sparse(const fs::path& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// One case: its name, what it adds to the common folders, and what the clean-up should remove and
// say.
struct Planted {
  const char* what;
  std::function<void(const fs::path& dir, const fs::path& outside)> plant;
  // The entries of the program folder the clean-up removes; every other
  // entry, there and outside, stays as it was.
  std::set<std::string> removed;
  // A text the start's message holds; empty: no message.
  std::string message = "";
};

class StartCleanUpTest : public ::testing::TestWithParam<Planted> {};

// Lets gtest print a case by its name in failure output.
std::ostream& operator<<(std::ostream& os, const Planted& p) {
  return os << p.what;
}

TEST_P(StartCleanUpTest, OnlyTheProgramsOwnLeftoversChange) {
  const Planted& p = GetParam();
  // dir holds the program's own names plus a user's file; outside holds a file that links may
  // point to, so writes through links can be caught.
  TempDir dir, outside;
  Put(dir.Path() / "SysSetup", "setup");
  Put(dir.Path() / "tessaview", "the program");
  Put(dir.Path() / "notes.txt", "the user's notes");
  Put(dir.Path() / "Bmp Units" / "None.bmp", "picture");
  Put(outside.Path() / "elsewhere.txt", "0123456789");
  p.plant(dir.Path(), outside.Path());
  // Taken after planting, so the expected listing already holds the planted entries and only the
  // named removals are taken away.
  const auto before = Listing(dir.Path()), outsideBefore = Listing(outside.Path());

  std::string message;
  // The clean-up must return, not throw, even on folders or links named like leftovers.
  ASSERT_NO_THROW(message = FinishInterruptedChanges(WorkFolder(dir.Path())));

  auto expected = before;
  for (const auto& name : p.removed) {
    // erase returns 1 only for a name that is really in the listing, so a mistyped removed entry
    // fails here, not silently.
    EXPECT_EQ(expected.erase(name), 1u) << name << " was not planted";
  }
  // The whole listing is compared, so any changed byte, new entry or extra removal inside the
  // folder fails.
  EXPECT_EQ(Listing(dir.Path()), expected);
  // Nothing outside may change, which catches a clean-up writing through a link.
  EXPECT_EQ(Listing(outside.Path()), outsideBefore);
  // An empty expectation demands an empty message; otherwise the expected text only has to appear
  // somewhere in it.
  if (p.message.empty())
    EXPECT_EQ(message, "");
  else
    EXPECT_NE(message.find(p.message), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Planted, StartCleanUpTest,
    ::testing::Values(Planted{"IntentNamingFilesNotTheProgramsErasesNothing",
                              [](const fs::path& dir, const fs::path&) {
                                // The intent names the user's notes.txt and the Bmp Units folder
                                // beside the program's files, so the case expects it kept and
                                // reported, with nothing erased.
                                Put(dir / ".SysSetup.intent",
                                    "TVINTENT1\nE SysSetup\nE tessaview\nX notes.txt\nE Bmp Units\n");
                              },
                              // Kept and named, for the user to give up.
                              {},
                              "已损坏 (第 3 行记的 tessaview 不是程序的文件)"},
                      Planted{"IntentOfAnotherNameIsLeftAlone",
                              [](const fs::path& dir, const fs::path&) {
                                // An intent for a name that is not the program's is kept, and the
                                // start says nothing.
                                Put(dir / ".notes.txt.intent", "TVINTENT1\nE notes.txt\n");
                              },
                              {}},
                      Planted{"UndoBesideALinkWritesNothingOutside",
                              [](const fs::path& dir, const fs::path& outside) {
                                // The undo beside linkfile is kept, since linkfile is not the
                                // program's name. SysSetup becomes a link to the outside file; its
                                // undo file is dropped, yet the outside bytes and the link must
                                // stay unchanged.
                                fs::create_symlink(outside / "elsewhere.txt", dir / "linkfile");
                                Put(dir / ".linkfile.undo", UndoFile(2, 10, "ab"));
                                fs::remove(dir / "SysSetup");
                                fs::create_symlink(outside / "elsewhere.txt", dir / "SysSetup");
                                Put(dir / ".SysSetup.undo", UndoFile(4, 10, "cd"));
                              },
                              {".SysSetup.undo"}},
                      Planted{"LeftoversThatAreLinksAreLeftAlone",
                              [](const fs::path& dir, const fs::path& outside) {
                                // Both leftovers are links to the outside file; each is kept, and
                                // its target is left unchanged.
                                fs::create_symlink(outside / "elsewhere.txt", dir / ".SysSetup.staged");
                                fs::create_symlink(outside / "elsewhere.txt", dir / DeadTemp("SysSetup"));
                              },
                              {}},
                      Planted{"HugeLeftoversAreDroppedUnread",
                              [](const fs::path& dir, const fs::path&) {
                                // 20 << 30 = 21474836480 bytes, 20 GiB; both files must be
                                // removed, and the listing shows they were never read into memory.
                                Sparse(dir / ".SysSetup.undo", off_t{20} << 30);
                                Sparse(dir / ".Ping1.imf.intent", off_t{20} << 30);
                              },
                              {".SysSetup.undo", ".Ping1.imf.intent"}},
                      Planted{"TheUsersOwnHiddenFilesAreLeftAlone",
                              [](const fs::path& dir, const fs::path&) {
                                // Hidden files shaped like leftovers but of the user's own names
                                // must stay.
                                Put(dir / ".notes.undo", UndoFile(0, 16, "xy"));
                                Put(dir / ".photo.staged", "photo");
                                Put(dir / DeadTemp("photo.jpg"), "half a photo");
                              },
                              {}},
                      Planted{"TheProgramsOwnLeftoversGo",
                              [](const fs::path& dir, const fs::path&) {
                                Put(dir / ".ping3.LIS.staged", "staged list");
                                Put(dir / DeadTemp("SysSetup"), "half a setup");
                                // The temp of a staged file, "..Title2.imf.staged.tmp<n>-1", goes
                                // as well.
                                Put(dir / DeadTemp(".Title2.imf.staged"), "half a staged file");
                                // Numbered with this test's own running pid, so the file is
                                // expected to stay.
                                Put(dir / ("." + std::string("SysSetup") + ".tmp" +
                                           std::to_string(::getpid()) + "-1"),
                                    "a running writer's");
                              },
                              {".ping3.LIS.staged", DeadTemp("SysSetup"), DeadTemp(".Title2.imf.staged")}},
                      Planted{"AFolderNamedLikeALeftoverIsNamedAndTheStartGoesOn",
                              [](const fs::path& dir, const fs::path&) {
                                // .SysSetup.intent is a folder with a file in it and is named in
                                // the message; the folder .Ping1.imf.staged stays silently. The
                                // temp after them is still removed, so the start does not stop at
                                // either folder.
                                Put(dir / ".SysSetup.intent" / "inside", "kept");
                                fs::create_directory(dir / ".Ping1.imf.staged");
                                Put(dir / DeadTemp("SysSetup"), "half a setup");
                              },
                              {DeadTemp("SysSetup")},
                              ".SysSetup.intent"},
                      Planted{"TemporaryFilesOfTheProgramsFoldersGo",
                              [](const fs::path& dir, const fs::path& outside) {
                                // Temps inside Documents and Bmp Units go, while the subtitle file
                                // itself stays.
                                Put(dir / "Documents" / "字幕1-1.Txt", "subtitle");
                                Put(dir / "Documents" / DeadTemp("字幕1-1.Txt"), "half a subtitle");
                                Put(dir / "Bmp Units" / DeadTemp("None.bmp"), "half a picture");
                                Put(outside / "docs" / DeadTemp("a.rtf"), "outside");
                                fs::create_symlink(outside / "docs", dir / "Documents" / "linked");
                              },
                              {"Documents/" + DeadTemp("字幕1-1.Txt"), "Bmp Units/" + DeadTemp("None.bmp")}},
                      Planted{"AProgramFolderLinkedBackToTheFolderKeepsTheFoldersRules",
                              [](const fs::path& dir, const fs::path&) {
                                // Documents points back at the program folder. If what is reached
                                // through the link were cleaned by Documents' rules, the user's
                                // notes temp would go; the case expects it kept and only the
                                // SysSetup temp removed.
                                fs::create_symlink(".", dir / "Documents");
                                Put(dir / DeadTemp("notes.txt"), "the user's");
                                Put(dir / DeadTemp("SysSetup"), "half a setup");
                              },
                              {DeadTemp("SysSetup")}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
