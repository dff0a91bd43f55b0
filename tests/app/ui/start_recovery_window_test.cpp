// The program's start on a folder a killed run left with something the
// start cannot put right: it names the file and what the user can do, the
// window opens on what the folder holds, and nothing is erased to get there.
#include <gtest/gtest.h>
#include <sodium.h>

#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/ui/program_run.h"
#include "editor/set_aside.h"
#include "main_window_fixture.h"
#include "support/folder_listing.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;

std::string UndoOf(std::uint64_t offset, std::uint64_t size, const std::string& old) {
  std::string undo = "TVUNDO1\n";
  for (const std::uint64_t v : {offset, size, static_cast<std::uint64_t>(old.size())})
    for (int i = 0; i < 8; ++i) undo.push_back(static_cast<char>(v >> (8 * i)));
  return undo + old;
}

// The line of a change's record that names a new content: its size and
// digest.
std::string ContentLine(const std::string& content) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(content.data()),
                     content.size(), nullptr, 0);
  std::string line = "D " + std::to_string(content.size()) + " ";
  for (const unsigned char b : digest) {
    line += "0123456789abcdef"[b >> 4];
    line += "0123456789abcdef"[b & 0xF];
  }
  return line + "\n";
}

class StartRecoveryWindowTest : public MainWindowTest {
 protected:
  // The start as the program makes it, on the test's folder.
  bool Start() {
    return OpenProgramFolder({[this] { return folder_; }, {}}, prompter_).has_value();
  }

  // The start names the save it could not finish and asks whether to give
  // it up.
  void ExpectOneQuestionNaming(const std::string& file, const std::string& reason) {
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    const ShownMessage& m = prompter_.Messages()[0];
    EXPECT_EQ(m.icon, MsgIcon::Question);
    EXPECT_EQ(m.buttons, MsgButtons::YesNo);
    EXPECT_EQ(m.title, kMainWindowTitle);
    EXPECT_NE(m.text.find("上次运行中断时有保存未能完成"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find((Dir() / file).string()), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(reason), std::string::npos) << m.text;
    EXPECT_TRUE(m.text.ends_with("是否放弃这些未完成的保存？")) << m.text;
  }

  // A removal's SysSetup kept elsewhere through a link, killed after its
  // intent file; the link was pointed at another file since. The files of
  // screen 1's main area were set aside for the change.
  void LeaveChangeThroughALinkChangedSince() {
    WriteSysSetup({NamedScreen("甲"), NamedScreen("乙"), NamedScreen("丙")}, 0);
    const Bytes three = ReadFile("SysSetup");
    fs::remove(Dir() / "SysSetup");
    WriteFileAt(outside_.Path() / "setup", three);
    WriteFileAt(outside_.Path() / "other", three);
    WriteFileAt(outside_.Path() / ".setup.staged", BytesOf("the new list"));
    fs::create_symlink(outside_.Path() / "other", Dir() / "SysSetup");
    WriteFile(".SysSetup.intent", "TVINTENT1\nW SysSetup\nT " + (outside_.Path() / "setup").string() + "\n");
    TScreenRecord changed = NamedScreen("甲");
    changed.SetHasClock(1);
    char fingerprint[17];
    std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                  static_cast<unsigned long long>(RecordFingerprint(changed)));
    asideName_ = "~erasing-1-" + std::string(fingerprint) + "-0-Ping1.imf";
    WriteFile(asideName_, std::string("the pages of screen 1"));
  }

  TempDir outside_;
  std::string asideName_;
};

// A removal's SysSetup kept elsewhere through a link, killed after its
// intent file; the link was pointed at another file since. The change is
// not made through a link it did not find there.
// Answered 否, the change is kept as it stands: nothing is erased, the files
// set aside for it wait, the window opens, and the next start asks again.
TEST_F(StartRecoveryWindowTest, AChangeThroughALinkChangedSinceIsNamedAndKeptOnNo) {
  LeaveChangeThroughALinkChangedSince();
  const auto folder = TreeListing(Dir()), outside = TreeListing(outside_.Path());

  for (int start = 0; start < 2; ++start) {
    prompter_.Clear();
    ASSERT_TRUE(Start());
    ExpectOneQuestionNaming("SysSetup", "已不是指向 " + (outside_.Path() / "setup").string() + " 的链接");
    EXPECT_EQ(TreeListing(Dir()), folder);
    EXPECT_EQ(TreeListing(outside_.Path()), outside);
  }
  prompter_.Clear();
  TFrm_Main& w = Open();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.TreV_Ping->topLevelItemCount(), 3);
  EXPECT_TRUE(prompter_.Messages().empty());
}

// Answered 是, the change is given up: its intent and hidden files go, its
// files stay as they are now, the files set aside come back, and a later
// save of its files is made.
TEST_F(StartRecoveryWindowTest, AChangeGivenUpOnYesLeavesItsFilesAsTheyAreAndLaterSavesWork) {
  LeaveChangeThroughALinkChangedSince();
  const Bytes other = ReadFileAt(outside_.Path() / "other"), setup = ReadFileAt(outside_.Path() / "setup");
  prompter_.Answer(MsgAnswer::Yes);
  ASSERT_TRUE(Start());
  ExpectOneQuestionNaming("SysSetup", "已不是指向 " + (outside_.Path() / "setup").string() + " 的链接");
  EXPECT_EQ(TreeListing(Dir()),
            (std::map<std::string, std::string>{{"Ping1.imf", "the pages of screen 1"},
                                                {"SysSetup", "-> " + (outside_.Path() / "other").string()}}));
  EXPECT_EQ(TreeListing(outside_.Path()),
            (std::map<std::string, std::string>{{"other", StringOf(other)}, {"setup", StringOf(setup)}}));

  const Bytes later = BytesOf("a later list");
  EXPECT_NO_THROW(
      folder_.WriteTogether(std::vector<FileChange>{{"SysSetup", std::span<const std::uint8_t>(later)}}));
  EXPECT_EQ(ReadFileAt(outside_.Path() / "other"), later);
  prompter_.Clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(prompter_.Messages().empty());
}

// A disk that is not mounted: SysSetup and the parameters of screens 1 and 9
// are links into its empty mount point. The start names each link with its file
// before anything is written; answered 否, the run ends and nothing is
// written, 是 opens the window.
TEST_F(StartRecoveryWindowTest, ALinkWhoseFileIsMissingIsNamedBeforeAnythingIsWritten) {
  const fs::path mount = outside_.Path() / "usb";
  fs::create_directory(mount);
  fs::create_symlink(mount / "SysSetup", Dir() / "SysSetup");
  fs::create_symlink("../" + outside_.Path().filename().string() + "/usb/SetPIng1", Dir() / "SetPIng1");
  fs::create_symlink(mount / "SetPIng9", Dir() / "SetPIng9");
  WriteFileAt(mount.parent_path() / "notes.txt", BytesOf("the user's"));
  fs::create_symlink(mount.parent_path() / "notes.txt", Dir() / "Config.ini");
  const auto folder = TreeListing(Dir());

  EXPECT_FALSE(Start());
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  const ShownMessage& m = prompter_.Messages()[0];
  EXPECT_EQ(m.buttons, MsgButtons::YesNo);
  for (const std::string name : {"SysSetup", "SetPIng1", "SetPIng9"}) {
    const std::string file = (mount / name).lexically_normal().string();
    EXPECT_NE(m.text.find("文件 " + (Dir() / name).string() + " 是指向 " + file + " 的链接, 但 " + file +
                          " 不存在 (它所在的磁盘是否未接上?)"),
              std::string::npos)
        << m.text;
  }
  // Not one that is there.
  EXPECT_EQ(m.text.find("Config.ini"), std::string::npos) << m.text;
  EXPECT_TRUE(fs::is_empty(mount));
  EXPECT_EQ(TreeListing(Dir()), folder);

  prompter_.Clear();
  prompter_.Answer(MsgAnswer::Yes);
  ASSERT_TRUE(Start());
  EXPECT_EQ(prompter_.Messages().size(), 1u);
}

// A torn patch whose undo cannot be applied: the disk is read-only. The
// file is named as torn, never as unchanged, and no answer may remove its
// undo file: the start warns and asks nothing.
TEST_F(StartRecoveryWindowTest, AnUndoTheStartCannotWriteIsNamedAndTheWindowOpens) {
  WriteSysSetup({NamedScreen("甲")}, 0);
  WriteFile("SetPIng1", std::string("01xx456789"));
  WriteFile(".SetPIng1.undo", UndoOf(2, 10, "23"));
  SmallDisk disk(Dir());
  SKIP_UNLESS_MOUNTED(disk);
  disk.SetReadOnly(true);
  const auto folder = TreeListing(Dir());

  ASSERT_TRUE(Start());
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  const ShownMessage& m = prompter_.Messages()[0];
  EXPECT_EQ(m.icon, MsgIcon::Warning);
  EXPECT_EQ(m.buttons, MsgButtons::Ok);
  EXPECT_NE(m.text.find("可能一部分是新的内容、一部分是旧的"), std::string::npos) << m.text;
  EXPECT_NE(m.text.find((Dir() / "SetPIng1").string() + " (恢复文件 " + (Dir() / ".SetPIng1.undo").string()),
            std::string::npos)
      << m.text;
  EXPECT_NE(m.text.find(std::strerror(EROFS)), std::string::npos) << m.text;
  EXPECT_EQ(m.text.find("保持原样"), std::string::npos) << m.text;
  EXPECT_EQ(TreeListing(Dir()), folder);
  prompter_.Clear();
  TFrm_Main& w = Open();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.TreV_Ping->topLevelItemCount(), 1);

  // Once the disk can be written, the next start puts the file right.
  w.hide();
  disk.SetReadOnly(false);
  prompter_.Clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(StringOf(ReadFile("SetPIng1")), "0123456789");
  EXPECT_FALSE(FileExists(".SetPIng1.undo"));
}

// A main-area save killed between its renames, its pages' disk not mounted
// at the next start: the new list is in, the new pages away with the disk.
// The start asks whether to start all the same (the link's file is
// missing), then names the list as new already, never the files as
// unchanged; given up, the list stays new, as the question said.
TEST_F(StartRecoveryWindowTest, AChangeMadePartWayNamesTheFilesAlreadyNew) {
  const fs::path mount = outside_.Path() / "usb";
  fs::create_directory(mount);
  fs::create_symlink(mount / "Ping1.imf", Dir() / "Ping1.imf");
  WriteFile("ping1.lis", std::string("new list"));
  WriteFile(".ping1.lis.intent", "TVINTENT1\nW ping1.lis\n" + ContentLine("new list") + "W Ping1.imf\nT " +
                                     (mount / "Ping1.imf").string() + "\n" + ContentLine("new pages"));
  prompter_.Answer(MsgAnswer::Yes);
  prompter_.Answer(MsgAnswer::Yes);
  ASSERT_TRUE(Start());
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  const std::string& text = prompter_.Messages()[1].text;
  EXPECT_EQ(text.find("保持原样"), std::string::npos) << text;
  EXPECT_NE(
      text.find("下面这些文件已是新的内容, 同一次保存的其他文件还是旧的:\n" + (Dir() / "ping1.lis").string()),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("磁盘是否未接上"), std::string::npos) << text;
  EXPECT_NE(text.find("已是新内容的文件保持新的内容"), std::string::npos) << text;
  EXPECT_FALSE(FileExists(".ping1.lis.intent"));
  EXPECT_EQ(StringOf(ReadFile("ping1.lis")), "new list");
}

// SysSetup kept on a disk the start cannot write: the change is kept and
// asked about. Given up while the disk is still read-only, its staged file
// there cannot go: the warning says the next start with the disk writable
// finishes the give-up. A start while it is still read-only says the same
// and offers nothing (no 否 that would keep a change to complete); once the
// disk can be written, the start finishes the give-up, leaves nothing
// behind, and a later save is made.
TEST_F(StartRecoveryWindowTest, AGiveUpOnAReadOnlyDiskIsFinishedByTheFirstStartThatCanWrite) {
  const fs::path disk = outside_.Path() / "disk";
  WriteFileAt(disk / "SysSetup", BytesOf("old setup"));
  WriteFileAt(disk / ".SysSetup.staged", BytesOf("new setup"));
  fs::create_symlink(disk / "SysSetup", Dir() / "SysSetup");
  WriteFile(".SysSetup.intent",
            "TVINTENT1\nW SysSetup\nT " + (disk / "SysSetup").string() + "\n" + ContentLine("new setup"));
  SmallDisk small(disk);
  SKIP_UNLESS_MOUNTED(small);
  small.SetReadOnly(true);

  prompter_.Answer(MsgAnswer::Yes);
  ASSERT_TRUE(Start());
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[0].buttons, MsgButtons::YesNo);
  EXPECT_NE(prompter_.Messages()[0].text.find("只读"), std::string::npos) << prompter_.Messages()[0].text;
  const std::string finished = "程序会在下一次启动时 (磁盘可写时) 删除剩下的隐藏文件, 把放弃做完";
  EXPECT_NE(prompter_.Messages()[1].text.find(finished), std::string::npos) << prompter_.Messages()[1].text;
  EXPECT_EQ(prompter_.Messages()[1].text.find("再次询问"), std::string::npos) << prompter_.Messages()[1].text;

  prompter_.Clear();
  const auto folder = TreeListing(Dir()), onDisk = TreeListing(disk);
  ASSERT_TRUE(Start());
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  const ShownMessage& m = prompter_.Messages()[0];
  EXPECT_EQ(m.icon, MsgIcon::Warning);
  EXPECT_EQ(m.buttons, MsgButtons::Ok);
  EXPECT_NE(m.text.find("下面这些保存已经放弃, 但它们的隐藏文件还未能全部删除:\n" +
                        (Dir() / ".SysSetup.intent").string()),
            std::string::npos)
      << m.text;
  EXPECT_NE(m.text.find(finished), std::string::npos) << m.text;
  for (const char* promise : {"选“否”", "把它们做完", "保持原样", "是否放弃"})
    EXPECT_EQ(m.text.find(promise), std::string::npos) << promise << " in " << m.text;
  EXPECT_EQ(TreeListing(Dir()), folder);
  EXPECT_EQ(TreeListing(disk), onDisk);

  // The user gave it up already: the start finishes that without a word.
  small.SetReadOnly(false);
  prompter_.Clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(prompter_.Messages().empty());
  EXPECT_EQ(TreeListing(disk), (std::map<std::string, std::string>{{"SysSetup", "old setup"}}));
  EXPECT_FALSE(FileExists(".SysSetup.intent"));
  const Bytes later = BytesOf("a later setup");
  EXPECT_NO_THROW(
      folder_.WriteTogether(std::vector<FileChange>{{"SysSetup", std::span<const std::uint8_t>(later)}}));
  EXPECT_EQ(ReadFileAt(disk / "SysSetup"), later);
}

}  // namespace
