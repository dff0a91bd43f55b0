// The program as it starts for a user: the real executable (one instance per
// user) and the main window on a real X display.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <filesystem>

#include "app/ui/tfrm_main.h"
#include "platform/ui/single_instance.h"
#include "real_program_turn.h"
#include "support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

struct ShotResult {
  int exitCode = -1;
  QString output;
  QImage image;
};

ShotResult ShootOnXvfb(const fs::path& folder, const char* screen) {
  ShotResult r;
  const QString png = QString::fromStdString((folder / "shot.png").string());
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("xvfb-run"),
          {QStringLiteral("-a"), QStringLiteral("-s"),
           QStringLiteral("-screen 0 %1").arg(QString::fromLatin1(screen)),
           QStringLiteral(TV_MAIN_WINDOW_SHOT), QString::fromStdString(folder.string()), png});
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitCode();
  r.output = QString::fromUtf8(p.readAllStandardOutput());
  r.image.load(png);
  return r;
}

bool HaveXvfb() {
  return !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
}

TEST(MainWindowOnX11, ScreenshotShowsTheDesignedClientAreaTitleAndPlace) {
  ASSERT_TRUE(HaveXvfb())
      << "this test needs xvfb-run and Xvfb (Debian package xvfb, which scripts/install-deps.sh installs)";
  TempDir dir;
  ShotResult shot = ShootOnXvfb(dir.Path(), "1024x768x24");
  ASSERT_EQ(shot.exitCode, 0) << shot.output.toStdString();
  ASSERT_FALSE(shot.image.isNull());
  // The designed 798 x 528 is the client area below the menu bar.
  EXPECT_TRUE(shot.output.contains(QStringLiteral("client=798x528"))) << shot.output.toStdString();
  EXPECT_EQ(shot.image.width(), 798);
  EXPECT_GT(shot.image.height(), 528) << "the menu bar comes on top of the client area";
  EXPECT_TRUE(shot.output.contains(QStringLiteral("size=798x%1").arg(shot.image.height())));
  EXPECT_TRUE(shot.output.contains(QStringLiteral("title=Tessaview图文编辑系统")))
      << shot.output.toStdString();
  EXPECT_TRUE(shot.output.contains(QStringLiteral("pos=113,%1").arg((768 - shot.image.height()) / 2)))
      << "centred on 1024 x 768: " << shot.output.toStdString();
  // Something was drawn: not one flat colour.
  const QRgb corner = shot.image.pixel(0, 0);
  bool varied = false;
  for (int y = 0; y < shot.image.height() && !varied; y += 7) {
    for (int x = 0; x < shot.image.width() && !varied; x += 7) varied = shot.image.pixel(x, y) != corner;
  }
  EXPECT_TRUE(varied);
  EXPECT_TRUE(fs::exists(dir.Path() / "SysSetup"));
  // The hot key is grabbed on the display: it opens the About box while the
  // window is not even shown; Ctrl+Alt with the same key does nothing.
  EXPECT_TRUE(shot.output.contains(QStringLiteral("hotkey=system"))) << shot.output.toStdString();
  // The keys are typed through the X test extension, opened at run time: a
  // machine without it says which library scripts/install-deps.sh failed
  // to bring rather than only that no About box opened.
  ASSERT_FALSE(shot.output.contains(QStringLiteral("keyboard=missing")))
      << "this test needs what the helper names: " << shot.output.toStdString();
  EXPECT_TRUE(shot.output.contains(QStringLiteral("about=opened"))) << shot.output.toStdString();
  EXPECT_TRUE(shot.output.contains(QStringLiteral("ctrlalt=none"))) << shot.output.toStdString();

  TempDir small;
  shot = ShootOnXvfb(small.Path(), "800x600x24");
  ASSERT_EQ(shot.exitCode, 0) << shot.output.toStdString();
  EXPECT_TRUE(shot.output.contains(QStringLiteral("pos=212,165"))) << shot.output.toStdString();
}

class Tessaview {
 public:
  explicit Tessaview(const fs::path& exe) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(env);
    process_.setProgram(QString::fromStdString(exe.string()));
    process_.start();
    process_.waitForStarted(5000);
  }
  ~Tessaview() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool Running() const { return process_.state() == QProcess::Running; }
  bool EndsWithin(int ms) { return process_.waitForFinished(ms); }
  int ExitCode() const { return process_.exitCode(); }
  void Crash() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
};

bool WaitForFile(const fs::path& p, int ms) {
  QElapsedTimer t;
  t.start();
  while (!fs::exists(p) && t.elapsed() < ms) QThread::msleep(20);
  return fs::exists(p);
}

TEST(TessaviewProgram, ASecondStartEndsWithoutAWindowAndACrashDoesNotBlockTheNext) {
  const RealProgramTurn turn;
  {
    // A Tessaview of this user already running would be the first instance.
    if (TessaviewRunningForThisUser()) GTEST_SKIP() << "a Tessaview is running for this user";
  }
  // The program folder is the executable's own: run a copy in a fresh folder.
  TempDir first, second;
  for (const TempDir* d : {&first, &second}) fs::copy_file(TV_TESSAVIEW, d->Path() / "tessaview");

  Tessaview running(first.Path() / "tessaview");
  ASSERT_TRUE(WaitForFile(first.Path() / "SysSetup", 15000)) << "the first start shows its window";
  Tessaview later(second.Path() / "tessaview");
  ASSERT_TRUE(later.EndsWithin(10000));
  EXPECT_EQ(later.ExitCode(), 0);
  EXPECT_FALSE(fs::exists(second.Path() / "SysSetup")) << "the later start opened no window";
  EXPECT_TRUE(running.Running());

  running.Crash();
  Tessaview afterCrash(second.Path() / "tessaview");
  ASSERT_TRUE(WaitForFile(second.Path() / "SysSetup", 15000)) << "a start after a crash is not refused";
  EXPECT_TRUE(afterCrash.Running());
  Tessaview another(first.Path() / "tessaview");
  EXPECT_TRUE(another.EndsWithin(10000));
  afterCrash.Crash();
  // No Tessaview of this user ran before the test: take away what the
  // killed ones left.
  const SingleInstance names(QString::fromUtf8(kMainWindowTitle));
  QFile::remove(names.LockPath());
  QFile::remove(names.ServerName());
}

}  // namespace
