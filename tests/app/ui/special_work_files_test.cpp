// The program's start on a folder whose work files are, or link to, a FIFO,
// a device or a folder: the start neither waits nor runs out of memory, the
// window opens, and the user is told which file is not what it should be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/program_run.h"
#include "main_window_fixture.h"

namespace {

namespace fs = std::filesystem;

class SpecialWorkFilesWindowTest : public MainWindowTest {
 protected:
  // A start that waits on a FIFO would block the test program for ever: the
  // alarm ends it instead, which fails the test.
  void SetUp() override {
    MainWindowTest::SetUp();
    ::alarm(60);
  }
  void TearDown() override {
    ::alarm(0);
    MainWindowTest::TearDown();
  }

  TempDir outside_;
};

struct Special {
  const char* what;
  const char* text;  // what the message says it is
  bool linked;
  std::function<bool(const fs::path&)> make;
};

bool MakeFifo(const fs::path& p) {
  return ::mkfifo(p.c_str(), 0644) == 0;
}

// A node of the test's own with the numbers of /dev/zero, which never ends.
bool MakeZeroDevice(const fs::path& p) {
  return ::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) == 0;
}

TEST_F(SpecialWorkFilesWindowTest, TheWindowOpensAndNamesAWorkFileThatIsNoRegularFile) {
  const std::vector<Special> specials{
      {"a FIFO", "是命名管道 (FIFO)", false, MakeFifo},
      {"a link to a FIFO", "是命名管道 (FIFO)", true, MakeFifo},
      {"a link to a device", "是设备文件", true, MakeZeroDevice},
      {"a link to a folder", "是文件夹", true, [](const fs::path& p) { return fs::create_directory(p); }},
  };
  for (const char* file : {"SysSetup", "Config.ini", "Ping1.imf", "ping1.lis"}) {
    for (const auto& s : specials) {
      SCOPED_TRACE(std::string(file) + " is " + s.what);
      for (const auto& e : fs::directory_iterator(Dir())) fs::remove_all(e.path());
      for (const auto& e : fs::directory_iterator(outside_.Path())) fs::remove_all(e.path());
      if (std::string_view(file) != "SysSetup") WriteSysSetup({NamedScreen("甲")}, 0);
      const fs::path special = (s.linked ? outside_.Path() : Dir()) / file;
      if (!s.make(special)) {
        std::printf("%s cannot be made here: not tried\n", s.what);
        continue;
      }
      if (s.linked) fs::create_symlink(special, Dir() / file);
      prompter_.Clear();

      ASSERT_TRUE(OpenProgramFolder({[this] { return folder_; }, {}}, prompter_).has_value());
      TFrm_Main& w = Open();
      EXPECT_TRUE(w.isVisible());
      std::string told;
      for (const auto& m : prompter_.Messages()) told += m.text + "\n";
      EXPECT_EQ(told.find("bad_alloc"), std::string::npos) << told;
      EXPECT_NE(told.find((Dir() / file).string()), std::string::npos) << told;
      EXPECT_NE(told.find(s.text), std::string::npos) << told;
      // The special file is as it was.
      struct stat st {};
      ASSERT_EQ(::lstat(special.c_str(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode));
      if (s.linked) {
        EXPECT_EQ(fs::read_symlink(Dir() / file), special);
      }
      w.hide();
    }
  }
}

}  // namespace
