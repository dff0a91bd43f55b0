// The Documents folder the file dialogs and the writing pad open in, as the
// real program's start leaves it in a fresh program folder.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <functional>

#include "platform/io_error.h"
#include "platform/work_folder.h"
#include "real_program_turn.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs a copy of the program in `dir` until its window is up (it writes
// SysSetup as it opens), then ends it. False when the window never came.
bool StartUntilTheWindowIsUp(const fs::path& dir) {
  fs::copy_file(TV_TESSAVIEW, dir / "tessaview");
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString((dir / "tessaview").string()), {});
  QElapsedTimer t;
  t.start();
  while (!fs::exists(dir / "SysSetup") && p.state() != QProcess::NotRunning && t.elapsed() < 15000)
    QThread::msleep(20);
  const bool up = fs::exists(dir / "SysSetup");
  p.kill();
  p.waitForFinished(5000);
  return up;
}

TEST(DocumentsFolderAtStart, MadeWhereNothingHasItsNameAndNothingElseIsReplaced) {
  const RealProgramTurn turn;
  if (TessaviewRunningForThisUser()) GTEST_SKIP() << "a Tessaview is running for this user";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> before;
    std::function<void(const fs::path&)> check;
  } cases[] = {
      {"nothing there", [](const fs::path&) {},
       [](const fs::path& dir) {
         ASSERT_TRUE(fs::is_directory(fs::symlink_status(dir / "Documents")));
         EXPECT_TRUE(fs::is_empty(dir / "Documents"));
       }},
      // A Documents kept on another disk stays that link.
      {"a link to a folder elsewhere",
       [](const fs::path& dir) {
         fs::create_directories(dir / "usb" / "docs");
         fs::create_symlink(dir / "usb" / "docs", dir / "Documents");
       },
       [](const fs::path& dir) {
         ASSERT_TRUE(fs::is_symlink(fs::symlink_status(dir / "Documents")));
         EXPECT_EQ(fs::read_symlink(dir / "Documents"), dir / "usb" / "docs");
         EXPECT_TRUE(fs::is_empty(dir / "usb" / "docs"));
       }},
      {"a file of that name",
       [](const fs::path& dir) { WriteFileAt(dir / "Documents", BytesOf("the user's notes")); },
       [](const fs::path& dir) {
         ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "Documents")));
         EXPECT_EQ(ReadFileAt(dir / "Documents"), BytesOf("the user's notes"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.before(dir.Path());
    ASSERT_TRUE(StartUntilTheWindowIsUp(dir.Path())) << "the start goes on to its window";
    c.check(dir.Path());
  }
}

// A Documents link whose disk is not mounted is named at the start, which
// asks before it goes on; told to go on, it makes nothing in the mount point
// and keeps the link for the disk to come back.
TEST(DocumentsFolderAtStart, ALinkWhoseFolderIsMissingIsKeptAndNothingIsMadeWhereItPoints) {
  TempDir dir;
  fs::create_symlink(dir.Path() / "usb" / "docs", dir.Path() / "Documents");
  EXPECT_THROW(WorkFolder(dir.Path()).EnsureFolder("Documents"), IoError);
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(dir.Path() / "Documents")));
  EXPECT_EQ(fs::read_symlink(dir.Path() / "Documents"), dir.Path() / "usb" / "docs");
  EXPECT_FALSE(fs::exists(dir.Path() / "usb"));
}

}  // namespace
