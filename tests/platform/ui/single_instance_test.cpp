/*
 * Tests the single-instance claim across real processes: each test takes a fresh key, starts the
 * helper program through HelperProcess, and reads its printed lines to learn which role it got and
 * which messages reached it. KeyFiles records the lock and socket paths for the key up front and
 * deletes them on destruction, because a killed helper leaves both behind. The cases cover a later
 * start messaging the first, a start after a crash still becoming first, and an in-process claim
 * whose socket name stays short and plain.
 */
#include "platform/ui/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUuid>

namespace {

// Each test uses its own key, so a Tessaview that happens to run is left alone.
QString FreshKey() {
  // A random UUID in the key keeps concurrent test runs from sharing a lock or socket with each
  // other or with a running program.
  return QStringLiteral("Tessaview图文编辑系统-test-") + QUuid::createUuid().toString();
}

// Killed helpers leave their lock and socket behind; remove them at the end.
class KeyFiles {
 public:
  explicit KeyFiles(const QString& key) {
    // This SingleInstance is built only to learn the paths derived from the key; it never claims.
    SingleInstance names(key);
    lock_ = names.LockPath();
    socket_ = names.ServerName();
  }
  ~KeyFiles() {
    QFile::remove(lock_);
    QFile::remove(socket_);
  }

 private:
  QString lock_, socket_;
};

class HelperProcess {
 public:
  explicit HelperProcess(const QString& key) {
    process_.setProgram(QStringLiteral(TV_SINGLE_INSTANCE_HELPER));
    process_.setArguments({key});
    process_.start();
  }
  ~HelperProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  // The next line of output, or empty after the timeout.
  QString ReadLine(int timeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    while (!process_.canReadLine() && t.elapsed() < timeoutMs) process_.waitForReadyRead(50);
    return QString::fromUtf8(process_.readLine()).trimmed();
  }
  int WaitExit() {
    process_.waitForFinished(10000);
    // A crash or kill reports -1, so it can never be mistaken for the helper's exit code 3.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  void Crash() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(3000);
  }
  QProcess& Process() { return process_; }

 private:
  QProcess process_;
};

TEST(SingleInstance, ALaterStartTellsTheFirstAndEnds) {
  const QString key = FreshKey();
  const KeyFiles cleanup(key);
  HelperProcess first(key);
  ASSERT_EQ(first.ReadLine(), "first");
  HelperProcess second(key);
  EXPECT_EQ(second.ReadLine(), "second");
  EXPECT_EQ(second.WaitExit(), 3);
  // The first saw WM_SECONDINSTANCE with both parameters 0, and runs on.
  EXPECT_EQ(first.ReadLine(), "message 1402 0 0");
  EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST(SingleInstance, AStartAfterACrashIsNotRefused) {
  const QString key = FreshKey();
  const KeyFiles cleanup(key);
  {
    HelperProcess crashed(key);
    ASSERT_EQ(crashed.ReadLine(), "first");
    crashed.Crash();
  }
  SingleInstance probe(key);
  ASSERT_TRUE(QFile::exists(probe.LockPath())) << "the crash leaves its lock behind";
  HelperProcess next(key);
  EXPECT_EQ(next.ReadLine(), "first");
  HelperProcess later(key);
  EXPECT_EQ(later.ReadLine(), "second");
  EXPECT_EQ(next.ReadLine(), "message 1402 0 0");
}

TEST(SingleInstance, InThisProcessTheFirstClaimWinsAndTheSocketNameIsPlain) {
  const QString key = FreshKey();
  const KeyFiles cleanup(key);
  SingleInstance first(key);
  EXPECT_EQ(first.Claim(), SingleInstance::Role::First);
  const QString name = first.ServerName().section(QLatin1Char('/'), -1);
  for (QChar c : name) EXPECT_TRUE(c.isLetterOrNumber() || c == u'-' || c == u'.') << name.toStdString();
  EXPECT_LT(first.ServerName().toUtf8().size(), 100) << "a socket path has room for about 100 bytes";
  HelperProcess other(key);
  EXPECT_EQ(other.ReadLine(), "second");
  // The message reaches this instance through its event loop.
  std::uint32_t got = 0;
  QObject::connect(&first, &SingleInstance::MessageReceived, [&](std::uint32_t m, auto, auto) { got = m; });
  QElapsedTimer t;
  t.start();
  while (got == 0 && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(got, WM_SECONDINSTANCE);
  EXPECT_EQ(other.WaitExit(), 3);
}

}  // namespace
