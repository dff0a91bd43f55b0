// The program's start on a folder a killed run left with something the
// start cannot put right: it names the file and what the user can do, the
// window opens on what the folder holds, and nothing is erased to get there.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/ui/program_run.h"
#include "main_window_fixture.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;

// Every entry under `dir`: a file's bytes, "-> text" for a link.
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().lexically_relative(dir).generic_string();
    out[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : StringOf(ReadFileAt(e.path()));
  }
  return out;
}

std::string UndoOf(std::uint64_t offset, std::uint64_t size, const std::string& old) {
  std::string undo = "TVUNDO1\n";
  for (const std::uint64_t v : {offset, size, static_cast<std::uint64_t>(old.size())})
    for (int i = 0; i < 8; ++i) undo.push_back(static_cast<char>(v >> (8 * i)));
  return undo + old;
}

class StartRecoveryWindowTest : public MainWindowTest {
 protected:
  // The start as the program makes it, on the test's folder.
  bool Start() {
    return OpenProgramFolder({[this] { return folder_; }, {}}, prompter_).has_value();
  }

  void ExpectOneWarningNaming(const std::string& file, const std::string& reason) {
    ASSERT_EQ(prompter_.Messages().size(), 1u);
    const ShownMessage& m = prompter_.Messages()[0];
    EXPECT_EQ(m.icon, MsgIcon::Warning);
    EXPECT_EQ(m.title, kMainWindowTitle);
    EXPECT_NE(m.text.find("上次运行中断时有保存未能完成"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find((Dir() / file).string()), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(reason), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("然后重新启动程序"), std::string::npos) << m.text;
  }

  TempDir outside_;
};

// A removal's SysSetup kept elsewhere through a link, killed after its
// intent file; the link was pointed at another file since. The change is
// not made through a link it did not find there.
TEST_F(StartRecoveryWindowTest, AChangeThroughALinkChangedSinceIsNamedAndTheWindowOpens) {
  WriteSysSetup({NamedScreen("甲"), NamedScreen("乙"), NamedScreen("丙")}, 0);
  const Bytes three = ReadFile("SysSetup");
  fs::remove(Dir() / "SysSetup");
  WriteFileAt(outside_.Path() / "setup", three);
  WriteFileAt(outside_.Path() / "other", three);
  WriteFileAt(outside_.Path() / ".setup.staged", BytesOf("the new list"));
  fs::create_symlink(outside_.Path() / "other", Dir() / "SysSetup");
  WriteFile(".SysSetup.intent", "TVINTENT1\nW SysSetup\nT " + (outside_.Path() / "setup").string() + "\n");
  const auto folder = Listing(Dir()), outside = Listing(outside_.Path());

  ASSERT_TRUE(Start());
  ExpectOneWarningNaming("SysSetup", "已不是指向 " + (outside_.Path() / "setup").string() + " 的链接");
  EXPECT_EQ(Listing(Dir()), folder);
  EXPECT_EQ(Listing(outside_.Path()), outside);
  prompter_.Clear();
  TFrm_Main& w = Open();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.TreV_Ping->topLevelItemCount(), 3);
  EXPECT_TRUE(prompter_.Messages().empty());
}

// A torn patch whose undo cannot be applied: the disk is read-only.
TEST_F(StartRecoveryWindowTest, AnUndoTheStartCannotWriteIsNamedAndTheWindowOpens) {
  WriteSysSetup({NamedScreen("甲")}, 0);
  WriteFile("SetPIng1", std::string("01xx456789"));
  WriteFile(".SetPIng1.undo", UndoOf(2, 10, "23"));
  SmallDisk disk(Dir());
  SKIP_UNLESS_MOUNTED(disk);
  disk.SetReadOnly(true);
  const auto folder = Listing(Dir());

  ASSERT_TRUE(Start());
  ExpectOneWarningNaming("SetPIng1", std::strerror(EROFS));
  EXPECT_EQ(Listing(Dir()), folder);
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

}  // namespace
