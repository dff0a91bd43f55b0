// The backup and import commands of the main window, and the import's restart
// of the real program in a second process.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "main_window_fixture.h"
#include "platform/ui/folder_dialog.h"
#include "platform/ui/program_restart.h"
#include "platform/ui/qt_prompter.h"
#include "platform/ui/single_instance.h"
#include "real_program_turn.h"
#include "settings/screen_backup.h"
#include "support/ui/user_input.h"

namespace {

namespace fs = std::filesystem;

Bytes SysSetupBytes(const std::vector<TScreenRecord>& records) {
  Bytes b(kSysSetupHeaderSize + kScreenRecordSize * records.size());
  PutU16LE(b, 0, static_cast<std::uint16_t>(records.size() - 1));
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy(records[i].bytes.begin(), records[i].bytes.end(),
              b.begin() + static_cast<long>(kSysSetupHeaderSize + kScreenRecordSize * i));
  }
  return b;
}

// A backup of two screens, as a backup of another installation would be.
fs::path MakeBackup(const fs::path& root, Bytes& sysSetup) {
  const fs::path b = root / "backup";
  sysSetup = SysSetupBytes({NamedScreen("新一"), NamedScreen("新二", 1)});
  WriteFileAt(b / "SysSetup", sysSetup);
  WriteFileAt(b / "SetPing1", ScreenParameterFrame(NamedScreen("新一")));
  WriteFileAt(b / "SetPing2", ScreenParameterFrame(NamedScreen("新二", 1)));
  return b;
}

using ScreenBackupWindowTest = MainWindowTest;

// The program's own folder dialog, worked by keys; the message boxes are
// recorded.
class RealFolderDialog final : public Prompter {
 public:
  MsgAnswer Message(const std::string& title, const std::string& text, MsgIcon icon,
                    MsgButtons buttons) override {
    return recorded.Message(title, text, icon, buttons);
  }
  std::string OpenFile(const FileDialogRequest& r) override { return recorded.OpenFile(r); }
  std::vector<std::string> OpenFiles(const FileDialogRequest& r) override { return recorded.OpenFiles(r); }
  std::string SaveFile(const FileDialogRequest& r) override { return recorded.SaveFile(r); }
  std::string ChooseFolder(const std::string& title, const std::string& start) override {
    return qt.ChooseFolder(title, start);
  }

  ScriptedPrompter recorded;
  QtPrompter qt;
};

// Types `folder` over the dialog's name field and presses Enter.
void TypeFolderWhenOpen(const fs::path& folder) {
  WhenOpen<FolderDialog>([folder](FolderDialog* d) {
    QLineEdit* name = d->NameEdit();
    name->selectAll();
    Type(name, QString::fromStdString(folder.string()));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(name, &enter);
  });
}

TEST_F(ScreenBackupWindowTest, TheFolderDialogTakesANewFolderByNameAndTheBackupMakesIt) {
  WriteSysSetup({NamedScreen("一")}, 0);
  WriteFile("SetPIng1", Bytes{1});
  TempDir out;
  RealFolderDialog prompter;
  const fs::path fresh = out.Path() / "新备份";
  TypeFolderWhenOpen(fresh);
  EXPECT_TRUE(BackupScreenParams(folder_, 0, prompter));
  EXPECT_EQ(ReadFileAt(fresh / "SetPing1"), Bytes{1});
  ASSERT_EQ(prompter.recorded.Messages().size(), 1u);
  EXPECT_EQ(prompter.recorded.Messages()[0].text, "备份数据成功！");

  // A name below a plain file cannot be made: the backup says so, and
  // nothing is copied.
  WriteFileAt(out.Path() / "plain", Bytes{0});
  const fs::path blocked = out.Path() / "plain" / "新";
  prompter.recorded.Clear();
  TypeFolderWhenOpen(blocked);
  EXPECT_FALSE(BackupScreenParams(folder_, 0, prompter));
  ASSERT_EQ(prompter.recorded.Messages().size(), 1u);
  EXPECT_EQ(prompter.recorded.Messages()[0].title, "提示");
  EXPECT_EQ(prompter.recorded.Messages()[0].text, "不能创建目录！ " + blocked.string() + " 目录,备份失败！");
}

TEST_F(ScreenBackupWindowTest, BackupCopiesTheScreensOfTheTableInMemory) {
  WriteSysSetup({NamedScreen("一"), NamedScreen("二")}, 0);
  WriteFile("SetPIng1", Bytes{1});
  WriteFile("SetPIng2", Bytes{2});
  TFrm_Main& w = Open();
  TempDir out;
  prompter_.Clear();
  prompter_.ChooseFile((out.Path() / "b").string());
  w.N23->setVisible(true);
  w.N23->trigger();
  EXPECT_EQ(ReadFileAt(out.Path() / "b" / "SetPing2"), Bytes{2});
  ASSERT_FALSE(prompter_.Messages().empty());
  EXPECT_EQ(prompter_.Messages().back().text, "备份数据成功！");
  EXPECT_EQ(terminated_, 0);
}

TEST_F(ScreenBackupWindowTest, ImportAsksFirstThenEndsWithoutSavingTheOldTable) {
  WriteSysSetup({NamedScreen("旧")}, 0);
  WriteFile("SetPIng1", Bytes{1});
  WriteFile("Ping1.imf", std::string("page"));
  TFrm_Main& w = Open();
  TempDir out;
  Bytes imported;
  const fs::path from = MakeBackup(out.Path(), imported);

  // Cancel on the question: no folder dialog, nothing changed.
  prompter_.Clear();
  w.N24Click();
  ASSERT_EQ(prompter_.Messages().size(), 1u);
  EXPECT_EQ(prompter_.Messages()[0].title, "提醒");
  EXPECT_EQ(prompter_.Messages()[0].text,
            "确定要导入以前的显示屏参数吗？操作成功后\r已编辑的数据信息将丢失！");
  EXPECT_EQ(prompter_.Messages()[0].icon, MsgIcon::Question);
  EXPECT_TRUE(prompter_.Dialogs().empty());
  EXPECT_TRUE(FileExists("Ping1.imf"));

  // While a transfer runs (its end would patch the old record into the new
  // file) the import is refused.
  bool sending = true;
  w.SetTransferRunningQuery([&] { return sending; });
  prompter_.Clear();
  prompter_.Answer(MsgAnswer::Ok);
  prompter_.ChooseFile(from.string());
  w.N24Click();
  ASSERT_EQ(prompter_.Messages().size(), 2u);
  EXPECT_EQ(prompter_.Messages()[1].text, kImportWhileSending);
  EXPECT_TRUE(FileExists("Ping1.imf"));
  EXPECT_EQ(terminated_, 0);

  sending = false;
  prompter_.Clear();
  prompter_.Answer(MsgAnswer::Ok);
  w.N24Click();
  EXPECT_EQ(terminated_, 1);
  EXPECT_TRUE(w.RestartRequested());
  EXPECT_FALSE(FileExists("Ping1.imf"));
  // Whatever closes the window now must not write the old table back.
  prompter_.Answer(MsgAnswer::Ok);
  w.close();
  EXPECT_EQ(ReadFile("SysSetup"), imported);
}

// The process holding the single-instance lock, or 0.
qint64 LockHolder() {
  QFile lock(SingleInstance(QString::fromUtf8(kMainWindowTitle)).LockPath());
  if (!lock.open(QIODevice::ReadOnly)) return 0;
  return lock.readLine().trimmed().toLongLong();
}

TEST(ImportRestart, TheRealProgramStartsAgainWithTheImportedTable) {
  const RealProgramTurn turn;
  if (TessaviewRunningForThisUser()) GTEST_SKIP() << "a Tessaview is running for this user";
  TempDir program, out, other;
  fs::copy_file(TV_TESSAVIEW, program.Path() / "tessaview");
  fs::copy_file(TV_TESSAVIEW, other.Path() / "tessaview");
  WriteFileAt(program.Path() / "SysSetup", SysSetupBytes({NamedScreen("旧")}));
  WriteFileAt(program.Path() / "SetPIng1", Bytes{1});
  WriteFileAt(program.Path() / "Title1.Txt", BytesOf("字幕"));
  Bytes imported;
  const fs::path from = MakeBackup(out.Path(), imported);

  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  helper.setProcessEnvironment(env);
  // The restarted program inherits the helper's output: a file, not a pipe
  // that closes under it when the helper is gone.
  const fs::path said = out.Path() / "said.txt";
  helper.setStandardOutputFile(QString::fromStdString(said.string()));
  helper.setStandardErrorFile(QProcess::nullDevice());
  helper.start(QStringLiteral(TV_IMPORT_RESTART_HELPER),
               {QString::fromStdString(program.Path().string()), QString::fromStdString(from.string())});
  ASSERT_TRUE(helper.waitForFinished(30000));
  const qint64 helperPid = helper.processId();
  const Bytes text = ReadFileAt(said);
  const std::string shown(text.begin(), text.end());
  EXPECT_EQ(helper.exitCode(), 0) << shown;
  EXPECT_NE(shown.find(kImportDone), std::string::npos) << shown;

  // The new program takes the lock the helper let go of.
  qint64 pid = 0;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15000) {
    pid = LockHolder();
    if (pid != 0 && pid != helperPid && fs::exists("/proc/" + std::to_string(pid))) break;
    pid = 0;
    QThread::msleep(50);
  }
  ASSERT_NE(pid, 0) << "a restarted program holds the instance";
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), program.Path() / "tessaview");
  // It is the first instance: a later start is told off and ends.
  QProcess later;
  later.setProcessEnvironment(env);
  later.setStandardErrorFile(QProcess::nullDevice());
  later.start(QString::fromStdString((other.Path() / "tessaview").string()), {});
  EXPECT_TRUE(later.waitForFinished(10000));
  EXPECT_EQ(later.exitCode(), 0);
  EXPECT_FALSE(fs::exists(other.Path() / "SysSetup")) << "the later start opened no window";
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(pid))) << "the restarted program runs on";
  EXPECT_EQ(ReadFileAt(program.Path() / "SysSetup"), imported) << "nobody wrote the old table back";
  EXPECT_FALSE(fs::exists(program.Path() / "Title1.Txt"));

  ::kill(static_cast<pid_t>(pid), SIGKILL);
  for (int i = 0; i < 100 && fs::exists("/proc/" + std::to_string(pid)); ++i) QThread::msleep(20);
  const SingleInstance names(QString::fromUtf8(kMainWindowTitle));
  QFile::remove(names.LockPath());
  QFile::remove(names.ServerName());
}

}  // namespace
