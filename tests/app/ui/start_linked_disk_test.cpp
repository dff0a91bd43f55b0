// The program's start on a folder whose files lie, through links, on a disk
// that comes and goes. The disk here is a folder renamed away and replaced
// by an empty one, as an unmounted disk leaves its mount point: every link
// whose file is missing, of any screen and in "Documents" and "Bmp Units",
// is named before anything is written; and the temporary files killed saves
// left in a "Documents" or "Bmp Units" kept elsewhere through a link go, as
// in plain folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/ui/program_run.h"
#include "main_window_fixture.h"
#include "support/folder_listing.h"

namespace {

namespace fs = std::filesystem;

// A temporary file's name as a save of `name` by process `pid` makes it.
std::string TempOf(const std::string& name, pid_t pid) {
  return "." + name + ".tmp" + std::to_string(pid) + "-7";
}

pid_t EndedPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(text.substr(at, nl - at));
  lines.push_back(text.substr(at));
  return lines;
}

std::string MissingLine(const fs::path& link, const fs::path& file, const char* kind = "文件 ") {
  return kind + link.string() + " 是指向 " + file.string() + " 的链接, 但 " + file.string() +
         " 不存在 (它所在的磁盘是否未接上?)";
}

class StartLinkedDiskTest : public MainWindowTest {
 protected:
  fs::path Disk() const { return outside_.Path() / "usb"; }

  // The start as the program makes it, on the test's folder.
  bool Start() {
    return OpenProgramFolder({[this] { return folder_; }, {}}, prompter_).has_value();
  }

  // The disk goes: its folder moves away and an empty mount point stays.
  void Unmount() {
    fs::rename(Disk(), outside_.Path() / "usb-away");
    fs::create_directory(Disk());
  }

  TempDir outside_;
};

// Screen 3's files and a text of Documents on the disk, linked one by one,
// by an absolute link, a relative one and a link to a link, and Bmp Units
// linked whole: once the disk is away the start names each link with the
// file it points to, sorted, before it writes or removes anything; a link
// that ends nowhere is named as such. Answered 否, nothing has changed; 是
// opens on the same folder.
TEST_F(StartLinkedDiskTest, EveryLinkWhoseFileIsMissingIsNamedBeforeAnythingIsWritten) {
  WriteSysSetup({NamedScreen("甲"), NamedScreen("乙"), NamedScreen("丙")}, 0);
  for (const char* name : {"Ping3.imf", "ping3.lis", "SetPIng3", "a.rtf", "pics/logo.bmp", "there.ini"})
    WriteFileAt(Disk() / name, BytesOf(name));
  fs::create_symlink(Disk() / "Ping3.imf", Dir() / "Ping3.imf");
  fs::create_symlink("../" + outside_.Path().filename().string() + "/usb/ping3.lis", Dir() / "ping3.lis");
  fs::create_symlink(Disk() / "SetPIng3", outside_.Path() / "hop");
  fs::create_symlink(outside_.Path() / "hop", Dir() / "SetPIng3");
  fs::create_directory(Dir() / "Documents");
  fs::create_symlink(Disk() / "a.rtf", Dir() / "Documents" / "a.rtf");
  fs::create_symlink(Disk() / "pics", Dir() / "Bmp Units");
  fs::create_symlink("Title2.Txt", Dir() / "Title2.Txt");
  // Not named: a link whose file is there, one no writer uses, the hidden
  // names in Documents.
  WriteFileAt(outside_.Path() / "Config.ini", BytesOf("[Main]\n"));
  fs::create_symlink(outside_.Path() / "Config.ini", Dir() / "Config.ini");
  fs::create_symlink(Disk() / "notes.txt", Dir() / "notes.txt");
  fs::create_symlink(Disk() / "b.rtf", Dir() / "Documents" / ".b.rtf");
  // A leftover the start's clean-up would remove.
  const std::string leftover = TempOf("SysSetup", EndedPid());
  WriteFile(leftover, std::string("half a table"));
  Unmount();
  const auto folder = TreeListing(Dir()), outside = TreeListing(outside_.Path());

  EXPECT_FALSE(Start());
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  const ShownMessage& m = prompter_.Messages()[0];
  EXPECT_EQ(m.icon, MsgIcon::Warning);
  EXPECT_EQ(m.buttons, MsgButtons::YesNo);
  ASSERT_TRUE(m.text.ends_with(kMissingLinkedFilesQuestion)) << m.text;
  const std::vector<std::string> expected = {
      MissingLine(Dir() / "Bmp Units", Disk() / "pics", "文件夹 "),
      MissingLine(Dir() / "Documents" / "a.rtf", Disk() / "a.rtf"),
      MissingLine(Dir() / "Ping3.imf", Disk() / "Ping3.imf"),
      MissingLine(Dir() / "SetPIng3", Disk() / "SetPIng3"),
      "文件 " + (Dir() / "Title2.Txt").string() + " 是一个链接, 但它不指向任何文件 (链接成环)",
      MissingLine(Dir() / "ping3.lis", Disk() / "ping3.lis"),
  };
  EXPECT_EQ(Lines(m.text.substr(0, m.text.size() - std::string(kMissingLinkedFilesQuestion).size())),
            expected);
  EXPECT_EQ(TreeListing(Dir()), folder);
  EXPECT_EQ(TreeListing(outside_.Path()), outside);

  // A Bmp Units that is not there is no error of the start's.
  prompter_.Clear();
  prompter_.Answer(MsgAnswer::Yes);
  ASSERT_TRUE(Start());
  EXPECT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_TRUE(fs::is_empty(Disk()));
  EXPECT_FALSE(FileExists(leftover));
}

// The files of 64 screens on the disk: the first links are named, in order,
// and the rest counted.
TEST_F(StartLinkedDiskTest, ManyMissingLinksNameTheFirstAndCountTheRest) {
  fs::create_directory(Disk());
  for (int n = 1; n <= 64; ++n)
    for (const std::string& name : {"Ping" + std::to_string(n) + ".imf", "SetPIng" + std::to_string(n)})
      fs::create_symlink(Disk() / name, Dir() / name);

  EXPECT_FALSE(Start());
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  const std::string& text = prompter_.Messages()[0].text;
  const auto lines = Lines(text.substr(0, text.size() - std::string(kMissingLinkedFilesQuestion).size()));
  ASSERT_EQ(lines.size(), 21u) << text;
  EXPECT_EQ(lines[0], MissingLine(Dir() / "Ping1.imf", Disk() / "Ping1.imf"));
  EXPECT_EQ(lines[1], MissingLine(Dir() / "Ping10.imf", Disk() / "Ping10.imf"));
  EXPECT_EQ(lines[20], "……另有 108 个这样的链接");
}

// Documents kept on the disk through a relative link, Bmp Units through a
// link to a link: a temporary file of a save that ended goes; one of a save
// still running, the user's files and a temporary file's look-alike that no
// writer made stay. Every start alike.
TEST_F(StartLinkedDiskTest, TheTemporaryFilesOfEndedSavesGoFromLinkedDocumentsAndBmpUnits) {
  const pid_t ended = EndedPid(), running = ::getpid();
  for (const char* sub : {"docs", "pics"}) {
    WriteFileAt(Disk() / sub / "a.rtf", BytesOf("the user's"));
    WriteFileAt(Disk() / sub / TempOf("a.rtf", ended), Bytes(1 << 20, 'x'));
    WriteFileAt(Disk() / sub / TempOf("b.rtf", running), BytesOf("being written"));
    WriteFileAt(Disk() / sub / ".a.rtf.tmp", BytesOf("the user's too"));
  }
  fs::create_symlink("../" + outside_.Path().filename().string() + "/usb/docs", Dir() / "Documents");
  fs::create_symlink(Disk() / "pics", outside_.Path() / "hop");
  fs::create_symlink(outside_.Path() / "hop", Dir() / "Bmp Units");
  auto expected = TreeListing(outside_.Path());
  for (const char* sub : {"docs", "pics"})
    expected.erase("usb/" + std::string(sub) + "/" + TempOf("a.rtf", ended));
  const auto folder = TreeListing(Dir());

  for (int start = 0; start < 2; ++start) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(prompter_.Messages().empty()) << prompter_.Messages()[0].text;
    EXPECT_EQ(TreeListing(outside_.Path()), expected);
    EXPECT_EQ(TreeListing(Dir()), folder);
  }
}

}  // namespace
