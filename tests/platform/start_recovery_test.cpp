// The start's recovery (WorkFolder::FinishInterruptedWrites) on what a
// killed run left beside the files the folder's links point to: a change it
// cannot complete keeps every staged file it may still finish with, wherever
// its link points now; an undo file is applied only to the file it was made
// for; outside the folder only the program's own leftovers are touched, and
// none is named to the user; and a change the user gives up leaves no hidden
// file behind that would refuse a later save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "support/temp_program_folder.h"

namespace fs = std::filesystem;

namespace {

pid_t EndedPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::string DeadTemp(const std::string& name) {
  static const pid_t ended = EndedPid();
  return "." + name + ".tmp" + std::to_string(ended) + "-7";
}

void Put(const fs::path& path, const std::string& text) {
  WriteFileAt(path, BytesOf(text));
}

std::string Text(const fs::path& path) {
  return StringOf(ReadFileAt(path));
}

// Every entry under `dir`, not followed: a file's text, "<link> text",
// "<folder>", "<fifo>".
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(dir).generic_string();
    const auto status = it->symlink_status();
    if (fs::is_symlink(status))
      out[name] = "<link> " + fs::read_symlink(it->path()).string();
    else if (fs::is_directory(status))
      out[name] = "<folder>";
    else if (fs::is_fifo(status))
      out[name] = "<fifo>";
    else
      out[name] = Text(it->path());
  }
  return out;
}

// An undo file of the current format: it puts `old` back at `offset` in the
// file of `size` bytes with the given identity.
std::string Undo(std::uint64_t offset, std::uint64_t size, const std::string& old, const struct stat& file) {
  std::string undo = "TVUNDO2\n";
  for (const std::uint64_t v :
       {offset, size, static_cast<std::uint64_t>(old.size()), static_cast<std::uint64_t>(file.st_dev),
        static_cast<std::uint64_t>(file.st_ino)})
    for (int i = 0; i < 8; ++i) undo.push_back(static_cast<char>(v >> (8 * i)));
  return undo + old;
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

bool IsWorkFile(std::string_view name) {
  return name == "ping1.lis" || name == "Ping1.imf" || name == "SysSetup";
}

// A program folder "prog" and the folders its links point into, side by
// side in one run folder.
class StartRecoveryTest : public ::testing::Test {
 protected:
  fs::path Prog() const { return run_.Path() / "prog"; }
  fs::path Media() const { return run_.Path() / "media"; }
  void SetUp() override { fs::create_directories(Prog()); }

  // What a main-area save of screen 1 leaves when killed after its intent
  // file: the new list and pages staged, Ping1.imf a link to the disk.
  void LeaveChangeAfterIntent(const std::string& linkText, const fs::path& disk, const std::string& through) {
    Put(disk / "Ping1.imf", "old pages");
    Put(disk / ".Ping1.imf.staged", "new pages");
    fs::create_symlink(linkText, Prog() / "Ping1.imf");
    Put(Prog() / "ping1.lis", "old list");
    Put(Prog() / ".ping1.lis.staged", "new list");
    Put(Prog() / ".ping1.lis.intent", "TVINTENT1\nW ping1.lis\nW Ping1.imf\nT " + through + "\n");
  }

  InterruptedWrites Start() const { return WorkFolder(Prog()).FinishInterruptedWrites(IsWorkFile); }

  void ExpectOldOrNewAsAWhole() const {
    const WorkFolder folder(Prog());
    const std::string list = StringOf(folder.ReadAll("ping1.lis")),
                      pages = StringOf(folder.ReadAll("Ping1.imf"));
    EXPECT_TRUE((list == "old list" && pages == "old pages") || (list == "new list" && pages == "new pages"))
        << list << " / " << pages;
  }

  TempDir run_;
};

// The disk came back at another mount point and the user pointed the link
// there: the change is kept with the staged pages on that disk, and once
// everything is put back the next start completes it whole.
TEST_F(StartRecoveryTest, AKeptChangeKeepsItsStagedFilesWhereverItsLinkPointsNow) {
  LeaveChangeAfterIntent("../media/usb/Ping1.imf", Media() / "usb", "../media/usb/Ping1.imf");
  fs::rename(Media() / "usb", Media() / "usb1");
  fs::remove(Prog() / "Ping1.imf");
  fs::create_symlink("../media/usb1/Ping1.imf", Prog() / "Ping1.imf");
  const auto prog = Listing(Prog()), media = Listing(Media());

  const InterruptedWrites kept = Start();
  ASSERT_EQ(kept.unfinished.size(), 1u);
  EXPECT_TRUE(kept.stuck.empty());
  EXPECT_EQ(Listing(Prog()), prog);
  EXPECT_EQ(Listing(Media()), media) << "the new pages must stay for the change";
  ASSERT_EQ(kept.kept.size(), 1u);
  EXPECT_EQ(kept.kept[0].record, Prog() / ".ping1.lis.intent");

  fs::rename(Media() / "usb1", Media() / "usb");
  fs::remove(Prog() / "Ping1.imf");
  fs::create_symlink("../media/usb/Ping1.imf", Prog() / "Ping1.imf");
  EXPECT_TRUE(Start().unfinished.empty());
  EXPECT_EQ(Text(Prog() / "ping1.lis"), "new list");
  EXPECT_EQ(Text(Media() / "usb" / "Ping1.imf"), "new pages");
  EXPECT_EQ(Listing(Media()),
            (std::map<std::string, std::string>{{"usb", "<folder>"}, {"usb/Ping1.imf", "new pages"}}));
}

// A folder on an absolute link's path replaced by a link to its new place:
// the link still ends at the same file, and whatever the start makes of the
// change, its staged files are not lost: the files end old or new whole.
TEST_F(StartRecoveryTest, AFolderOnTheLinksPathMovedElsewhereLosesNoStagedFile) {
  const fs::path page = Media() / "usb" / "Ping1.imf";
  LeaveChangeAfterIntent(page.string(), Media() / "usb", page.string());
  fs::rename(Media(), run_.Path() / "media2");
  fs::create_directory_symlink("media2", Media());

  for (int start = 0; start < 2; ++start) {
    const InterruptedWrites found = Start();
    ExpectOldOrNewAsAWhole();
    if (!found.unfinished.empty()) {
      EXPECT_TRUE(fs::exists(Prog() / ".ping1.lis.staged"));
      EXPECT_TRUE(fs::exists(run_.Path() / "media2" / "usb" / ".Ping1.imf.staged"));
    }
  }
}

// An undo file names the very file it was made for: another file of the same
// size the user put in its place is not undone, and the undo file goes.
TEST_F(StartRecoveryTest, AnUndoIsAppliedOnlyToTheFileItWasMadeFor) {
  for (const bool inFolder : {true, false}) {
    for (const bool replaced : {false, true}) {
      SCOPED_TRACE(std::string(inFolder ? "in the folder" : "through a link") +
                   (replaced ? ", replaced" : ", the same file"));
      for (const auto& e : fs::directory_iterator(run_.Path())) fs::remove_all(e.path());
      fs::create_directories(Prog());
      const fs::path page = inFolder ? Prog() / "Ping1.imf" : Media() / "page";
      if (!inFolder) fs::create_symlink("../media/page", Prog() / "Ping1.imf");
      Put(page, "01cd456789");
      const fs::path undo = page.parent_path() / ("." + page.filename().string() + ".undo");
      Put(undo, Undo(2, 10, "ab", StatOf(page)));
      if (replaced) {
        // Written first, then put in place: it cannot take the inode back.
        Put(page.parent_path() / "copy", "01xy456789");
        fs::rename(page.parent_path() / "copy", page);
      }
      const InterruptedWrites found = Start();
      EXPECT_TRUE(found.unfinished.empty());
      EXPECT_EQ(Text(page), replaced ? "01xy456789" : "01ab456789");
      EXPECT_FALSE(fs::exists(undo));
    }
  }
}

// Beside a linked file outside the folder, files named like the program's
// leftovers that the program did not make stay as they are and are named
// nowhere; its own go. In the folder, the same names are its own.
TEST_F(StartRecoveryTest, OutsideTheFolderOnlyTheProgramsOwnLeftoversAreTouched) {
  const fs::path disk = Media() / "usb";
  Put(disk / "Ping1.imf", "0123456789");
  fs::create_symlink("../media/usb/Ping1.imf", Prog() / "Ping1.imf");
  Put(disk / "other.imf", "abcdefghij");
  ASSERT_EQ(::mkfifo((disk / ".Ping1.imf.staged").c_str(), 0644), 0);
  fs::create_directory(disk / DeadTemp("Ping1.imf"));
  Put(disk / ".Ping1.imf.undo", "the user's own notes, in no format of the program's");
  Put(disk / DeadTemp(".Ping1.imf.staged"), "half a staged file");
  // The user's leftover-like names of files no link of the folder names.
  Put(disk / ".other.imf.undo", Undo(0, 10, "AB", StatOf(disk / "other.imf")));
  Put(disk / DeadTemp("other.imf"), "the other program's");
  const auto before = Listing(Media());

  const InterruptedWrites found = Start();
  EXPECT_TRUE(found.unfinished.empty());
  EXPECT_TRUE(found.stuck.empty()) << found.stuck.front();
  auto expected = before;
  expected.erase("usb/" + DeadTemp(".Ping1.imf.staged"));
  EXPECT_EQ(Listing(Media()), expected);

  // One of the first format names no file: beside a linked file it may be
  // the user's, and a file of its size is no proof it was made for it.
  std::string byTheSize = "TVUNDO1\n";
  for (const std::uint64_t v : {std::uint64_t{2}, std::uint64_t{10}, std::uint64_t{2}})
    for (int i = 0; i < 8; ++i) byTheSize.push_back(static_cast<char>(v >> (8 * i)));
  Put(disk / ".Ping1.imf.undo", byTheSize + "ZZ");
  EXPECT_TRUE(Start().unfinished.empty());
  EXPECT_EQ(Text(disk / "Ping1.imf"), "0123456789");
  EXPECT_EQ(Text(disk / ".Ping1.imf.undo"), byTheSize + "ZZ");

  // A regular undo file of the program's for the linked file, made for
  // another file of that size, is the program's: dropped, nothing undone.
  Put(disk / "stand-in", "0123456789");
  Put(disk / ".Ping1.imf.undo", Undo(2, 10, "ZZ", StatOf(disk / "stand-in")));
  EXPECT_TRUE(Start().unfinished.empty());
  EXPECT_EQ(Text(disk / "Ping1.imf"), "0123456789");
  EXPECT_FALSE(fs::exists(disk / ".Ping1.imf.undo"));
}

// A text of Documents kept elsewhere through a link: the temporary file a
// killed save of it left beside the user's text goes, and nothing else there.
TEST_F(StartRecoveryTest, TheTemporaryFileOfALinkedTextInDocumentsGoes) {
  const fs::path texts = run_.Path() / "texts";
  Put(texts / "news.txt", "the user's text");
  Put(texts / DeadTemp("news.txt"), "half a text");
  Put(texts / DeadTemp("notes.txt"), "not a linked file's");
  ASSERT_EQ(::mkfifo((texts / DeadTemp("news.txt.x")).c_str(), 0644), 0);
  fs::create_directories(Prog() / "Documents");
  fs::create_symlink("../../texts/news.txt", Prog() / "Documents" / "字幕1-1.Txt");
  auto expected = Listing(texts);
  expected.erase(DeadTemp("news.txt"));

  const std::string subfolders[] = {"Documents"};
  for (int start = 0; start < 2; ++start) {
    const InterruptedWrites found = WorkFolder(Prog()).FinishInterruptedWrites(IsWorkFile, subfolders);
    EXPECT_TRUE(found.unfinished.empty() && found.stuck.empty());
    EXPECT_EQ(Listing(texts), expected);
  }
}

// Giving up a kept change removes its intent and every staged file it kept,
// leaves its files as they are now, and a later save of them works.
TEST_F(StartRecoveryTest, AGivenUpChangeLeavesNoHiddenFileAndLaterSavesWork) {
  LeaveChangeAfterIntent("../media/usb/Ping1.imf", Media() / "usb", "../media/usb/Ping1.imf");
  fs::rename(Media() / "usb", Media() / "usb1");
  fs::remove(Prog() / "Ping1.imf");
  fs::create_symlink("../media/usb1/Ping1.imf", Prog() / "Ping1.imf");
  Put(Media() / "usb1" / "notes.txt", "the user's");
  const InterruptedWrites kept = Start();
  ASSERT_EQ(kept.kept.size(), 1u);

  const WorkFolder folder(Prog());
  EXPECT_TRUE(folder.GiveUpInterruptedWrites(kept).empty());
  EXPECT_EQ(Listing(Prog()),
            (std::map<std::string, std::string>{{"Ping1.imf", "<link> ../media/usb1/Ping1.imf"},
                                                {"ping1.lis", "old list"}}));
  EXPECT_EQ(Listing(Media()),
            (std::map<std::string, std::string>{
                {"usb1", "<folder>"}, {"usb1/Ping1.imf", "old pages"}, {"usb1/notes.txt", "the user's"}}));
  EXPECT_TRUE(Start().unfinished.empty());

  const Bytes list = BytesOf("later list"), pages = BytesOf("later pages");
  ASSERT_NO_THROW(
      folder.WriteTogether(std::vector<FileChange>{{"ping1.lis", std::span<const std::uint8_t>(list)},
                                                   {"Ping1.imf", std::span<const std::uint8_t>(pages)}}));
  EXPECT_EQ(Text(Prog() / "ping1.lis"), "later list");
  EXPECT_EQ(Text(Media() / "usb1" / "Ping1.imf"), "later pages");
}

// A damaged or planted intent whose step names a file outside the folder
// that no link of it names: giving it up removes nothing there.
TEST_F(StartRecoveryTest, AGivenUpIntentNamingAFileNoLinkNamesRemovesNothingOutside) {
  const fs::path elsewhere = Media() / "elsewhere";
  Put(elsewhere / "SysSetup", "the user's setup");
  Put(elsewhere / ".SysSetup.staged", "the user's notes");
  Put(Prog() / "SysSetup", "old setup");
  Put(Prog() / ".SysSetup.intent", "TVINTENT1\nW SysSetup\nT " + (elsewhere / "SysSetup").string() + "\n");
  const auto media = Listing(Media());

  const InterruptedWrites kept = Start();
  ASSERT_EQ(kept.kept.size(), 1u);
  EXPECT_TRUE(WorkFolder(Prog()).GiveUpInterruptedWrites(kept).empty());
  EXPECT_EQ(Listing(Media()), media);
  EXPECT_EQ(Listing(Prog()), (std::map<std::string, std::string>{{"SysSetup", "old setup"}}));
  EXPECT_TRUE(Start().unfinished.empty());
}

}  // namespace
